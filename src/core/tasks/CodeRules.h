#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The client-wide settings of the number tasks, and the search for the
// verification code in a received SMS.
class TSysInfo {
public:
    TSysInfo() = default;

    // The keyword text exactly as last assigned. Assigning it rebuilds the
    // keyword list: full-width commas count as commas, items are read as
    // comma-delimited text with blanks also separating and double quotes
    // grouping; empty items are kept.
    QString GetKey() const { return _GetKey; }
    void setGetKey(const QString &value);

    // Polling interval of the task frames, in seconds; never below 1.
    int GetCodeTime() const { return _GetCodeTime; }
    void setGetCodeTime(int value);
    // The intervals the settings page offers, and so the ones the settings
    // file may hold.
    static constexpr int MinCodeTime = 1;
    static constexpr int MaxCodeTime = 99;

    // The keyword list, in the order the user typed it.
    const QStringList &keys() const { return SLKey; }

    // The verification code in an SMS text, or "" when none is found.
    QString GetCodeBySms(const QString &str) const;
    // The code a task shows for an SMS: with smart extraction on, the smart
    // search first and the keyword rule when it finds nothing; otherwise the
    // keyword rule alone.
    QString ExtractCode(const QString &sms) const;

    bool AutoGetCode = false; // extract the code from every received SMS
    qint8 CodeType = 0;       // 0: digits only; otherwise digits or letters
    bool WinTop = false;      // keep the main window above other windows
    bool SmartCode = false;   // find codes also without a keyword ("智能提取")

    // What happens when a task shows a new code.
    bool NotifyCode = true;    // a desktop notification
    bool NotifySound = false;  // a short sound with it
    bool AutoCopyCode = false; // the code goes to the clipboard at once

private:
    QStringList SLKey;
    QString _GetKey;
    int _GetCodeTime = 0;
};

// The one instance, created by the main window.
extern TSysInfo *SysInfo;
