#include "ProxySettingsBox.h"

#include "core/service/HttpTransport.h"
#include "core/service/NetworkProxy.h"
#include "core/settings/ClientSettings.h"
#include "core/settings/ProxyPassword.h"
#include "gui/common/MessageBox.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

ProxySettingsBox::ProxySettingsBox(QWidget *parent) : QGroupBox(QStringLiteral("网络代理"), parent)
{
    setObjectName(QStringLiteral("proxyGroup"));
    auto *proxyGrid = new QGridLayout(this);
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
    connect(m_proxyModeCombo, &QComboBox::currentIndexChanged, this,
            &ProxySettingsBox::updateFields);
    connect(m_proxyPasswordEdit, &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });
    updateFields();
}

void ProxySettingsBox::showSettings(const ClientSettings &sys)
{
    const ProxySettings &proxy = sys.proxy;
    m_proxyModeCombo->setCurrentIndex(m_proxyModeCombo->findData(int(proxy.mode)));
    m_proxyHostEdit->setText(proxy.host);
    m_proxyPortEdit->setText(proxy.port > 0 ? QString::number(proxy.port) : QString());
    m_proxyUserEdit->setText(proxy.user);
    m_proxyPasswordEdit->setText(proxy.password);
    m_passwordEdited = false;
    // A password the keyring has not given (yet) is kept unless replaced.
    m_proxyPasswordEdit->setPlaceholderText(sys.proxyPasswordInKeyring && proxy.password.isEmpty()
                                                ? QStringLiteral("（已保存在系统密钥环）")
                                                : QString());
    updateFields();
}

void ProxySettingsBox::updateFields()
{
    const auto mode = ProxySettings::Mode(m_proxyModeCombo->currentData().toInt());
    const bool own = mode == ProxySettings::Mode::Http || mode == ProxySettings::Mode::Socks5;
    for (QLineEdit *edit : {m_proxyHostEdit, m_proxyPortEdit, m_proxyUserEdit, m_proxyPasswordEdit})
        edit->setEnabled(own);
}

bool ProxySettingsBox::check()
{
    const auto mode = ProxySettings::Mode(m_proxyModeCombo->currentData().toInt());
    if (mode != ProxySettings::Mode::Http && mode != ProxySettings::Mode::Socks5)
        return true;
    if (m_proxyHostEdit->text().trimmed().isEmpty()) {
        showTip(QStringLiteral("请填写代理服务器的地址和端口！"), true, 1000);
        m_proxyHostEdit->setFocus();
        return false;
    }
    // Taken apart as typed or pasted: "http://host:port", "[v6]", "host:port".
    QString host;
    int port = 0;
    if (!NetworkProxy::splitHostBox(m_proxyHostEdit->text(), &host, &port)) {
        showTip(QStringLiteral("代理服务器的地址无效，请填写主机名或 IP 地址！"), true, 1500);
        m_proxyHostEdit->setFocus();
        return false;
    }
    if (port == 0 && !m_proxyPortEdit->hasAcceptableInput()) {
        showTip(QStringLiteral("请填写代理服务器的地址和端口！"), true, 1000);
        m_proxyPortEdit->setFocus();
        return false;
    }
    // What is saved is shown.
    m_proxyHostEdit->setText(host);
    if (port > 0)
        m_proxyPortEdit->setText(QString::number(port));
    return true;
}

void ProxySettingsBox::fill(ClientSettings &next) const
{
    // Host, port and user are kept with the other modes, for a later switch back.
    ProxySettings &proxy = next.proxy;
    proxy.mode = ProxySettings::Mode(m_proxyModeCombo->currentData().toInt());
    // Taken apart by check() for a proxy of the user's; kept as typed otherwise.
    QString host;
    int port = 0;
    proxy.host = NetworkProxy::splitHostBox(m_proxyHostEdit->text(), &host, &port)
                     ? host
                     : m_proxyHostEdit->text().trimmed();
    proxy.port = m_proxyPortEdit->hasAcceptableInput() ? m_proxyPortEdit->text().toInt() : 0;
    // As the next start reads it back, and as the keyring's key has it.
    proxy.user = m_proxyUserEdit->text().trimmed();
    proxy.password = m_proxyPasswordEdit->text();
    proxy.proxyResolvesNames = true;
}

bool ProxySettingsBox::passwordUnread(const ClientSettings &before) const
{
    return before.proxyPasswordInKeyring && before.proxy.password.isEmpty() && !m_passwordEdited;
}

bool saveClientSettings(const ClientSettings &before, ClientSettings &next, bool passwordUnread,
                        QPushButton *saveButton)
{
    // The keyring steps wait in a local event loop: the button stays off
    // meanwhile, so no second save starts.
    saveButton->setEnabled(false);
    const auto enable = qScopeGuard([saveButton] { saveButton->setEnabled(true); });
    SecretStore store;
    const ProxyPassword::Pending pending =
        ProxyPassword::prepare(store, before, next, passwordUnread);
    // Applied only once they are in the file, so the tasks never run with
    // settings the next start would not have; the keyring lets go of the
    // old entry only then.
    const bool saved = saveSettings(clientCfgPath(), currentUser, next);
    ProxyPassword::finish(store, pending, saved);
    if (!saved) {
        showMessageBox(QStringLiteral("参数保存失败，无法写入配置文件：") +
                           QDir::toNativeSeparators(clientCfgPath()),
                       QStringLiteral("提示"), MessageKind::Error);
        return false;
    }
    if (clientSettings)
        *clientSettings = next;
    HttpTransport::instance()->setProxy(next.proxy);
    return true;
}

ProxyDialog::ProxyDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("proxyDialog"));
    setWindowTitle(QStringLiteral("网络代理"));
    auto *outer = new QVBoxLayout(this);
    m_proxyGroup = new ProxySettingsBox;
    outer->addWidget(m_proxyGroup);
    auto *buttons = new QHBoxLayout;
    m_saveButton = new QPushButton(QStringLiteral("保  存"));
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("取  消"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_cancelButton);
    outer->addLayout(buttons);
    if (clientSettings)
        m_proxyGroup->showSettings(*clientSettings);
    connect(m_saveButton, &QPushButton::clicked, this, &ProxyDialog::save);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ProxyDialog::save()
{
    // The keyring steps wait in a local event loop: no second save meanwhile.
    if (!m_saveButton->isEnabled() || !m_proxyGroup->check())
        return;
    const ClientSettings before = clientSettings ? *clientSettings : ClientSettings();
    ClientSettings next = before;
    m_proxyGroup->fill(next);
    const bool saved =
        saveClientSettings(before, next, m_proxyGroup->passwordUnread(before), m_saveButton);
    if (saved)
        accept();
}
