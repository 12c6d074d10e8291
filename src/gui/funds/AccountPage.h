#pragma once

#include "gui/common/PageKind.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class WithdrawDialog;

// "用户管理": the account figures and contact data, changes of contact data
// and passwords, transfers, withdrawal and conversion of commission, and the
// way to the recharge page. What the shell must do in answer it asks for by
// its signals.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 6;
    // How many characters the user may type into the phone and QQ fields.
    static constexpr int MobileLength = 11;
    static constexpr int QqLength = 13;
    explicit AccountPage(QWidget *parent = nullptr);

    // Fetches the account and shows it (the "个人信息" tab's show).
    void showUserInfo();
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
    // currentUser holds new account figures.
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

    QTabWidget *m_tabs = nullptr;
    QLabel *m_userTypeLabel = nullptr;
    QLabel *m_accountBalanceLabel = nullptr;
    QLabel *m_commissionLabel = nullptr;
    QLabel *m_levelLabel = nullptr;
    QLabel *m_accountPointsLabel = nullptr;
    QLabel *m_numbersLabel = nullptr;
    QPushButton *m_rechargeButton = nullptr;
    QPushButton *m_transferButton = nullptr;
    QPushButton *m_withdrawButton = nullptr;
    QPushButton *m_convertButton = nullptr;
    QLineEdit *m_accountUserEdit = nullptr;
    QLineEdit *m_accountMobileEdit = nullptr;
    QLineEdit *m_accountQqEdit = nullptr;
    QLineEdit *m_accountEmailEdit = nullptr;
    QLineEdit *m_safePasswordEdit = nullptr;
    QLineEdit *m_stateEdit = nullptr;
    QPushButton *m_changeContactButton = nullptr;
    QRadioButton *m_loginPasswordRadio = nullptr;
    QRadioButton *m_safePasswordRadio = nullptr;
    QLineEdit *m_oldPasswordEdit = nullptr;
    QLineEdit *m_newPasswordEdit = nullptr;
    QLineEdit *m_repeatPasswordEdit = nullptr;
    QPushButton *m_changePasswordButton = nullptr;
    QLabel *m_safeNoteLabel = nullptr;
    QWidget *m_infoTab = nullptr;
    QPointer<WithdrawDialog> m_withdrawDialog;
    bool m_shownBefore = false;
    // The account has been read once: until then the contact fields hold
    // nothing of the service's, and "修改信息" would write blanks back.
    bool m_accountRead = false;
};
