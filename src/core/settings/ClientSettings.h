#pragma once

#include "core/service/NetworkProxy.h"
#include "core/service/ServiceClient.h"
#include "core/tasks/CodeRules.h"

#include <QString>
#include <functional>

// The client-wide settings: the code rules of the number tasks, their
// polling, the main window and what a new code sets off.
class ClientSettings : public CodeRules {
public:
    // Polling interval of the task frames, in seconds; 0 until set, never
    // set below 1.
    int pollInterval() const { return m_pollInterval; }
    void setPollInterval(int value);
    // The intervals the settings page offers, and so the ones the settings
    // file may hold.
    static constexpr int MinPollInterval = 1;
    static constexpr int MaxPollInterval = 99;

    bool autoExtractCode = false; // extract the code from every received SMS
    bool stayOnTop = false;       // keep the main window above other windows

    // What happens when a task shows a new code.
    bool desktopNotification = true; // a desktop notification
    bool notificationSound = false;  // a short sound with it
    bool autoCopyCode = false;       // the code goes to the clipboard at once

    // How every exchange reaches the service (section [Proxy] of the file).
    ProxySettings proxy;
    // The keyring holds proxy.password (see ProxyPassword); the file does not.
    bool proxyPasswordInKeyring = false;

private:
    int m_pollInterval = 0;
};

// The one instance, created by the main window.
extern ClientSettings *clientSettings;

// The local settings file beside the executable.
inline const QString ClientCfgFileName = QStringLiteral("client.cfg");
// Its main section.
inline const QString ClientCfgSection = QStringLiteral("config");
// The network proxy's section: Mode (none, system, http, socks5), Host,
// Port, User, and either PasswordInKeyring=1 or Password (protected like the
// remembered password).
inline const QString ProxyCfgSection = QStringLiteral("Proxy");

// Where the settings file lives: client.cfg in the application directory.
QString clientCfgPath();

struct LoadResult {
    bool firstRun = false;             // "first" was not set: the desktop link was asked for
    bool pwdDecodeFailed = false;      // the remembered password could not be read back
    bool proxyPwdDecodeFailed = false; // nor the proxy's password
    bool firstFlagUnsaved = false;     // the first-run flag could not be written
};

// Reads the settings into user and sys; a missing file or key gives the
// defaults. A remembered password that cannot be decoded leaves password
// empty. A remembered password that the file does not hold is marked
// passwordInKeyring (the keyring is not asked here). On the first run (no "first" flag) calls
// createDesktopLink, then sets the flag in the file at once. Never throws; what went wrong is in
// the result for the caller to report.
LoadResult loadSettings(const QString &cfgFile, UserInfo &user, ClientSettings &sys,
                        const std::function<void()> &createDesktopLink);

// Writes the settings; the password is remembered (protected) only when
// user.rememberPassword and not user.passwordInKeyring. False when the file
// could not be written.
bool saveSettings(const QString &cfgFile, const UserInfo &user, const ClientSettings &sys);

// Network settings an administrator may put in the file by hand; the client
// never writes them. Missing or unreadable values give the defaults, values
// out of range are brought into it.
struct NetSettings {
    int hostConnections = 64;   // "hostconns": connections to the service at once, 1..256
    int requestTimeoutSec = 30; // "reqtimeout": a background request's time limit, 5..600 s
};
NetSettings loadNetSettings(const QString &cfgFile);
