#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "余额互转": who receives how much, confirmed with the safe password. It only
// collects and checks the input; the page that shows it sends the transfer.
class TfmToUser : public QDialog {
    Q_OBJECT
public:
    // What exec() returns once the input was accepted.
    static constexpr int Confirmed = 4388;

    explicit TfmToUser(QWidget *parent = nullptr);

    // The balance shown after "当前余额：".
    void setBalance(const QString &money);
    QString recipient() const;
    // The amount as a plain number ("1200"), never with the grouping shown.
    QString amount() const;
    QString safePassword() const;
    // Forgets the safe password once it has been used.
    void clearSafePassword();

public slots:
    // "提交": closes with Confirmed when the input is complete, else says
    // what is missing and stays open.
    void submit();

protected:
    void showEvent(QShowEvent *e) override;

private:
    QLabel *balanceLabel = nullptr;      // "rzlblMoney"
    QLineEdit *recipientEdit = nullptr;  // "rzdtUser"
    QSpinBox *amountBox = nullptr;       // "rznmrcdtMoney"
    QLineEdit *safePwdEdit = nullptr;    // "rzdtPwd"
    QLineEdit *codeEdit = nullptr;       // "rzdtCode", never shown
    QPushButton *submitButton = nullptr; // "rzbtn1"
};

// The transfer dialog made at program start; a page makes its own only when
// this one is gone.
extern QPointer<TfmToUser> fmToUser;

// "提现申请": a withdrawal of commission to an Alipay account.
class TfmGetMoney : public QDialog {
    Q_OBJECT
public:
    static constexpr int Confirmed = 2342;

    explicit TfmGetMoney(QWidget *parent = nullptr);

    QString alipayAccount() const;
    QString amount() const;
    QString safePassword() const;
    void clearSafePassword();

public slots:
    // "提交申请": closes with Confirmed when the input is complete.
    void submit();

protected:
    void showEvent(QShowEvent *e) override;

private:
    QLabel *userLabel = nullptr;         // "rzlblUser"
    QLineEdit *alipayEdit = nullptr;     // "rzdtAlipay"
    QSpinBox *amountBox = nullptr;       // "rznmrcdtMoney"
    QLineEdit *safePwdEdit = nullptr;    // "rzdtSafePwd"
    QPushButton *submitButton = nullptr; // "rzbtn1"
};
