#pragma once

#include <QByteArray>
#include <QString>

// Replaces `path` by `data` in one step: readers see the old file or the new
// one, never a part. False when it could not be written; the old file then
// stays as it was, and `error`, when given, gets the file system's reason.
// The new file is readable and writable by its owner only (0600), whatever
// the mode of the file it replaces. Touches nothing else in the folder: for
// files the user names (exports).
bool replaceFileOwnerOnly(const QString &path, const QByteArray &data, QString *error = nullptr);

// replaceFileOwnerOnly for the client's own files. The first save of a path
// in a run also removes the stale copies of it (removeStaleSaveCopies).
bool writeFileAtomically(const QString &path, const QByteArray &data);

// Where the file system cannot make unnamed files, each save writes a named
// copy "NAME.XXXXXX" first and renames it over NAME; a process killed in
// between leaves that copy behind. Removes the copies of `path` older than
// `minAgeSecs` (a save in progress in another process is far younger).
// Returns how many were removed.
int removeStaleSaveCopies(const QString &path, int minAgeSecs = 60);
