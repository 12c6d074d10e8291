#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Runs the code extraction on a sample SMS with the keywords and code type
// entered on the settings page, so the user sees what would be extracted.
class Tfmsmstest : public QDialog {
    Q_OBJECT
public:
    explicit Tfmsmstest(QWidget *parent = nullptr);

    QString KeyStr;  // keywords under test
    quint8 KeyType = 0; // 0 digits only, 1 digits or letters

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *btnok = nullptr;
    QPushButton *btnexit = nullptr;
    QLabel *Label2 = nullptr;

public slots:
    void btnokClick();
};
