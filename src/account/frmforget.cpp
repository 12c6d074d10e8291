#include "frmforget.h"

#include "app/MsgBox.h"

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
    rzdt1 = new QLineEdit;
    rzdt1->setObjectName(QStringLiteral("rzdt1"));
    rzdt2 = new QLineEdit;
    rzdt2->setObjectName(QStringLiteral("rzdt2"));
    rzbtn1 = new QPushButton(QStringLiteral("确定"));
    rzbtn1->setObjectName(QStringLiteral("rzbtn1"));
    rzbtn1->setDefault(true);
    form->addRow(QStringLiteral("用户名："), rzdt1);
    form->addRow(QStringLiteral("邮    箱："), rzdt2);
    form->addRow(rzbtn1);
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
    connect(rzbtn1, &QPushButton::clicked, this, &Tfrmforget::rzbtn1Click);
}

// Clears the shared pointer if it refers to this dialog, so that code testing it for null creates
// a new one and does not use a deleted object.
Tfrmforget::~Tfrmforget()
{
    if (frmforget == this)
        frmforget = nullptr;
}

void Tfrmforget::rzbtn1Click()
{
    if (rzdt1->text().trimmed().size() < 6) {
        AppMessageBox(QStringLiteral("用户名不能为空或格式不正确！"));
        rzdt1->setFocus();
        return;
    }
    if (!rzdt2->text().contains(QLatin1Char('@'))) {
        AppMessageBox(QStringLiteral("邮箱地址不正确或为空！"));
        rzdt2->setFocus();
        return;
    }
    done(Accepted);
}
