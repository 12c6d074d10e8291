#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Runs the code extraction on a sample SMS with the keywords and code type
// entered on the settings page, so the user sees what would be extracted.
class Tfmsmstest : public QDialog {
    Q_OBJECT
public:
    explicit Tfmsmstest(QWidget *parent = nullptr);

    QString KeyStr;     // keywords under test
    quint8 KeyType = 0; // 0 digits only, 1 digits or letters
    // Smart extraction under test; the window's own box may change it.
    bool keySmart() const;
    void setKeySmart(bool on);

public slots:
    // "测试设置": extracts from the sample with the values under test.
    void runTest();

private:
    QPlainTextEdit *smsEdit = nullptr;  // "Memo1": the sample SMS, editable
    QCheckBox *smartCheck = nullptr;    // "chksmart": 智能提取
    QPushButton *testButton = nullptr;  // "btnok"
    QPushButton *closeButton = nullptr; // "btnexit", hidden
    QLabel *resultLabel = nullptr;      // "Label2"
};
