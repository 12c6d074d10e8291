#include "LoginWindow.h"

#include "RecoverPasswordDialog.h"
#include "RegisterDialog.h"
#include "core/service/BackgroundRequest.h"
#include "core/service/JsonReader.h"
#include "core/service/ServiceClient.h"
#include "core/service/ServiceRecords.h"
#include "core/settings/LoginPassword.h"
#include "core/settings/SecretStore.h"
#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"
#include "gui/common/WebOpen.h"
#include "gui/tasks/ProxySettingsBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QGridLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <utility>

// ---- RecoveryReply -------------------------------------------------------------

QString RecoveryReply::cleanValue(const QString &text)
{
    QString t = text;
    if (t.startsWith(QLatin1Char('"')))
        t = t.mid(1, t.size() - 2);
    t.remove(QLatin1Char('\\'));
    t.remove(QLatin1Char('/'));
    return t;
}

bool RecoveryReply::read(Command cmd, const QString &replyText, QString &error, void *)
{
    error = QStringLiteral("服务器忙或网络连接超时！");
    if (replyText.isEmpty() || cmd != SendEmails)
        return false;
    const auto reply = JsonReader::parseObject(replyText);
    if (!reply || !reply->contains(QStringLiteral("d")))
        return false;
    const QJsonValue d = reply->value(QStringLiteral("d"));
    if (d.isNull() || d.isUndefined())
        return false;
    const QString plain = JsonReader::text(d);
    if (plain == QLatin1String("0")) {
        error = QStringLiteral("用户名错误！");
        return false;
    }
    if (plain == QLatin1String("1")) {
        error = QStringLiteral("邮箱地址错误！");
        return false;
    }
    // The member in its JSON text form: a string keeps its quotes.
    const QString jsonText =
        d.isString()
            ? QString::fromUtf8(QJsonDocument(QJsonArray{d}).toJson(QJsonDocument::Compact))
                  .mid(1)
                  .chopped(1)
            : plain;
    error = cleanValue(jsonText);
    return true;
}

// ---- LoginWindow ------------------------------------------------------------

LoginWindow::LoginWindow(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("loginWindow"));
    setWindowTitle(QStringLiteral("用户登录"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Room for one line about the remembered password under the check boxes.
    setFixedSize(377, 262);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(60, 56, 60, 24);
    grid->setVerticalSpacing(10);
    auto *userNameCaption = new QLabel(QStringLiteral("用户名："));
    userNameCaption->setObjectName(QStringLiteral("userNameCaption"));
    auto *passwordCaption = new QLabel(QStringLiteral("密   码："));
    passwordCaption->setObjectName(QStringLiteral("passwordCaption"));
    for (QLabel *l : {userNameCaption, passwordCaption})
        l->setStyleSheet(QStringLiteral("color: white;"));
    m_userEdit = new QLineEdit;
    m_userEdit->setObjectName(QStringLiteral("userEdit"));
    m_passwordEdit = new QLineEdit;
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_rememberPasswordCheck = new QCheckBox(QStringLiteral("记住密码"));
    m_rememberPasswordCheck->setObjectName(QStringLiteral("rememberPasswordCheck"));
    m_autoLoginCheck = new QCheckBox(QStringLiteral("自动登陆"));
    m_autoLoginCheck->setObjectName(QStringLiteral("autoLoginCheck"));
    for (QCheckBox *c : {m_rememberPasswordCheck, m_autoLoginCheck})
        c->setStyleSheet(QStringLiteral("color: white;"));
    m_loginButton = new QPushButton(QStringLiteral("登陆"));
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setDefault(true);
    m_registerButton = new QPushButton(QStringLiteral("注册"));
    m_registerButton->setObjectName(QStringLiteral("registerButton"));
    m_registerButton->setStyleSheet(UiColours::textStyle(UiColours::link()));
    m_recoverPasswordButton = new QPushButton(QStringLiteral("忘记密码"));
    m_recoverPasswordButton->setObjectName(QStringLiteral("recoverPasswordButton"));
    m_recoverPasswordButton->setStyleSheet(UiColours::textStyle(UiColours::alert()));
    // 参数设置 is only reachable after a login, which may need the proxy.
    m_proxyButton = new QPushButton(QStringLiteral("网络代理"));
    m_proxyButton->setObjectName(QStringLiteral("proxyButton"));
    m_proxyButton->setStyleSheet(UiColours::textStyle(UiColours::link()));

    // Screen readers name the fields after their labels.
    userNameCaption->setBuddy(m_userEdit);
    passwordCaption->setBuddy(m_passwordEdit);
    grid->addWidget(userNameCaption, 0, 0);
    grid->addWidget(m_userEdit, 0, 1, 1, 2);
    grid->addWidget(passwordCaption, 1, 0);
    grid->addWidget(m_passwordEdit, 1, 1, 1, 2);
    grid->addWidget(m_rememberPasswordCheck, 2, 1);
    grid->addWidget(m_autoLoginCheck, 2, 2);
    m_keyringNotice = new QLabel;
    m_keyringNotice->setObjectName(QStringLiteral("keyringNotice"));
    m_keyringNotice->setTextFormat(Qt::PlainText);
    m_keyringNotice->setStyleSheet(QStringLiteral("color: #ffe08a;"));
    m_keyringNotice->setAlignment(Qt::AlignCenter);
    QFont small = m_keyringNotice->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_keyringNotice->setFont(small);
    // Its line is kept while it is hidden, so the fields never move under a
    // click when it comes or goes; a large desktop font wraps it, not cuts it.
    m_keyringNotice->setWordWrap(true);
    m_keyringNotice->setMinimumHeight(QFontMetrics(small).height());
    QSizePolicy keepRoom = m_keyringNotice->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_keyringNotice->setSizePolicy(keepRoom);
    m_keyringNotice->hide();
    grid->addWidget(m_keyringNotice, 3, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_loginButton);
    buttons->addWidget(m_registerButton);
    buttons->addWidget(m_recoverPasswordButton);
    buttons->addWidget(m_proxyButton);
    grid->addLayout(buttons, 4, 0, 1, 3);
    m_secretStore = new SecretStore(this);

    connect(m_loginButton, &QPushButton::clicked, this, &LoginWindow::logIn);
    connect(m_registerButton, &QPushButton::clicked, this, &LoginWindow::registerAccount);
    connect(m_recoverPasswordButton, &QPushButton::clicked, this, &LoginWindow::recoverPassword);
    connect(m_proxyButton, &QPushButton::clicked, this, [this] {
        auto *dialog = new ProxyDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    // Programmatic changes go through the coupling as well.
    connect(m_rememberPasswordCheck, &QCheckBox::toggled, this,
            &LoginWindow::onRememberPasswordToggled);
    connect(m_autoLoginCheck, &QCheckBox::toggled, this, &LoginWindow::onAutoLoginToggled);
}

void LoginWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(32, 92, 170));
    g.setColorAt(1, QColor(18, 52, 110));
    p.fillRect(rect(), g);
    p.setPen(QColor(255, 255, 255, 220));
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 10, width(), 36), Qt::AlignCenter, QStringLiteral("短信验证码平台"));
}

void LoginWindow::fillFrom(const UserInfo &info)
{
    m_userEdit->setText(info.userName);
    m_passwordEdit->setText(info.rememberPassword ? info.password : QString());
    m_rememberPasswordCheck->setChecked(info.rememberPassword);
    m_autoLoginCheck->setChecked(info.autoLogin);
    // An answer to an earlier fill no longer counts.
    ++m_keyringRead;
    m_keyringPending = false;
    m_loginWaitsForKeyring = false;
    m_keyringAvailable = m_secretStore->available();
    showKeyringNotice(QString());
    if (passwordAwaitsKeyring(info) && m_keyringAvailable)
        readRememberedPassword(info.userName);
    else if (passwordAwaitsKeyring(info))
        showKeyringNotice(keyringUnavailableNotice());
    else
        updateObscuredNotice();
}

void LoginWindow::setSecretStore(SecretStore *store)
{
    m_secretStore = store;
}

void LoginWindow::readRememberedPassword(const QString &account)
{
    m_keyringPending = true;
    showKeyringNotice(QStringLiteral("正在从系统密钥环读取记住的密码..."));
    const int read = m_keyringRead;
    m_secretStore->read(SecretStore::loginKey(account), this,
                        [this, read, account](SecretStore::Status status, const QString &secret) {
                            if (read == m_keyringRead)
                                onKeyringAnswer(account, int(status), secret);
                        });
}

void LoginWindow::onKeyringAnswer(const QString &account, int status, const QString &secret)
{
    m_keyringPending = false;
    const bool waiting = std::exchange(m_loginWaitsForKeyring, false);
    const auto answer = SecretStore::Status(status);
    // What the user typed meanwhile, name or password, is not overwritten.
    const bool untouched = m_userEdit->text() == account && m_passwordEdit->text().isEmpty();
    if (answer == SecretStore::Status::Ok && untouched) {
        showKeyringNotice(QString());
        m_passwordEdit->setText(secret);
        if (waiting)
            logIn();
        return;
    }
    if (answer == SecretStore::Status::Ok) {
        showKeyringNotice(QString());
        return;
    }
    // Anything but the password means it is not remembered this time; the
    // automatic login does not go ahead without it.
    QString text;
    switch (answer) {
    case SecretStore::Status::NotFound:
        text = QStringLiteral("系统密钥环中没有记住的密码，请输入密码");
        break;
    case SecretStore::Status::Denied:
        text = QStringLiteral("系统密钥环拒绝了读取，密码未记住，请输入密码");
        break;
    case SecretStore::Status::TimedOut:
        text = QStringLiteral("系统密钥环没有应答，密码未记住，请输入密码");
        break;
    default:
        text = QStringLiteral("无法读取系统密钥环，密码未记住，请输入密码");
        break;
    }
    showKeyringNotice(text);
    if (waiting && untouched)
        m_passwordEdit->setFocus();
}

void LoginWindow::showKeyringNotice(const QString &text)
{
    m_keyringNotice->setText(text);
    m_keyringNotice->setVisible(!text.isEmpty());
}

void LoginWindow::updateObscuredNotice()
{
    // The line that the keyring's password is not to be had stays until the
    // next fill.
    if (m_keyringPending || m_keyringNotice->text() == keyringUnavailableNotice())
        return;
    const bool obscured = !m_keyringAvailable && m_rememberPasswordCheck->isChecked();
    if (obscured)
        showKeyringNotice(obscuredPasswordNotice());
    else if (m_keyringNotice->text() == obscuredPasswordNotice())
        showKeyringNotice(QString());
}

void LoginWindow::bringToFront()
{
    // Brings the window back on top; it never shows a window that has been
    // hidden (after a login).
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

void LoginWindow::setHostKnown(bool known)
{
    m_hostKnown = known;
}

bool LoginWindow::takeWaitingLogin()
{
    return std::exchange(m_loginWaitsForHost, false);
}

void LoginWindow::onRememberPasswordToggled()
{
    if (!m_rememberPasswordCheck->isChecked())
        m_autoLoginCheck->setChecked(false);
    updateObscuredNotice();
}

void LoginWindow::onAutoLoginToggled()
{
    if (m_autoLoginCheck->isChecked())
        m_rememberPasswordCheck->setChecked(true);
}

bool LoginWindow::checkInput()
{
    if (m_userEdit->text().isEmpty()) {
        showMessageBox(QStringLiteral("用户名不能为空！"), QStringLiteral("提示"),
                       MessageKind::Information);
        m_userEdit->setFocus();
        return false;
    }
    if (m_passwordEdit->text().isEmpty()) {
        showMessageBox(QStringLiteral("用户密码不能为空！"), QStringLiteral("提示"),
                       MessageKind::Information);
        m_passwordEdit->setFocus();
        return false;
    }
    return true;
}

void LoginWindow::logIn()
{
    // The remembered password is on its way from the keyring: the login
    // goes ahead with it once it is there.
    if (m_keyringPending && m_passwordEdit->text().isEmpty()) {
        m_loginWaitsForKeyring = true;
        return;
    }
    if (!checkInput())
        return;
    // Until a server is chosen there is nowhere to log in: the main window
    // presses the button again when the host check ends.
    if (!m_hostKnown) {
        m_loginWaitsForHost = true;
        return;
    }
    if (!serviceClient->login(m_userEdit->text(), m_passwordEdit->text())) {
        // A login the proxy stopped never reached the service.
        const QString proxyProblem = serviceClient->proxyProblem();
        showInformationBox(proxyProblem.isEmpty() ? QStringLiteral("用户名或密码错误！")
                                                  : proxyProblem);
        return;
    }
    currentUser.passwordInKeyring =
        keyringTakesPassword(currentUser, m_userEdit->text(), m_rememberPasswordCheck->isChecked(),
                             m_secretStore->available());
    currentUser.userName = m_userEdit->text();
    currentUser.password = m_passwordEdit->text();
    currentUser.autoLogin = m_autoLoginCheck->isChecked();
    currentUser.rememberPassword = m_rememberPasswordCheck->isChecked();
    hide();
    emit loggedIn();
}

void LoginWindow::logInAutomatically()
{
    if (!m_keyringPending && m_passwordEdit->text().isEmpty()) {
        m_passwordEdit->setFocus();
        return;
    }
    logIn();
}

void LoginWindow::registerAccount()
{
    RegisterDialog registerDialog(this);
    if (registerDialog.exec() != RegisterDialog::Registered)
        return;
    const QString name = registerDialog.userName();
    const QString password = registerDialog.password();
    // A short pause before logging in with the new account; the window
    // stays responsive meanwhile.
    QTimer::singleShot(1000, this, [this, name, password] {
        m_userEdit->setText(name);
        m_passwordEdit->setText(password);
        logIn();
    });
}

void LoginWindow::recoverPassword()
{
    RecoverPasswordDialog *dialog = recoverPasswordDialog;
    if (!dialog)
        dialog = recoverPasswordDialog = new RecoverPasswordDialog(this);
    dialog->setUserName(m_userEdit->text());
    if (dialog->exec() != RecoverPasswordDialog::Accepted)
        return;
    const QString body =
        membersBody({{"UName", dialog->userName() + UserSuffix}, {"EMail", dialog->mailAddress()}});
    SessionInfo info;
    info.host = serviceBaseUrl;
    BackgroundRequest::create(
        QStringLiteral("SendEmail"), body, &info, 0, BackgroundRequest::Mode::Post, this,
        [this](BackgroundRequest *w) { onRecoveryReply(w->replyText, w->proxyText); });
}

void LoginWindow::onRecoveryReply(const QString &reply, const QString &proxyProblem)
{
    QString error;
    if (!RecoveryReply::read(RecoveryReply::SendEmails, reply, error)) {
        showInformationBox(proxyProblem.isEmpty() ? error : proxyProblem);
        emit recoveryDone(false);
        return;
    }
    const QString address = error;
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    const QString domain = at >= 0 ? address.mid(at + 1) : address;
    webmailAddress = QStringLiteral("http://mail.") + domain;
    const bool open = askYesNo(QStringLiteral("已经发送新密码至您的邮箱[") + address +
                                   QStringLiteral("],是否立即进入邮箱修改密码？"),
                               QStringLiteral("邮箱验证成功"));
    if (open)
        openWebAddress(webmailAddress);
    emit recoveryDone(true);
}

void LoginWindow::closeEvent(QCloseEvent *e)
{
    e->accept();
    setAttribute(Qt::WA_DeleteOnClose);
    emit closed();
}
