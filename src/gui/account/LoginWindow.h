#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct tUserInfo;

// Reads the reply of the password-recovery request.
class TGetRecord {
public:
    enum GetCmd {
        CheckLogin,
        GetMsgRecord,
        MySpend,
        pGetUserInfo,
        UserRegiste,
        CheckName,
        Add_Project,
        ChangePwd,
        pGetMobileNum,
        Deposit,
        SendEmails,
    };
    // Only SendEmails is read; true when the service mailed a new password,
    // `Error` then holding the address it went to.
    static bool Get(GetCmd fCmd, const QString &retStr, QString &Error, void *fSetData = nullptr);

private:
    static QString CleanValue(const QString &text);
};

// The login window. It logs in and says so; what follows (saving the
// settings, the tray icon, showing the main window) is up to whoever
// connects to loggedIn().
class Tfmlogin : public QDialog {
    Q_OBJECT
public:
    explicit Tfmlogin(QWidget *owner = nullptr);

    // Fills the fields from the remembered account.
    void fillFrom(const tUserInfo &info);
    void ShowMe();

    // Until a server has been chosen there is nowhere to log in: a login
    // pressed meanwhile waits. Known by default.
    void setHostKnown(bool known);
    // Whether a login was pressed while no host was known; forgets it.
    bool takeWaitingLogin();

    // The webmail address offered after a successful recovery.
    QString EmailAddr;

public slots:
    // "登陆": logs in with the typed name and password.
    void logIn();
    // "注册": registration; logs in with the new account when it succeeds.
    void registerAccount();
    // "忘记密码": the recovery dialog, then the recovery request.
    void recoverPassword();

signals:
    // A login succeeded: UserInfo holds the account and the login options,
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
    bool CheckInput();
    void SendEmailDone(const QString &reply);
    // Keep the two check boxes consistent: automatic login needs the
    // remembered password.
    void onRememberPasswordToggled();
    void onAutoLoginToggled();

    QLineEdit *edtusers = nullptr;
    QLineEdit *edtpwd = nullptr;
    QCheckBox *chkpwd = nullptr;  // 记住密码
    QCheckBox *chkauto = nullptr; // 自动登陆
    QPushButton *btnlogin = nullptr;
    QPushButton *btnreg = nullptr;
    QPushButton *btnFindPwd = nullptr;
    bool m_hostKnown = true;
    bool m_loginWaitsForHost = false;
};
