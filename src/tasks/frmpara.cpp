#include "frmpara.h"

#include "app/FrmMain.h"
#include "app/MsgBox.h"
#include "tasks/frmsmstest.h"
#include "tasks/structutil.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The interval field takes digits only: a plain spin box would also let a
// sign through ("+5").
class IntervalSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString &input, int &pos) const override
    {
        for (const QChar c : input)
            if (c < u'0' || c > u'9')
                return QValidator::Invalid;
        return QSpinBox::validate(input, pos);
    }
};

} // namespace

Tfmpara::Tfmpara(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmpara"));
    setWindowTitle(QStringLiteral("参数设置"));

    auto *outer = new QVBoxLayout(this);
    auto *box1 = new QGroupBox(QStringLiteral("参数设置"));
    box1->setObjectName(QStringLiteral("GroupBox1"));
    auto *r1 = new QHBoxLayout(box1);
    r1->addWidget(new QLabel(QStringLiteral("自动获取验证码间隔时间：")));
    UpDown1 = new IntervalSpinBox;
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setRange(TSysInfo::MinCodeTime, TSysInfo::MaxCodeTime);
    UpDown1->setValue(1);
    edttime = UpDown1->findChild<QLineEdit *>();
    edttime->setObjectName(QStringLiteral("edttime"));
    edttime->setMaxLength(2);
    r1->addWidget(UpDown1);
    r1->addWidget(new QLabel(QStringLiteral("(秒)")));
    r1->addStretch();
    outer->addWidget(box1);

    auto *box2 = new QGroupBox(QStringLiteral("提取验证码设置"));
    box2->setObjectName(QStringLiteral("GroupBox2"));
    auto *g = new QGridLayout(box2);
    chkcode = new QCheckBox(QStringLiteral("自动提取验证码"));
    chkcode->setObjectName(QStringLiteral("chkcode"));
    g->addWidget(chkcode, 0, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("验证码类型：")), 1, 0);
    rbnum = new QRadioButton(QStringLiteral("仅数字"));
    rbnum->setObjectName(QStringLiteral("rbnum"));
    rbnum->setChecked(true);
    rbnz = new QRadioButton(QStringLiteral("数字或字母"));
    rbnz->setObjectName(QStringLiteral("rbnz"));
    g->addWidget(rbnum, 1, 1);
    g->addWidget(rbnz, 1, 2);
    lbltitle = new QLabel(QStringLiteral("提取以下关键词附近的数字"));
    lbltitle->setObjectName(QStringLiteral("lbltitle"));
    g->addWidget(lbltitle, 2, 0, 1, 3);
    auto *hint = new QLabel(QStringLiteral("提示：多个关键字之间用英文逗号“,”隔开"));
    hint->setStyleSheet(QStringLiteral("color: blue;"));
    g->addWidget(hint, 3, 0, 1, 3);
    edtselkey = new QLineEdit;
    edtselkey->setObjectName(QStringLiteral("edtselkey"));
    edtselkey->setPlaceholderText(QStringLiteral("请输入提取关键词"));
    g->addWidget(edtselkey, 4, 0, 1, 3);
    outer->addWidget(box2);

    auto *buttons = new QHBoxLayout;
    Button3 = new QPushButton(QStringLiteral("测试设置"));
    Button3->setObjectName(QStringLiteral("Button3"));
    Button1 = new QPushButton(QStringLiteral("保  存"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("关  闭"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setMinimumWidth(65);
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    outer->addLayout(buttons);
    outer->addStretch();

    connect(rbnum, &QRadioButton::toggled, this, [this](bool on) {
        lbltitle->setText(on ? QStringLiteral("提取以下关键词附近的数字")
                             : QStringLiteral("提取以下关键词附近的数字或字母"));
    });
    connect(Button1, &QPushButton::clicked, this, &Tfmpara::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);
    connect(Button3, &QPushButton::clicked, this, &Tfmpara::Button3Click);
    loadFromSysInfo();
}

void Tfmpara::loadFromSysInfo()
{
    if (!SysInfo)
        return;
    UpDown1->setValue(SysInfo->GetCodeTime());
    chkcode->setChecked(SysInfo->AutoGetCode);
    (SysInfo->CodeType == 0 ? rbnum : rbnz)->setChecked(true);
    edtselkey->setText(SysInfo->GetKey());
}

bool Tfmpara::keywordsMissing()
{
    if (!edtselkey->text().trimmed().isEmpty())
        return false;
    ShowTip(QStringLiteral("关键词不能为空！"), true, 1000);
    edtselkey->setFocus();
    return true;
}

void Tfmpara::Button1Click()
{
    if (chkcode->isChecked() && keywordsMissing())
        return;
    if (SysInfo) {
        SysInfo->setGetCodeTime(UpDown1->value());
        SysInfo->AutoGetCode = chkcode->isChecked();
        SysInfo->CodeType = rbnum->isChecked() ? 0 : 1;
        // An empty keyword text (extraction off) keeps the keywords in force.
        if (!edtselkey->text().trimmed().isEmpty())
            SysInfo->setGetKey(edtselkey->text().trimmed());
    }
    if (fmMain)
        fmMain->SavePara();
    emit saved();
    close();
}

void Tfmpara::Button3Click()
{
    if (keywordsMissing())
        return;
    auto *test = new Tfmsmstest(this);
    test->setAttribute(Qt::WA_DeleteOnClose);
    test->KeyStr = edtselkey->text().trimmed();
    test->KeyType = rbnum->isChecked() ? 0 : 1;
    test->show();
}
