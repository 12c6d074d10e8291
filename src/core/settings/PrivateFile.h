#pragma once

#include <QString>

// Files that hold account data (the settings file, the task list, the
// history database) are for their owner's eyes only.

// Gives the existing file at path the mode 0600. False when it does not
// exist or its mode could not be changed.
bool makeFileOwnerOnly(const QString &path);

// Makes dir, with any missing parents, when it does not exist; dir itself is
// created with the mode 0700. A directory that already exists keeps its mode
// (a portable copy's own folder is the user's to choose). False when it could
// not be made.
bool makePrivateDirectory(const QString &dir);
