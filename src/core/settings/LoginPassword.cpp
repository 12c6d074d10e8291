#include "LoginPassword.h"

#include "core/service/ServiceClient.h"

#include <utility>

QString obscuredPasswordNotice()
{
    return QStringLiteral("未找到系统密钥环，记住的密码仅做了简单混淆");
}

bool passwordAwaitsKeyring(const UserInfo &user)
{
    return user.rememberPassword && user.passwordInKeyring && user.password.isEmpty() &&
           !user.userName.isEmpty();
}

bool keyringTakesPassword(const UserInfo &before, const QString &account, bool remember,
                          bool keyringAvailable)
{
    const bool fileHoldsPassword = before.userName == account && before.rememberPassword &&
                                   !before.passwordInKeyring && !before.password.isEmpty();
    return remember && keyringAvailable && !fileHoldsPassword;
}

QString keyringUnavailableNotice()
{
    return QStringLiteral("系统密钥环不可用，未能取出记住的密码，请输入密码");
}

void storeLoginPassword(SecretStore &store, const UserInfo &user, QObject *context,
                        SecretStore::Done done)
{
    const QString key = SecretStore::loginKey(user.userName);
    if (user.rememberPassword)
        store.write(key, user.password, context, std::move(done));
    else
        store.forget(key, context, std::move(done));
}

SecretStore::Status storeLoginPasswordNow(SecretStore &store, const UserInfo &user, int timeoutMs)
{
    const QString key = SecretStore::loginKey(user.userName);
    return user.rememberPassword ? store.writeNow(key, user.password, timeoutMs)
                                 : store.forgetNow(key, timeoutMs);
}

bool takeStoreAnswer(UserInfo &user, SecretStore::Status status)
{
    using Status = SecretStore::Status;
    const bool inKeyring = user.rememberPassword && status == Status::Ok;
    // Written to the file as the keyring's: refused there, it is nowhere.
    const bool lost = user.rememberPassword && user.passwordInKeyring && status != Status::Ok &&
                      status != Status::NoService;
    if (lost) {
        user.rememberPassword = false;
        user.autoLogin = false;
    }
    return std::exchange(user.passwordInKeyring, inKeyring) != inKeyring || lost;
}

bool forgetRefused(const UserInfo &user, SecretStore::Status status)
{
    return !user.rememberPassword && status != SecretStore::Status::Ok &&
           status != SecretStore::Status::NotFound && status != SecretStore::Status::NoService;
}
