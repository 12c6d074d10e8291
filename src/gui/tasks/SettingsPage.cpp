#include "SettingsPage.h"

#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"
#include "core/settings/ClientSettings.h"
#include "ExtractionTestDialog.h"
#include "core/tasks/CodeRules.h"

#include <QCheckBox>
#include <QDir>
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
    auto *intervalGroup = new QGroupBox(QStringLiteral("参数设置"));
    intervalGroup->setObjectName(QStringLiteral("GroupBox1"));
    auto *r1 = new QHBoxLayout(intervalGroup);
    auto *intervalLabel = new QLabel(QStringLiteral("自动获取验证码间隔时间："));
    intervalLabel->setObjectName(QStringLiteral("Label1"));
    r1->addWidget(intervalLabel);
    intervalBox = new IntervalSpinBox;
    intervalBox->setObjectName(QStringLiteral("UpDown1"));
    intervalBox->setRange(TSysInfo::MinCodeTime, TSysInfo::MaxCodeTime);
    intervalBox->setValue(1);
    intervalEdit = intervalBox->findChild<QLineEdit *>();
    intervalEdit->setObjectName(QStringLiteral("edttime"));
    intervalEdit->setMaxLength(2);
    r1->addWidget(intervalBox);
    auto *secondsLabel = new QLabel(QStringLiteral("(秒)"));
    secondsLabel->setObjectName(QStringLiteral("Label4"));
    r1->addWidget(secondsLabel);
    r1->addStretch();
    outer->addWidget(intervalGroup);

    auto *extractionGroup = new QGroupBox(QStringLiteral("提取验证码设置"));
    extractionGroup->setObjectName(QStringLiteral("GroupBox2"));
    auto *g = new QGridLayout(extractionGroup);
    autoExtractCheck = new QCheckBox(QStringLiteral("自动提取验证码"));
    autoExtractCheck->setObjectName(QStringLiteral("chkcode"));
    g->addWidget(autoExtractCheck, 0, 0, 1, 2);
    smartCheck = new QCheckBox(QStringLiteral("智能提取"));
    smartCheck->setObjectName(QStringLiteral("chksmart"));
    smartCheck->setToolTip(
        QStringLiteral("不依赖关键词识别短信中的验证码（中英文均可）；识别不到时仍按关键词提取"));
    g->addWidget(smartCheck, 0, 2);
    auto *typeLabel = new QLabel(QStringLiteral("验证码类型："));
    typeLabel->setObjectName(QStringLiteral("Label2"));
    g->addWidget(typeLabel, 1, 0);
    digitsOnlyRadio = new QRadioButton(QStringLiteral("仅数字"));
    digitsOnlyRadio->setObjectName(QStringLiteral("rbnum"));
    digitsOnlyRadio->setChecked(true);
    digitsOrLettersRadio = new QRadioButton(QStringLiteral("数字或字母"));
    digitsOrLettersRadio->setObjectName(QStringLiteral("rbnz"));
    g->addWidget(digitsOnlyRadio, 1, 1);
    g->addWidget(digitsOrLettersRadio, 1, 2);
    keywordTitle = new QLabel(QStringLiteral("提取以下关键词附近的数字"));
    keywordTitle->setObjectName(QStringLiteral("lbltitle"));
    g->addWidget(keywordTitle, 2, 0, 1, 3);
    auto *hint = new QLabel(QStringLiteral("提示：多个关键字之间用英文逗号“,”隔开"));
    hint->setObjectName(QStringLiteral("Label3"));
    hint->setStyleSheet(UiColours::textStyle(UiColours::link()));
    g->addWidget(hint, 3, 0, 1, 3);
    keywordEdit = new QLineEdit;
    keywordEdit->setObjectName(QStringLiteral("edtselkey"));
    keywordEdit->setPlaceholderText(QStringLiteral("请输入提取关键词"));
    g->addWidget(keywordEdit, 4, 0, 1, 3);
    outer->addWidget(extractionGroup);

    auto *alertGroup = new QGroupBox(QStringLiteral("验证码到达提醒"));
    alertGroup->setObjectName(QStringLiteral("GroupBox3"));
    auto *alertRow = new QHBoxLayout(alertGroup);
    notifyCheck = new QCheckBox(QStringLiteral("桌面通知"));
    notifyCheck->setObjectName(QStringLiteral("chknotify"));
    soundCheck = new QCheckBox(QStringLiteral("提示音"));
    soundCheck->setObjectName(QStringLiteral("chksound"));
    autoCopyCheck = new QCheckBox(QStringLiteral("自动复制验证码"));
    autoCopyCheck->setObjectName(QStringLiteral("chkautocopy"));
    alertRow->addWidget(notifyCheck);
    alertRow->addWidget(soundCheck);
    alertRow->addWidget(autoCopyCheck);
    alertRow->addStretch();
    outer->addWidget(alertGroup);

    auto *buttons = new QHBoxLayout;
    testButton = new QPushButton(QStringLiteral("测试设置"));
    testButton->setObjectName(QStringLiteral("Button3"));
    saveButton = new QPushButton(QStringLiteral("保  存"));
    saveButton->setObjectName(QStringLiteral("Button1"));
    closeButton = new QPushButton(QStringLiteral("关  闭"));
    closeButton->setObjectName(QStringLiteral("Button2"));
    closeButton->setMinimumWidth(65);
    buttons->addWidget(testButton);
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);
    outer->addLayout(buttons);
    outer->addStretch();

    connect(digitsOnlyRadio, &QRadioButton::toggled, this, [this](bool on) {
        keywordTitle->setText(on ? QStringLiteral("提取以下关键词附近的数字")
                                 : QStringLiteral("提取以下关键词附近的数字或字母"));
    });
    connect(saveButton, &QPushButton::clicked, this, &Tfmpara::save);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(testButton, &QPushButton::clicked, this, &Tfmpara::openExtractionTest);
    loadFromSysInfo();
}

void Tfmpara::loadFromSysInfo()
{
    if (!SysInfo)
        return;
    intervalBox->setValue(SysInfo->GetCodeTime());
    autoExtractCheck->setChecked(SysInfo->AutoGetCode);
    (SysInfo->CodeType == 0 ? digitsOnlyRadio : digitsOrLettersRadio)->setChecked(true);
    keywordEdit->setText(SysInfo->GetKey());
    smartCheck->setChecked(SysInfo->SmartCode);
    notifyCheck->setChecked(SysInfo->NotifyCode);
    soundCheck->setChecked(SysInfo->NotifySound);
    autoCopyCheck->setChecked(SysInfo->AutoCopyCode);
}

bool Tfmpara::keywordsMissing()
{
    if (!keywordEdit->text().trimmed().isEmpty())
        return false;
    ShowTip(QStringLiteral("关键词不能为空！"), true, 1000);
    keywordEdit->setFocus();
    return true;
}

void Tfmpara::save()
{
    if (autoExtractCheck->isChecked() && keywordsMissing())
        return;
    TSysInfo next = SysInfo ? *SysInfo : TSysInfo();
    next.setGetCodeTime(intervalBox->value());
    next.AutoGetCode = autoExtractCheck->isChecked();
    next.CodeType = digitsOnlyRadio->isChecked() ? 0 : 1;
    next.SmartCode = smartCheck->isChecked();
    next.NotifyCode = notifyCheck->isChecked();
    next.NotifySound = soundCheck->isChecked();
    next.AutoCopyCode = autoCopyCheck->isChecked();
    // An empty keyword text (extraction off) keeps the keywords in force.
    if (!keywordEdit->text().trimmed().isEmpty())
        next.setGetKey(keywordEdit->text().trimmed());
    // Applied only once they are in the file, so the tasks never run with
    // settings the next start would not have.
    if (!SavePara(ClientCfgPath(), UserInfo, next)) {
        ShowMsg(QStringLiteral("参数保存失败，无法写入配置文件：") +
                    QDir::toNativeSeparators(ClientCfgPath()),
                QStringLiteral("提示"), MsgKind::Error);
        return;
    }
    if (SysInfo)
        *SysInfo = next;
    emit settingsSaved();
    close();
}

void Tfmpara::openExtractionTest()
{
    if (keywordsMissing())
        return;
    auto *test = new Tfmsmstest(this);
    test->setAttribute(Qt::WA_DeleteOnClose);
    test->KeyStr = keywordEdit->text().trimmed();
    test->KeyType = digitsOnlyRadio->isChecked() ? 0 : 1;
    test->setKeySmart(smartCheck->isChecked());
    test->show();
}
