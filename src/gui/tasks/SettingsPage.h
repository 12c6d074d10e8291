#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The settings page of the number tasks: polling interval, automatic
// extraction, code type and keywords. It opens with the settings in force;
// saving writes them to the settings file and, once that worked, applies
// them.
class Tfmpara : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 3;
    explicit Tfmpara(QWidget *parent = nullptr);

    // Shows the current settings.
    void loadFromSysInfo();

public slots:
    // "保  存": checks, writes, applies and closes; a file that cannot be
    // written is reported and the page stays open with nothing applied.
    void save();
    // "测试设置": a test window for the keywords and code type entered.
    void openExtractionTest();

signals:
    // The settings were written and applied.
    void settingsSaved();

private:
    bool keywordsMissing();

    QSpinBox *intervalBox = nullptr;              // "UpDown1", with its edit "edttime"
    QLineEdit *intervalEdit = nullptr;            // "edttime"
    QCheckBox *autoExtractCheck = nullptr;        // "chkcode"
    QCheckBox *smartCheck = nullptr;              // "chksmart": 智能提取
    QCheckBox *notifyCheck = nullptr;             // "chknotify": alert on a new code
    QCheckBox *soundCheck = nullptr;              // "chksound": with a short sound
    QCheckBox *autoCopyCheck = nullptr;           // "chkautocopy": code to the clipboard
    QRadioButton *digitsOnlyRadio = nullptr;      // "rbnum"
    QRadioButton *digitsOrLettersRadio = nullptr; // "rbnz"
    QLabel *keywordTitle = nullptr;               // "lbltitle"
    QLineEdit *keywordEdit = nullptr;             // "edtselkey"
    QPushButton *saveButton = nullptr;            // "Button1"
    QPushButton *closeButton = nullptr;           // "Button2"
    QPushButton *testButton = nullptr;            // "Button3"
};
