#include "core/settings/SecretStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <memory>

#include <signal.h>

using Status = SecretStore::Status;

// The keyring store against a real GNOME Keyring on a private session bus
// (tests/keyring-session.sh, which says in CORVENA_TEST_KEYRING what it
// started), or against none.
class TestSecretStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void perAccount_data();
    void perAccount();
    void entryIsInTheKeyring();
    void removeMissing();
    void answersThroughTheEventLoop();
    void goneContextIsNotCalled();
    void lockedKeyringRefuses();
    void noService();
    void blockingFormTimesOut();
    void forgetRemovesWhatIsThere();
    void forgetAsksNoLockedKeyringForNothing();
    void withoutGlibNoKeyring();
    void hungBusBlocksBriefly();

private:
    static QString mode() { return qEnvironmentVariable("CORVENA_TEST_KEYRING"); }
};

// Skips the test function unless the keyring is in the wanted state.
#define NEED_KEYRING(wanted)                                                                       \
    do {                                                                                           \
        if (mode() != QLatin1String(wanted))                                                       \
            QSKIP("needs a keyring that is " wanted);                                              \
    } while (false)

void TestSecretStore::initTestCase()
{
    // Never touch the keyring of whoever runs this by hand.
    if (mode().isEmpty())
        QSKIP("run through tests/keyring-session.sh (ctest does)");
}

void TestSecretStore::init()
{
    if (mode() == QLatin1String("unlocked")) {
        SecretStore store;
        for (const char *account : {"alice@1", "bob@1", "张三@1", "a/b c@1"})
            store.removeNow(SecretStore::loginKey(QString::fromUtf8(account)));
    }
}

void TestSecretStore::perAccount_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("secret");
    QTest::newRow("plain names") << "alice@1"
                                 << "bob@1"
                                 << "s3cret!";
    QTest::newRow("chinese name and secret") << "张三@1"
                                             << "alice@1"
                                             << "密码 with space";
    QTest::newRow("slash and blank in the name") << "a/b c@1"
                                                 << "bob@1"
                                                 << "x";
}

// Each account has its own entry: writing, overwriting and removing one
// leaves the other as it was.
void TestSecretStore::perAccount()
{
    NEED_KEYRING("unlocked");
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, secret);
    SecretStore store;
    QVERIFY(SecretStore::serviceAvailable());
    const QString a = SecretStore::loginKey(first);
    const QString b = SecretStore::loginKey(second);

    QCOMPARE(store.writeNow(a, secret), Status::Ok);
    QCOMPARE(store.writeNow(b, QStringLiteral("other")), Status::Ok);
    QString read;
    QCOMPARE(store.readNow(a, &read), Status::Ok);
    QCOMPARE(read, secret);
    QCOMPARE(store.readNow(b, &read), Status::Ok);
    QCOMPARE(read, QStringLiteral("other"));

    QCOMPARE(store.writeNow(a, QStringLiteral("changed")), Status::Ok);
    QCOMPARE(store.readNow(a, &read), Status::Ok);
    QCOMPARE(read, QStringLiteral("changed"));

    QCOMPARE(store.removeNow(a), Status::Ok);
    read = QStringLiteral("stale");
    QCOMPARE(store.readNow(a, &read), Status::NotFound);
    QVERIFY2(read.isEmpty(), "a missing entry must not hand back a secret");
    QCOMPARE(store.readNow(b, &read), Status::Ok);
    QCOMPARE(read, QStringLiteral("other"));
}

// What the store writes is a real keyring entry: another program of the
// desktop (secret-tool) finds it under the service's name.
void TestSecretStore::entryIsInTheKeyring()
{
    NEED_KEYRING("unlocked");
    SecretStore store;
    const QString key = SecretStore::loginKey(QStringLiteral("alice@1"));
    QCOMPARE(store.writeNow(key, QStringLiteral("from-corvena")), Status::Ok);
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("user"), key});
    QVERIFY(tool.waitForFinished(20000));
    const QString found =
        QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    QVERIFY2(found.contains(QStringLiteral("secret = from-corvena")), qPrintable(found));
    QVERIFY2(found.contains(QStringLiteral("Corvena")), qPrintable(found));
}

void TestSecretStore::removeMissing()
{
    NEED_KEYRING("unlocked");
    SecretStore store;
    const Status status = store.removeNow(SecretStore::loginKey(QStringLiteral("bob@1")));
    QVERIFY2(status == Status::Ok || status == Status::NotFound,
             qPrintable(SecretStore::statusText(status)));
}

// `done` runs later, from the event loop of the context's thread, never
// inside the call.
void TestSecretStore::answersThroughTheEventLoop()
{
    SecretStore store;
    QObject context;
    bool called = false;
    Status got = Status::Failed;
    store.read(SecretStore::loginKey(QStringLiteral("alice@1")), &context,
               [&](Status status, const QString &) {
                   QCOMPARE(QThread::currentThread(), context.thread());
                   called = true;
                   got = status;
               });
    QVERIFY2(!called, "the answer came inside the call");
    QTRY_VERIFY_WITH_TIMEOUT(called, 20000);
    QCOMPARE(got, mode() == QLatin1String("unlocked") ? Status::NotFound
                  : mode() == QLatin1String("none")   ? Status::NoService
                                                      : got);
}

void TestSecretStore::goneContextIsNotCalled()
{
    SecretStore store;
    bool called = false;
    {
        QObject context;
        store.write(SecretStore::loginKey(QStringLiteral("bob@1")), QStringLiteral("x"), &context,
                    [&](Status) { called = true; });
    }
    // Long enough for the keyring to have answered.
    QString ignored;
    store.readNow(SecretStore::loginKey(QStringLiteral("bob@1")), &ignored);
    QTest::qWait(200);
    QVERIFY2(!called, "done ran after its context was destroyed");
}

// A keyring that cannot unlock (no prompt can be shown) is a refusal or a
// failure, answered at once; never a secret and never a hang.
void TestSecretStore::lockedKeyringRefuses()
{
    NEED_KEYRING("locked");
    SecretStore store;
    QVERIFY(SecretStore::serviceAvailable());
    QElapsedTimer clock;
    clock.start();
    const Status status = store.writeNow(SecretStore::loginKey(QStringLiteral("alice@1")),
                                         QStringLiteral("x"), 20000);
    QVERIFY2(status == Status::Denied || status == Status::Failed,
             qPrintable(SecretStore::statusText(status)));
    QString read;
    const Status readStatus =
        store.readNow(SecretStore::loginKey(QStringLiteral("alice@1")), &read, 20000);
    QVERIFY2(readStatus != Status::Ok, qPrintable(read));
    QVERIFY(read.isEmpty());
}

void TestSecretStore::noService()
{
    NEED_KEYRING("none");
    QVERIFY(!SecretStore::serviceAvailable());
    SecretStore store;
    QString read = QStringLiteral("stale");
    QCOMPARE(store.readNow(SecretStore::loginKey(QStringLiteral("alice@1")), &read),
             Status::NoService);
    QVERIFY(read.isEmpty());
    QCOMPARE(store.writeNow(SecretStore::loginKey(QStringLiteral("alice@1")), QStringLiteral("x")),
             Status::NoService);
    QCOMPARE(store.removeNow(SecretStore::loginKey(QStringLiteral("alice@1"))), Status::NoService);
    QCOMPARE(store.forgetNow(SecretStore::loginKey(QStringLiteral("alice@1"))), Status::NoService);
    // Asking must not have started a keyring through the bus.
    QVERIFY(!SecretStore::serviceAvailable());
}

namespace {

// A keyring that never answers (a prompt the user leaves open).
class SilentStore : public SecretStore {
public:
    void read(const QString &, QObject *, ReadDone) override {}
};

} // namespace

// The blocking form gives up after its limit, and the event loop runs while
// it waits.
void TestSecretStore::blockingFormTimesOut()
{
    SilentStore store;
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
    tick.start(20);
    QElapsedTimer clock;
    clock.start();
    QString read = QStringLiteral("stale");
    QCOMPARE(store.readNow(QStringLiteral("login/x"), &read, 300), Status::TimedOut);
    QVERIFY(read.isEmpty());
    QVERIFY2(clock.elapsed() >= 250 && clock.elapsed() < 5000,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(ticks >= 5, "the event loop stood still while waiting");
}

// forget removes the entry the keyring holds, and says NotFound when it
// holds none; other entries stay.
void TestSecretStore::forgetRemovesWhatIsThere()
{
    NEED_KEYRING("unlocked");
    SecretStore store;
    const QString alice = SecretStore::loginKey(QStringLiteral("alice@1"));
    const QString bob = SecretStore::loginKey(QStringLiteral("bob@1"));
    QCOMPARE(store.writeNow(alice, QStringLiteral("a")), Status::Ok);
    QCOMPARE(store.writeNow(bob, QStringLiteral("b")), Status::Ok);
    QCOMPARE(store.forgetNow(alice), Status::Ok);
    QString secret;
    QCOMPARE(store.readNow(alice, &secret), Status::NotFound);
    QCOMPARE(store.forgetNow(alice), Status::NotFound);
    QCOMPARE(store.readNow(bob, &secret), Status::Ok);
    QCOMPARE(secret, QStringLiteral("b"));
}

// A locked keyring that holds no entry for the key is searched, not asked
// to unlock (which here would be refused): nothing to forget, no refusal.
void TestSecretStore::forgetAsksNoLockedKeyringForNothing()
{
    NEED_KEYRING("locked");
    SecretStore store;
    QCOMPARE(store.forgetNow(SecretStore::loginKey(QStringLiteral("alice@1"))), Status::NotFound);
}

// Under Qt's own event loop (QT_NO_GLIB=1) the Secret Service backend's
// answers, which come through GLib's main loop, would never arrive: the
// keyring counts as absent, and every call answers NoService at once.
void TestSecretStore::withoutGlibNoKeyring()
{
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        QSKIP("run with QT_NO_GLIB=1 (ctest's tst_secretstore_unlocked_noglib does)");
    QVERIFY(!SecretStore::serviceAvailable());
    SecretStore store;
    QObject context;
    bool called = false;
    Status got = Status::Ok;
    QElapsedTimer clock;
    clock.start();
    store.read(SecretStore::loginKey(QStringLiteral("alice@1")), &context,
               [&](Status status, const QString &) {
                   called = true;
                   got = status;
               });
    QVERIFY2(!called, "the answer came inside the call");
    QTRY_VERIFY_WITH_TIMEOUT(called, 2000);
    QCOMPARE(got, Status::NoService);
    QCOMPARE(store.writeNow(SecretStore::loginKey(QStringLiteral("alice@1")), QStringLiteral("x")),
             Status::NoService);
    QCOMPARE(store.forgetNow(SecretStore::loginKey(QStringLiteral("alice@1"))), Status::NoService);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

// A session bus that has stopped answering (its daemon stopped) holds the
// availability check up for its time limit only, then counts as no keyring.
void TestSecretStore::hungBusBlocksBriefly()
{
    NEED_KEYRING("unlocked");
    QVERIFY(SecretStore::serviceAvailable());
    const QDBusMessage pid = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"))
        << QStringLiteral("org.freedesktop.DBus"));
    QVERIFY2(pid.type() == QDBusMessage::ReplyMessage, qPrintable(pid.errorMessage()));
    const auto daemon = pid_t(pid.arguments().constFirst().toUInt());
    QVERIFY(daemon > 1);
    QCOMPARE(::kill(daemon, SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    const bool available = SecretStore::serviceAvailable();
    const qint64 waited = clock.elapsed();
    ::kill(daemon, SIGCONT);
    QVERIFY(!available);
    QVERIFY2(waited < SecretStore::busTimeoutMs + 1000, qPrintable(QString::number(waited)));
    QTRY_VERIFY_WITH_TIMEOUT(SecretStore::serviceAvailable(), 5000);
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
