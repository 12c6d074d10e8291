#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The search for the verification code in a received SMS: the keyword rule,
// and smart extraction when it is switched on.
class CodeRules {
public:
    // The keyword text exactly as last assigned. Assigning it rebuilds the
    // keyword list: full-width commas count as commas, items are read as
    // comma-delimited text with blanks also separating and double quotes
    // grouping; empty items are kept.
    QString keywordText() const { return m_keywordText; }
    void setKeywordText(const QString &value);

    // The keyword list, in the order the user typed it.
    const QStringList &keys() const { return m_keywords; }

    // The verification code in an SMS text, or "" when none is found.
    QString codeByKeywords(const QString &text) const;
    // The code a task shows for an SMS: with smart extraction on, the smart
    // search first and the keyword rule when it finds nothing; otherwise the
    // keyword rule alone.
    QString extractCode(const QString &sms) const;

    qint8 codeType = 0;           // 0: digits only; otherwise digits or letters
    bool smartExtraction = false; // find codes also without a keyword ("智能提取")

private:
    QStringList m_keywords;
    QString m_keywordText;
};
