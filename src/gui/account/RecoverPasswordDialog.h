#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The password-recovery dialog: user name and e-mail.
class RecoverPasswordDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int Accepted = 99;

    explicit RecoverPasswordDialog(QWidget *parent = nullptr);
    ~RecoverPasswordDialog() override;

    void setUserName(const QString &name);
    // Both as typed.
    QString userName() const;
    QString mailAddress() const;

public slots:
    // "确定": closes with Accepted when both fields can be right, else says
    // which is not.
    void checkAndAccept();

private:
    QLineEdit *m_recoveryUserEdit = nullptr;
    QLineEdit *m_mailEdit = nullptr;
    QPushButton *m_okButton = nullptr;
};

// The dialog the program creates at start and reuses.
extern RecoverPasswordDialog *recoverPasswordDialog;
