#pragma once

#include <QMap>
#include <QWidget>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The add-project page "添加项目": the application for a new project. Each
// field is checked when the user leaves it and marked valid or not; the
// submission refuses while any mark says invalid. On success the page asks
// to be closed.
class ExactDoubleSpinBox;
class ExactSpinBox;

class TFmAddPro : public QWidget {
    Q_OBJECT
public:
    explicit TFmAddPro(QWidget *parent = nullptr);

    // The validity mark of a checked control: 0 valid, 1 invalid.
    int tagOf(const QWidget *control) const { return m_tags.value(control, 0); }

public slots:
    // "添加项目".
    void submit();

signals:
    // The application went through: the page is done.
    void closed();
    // A project of this name has been applied for.
    void projectAdded(const QString &name);

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void MarkField(QWidget *control, bool valid);
    void checkField(QWidget *control);
    void layOutForType(int type);

    QLineEdit *edtName = nullptr;
    QLineEdit *edtWeb = nullptr;
    ExactSpinBox *edtNum = nullptr;
    ExactDoubleSpinBox *edtPric = nullptr;
    QComboBox *CbbType = nullptr;
    QPlainTextEdit *mmMob = nullptr;
    QPlainTextEdit *mmCont = nullptr;
    QPlainTextEdit *mmInfo = nullptr;
    QLabel *lbMob = nullptr, *lbCont = nullptr;
    QLabel *lbMobTip = nullptr, *lbContTip = nullptr;
    QPushButton *btnAddPro = nullptr;
    // Which memos the chosen type shows; false until the first layout.
    bool mobInView = false;
    bool contInView = false;
    bool layoutDone = false;
    QMap<const QWidget *, int> m_tags;
    QMap<const QWidget *, QLabel *> m_marks;
};
