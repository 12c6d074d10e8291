/*
 * Follows a proxy password through its whole trip: ProxyPassword::keep offers it to the store and
 * records the outcome in proxyPasswordInKeyring, saveSettings writes the file, loadSettings reads
 * it, and fetchNow fills in what the file left out. keep has to run before saveSettings, because
 * the flag it sets decides what the file holds. A second test checks what becomes of the old entry
 * when the proxy or its password changes.
 */
#include "core/settings/ClientSettings.h"
#include "core/settings/ProxyPassword.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Status = SecretStore::Status;

// Where the proxy password is kept, against a real GNOME Keyring on a private
// session bus (tests/keyring-session.sh), a locked one, or none: the keyring
// when it takes the password, else client.cfg in protected form.
class TestProxyPassword : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void keptAndReadBack();
    void oldEntryGoes_data();
    void oldEntryGoes();

private:
    // Empty when the variable is not set, which makes initTestCase() skip the whole class.
    static QString mode() { return qEnvironmentVariable("CORVENA_TEST_KEYRING"); }
    // User and port are fixed, so two results name different keyring entries only if their hosts
    // differ.
    static ClientSettings withProxy(const QString &host, const QString &password);
    QString cfg() const { return m_dir->filePath(ClientCfgFileName); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProxyPassword::initTestCase()
{
    // Never touch the keyring of whoever runs this by hand.
    if (mode().isEmpty())
        QSKIP("run through tests/keyring-session.sh (ctest does)");
}

void TestProxyPassword::init()
{
    // Replacing the pointer deletes the previous test's directory, so no client.cfg carries over.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

ClientSettings TestProxyPassword::withProxy(const QString &host, const QString &password)
{
    ClientSettings sys;
    sys.proxy.mode = ProxySettings::Mode::Http;
    sys.proxy.host = host;
    sys.proxy.port = 3128;
    sys.proxy.user = QStringLiteral("bob");
    sys.proxy.password = password;
    return sys;
}

void TestProxyPassword::keptAndReadBack()
{
    const bool keyring = mode() == QLatin1String("unlocked");
    SecretStore store;
    ClientSettings next = withProxy(QStringLiteral("p1.example"), QStringLiteral("s3cret"));
    ProxyPassword::keep(store, ClientSettings(), next, 10000);
    // With a locked keyring or none the flag must stay false, which sends the password to the file
    // in protected form.
    QCOMPARE(next.proxyPasswordInKeyring, keyring);
    UserInfo user;
    QVERIFY(saveSettings(cfg(), user, next));
    QFile file(cfg());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(!text.contains("s3cret"), text.constData());
    QCOMPARE(text.contains("PasswordInKeyring=1\nPassword=\n"), keyring);

    ClientSettings loaded;
    loadSettings(cfg(), user, loaded, [] {});
    // From the keyring only after asking it; from the file at once.
    QCOMPARE(loaded.proxy.password, keyring ? QString() : QStringLiteral("s3cret"));
    // Ok is expected in each mode, even without a keyring: a password already read from the file
    // needs no fetching.
    QCOMPARE(ProxyPassword::fetchNow(store, loaded, 10000), Status::Ok);
    QCOMPARE(loaded.proxy, next.proxy);
    if (keyring) {
        QString inKeyring;
        // Asks the store directly, under the key made of user, host and port, to show that the
        // entry really exists there.
        QCOMPARE(store.readNow(SecretStore::proxyKey(QStringLiteral("bob"),
                                                     QStringLiteral("p1.example"), 3128),
                               &inKeyring),
                 Status::Ok);
        QCOMPARE(inKeyring, QStringLiteral("s3cret"));
    }
}

// oldKept tells whether an entry remains under the old proxy's key. With the same host the key is
// the same, so the entry stays but must now hold "n3w"; a new host or an empty password removes
// it.
void TestProxyPassword::oldEntryGoes_data()
{
    QTest::addColumn<QString>("nextHost");
    QTest::addColumn<QString>("nextPassword");
    QTest::addColumn<bool>("oldKept");
    QTest::newRow("same proxy, new password") << "p1.example"
                                              << "n3w" << true;
    QTest::newRow("another proxy") << "p2.example"
                                   << "n3w" << false;
    QTest::newRow("password cleared") << "p1.example"
                                      << "" << false;
}

void TestProxyPassword::oldEntryGoes()
{
    if (mode() != QLatin1String("unlocked"))
        QSKIP("needs a keyring that is unlocked");
    QFETCH(QString, nextHost);
    QFETCH(QString, nextPassword);
    QFETCH(bool, oldKept);
    SecretStore store;
    ClientSettings before = withProxy(QStringLiteral("p1.example"), QStringLiteral("old"));
    ProxyPassword::keep(store, ClientSettings(), before, 10000);
    // Without an old entry to begin with, the NotFound expected further down would prove nothing.
    QVERIFY(before.proxyPasswordInKeyring);

    ClientSettings next = withProxy(nextHost, nextPassword);
    ProxyPassword::keep(store, before, next, 10000);
    QCOMPARE(next.proxyPasswordInKeyring, !nextPassword.isEmpty());
    QString secret;
    const Status old = store.readNow(ProxyPassword::keyOf(before), &secret);
    QCOMPARE(old, oldKept ? Status::Ok : Status::NotFound);
    if (oldKept)
        QCOMPARE(secret, nextPassword);
    // Removes what this row stored, so that the next row does not find it. The result is ignored,
    // as a cleared password leaves nothing to remove.
    store.removeNow(ProxyPassword::keyOf(next));
}

QTEST_GUILESS_MAIN(TestProxyPassword)
#include "tst_proxypassword.moc"
