#include "TransferDialogs.h"

#include "gui/common/ExactSpinBox.h"
#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"
#include "core/funds/FundsRules.h"
#include "core/service/ServiceClient.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TfmToUser> fmToUser;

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

TSafePwdDialog::TSafePwdDialog(int confirmed, int minimumAmount, const QString &amountCaption,
                               const char *safePwdName, const QString &submitCaption,
                               QWidget *parent)
    : QDialog(parent), m_confirmed(confirmed), m_amountCaption(amountCaption)
{
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    auto *outer = new QVBoxLayout(this);
    form = new QFormLayout;
    outer->addLayout(form);
    // Whole yuan, at most five digits, thousands grouped as shown; an amount
    // outside the range is refused when submitted, never moved into it.
    amountBox = new ExactSpinBox(5);
    amountBox->setObjectName(QStringLiteral("rznmrcdtMoney"));
    amountBox->setAccepted(minimumAmount, funds::MaxAmount);
    amountBox->setValue(minimumAmount);
    amountBox->setGroupSeparatorShown(true);
    safePwdEdit = lineEdit(safePwdName);
    safePwdEdit->setEchoMode(QLineEdit::Password);
    submitButton = new QPushButton(submitCaption);
    submitButton->setObjectName(QStringLiteral("rzbtn1"));
    submitButton->setDefault(true);
    outer->addWidget(submitButton, 0, Qt::AlignHCenter);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    connect(submitButton, &QPushButton::clicked, this, &TSafePwdDialog::submit);
}

QString TSafePwdDialog::amount() const
{
    return amountBox->isBlank() ? QString() : QString::number(amountBox->value());
}

QString TSafePwdDialog::safePassword() const
{
    return safePwdEdit->text();
}

void TSafePwdDialog::clearSafePassword()
{
    safePwdEdit->clear();
}

void TSafePwdDialog::forgetInput()
{
    clearSafePassword();
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (e != amountBox->findChild<QLineEdit *>())
            e->clear();
    amountBox->setValue(amountBox->acceptedMinimum());
}

void TSafePwdDialog::reject()
{
    clearSafePassword();
    QDialog::reject();
}

void TSafePwdDialog::submit()
{
    // A second click that arrives after the dialog has closed must not
    // confirm a second request.
    if (!isVisible())
        return;
    const QString problem = inputProblem();
    if (!problem.isEmpty()) {
        AppMessageBox(problem);
        return;
    }
    // What the amount field shows is what goes, also while it is being
    // typed; an amount outside the range is the user's to correct.
    if (!amountBox->acceptedValue()) {
        AppMessageBox(amountBox->rangeText(m_amountCaption));
        amountBox->setFocus();
        amountBox->selectAll();
        return;
    }
    done(m_confirmed);
}

void TSafePwdDialog::showEvent(QShowEvent *e)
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

TfmToUser::TfmToUser(QWidget *parent)
    : TSafePwdDialog(Confirmed, 1, QStringLiteral("转出金额"), "rzdtPwd", QStringLiteral("提交"),
                     parent)
{
    setObjectName(QStringLiteral("fmToUser"));
    setWindowTitle(QStringLiteral("余额互转"));
    balanceLabel = plainLabel("rzlblMoney");
    recipientEdit = lineEdit("rzdtUser");
    form->addRow(QStringLiteral("当前余额："), balanceLabel);
    form->addRow(QStringLiteral("收款用户："), recipientEdit);
    form->addRow(QStringLiteral("转出金额："), amountBox);
    form->addRow(QStringLiteral("安全密码："), safePwdEdit);
    // The verification-code row exists but is never shown.
    codeEdit = lineEdit("rzdtCode");
    codeEdit->setParent(this);
    codeEdit->hide();
    auto *note = new QLabel(QStringLiteral("        请仔细核对收款用户账号，此操作不可逆，"
                                           "如遇到问题，请与管理员联系。"));
    note->setObjectName(QStringLiteral("rzlbl6"));
    note->setStyleSheet(UiColours::textStyle(UiColours::alert()));
    note->setWordWrap(true);
    layout()->addWidget(note);
}

void TfmToUser::setBalance(const QString &money)
{
    balanceLabel->setText(money + QStringLiteral("元"));
}

QString TfmToUser::recipient() const
{
    return recipientEdit->text();
}

QString TfmToUser::inputProblem() const
{
    return funds::transferInputProblem(safePassword(), recipient());
}

TfmGetMoney::TfmGetMoney(QWidget *parent)
    : TSafePwdDialog(Confirmed, int(funds::MinCommission), QStringLiteral("提现金额"),
                     "rzdtSafePwd", QStringLiteral("提交申请"), parent)
{
    setObjectName(QStringLiteral("fmGetMoney"));
    setWindowTitle(QStringLiteral("提现申请"));
    userLabel = plainLabel("rzlblUser");
    alipayEdit = lineEdit("rzdtAlipay");
    form->addRow(QStringLiteral("用户名："), userLabel);
    form->addRow(QStringLiteral("支付宝帐号："), alipayEdit);
    form->addRow(QStringLiteral("提现金额："), amountBox);
    form->addRow(QStringLiteral("安全密码："), safePwdEdit);
}

QString TfmGetMoney::alipayAccount() const
{
    return alipayEdit->text();
}

QString TfmGetMoney::inputProblem() const
{
    return funds::withdrawalInputProblem(safePassword(), alipayAccount());
}

void TfmGetMoney::showEvent(QShowEvent *e)
{
    TSafePwdDialog::showEvent(e);
    // The account the request names, so the user sees whose commission goes.
    userLabel->setText(UserInfo.UserName);
}
