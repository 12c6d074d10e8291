#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The password-recovery dialog: user name and e-mail.
class Tfrmforget : public QDialog {
    Q_OBJECT
public:
    static constexpr int Accepted = 99;

    explicit Tfrmforget(QWidget *parent = nullptr);
    ~Tfrmforget() override;

    void setUserName(const QString &name);
    // Both as typed.
    QString userName() const;
    QString mailAddress() const;

public slots:
    // "确定": closes with Accepted when both fields can be right, else says
    // which is not.
    void checkAndAccept();

private:
    QLineEdit *userEdit = nullptr;   // "rzdt1"
    QLineEdit *mailEdit = nullptr;   // "rzdt2"
    QPushButton *okButton = nullptr; // "rzbtn1"
};

// The dialog the program creates at start and reuses.
extern Tfrmforget *frmforget;
