#include "frmToUser.h"

#include "app/MsgBox.h"
#include "funds/FundsRules.h"
#include "service/CodeUntil.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

QPointer<TfmToUser> fmToUser;

namespace {

QLineEdit *passwordEdit(const char *name)
{
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(QLineEdit::Password);
    return e;
}

// An amount field: whole yuan within its range, thousands grouped as shown.
QSpinBox *amountField(int minimum, int initial)
{
    auto *box = new QSpinBox;
    box->setObjectName(QStringLiteral("rznmrcdtMoney"));
    box->setRange(minimum, 99999);
    box->setValue(initial);
    box->setGroupSeparatorShown(true);
    return box;
}

QLabel *redNote(const QString &text, const char *name)
{
    auto *l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    l->setStyleSheet(QStringLiteral("color: red;"));
    l->setWordWrap(true);
    return l;
}

// Centred on the window that owns the dialog, as the dialogs of the shell are.
void centreOnOwner(QDialog *d)
{
    if (QWidget *owner = d->parentWidget() ? d->parentWidget()->window() : nullptr)
        d->move(owner->geometry().center() - d->rect().center());
}

} // namespace

TfmToUser::TfmToUser(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmToUser"));
    setWindowTitle(QStringLiteral("余额互转"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    balanceLabel = new QLabel;
    balanceLabel->setObjectName(QStringLiteral("rzlblMoney"));
    balanceLabel->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("当前余额："), balanceLabel);
    recipientEdit = new QLineEdit;
    recipientEdit->setObjectName(QStringLiteral("rzdtUser"));
    form->addRow(QStringLiteral("收款用户："), recipientEdit);
    amountBox = amountField(1, 1);
    form->addRow(QStringLiteral("转出金额："), amountBox);
    safePwdEdit = passwordEdit("rzdtPwd");
    form->addRow(QStringLiteral("安全密码："), safePwdEdit);
    // The verification-code row exists but is never shown.
    codeEdit = new QLineEdit;
    codeEdit->setObjectName(QStringLiteral("rzdtCode"));
    codeEdit->hide();
    outer->addLayout(form);
    submitButton = new QPushButton(QStringLiteral("提交"));
    submitButton->setObjectName(QStringLiteral("rzbtn1"));
    submitButton->setDefault(true);
    outer->addWidget(submitButton, 0, Qt::AlignHCenter);
    outer->addWidget(redNote(QStringLiteral("        请仔细核对收款用户账号，此操作不可逆，"
                                            "如遇到问题，请与管理员联系。"),
                             "rzlbl6"));
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(submitButton, &QPushButton::clicked, this, &TfmToUser::submit);
}

void TfmToUser::setBalance(const QString &money)
{
    balanceLabel->setText(money + QStringLiteral("元"));
}

QString TfmToUser::recipient() const
{
    return recipientEdit->text();
}

QString TfmToUser::amount() const
{
    return QString::number(amountBox->value());
}

QString TfmToUser::safePassword() const
{
    return safePwdEdit->text();
}

void TfmToUser::clearSafePassword()
{
    safePwdEdit->clear();
}

void TfmToUser::submit()
{
    // A second click that arrives after the dialog has closed must not
    // confirm a second transfer.
    if (!isVisible())
        return;
    // What is shown in the amount field is what goes, also while it is
    // still being typed.
    amountBox->interpretText();
    const QString problem = funds::transferInputProblem(safePassword(), recipient());
    if (!problem.isEmpty()) {
        AppMessageBox(problem);
        return;
    }
    done(Confirmed);
}

void TfmToUser::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    centreOnOwner(this);
}

TfmGetMoney::TfmGetMoney(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmGetMoney"));
    setWindowTitle(QStringLiteral("提现申请"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    userLabel = new QLabel;
    userLabel->setObjectName(QStringLiteral("rzlblUser"));
    userLabel->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("用户名："), userLabel);
    alipayEdit = new QLineEdit;
    alipayEdit->setObjectName(QStringLiteral("rzdtAlipay"));
    form->addRow(QStringLiteral("支付宝帐号："), alipayEdit);
    amountBox = amountField(int(funds::MinCommission), int(funds::MinCommission));
    form->addRow(QStringLiteral("提现金额："), amountBox);
    safePwdEdit = passwordEdit("rzdtSafePwd");
    form->addRow(QStringLiteral("安全密码："), safePwdEdit);
    outer->addLayout(form);
    submitButton = new QPushButton(QStringLiteral("提交申请"));
    submitButton->setObjectName(QStringLiteral("rzbtn1"));
    submitButton->setDefault(true);
    outer->addWidget(submitButton, 0, Qt::AlignHCenter);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(submitButton, &QPushButton::clicked, this, &TfmGetMoney::submit);
}

QString TfmGetMoney::alipayAccount() const
{
    return alipayEdit->text();
}

QString TfmGetMoney::amount() const
{
    return QString::number(amountBox->value());
}

QString TfmGetMoney::safePassword() const
{
    return safePwdEdit->text();
}

void TfmGetMoney::clearSafePassword()
{
    safePwdEdit->clear();
}

void TfmGetMoney::submit()
{
    if (!isVisible())
        return;
    amountBox->interpretText();
    const QString problem = funds::withdrawalInputProblem(safePassword(), alipayAccount());
    if (!problem.isEmpty()) {
        AppMessageBox(problem);
        return;
    }
    done(Confirmed);
}

void TfmGetMoney::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The account the request names, so the user sees whose commission goes.
    userLabel->setText(UserInfo.UserName);
    centreOnOwner(this);
}
