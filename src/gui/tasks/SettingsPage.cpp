#include "SettingsPage.h"

#include "ExtractionTestDialog.h"
#include "core/service/HttpTransport.h"
#include "core/service/NetworkProxy.h"
#include "core/settings/ClientSettings.h"
#include "core/settings/ProxyPassword.h"
#include "core/tasks/CodeRules.h"
#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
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

    auto *proxyGroup = new QGroupBox(QStringLiteral("网络代理"));
    proxyGroup->setObjectName(QStringLiteral("proxyGroup"));
    auto *proxyGrid = new QGridLayout(proxyGroup);
    m_proxyModeCombo = new QComboBox;
    m_proxyModeCombo->setObjectName(QStringLiteral("proxyModeCombo"));
    m_proxyModeCombo->addItem(QStringLiteral("不使用代理"), int(ProxySettings::Mode::None));
    m_proxyModeCombo->addItem(QStringLiteral("使用系统代理"), int(ProxySettings::Mode::System));
    m_proxyModeCombo->addItem(QStringLiteral("HTTP"), int(ProxySettings::Mode::Http));
    m_proxyModeCombo->addItem(QStringLiteral("SOCKS5"), int(ProxySettings::Mode::Socks5));
    m_proxyModeCombo->setToolTip(
        QStringLiteral("系统代理：环境变量 http_proxy、https_proxy、all_proxy、no_proxy，"
                       "或桌面的网络代理设置"));
    auto *proxyModeLabel = new QLabel(QStringLiteral("代理方式："));
    proxyModeLabel->setObjectName(QStringLiteral("proxyModeLabel"));
    proxyGrid->addWidget(proxyModeLabel, 0, 0);
    proxyGrid->addWidget(m_proxyModeCombo, 0, 1, 1, 3);
    auto addField = [proxyGrid](QLineEdit *&edit, const char *name, const QString &label, int row,
                                int column) {
        auto *caption = new QLabel(label);
        caption->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
        edit = new QLineEdit;
        edit->setObjectName(QLatin1String(name) + QStringLiteral("Edit"));
        caption->setBuddy(edit);
        proxyGrid->addWidget(caption, row, column);
        proxyGrid->addWidget(edit, row, column + 1);
    };
    addField(m_proxyHostEdit, "proxyHost", QStringLiteral("服务器："), 1, 0);
    addField(m_proxyPortEdit, "proxyPort", QStringLiteral("端口："), 1, 2);
    addField(m_proxyUserEdit, "proxyUser", QStringLiteral("用户名："), 2, 0);
    addField(m_proxyPasswordEdit, "proxyPassword", QStringLiteral("密码："), 2, 2);
    m_proxyPortEdit->setValidator(new QIntValidator(1, 65535, m_proxyPortEdit));
    m_proxyPortEdit->setMaxLength(5);
    m_proxyPasswordEdit->setEchoMode(QLineEdit::Password);
    outer->addWidget(proxyGroup);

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
    connect(m_proxyModeCombo, &QComboBox::currentIndexChanged, this,
            &SettingsPage::updateProxyFields);
    connect(m_proxyPasswordEdit, &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });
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
    const ProxySettings &proxy = clientSettings->proxy;
    m_proxyModeCombo->setCurrentIndex(m_proxyModeCombo->findData(int(proxy.mode)));
    m_proxyHostEdit->setText(proxy.host);
    m_proxyPortEdit->setText(proxy.port > 0 ? QString::number(proxy.port) : QString());
    m_proxyUserEdit->setText(proxy.user);
    m_proxyPasswordEdit->setText(proxy.password);
    m_passwordEdited = false;
    // A password the keyring has not given (yet) is kept unless replaced.
    m_proxyPasswordEdit->setPlaceholderText(clientSettings->proxyPasswordInKeyring &&
                                                    proxy.password.isEmpty()
                                                ? QStringLiteral("（已保存在系统密钥环）")
                                                : QString());
    updateProxyFields();
}

void SettingsPage::updateProxyFields()
{
    const auto mode = ProxySettings::Mode(m_proxyModeCombo->currentData().toInt());
    const bool own = mode == ProxySettings::Mode::Http || mode == ProxySettings::Mode::Socks5;
    for (QLineEdit *edit : {m_proxyHostEdit, m_proxyPortEdit, m_proxyUserEdit, m_proxyPasswordEdit})
        edit->setEnabled(own);
}

bool SettingsPage::proxyMissing()
{
    const auto mode = ProxySettings::Mode(m_proxyModeCombo->currentData().toInt());
    if (mode != ProxySettings::Mode::Http && mode != ProxySettings::Mode::Socks5)
        return false;
    if (m_proxyHostEdit->text().trimmed().isEmpty()) {
        showTip(QStringLiteral("请填写代理服务器的地址和端口！"), true, 1000);
        m_proxyHostEdit->setFocus();
        return true;
    }
    // Taken apart as typed or pasted: "http://host:port", "[v6]", "host:port".
    QString host;
    int port = 0;
    if (!NetworkProxy::splitHostBox(m_proxyHostEdit->text(), &host, &port)) {
        showTip(QStringLiteral("代理服务器的地址无效，请填写主机名或 IP 地址！"), true, 1500);
        m_proxyHostEdit->setFocus();
        return true;
    }
    if (port == 0 && !m_proxyPortEdit->hasAcceptableInput()) {
        showTip(QStringLiteral("请填写代理服务器的地址和端口！"), true, 1000);
        m_proxyPortEdit->setFocus();
        return true;
    }
    // What is saved is shown.
    m_proxyHostEdit->setText(host);
    if (port > 0)
        m_proxyPortEdit->setText(QString::number(port));
    return false;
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
    if (m_saving)
        return;
    if (m_autoExtractCheck->isChecked() && keywordsMissing())
        return;
    if (proxyMissing())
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
    // Host, port and user are kept with the other modes, for a later switch back.
    ProxySettings &proxy = next.proxy;
    proxy.mode = ProxySettings::Mode(m_proxyModeCombo->currentData().toInt());
    {
        // Checked above for a proxy of the user's; kept as typed otherwise.
        QString host;
        int port = 0;
        proxy.host = NetworkProxy::splitHostBox(m_proxyHostEdit->text(), &host, &port)
                         ? host
                         : m_proxyHostEdit->text().trimmed();
    }
    proxy.port = m_proxyPortEdit->hasAcceptableInput() ? m_proxyPortEdit->text().toInt() : 0;
    // As the next start reads it back, and as the keyring's key has it.
    proxy.user = m_proxyUserEdit->text().trimmed();
    proxy.password = m_proxyPasswordEdit->text();
    proxy.proxyResolvesNames = true;
    const bool passwordUnread =
        before.proxyPasswordInKeyring && before.proxy.password.isEmpty() && !m_passwordEdited;
    m_saving = true;
    m_saveButton->setEnabled(false);
    SecretStore store;
    const ProxyPassword::Pending pending =
        ProxyPassword::prepare(store, before, next, passwordUnread);
    // Applied only once they are in the file, so the tasks never run with
    // settings the next start would not have; the keyring lets go of the
    // old entry only then.
    const bool saved = saveSettings(clientCfgPath(), currentUser, next);
    ProxyPassword::finish(store, pending, saved);
    m_saving = false;
    m_saveButton->setEnabled(true);
    if (!saved) {
        showMessageBox(QStringLiteral("参数保存失败，无法写入配置文件：") +
                           QDir::toNativeSeparators(clientCfgPath()),
                       QStringLiteral("提示"), MessageKind::Error);
        return;
    }
    if (clientSettings)
        *clientSettings = next;
    HttpTransport::instance()->setProxy(next.proxy);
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
