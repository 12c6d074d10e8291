#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Runs the code extraction on a sample SMS with the keywords and code type
// entered on the settings page, so the user sees what would be extracted.
class ExtractionTestDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExtractionTestDialog(QWidget *parent = nullptr);

    QString keywords;    // keywords under test
    quint8 codeType = 0; // 0 digits only, 1 digits or letters
    // Smart extraction under test; the window's own box may change it.
    bool smartExtraction() const;
    void setSmartExtraction(bool on);

public slots:
    // "测试设置": extracts from the sample with the values under test.
    void runTest();

private:
    QPlainTextEdit *m_smsEdit = nullptr;   // the sample SMS, editable
    QCheckBox *m_testSmartCheck = nullptr; // 智能提取
    QPushButton *m_runTestButton = nullptr;
    QPushButton *m_exitButton = nullptr; // hidden
    QLabel *m_resultLabel = nullptr;
};
