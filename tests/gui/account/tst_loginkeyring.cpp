#include "LoginFixture.h"
#include "core/settings/LoginPassword.h"
#include "core/settings/PasswordCipher.h"
#include "core/settings/SecretStore.h"

#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>

#include <sys/stat.h>

using Status = SecretStore::Status;

namespace {

// A keyring that is there and gives set answers, through the event loop.
class ScriptedKeyring : public SecretStore {
public:
    Status readAnswer = Status::NotFound;
    QString readSecret;
    Status writeAnswer = Status::Ok;
    Status removeAnswer = Status::Ok;
    QStringList calls;

    bool available() const override { return true; }
    void read(const QString &key, QObject *context, ReadDone done) override
    {
        calls << QStringLiteral("read ") + key;
        QTimer::singleShot(0, context, [this, done] { done(readAnswer, readSecret); });
    }
    void write(const QString &key, const QString &, QObject *context, Done done) override
    {
        calls << QStringLiteral("write ") + key;
        QTimer::singleShot(0, context, [this, done] { done(writeAnswer); });
    }
    void remove(const QString &key, QObject *context, Done done) override
    {
        calls << QStringLiteral("remove ") + key;
        QTimer::singleShot(0, context, [this, done] { done(removeAnswer); });
    }
};

} // namespace

// The whole client against the stand-in and a real GNOME Keyring on a
// private bus (tests/keyring-session.sh says in CORVENA_TEST_KEYRING which:
// "unlocked", "locked" (it cannot unlock: a refusal) or "none"): where the
// remembered password goes, and what a login does to the older form.
class TestLoginKeyring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void oldFormMovedAfterLogin();
    void failedLoginKeepsOldForm();
    void autoLoginFromKeyring();
    void untickingForgets();
    void lockedKeyringIsSaidPlainly();
    void untickingForgetsAfterAccountSwitch();
    void refusedForgetIsSaid();
    void refusedWriteKeepsNoPasswordInFile();

private:
    static QString mode() { return qEnvironmentVariable("CORVENA_TEST_KEYRING"); }
    static QByteArray oldForm(const char *password)
    {
        return desEncryptHex(QString::fromLatin1(password), passwordKey()).toLatin1();
    }
    // Starts the client on cfg; its login follows once the host is known.
    bool start(const QByteArray &cfg);
    QString keyringPassword(Status *status = nullptr);
    int cfgMode() const;

    LoginFixture shell;
    std::unique_ptr<QSignalSpy> stored;
    SecretStore store;
};

#define NEED_KEYRING(wanted)                                                                       \
    do {                                                                                           \
        if (mode() != QLatin1String(wanted))                                                       \
            QSKIP("needs a keyring that is " wanted);                                              \
    } while (false)

void TestLoginKeyring::initTestCase()
{
    // Never touch the keyring of whoever runs this by hand.
    if (mode().isEmpty())
        QSKIP("run through tests/keyring-session.sh (ctest does)");
    MessageBoxHook::setAutoAnswer(1);
    MainWindow::forceTrayAvailable(false);
}

void TestLoginKeyring::init()
{
    if (mode() == QLatin1String("unlocked"))
        store.removeNow(SecretStore::loginKey(QStringLiteral("demo")));
}

void TestLoginKeyring::cleanup()
{
    stored.reset();
    shell.stop();
}

bool TestLoginKeyring::start(const QByteArray &cfg)
{
    if (!shell.start(cfg, false))
        return false;
    stored = std::make_unique<QSignalSpy>(shell.main.get(), &MainWindow::rememberedPasswordStored);
    return true;
}

QString TestLoginKeyring::keyringPassword(Status *status)
{
    QString secret;
    const Status s = store.readNow(SecretStore::loginKey(QStringLiteral("demo")), &secret);
    if (status)
        *status = s;
    return secret;
}

int TestLoginKeyring::cfgMode() const
{
    struct stat st {};
    const QByteArray path = QFile::encodeName(shell.appDir.filePath("client.cfg"));
    return ::stat(path.constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A password remembered in the older form goes into the keyring after the
// next successful login and leaves the file only when the keyring took it.
void TestLoginKeyring::oldFormMovedAfterLogin()
{
    const QByteArray hex = oldForm("demo123");
    QVERIFY(
        start("[config]\r\nfirst=1\r\nuser=demo\r\nrepwd=1\r\nautologin=1\r\npwd=" + hex + "\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(shell.main->isVisible(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(stored->size(), 1, 20000);
    const QByteArray cfg = shell.cfgBytes();
    QVERIFY2(cfg.contains("repwd=1") && cfg.contains("user=demo"), cfg.constData());
    QVERIFY2(!cfg.contains("demo123"), cfg.constData());
    QCOMPARE(QByteArray::number(cfgMode(), 8), QByteArray("600"));
    if (mode() == QLatin1String("unlocked")) {
        QCOMPARE(keyringPassword(), QStringLiteral("demo123"));
        QVERIFY2(!cfg.contains(hex), "the moved password is still in client.cfg");
        QVERIFY(currentUser.passwordInKeyring);
    } else {
        // No keyring to take it, or one that refused: it stays as it was.
        QVERIFY2(cfg.contains("pwd=" + hex), cfg.constData());
        QVERIFY(!currentUser.passwordInKeyring);
    }
    if (mode() == QLatin1String("locked"))
        QVERIFY2(shell.main->statusBar()->currentMessage().contains("密码未能存入系统密钥环"),
                 qPrintable(shell.main->statusBar()->currentMessage()));
}

void TestLoginKeyring::failedLoginKeepsOldForm()
{
    const QByteArray cfg = "[config]\r\nfirst=1\r\nuser=demo\r\nrepwd=1\r\nautologin=1\r\npwd=" +
                           oldForm("stale-password") + "\r\n";
    QVERIFY(start(cfg));
    QTRY_VERIFY_WITH_TIMEOUT(MessageBoxHook::seen().contains("提示|用户名或密码错误！"), 10000);
    QTest::qWait(300); // room for a keyring write, were one under way
    QVERIFY(!shell.main->isVisible());
    QCOMPARE(shell.cfgBytes(), cfg);
    QCOMPARE(stored->size(), 0);
    if (mode() == QLatin1String("unlocked")) {
        Status status = Status::Ok;
        keyringPassword(&status);
        QCOMPARE(status, Status::NotFound);
    }
}

// The keyring's password serves the automatic login; the file never gets it.
void TestLoginKeyring::autoLoginFromKeyring()
{
    NEED_KEYRING("unlocked");
    QCOMPARE(
        store.writeNow(SecretStore::loginKey(QStringLiteral("demo")), QStringLiteral("demo123")),
        Status::Ok);
    QVERIFY(start("[config]\r\nfirst=1\r\nuser=demo\r\nrepwd=1\r\nautologin=1\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(shell.main->isVisible(), 10000);
    QCOMPARE(shell.server->requestsFor("CheckLogin").size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(stored->size(), 1, 20000);
    const QByteArray cfg = shell.cfgBytes();
    QVERIFY2(cfg.contains("repwd=1") && !cfg.contains(oldForm("demo123")), cfg.constData());
    QCOMPARE(keyringPassword(), QStringLiteral("demo123"));
}

// Unticking 记住密码 and logging in removes the account's keyring entry.
void TestLoginKeyring::untickingForgets()
{
    NEED_KEYRING("unlocked");
    QCOMPARE(
        store.writeNow(SecretStore::loginKey(QStringLiteral("demo")), QStringLiteral("demo123")),
        Status::Ok);
    QVERIFY(start("[config]\r\nfirst=1\r\nuser=demo\r\nrepwd=1\r\n"));
    auto *password = shell.loginControl<QLineEdit>("passwordEdit");
    QTRY_COMPARE_WITH_TIMEOUT(password->text(), QStringLiteral("demo123"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!shell.main->hostCheck, 10000);
    shell.loginControl<QCheckBox>("rememberPasswordCheck")->setChecked(false);
    QTest::mouseClick(shell.loginControl<QPushButton>("loginButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shell.main->isVisible(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(stored->size(), 1, 20000);
    Status status = Status::Ok;
    keyringPassword(&status);
    QCOMPARE(status, Status::NotFound);
    QVERIFY(shell.cfgBytes().contains("repwd=0"));
}

// A keyring that cannot be unlocked: the password is not remembered this
// time, the window says so in one line and the automatic login waits for
// the user.
void TestLoginKeyring::lockedKeyringIsSaidPlainly()
{
    NEED_KEYRING("locked");
    QVERIFY(start("[config]\r\nfirst=1\r\nuser=demo\r\nrepwd=1\r\nautologin=1\r\n"));
    auto *notice = shell.loginControl<QLabel>("keyringNotice");
    QVERIFY(notice);
    QTRY_VERIFY_WITH_TIMEOUT(notice->text().endsWith(QStringLiteral("请输入密码")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!shell.main->hostCheck, 10000);
    QTest::qWait(200);
    QVERIFY(notice->isVisible());
    QCOMPARE(shell.server->requestsFor("CheckLogin").size(), 0);
    QVERIFY(shell.main->loginWindow->isVisible());
    QVERIFY(MessageBoxHook::seen().isEmpty());
}

// An account whose password the keyring keeps: logging in as it with
// 记住密码 unticked removes its entry, also when client.cfg last named
// another account (the user switched accounts in between).
// Fails until the removal no longer depends on the account client.cfg names.
void TestLoginKeyring::untickingForgetsAfterAccountSwitch()
{
    NEED_KEYRING("unlocked");
    QCOMPARE(
        store.writeNow(SecretStore::loginKey(QStringLiteral("demo")), QStringLiteral("demo123")),
        Status::Ok);
    // The last login was another account's, remembered too.
    QVERIFY(start("[config]\r\nfirst=1\r\nuser=kashang\r\nrepwd=1\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!shell.main->hostCheck, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!shell.main->loginWindow->keyringPending(), 10000);
    shell.loginControl<QLineEdit>("userEdit")->setText(QStringLiteral("demo"));
    shell.loginControl<QLineEdit>("passwordEdit")->setText(QStringLiteral("demo123"));
    shell.loginControl<QCheckBox>("rememberPasswordCheck")->setChecked(false);
    QTest::mouseClick(shell.loginControl<QPushButton>("loginButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shell.main->isVisible(), 10000);
    QVERIFY(shell.cfgBytes().contains("repwd=0"));
    Status status = Status::Ok;
    QTRY_VERIFY_WITH_TIMEOUT((keyringPassword(&status), status == Status::NotFound), 5000);
}

// 记住密码 unticked, the keyring refuses to remove the entry: the password
// stays remembered there, and the user is told so (as for a refused write).
// Fails until a refused removal is reported.
void TestLoginKeyring::refusedForgetIsSaid()
{
    NEED_KEYRING("none"); // a keyring of the test's own; once is enough
    ScriptedKeyring keyring;
    keyring.readAnswer = Status::Ok;
    keyring.readSecret = QStringLiteral("demo123");
    keyring.removeAnswer = Status::Denied;
    QVERIFY(start("[config]\r\nfirst=1\r\nuser=demo\r\nrepwd=1\r\n"));
    shell.main->secretStore = &keyring;
    shell.main->loginWindow->setSecretStore(&keyring);
    shell.main->loginWindow->fillFrom(currentUser);
    auto *password = shell.loginControl<QLineEdit>("passwordEdit");
    QTRY_COMPARE_WITH_TIMEOUT(password->text(), QStringLiteral("demo123"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!shell.main->hostCheck, 10000);
    shell.loginControl<QCheckBox>("rememberPasswordCheck")->setChecked(false);
    QTest::mouseClick(shell.loginControl<QPushButton>("loginButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shell.main->isVisible(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(stored->size(), 1, 5000);
    QVERIFY(keyring.calls.contains(QStringLiteral("remove login/demo")));
    const QString message = shell.main->statusBar()->currentMessage();
    QVERIFY2(message.contains(QStringLiteral("密钥环")),
             "the keyring kept the password the user asked to forget, and nothing said so");
    shell.main->secretStore = nullptr;
}

// A keyring is there but refuses to take a newly remembered password: the
// password is then not remembered; client.cfg does not get it in the
// obscured form either (the file keeps no password when a keyring exists).
// Fails until a refused write stops falling back to the obscured form.
void TestLoginKeyring::refusedWriteKeepsNoPasswordInFile()
{
    NEED_KEYRING("none"); // a keyring of the test's own; once is enough
    ScriptedKeyring keyring;
    keyring.writeAnswer = Status::Denied;
    QVERIFY(start("[config]\r\nfirst=1\r\n"));
    shell.main->secretStore = &keyring;
    shell.main->loginWindow->setSecretStore(&keyring);
    shell.main->loginWindow->fillFrom(currentUser);
    QTRY_VERIFY_WITH_TIMEOUT(!shell.main->hostCheck, 10000);
    shell.loginControl<QLineEdit>("userEdit")->setText(QStringLiteral("demo"));
    shell.loginControl<QLineEdit>("passwordEdit")->setText(QStringLiteral("demo123"));
    shell.loginControl<QCheckBox>("rememberPasswordCheck")->setChecked(true);
    QTest::mouseClick(shell.loginControl<QPushButton>("loginButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shell.main->isVisible(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(stored->size(), 1, 5000);
    QVERIFY(keyring.calls.contains(QStringLiteral("write login/demo")));
    const QByteArray cfg = shell.cfgBytes();
    QVERIFY2(!cfg.contains("pwd=" + oldForm("demo123")), cfg.constData());
    shell.main->secretStore = nullptr;
}

QTEST_MAIN(TestLoginKeyring)
#include "tst_loginkeyring.moc"
