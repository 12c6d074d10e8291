#include "ClientSettings.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "PasswordCipher.h"

#include <algorithm>
#include <limits>
#include <utility>

ClientSettings *clientSettings = nullptr;

void ClientSettings::setPollInterval(int value)
{
    m_pollInterval = value < 1 ? 1 : value;
}

namespace {

const QString DefaultGetKey = QStringLiteral("验证码,校检码,激活码");

// A password as the file keeps it: "" for one that cannot be protected,
// which is then not kept at all.
QString protectedForm(const QString &plain)
{
    QString error;
    const QString hex = desEncryptHex(plain, passwordKey(), &error);
    return error.isEmpty() ? hex : QString();
}

// A password back from the file's value at `key`; empty (and *failed set)
// when it cannot be read back, empty when there is none.
QString readProtected(const IniFile &ini, const QString &section, const QString &key, bool *failed)
{
    const QString stored = ini.readString(section, key, QString());
    if (stored.isEmpty())
        return {};
    QString error;
    const QString plain = desDecryptHex(stored, passwordKey(), &error);
    if (!error.isEmpty())
        *failed = true;
    return error.isEmpty() ? plain : QString();
}

constexpr std::pair<ProxySettings::Mode, const char *> ProxyModeNames[] = {
    {ProxySettings::Mode::None, "none"},
    {ProxySettings::Mode::System, "system"},
    {ProxySettings::Mode::Http, "http"},
    {ProxySettings::Mode::Socks5, "socks5"},
};

void readProxySettings(const IniFile &ini, ClientSettings &sys, LoadResult &result)
{
    const QString &s = ProxyCfgSection;
    ProxySettings &proxy = sys.proxy;
    proxy = ProxySettings();
    const QString mode = ini.readString(s, QStringLiteral("Mode"), QString()).trimmed();
    for (const auto &[value, name] : ProxyModeNames)
        if (mode.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            proxy.mode = value;
    proxy.host = ini.readString(s, QStringLiteral("Host"), QString()).trimmed();
    const int port = ini.readInteger(s, QStringLiteral("Port"), 0);
    proxy.port = port > 0 && port <= 65535 ? port : 0;
    proxy.user = ini.readString(s, QStringLiteral("User"), QString());
    proxy.password =
        readProtected(ini, s, QStringLiteral("Password"), &result.proxyPwdDecodeFailed);
    sys.proxyPasswordInKeyring = ini.readBool(s, QStringLiteral("PasswordInKeyring"), false);
}

void writeProxySettings(IniFile &ini, const ClientSettings &sys)
{
    const QString &s = ProxyCfgSection;
    const ProxySettings &proxy = sys.proxy;
    // A file that never had a proxy set keeps its lines as they were.
    const QString absent = QStringLiteral("\x01");
    if (proxy == ProxySettings() && !sys.proxyPasswordInKeyring &&
        ini.readString(s, QStringLiteral("Mode"), absent) == absent)
        return;
    for (const auto &[value, name] : ProxyModeNames)
        if (proxy.mode == value)
            ini.writeString(s, QStringLiteral("Mode"), QLatin1String(name));
    ini.writeString(s, QStringLiteral("Host"), proxy.host);
    ini.writeString(s, QStringLiteral("Port"),
                    proxy.port > 0 ? QString::number(proxy.port) : QString());
    ini.writeString(s, QStringLiteral("User"), proxy.user);
    ini.writeBool(s, QStringLiteral("PasswordInKeyring"), sys.proxyPasswordInKeyring);
    ini.writeString(s, QStringLiteral("Password"),
                    sys.proxyPasswordInKeyring ? QString() : protectedForm(proxy.password));
}

} // namespace

QString clientCfgPath()
{
    return appDirectory() + ClientCfgFileName;
}

LoadResult loadSettings(const QString &cfgFile, UserInfo &user, ClientSettings &sys,
                        const std::function<void()> &createDesktopLink)
{
    LoadResult result;
    IniFile ini(cfgFile);
    const QString &s = ClientCfgSection;

    user.userName = ini.readString(s, QStringLiteral("user"), QString());
    user.password = readProtected(ini, s, QStringLiteral("pwd"), &result.pwdDecodeFailed);
    user.rememberPassword = ini.readBool(s, QStringLiteral("repwd"), false);
    // A remembered password missing from the file is the keyring's to give;
    // one still in the file (the older form) stays there until it is moved.
    user.passwordInKeyring =
        user.rememberPassword && ini.readString(s, QStringLiteral("pwd"), QString()).isEmpty();
    user.autoLogin = ini.readBool(s, QStringLiteral("autologin"), false);
    sys.stayOnTop = ini.readBool(s, QStringLiteral("wintop"), false);
    // Kept to what the settings page offers: a hand-edited file cannot ask
    // for an interval that no timer can hold.
    sys.setPollInterval(std::clamp(ini.readInteger(s, QStringLiteral("codetime"), 3),
                                   ClientSettings::MinPollInterval,
                                   ClientSettings::MaxPollInterval));
    // Clamped rather than cut to 8 bits, so a non-zero value stays non-zero.
    sys.codeType = static_cast<qint8>(std::clamp(ini.readInteger(s, QStringLiteral("codetype"), 0),
                                                 int(std::numeric_limits<qint8>::min()),
                                                 int(std::numeric_limits<qint8>::max())));
    sys.autoExtractCode = ini.readBool(s, QStringLiteral("autogetcode"), true);
    sys.setKeywordText(ini.readString(s, QStringLiteral("getkey"), DefaultGetKey));
    // Newer keys: files written by older clients lack them and get the defaults.
    sys.smartExtraction = ini.readBool(s, QStringLiteral("smartcode"), false);
    sys.desktopNotification = ini.readBool(s, QStringLiteral("notify"), true);
    sys.notificationSound = ini.readBool(s, QStringLiteral("notifysound"), false);
    sys.autoCopyCode = ini.readBool(s, QStringLiteral("autocopy"), false);
    readProxySettings(ini, sys, result);

    if (!ini.readBool(s, QStringLiteral("first"), false)) {
        result.firstRun = true;
        // A link that cannot be made must not stop the start-up.
        try {
            if (createDesktopLink)
                createDesktopLink();
        } catch (...) {
        }
        result.firstFlagUnsaved = !ini.writeBool(s, QStringLiteral("first"), true);
    }
    return result;
}

bool saveSettings(const QString &cfgFile, const UserInfo &user, const ClientSettings &sys)
{
    IniFile ini(cfgFile);
    const QString &s = ClientCfgSection;

    // A password that cannot be protected is not remembered, but the other
    // settings are still saved. One the keyring keeps is not written here.
    const QString protectedPassword =
        user.rememberPassword && !user.passwordInKeyring ? protectedForm(user.password) : QString();

    ini.beginUpdate();
    ini.writeString(s, QStringLiteral("user"), user.userName);
    ini.writeBool(s, QStringLiteral("repwd"), user.rememberPassword);
    ini.writeString(s, QStringLiteral("pwd"), protectedPassword);
    ini.writeBool(s, QStringLiteral("autologin"), user.autoLogin);
    ini.writeBool(s, QStringLiteral("wintop"), sys.stayOnTop);
    ini.writeBool(s, QStringLiteral("autogetcode"), sys.autoExtractCode);
    ini.writeString(s, QStringLiteral("getkey"), sys.keywordText());
    ini.writeInteger(s, QStringLiteral("codetime"), sys.pollInterval());
    ini.writeInteger(s, QStringLiteral("codetype"), sys.codeType);
    ini.writeBool(s, QStringLiteral("smartcode"), sys.smartExtraction);
    ini.writeBool(s, QStringLiteral("notify"), sys.desktopNotification);
    ini.writeBool(s, QStringLiteral("notifysound"), sys.notificationSound);
    ini.writeBool(s, QStringLiteral("autocopy"), sys.autoCopyCode);
    writeProxySettings(ini, sys);
    return ini.endUpdate();
}

NetSettings loadNetSettings(const QString &cfgFile)
{
    IniFile ini(cfgFile);
    const QString &s = ClientCfgSection;
    NetSettings net;
    net.hostConnections =
        std::clamp(ini.readInteger(s, QStringLiteral("hostconns"), net.hostConnections), 1, 256);
    net.requestTimeoutSec =
        std::clamp(ini.readInteger(s, QStringLiteral("reqtimeout"), net.requestTimeoutSec), 5, 600);
    return net;
}
