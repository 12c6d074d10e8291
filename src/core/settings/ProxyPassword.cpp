#include "ProxyPassword.h"

#include "ClientSettings.h"

namespace ProxyPassword {

QString keyOf(const ClientSettings &sys)
{
    return SecretStore::proxyKey(sys.proxy.user, sys.proxy.host, sys.proxy.port);
}

Pending prepare(SecretStore &store, const ClientSettings &before, ClientSettings &next,
                bool passwordUnread, int timeoutMs)
{
    Pending pending;
    const bool keyring = SecretStore::serviceAvailable();
    if (passwordUnread && before.proxyPasswordInKeyring) {
        next.proxyPasswordInKeyring = true;
        if (!keyring || keyOf(before) == keyOf(next))
            return pending; // stays where it is, named as it was
        // Another proxy or user: the password moves to its new key.
        QString secret;
        const SecretStore::Status read = store.readNow(keyOf(before), &secret, timeoutMs);
        if (read != SecretStore::Status::Ok) {
            qWarning("Corvena: the proxy password could not be moved in the keyring (%s)",
                     qPrintable(SecretStore::statusText(read)));
            return pending;
        }
        next.proxy.password = secret;
    }
    next.proxyPasswordInKeyring = false;
    const bool sameKey = keyOf(before) == keyOf(next);
    if (keyring && !next.proxy.password.isEmpty()) {
        const SecretStore::Status written =
            store.writeNow(keyOf(next), next.proxy.password, timeoutMs);
        next.proxyPasswordInKeyring = written == SecretStore::Status::Ok;
        if (!next.proxyPasswordInKeyring) {
            qWarning("Corvena: the proxy password stays in client.cfg (keyring: %s)",
                     qPrintable(SecretStore::statusText(written)));
        } else if (sameKey && before.proxyPasswordInKeyring) {
            pending.restoreKey = keyOf(next);
            pending.restorePassword = before.proxy.password;
        } else {
            pending.removeWhenFailed = keyOf(next);
        }
    }
    // What the keyring held for the old proxy is of no use any more, once
    // the file names it no longer.
    const bool sameEntry = next.proxyPasswordInKeyring && sameKey;
    if (keyring && before.proxyPasswordInKeyring && !sameEntry)
        pending.removeWhenSaved = keyOf(before);
    return pending;
}

void finish(SecretStore &store, const Pending &pending, bool saved, int timeoutMs)
{
    if (saved) {
        if (!pending.removeWhenSaved.isEmpty())
            store.removeNow(pending.removeWhenSaved, timeoutMs);
        return;
    }
    if (!pending.removeWhenFailed.isEmpty())
        store.removeNow(pending.removeWhenFailed, timeoutMs);
    if (!pending.restoreKey.isEmpty() && !pending.restorePassword.isEmpty())
        store.writeNow(pending.restoreKey, pending.restorePassword, timeoutMs);
}

void keep(SecretStore &store, const ClientSettings &before, ClientSettings &next, int timeoutMs)
{
    finish(store, prepare(store, before, next, false, timeoutMs), true, timeoutMs);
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
