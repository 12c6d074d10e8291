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

    QLineEdit *rzdt1 = nullptr; // user name
    QLineEdit *rzdt2 = nullptr; // e-mail
    QPushButton *rzbtn1 = nullptr;

public slots:
    void rzbtn1Click();
};

// The dialog the program creates at start and reuses.
extern Tfrmforget *frmforget;
