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
        CheckLogin, GetMsgRecord, MySpend, pGetUserInfo, UserRegiste, CheckName, Add_Project,
        ChangePwd, pGetMobileNum, Deposit, SendEmails,
    };
    // Only SendEmails is read; true when the service mailed a new password,
    // `Error` then holding the address it went to.
    static bool Get(GetCmd fCmd, const QString &retStr, QString &Error, void *fSetData = nullptr);

private:
    static QString CleanValue(const QString &text);
};

// The login window.
class Tfmlogin : public QDialog {
    Q_OBJECT
public:
    explicit Tfmlogin(QWidget *owner = nullptr);

    // Fills the fields from the remembered account.
    void fillFrom(const tUserInfo &info);
    void ShowMe();

    QLineEdit *edtusers = nullptr;
    QLineEdit *edtpwd = nullptr;
    QCheckBox *chkpwd = nullptr;
    QCheckBox *chkauto = nullptr;
    QPushButton *btnlogin = nullptr;
    QPushButton *btnreg = nullptr;
    QPushButton *btnFindPwd = nullptr;

    // The webmail address offered after a successful recovery.
    QString EmailAddr;

public slots:
    void btnloginClick();
    void btnregClick();
    void btnFindPwdClick();
    void chkpwdClick();
    void chkautoClick();

signals:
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
};
