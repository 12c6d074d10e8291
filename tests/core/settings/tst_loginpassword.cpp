/*
 * Puts the three decisions about a login's password through tables of cases: whether the keyring
 * should take it, what the user record says once the store has answered, and whether the password
 * must still be fetched. Qt Test runs each slot once per row of the slot with the same name plus
 * _data. The keyring's state and its answers are passed in as plain values, and account() builds
 * the records that go in.
 */
#include "core/service/ServiceClient.h"
#include "core/settings/LoginPassword.h"

#include <QtTest>

using Status = SecretStore::Status;

// Lets UserInfo travel through QVariant, which the addColumn<UserInfo> and QFETCH calls below rely
// on. It has to stand at global scope, ahead of those uses.
Q_DECLARE_METATYPE(UserInfo)

// Where a login's password goes while, and after, the keyring is asked.
class TestLoginPassword : public QObject {
    Q_OBJECT
private slots:
    void keyringTakesPassword_data();
    void keyringTakesPassword();
    void takeStoreAnswer_data();
    void takeStoreAnswer();
    void awaitsKeyring_data();
    void awaitsKeyring();
};

namespace {

// Leaves autoLogin at its default; takeStoreAnswer() sets that field itself before its call.
UserInfo account(const char *name, const char *password, bool remember, bool inKeyring)
{
    UserInfo u;
    u.userName = QString::fromUtf8(name);
    u.password = QString::fromUtf8(password);
    u.rememberPassword = remember;
    u.passwordInKeyring = inKeyring;
    return u;
}

} // namespace

// The expected answer is true only if the password is to be remembered, a keyring is present, and
// the file does not already hold this same account's password.
void TestLoginPassword::keyringTakesPassword_data()
{
    QTest::addColumn<UserInfo>("before");
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("keyring");
    QTest::addColumn<bool>("inKeyring");
    // The file holds this account's password: it stays until the keyring has it.
    QTest::newRow("older form, same account")
        << account("bob", "pw", true, false) << "bob" << true << true << false;
    QTest::newRow("came from the keyring")
        << account("bob", "pw", true, true) << "bob" << true << true << true;
    QTest::newRow("nothing remembered before")
        << account("bob", "", false, false) << "bob" << true << true << true;
    // The password in the file is bob's, so for alice there is nothing to preserve and hers may go
    // to the keyring at once.
    QTest::newRow("another account")
        << account("bob", "pw", true, false) << "alice" << true << true << true;
    QTest::newRow("not remembered")
        << account("bob", "pw", true, true) << "bob" << false << true << false;
    QTest::newRow("no keyring") << account("bob", "pw", true, true) << "bob" << true << false
                                << false;
}

void TestLoginPassword::keyringTakesPassword()
{
    QFETCH(UserInfo, before);
    QFETCH(QString, account);
    QFETCH(bool, remember);
    QFETCH(bool, keyring);
    QFETCH(bool, inKeyring);
    // The leading :: is needed: inside the class the plain name finds the test slot, which takes
    // no arguments and hides the free function.
    QCOMPARE(::keyringTakesPassword(before, account, remember, keyring), inKeyring);
}

void TestLoginPassword::takeStoreAnswer_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("inKeyringBefore");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("inKeyring");
    QTest::addColumn<bool>("remembered");
    // The expected return value. In these rows it is true exactly when passwordInKeyring or
    // rememberPassword ends up different from its start: "stored again" ends as it began, so
    // false.
    QTest::addColumn<bool>("changed");
    QTest::newRow("moved") << true << false << int(Status::Ok) << true << true << true;
    QTest::newRow("stored again") << true << true << int(Status::Ok) << true << true << false;
    // The file was written without it, as the keyring's: refused there, it
    // is not remembered anywhere (and never falls back to the file).
    QTest::newRow("refused: not remembered")
        << true << true << int(Status::Denied) << false << false << true;
    QTest::newRow("failed: stays in the file")
        << true << false << int(Status::Failed) << false << true << false;
    QTest::newRow("timed out: not remembered")
        << true << true << int(Status::TimedOut) << false << false << true;
    QTest::newRow("no keyring") << true << false << int(Status::NoService) << false << true
                                << false;
    // The keyring went away between the check and the write: the older form.
    QTest::newRow("keyring gone: back to the file")
        << true << true << int(Status::NoService) << false << true << true;
    QTest::newRow("forgotten") << false << true << int(Status::Ok) << false << false << true;
    QTest::newRow("nothing to forget")
        << false << false << int(Status::NotFound) << false << false << false;
}

void TestLoginPassword::takeStoreAnswer()
{
    QFETCH(bool, remember);
    QFETCH(bool, inKeyringBefore);
    QFETCH(int, status);
    QFETCH(bool, inKeyring);
    QFETCH(bool, remembered);
    QFETCH(bool, changed);
    UserInfo u = account("bob", "pw", remember, inKeyringBefore);
    u.autoLogin = remember;
    // The call edits u in place, so the flags are compared only afterwards. autoLogin starts equal
    // to remember, which means the refused row begins with true and must end with false.
    QCOMPARE(::takeStoreAnswer(u, Status(status)), changed);
    QCOMPARE(u.passwordInKeyring, inKeyring);
    QCOMPARE(u.rememberPassword, remembered);
    // The automatic login needs the remembered password.
    QCOMPARE(u.autoLogin, remembered);
}

// Only a named, remembered account that is marked as in the keyring and still has an empty
// password awaits it. "already read" and "no account" each differ from the first row in a single
// field.
void TestLoginPassword::awaitsKeyring_data()
{
    QTest::addColumn<UserInfo>("user");
    QTest::addColumn<bool>("awaits");
    QTest::newRow("remembered in the keyring") << account("bob", "", true, true) << true;
    QTest::newRow("already read") << account("bob", "pw", true, true) << false;
    QTest::newRow("older form") << account("bob", "pw", true, false) << false;
    QTest::newRow("not remembered") << account("bob", "", false, false) << false;
    QTest::newRow("no account") << account("", "", true, true) << false;
}

void TestLoginPassword::awaitsKeyring()
{
    QFETCH(UserInfo, user);
    QFETCH(bool, awaits);
    QCOMPARE(passwordAwaitsKeyring(user), awaits);
}

QTEST_GUILESS_MAIN(TestLoginPassword)
#include "tst_loginpassword.moc"
