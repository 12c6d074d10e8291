#pragma once

#include <QDialog>
#include <QMap>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The registration dialog. Each field is checked when it loses the focus and
// marked valid or not; the submit checks the marks in a fixed order.
class RegisterDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int Registered = 888;

    explicit RegisterDialog(QWidget *parent = nullptr);

    // The new account's name and password, as typed.
    QString userName() const;
    QString password() const;

    // The field's validity mark: 1 valid, anything else not.
    int tagOf(QLineEdit *field) const { return m_tags.value(field, 0); }

public slots:
    // The checks run when a field loses the focus.
    void checkUserName();
    void checkPassword(QLineEdit *field); // the password or the safe password
    void checkPasswordRepeat();
    void checkSafePasswordRepeat();
    void checkQQNumber();
    void checkMobile();
    void checkEmail();
    // "提交注册".
    void submit();

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void markField(QLineEdit *field, bool valid);
    void complain(const QString &tip);

    QLineEdit *m_newUserEdit = nullptr, *m_newUserPasswordEdit = nullptr,
              *m_passwordRepeatEdit = nullptr, *m_safePasswordEdit = nullptr,
              *m_safePasswordRepeatEdit = nullptr, *m_qqEdit = nullptr, *m_mobileEdit = nullptr,
              *m_emailEdit = nullptr, *m_captchaEdit = nullptr;
    QComboBox *m_userTypeCombo = nullptr;
    QLabel *m_captchaImageLabel = nullptr;
    QLabel *m_tipLabel = nullptr;
    QPushButton *m_submitButton = nullptr;
    QMap<QLineEdit *, int> m_tags;
    QMap<QLineEdit *, QLabel *> m_marks;
};
