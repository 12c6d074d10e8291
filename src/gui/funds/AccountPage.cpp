#include "AccountPage.h"

#include "gui/common/ChannelIdle.h"
#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"
#include "core/funds/FundsRules.h"
#include "AmountPrompt.h"
#include "TransferDialogs.h"
#include "core/service/ServiceClient.h"
#include "core/service/SessionKeeper.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

namespace {

QLabel *figureLabel(const char *name, const QString &caption)
{
    auto *l = new QLabel(caption);
    l->setObjectName(QLatin1String(name));
    // The figures come from the service: shown as plain text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLineEdit *lineEdit(const char *name, int maxLength = 0)
{
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QLineEdit *passwordEdit(const char *name, int maxLength = 0)
{
    QLineEdit *e = lineEdit(name, maxLength);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

QPushButton *button(const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

TFmChangePwd::TFmChangePwd(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FmChangePwd"));
    setWindowTitle(QStringLiteral("用户管理"));
    auto *outer = new QVBoxLayout(this);
    tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("RzPageControl1"));
    outer->addWidget(tabs);

    // "个人信息"
    infoTab = new QWidget;
    infoTab->setObjectName(QStringLiteral("tsUserInfo"));
    auto *infoLayout = new QVBoxLayout(infoTab);
    auto *accountGroup = new QGroupBox(QStringLiteral("帐户信息"));
    auto *ag = new QGridLayout(accountGroup);
    userTypeLabel = figureLabel("lbUserType", QStringLiteral("帐户类型："));
    balanceLabel = figureLabel("lbUserMoney", QStringLiteral("帐户余额："));
    commissionLabel = figureLabel("lblMoney", QStringLiteral("分成余额："));
    rechargeButton = button("RzButton1", QStringLiteral("充值"));
    transferButton = button("RzButton2", QStringLiteral("余额互转"));
    withdrawButton = button("RzButton3", QStringLiteral("提现"));
    convertButton = button("RzButton4", QStringLiteral("转到账户余额"));
    ag->addWidget(userTypeLabel, 0, 0);
    ag->addWidget(balanceLabel, 1, 0);
    ag->addWidget(rechargeButton, 1, 1);
    ag->addWidget(transferButton, 1, 2);
    ag->addWidget(commissionLabel, 2, 0);
    ag->addWidget(withdrawButton, 2, 1);
    ag->addWidget(convertButton, 2, 2);
    auto *vipGroup = new QGroupBox(QStringLiteral("会员信息"));
    auto *vg = new QHBoxLayout(vipGroup);
    levelLabel = figureLabel("lbVipLevel", QStringLiteral("会员等级："));
    pointsLabel = figureLabel("lbVipJifeng", QStringLiteral("会员积分："));
    numbersLabel = figureLabel("lbVip", QStringLiteral("可用号码："));
    for (QLabel *l : {levelLabel, pointsLabel, numbersLabel})
        vg->addWidget(l);
    ag->addWidget(vipGroup, 3, 0, 1, 3);
    infoLayout->addWidget(accountGroup);

    auto *userGroup = new QGroupBox(QStringLiteral("用户信息"));
    auto *uf = new QFormLayout(userGroup);
    userEdit = lineEdit("rzdtUser");
    userEdit->setEnabled(false);
    mobileEdit = lineEdit("rzdtMob", MobileLength);
    qqEdit = lineEdit("rzdtQQ", QqLength);
    emailEdit = lineEdit("rzdtEmail");
    safePwdEdit = passwordEdit("rzdtSafePwd");
    stateEdit = lineEdit("rzdtUserState");
    stateEdit->setEnabled(false);
    uf->addRow(QStringLiteral("用户名称："), userEdit);
    uf->addRow(QStringLiteral("手机号码："), mobileEdit);
    uf->addRow(QStringLiteral("Q Q 号码："), qqEdit);
    uf->addRow(QStringLiteral("邮箱地址："), emailEdit);
    uf->addRow(QStringLiteral("安全密码："), safePwdEdit);
    uf->addRow(QStringLiteral("用户状态："), stateEdit);
    changeButton = button("rzbtnChange", QStringLiteral("修改信息"));
    changeButton->setEnabled(false);
    uf->addRow(QString(), changeButton);
    infoLayout->addWidget(userGroup);
    infoLayout->addStretch();
    tabs->addTab(infoTab, QStringLiteral("个人信息"));

    // "修改密码"
    auto *pwdTab = new QWidget;
    pwdTab->setObjectName(QStringLiteral("tsChangePwd"));
    auto *pf = new QFormLayout(pwdTab);
    loginPwdRadio = new QRadioButton(QStringLiteral("登陆密码"));
    loginPwdRadio->setObjectName(QStringLiteral("rzrdbtnbtnpwd"));
    loginPwdRadio->setChecked(true);
    safePwdRadio = new QRadioButton(QStringLiteral("安全密码"));
    safePwdRadio->setObjectName(QStringLiteral("rzrdbtnSafe"));
    auto *radios = new QHBoxLayout;
    radios->addWidget(loginPwdRadio);
    radios->addWidget(safePwdRadio);
    radios->addStretch();
    pf->addRow(radios);
    oldPwdEdit = passwordEdit("edtOldPwd", 20);
    newPwdEdit = passwordEdit("edtPwd", 20);
    repeatPwdEdit = passwordEdit("edtRePwd", 20);
    pf->addRow(QStringLiteral("原始密码："), oldPwdEdit);
    pf->addRow(QStringLiteral("新  密  码："), newPwdEdit);
    pf->addRow(QStringLiteral("确认密码："), repeatPwdEdit);
    okButton = button("btnOk", QStringLiteral("确认修改"));
    okButton->setDefault(true);
    pf->addRow(QString(), okButton);
    safeNote = new QLabel(QStringLiteral("* 没设置过原始安全密码的，只需要输入新安全密码就可以了\n"
                                         "* 安全密码用于修改用户个人信息，余额转帐，提现等操作，"
                                         "请保存好安全密码，且与登录密码不一致"));
    safeNote->setObjectName(QStringLiteral("rzlbllbtip"));
    safeNote->setStyleSheet(UiColours::textStyle(UiColours::alert()));
    safeNote->setWordWrap(true);
    safeNote->hide();
    pf->addRow(safeNote);
    tabs->addTab(pwdTab, QStringLiteral("修改密码"));

    for (QLineEdit *field : {userEdit, mobileEdit, qqEdit, emailEdit})
        connect(field, &QLineEdit::textChanged, this, [this, field] { enableChangeFor(field); });
    // A typed safe password makes the contact data worth sending again.
    connect(safePwdEdit, &QLineEdit::textChanged, this, [this] { enableChangeFor(emailEdit); });
    connect(safePwdRadio, &QRadioButton::toggled, safeNote, &QLabel::setVisible);
    connect(changeButton, &QPushButton::clicked, this, &TFmChangePwd::changeContact);
    connect(okButton, &QPushButton::clicked, this, &TFmChangePwd::changePassword);
    // Enter in a password field changes the password, as "确定" does.
    for (QLineEdit *field : {oldPwdEdit, newPwdEdit, repeatPwdEdit})
        connect(field, &QLineEdit::returnPressed, okButton, &QPushButton::click);
    connect(rechargeButton, &QPushButton::clicked, this, &TFmChangePwd::openRecharge);
    connect(transferButton, &QPushButton::clicked, this, &TFmChangePwd::transfer);
    connect(withdrawButton, &QPushButton::clicked, this, &TFmChangePwd::withdraw);
    connect(convertButton, &QPushButton::clicked, this, &TFmChangePwd::convertCommission);
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (tabs->widget(index) == infoTab)
            ShowUserInfo();
    });
}

void TFmChangePwd::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (e->spontaneous())
        return;
    // Each showing of "个人信息" fetches the account: figures shown from an
    // earlier visit may be stale. The first showing is the opener's to
    // load. The fetch waits until the show is over, and until no other
    // blocking request runs.
    if (std::exchange(m_shownBefore, true))
        whenChannelIdle(this, [this] {
            if (isVisible() && tabs->currentWidget() == infoTab)
                ShowUserInfo();
        });
}

void TFmChangePwd::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // Minimising the window is no leaving of the page: what is typed stays.
    // Leaving the page and logging out hide it from the program itself.
    if (e->spontaneous())
        return;
    clearPasswords();
}

void TFmChangePwd::clearPasswords()
{
    for (QLineEdit *e : {safePwdEdit, oldPwdEdit, newPwdEdit, repeatPwdEdit})
        e->clear();
    // Clearing the safe password is no change of the contact data.
    changeButton->setEnabled(false);
}

void TFmChangePwd::enableChangeFor(QLineEdit *field)
{
    changeButton->setEnabled(m_accountRead && !field->text().trimmed().isEmpty());
}

void TFmChangePwd::ShowUserInfo()
{
    // A lost session is told by the main window, not as a failed fetch.
    if (!fetchAccount() && CodeClient->CodeErrMsg != SessionKeeper::lostText())
        ShowTip(QStringLiteral("获取帐户信息失败，请稍后再试！"), true, 1000);
}

bool TFmChangePwd::fetchAccount()
{
    const tUserInfo fresh = CodeClient->GetUserInfos();
    if (fresh.Money.isEmpty())
        return false;
    funds::copyAccountFigures(fresh, UserInfo);
    m_accountRead = true;
    showAccount();
    return true;
}

namespace {

// The service's text whole, even where it is longer than the user may type:
// what "修改信息" sends back is what the service holds, not a cut copy.
void showWhole(QLineEdit *field, int typingLimit, const QString &text)
{
    field->setMaxLength(qMax(typingLimit, int(text.size())));
    field->setText(text);
}

} // namespace

void TFmChangePwd::showAccount()
{
    changeButton->setEnabled(false);
    userTypeLabel->setText(QStringLiteral("帐户类型：") + UserInfo.UserType);
    balanceLabel->setText(QStringLiteral("帐户余额：") + UserInfo.Money + QStringLiteral(" 元"));
    commissionLabel->setText(QStringLiteral("分成余额：") + UserInfo.fMoney +
                             QStringLiteral(" 元"));
    userEdit->setText(UserInfo.UserName);
    showWhole(mobileEdit, MobileLength, UserInfo.MobNum);
    showWhole(qqEdit, QqLength, UserInfo.QQNum);
    emailEdit->setText(UserInfo.Email);
    stateEdit->setText(UserInfo.UserStatu);
    levelLabel->setText(QStringLiteral("会员等级：") + UserInfo.VipLevel);
    pointsLabel->setText(QStringLiteral("会员积分：") + UserInfo.VipJiFeng);
    numbersLabel->setText(QStringLiteral("可用号码：") + UserInfo.MaxMobNum);
    emit accountFiguresChanged();
}

void TFmChangePwd::reportMoneyFailure()
{
    if (!funds::outcomeUnknown(CodeClient->CodeErrMsg)) {
        AppMessageBox(CodeClient->CodeErrMsg);
        return;
    }
    // The figures are fetched at once; when they cannot be read either, the
    // ones shown stay rather than go blank.
    fetchAccount();
    AppMessageBox(funds::UnknownOutcomeText);
}

void TFmChangePwd::changeContact()
{
    if (safePwdEdit->text().trimmed().isEmpty()) {
        AppMessageBox(QStringLiteral("安全密码不能为空！"));
        return;
    }
    const tChangeInfo info{qqEdit->text(), emailEdit->text(), mobileEdit->text(),
                           safePwdEdit->text(), QString()};
    const bool changed = CodeClient->ChangeUserInfo(info);
    // The safe password is not kept on screen once it has been sent.
    safePwdEdit->clear();
    if (!changed) {
        AppMessageBox(CodeClient->CodeErrMsg);
        return;
    }
    ShowUserInfo();
    AppMessageBox(QStringLiteral("用户信息修改成功！"));
}

void TFmChangePwd::showPasswordProblem(const QString &text, QLineEdit *field)
{
    ShowTip(text, true, 1000);
    field->setFocus();
    field->selectAll();
}

const QString TFmChangePwd::UnknownPasswordText =
    QStringLiteral("网络异常，无法确定密码是否已修改，请用新密码或原密码重新登录！");
const QString TFmChangePwd::UnknownSafePasswordText =
    QStringLiteral("网络异常，无法确定安全密码是否已修改，下次付款时请先用新安全密码，"
                   "不成功再用原安全密码！");

void TFmChangePwd::changePassword()
{
    const funds::PasswordProblem problem =
        funds::checkNewPassword(newPwdEdit->text(), oldPwdEdit->text(), repeatPwdEdit->text());
    if (problem != funds::PasswordProblem::None) {
        showPasswordProblem(funds::passwordProblemText(problem),
                            problem == funds::PasswordProblem::RepeatDiffers ? repeatPwdEdit
                                                                             : newPwdEdit);
        return;
    }
    const qint32 pwdType = safePwdRadio->isChecked() ? 1 : 0;
    const bool changed = CodeClient->ChangePwds(newPwdEdit->text(), oldPwdEdit->text(), pwdType);
    // Sent passwords do not stay on screen, whatever the answer.
    for (QLineEdit *e : {oldPwdEdit, newPwdEdit, repeatPwdEdit})
        e->clear();
    const QPointer<TFmChangePwd> alive(this);
    if (changed) {
        AppMessageBox(QStringLiteral("密码修改成功，请重新登陆！！"));
    } else if (funds::outcomeUnknown(CodeClient->CodeErrMsg)) {
        // The service may hold the new password: a retry would call the old
        // one wrong. Logging in again settles which login password holds;
        // the safe password is only asked for at the next payment, and the
        // session is still good.
        if (pwdType == 1) {
            AppMessageBox(UnknownSafePasswordText);
            return;
        }
        AppMessageBox(UnknownPasswordText);
    } else {
        AppMessageBox(CodeClient->CodeErrMsg);
        return;
    }
    // Logged out meanwhile: nothing is left to close.
    if (!alive)
        return;
    close();
    emit logoutRequested();
}

void TFmChangePwd::openRecharge()
{
    emit pageRequested(PageKind::Recharge);
}

void TFmChangePwd::transfer()
{
    TfmToUser *dialog = fmToUser;
    if (!dialog) {
        dialog = new TfmToUser(this);
        fmToUser = dialog;
    }
    dialog->setBalance(UserInfo.Money);
    if (dialog->exec() != TfmToUser::Confirmed)
        return;
    const tPayUserParam param{dialog->recipient(), dialog->amount(), dialog->safePassword()};
    dialog->clearSafePassword();
    if (!CodeClient->PayToUser(param)) {
        reportMoneyFailure();
        return;
    }
    // A logout while the box is open closes this page under it.
    const QPointer<TFmChangePwd> alive(this);
    AppMessageBox(QStringLiteral("转帐成功！"));
    if (alive)
        ShowUserInfo();
}

void TFmChangePwd::withdraw()
{
    if (funds::wholeYuan(UserInfo.fMoney) < funds::MinCommission) {
        AppMessageBox(QStringLiteral("当前分成余额小于最低可提现金额：100！！"));
        return;
    }
    if (!withdrawalDialog)
        withdrawalDialog = new TfmGetMoney(this);
    if (withdrawalDialog->exec() != TfmGetMoney::Confirmed)
        return;
    const tGetMoneyInfo param{UserInfo.UserName + UserSuffix, withdrawalDialog->amount(),
                              withdrawalDialog->alipayAccount(), withdrawalDialog->safePassword(),
                              QString()};
    withdrawalDialog->clearSafePassword();
    if (!CodeClient->GetMyMoney(param)) {
        reportMoneyFailure();
        return;
    }
    ShowUserInfo();
    AppMessageBox(QStringLiteral("提交成功！！"));
}

void TFmChangePwd::convertCommission()
{
    if (funds::wholeYuan(UserInfo.fMoney) < funds::MinCommission) {
        AppMessageBox(QStringLiteral("当前分成余额小于最低可转换金额：100！！"));
        return;
    }
    const QPointer<TFmChangePwd> alive(this);
    const QString typed =
        InputBox(this, QStringLiteral("分成转余额"),
                 QStringLiteral("请输入要转换的金额（最低为100）："), QStringLiteral("0"));
    if (!alive)
        return;
    switch (funds::checkConversionAmount(typed)) {
    case funds::ConversionInput::Ignore:
        return;
    case funds::ConversionInput::NotWhole:
        AppMessageBox(funds::WholeAmountText);
        return;
    case funds::ConversionInput::TooLow:
        AppMessageBox(QStringLiteral("最低100元才能转出！"));
        return;
    case funds::ConversionInput::Send:
        break;
    }
    if (!CodeClient->fMoneytoCost(typed.trimmed())) {
        reportMoneyFailure();
        return;
    }
    ShowUserInfo();
    AppMessageBox(QStringLiteral("转换成功！！"));
}
