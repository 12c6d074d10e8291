#pragma once

#include "gui/common/PageKind.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TfmGetMoney;

// "用户管理": the account figures and contact data, changes of contact data
// and passwords, transfers, withdrawal and conversion of commission, and the
// way to the recharge page. What the shell must do in answer it asks for by
// its signals.
class TFmChangePwd : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 6;
    // How many characters the user may type into the phone and QQ fields.
    static constexpr int MobileLength = 11;
    static constexpr int QqLength = 13;
    explicit TFmChangePwd(QWidget *parent = nullptr);

    // Fetches the account and shows it (the "个人信息" tab's show).
    void ShowUserInfo();
    // Said when a login password change got no reply.
    static const QString UnknownPasswordText;
    // Said when a safe password change got no reply.
    static const QString UnknownSafePasswordText;

public slots:
    void changeContact();     // "修改信息"
    void changePassword();    // "确认修改"
    void openRecharge();      // "充值"
    void transfer();          // "余额互转"
    void withdraw();          // "提现"
    void convertCommission(); // "转到账户余额"

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

signals:
    // UserInfo holds new account figures.
    void accountFiguresChanged();
    void pageRequested(PageKind kind);
    // A password was changed: the user must log in again.
    void logoutRequested();

private:
    void showAccount();
    // Fetches the account and shows it; a failed fetch keeps what is shown
    // (false).
    bool fetchAccount();
    // Shows why a money request failed. When no usable reply came it may
    // have been carried out: the figures are fetched at once and the user is
    // told to look at the records before doing it again.
    void reportMoneyFailure();
    // Empties the typed passwords; none stays on the page once it is left
    // or a request has used it.
    void clearPasswords();
    void enableChangeFor(QLineEdit *field);
    void showPasswordProblem(const QString &text, QLineEdit *field);

    QTabWidget *tabs = nullptr;
    QLabel *userTypeLabel = nullptr;       // "lbUserType"
    QLabel *balanceLabel = nullptr;        // "lbUserMoney"
    QLabel *commissionLabel = nullptr;     // "lblMoney"
    QLabel *levelLabel = nullptr;          // "lbVipLevel"
    QLabel *pointsLabel = nullptr;         // "lbVipJifeng"
    QLabel *numbersLabel = nullptr;        // "lbVip"
    QPushButton *rechargeButton = nullptr; // "RzButton1"
    QPushButton *transferButton = nullptr; // "RzButton2"
    QPushButton *withdrawButton = nullptr; // "RzButton3"
    QPushButton *convertButton = nullptr;  // "RzButton4"
    QLineEdit *userEdit = nullptr;         // "rzdtUser"
    QLineEdit *mobileEdit = nullptr;       // "rzdtMob"
    QLineEdit *qqEdit = nullptr;           // "rzdtQQ"
    QLineEdit *emailEdit = nullptr;        // "rzdtEmail"
    QLineEdit *safePwdEdit = nullptr;      // "rzdtSafePwd"
    QLineEdit *stateEdit = nullptr;        // "rzdtUserState"
    QPushButton *changeButton = nullptr;   // "rzbtnChange"
    QRadioButton *loginPwdRadio = nullptr; // "rzrdbtnbtnpwd"
    QRadioButton *safePwdRadio = nullptr;  // "rzrdbtnSafe"
    QLineEdit *oldPwdEdit = nullptr;       // "edtOldPwd"
    QLineEdit *newPwdEdit = nullptr;       // "edtPwd"
    QLineEdit *repeatPwdEdit = nullptr;    // "edtRePwd"
    QPushButton *okButton = nullptr;       // "btnOk"
    QLabel *safeNote = nullptr;            // "rzlbllbtip"
    QWidget *infoTab = nullptr;            // "tsUserInfo"
    QPointer<TfmGetMoney> withdrawalDialog;
    bool m_shownBefore = false;
    // The account has been read once: until then the contact fields hold
    // nothing of the service's, and "修改信息" would write blanks back.
    bool m_accountRead = false;
};
