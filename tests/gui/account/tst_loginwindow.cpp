#include "LoginFixture.h"
#include "TestProxy.h"
#include "core/service/HttpTransport.h"
#include "core/settings/LoginPassword.h"
#include "core/settings/PasswordCipher.h"
#include "core/settings/SecretStore.h"
#include "gui/account/LoginWindow.h"
#include "gui/account/RecoverPasswordDialog.h"
#include "gui/account/RegisterDialog.h"
#include "gui/common/WebOpen.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A keyring that is there and answers a read only when the test says so
// (one whose unlock prompt is still open), or one that is not there at all.
class HeldKeyring : public SecretStore {
public:
    bool there = true;
    QStringList readKeys;
    std::function<void(Status, const QString &)> answer;

    bool available() const override { return there; }
    void read(const QString &key, QObject *context, ReadDone done) override
    {
        readKeys << key;
        const QPointer<QObject> alive(context);
        answer = [alive, done](Status status, const QString &secret) {
            if (alive)
                done(status, secret);
        };
    }
};
QList<QUrl> openedUrls;
bool recordOpen(const QUrl &u)
{
    openedUrls.append(u);
    return true;
}

// Runs `fn` on the next modal dialog that opens.
template <class Dialog, class Fn> void onNextModal(Fn fn)
{
    QTimer::singleShot(0, [fn] {
        auto *d = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!d) {
            onNextModal<Dialog>(fn);
            return;
        }
        fn(d);
    });
}

template <class T> T *control(const QWidget *form, const char *name)
{
    T *w = form ? form->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!w)
        qWarning("no control %s", name);
    return w;
}

// Fills the registration's name and both passwords (the same text for the
// login and the safe password), leaving each field as the user does; and the
// e-mail when one is given.
void fillRegistration(RegisterDialog *reg, const QString &name, const QString &pwd,
                      const QString &mail)
{
    auto field = [reg](const char *name) { return control<QLineEdit>(reg, name); };
    field("newUserEdit")->setText(name);
    reg->checkUserName();
    for (QLineEdit *e : {field("newUserPasswordEdit"), field("safePasswordEdit")}) {
        e->setText(pwd);
        reg->checkPassword(e);
    }
    field("passwordRepeatEdit")->setText(pwd);
    reg->checkPasswordRepeat();
    field("safePasswordRepeatEdit")->setText(pwd);
    reg->checkSafePasswordRepeat();
    if (!mail.isEmpty()) {
        field("emailEdit")->setText(mail);
        reg->checkEmail();
    }
}

} // namespace

// The login window, registration and recovery, driven in the real forms: on
// their own, and the login window as the main window uses it.
class TestLoginWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void emptyFields_data();
    void emptyFields();
    void failedLoginChangesNothing();
    void loginFillsAccount();
    void loginWaitsForHost();
    void loginShowsMainWindow();
    void autoLoginAfterHostCheck();
    void loginPressedBeforeHostIsKnown();
    void checkBoxCoupling();
    void keyringAnswerDecidesAutoLogin_data();
    void keyringAnswerDecidesAutoLogin();
    void obscuredPasswordNotice_data();
    void obscuredPasswordNotice();
    void keyringPasswordWithoutKeyring();
    void autoLoginWithoutKeyringPassword();
    void registrationFieldChecks_data();
    void registrationFieldChecks();
    void registrationSubmitOrder();
    void registrationLogsIn();
    void recoveryInputChecks_data();
    void recoveryInputChecks();
    void recoveryAnswers_data();
    void recoveryAnswers();
    void recoveryThroughRefusingProxy();
    void recoveryReplyReading_data();
    void recoveryReplyReading();

private:
    // A login window of its own against the stand-in, asking `keyring`
    // (when given) for remembered passwords.
    bool startAlone(const QByteArray &cfg = "[config]\r\nfirst=1\r\n",
                    SecretStore *keyring = nullptr);
    QLabel *keyringNotice() const { return control<QLabel>(login(), "keyringNotice"); }
    // Types name and password and presses "登陆"; true when it logged in.
    bool loginAs(const QString &user, const QString &pwd);
    LoginWindow *login() const
    {
        return shell.main ? shell.main->loginWindow.data() : alone.data();
    }
    QLineEdit *userEdit() const { return control<QLineEdit>(login(), "userEdit"); }
    QLineEdit *passwordEdit() const { return control<QLineEdit>(login(), "passwordEdit"); }
    QCheckBox *rememberPasswordCheck() const
    {
        return control<QCheckBox>(login(), "rememberPasswordCheck");
    }
    QCheckBox *autoLoginCheck() const { return control<QCheckBox>(login(), "autoLoginCheck"); }
    QPushButton *loginButton() const { return control<QPushButton>(login(), "loginButton"); }
    QPushButton *registerButton() const { return control<QPushButton>(login(), "registerButton"); }
    QPushButton *recoverPasswordButton() const
    {
        return control<QPushButton>(login(), "recoverPasswordButton");
    }

    SessionFixture fx;
    LoginFixture shell;
    QPointer<LoginWindow> alone;
    std::unique_ptr<QSignalSpy> loggedIn;
};

void TestLoginWindow::initTestCase()
{
    MessageBoxHook::setAutoAnswer(1);
    setWebOpenHook(recordOpen);
}

void TestLoginWindow::cleanup()
{
    loggedIn.reset();
    delete alone;
    shell.stop();
    fx.stop();
    openedUrls.clear();
}

bool TestLoginWindow::startAlone(const QByteArray &cfg, SecretStore *keyring)
{
    if (!fx.start(cfg))
        return false;
    alone = new LoginWindow;
    if (keyring)
        alone->setSecretStore(keyring);
    loggedIn = std::make_unique<QSignalSpy>(alone.data(), &LoginWindow::loggedIn);
    alone->fillFrom(currentUser);
    alone->show();
    return true;
}

bool TestLoginWindow::loginAs(const QString &user, const QString &pwd)
{
    userEdit()->setText(user);
    passwordEdit()->setText(pwd);
    QTest::mouseClick(loginButton(), Qt::LeftButton);
    if (shell.main)
        return QTest::qWaitFor([this] { return shell.main->isVisible(); }, 3000);
    return loggedIn->size() == 1;
}

void TestLoginWindow::emptyFields_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << ""
                             << "demo123"
                             << "提示|用户名不能为空！";
    QTest::newRow("no password") << "demo"
                                 << ""
                                 << "提示|用户密码不能为空！";
}

void TestLoginWindow::emptyFields()
{
    QFETCH(QString, user);
    QFETCH(QString, pwd);
    QFETCH(QString, message);
    QVERIFY(startAlone());
    MessageBoxHook::answerNext(1);
    QVERIFY(!loginAs(user, pwd));
    QCOMPARE(MessageBoxHook::seen(), QStringList{message});
    QCOMPARE(fx.server->requestsFor("CheckLogin").size(), 0);
    QCOMPARE(loggedIn->size(), 0);
    QVERIFY(login()->isVisible());
}

void TestLoginWindow::failedLoginChangesNothing()
{
    QVERIFY(startAlone("[config]\r\nfirst=1\r\nuser=someone\r\n"));
    const QByteArray cfgBefore = fx.cfgBytes();
    MessageBoxHook::answerNext(1);
    QVERIFY(!loginAs("demo", "wrong"));
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|用户名或密码错误！"});
    QCOMPARE(currentUser.userName, QStringLiteral("someone"));
    QVERIFY(currentUser.password.isEmpty());
    QCOMPARE(fx.cfgBytes(), cfgBefore);
    QVERIFY(login()->isVisible());
    QVERIFY(serviceClient->loginCookie.isEmpty());

    // A network failure reads the same to the user.
    fx.server->setFault("CheckLogin", sim::Fault{0, 500});
    MessageBoxHook::clearSeen();
    MessageBoxHook::answerNext(1);
    QVERIFY(!loginAs("demo", "demo123"));
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|用户名或密码错误！"});
    QCOMPARE(loggedIn->size(), 0);
}

void TestLoginWindow::loginFillsAccount()
{
    QVERIFY(startAlone("[config]\r\nfirst=1\r\nuser=someone\r\n"));
    autoLoginCheck()->setChecked(true);
    QVERIFY(loginAs("demo", "demo123"));
    QVERIFY(MessageBoxHook::seen().isEmpty());
    QCOMPARE(currentUser.userName, QStringLiteral("demo"));
    QCOMPARE(currentUser.password, QStringLiteral("demo123"));
    QVERIFY(currentUser.autoLogin && currentUser.rememberPassword);
    QVERIFY(!login()->isVisible());
    QVERIFY(serviceClient->loginCookie.startsWith("ASP.NET_SessionId="));
    // What follows is the main window's: the window itself writes nothing.
    QVERIFY(fx.cfgBytes().contains("user=someone"));
}

void TestLoginWindow::loginWaitsForHost()
{
    QVERIFY(startAlone());
    login()->setHostKnown(false);
    QVERIFY(!loginAs("demo", "demo123"));
    QCOMPARE(fx.server->requestsFor("CheckLogin").size(), 0);
    QVERIFY(login()->isVisible());
    QVERIFY(login()->takeWaitingLogin());
    QVERIFY(!login()->takeWaitingLogin()); // taken once
    login()->setHostKnown(true);
    QTest::mouseClick(loginButton(), Qt::LeftButton);
    QCOMPARE(loggedIn->size(), 1);
    QVERIFY(!login()->takeWaitingLogin());
}

void TestLoginWindow::loginShowsMainWindow()
{
    QVERIFY(shell.start());
    QSignalSpy filled(shell.main.get(), &MainWindow::userPanelFilled);
    rememberPasswordCheck()->setChecked(true);
    QVERIFY(loginAs("demo", "demo123"));
    QVERIFY(!login()->isVisible());
    QVERIFY(filled.wait(3000));
    QCOMPARE(currentUser.userName, QStringLiteral("demo"));
    QCOMPARE(currentUser.money, QStringLiteral("100.00"));
    QCOMPARE(shell.control<QLabel>("balanceLabel")->text(), QStringLiteral("帐户余额:  100.00 元"));
    QCOMPARE(shell.control<QLabel>("userLabel")->text(), QStringLiteral("用   户   名:  demo"));
    QVERIFY(shell.control<QPushButton>("logoutButton")->isVisible());
    QVERIFY(!shell.main->closeEndsProgram);
    QVERIFY(sessionCookie.startsWith("ASP.NET_SessionId="));
    // The settings were written with the protected password.
    const QByteArray cfg = shell.cfgBytes();
    QVERIFY2(cfg.contains("user=demo"), cfg.constData());
    QVERIFY(cfg.contains("repwd=1"));
    QVERIFY(!cfg.contains("demo123"));
    QVERIFY(cfg.contains("pwd=" + desEncryptHex("demo123", passwordKey()).toLatin1()));
}

void TestLoginWindow::autoLoginAfterHostCheck()
{
    const QByteArray pwd = desEncryptHex("demo123", passwordKey()).toLatin1();
    QVERIFY(shell.start("[config]\r\nfirst=1\r\nuser=demo\r\npwd=" + pwd +
                            "\r\nrepwd=1\r\nautologin=1\r\n",
                        false));
    // The remembered password box follows the automatic login.
    QVERIFY(autoLoginCheck()->isChecked());
    QVERIFY(rememberPasswordCheck()->isChecked());
    QCOMPARE(passwordEdit()->text(), QStringLiteral("demo123"));
    QTRY_VERIFY_WITH_TIMEOUT(shell.main->isVisible(), 5000);
    // The version check starts with the end of the host check as well; it
    // is not part of the login's order.
    auto log = shell.server->requests();
    log.removeIf([](const sim::LoggedRequest &r) { return r.method == "version.aspx"; });
    QVERIFY(log.size() >= 2);
    QCOMPARE(log[0].method, QStringLiteral("check.txt"));
    QCOMPARE(log[1].method, QStringLiteral("CheckLogin"));
}

void TestLoginWindow::loginPressedBeforeHostIsKnown()
{
    // The host answers late: a login pressed meanwhile goes out once it is known.
    sim::Fault slow;
    slow.delayMs = 400;
    QVERIFY(shell.start("[config]\r\nfirst=1\r\n", false));
    shell.server->setFault("check.txt", slow);
    // The check may already be under way; press at once either way.
    userEdit()->setText("demo");
    passwordEdit()->setText("demo123");
    QTest::mouseClick(loginButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shell.main->isVisible(), 5000);
    QCOMPARE(serviceClient->host(), shell.server->baseUrl());
}

void TestLoginWindow::checkBoxCoupling()
{
    QVERIFY(startAlone());
    QCheckBox *pwd = rememberPasswordCheck();
    QCheckBox *aut = autoLoginCheck();
    pwd->setChecked(false);
    aut->setChecked(false);
    QTest::mouseClick(aut, Qt::LeftButton);
    QVERIFY(aut->isChecked() && pwd->isChecked());
    QTest::mouseClick(pwd, Qt::LeftButton);
    QVERIFY(!aut->isChecked() && !pwd->isChecked());
    QTest::mouseClick(pwd, Qt::LeftButton);
    QVERIFY(pwd->isChecked() && !aut->isChecked()); // no other change
    QTest::mouseClick(aut, Qt::LeftButton);
    QTest::mouseClick(aut, Qt::LeftButton);
    QVERIFY(pwd->isChecked() && !aut->isChecked());
}

void TestLoginWindow::registrationFieldChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("tip");
    const QString mail =
        QStringLiteral("邮箱格式不正确\r\n* 邮箱必须输入，它是忘记密码时找回密码的重要方式");
    QTest::newRow("name short") << "newUserEdit"
                                << " abcd " << false << "用户名长度最少为6位";
    QTest::newRow("name taken") << "newUserEdit"
                                << "taken1" << false << "用户已存在！";
    QTest::newRow("name free") << "newUserEdit"
                               << "newuser" << true << "";
    QTest::newRow("pwd 5") << "newUserPasswordEdit"
                           << "12345" << false << "密码长度必须为6-12位";
    QTest::newRow("pwd 12") << "newUserPasswordEdit"
                            << "123456789012" << true << "";
    QTest::newRow("pwd 13") << "newUserPasswordEdit"
                            << "1234567890123" << false << "密码长度必须为6-12位";
    QTest::newRow("safe pwd 6") << "safePasswordEdit"
                                << "abcdef" << true << "";
    QTest::newRow("qq empty") << "qqEdit"
                              << "" << false << "QQ号码不正确";
    QTest::newRow("qq 11") << "qqEdit"
                           << "12345678901" << true << "";
    QTest::newRow("mobile 10") << "mobileEdit"
                               << "1380000000" << false << "手机号码不正确";
    QTest::newRow("mobile 11") << "mobileEdit"
                               << "13800000000" << true << "";
    QTest::newRow("mail at start") << "emailEdit"
                                   << "@example.com" << false << mail;
    QTest::newRow("mail without at") << "emailEdit"
                                     << "example.com" << false << mail;
    QTest::newRow("mail ok") << "emailEdit"
                             << "a@b" << true << "";
}

void TestLoginWindow::registrationFieldChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, tip);
    QVERIFY(fx.start());
    RegisterDialog reg;
    reg.show();
    auto *edit = reg.findChild<QLineEdit *>(field);
    auto *lbTip = control<QLabel>(&reg, "tipLabel");
    QVERIFY(edit && lbTip);
    fx.server->db().exec("INSERT INTO users (name, pwd) VALUES ('taken1@1', 'p')");
    edit->setText(text);
    // Leaving the field by Tab; a focus change to another window (the wait
    // form of the name check) must not run the check.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(edit, &away);
    QCOMPARE(reg.tagOf(edit), 0);
    QVERIFY(lbTip->text().isEmpty());
    QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &tab);
    QCOMPARE(reg.tagOf(edit), valid ? 1 : 0);
    QCOMPARE(lbTip->text(), tip);
}

void TestLoginWindow::registrationSubmitOrder()
{
    QVERIFY(fx.start());
    RegisterDialog reg;
    reg.show();
    auto *lbTip = control<QLabel>(&reg, "tipLabel");
    QVERIFY(lbTip);
    // Nothing filled: the first complaint is about the name.
    QTest::mouseClick(control<QPushButton>(&reg, "submitButton"), Qt::LeftButton);
    QCOMPARE(lbTip->text(), QStringLiteral("用户名格式错误"));
    QCOMPARE(fx.server->requestsFor("UserRegiste").size(), 0);
    // QQ and mobile are not needed for the submit; the e-mail is.
    fillRegistration(&reg, "newuser1", "secret1", QString());
    reg.submit();
    QCOMPARE(lbTip->text(), QStringLiteral("邮箱格式不正确"));
    QCOMPARE(fx.server->requestsFor("UserRegiste").size(), 0);
}

void TestLoginWindow::registrationLogsIn()
{
    QVERIFY(startAlone());
    onNextModal<RegisterDialog>([](RegisterDialog *reg) {
        fillRegistration(reg, "newuser2", "secret2", "n2@example.com");
        reg->submit();
    });
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(registerButton(), Qt::LeftButton);
    QVERIFY(MessageBoxHook::seen().contains("提示|恭喜您，注册用户成功！"));
    const auto regs = fx.server->requestsFor("UserRegiste");
    QCOMPARE(regs.size(), 1);
    QVERIFY(regs[0].body.startsWith(R"({"usertype":"0","username":"newuser2@1","pwd":"secret2",)"));
    QCOMPARE(loggedIn->size(), 0); // not yet: after the pause
    QVERIFY(loggedIn->wait(5000));
    QVERIFY2(t.elapsed() >= 1000, "logs in after a one-second pause");
    QCOMPARE(currentUser.userName, QStringLiteral("newuser2"));
    QCOMPARE(userEdit()->text(), QStringLiteral("newuser2"));
}

void TestLoginWindow::recoveryInputChecks_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("message");
    QTest::newRow("5 characters") << "demo1"
                                  << "a@b.c"
                                  << "提示|用户名不能为空或格式不正确！";
    QTest::newRow("blanks") << "  demo1   "
                            << "a@b.c"
                            << "提示|用户名不能为空或格式不正确！";
    QTest::newRow("no at") << "demo12"
                           << "abc"
                           << "提示|邮箱地址不正确或为空！";
}

void TestLoginWindow::recoveryInputChecks()
{
    QFETCH(QString, user);
    QFETCH(QString, mail);
    QFETCH(QString, message);
    MessageBoxHook::clearSeen();
    RecoverPasswordDialog dlg;
    dlg.show();
    control<QLineEdit>(&dlg, "recoveryUserEdit")->setText(user);
    control<QLineEdit>(&dlg, "mailEdit")->setText(mail);
    QSignalSpy finished(&dlg, &QDialog::finished);
    MessageBoxHook::answerNext(1);
    QTest::mouseClick(control<QPushButton>(&dlg, "okButton"), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen(), QStringList{message});
    QVERIFY(dlg.isVisible());
    QCOMPARE(finished.size(), 0);

    // Both right: the dialog closes with its own result.
    control<QLineEdit>(&dlg, "recoveryUserEdit")->setText("demo12");
    control<QLineEdit>(&dlg, "mailEdit")->setText("a@b.c");
    QTest::mouseClick(control<QPushButton>(&dlg, "okButton"), Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(RecoverPasswordDialog::Accepted));
}

void TestLoginWindow::recoveryAnswers_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("opened");
    QTest::newRow("unknown user") << "ghostuser"
                                  << "a@b.c" << 0 << "提示|用户名错误！"
                                  << "";
    QTest::newRow("wrong mail") << "demo12"
                                << "x@y.z" << 0 << "提示|邮箱地址错误！"
                                << "";
    QTest::newRow("mailed, open")
        << "demo12"
        << "d12@example.com" << 1
        << "邮箱验证成功|已经发送新密码至您的邮箱[d12@example.com],是否立即进入邮箱修改密码？"
        << "http://mail.example.com";
    QTest::newRow("mailed, not now")
        << "demo12"
        << "d12@example.com" << 2
        << "邮箱验证成功|已经发送新密码至您的邮箱[d12@example.com],是否立即进入邮箱修改密码？"
        << "";
}

void TestLoginWindow::recoveryAnswers()
{
    QFETCH(QString, user);
    QFETCH(QString, mail);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(QString, opened);
    QVERIFY(startAlone());
    fx.server->db().exec(
        "INSERT INTO users (name, pwd, email) VALUES ('demo12@1', 'p', 'd12@example.com')");
    QSignalSpy done(login(), &LoginWindow::recoveryDone);
    MessageBoxHook::answerNext(answer ? answer : 1);
    QString userShown;
    onNextModal<RecoverPasswordDialog>([mail, &userShown](RecoverPasswordDialog *d) {
        userShown = control<QLineEdit>(d, "recoveryUserEdit")->text();
        control<QLineEdit>(d, "mailEdit")->setText(mail);
        d->checkAndAccept();
    });
    userEdit()->setText(user);
    QTest::mouseClick(recoverPasswordButton(), Qt::LeftButton);
    QCOMPARE(userShown, user); // the name typed in the login window
    QVERIFY(done.wait(5000));
    QCOMPARE(MessageBoxHook::seen(), QStringList{message});
    const auto sent = fx.server->requestsFor("SendEmail");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].path, QStringLiteral("/WebService.asmx/SendEmail"));
    QCOMPARE(
        sent[0].body,
        (QStringLiteral("{\"UName\":\"") + user + "@1\",\"EMail\":\"" + mail + "\"}").toUtf8());
    QCOMPARE(openedUrls.isEmpty() ? QString() : openedUrls.first().toString(), opened);
    QVERIFY(login()->isVisible());
}

void TestLoginWindow::recoveryThroughRefusingProxy()
{
    // The proxy refuses the password: the user is told so, not that the
    // service is busy.
    QVERIFY(startAlone());
    TestProxy proxy(TestProxy::Kind::Socks5, QStringLiteral("puser"), QStringLiteral("pw"));
    QVERIFY2(proxy.ok(), qPrintable(proxy.problem()));
    HttpTransport::instance()->setProxy(
        proxy.settings(QStringLiteral("puser"), QStringLiteral("x")));
    QSignalSpy done(login(), &LoginWindow::recoveryDone);
    onNextModal<RecoverPasswordDialog>([](RecoverPasswordDialog *d) {
        control<QLineEdit>(d, "mailEdit")->setText(QStringLiteral("d12@example.com"));
        d->checkAndAccept();
    });
    userEdit()->setText(QStringLiteral("demo12"));
    QTest::mouseClick(recoverPasswordButton(), Qt::LeftButton);
    const bool ended = done.wait(5000);
    HttpTransport::instance()->setProxy(ProxySettings{});
    QVERIFY(ended);
    QCOMPARE(done.first().first().toBool(), false);
    QCOMPARE(MessageBoxHook::seen(),
             QStringList{QStringLiteral("提示|") + NetworkProxy::credentialsText(true)});
    QVERIFY(fx.server->requestsFor("SendEmail").isEmpty());
}

void TestLoginWindow::recoveryReplyReading_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << "" << false << "服务器忙或网络连接超时！";
    QTest::newRow("not json") << "<html>" << false << "服务器忙或网络连接超时！";
    QTest::newRow("no d") << R"({"x":1})" << false << "服务器忙或网络连接超时！";
    QTest::newRow("user") << R"({"d":"0"})" << false << "用户名错误！";
    QTest::newRow("mail") << R"({"d":"1"})" << false << "邮箱地址错误！";
    QTest::newRow("address") << R"({"d":"a@b.com"})" << true << "a@b.com";
    QTest::newRow("slashes removed") << R"({"d":"a\/b@c.com\\"})" << true << "ab@c.com";
}

void TestLoginWindow::recoveryReplyReading()
{
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QString err;
    QCOMPARE(RecoveryReply::read(RecoveryReply::SendEmails, reply, err), ok);
    QCOMPARE(err, error);
}

void TestLoginWindow::keyringAnswerDecidesAutoLogin_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("typedMeanwhile");
    QTest::addColumn<bool>("logsIn");
    QTest::addColumn<QString>("notice");
    QTest::newRow("password arrives") << int(SecretStore::Status::Ok) << "demo123"
                                      << "" << true << "";
    QTest::newRow("user refuses") << int(SecretStore::Status::Denied) << ""
                                  << "" << false << "系统密钥环拒绝了读取，密码未记住，请输入密码";
    QTest::newRow("keyring never answers")
        << int(SecretStore::Status::TimedOut) << ""
        << "" << false << "系统密钥环没有应答，密码未记住，请输入密码";
    QTest::newRow("nothing stored") << int(SecretStore::Status::NotFound) << ""
                                    << "" << false << "系统密钥环中没有记住的密码，请输入密码";
    QTest::newRow("keyring fails") << int(SecretStore::Status::Failed) << ""
                                   << "" << false << "无法读取系统密钥环，密码未记住，请输入密码";
    // What the user typed is theirs: the late answer neither replaces it nor
    // logs in on its own.
    QTest::newRow("typed meanwhile") << int(SecretStore::Status::Ok) << "from-keyring"
                                     << "typed" << false << "";
}

// The remembered password is in the keyring: the window asks for it and
// stays usable; the automatic login waits for the answer and goes ahead only
// with the password.
void TestLoginWindow::keyringAnswerDecidesAutoLogin()
{
    QFETCH(int, status);
    QFETCH(QString, secret);
    QFETCH(QString, typedMeanwhile);
    QFETCH(bool, logsIn);
    QFETCH(QString, notice);
    HeldKeyring keyring;
    QVERIFY(startAlone("[config]\r\nfirst=1\r\nuser=demo\r\nrepwd=1\r\nautologin=1\r\n", &keyring));
    QVERIFY(login()->keyringPending());
    QCOMPARE(keyring.readKeys, QStringList{"login/demo"});
    QVERIFY(keyringNotice()->isVisible());
    QVERIFY(passwordEdit()->text().isEmpty());

    // What the main window does for the automatic login: it returns at once.
    QElapsedTimer clock;
    clock.start();
    login()->logIn();
    QVERIFY2(clock.elapsed() < 500, "the login blocked on the keyring");
    QTest::qWait(50);
    QCOMPARE(fx.server->requestsFor("CheckLogin").size(), 0);
    QVERIFY(MessageBoxHook::seen().isEmpty()); // no "password empty" box meanwhile
    QVERIFY(login()->isVisible() && login()->isEnabled());
    // The window still takes input while the keyring is out.
    QTest::mouseClick(autoLoginCheck(), Qt::LeftButton);
    QVERIFY(!autoLoginCheck()->isChecked());
    QTest::mouseClick(autoLoginCheck(), Qt::LeftButton);
    QVERIFY(autoLoginCheck()->isChecked());
    if (!typedMeanwhile.isEmpty())
        QTest::keyClicks(passwordEdit(), typedMeanwhile);

    keyring.answer(SecretStore::Status(status), secret);
    QVERIFY(!login()->keyringPending());
    QCOMPARE(loggedIn->size(), logsIn ? 1 : 0);
    QCOMPARE(fx.server->requestsFor("CheckLogin").size(), logsIn ? 1 : 0);
    QCOMPARE(keyringNotice()->text(), notice);
    QCOMPARE(keyringNotice()->isVisible(), !notice.isEmpty());
    QVERIFY(MessageBoxHook::seen().isEmpty());
    if (logsIn) {
        QCOMPARE(currentUser.password, secret);
        QVERIFY(currentUser.rememberPassword);
        // Came from the keyring: the file gets no copy while it is stored again.
        QVERIFY(currentUser.passwordInKeyring);
    } else {
        QCOMPARE(passwordEdit()->text(), typedMeanwhile);
        QVERIFY(login()->isVisible());
    }
}

void TestLoginWindow::obscuredPasswordNotice_data()
{
    QTest::addColumn<bool>("keyring");
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<bool>("shown");
    const QByteArray remembered = "[config]\r\nfirst=1\r\nuser=demo\r\nrepwd=1\r\npwd=" +
                                  desEncryptHex("demo123", passwordKey()).toLatin1() + "\r\n";
    QTest::newRow("no keyring, remembered") << false << remembered << true;
    QTest::newRow("no keyring, not remembered")
        << false << QByteArray("[config]\r\nfirst=1\r\nuser=demo\r\n") << false;
    QTest::newRow("keyring, older form in the file") << true << remembered << false;
}

// Without a keyring the window says in one line that a remembered password
// is only obscured, as long as 记住密码 is ticked.
void TestLoginWindow::obscuredPasswordNotice()
{
    QFETCH(bool, keyring);
    QFETCH(QByteArray, cfg);
    QFETCH(bool, shown);
    HeldKeyring store;
    store.there = keyring;
    QVERIFY(startAlone(cfg, &store));
    QVERIFY(store.readKeys.isEmpty()); // the file holds it, or there is nothing to ask
    QCOMPARE(keyringNotice()->isVisible(), shown);
    if (shown)
        QCOMPARE(keyringNotice()->text(), ::obscuredPasswordNotice());
    // The line coming and going moves no field: a click aimed at the
    // password box must not land in another one.
    const QRect passwordAt = passwordEdit()->geometry();
    const QRect rememberAt = rememberPasswordCheck()->geometry();
    QTest::mouseClick(rememberPasswordCheck(), Qt::LeftButton);
    QCOMPARE(keyringNotice()->isVisible(), !keyring && !shown);
    QCoreApplication::processEvents();
    QCOMPARE(passwordEdit()->geometry(), passwordAt);
    QCOMPARE(rememberPasswordCheck()->geometry(), rememberAt);
    QTest::mouseClick(rememberPasswordCheck(), Qt::LeftButton);
    QCOMPARE(keyringNotice()->isVisible(), shown);
    QCoreApplication::processEvents();
    QCOMPARE(passwordEdit()->geometry(), passwordAt);
}

// client.cfg says the keyring keeps the remembered password (记住密码 on, no
// password in the file), and no keyring answers this time (the daemon not
// started yet, an ssh or remote session): the password box is empty, and
// the one line must not say the password is remembered obscured in the
// file, which holds none; it says the keyring's password is not available.
// Fails until that case has a notice of its own.
void TestLoginWindow::keyringPasswordWithoutKeyring()
{
    HeldKeyring store;
    store.there = false;
    QVERIFY(startAlone("[config]\r\nfirst=1\r\nuser=demo\r\nrepwd=1\r\n", &store));
    QVERIFY(currentUser.passwordInKeyring);
    QVERIFY(passwordEdit()->text().isEmpty());
    QVERIFY(keyringNotice()->isVisible());
    QVERIFY2(keyringNotice()->text() != ::obscuredPasswordNotice(),
             qPrintable(keyringNotice()->text()));
    QVERIFY2(keyringNotice()->text().contains(QStringLiteral("密钥环")),
             qPrintable(keyringNotice()->text()));
}

// The same with 自动登陆: the automatic login has no password to log in
// with, so it does not try (no "password empty" box, no request); the user
// types the password.
void TestLoginWindow::autoLoginWithoutKeyringPassword()
{
    HeldKeyring store;
    store.there = false;
    QVERIFY(startAlone("[config]\r\nfirst=1\r\nuser=demo\r\nrepwd=1\r\nautologin=1\r\n", &store));
    QCOMPARE(keyringNotice()->text(), keyringUnavailableNotice());
    login()->logInAutomatically();
    QTest::qWait(50);
    QVERIFY2(MessageBoxHook::seen().isEmpty(), qPrintable(MessageBoxHook::seen().join(u'\n')));
    QCOMPARE(fx.server->requestsFor("CheckLogin").size(), 0);
    QVERIFY(login()->isVisible());
    QVERIFY(store.readKeys.isEmpty());
    // A typed password logs in as ever.
    QVERIFY(loginAs(QStringLiteral("demo"), QStringLiteral("demo123")));
}

QTEST_MAIN(TestLoginWindow)
#include "tst_loginwindow.moc"
