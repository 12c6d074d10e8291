#include "ProxyPassword.h"

#include "ClientSettings.h"

namespace ProxyPassword {

QString keyOf(const ClientSettings &sys)
{
    return SecretStore::proxyKey(sys.proxy.user, sys.proxy.host, sys.proxy.port);
}

void keep(SecretStore &store, const ClientSettings &before, ClientSettings &next, int timeoutMs)
{
    next.proxyPasswordInKeyring = false;
    const bool keyring = SecretStore::serviceAvailable();
    if (keyring && !next.proxy.password.isEmpty()) {
        const SecretStore::Status written =
            store.writeNow(keyOf(next), next.proxy.password, timeoutMs);
        next.proxyPasswordInKeyring = written == SecretStore::Status::Ok;
        if (!next.proxyPasswordInKeyring)
            qWarning("Corvena: the proxy password stays in client.cfg (keyring: %s)",
                     qPrintable(SecretStore::statusText(written)));
    }
    // What the keyring held for the old proxy is of no use any more.
    const bool sameEntry = next.proxyPasswordInKeyring && keyOf(before) == keyOf(next);
    if (keyring && before.proxyPasswordInKeyring && !sameEntry)
        store.removeNow(keyOf(before), timeoutMs);
}

SecretStore::Status fetchNow(SecretStore &store, ClientSettings &sys, int timeoutMs)
{
    if (!sys.proxyPasswordInKeyring)
        return SecretStore::Status::Ok;
    QString secret;
    const SecretStore::Status status = store.readNow(keyOf(sys), &secret, timeoutMs);
    if (status == SecretStore::Status::Ok)
        sys.proxy.password = secret;
    return status;
}

} // namespace ProxyPassword
