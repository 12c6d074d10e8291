#pragma once

#include <QString>
#include <QUrl>

// Addresses that come from the service are opened in the user's browser only
// when they are plain http or https web addresses with no user part, so a
// reply can never make the client open a file, run a program or hand a
// crafted address to another handler.
bool isSafeWebAddress(const QUrl &url);

// Opens `address` with the desktop's default browser when it is safe; false
// when it was refused or could not be opened.
bool openWebAddress(const QString &address);

// Seam for tests: when set, safe addresses go here instead of the browser.
void setWebOpenHook(bool (*hook)(const QUrl &));
