#include "RecoverPasswordDialog.h"

#include "gui/common/MessageBox.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

Tfrmforget *frmforget = nullptr;

Tfrmforget::Tfrmforget(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmforget"));
    setWindowTitle(QStringLiteral("找回密码"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto *form = new QFormLayout(this);
    userEdit = new QLineEdit;
    userEdit->setObjectName(QStringLiteral("rzdt1"));
    mailEdit = new QLineEdit;
    mailEdit->setObjectName(QStringLiteral("rzdt2"));
    okButton = new QPushButton(QStringLiteral("确定"));
    okButton->setObjectName(QStringLiteral("rzbtn1"));
    okButton->setDefault(true);
    form->addRow(QStringLiteral("用户名："), userEdit);
    form->addRow(QStringLiteral("邮    箱："), mailEdit);
    form->addRow(okButton);
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
    connect(okButton, &QPushButton::clicked, this, &Tfrmforget::checkAndAccept);
}

Tfrmforget::~Tfrmforget()
{
    if (frmforget == this)
        frmforget = nullptr;
}

void Tfrmforget::setUserName(const QString &name)
{
    userEdit->setText(name);
}

QString Tfrmforget::userName() const
{
    return userEdit->text();
}

QString Tfrmforget::mailAddress() const
{
    return mailEdit->text();
}

void Tfrmforget::checkAndAccept()
{
    if (userEdit->text().trimmed().size() < 6) {
        AppMessageBox(QStringLiteral("用户名不能为空或格式不正确！"));
        userEdit->setFocus();
        return;
    }
    if (!mailEdit->text().contains(QLatin1Char('@'))) {
        AppMessageBox(QStringLiteral("邮箱地址不正确或为空！"));
        mailEdit->setFocus();
        return;
    }
    done(Accepted);
}
