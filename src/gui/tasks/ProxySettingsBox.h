#pragma once

#include <QDialog>
#include <QGroupBox>

class ClientSettings;
class QComboBox;
class QLineEdit;
class QPushButton;

// The 网络代理 group: mode, host, port, user and password of the proxy.
// The settings page has it, and so has the login window's proxy dialog
// (参数设置 is only reachable once logged in).
class ProxySettingsBox : public QGroupBox {
    Q_OBJECT
public:
    explicit ProxySettingsBox(QWidget *parent = nullptr);

    // Shows the proxy `sys` has.
    void showSettings(const ClientSettings &sys);
    // False, with a tip and the field in focus, when a proxy of the user's
    // is chosen without a usable host and port. Puts the host taken apart
    // ("http://", "[v6]", "host:port") back into the boxes.
    bool check();
    // What is typed, into next.proxy.
    void fill(ClientSettings &next) const;
    // The keyring holds a password the start never read and the user typed
    // none: it stays where it is.
    bool passwordUnread(const ClientSettings &before) const;

private:
    // Host, port, user and password apply to a proxy of the user's only.
    void updateFields();

    QComboBox *m_proxyModeCombo = nullptr; // item data: ProxySettings::Mode
    QLineEdit *m_proxyHostEdit = nullptr;
    QLineEdit *m_proxyPortEdit = nullptr;
    QLineEdit *m_proxyUserEdit = nullptr;
    QLineEdit *m_proxyPasswordEdit = nullptr;
    // The user typed in the password box since the settings were shown.
    bool m_passwordEdited = false;
};

// Writes `next` to client.cfg, the proxy password into the keyring (the
// entry `before` had goes only once the file no longer names it), then
// applies it: clientSettings and the transport's proxy. A file that cannot
// be written is reported and nothing is applied. Blocking on the keyring,
// with `saveButton` off meanwhile (the callers' guard against a second save).
bool saveClientSettings(const ClientSettings &before, ClientSettings &next, bool passwordUnread,
                        QPushButton *saveButton);

// The login window's 网络代理: the proxy group alone, saved to client.cfg.
class ProxyDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProxyDialog(QWidget *parent = nullptr);

private:
    void save();

    ProxySettingsBox *m_proxyGroup = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
