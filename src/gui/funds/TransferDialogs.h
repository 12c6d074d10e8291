#pragma once

#include <QDialog>
#include <QPointer>

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class ExactSpinBox;

// What the transfer and withdrawal dialogs share: an amount in whole yuan,
// the safe password and a submit button that closes the dialog with its
// confirm result once the input is complete. The dialogs only collect and
// check; the page that shows them sends the request.
class SafePasswordDialog : public QDialog {
    Q_OBJECT
public:
    // The amount as a plain number ("1200"), never with the grouping shown.
    QString amount() const;
    QString safePassword() const;
    // Forgets the safe password once it has been used.
    void clearSafePassword();
    // Forgets everything typed (the account has logged out).
    void forgetInput();

public slots:
    // Closes with the confirm result when the input is complete, else says
    // what is missing and stays open.
    void submit();
    // Cancel, Escape or the close box: the safe password goes with it.
    void reject() override;

protected:
    SafePasswordDialog(int confirmed, int minimumAmount, const QString &amountCaption,
                       const char *safePasswordName, const QString &submitCaption, QWidget *parent);
    // What is missing, checked in the order the user is told; empty when the
    // input may go.
    virtual QString inputProblem() const = 0;
    // The field the user starts in; its text is selected on opening, so
    // typing replaces what was kept from last time.
    virtual QLineEdit *firstField() const = 0;
    void showEvent(QShowEvent *e) override;

    QFormLayout *m_form = nullptr;
    ExactSpinBox *m_amountSpinBox = nullptr;
    QLineEdit *m_safePasswordEdit = nullptr;
    QPushButton *m_submitButton = nullptr;

private:
    int m_confirmed;
    QString m_amountCaption;
};

// "余额互转": who receives how much.
class UserTransferDialog : public SafePasswordDialog {
    Q_OBJECT
public:
    // What exec() returns once the input was accepted.
    static constexpr int Confirmed = 4388;

    explicit UserTransferDialog(QWidget *parent = nullptr);

    // The balance shown after "当前余额：".
    void setBalance(const QString &money);
    QString recipient() const;

protected:
    QString inputProblem() const override;
    QLineEdit *firstField() const override { return m_recipientEdit; }

private:
    QLabel *m_availableBalanceLabel = nullptr;
    QLineEdit *m_recipientEdit = nullptr;
    QLineEdit *m_codeEdit = nullptr; // never shown
};

// The transfer dialog made at program start; a page makes its own only when
// this one is gone.
extern QPointer<UserTransferDialog> transferDialog;

// "提现申请": a withdrawal of commission to an Alipay account.
class WithdrawDialog : public SafePasswordDialog {
    Q_OBJECT
public:
    static constexpr int Confirmed = 2342;

    explicit WithdrawDialog(QWidget *parent = nullptr);

    QString alipayAccount() const;

protected:
    QString inputProblem() const override;
    QLineEdit *firstField() const override { return m_alipayEdit; }
    void showEvent(QShowEvent *e) override;

private:
    QLabel *m_accountNameLabel = nullptr;
    QLineEdit *m_alipayEdit = nullptr;
};
