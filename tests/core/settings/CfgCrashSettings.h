#pragma once

#include "core/settings/ClientSettings.h"

// The two sets of settings the crash test's writer saves in turn. They differ
// in every value, so a file mixing them is told from either.
struct CfgCrashSettings {
    tUserInfo user;
    TSysInfo sys;
};

inline CfgCrashSettings cfgCrashSettings(bool second)
{
    CfgCrashSettings s;
    s.user.UserName = second ? QStringLiteral("第二个用户") : QStringLiteral("first-user");
    s.user.PassWord = second ? QStringLiteral("pw-two-222") : QStringLiteral("pw-one");
    s.user.rePwd = true;
    s.user.autoLogin = second;
    s.sys.WinTop = !second;
    s.sys.AutoGetCode = second;
    s.sys.setGetKey(second ? QStringLiteral("验证码,code,\"a b\"") : QStringLiteral("校验码"));
    s.sys.setGetCodeTime(second ? 17 : 3);
    s.sys.CodeType = second ? 1 : 0;
    s.sys.SmartCode = !second;
    s.sys.NotifyCode = second;
    s.sys.NotifySound = !second;
    s.sys.AutoCopyCode = second;
    return s;
}
