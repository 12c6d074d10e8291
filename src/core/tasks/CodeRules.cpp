#include "CodeRules.h"

#include "SmartCode.h"

namespace {

// Blanks and control characters separate keywords. NUL is treated the same
// so that no character can stall the reading.
bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

// The usual non-strict comma-delimited reading with '"' as quote character.
QStringList splitKeywords(const QString &text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isBlank(text[i]))
        ++i;
    while (i < n) {
        QString item;
        if (text[i] == u'"') {
            // Runs to the matching quote; a doubled quote stands for one. An
            // unclosed quote takes the rest of the text.
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isBlank(text[i]) && text[i] != u',')
                ++i;
            item = text.mid(start, i - start);
        }
        items.append(item);
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && text[i] == u',') {
            if (i + 1 == n)
                items.append(QString()); // a comma at the very end: a final empty item
            ++i;
            while (i < n && isBlank(text[i]))
                ++i;
        }
    }
    return items;
}

bool isCodeChar(QChar c, qint8 codeType)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return true;
    if (codeType == 0)
        return false;
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

struct Candidate {
    QString code;
    qsizetype distance = 0; // characters skipped between the keyword and the code
};

// A surrogate pair is one character when counting the distance.
Candidate scanAfterKeyword(QStringView text, qint8 codeType)
{
    Candidate c;
    qsizetype start = -1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (isCodeChar(text[i], codeType)) {
            if (start < 0)
                start = i;
            ++i;
            continue;
        }
        if (start >= 0)
            break;
        if (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
        ++c.distance;
        ++i;
    }
    if (start >= 0)
        c.code = text.mid(start, i - start).toString();
    return c;
}

Candidate scanBeforeKeyword(QStringView text, qint8 codeType)
{
    Candidate c;
    qsizetype end = -1; // one past the last code character
    qsizetype i = text.size();
    while (i > 0) {
        if (isCodeChar(text[i - 1], codeType)) {
            if (end < 0)
                end = i;
            --i;
            continue;
        }
        if (end >= 0)
            break;
        if (text[i - 1].isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate())
            --i;
        ++c.distance;
        --i;
    }
    if (end >= 0)
        c.code = text.mid(i, end - i).toString();
    return c;
}

bool validLength(const QString &code)
{
    return code.size() > 3 && code.size() <= 8;
}

} // namespace

void CodeRules::setKeywordText(const QString &value)
{
    m_keywords.clear();
    QString normalised = value;
    normalised.replace(QChar(0xFF0C), u',');
    m_keywords = splitKeywords(normalised);
    m_keywordText = value;
}

QString CodeRules::codeByKeywords(const QString &text) const
{
    if (text.isEmpty())
        return {};

    // A sender header "[发送号码 ...]" carries the sender's number, which must
    // not be taken for the code.
    QStringView sms(text);
    if (text.contains(QStringLiteral("[发送号码"))) {
        const qsizetype close = text.indexOf(u']');
        if (close >= 0)
            sms = sms.mid(close + 1);
    }

    for (const QString &key : m_keywords) {
        if (key.isEmpty())
            continue;
        const qsizetype at = sms.indexOf(key);
        if (at < 0)
            continue;
        const Candidate after = scanAfterKeyword(sms.mid(at + key.size()), codeType);
        const Candidate before = scanBeforeKeyword(sms.left(at), codeType);
        if (after.code.isEmpty() && before.code.isEmpty())
            continue;

        QString result;
        if (validLength(after.code))
            result = after.code;
        if (validLength(before.code)) {
            // The code after the keyword wins equal distances.
            if (result.isEmpty() || after.distance > before.distance)
                result = before.code;
        }
        if (result.isEmpty())
            result = after.code.isEmpty() ? before.code : after.code;
        return result;
    }
    return {};
}

QString CodeRules::extractCode(const QString &sms) const
{
    if (smartExtraction) {
        const QString code = smartCodeOf(sms, codeType, m_keywords);
        if (!code.isEmpty())
            return code;
    }
    return codeByKeywords(sms);
}
