#include "../account/LoginFixture.h"
#include "core/service/HttpTransport.h"
#include "core/settings/ClientSettings.h"
#include "core/settings/SecretStore.h"
#include "gui/tasks/SettingsPage.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

// The settings page and the proxy password in a real keyring (GNOME Keyring
// on a private bus, tests/keyring-session.sh): what the keyring holds stays
// in step with what client.cfg says of it.
class TestSettingsKeyring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void failedSaveKeepsTheKeyringEntry();
    void unreadPasswordIsNotRemoved();

private:
    static QString mode() { return qEnvironmentVariable("CORVENA_TEST_KEYRING"); }
    SettingsPage *openPage();
    template <class T> T *control(const char *name) const
    {
        return page ? page->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    SessionFixture fx;
    QPointer<SettingsPage> page;
    SecretStore store;
};

namespace {
const QByteArray ProxyCfg = "[config]\r\nfirst=1\r\nuser=demo\r\n[Proxy]\r\nMode=http\r\n"
                            "Host=127.0.0.1\r\nPort=3128\r\nUser=bob\r\nPasswordInKeyring=1\r\n";
QString oldKey()
{
    return SecretStore::proxyKey(QStringLiteral("bob"), QStringLiteral("127.0.0.1"), 3128);
}
} // namespace

void TestSettingsKeyring::initTestCase()
{
    if (mode() != QLatin1String("unlocked"))
        QSKIP("run through tests/keyring-session.sh unlocked (ctest does)");
    MessageBoxHook::setAutoAnswer(1);
}

void TestSettingsKeyring::cleanup()
{
    delete page;
    store.removeNow(oldKey());
    store.removeNow(
        SecretStore::proxyKey(QStringLiteral("bob"), QStringLiteral("127.0.0.2"), 3128));
    HttpTransport::instance()->setProxy(ProxySettings{});
    fx.stop();
}

SettingsPage *TestSettingsKeyring::openPage()
{
    page = new SettingsPage;
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->show();
    return page;
}

// The file could not be written: the page says so and nothing is saved. The
// keyring must not have moved on without the file, which still names the old
// entry, or the next start finds no password.
void TestSettingsKeyring::failedSaveKeepsTheKeyringEntry()
{
    QCOMPARE(store.writeNow(oldKey(), QStringLiteral("old")), SecretStore::Status::Ok);
    QVERIFY(fx.start(ProxyCfg));
    clientSettings->proxy.password = QStringLiteral("old"); // as the start read it
    QVERIFY(openPage());
    control<QLineEdit>("proxyHostEdit")->setText(QStringLiteral("127.0.0.2"));
    QVERIFY(QFile::remove(clientCfgPath()));
    QVERIFY(QDir().mkdir(clientCfgPath()));
    QTest::mouseClick(control<QPushButton>("saveButton"), Qt::LeftButton);
    QVERIFY(page && page->isVisible()); // not saved
    QVERIFY(QDir().rmdir(clientCfgPath()));
    QString secret;
    QCOMPARE(store.readNow(oldKey(), &secret), SecretStore::Status::Ok);
    QCOMPARE(secret, QStringLiteral("old"));
}

// The start could not read the password (the keyring's unlock put off, or
// not yet answered): the page shows none. Saving another setting must not
// remove the password from the keyring.
void TestSettingsKeyring::unreadPasswordIsNotRemoved()
{
    QCOMPARE(store.writeNow(oldKey(), QStringLiteral("old")), SecretStore::Status::Ok);
    QVERIFY(fx.start(ProxyCfg));
    QVERIFY(clientSettings->proxy.password.isEmpty());
    QVERIFY(openPage());
    auto *interval = control<QSpinBox>("intervalSpin");
    interval->setValue(interval->value() + 1);
    QTest::mouseClick(control<QPushButton>("saveButton"), Qt::LeftButton);
    QTRY_VERIFY(page.isNull());
    QString secret;
    QCOMPARE(store.readNow(oldKey(), &secret), SecretStore::Status::Ok);
    QCOMPARE(secret, QStringLiteral("old"));
}

QTEST_MAIN(TestSettingsKeyring)
#include "tst_settingskeyring.moc"
