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

class AddProjectPage : public QWidget {
    Q_OBJECT
public:
    explicit AddProjectPage(QWidget *parent = nullptr);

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
    void markField(QWidget *control, bool valid);
    void checkField(QWidget *control);
    void layOutForType(int type);

    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_addressEdit = nullptr;
    ExactSpinBox *m_useCountSpinBox = nullptr;
    ExactDoubleSpinBox *m_priceSpinBox = nullptr;
    QComboBox *m_typeCombo = nullptr;
    QPlainTextEdit *m_receivingNumbersEdit = nullptr;
    QPlainTextEdit *m_smsContentEdit = nullptr;
    QPlainTextEdit *m_descriptionEdit = nullptr;
    QLabel *m_receivingNumbersLabel = nullptr, *m_smsContentLabel = nullptr;
    QLabel *m_receivingNumbersTipLabel = nullptr, *m_smsContentTipLabel = nullptr;
    QPushButton *m_addButton = nullptr;
    // Which memos the chosen type shows; false until the first layout.
    bool m_numbersInView = false;
    bool m_contentInView = false;
    bool m_layoutDone = false;
    QMap<const QWidget *, int> m_tags;
    QMap<const QWidget *, QLabel *> m_marks;
};
