#include "../account/LoginFixture.h"
#include "TestProxy.h"
#include "core/service/HttpTransport.h"
#include "core/service/NetworkProxy.h"
#include "core/settings/PasswordCipher.h"
#include "core/settings/SecretStore.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

// The main window starts with the proxy client.cfg names, its password from
// the keyring (a real GNOME Keyring on a private bus, tests/keyring-session.sh)
// or, without one, from the file: the host check, the first exchange, already
// goes through the proxy with it.
class TestMainProxy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void startsThroughTheProxy_data();
    void startsThroughTheProxy();
    void loginTellsADeadProxy_data();
    void loginTellsADeadProxy();
    void proxySetFromTheLoginWindow();

private:
    static QString mode() { return qEnvironmentVariable("CORVENA_TEST_KEYRING"); }
    LoginFixture shell;
};

void TestMainProxy::initTestCase()
{
    // Never touch the keyring of whoever runs this by hand.
    if (mode().isEmpty())
        QSKIP("run through tests/keyring-session.sh (ctest does)");
    MessageBoxHook::setAutoAnswer(1);
}

void TestMainProxy::cleanup()
{
    shell.stop();
    HttpTransport::instance()->setProxy(ProxySettings{});
}

void TestMainProxy::startsThroughTheProxy_data()
{
    QTest::addColumn<bool>("inKeyring");       // client.cfg says the keyring holds it
    QTest::addColumn<QString>("keptPassword"); // in the keyring or the file; "" none
    QTest::addColumn<bool>("through");
    const bool keyring = mode() == QLatin1String("unlocked");
    if (keyring) {
        QTest::newRow("from the keyring") << true << "pw" << true;
        QTest::newRow("keyring entry missing") << true << "" << false;
    }
    QTest::newRow("from the file") << false << "pw" << true;
    QTest::newRow("wrong one in the file") << false << "nope" << false;
}

void TestMainProxy::startsThroughTheProxy()
{
    QFETCH(bool, inKeyring);
    QFETCH(QString, keptPassword);
    QFETCH(bool, through);
    TestProxy proxy(TestProxy::Kind::Socks5, QStringLiteral("puser"), QStringLiteral("pw"),
                    QStringLiteral("127.0.0.2"));
    QVERIFY2(proxy.ok(), qPrintable(proxy.problem()));
    const QString key =
        SecretStore::proxyKey(QStringLiteral("puser"), QStringLiteral("127.0.0.1"), proxy.port());
    SecretStore store;
    if (inKeyring) {
        store.removeNow(key);
        if (!keptPassword.isEmpty())
            QCOMPARE(store.writeNow(key, keptPassword), SecretStore::Status::Ok);
    }
    QByteArray cfg = "[config]\r\nfirst=1\r\n[Proxy]\r\nMode=socks5\r\nHost=127.0.0.1\r\nPort=" +
                     QByteArray::number(proxy.port()) + "\r\nUser=puser\r\n";
    cfg += inKeyring ? QByteArray("PasswordInKeyring=1\r\n")
                     : "Password=" + desEncryptHex(keptPassword, passwordKey()).toLatin1() + "\r\n";

    QVERIFY(shell.start(cfg));
    const auto checks = shell.server->requestsFor(QStringLiteral("check.txt"));
    QCOMPARE(checks.isEmpty(), !through);
    for (const auto &r : checks)
        QCOMPARE(r.peerAddress, QHostAddress(QStringLiteral("127.0.0.2")));
    if (through) {
        QVERIFY(shell.logInAsDemo());
        QCOMPARE(shell.server->requestsFor(QStringLiteral("CheckLogin")).last().peerAddress,
                 QHostAddress(QStringLiteral("127.0.0.2")));
    }
    if (inKeyring)
        store.removeNow(key);
}

void TestMainProxy::loginTellsADeadProxy_data()
{
    QTest::addColumn<QString>("mode"); // client.cfg's, or "system" with http_proxy set
    QTest::newRow("http") << "http";
    QTest::newRow("socks5") << "socks5";
    QTest::newRow("system, http_proxy") << "system";
}

// The proxy is down: the login never reached the service, and the user is
// told of the proxy, as every other request tells it, never that the
// password is wrong.
void TestMainProxy::loginTellsADeadProxy()
{
    QFETCH(QString, mode);
    quint16 port = 0;
    {
        QTcpServer gone; // a port nothing listens on any more
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        port = gone.serverPort();
    }
    const QByteArray hostPort = "127.0.0.1:" + QByteArray::number(port);
    QByteArray cfg = "[config]\r\nfirst=1\r\n[Proxy]\r\nMode=" + mode.toLatin1() + "\r\n";
    if (mode == u"system")
        qputenv("http_proxy", "http://" + hostPort);
    else
        cfg += "Host=127.0.0.1\r\nPort=" + QByteArray::number(port) + "\r\n";
    const bool started = shell.start(cfg);
    qunsetenv("http_proxy");
    QVERIFY(started);
    MessageBoxHook::clearSeen();
    auto *user = shell.loginControl<QLineEdit>("userEdit");
    auto *pwd = shell.loginControl<QLineEdit>("passwordEdit");
    QVERIFY(user && pwd);
    user->setText(QStringLiteral("demo"));
    pwd->setText(QStringLiteral("demo123"));
    if (mode == u"system")
        qputenv("http_proxy", "http://" + hostPort);
    QTest::mouseClick(shell.loginControl<QPushButton>("loginButton"), Qt::LeftButton);
    const bool told = QTest::qWaitFor([] { return !MessageBoxHook::seen().isEmpty(); }, 15000);
    qunsetenv("http_proxy");
    QVERIFY(told);
    const QString text = MessageBoxHook::seen().join(u'\n');
    QVERIFY2(text.contains(NetworkProxy::unreachableText(QString::fromLatin1(hostPort))),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("用户名或密码错误")));
    QVERIFY(shell.server->requestsFor(QStringLiteral("CheckLogin")).isEmpty());
}

// Before any login: 网络代理 on the login window sets the proxy, which the
// login itself then goes through and client.cfg keeps.
void TestMainProxy::proxySetFromTheLoginWindow()
{
    TestProxy proxy(TestProxy::Kind::Socks5, QStringLiteral("puser"), QStringLiteral("pw"),
                    QStringLiteral("127.0.0.2"));
    QVERIFY2(proxy.ok(), qPrintable(proxy.problem()));
    QVERIFY(shell.start());
    auto *button = shell.loginControl<QPushButton>("proxyButton");
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    auto *dialog = shell.main->loginWindow->findChild<QDialog *>("proxyDialog");
    QVERIFY(dialog && dialog->isVisible());
    auto *modes = dialog->findChild<QComboBox *>("proxyModeCombo");
    modes->setCurrentIndex(modes->findText(QStringLiteral("SOCKS5")));
    auto edit = [dialog](const char *name) { return dialog->findChild<QLineEdit *>(name); };
    // Pasted whole into the host box.
    edit("proxyHostEdit")->setText(QStringLiteral("socks5://127.0.0.1:%1").arg(proxy.port()));
    edit("proxyUserEdit")->setText(QStringLiteral("puser"));
    QTest::keyClicks(edit("proxyPasswordEdit"), QStringLiteral("pw"));
    QTest::mouseClick(dialog->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
    QTRY_VERIFY(!shell.main->loginWindow->findChild<QDialog *>("proxyDialog"));
    const QByteArray cfg = shell.cfgBytes();
    QVERIFY2(cfg.contains("Mode=socks5") &&
                 cfg.contains("Host=127.0.0.1\r\nPort=" + QByteArray::number(proxy.port())),
             cfg.constData());
    QVERIFY(!cfg.contains("=pw\r\n"));
    QVERIFY(shell.logInAsDemo());
    QCOMPARE(shell.server->requestsFor(QStringLiteral("CheckLogin")).last().peerAddress,
             QHostAddress(QStringLiteral("127.0.0.2")));
    SecretStore().removeNow(
        SecretStore::proxyKey(QStringLiteral("puser"), QStringLiteral("127.0.0.1"), proxy.port()));
}

QTEST_MAIN(TestMainProxy)
#include "tst_mainproxy.moc"
