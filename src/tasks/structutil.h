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

    bool AutoGetCode = false; // extract the code from every received SMS
    qint8 CodeType = 0;       // 0: digits only; otherwise digits or letters
    bool WinTop = false;      // keep the main window above other windows

private:
    QStringList SLKey;
    QString _GetKey;
    int _GetCodeTime = 0;
};

// The one instance, created by the main window.
extern TSysInfo *SysInfo;
