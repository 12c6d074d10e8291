#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SecretStore;
struct UserInfo;

// Reads the reply of the password-recovery request.
class RecoveryReply {
public:
    enum Command {
        CheckLogin,
        GetMsgRecord,
        MySpend,
        GetUserInfo,
        RegisterUser,
        CheckName,
        AddProject,
        ChangePwd,
        GetMobileNumber,
        Deposit,
        SendEmails,
    };
    // Only SendEmails is read; true when the service mailed a new password,
    // `error` then holding the address it went to.
    static bool read(Command cmd, const QString &replyText, QString &error, void *data = nullptr);

private:
    static QString cleanValue(const QString &text);
};

// The login window. It logs in and says so; what follows (saving the
// settings, the tray icon, showing the main window) is up to whoever
// connects to loggedIn().
class LoginWindow : public QDialog {
    Q_OBJECT
public:
    explicit LoginWindow(QWidget *owner = nullptr);

    // Fills the fields from the remembered account. A remembered password
    // that the keyring keeps is asked for there; the window stays usable
    // meanwhile, and a login asked for before the answer (the automatic one)
    // waits for it.
    void fillFrom(const UserInfo &info);
    // The keyring asked for remembered passwords (not owned); by default one
    // of the window's own.
    void setSecretStore(SecretStore *store);
    // Whether the keyring has been asked and has not answered yet.
    bool keyringPending() const { return m_keyringPending; }
    void bringToFront();

    // Until a server has been chosen there is nowhere to log in: a login
    // pressed meanwhile waits. Known by default.
    void setHostKnown(bool known);
    // Whether a login was pressed while no host was known; forgets it.
    bool takeWaitingLogin();

    // The webmail address offered after a successful recovery.
    QString webmailAddress;

public slots:
    // "登陆": logs in with the typed name and password.
    void logIn();
    // The automatic login at start-up: as logIn(), but without a password
    // to log in with (the keyring did not give it) it only puts the cursor
    // into the password box; the one line has said why.
    void logInAutomatically();
    // "注册": registration; logs in with the new account when it succeeds.
    void registerAccount();
    // "忘记密码": the recovery dialog, then the recovery request.
    void recoverPassword();

signals:
    // A login succeeded: currentUser holds the account and the login options,
    // and this window has hidden itself.
    void loggedIn();
    // The user closed the window (it goes with it).
    void closed();
    // A recovery request has been answered and its outcome shown.
    void recoveryDone(bool ok);

protected:
    void closeEvent(QCloseEvent *e) override;
    // Escape closes the window like its close button, never just hides it.
    void reject() override { close(); }
    void paintEvent(QPaintEvent *e) override;

private:
    bool checkInput();
    // `proxyProblem`: the proxy ended the request; it is what the user is told.
    void onRecoveryReply(const QString &reply, const QString &proxyProblem = {});
    // Keep the two check boxes consistent: automatic login needs the
    // remembered password.
    void onRememberPasswordToggled();
    void onAutoLoginToggled();
    void readRememberedPassword(const QString &account);
    void onKeyringAnswer(const QString &account, int status, const QString &secret);
    // The one line under the check boxes: what became of the remembered
    // password, or that without a keyring it is only obscured.
    void showKeyringNotice(const QString &text);
    void updateObscuredNotice();

    QLineEdit *m_userEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QCheckBox *m_rememberPasswordCheck = nullptr; // 记住密码
    QCheckBox *m_autoLoginCheck = nullptr;        // 自动登陆
    QPushButton *m_loginButton = nullptr;
    QPushButton *m_registerButton = nullptr;
    QPushButton *m_recoverPasswordButton = nullptr;
    QPushButton *m_proxyButton = nullptr; // 网络代理: the proxy dialog
    QLabel *m_keyringNotice = nullptr;
    SecretStore *m_secretStore = nullptr;
    bool m_keyringAvailable = false; // as last seen by fillFrom
    bool m_keyringPending = false;
    bool m_loginWaitsForKeyring = false;
    int m_keyringRead = 0; // numbers the reads, so only the latest answer counts
    bool m_hostKnown = true;
    bool m_loginWaitsForHost = false;
};
