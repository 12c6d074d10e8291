#include "AccountPage.h"

#include "AmountPrompt.h"
#include "TransferDialogs.h"
#include "core/funds/FundsRules.h"
#include "core/service/ServiceClient.h"
#include "core/service/SessionKeeper.h"
#include "gui/common/ChannelIdle.h"
#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"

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

AccountPage::AccountPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("accountPage"));
    setWindowTitle(QStringLiteral("用户管理"));
    auto *outer = new QVBoxLayout(this);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabs"));
    outer->addWidget(m_tabs);

    // "个人信息"
    m_infoTab = new QWidget;
    m_infoTab->setObjectName(QStringLiteral("infoTab"));
    auto *infoLayout = new QVBoxLayout(m_infoTab);
    auto *accountGroup = new QGroupBox(QStringLiteral("帐户信息"));
    auto *accountGrid = new QGridLayout(accountGroup);
    m_userTypeLabel = figureLabel("userTypeLabel", QStringLiteral("帐户类型："));
    m_accountBalanceLabel = figureLabel("accountBalanceLabel", QStringLiteral("帐户余额："));
    m_commissionLabel = figureLabel("commissionLabel", QStringLiteral("分成余额："));
    m_rechargeButton = button("rechargeButton", QStringLiteral("充值"));
    m_transferButton = button("transferButton", QStringLiteral("余额互转"));
    m_withdrawButton = button("withdrawButton", QStringLiteral("提现"));
    m_convertButton = button("convertButton", QStringLiteral("转到账户余额"));
    accountGrid->addWidget(m_userTypeLabel, 0, 0);
    accountGrid->addWidget(m_accountBalanceLabel, 1, 0);
    accountGrid->addWidget(m_rechargeButton, 1, 1);
    accountGrid->addWidget(m_transferButton, 1, 2);
    accountGrid->addWidget(m_commissionLabel, 2, 0);
    accountGrid->addWidget(m_withdrawButton, 2, 1);
    accountGrid->addWidget(m_convertButton, 2, 2);
    auto *vipGroup = new QGroupBox(QStringLiteral("会员信息"));
    auto *vipRow = new QHBoxLayout(vipGroup);
    m_levelLabel = figureLabel("levelLabel", QStringLiteral("会员等级："));
    m_accountPointsLabel = figureLabel("accountPointsLabel", QStringLiteral("会员积分："));
    m_numbersLabel = figureLabel("numbersLabel", QStringLiteral("可用号码："));
    for (QLabel *l : {m_levelLabel, m_accountPointsLabel, m_numbersLabel})
        vipRow->addWidget(l);
    accountGrid->addWidget(vipGroup, 3, 0, 1, 3);
    infoLayout->addWidget(accountGroup);

    auto *userGroup = new QGroupBox(QStringLiteral("用户信息"));
    auto *userForm = new QFormLayout(userGroup);
    m_accountUserEdit = lineEdit("accountUserEdit");
    m_accountUserEdit->setEnabled(false);
    m_accountMobileEdit = lineEdit("accountMobileEdit", MobileLength);
    m_accountQqEdit = lineEdit("accountQqEdit", QqLength);
    m_accountEmailEdit = lineEdit("accountEmailEdit");
    m_safePasswordEdit = passwordEdit("safePasswordEdit");
    m_stateEdit = lineEdit("stateEdit");
    m_stateEdit->setEnabled(false);
    userForm->addRow(QStringLiteral("用户名称："), m_accountUserEdit);
    userForm->addRow(QStringLiteral("手机号码："), m_accountMobileEdit);
    userForm->addRow(QStringLiteral("Q Q 号码："), m_accountQqEdit);
    userForm->addRow(QStringLiteral("邮箱地址："), m_accountEmailEdit);
    userForm->addRow(QStringLiteral("安全密码："), m_safePasswordEdit);
    userForm->addRow(QStringLiteral("用户状态："), m_stateEdit);
    m_changeContactButton = button("changeContactButton", QStringLiteral("修改信息"));
    m_changeContactButton->setEnabled(false);
    userForm->addRow(QString(), m_changeContactButton);
    infoLayout->addWidget(userGroup);
    infoLayout->addStretch();
    m_tabs->addTab(m_infoTab, QStringLiteral("个人信息"));

    // "修改密码"
    auto *passwordTab = new QWidget;
    passwordTab->setObjectName(QStringLiteral("passwordTab"));
    auto *passwordForm = new QFormLayout(passwordTab);
    m_loginPasswordRadio = new QRadioButton(QStringLiteral("登陆密码"));
    m_loginPasswordRadio->setObjectName(QStringLiteral("loginPasswordRadio"));
    m_loginPasswordRadio->setChecked(true);
    m_safePasswordRadio = new QRadioButton(QStringLiteral("安全密码"));
    m_safePasswordRadio->setObjectName(QStringLiteral("safePasswordRadio"));
    auto *radios = new QHBoxLayout;
    radios->addWidget(m_loginPasswordRadio);
    radios->addWidget(m_safePasswordRadio);
    radios->addStretch();
    passwordForm->addRow(radios);
    m_oldPasswordEdit = passwordEdit("oldPasswordEdit", 20);
    m_newPasswordEdit = passwordEdit("newPasswordEdit", 20);
    m_repeatPasswordEdit = passwordEdit("repeatPasswordEdit", 20);
    passwordForm->addRow(QStringLiteral("原始密码："), m_oldPasswordEdit);
    passwordForm->addRow(QStringLiteral("新  密  码："), m_newPasswordEdit);
    passwordForm->addRow(QStringLiteral("确认密码："), m_repeatPasswordEdit);
    m_changePasswordButton = button("changePasswordButton", QStringLiteral("确认修改"));
    m_changePasswordButton->setDefault(true);
    passwordForm->addRow(QString(), m_changePasswordButton);
    m_safeNoteLabel =
        new QLabel(QStringLiteral("* 没设置过原始安全密码的，只需要输入新安全密码就可以了\n"
                                  "* 安全密码用于修改用户个人信息，余额转帐，提现等操作，"
                                  "请保存好安全密码，且与登录密码不一致"));
    m_safeNoteLabel->setObjectName(QStringLiteral("safeNoteLabel"));
    m_safeNoteLabel->setStyleSheet(UiColours::textStyle(UiColours::alert()));
    m_safeNoteLabel->setWordWrap(true);
    m_safeNoteLabel->hide();
    passwordForm->addRow(m_safeNoteLabel);
    m_tabs->addTab(passwordTab, QStringLiteral("修改密码"));

    for (QLineEdit *field :
         {m_accountUserEdit, m_accountMobileEdit, m_accountQqEdit, m_accountEmailEdit})
        connect(field, &QLineEdit::textChanged, this, [this, field] { enableChangeFor(field); });
    // A typed safe password makes the contact data worth sending again.
    connect(m_safePasswordEdit, &QLineEdit::textChanged, this,
            [this] { enableChangeFor(m_accountEmailEdit); });
    connect(m_safePasswordRadio, &QRadioButton::toggled, m_safeNoteLabel, &QLabel::setVisible);
    connect(m_changeContactButton, &QPushButton::clicked, this, &AccountPage::changeContact);
    connect(m_changePasswordButton, &QPushButton::clicked, this, &AccountPage::changePassword);
    // Enter in a password field changes the password, as "确定" does.
    for (QLineEdit *field : {m_oldPasswordEdit, m_newPasswordEdit, m_repeatPasswordEdit})
        connect(field, &QLineEdit::returnPressed, m_changePasswordButton, &QPushButton::click);
    connect(m_rechargeButton, &QPushButton::clicked, this, &AccountPage::openRecharge);
    connect(m_transferButton, &QPushButton::clicked, this, &AccountPage::transfer);
    connect(m_withdrawButton, &QPushButton::clicked, this, &AccountPage::withdraw);
    connect(m_convertButton, &QPushButton::clicked, this, &AccountPage::convertCommission);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_tabs->widget(index) == m_infoTab)
            showUserInfo();
    });
}

void AccountPage::showEvent(QShowEvent *e)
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
            if (isVisible() && m_tabs->currentWidget() == m_infoTab)
                showUserInfo();
        });
}

void AccountPage::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // Minimising the window is no leaving of the page: what is typed stays.
    // Leaving the page and logging out hide it from the program itself.
    if (e->spontaneous())
        return;
    clearPasswords();
}

void AccountPage::clearPasswords()
{
    for (QLineEdit *e :
         {m_safePasswordEdit, m_oldPasswordEdit, m_newPasswordEdit, m_repeatPasswordEdit})
        e->clear();
    // Clearing the safe password is no change of the contact data.
    m_changeContactButton->setEnabled(false);
}

void AccountPage::enableChangeFor(QLineEdit *field)
{
    m_changeContactButton->setEnabled(m_accountRead && !field->text().trimmed().isEmpty());
}

void AccountPage::showUserInfo()
{
    // A lost session is told by the main window, not as a failed fetch.
    if (!fetchAccount() && serviceClient->errorMessage != SessionKeeper::lostText())
        showTip(QStringLiteral("获取帐户信息失败，请稍后再试！"), true, 1000);
}

bool AccountPage::fetchAccount()
{
    const UserInfo fresh = serviceClient->fetchUserInfo();
    if (fresh.money.isEmpty())
        return false;
    funds::copyAccountFigures(fresh, currentUser);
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

void AccountPage::showAccount()
{
    m_changeContactButton->setEnabled(false);
    m_userTypeLabel->setText(QStringLiteral("帐户类型：") + currentUser.userType);
    m_accountBalanceLabel->setText(QStringLiteral("帐户余额：") + currentUser.money +
                                   QStringLiteral(" 元"));
    m_commissionLabel->setText(QStringLiteral("分成余额：") + currentUser.commission +
                               QStringLiteral(" 元"));
    m_accountUserEdit->setText(currentUser.userName);
    showWhole(m_accountMobileEdit, MobileLength, currentUser.mobileNumber);
    showWhole(m_accountQqEdit, QqLength, currentUser.qq);
    m_accountEmailEdit->setText(currentUser.email);
    m_stateEdit->setText(currentUser.userState);
    m_levelLabel->setText(QStringLiteral("会员等级：") + currentUser.vipLevel);
    m_accountPointsLabel->setText(QStringLiteral("会员积分：") + currentUser.vipPoints);
    m_numbersLabel->setText(QStringLiteral("可用号码：") + currentUser.maxNumbers);
    emit accountFiguresChanged();
}

void AccountPage::reportMoneyFailure()
{
    if (!funds::outcomeUnknown(serviceClient->errorMessage)) {
        showInformationBox(serviceClient->errorMessage);
        return;
    }
    // The figures are fetched at once; when they cannot be read either, the
    // ones shown stay rather than go blank.
    fetchAccount();
    showInformationBox(funds::UnknownOutcomeText);
}

void AccountPage::changeContact()
{
    if (m_safePasswordEdit->text().trimmed().isEmpty()) {
        showInformationBox(QStringLiteral("安全密码不能为空！"));
        return;
    }
    const ChangeUserInfoParams info{m_accountQqEdit->text(), m_accountEmailEdit->text(),
                                    m_accountMobileEdit->text(), m_safePasswordEdit->text(),
                                    QString()};
    const bool changed = serviceClient->changeUserInfo(info);
    // The safe password is not kept on screen once it has been sent.
    m_safePasswordEdit->clear();
    if (!changed) {
        showInformationBox(serviceClient->errorMessage);
        return;
    }
    showUserInfo();
    showInformationBox(QStringLiteral("用户信息修改成功！"));
}

void AccountPage::showPasswordProblem(const QString &text, QLineEdit *field)
{
    showTip(text, true, 1000);
    field->setFocus();
    field->selectAll();
}

const QString AccountPage::UnknownPasswordText =
    QStringLiteral("网络异常，无法确定密码是否已修改，请用新密码或原密码重新登录！");
const QString AccountPage::UnknownSafePasswordText =
    QStringLiteral("网络异常，无法确定安全密码是否已修改，下次付款时请先用新安全密码，"
                   "不成功再用原安全密码！");

void AccountPage::changePassword()
{
    const funds::PasswordProblem problem = funds::checkNewPassword(
        m_newPasswordEdit->text(), m_oldPasswordEdit->text(), m_repeatPasswordEdit->text());
    if (problem != funds::PasswordProblem::None) {
        showPasswordProblem(funds::passwordProblemText(problem),
                            problem == funds::PasswordProblem::RepeatDiffers ? m_repeatPasswordEdit
                                                                             : m_newPasswordEdit);
        return;
    }
    const qint32 pwdType = m_safePasswordRadio->isChecked() ? 1 : 0;
    const bool changed = serviceClient->changePassword(m_newPasswordEdit->text(),
                                                       m_oldPasswordEdit->text(), pwdType);
    // Sent passwords do not stay on screen, whatever the answer.
    for (QLineEdit *e : {m_oldPasswordEdit, m_newPasswordEdit, m_repeatPasswordEdit})
        e->clear();
    const QPointer<AccountPage> alive(this);
    if (changed) {
        showInformationBox(QStringLiteral("密码修改成功，请重新登陆！！"));
    } else if (funds::outcomeUnknown(serviceClient->errorMessage)) {
        // The service may hold the new password: a retry would call the old
        // one wrong. Logging in again settles which login password holds;
        // the safe password is only asked for at the next payment, and the
        // session is still good.
        if (pwdType == 1) {
            showInformationBox(UnknownSafePasswordText);
            return;
        }
        showInformationBox(UnknownPasswordText);
    } else {
        showInformationBox(serviceClient->errorMessage);
        return;
    }
    // Logged out meanwhile: nothing is left to close.
    if (!alive)
        return;
    close();
    emit logoutRequested();
}

void AccountPage::openRecharge()
{
    emit pageRequested(PageKind::Recharge);
}

void AccountPage::transfer()
{
    UserTransferDialog *dialog = transferDialog;
    if (!dialog) {
        dialog = new UserTransferDialog(this);
        transferDialog = dialog;
    }
    dialog->setBalance(currentUser.money);
    if (dialog->exec() != UserTransferDialog::Confirmed)
        return;
    const TransferParams param{dialog->recipient(), dialog->amount(), dialog->safePassword()};
    dialog->clearSafePassword();
    if (!serviceClient->transferToUser(param)) {
        reportMoneyFailure();
        return;
    }
    // A logout while the box is open closes this page under it.
    const QPointer<AccountPage> alive(this);
    showInformationBox(QStringLiteral("转帐成功！"));
    if (alive)
        showUserInfo();
}

void AccountPage::withdraw()
{
    if (funds::wholeYuan(currentUser.commission) < funds::MinCommission) {
        showInformationBox(QStringLiteral("当前分成余额小于最低可提现金额：100！！"));
        return;
    }
    if (!m_withdrawDialog)
        m_withdrawDialog = new WithdrawDialog(this);
    if (m_withdrawDialog->exec() != WithdrawDialog::Confirmed)
        return;
    const WithdrawalParams param{currentUser.userName + UserSuffix, m_withdrawDialog->amount(),
                                 m_withdrawDialog->alipayAccount(),
                                 m_withdrawDialog->safePassword(), QString()};
    m_withdrawDialog->clearSafePassword();
    if (!serviceClient->requestWithdrawal(param)) {
        reportMoneyFailure();
        return;
    }
    showUserInfo();
    showInformationBox(QStringLiteral("提交成功！！"));
}

void AccountPage::convertCommission()
{
    if (funds::wholeYuan(currentUser.commission) < funds::MinCommission) {
        showInformationBox(QStringLiteral("当前分成余额小于最低可转换金额：100！！"));
        return;
    }
    const QPointer<AccountPage> alive(this);
    const QString typed =
        askAmount(this, QStringLiteral("分成转余额"),
                  QStringLiteral("请输入要转换的金额（最低为100）："), QStringLiteral("0"));
    if (!alive)
        return;
    switch (funds::checkConversionAmount(typed)) {
    case funds::ConversionInput::Ignore:
        return;
    case funds::ConversionInput::NotWhole:
        showInformationBox(funds::WholeAmountText);
        return;
    case funds::ConversionInput::TooLow:
        showInformationBox(QStringLiteral("最低100元才能转出！"));
        return;
    case funds::ConversionInput::Send:
        break;
    }
    if (!serviceClient->moveCommissionToBalance(typed.trimmed())) {
        reportMoneyFailure();
        return;
    }
    showUserInfo();
    showInformationBox(QStringLiteral("转换成功！！"));
}
