#pragma once

#include "core/settings/ClientSettings.h"

// The two sets of settings the crash test's writer saves in turn. They differ
// in every value, so a file mixing them is told from either.
struct CfgCrashSettings {
    UserInfo user;
    ClientSettings sys;
};

inline CfgCrashSettings cfgCrashSettings(bool second)
{
    CfgCrashSettings s;
    s.user.userName = second ? QStringLiteral("第二个用户") : QStringLiteral("first-user");
    s.user.password = second ? QStringLiteral("pw-two-222") : QStringLiteral("pw-one");
    s.user.rememberPassword = true;
    s.user.autoLogin = second;
    s.sys.stayOnTop = !second;
    s.sys.autoExtractCode = second;
    s.sys.setKeywordText(second ? QStringLiteral("验证码,code,\"a b\"") : QStringLiteral("校验码"));
    s.sys.setPollInterval(second ? 17 : 3);
    s.sys.codeType = second ? 1 : 0;
    s.sys.smartExtraction = !second;
    s.sys.desktopNotification = second;
    s.sys.notificationSound = !second;
    s.sys.autoCopyCode = second;
    return s;
}
