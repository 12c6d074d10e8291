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

bool keyringEntryToRemove(const UserInfo &before, const QString &account, bool remember)
{
    return !remember && before.rememberPassword && before.userName == account;
}

void storeLoginPassword(SecretStore &store, const UserInfo &user, QObject *context,
                        SecretStore::Done done)
{
    const QString key = SecretStore::loginKey(user.userName);
    if (user.rememberPassword)
        store.write(key, user.password, context, std::move(done));
    else
        store.remove(key, context, std::move(done));
}

SecretStore::Status storeLoginPasswordNow(SecretStore &store, const UserInfo &user, int timeoutMs)
{
    const QString key = SecretStore::loginKey(user.userName);
    return user.rememberPassword ? store.writeNow(key, user.password, timeoutMs)
                                 : store.removeNow(key, timeoutMs);
}

bool takeStoreAnswer(UserInfo &user, SecretStore::Status status)
{
    const bool inKeyring = user.rememberPassword && status == SecretStore::Status::Ok;
    return std::exchange(user.passwordInKeyring, inKeyring) != inKeyring;
}
