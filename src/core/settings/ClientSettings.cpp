#include "ClientSettings.h"

#include "PasswordCipher.h"
#include "AppPaths.h"
#include "IniFile.h"

#include <algorithm>
#include <limits>

namespace {

const QString DefaultGetKey = QStringLiteral("验证码,校检码,激活码");

} // namespace

QString ClientCfgPath()
{
    return GetAppPath() + ClientCfgFileName;
}

LoadResult LoadPara(const QString &cfgFile, tUserInfo &user, TSysInfo &sys,
                    const std::function<void()> &createDesktopLink)
{
    LoadResult result;
    IniFile ini(cfgFile);
    const QString &s = ClientCfgSection;

    user.UserName = ini.readString(s, QStringLiteral("user"), QString());
    const QString pwd = ini.readString(s, QStringLiteral("pwd"), QString());
    user.PassWord.clear();
    if (!pwd.isEmpty()) {
        QString error;
        const QString plain = DesDecryptHex(pwd, PasswordKey(), &error);
        if (error.isEmpty())
            user.PassWord = plain;
        else
            result.pwdDecodeFailed = true;
    }
    user.rePwd = ini.readBool(s, QStringLiteral("repwd"), false);
    user.autoLogin = ini.readBool(s, QStringLiteral("autologin"), false);
    sys.WinTop = ini.readBool(s, QStringLiteral("wintop"), false);
    // Kept to what the settings page offers: a hand-edited file cannot ask
    // for an interval that no timer can hold.
    sys.setGetCodeTime(std::clamp(ini.readInteger(s, QStringLiteral("codetime"), 3),
                                  TSysInfo::MinCodeTime, TSysInfo::MaxCodeTime));
    // Clamped rather than cut to 8 bits, so a non-zero value stays non-zero.
    sys.CodeType = static_cast<qint8>(std::clamp(ini.readInteger(s, QStringLiteral("codetype"), 0),
                                                 int(std::numeric_limits<qint8>::min()),
                                                 int(std::numeric_limits<qint8>::max())));
    sys.AutoGetCode = ini.readBool(s, QStringLiteral("autogetcode"), true);
    sys.setGetKey(ini.readString(s, QStringLiteral("getkey"), DefaultGetKey));
    // Newer keys: files written by older clients lack them and get the defaults.
    sys.SmartCode = ini.readBool(s, QStringLiteral("smartcode"), false);
    sys.NotifyCode = ini.readBool(s, QStringLiteral("notify"), true);
    sys.NotifySound = ini.readBool(s, QStringLiteral("notifysound"), false);
    sys.AutoCopyCode = ini.readBool(s, QStringLiteral("autocopy"), false);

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

bool SavePara(const QString &cfgFile, const tUserInfo &user, const TSysInfo &sys)
{
    IniFile ini(cfgFile);
    const QString &s = ClientCfgSection;

    // A password that cannot be protected is not remembered, but the other
    // settings are still saved.
    QString pwd;
    if (user.rePwd) {
        QString error;
        pwd = DesEncryptHex(user.PassWord, PasswordKey(), &error);
        if (!error.isEmpty())
            pwd.clear();
    }

    ini.beginUpdate();
    ini.writeString(s, QStringLiteral("user"), user.UserName);
    ini.writeBool(s, QStringLiteral("repwd"), user.rePwd);
    ini.writeString(s, QStringLiteral("pwd"), pwd);
    ini.writeBool(s, QStringLiteral("autologin"), user.autoLogin);
    ini.writeBool(s, QStringLiteral("wintop"), sys.WinTop);
    ini.writeBool(s, QStringLiteral("autogetcode"), sys.AutoGetCode);
    ini.writeString(s, QStringLiteral("getkey"), sys.GetKey());
    ini.writeInteger(s, QStringLiteral("codetime"), sys.GetCodeTime());
    ini.writeInteger(s, QStringLiteral("codetype"), sys.CodeType);
    ini.writeBool(s, QStringLiteral("smartcode"), sys.SmartCode);
    ini.writeBool(s, QStringLiteral("notify"), sys.NotifyCode);
    ini.writeBool(s, QStringLiteral("notifysound"), sys.NotifySound);
    ini.writeBool(s, QStringLiteral("autocopy"), sys.AutoCopyCode);
    return ini.endUpdate();
}

NetSettings LoadNetSettings(const QString &cfgFile)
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
