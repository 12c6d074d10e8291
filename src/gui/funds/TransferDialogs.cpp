#include "TransferDialogs.h"

#include "core/funds/FundsRules.h"
#include "core/service/ServiceClient.h"
#include "gui/common/ExactSpinBox.h"
#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<UserTransferDialog> transferDialog;

namespace {

QLabel *plainLabel(const char *name)
{
    auto *l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLineEdit *lineEdit(const char *name)
{
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    return e;
}

} // namespace

SafePasswordDialog::SafePasswordDialog(int confirmed, int minimumAmount,
                                       const QString &amountCaption, const char *safePasswordName,
                                       const QString &submitCaption, QWidget *parent)
    : QDialog(parent), m_confirmed(confirmed), m_amountCaption(amountCaption)
{
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    auto *outer = new QVBoxLayout(this);
    m_form = new QFormLayout;
    outer->addLayout(m_form);
    // Whole yuan, at most five digits, thousands grouped as shown; an amount
    // outside the range is refused when submitted, never moved into it.
    m_amountSpinBox = new ExactSpinBox(5);
    m_amountSpinBox->setObjectName(QStringLiteral("amountSpinBox"));
    m_amountSpinBox->setAccepted(minimumAmount, funds::MaxAmount);
    m_amountSpinBox->setValue(minimumAmount);
    m_amountSpinBox->setGroupSeparatorShown(true);
    m_safePasswordEdit = lineEdit(safePasswordName);
    m_safePasswordEdit->setEchoMode(QLineEdit::Password);
    m_submitButton = new QPushButton(submitCaption);
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setDefault(true);
    outer->addWidget(m_submitButton, 0, Qt::AlignHCenter);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_submitButton, &QPushButton::clicked, this, &SafePasswordDialog::submit);
}

QString SafePasswordDialog::amount() const
{
    return m_amountSpinBox->isBlank() ? QString() : QString::number(m_amountSpinBox->value());
}

QString SafePasswordDialog::safePassword() const
{
    return m_safePasswordEdit->text();
}

void SafePasswordDialog::clearSafePassword()
{
    m_safePasswordEdit->clear();
}

void SafePasswordDialog::forgetInput()
{
    clearSafePassword();
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (e != m_amountSpinBox->findChild<QLineEdit *>())
            e->clear();
    m_amountSpinBox->setValue(m_amountSpinBox->acceptedMinimum());
}

void SafePasswordDialog::reject()
{
    clearSafePassword();
    QDialog::reject();
}

void SafePasswordDialog::submit()
{
    // A second click that arrives after the dialog has closed must not
    // confirm a second request.
    if (!isVisible())
        return;
    const QString problem = inputProblem();
    if (!problem.isEmpty()) {
        showInformationBox(problem);
        return;
    }
    // What the amount field shows is what goes, also while it is being
    // typed; an amount outside the range is the user's to correct.
    if (!m_amountSpinBox->acceptedValue()) {
        showInformationBox(m_amountSpinBox->rangeText(m_amountCaption));
        m_amountSpinBox->setFocus();
        m_amountSpinBox->selectAll();
        return;
    }
    done(m_confirmed);
}

void SafePasswordDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Centred on the window that owns the dialog.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        move(owner->geometry().center() - rect().center());
    // The dialog opens without a safe password, and with what is kept from
    // last time selected.
    clearSafePassword();
    firstField()->setFocus();
    firstField()->selectAll();
}

UserTransferDialog::UserTransferDialog(QWidget *parent)
    : SafePasswordDialog(Confirmed, 1, QStringLiteral("转出金额"), "safePasswordEdit",
                         QStringLiteral("提交"), parent)
{
    setObjectName(QStringLiteral("transferDialog"));
    setWindowTitle(QStringLiteral("余额互转"));
    m_availableBalanceLabel = plainLabel("availableBalanceLabel");
    m_recipientEdit = lineEdit("recipientEdit");
    m_form->addRow(QStringLiteral("当前余额："), m_availableBalanceLabel);
    m_form->addRow(QStringLiteral("收款用户："), m_recipientEdit);
    m_form->addRow(QStringLiteral("转出金额："), m_amountSpinBox);
    m_form->addRow(QStringLiteral("安全密码："), m_safePasswordEdit);
    // The verification-code row exists but is never shown.
    m_codeEdit = lineEdit("codeEdit");
    m_codeEdit->setParent(this);
    m_codeEdit->hide();
    auto *noteLabel = new QLabel(QStringLiteral("        请仔细核对收款用户账号，此操作不可逆，"
                                                "如遇到问题，请与管理员联系。"));
    noteLabel->setObjectName(QStringLiteral("noteLabel"));
    noteLabel->setStyleSheet(UiColours::textStyle(UiColours::alert()));
    noteLabel->setWordWrap(true);
    layout()->addWidget(noteLabel);
}

void UserTransferDialog::setBalance(const QString &money)
{
    m_availableBalanceLabel->setText(money + QStringLiteral("元"));
}

QString UserTransferDialog::recipient() const
{
    return m_recipientEdit->text();
}

QString UserTransferDialog::inputProblem() const
{
    return funds::transferInputProblem(safePassword(), recipient());
}

WithdrawDialog::WithdrawDialog(QWidget *parent)
    : SafePasswordDialog(Confirmed, int(funds::MinCommission), QStringLiteral("提现金额"),
                         "safePasswordEdit", QStringLiteral("提交申请"), parent)
{
    setObjectName(QStringLiteral("withdrawDialog"));
    setWindowTitle(QStringLiteral("提现申请"));
    m_accountNameLabel = plainLabel("accountNameLabel");
    m_alipayEdit = lineEdit("alipayEdit");
    m_form->addRow(QStringLiteral("用户名："), m_accountNameLabel);
    m_form->addRow(QStringLiteral("支付宝帐号："), m_alipayEdit);
    m_form->addRow(QStringLiteral("提现金额："), m_amountSpinBox);
    m_form->addRow(QStringLiteral("安全密码："), m_safePasswordEdit);
}

QString WithdrawDialog::alipayAccount() const
{
    return m_alipayEdit->text();
}

QString WithdrawDialog::inputProblem() const
{
    return funds::withdrawalInputProblem(safePassword(), alipayAccount());
}

void WithdrawDialog::showEvent(QShowEvent *e)
{
    SafePasswordDialog::showEvent(e);
    // The account the request names, so the user sees whose commission goes.
    m_accountNameLabel->setText(currentUser.userName);
}
