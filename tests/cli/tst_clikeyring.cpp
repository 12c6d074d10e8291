#include "CliRun.h"
#include "SimServer.h"
#include "core/settings/LoginPassword.h"
#include "core/settings/PasswordCipher.h"
#include "core/settings/SecretStore.h"

#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Status = SecretStore::Status;

// corvena-cli's remembered login with a real GNOME Keyring on a private bus
// (tests/keyring-session.sh: CORVENA_TEST_KEYRING "unlocked", "locked" or
// "none"), against the in-process stand-in.
class TestCliKeyring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rememberedLogin();
    void oldFormMovedByNextCommand();
    void loginWithoutRememberForgets();
    void keyringEntryMissing();
    void loginWithoutRememberForgetsAfterSwitch();
    void keyringPasswordWithoutKeyring();
    void loginWithoutRememberForgetsLeftoverEntry();
    // Locks the keyring for good: keep it last.
    void refusedForgetIsSaid();

private:
    static QString mode() { return qEnvironmentVariable("CORVENA_TEST_KEYRING"); }
    CliRun run(QStringList args, const QByteArray &input = {});
    QByteArray cfg() const;
    void putCfg(const QByteArray &text) const;
    Status keyringPassword(QString *secret);

    std::unique_ptr<sim::SimServer> server;
    std::unique_ptr<QTemporaryDir> appdir;
    SecretStore store;
};

void TestCliKeyring::initTestCase()
{
    // Never touch the keyring of whoever runs this by hand.
    if (mode().isEmpty())
        QSKIP("run through tests/keyring-session.sh (ctest does)");
}

void TestCliKeyring::init()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start() != 0);
    appdir = std::make_unique<QTemporaryDir>();
    putCfg("[config]\nfirst=1\n");
    if (mode() == QLatin1String("unlocked"))
        store.removeNow(SecretStore::loginKey(QStringLiteral("demo")));
    if (mode() == QLatin1String("unlocked"))
        store.removeNow(SecretStore::loginKey(QStringLiteral("kashang")));
}

void TestCliKeyring::cleanup()
{
    server.reset();
    appdir.reset();
}

CliRun TestCliKeyring::run(QStringList args, const QByteArray &input)
{
    args << QStringLiteral("--hosts") << QStringLiteral("127.0.0.1:%1").arg(server->port())
         << QStringLiteral("--appdir") << appdir->path();
    return runCli(args, input);
}

QByteArray TestCliKeyring::cfg() const
{
    QFile f(appdir->filePath(QStringLiteral("client.cfg")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestCliKeyring::putCfg(const QByteArray &text) const
{
    QFile f(appdir->filePath(QStringLiteral("client.cfg")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(text), text.size());
}

Status TestCliKeyring::keyringPassword(QString *secret)
{
    return store.readNow(SecretStore::loginKey(QStringLiteral("demo")), secret);
}

// login --remember keeps the password in the keyring when there is one
// (the file then holds none), else obscured in the file with a note; later
// commands log in with it either way. A keyring that refuses it (locked)
// leaves it not remembered at all, said in a note: the file never gets it.
void TestCliKeyring::rememberedLogin()
{
    const CliRun login = run({"login", "--user", "demo", "--remember", "--json"}, "demo123\n");
    QCOMPARE(login.exitCode, 0);
    const bool keyring = mode() == QLatin1String("unlocked");
    const bool none = mode() == QLatin1String("none");
    QCOMPARE(login.json().value("keyring").toBool(), keyring);
    QCOMPARE(login.json().value("remembered").toBool(), keyring || none);
    const QByteArray hex = desEncryptHex("demo123", passwordKey()).toLatin1();
    QCOMPARE(cfg().contains("repwd=1"), keyring || none);
    QCOMPARE(cfg().contains(hex), none);
    if (keyring) {
        QString secret;
        QCOMPARE(keyringPassword(&secret), Status::Ok);
        QCOMPARE(secret, QStringLiteral("demo123"));
    }
    if (mode() == QLatin1String("none"))
        QVERIFY2(login.err.contains(obscuredPasswordNotice()), qPrintable(login.err));
    if (mode() == QLatin1String("locked")) {
        QVERIFY2(login.err.contains("keyring did not take") && login.err.contains("not remembered"),
                 qPrintable(login.err));
        QCOMPARE(run({"balance"}).exitCode, 2);
        return;
    }

    const CliRun balance = run({"balance"});
    QCOMPARE(balance.exitCode, 0);
    QVERIFY2(balance.out.contains("余额 100.00"), qPrintable(balance.out + balance.err));
}

// A password in the older form moves into the keyring with the next
// command's successful login, and only then leaves the file.
void TestCliKeyring::oldFormMovedByNextCommand()
{
    const QByteArray hex = desEncryptHex("demo123", passwordKey()).toLatin1();
    putCfg("[config]\nfirst=1\nuser=demo\nrepwd=1\npwd=" + hex + "\n");
    const CliRun first = run({"balance"});
    QCOMPARE(first.exitCode, 0);
    if (mode() == QLatin1String("unlocked")) {
        QVERIFY2(!cfg().contains(hex), cfg().constData());
        QVERIFY(cfg().contains("repwd=1"));
        QString secret;
        QCOMPARE(keyringPassword(&secret), Status::Ok);
        QCOMPARE(secret, QStringLiteral("demo123"));
    } else {
        QVERIFY2(cfg().contains("pwd=" + hex), cfg().constData());
    }
    const CliRun second = run({"balance"});
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(server->requestsFor(QStringLiteral("CheckLogin")).size(), 2);

    // A wrong password in the older form stays where it is.
    const QByteArray wrong = desEncryptHex("not-it", passwordKey()).toLatin1();
    putCfg("[config]\nfirst=1\nuser=demo\nrepwd=1\npwd=" + wrong + "\n");
    if (mode() == QLatin1String("unlocked"))
        store.removeNow(SecretStore::loginKey(QStringLiteral("demo")));
    QVERIFY(run({"balance"}).exitCode != 0);
    QVERIFY(cfg().contains("pwd=" + wrong));
    if (mode() == QLatin1String("unlocked")) {
        QString secret;
        QCOMPARE(keyringPassword(&secret), Status::NotFound);
    }
}

void TestCliKeyring::loginWithoutRememberForgets()
{
    if (mode() != QLatin1String("unlocked"))
        QSKIP("needs a keyring that is unlocked");
    QCOMPARE(run({"login", "--user", "demo", "--remember"}, "demo123\n").exitCode, 0);
    QCOMPARE(run({"login", "--user", "demo"}, "demo123\n").exitCode, 0);
    QString secret;
    QCOMPARE(keyringPassword(&secret), Status::NotFound);
    QVERIFY(cfg().contains("repwd=0"));
    QCOMPARE(run({"balance"}).exitCode, 2);
}

// The file says the keyring has it, the keyring has nothing (or refuses):
// a plain message, no login with an empty password.
void TestCliKeyring::keyringEntryMissing()
{
    if (mode() == QLatin1String("none"))
        QSKIP("needs a keyring");
    putCfg("[config]\nfirst=1\nuser=demo\nrepwd=1\n");
    const CliRun r = run({"balance"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("not available from the keyring"), qPrintable(r.err));
    QCOMPARE(server->requestsFor(QStringLiteral("CheckLogin")).size(), 0);
}

// client.cfg says the keyring keeps the password, and no keyring runs now:
// the command says so, rather than "log in with --remember first", and logs
// in with nothing; CORVENA_PASSWORD still serves.
void TestCliKeyring::keyringPasswordWithoutKeyring()
{
    if (mode() != QLatin1String("none"))
        QSKIP("needs no keyring");
    putCfg("[config]\nfirst=1\nuser=demo\nrepwd=1\n");
    const CliRun r = run({"balance"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("kept in the desktop keyring, which is not available"),
             qPrintable(r.err));
    QCOMPARE(server->requestsFor(QStringLiteral("CheckLogin")).size(), 0);
    const CliRun withPassword =
        runCli({"balance", "--hosts", QStringLiteral("127.0.0.1:%1").arg(server->port()),
                "--appdir", appdir->path()},
               {}, QStringLiteral("demo123"));
    QCOMPARE(withPassword.exitCode, 0);
}

// login without --remember forgets that account's password, also when the
// previous login (the one client.cfg names) was another account's.
// Fails until the removal no longer depends on the account client.cfg names.
void TestCliKeyring::loginWithoutRememberForgetsAfterSwitch()
{
    if (mode() != QLatin1String("unlocked"))
        QSKIP("needs a keyring that is unlocked");
    QCOMPARE(run({"login", "--user", "demo", "--remember"}, "demo123\n").exitCode, 0);
    QCOMPARE(run({"login", "--user", "kashang", "--remember"}, "kashang123\n").exitCode, 0);
    QCOMPARE(run({"login", "--user", "demo"}, "demo123\n").exitCode, 0);
    QVERIFY(cfg().contains("user=demo") && cfg().contains("repwd=0"));
    QString secret;
    QCOMPARE(keyringPassword(&secret), Status::NotFound);
}

// client.cfg already says "not remembered" for the account, yet the keyring
// still holds its password: an earlier removal was refused, or the command
// was killed between writing client.cfg (repwd=0, written first) and the
// removal. The next login without --remember removes it.
// Fails until the removal no longer depends on what client.cfg said before.
void TestCliKeyring::loginWithoutRememberForgetsLeftoverEntry()
{
    if (mode() != QLatin1String("unlocked"))
        QSKIP("needs a keyring that is unlocked");
    QCOMPARE(
        store.writeNow(SecretStore::loginKey(QStringLiteral("demo")), QStringLiteral("demo123")),
        Status::Ok);
    putCfg("[config]\nfirst=1\nuser=demo\nrepwd=0\n");
    QCOMPARE(run({"login", "--user", "demo"}, "demo123\n").exitCode, 0);
    QString secret;
    QCOMPARE(keyringPassword(&secret), Status::NotFound);
}

// login without --remember, and the keyring will not remove the entry (it
// is locked and cannot be unlocked here): the password stays remembered in
// the keyring, and the command says so instead of reporting a plain success.
// Fails until a refused removal is reported.
void TestCliKeyring::refusedForgetIsSaid()
{
    if (mode() != QLatin1String("unlocked"))
        QSKIP("needs a keyring that is unlocked");
    QCOMPARE(run({"login", "--user", "demo", "--remember"}, "demo123\n").exitCode, 0);
    using StringMap = QMap<QString, QString>;
    qDBusRegisterMetaType<StringMap>();
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"),
                           QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"));
    const QDBusMessage locked = service.call(
        QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(
                                    QStringLiteral("/org/freedesktop/secrets/collection/login"))}));
    QVERIFY2(locked.type() == QDBusMessage::ReplyMessage, qPrintable(locked.errorMessage()));
    const CliRun r = run({"login", "--user", "demo", "--json"}, "demo123\n");
    QVERIFY(cfg().contains("repwd=0"));
    // The entry is still there (its attributes can be searched while locked).
    const QDBusMessage found =
        service.call(QStringLiteral("SearchItems"),
                     QVariant::fromValue(StringMap{
                         {QStringLiteral("server"), SecretStore::ServiceName},
                         {QStringLiteral("user"), SecretStore::loginKey(QStringLiteral("demo"))}}));
    QVERIFY2(found.type() == QDBusMessage::ReplyMessage, qPrintable(found.errorMessage()));
    const QList<QVariant> args = found.arguments();
    QCOMPARE(args.size(), 2);
    const auto stillThere = qdbus_cast<QList<QDBusObjectPath>>(args.at(1)).size() +
                            qdbus_cast<QList<QDBusObjectPath>>(args.at(0)).size();
    QCOMPARE(stillThere, 1);
    QVERIFY2(r.err.contains(QStringLiteral("keyring")),
             qPrintable(QStringLiteral("exit %1, nothing said: %2").arg(r.exitCode).arg(r.out)));
    QCOMPARE(r.json().value("forgotten").toBool(true), false);
}

QTEST_MAIN(TestCliKeyring)
#include "tst_clikeyring.moc"
