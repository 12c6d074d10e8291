#pragma once

#include "SecretStore.h"

struct UserInfo;

// Where "记住密码" keeps the login password. With a desktop keyring it is
// kept there, one entry per account (SecretStore::loginKey), and client.cfg
// holds none; without one it stays in client.cfg in its older, merely
// obscured form. A password still in that form when a keyring is there is
// moved after the next successful login, and leaves the file only once the
// keyring has it.

// The user's message when the remembered password can only be obscured.
QString obscuredPasswordNotice();

// Whether the remembered password of user is the keyring's to give: it is
// remembered, not in the file, and nothing was typed or read yet.
bool passwordAwaitsKeyring(const UserInfo &user);

// Where the password of a login that just succeeded is kept until the
// keyring has answered storeLoginPassword (the new passwordInKeyring):
// `before` is the account state before the login, `account` and `remember`
// what was logged in with. A password the file still holds for the same
// account stays there until the keyring has it; otherwise, with a keyring,
// the file gets none.
bool keyringTakesPassword(const UserInfo &before, const QString &account, bool remember,
                          bool keyringAvailable);

// The user's message when the file says the keyring keeps the remembered
// password and no keyring answers now.
QString keyringUnavailableNotice();

// After a successful login: with a keyring, writes user's password under its
// account (remembered), or removes the entry the keyring holds for it (not
// remembered, whatever the file said before: SecretStore::forget, so a
// locked keyring that holds none is not asked to unlock). `done` gets the
// keyring's answer on context's thread; NoService without a keyring, and
// NotFound when there was nothing to forget.
void storeLoginPassword(SecretStore &store, const UserInfo &user, QObject *context,
                        SecretStore::Done done);
// The blocking form, for corvena-cli.
SecretStore::Status storeLoginPasswordNow(SecretStore &store, const UserInfo &user,
                                          int timeoutMs = 30000);

// Takes the answer of storeLoginPassword into user: the password is in the
// keyring only when remembered and written there. A password the keyring
// refused (or did not take in time) is not remembered at all, since the
// file holds none while a keyring is there; one the file already held in
// the older form stays there. Only a keyring gone altogether (NoService)
// leaves it to the file, obscured. True when that changed the user's
// remembered state, so the settings file must be written again.
bool takeStoreAnswer(UserInfo &user, SecretStore::Status status);

// Whether the answer of storeLoginPassword left the password the user asked
// to forget in the keyring.
bool forgetRefused(const UserInfo &user, SecretStore::Status status);
