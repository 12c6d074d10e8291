#pragma once

#include <QDialog>
#include <QMap>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The registration dialog. Each field is checked when it loses the focus and
// marked valid or not; the submit checks the marks in a fixed order.
class TfmReg : public QDialog {
    Q_OBJECT
public:
    static constexpr int Registered = 888;

    explicit TfmReg(QWidget *parent = nullptr);

    QLineEdit *edtuser = nullptr, *edtPwd = nullptr, *edtrePwd = nullptr, *edtSePwd = nullptr,
              *edtreSePwd = nullptr, *edtQQnum = nullptr, *edtMob = nullptr, *edtEmail = nullptr,
              *edtCode = nullptr;
    QComboBox *CbbType = nullptr;
    QLabel *imgCode = nullptr;
    QLabel *lbTip = nullptr;
    QPushButton *btnOk = nullptr;

    // The field's validity mark: 1 valid, anything else not.
    int tagOf(QLineEdit *field) const { return m_tags.value(field, 0); }

public slots:
    void edtuserExit();
    void edtPwdExit(QLineEdit *field);
    void edtrePwdExit();
    void edtreSePwdExit();
    void edtQQnumExit();
    void edtMobExit();
    void edtEmailExit();
    void btnOkClick();

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void MarkField(QLineEdit *field, bool valid);
    void complain(const QString &tip);

    QMap<QLineEdit *, int> m_tags;
    QMap<QLineEdit *, QLabel *> m_marks;
};
