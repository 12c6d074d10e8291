#pragma once

#include "core/settings/SecretStore.h"

class ClientSettings;

// Where the proxy's password is kept: in the desktop's keyring when one
// answers (client.cfg then only says so), else in client.cfg, protected as
// the remembered login password is. Never in clear.
namespace ProxyPassword {

// What is left to do in the keyring once client.cfg was written, or not.
struct Pending {
    QString removeWhenSaved;  // the entry the file no longer names
    QString removeWhenFailed; // an entry written for a file never saved
    QString restoreKey;       // an entry overwritten for a file never saved...
    QString restorePassword;  // ...and what it held
};

// Before `next` is saved: puts its proxy password into the keyring and sets
// next.proxyPasswordInKeyring from the outcome. `passwordUnread`: the
// password is in the keyring but was never read (next has none), and the
// user typed none: it stays there, under the new key if the key changed,
// and the file goes on naming it even when no keyring answers now.
// Blocking: a local event loop, at most timeoutMs for each keyring step.
Pending prepare(SecretStore &store, const ClientSettings &before, ClientSettings &next,
                bool passwordUnread, int timeoutMs = 30000);
// After the save: removes the entry `before` had when the file now names
// another (or none); after a failed save, undoes what prepare wrote.
void finish(SecretStore &store, const Pending &pending, bool saved, int timeoutMs = 30000);

// prepare() and finish() of a save that worked.
void keep(SecretStore &store, const ClientSettings &before, ClientSettings &next,
          int timeoutMs = 30000);

// The password a loaded file left in the keyring, into sys.proxy.password.
// Blocking, for corvena-cli. Ok, or why it is not there (the proxy is then
// used without one).
SecretStore::Status fetchNow(SecretStore &store, ClientSettings &sys, int timeoutMs = 30000);

// The keyring key of sys's proxy password.
QString keyOf(const ClientSettings &sys);

} // namespace ProxyPassword
