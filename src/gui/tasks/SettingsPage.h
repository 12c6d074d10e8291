#pragma once

#include <QWidget>

class QCheckBox;
class ProxySettingsBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The settings page of the number tasks: polling interval, automatic
// extraction, code type and keywords, and the network proxy. It opens with the settings in force;
// saving writes them to the settings file and, once that worked, applies
// them.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 3;
    explicit SettingsPage(QWidget *parent = nullptr);

    // Shows the current settings.
    void showCurrentSettings();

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

    QSpinBox *m_intervalSpin = nullptr; // with its edit m_intervalEdit
    QLineEdit *m_intervalEdit = nullptr;
    QCheckBox *m_autoExtractCheck = nullptr;
    QCheckBox *m_smartCheck = nullptr;    // 智能提取
    QCheckBox *m_notifyCheck = nullptr;   // alert on a new code
    QCheckBox *m_soundCheck = nullptr;    // with a short sound
    QCheckBox *m_autoCopyCheck = nullptr; // code to the clipboard
    QRadioButton *m_digitsOnlyRadio = nullptr;
    QRadioButton *m_digitsOrLettersRadio = nullptr;
    QLabel *m_keywordLabel = nullptr;
    QLineEdit *m_keywordEdit = nullptr;
    ProxySettingsBox *m_proxyGroup = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_testButton = nullptr;
};
