#include "LoginWindow.h"

#include "RegisterDialog.h"
#include "RecoverPasswordDialog.h"
#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"
#include "gui/common/WebOpen.h"
#include "core/service/ServiceRecords.h"
#include "core/service/ServiceClient.h"
#include "core/service/BackgroundRequest.h"
#include "core/service/JsonReader.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <utility>

// ---- TGetRecord -------------------------------------------------------------

QString TGetRecord::CleanValue(const QString &text)
{
    QString t = text;
    if (t.startsWith(QLatin1Char('"')))
        t = t.mid(1, t.size() - 2);
    t.remove(QLatin1Char('\\'));
    t.remove(QLatin1Char('/'));
    return t;
}

bool TGetRecord::Get(GetCmd fCmd, const QString &retStr, QString &Error, void *)
{
    Error = QStringLiteral("服务器忙或网络连接超时！");
    if (retStr.isEmpty() || fCmd != SendEmails)
        return false;
    const auto reply = JsonRead::parseObject(retStr);
    if (!reply || !reply->contains(QStringLiteral("d")))
        return false;
    const QJsonValue d = reply->value(QStringLiteral("d"));
    if (d.isNull() || d.isUndefined())
        return false;
    const QString plain = JsonRead::text(d);
    if (plain == QLatin1String("0")) {
        Error = QStringLiteral("用户名错误！");
        return false;
    }
    if (plain == QLatin1String("1")) {
        Error = QStringLiteral("邮箱地址错误！");
        return false;
    }
    // The member in its JSON text form: a string keeps its quotes.
    const QString jsonText =
        d.isString()
            ? QString::fromUtf8(QJsonDocument(QJsonArray{d}).toJson(QJsonDocument::Compact))
                  .mid(1)
                  .chopped(1)
            : plain;
    Error = CleanValue(jsonText);
    return true;
}

// ---- Tfmlogin ---------------------------------------------------------------

Tfmlogin::Tfmlogin(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("fmlogin"));
    setWindowTitle(QStringLiteral("用户登录"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(377, 240);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(60, 56, 60, 24);
    grid->setVerticalSpacing(10);
    auto *userLabel = new QLabel(QStringLiteral("用户名："));
    userLabel->setObjectName(QStringLiteral("Label1"));
    auto *passwordLabel = new QLabel(QStringLiteral("密   码："));
    passwordLabel->setObjectName(QStringLiteral("Label2"));
    for (QLabel *l : {userLabel, passwordLabel})
        l->setStyleSheet(QStringLiteral("color: white;"));
    edtusers = new QLineEdit;
    edtusers->setObjectName(QStringLiteral("edtusers"));
    edtpwd = new QLineEdit;
    edtpwd->setObjectName(QStringLiteral("edtpwd"));
    edtpwd->setEchoMode(QLineEdit::Password);
    chkpwd = new QCheckBox(QStringLiteral("记住密码"));
    chkpwd->setObjectName(QStringLiteral("chkpwd"));
    chkauto = new QCheckBox(QStringLiteral("自动登陆"));
    chkauto->setObjectName(QStringLiteral("chkauto"));
    for (QCheckBox *c : {chkpwd, chkauto})
        c->setStyleSheet(QStringLiteral("color: white;"));
    btnlogin = new QPushButton(QStringLiteral("登陆"));
    btnlogin->setObjectName(QStringLiteral("btnlogin"));
    btnlogin->setDefault(true);
    btnreg = new QPushButton(QStringLiteral("注册"));
    btnreg->setObjectName(QStringLiteral("btnreg"));
    btnreg->setStyleSheet(UiColours::textStyle(UiColours::link()));
    btnFindPwd = new QPushButton(QStringLiteral("忘记密码"));
    btnFindPwd->setObjectName(QStringLiteral("btnFindPwd"));
    btnFindPwd->setStyleSheet(UiColours::textStyle(UiColours::alert()));

    // Screen readers name the fields after their labels.
    userLabel->setBuddy(edtusers);
    passwordLabel->setBuddy(edtpwd);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(edtusers, 0, 1, 1, 2);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(edtpwd, 1, 1, 1, 2);
    grid->addWidget(chkpwd, 2, 1);
    grid->addWidget(chkauto, 2, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnlogin);
    buttons->addWidget(btnreg);
    buttons->addWidget(btnFindPwd);
    grid->addLayout(buttons, 3, 0, 1, 3);

    connect(btnlogin, &QPushButton::clicked, this, &Tfmlogin::logIn);
    connect(btnreg, &QPushButton::clicked, this, &Tfmlogin::registerAccount);
    connect(btnFindPwd, &QPushButton::clicked, this, &Tfmlogin::recoverPassword);
    // Programmatic changes go through the coupling as well.
    connect(chkpwd, &QCheckBox::toggled, this, &Tfmlogin::onRememberPasswordToggled);
    connect(chkauto, &QCheckBox::toggled, this, &Tfmlogin::onAutoLoginToggled);
}

void Tfmlogin::paintEvent(QPaintEvent *)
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

void Tfmlogin::fillFrom(const tUserInfo &info)
{
    edtusers->setText(info.UserName);
    edtpwd->setText(info.rePwd ? info.PassWord : QString());
    chkpwd->setChecked(info.rePwd);
    chkauto->setChecked(info.autoLogin);
}

void Tfmlogin::ShowMe()
{
    // Brings the window back on top; it never shows a window that has been
    // hidden (after a login).
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

void Tfmlogin::setHostKnown(bool known)
{
    m_hostKnown = known;
}

bool Tfmlogin::takeWaitingLogin()
{
    return std::exchange(m_loginWaitsForHost, false);
}

void Tfmlogin::onRememberPasswordToggled()
{
    if (!chkpwd->isChecked())
        chkauto->setChecked(false);
}

void Tfmlogin::onAutoLoginToggled()
{
    if (chkauto->isChecked())
        chkpwd->setChecked(true);
}

bool Tfmlogin::CheckInput()
{
    if (edtusers->text().isEmpty()) {
        ShowMsg(QStringLiteral("用户名不能为空！"), QStringLiteral("提示"), MsgKind::Information);
        edtusers->setFocus();
        return false;
    }
    if (edtpwd->text().isEmpty()) {
        ShowMsg(QStringLiteral("用户密码不能为空！"), QStringLiteral("提示"), MsgKind::Information);
        edtpwd->setFocus();
        return false;
    }
    return true;
}

void Tfmlogin::logIn()
{
    if (!CheckInput())
        return;
    // Until a server is chosen there is nowhere to log in: the main window
    // presses the button again when the host check ends.
    if (!m_hostKnown) {
        m_loginWaitsForHost = true;
        return;
    }
    if (!CodeClient->Login(edtusers->text(), edtpwd->text())) {
        AppMessageBox(QStringLiteral("用户名或密码错误！"));
        return;
    }
    UserInfo.UserName = edtusers->text();
    UserInfo.PassWord = edtpwd->text();
    UserInfo.autoLogin = chkauto->isChecked();
    UserInfo.rePwd = chkpwd->isChecked();
    hide();
    emit loggedIn();
}

void Tfmlogin::registerAccount()
{
    TfmReg reg(this);
    if (reg.exec() != TfmReg::Registered)
        return;
    const QString name = reg.userName();
    const QString pwd = reg.password();
    // A short pause before logging in with the new account; the window
    // stays responsive meanwhile.
    QTimer::singleShot(1000, this, [this, name, pwd] {
        edtusers->setText(name);
        edtpwd->setText(pwd);
        logIn();
    });
}

void Tfmlogin::recoverPassword()
{
    Tfrmforget *dlg = frmforget;
    if (!dlg)
        dlg = frmforget = new Tfrmforget(this);
    dlg->setUserName(edtusers->text());
    if (dlg->exec() != Tfrmforget::Accepted)
        return;
    const QString body =
        MembersBody({{"UName", dlg->userName() + UserSuffix}, {"EMail", dlg->mailAddress()}});
    TPostInfo info;
    info.mHost = HostUrl;
    TGetHttp::Create(QStringLiteral("SendEmail"), body, &info, 0, TGetHttp::Mode::Post, this,
                     [this](TGetHttp *w) { SendEmailDone(w->sRtn); });
}

void Tfmlogin::SendEmailDone(const QString &reply)
{
    QString error;
    if (!TGetRecord::Get(TGetRecord::SendEmails, reply, error)) {
        AppMessageBox(error);
        emit recoveryDone(false);
        return;
    }
    const QString address = error;
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    const QString domain = at >= 0 ? address.mid(at + 1) : address;
    EmailAddr = QStringLiteral("http://mail.") + domain;
    const bool open = AskYesNo(QStringLiteral("已经发送新密码至您的邮箱[") + address +
                                   QStringLiteral("],是否立即进入邮箱修改密码？"),
                               QStringLiteral("邮箱验证成功"));
    if (open)
        OpenWebAddress(EmailAddr);
    emit recoveryDone(true);
}

void Tfmlogin::closeEvent(QCloseEvent *e)
{
    e->accept();
    setAttribute(Qt::WA_DeleteOnClose);
    emit closed();
}
