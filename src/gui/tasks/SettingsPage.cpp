#include "SettingsPage.h"

#include "ExtractionTestDialog.h"
#include "ProxySettingsBox.h"
#include "core/settings/ClientSettings.h"
#include "core/tasks/CodeRules.h"
#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"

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

SettingsPage::SettingsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsPage"));
    setWindowTitle(QStringLiteral("参数设置"));

    auto *outer = new QVBoxLayout(this);
    auto *intervalGroup = new QGroupBox(QStringLiteral("参数设置"));
    intervalGroup->setObjectName(QStringLiteral("intervalGroup"));
    auto *intervalRow = new QHBoxLayout(intervalGroup);
    auto *intervalLabel = new QLabel(QStringLiteral("自动获取验证码间隔时间："));
    intervalLabel->setObjectName(QStringLiteral("intervalLabel"));
    intervalRow->addWidget(intervalLabel);
    m_intervalSpin = new IntervalSpinBox;
    m_intervalSpin->setObjectName(QStringLiteral("intervalSpin"));
    m_intervalSpin->setRange(ClientSettings::MinPollInterval, ClientSettings::MaxPollInterval);
    m_intervalSpin->setValue(1);
    m_intervalEdit = m_intervalSpin->findChild<QLineEdit *>();
    m_intervalEdit->setObjectName(QStringLiteral("intervalEdit"));
    m_intervalEdit->setMaxLength(2);
    intervalRow->addWidget(m_intervalSpin);
    auto *secondsLabel = new QLabel(QStringLiteral("(秒)"));
    secondsLabel->setObjectName(QStringLiteral("secondsLabel"));
    intervalRow->addWidget(secondsLabel);
    intervalRow->addStretch();
    outer->addWidget(intervalGroup);

    auto *extractionGroup = new QGroupBox(QStringLiteral("提取验证码设置"));
    extractionGroup->setObjectName(QStringLiteral("extractionGroup"));
    auto *extractionGrid = new QGridLayout(extractionGroup);
    m_autoExtractCheck = new QCheckBox(QStringLiteral("自动提取验证码"));
    m_autoExtractCheck->setObjectName(QStringLiteral("autoExtractCheck"));
    extractionGrid->addWidget(m_autoExtractCheck, 0, 0, 1, 2);
    m_smartCheck = new QCheckBox(QStringLiteral("智能提取"));
    m_smartCheck->setObjectName(QStringLiteral("smartCheck"));
    m_smartCheck->setToolTip(
        QStringLiteral("不依赖关键词识别短信中的验证码（中英文均可）；识别不到时仍按关键词提取"));
    extractionGrid->addWidget(m_smartCheck, 0, 2);
    auto *typeLabel = new QLabel(QStringLiteral("验证码类型："));
    typeLabel->setObjectName(QStringLiteral("typeLabel"));
    extractionGrid->addWidget(typeLabel, 1, 0);
    m_digitsOnlyRadio = new QRadioButton(QStringLiteral("仅数字"));
    m_digitsOnlyRadio->setObjectName(QStringLiteral("digitsOnlyRadio"));
    m_digitsOnlyRadio->setChecked(true);
    m_digitsOrLettersRadio = new QRadioButton(QStringLiteral("数字或字母"));
    m_digitsOrLettersRadio->setObjectName(QStringLiteral("digitsOrLettersRadio"));
    extractionGrid->addWidget(m_digitsOnlyRadio, 1, 1);
    extractionGrid->addWidget(m_digitsOrLettersRadio, 1, 2);
    m_keywordLabel = new QLabel(QStringLiteral("提取以下关键词附近的数字"));
    m_keywordLabel->setObjectName(QStringLiteral("keywordLabel"));
    extractionGrid->addWidget(m_keywordLabel, 2, 0, 1, 3);
    auto *hintLabel = new QLabel(QStringLiteral("提示：多个关键字之间用英文逗号“,”隔开"));
    hintLabel->setObjectName(QStringLiteral("hintLabel"));
    hintLabel->setStyleSheet(UiColours::textStyle(UiColours::link()));
    extractionGrid->addWidget(hintLabel, 3, 0, 1, 3);
    m_keywordEdit = new QLineEdit;
    m_keywordEdit->setObjectName(QStringLiteral("keywordEdit"));
    m_keywordEdit->setPlaceholderText(QStringLiteral("请输入提取关键词"));
    extractionGrid->addWidget(m_keywordEdit, 4, 0, 1, 3);
    outer->addWidget(extractionGroup);

    auto *alertGroup = new QGroupBox(QStringLiteral("验证码到达提醒"));
    alertGroup->setObjectName(QStringLiteral("alertGroup"));
    auto *alertRow = new QHBoxLayout(alertGroup);
    m_notifyCheck = new QCheckBox(QStringLiteral("桌面通知"));
    m_notifyCheck->setObjectName(QStringLiteral("notifyCheck"));
    m_soundCheck = new QCheckBox(QStringLiteral("提示音"));
    m_soundCheck->setObjectName(QStringLiteral("soundCheck"));
    m_autoCopyCheck = new QCheckBox(QStringLiteral("自动复制验证码"));
    m_autoCopyCheck->setObjectName(QStringLiteral("autoCopyCheck"));
    alertRow->addWidget(m_notifyCheck);
    alertRow->addWidget(m_soundCheck);
    alertRow->addWidget(m_autoCopyCheck);
    alertRow->addStretch();
    outer->addWidget(alertGroup);

    m_proxyGroup = new ProxySettingsBox;
    outer->addWidget(m_proxyGroup);

    auto *buttons = new QHBoxLayout;
    m_testButton = new QPushButton(QStringLiteral("测试设置"));
    m_testButton->setObjectName(QStringLiteral("testButton"));
    m_saveButton = new QPushButton(QStringLiteral("保  存"));
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_closeButton = new QPushButton(QStringLiteral("关  闭"));
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setMinimumWidth(65);
    buttons->addWidget(m_testButton);
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_closeButton);
    outer->addLayout(buttons);
    outer->addStretch();

    connect(m_digitsOnlyRadio, &QRadioButton::toggled, this, [this](bool on) {
        m_keywordLabel->setText(on ? QStringLiteral("提取以下关键词附近的数字")
                                   : QStringLiteral("提取以下关键词附近的数字或字母"));
    });
    connect(m_saveButton, &QPushButton::clicked, this, &SettingsPage::save);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_testButton, &QPushButton::clicked, this, &SettingsPage::openExtractionTest);
    showCurrentSettings();
}

void SettingsPage::showCurrentSettings()
{
    if (!clientSettings)
        return;
    m_intervalSpin->setValue(clientSettings->pollInterval());
    m_autoExtractCheck->setChecked(clientSettings->autoExtractCode);
    (clientSettings->codeType == 0 ? m_digitsOnlyRadio : m_digitsOrLettersRadio)->setChecked(true);
    m_keywordEdit->setText(clientSettings->keywordText());
    m_smartCheck->setChecked(clientSettings->smartExtraction);
    m_notifyCheck->setChecked(clientSettings->desktopNotification);
    m_soundCheck->setChecked(clientSettings->notificationSound);
    m_autoCopyCheck->setChecked(clientSettings->autoCopyCode);
    m_proxyGroup->showSettings(*clientSettings);
}

bool SettingsPage::keywordsMissing()
{
    if (!m_keywordEdit->text().trimmed().isEmpty())
        return false;
    showTip(QStringLiteral("关键词不能为空！"), true, 1000);
    m_keywordEdit->setFocus();
    return true;
}

void SettingsPage::save()
{
    // The keyring steps below wait in a local event loop: no second save
    // may start meanwhile.
    if (!m_saveButton->isEnabled())
        return;
    if (m_autoExtractCheck->isChecked() && keywordsMissing())
        return;
    if (!m_proxyGroup->check())
        return;
    const ClientSettings before = clientSettings ? *clientSettings : ClientSettings();
    ClientSettings next = before;
    next.setPollInterval(m_intervalSpin->value());
    next.autoExtractCode = m_autoExtractCheck->isChecked();
    next.codeType = m_digitsOnlyRadio->isChecked() ? 0 : 1;
    next.smartExtraction = m_smartCheck->isChecked();
    next.desktopNotification = m_notifyCheck->isChecked();
    next.notificationSound = m_soundCheck->isChecked();
    next.autoCopyCode = m_autoCopyCheck->isChecked();
    // An empty keyword text (extraction off) keeps the keywords in force.
    if (!m_keywordEdit->text().trimmed().isEmpty())
        next.setKeywordText(m_keywordEdit->text().trimmed());
    m_proxyGroup->fill(next);
    const bool saved =
        saveClientSettings(before, next, m_proxyGroup->passwordUnread(before), m_saveButton);
    if (!saved)
        return;
    emit settingsSaved();
    close();
}

void SettingsPage::openExtractionTest()
{
    if (keywordsMissing())
        return;
    auto *test = new ExtractionTestDialog(this);
    test->setAttribute(Qt::WA_DeleteOnClose);
    test->keywords = m_keywordEdit->text().trimmed();
    test->codeType = m_digitsOnlyRadio->isChecked() ? 0 : 1;
    test->setSmartExtraction(m_smartCheck->isChecked());
    test->show();
}
