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
// saving applies them and writes them to the settings file.
class Tfmpara : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 3;
    explicit Tfmpara(QWidget *parent = nullptr);

    // Shows the current settings.
    void loadFromSysInfo();

    QSpinBox *UpDown1 = nullptr; // the interval, with its up-down
    QLineEdit *edttime = nullptr;
    QCheckBox *chkcode = nullptr;
    QRadioButton *rbnum = nullptr;
    QRadioButton *rbnz = nullptr;
    QLabel *lbltitle = nullptr;
    QLineEdit *edtselkey = nullptr;
    QPushButton *Button1 = nullptr; // 保存
    QPushButton *Button2 = nullptr; // 关闭
    QPushButton *Button3 = nullptr; // 测试设置

public slots:
    void Button1Click();
    void Button3Click();

signals:
    // The settings were applied and written.
    void saved();

private:
    bool keywordsMissing();
};
