#include "RecoverPasswordDialog.h"

#include "gui/common/MessageBox.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

RecoverPasswordDialog *recoverPasswordDialog = nullptr;

RecoverPasswordDialog::RecoverPasswordDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("recoverPasswordDialog"));
    setWindowTitle(QStringLiteral("找回密码"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto *form = new QFormLayout(this);
    m_recoveryUserEdit = new QLineEdit;
    m_recoveryUserEdit->setObjectName(QStringLiteral("recoveryUserEdit"));
    m_mailEdit = new QLineEdit;
    m_mailEdit->setObjectName(QStringLiteral("mailEdit"));
    m_okButton = new QPushButton(QStringLiteral("确定"));
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    form->addRow(QStringLiteral("用户名："), m_recoveryUserEdit);
    form->addRow(QStringLiteral("邮    箱："), m_mailEdit);
    form->addRow(m_okButton);
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
    connect(m_okButton, &QPushButton::clicked, this, &RecoverPasswordDialog::checkAndAccept);
}

RecoverPasswordDialog::~RecoverPasswordDialog()
{
    if (recoverPasswordDialog == this)
        recoverPasswordDialog = nullptr;
}

void RecoverPasswordDialog::setUserName(const QString &name)
{
    m_recoveryUserEdit->setText(name);
}

QString RecoverPasswordDialog::userName() const
{
    return m_recoveryUserEdit->text();
}

QString RecoverPasswordDialog::mailAddress() const
{
    return m_mailEdit->text();
}

void RecoverPasswordDialog::checkAndAccept()
{
    if (m_recoveryUserEdit->text().trimmed().size() < 6) {
        showInformationBox(QStringLiteral("用户名不能为空或格式不正确！"));
        m_recoveryUserEdit->setFocus();
        return;
    }
    if (!m_mailEdit->text().contains(QLatin1Char('@'))) {
        showInformationBox(QStringLiteral("邮箱地址不正确或为空！"));
        m_mailEdit->setFocus();
        return;
    }
    done(Accepted);
}
