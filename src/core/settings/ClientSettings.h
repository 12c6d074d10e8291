#pragma once

#include "core/service/ServiceClient.h"
#include "core/tasks/CodeRules.h"

#include <QString>
#include <functional>

// The local settings file beside the executable.
inline const QString ClientCfgFileName = QStringLiteral("client.cfg");
// Its one section.
inline const QString ClientCfgSection = QStringLiteral("config");

// Where the settings file lives: client.cfg in the application directory.
QString ClientCfgPath();

struct LoadResult {
    bool firstRun = false;         // "first" was not set: the desktop link was asked for
    bool pwdDecodeFailed = false;  // the remembered password could not be read back
    bool firstFlagUnsaved = false; // the first-run flag could not be written
};

// Reads the settings into user and sys; a missing file or key gives the
// defaults. A remembered password that cannot be decoded leaves PassWord
// empty. On the first run (no "first" flag) calls createDesktopLink, then
// sets the flag in the file at once. Never throws; what went wrong is in the
// result for the caller to report.
LoadResult LoadPara(const QString &cfgFile, tUserInfo &user, TSysInfo &sys,
                    const std::function<void()> &createDesktopLink);

// Writes the settings; the password is remembered (protected) only when
// user.rePwd. False when the file could not be written.
bool SavePara(const QString &cfgFile, const tUserInfo &user, const TSysInfo &sys);

// Network settings an administrator may put in the file by hand; the client
// never writes them. Missing or unreadable values give the defaults, values
// out of range are brought into it.
struct NetSettings {
    int hostConnections = 64;   // "hostconns": connections to the service at once, 1..256
    int requestTimeoutSec = 30; // "reqtimeout": a background request's time limit, 5..600 s
};
NetSettings LoadNetSettings(const QString &cfgFile);
