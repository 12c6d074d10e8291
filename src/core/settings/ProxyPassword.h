#pragma once

#include "core/settings/SecretStore.h"

class ClientSettings;

// Where the proxy's password is kept: in the desktop's keyring when one
// answers (client.cfg then only says so), else in client.cfg, protected as
// the remembered login password is. Never in clear.
namespace ProxyPassword {

// Before `next` is saved: puts its proxy password into the keyring and sets
// next.proxyPasswordInKeyring from the outcome; the entry `before` had there
// goes when its key changed or the password was cleared. Blocking: a local
// event loop, at most timeoutMs for each keyring step.
void keep(SecretStore &store, const ClientSettings &before, ClientSettings &next,
          int timeoutMs = 30000);

// The password a loaded file left in the keyring, into sys.proxy.password.
// Blocking, for corvena-cli. Ok, or why it is not there (the proxy is then
// used without one).
SecretStore::Status fetchNow(SecretStore &store, ClientSettings &sys, int timeoutMs = 30000);

// The keyring key of sys's proxy password.
QString keyOf(const ClientSettings &sys);

} // namespace ProxyPassword
