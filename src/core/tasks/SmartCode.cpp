#include "SmartCode.h"

#include <QRegularExpression>
#include <QStringView>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

// Words that announce a code. English ones match whole words, any case.
const std::array BuiltInKeys = {
    u"验证码", u"驗證碼",       u"校验码",     u"校驗碼",     u"校检码", u"校檢碼", u"动态码",
    u"動態碼", u"动态密码",     u"動態密碼",   u"激活码",     u"激活碼", u"认证码", u"認證碼",
    u"确认码", u"確認碼",       u"安全码",     u"安全碼",     u"登录码", u"登錄碼", u"登入碼",
    u"令牌",   u"口令",         u"一次性密码", u"一次性密碼", u"授权码", u"授權碼", u"随机码",
    u"隨機碼", u"核验码",       u"短信码",     u"code",       u"codes",  u"otp",    u"passcode",
    u"pin",    u"verification", u"password",
};

// Words after which a number is something else: a phone number, an account
// or card, an order, a sum.
const std::array NumberOwners = {
    u"电话",   u"電話",     u"致电",     u"致電",    u"拨打",        u"撥打",  u"请拨",
    u"請撥",   u"热线",     u"熱線",     u"客服",    u"回复",        u"回覆",  u"发送",
    u"發送",   u"退订",     u"尾号",     u"尾號",    u"末四位",      u"末4位", u"卡号",
    u"卡號",   u"账户",     u"帳戶",     u"賬戶",    u"户口",        u"戶口",  u"账号",
    u"帳號",   u"订单",     u"訂單",     u"单号",    u"單號",        u"运单",  u"運單",
    u"快件",   u"快递",     u"快遞",     u"编号",    u"編號",        u"代号",  u"代號",
    u"航班",   u"车次",     u"車次",     u"座位",    u"余额",        u"餘額",  u"金额",
    u"金額",   u"人民币",   u"人民幣",   u"港币",    u"港幣",        u"消费",  u"消費",
    u"支出",   u"收入",     u"详询",     u"詳詢",    u"咨询",        u"諮詢",  u"车牌",
    u"車牌",   u"工号",     u"工號",     u"积分",    u"積分",        u"call",  u"ending in",
    u"ending", u"order",    u"ref",      u"account", u"a/c",         u"acct",  u"card",
    u"flight", u"tracking", u"shipment", u"booking", u"reservation", u"plate", u"tel",
    u"phone",  u"no.",
};

// What follows an amount, a date, a time or a count.
const std::array Units = {
    u"元",  u"块",  u"塊",  u"年",  u"月",  u"日",   u"号", u"號",     u"时",  u"時",
    u"点",  u"點",  u"次",  u"车",  u"車",  u"个",   u"個", u"件",     u"岁",  u"歲",
    u"天",  u"分",  u"秒",  u"万",  u"萬",  u"折",   u"笔", u"筆",     u"位",  u"人",
    u"%",   u"am",  u"pm",  u"km",  u"kg",  u"gb",   u"mb", u"minute", u"min", u"hour",
    u"day", u"usd", u"hkd", u"rmb", u"cny", u"yuan",
};

// Words right before a code that hand it over ("验证码为", "enter").
const std::array LeadIns = {u":",    u"为",   u"為", u"是",  u"输入", u"輸入",
                            u"填写", u"填寫", u"is", u"use", u"enter"};
// Words right after a code that say it is one ("123456 is your code").
const std::array TrailIns = {u"is your", u"is the", u"is a", u"是你", u"是您",
                             u"为您",    u"為您",   u"为你", u"("};

const std::array Months = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                           u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};

constexpr int MinLength = 4;
constexpr int MaxLength = 8;
// Below this a number is not taken for a code: a bare number without a
// keyword or a lead-in stays below it.
constexpr int AcceptScore = 25;

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiDigit(c) || isAsciiLetter(c);
}

bool isSentenceEnd(QChar c)
{
    return c == u'。' || c == u'!' || c == u'?' || c == u'\n' || c == u';';
}

bool isClauseEnd(QChar c)
{
    return isSentenceEnd(c) || c == u',' || c == u'，' || c == u'、';
}

bool isAsciiText(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Full-width forms as their ASCII counterparts, one character for one, so
// positions stay those of the SMS. The full-width comma stays: unlike ","
// it never groups the digits of a number ("有效期，10分钟").
QString normalised(const QString &sms)
{
    QString t = sms;
    for (QChar &c : t) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E && u != u'，')
            c = QChar(u - 0xFEE0);
        else if (u == 0x3000)
            c = u' ';
        else if (u == 0xFFE5)
            c = u'¥';
        else if (u == u'\r' || u == u'\t')
            c = u' ';
    }
    return t;
}

struct Occurrence {
    qsizetype start, end;
};

// Whole-word, any-case search for ASCII keywords; plain search otherwise.
std::vector<Occurrence> findAll(QStringView text, QStringView key)
{
    std::vector<Occurrence> found;
    if (key.isEmpty())
        return found;
    const bool word = isAsciiText(key);
    const Qt::CaseSensitivity cs = word ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (qsizetype at = text.indexOf(key, 0, cs); at >= 0; at = text.indexOf(key, at + 1, cs)) {
        const qsizetype end = at + key.size();
        if (word && ((at > 0 && isAsciiLetter(text[at - 1])) ||
                     (end < text.size() && isAsciiLetter(text[end]))))
            continue;
        found.push_back({at, end});
    }
    return found;
}

bool containsAny(QStringView text, const auto &words)
{
    for (QStringView w : words)
        if (text.contains(w, Qt::CaseInsensitive))
            return true;
    return false;
}

bool startsWithAny(QStringView text, const auto &words)
{
    for (QStringView w : words)
        if (text.startsWith(w, Qt::CaseInsensitive))
            return true;
    return false;
}

bool endsWithAny(QStringView text, const auto &words)
{
    for (QStringView w : words) {
        if (!text.endsWith(w, Qt::CaseInsensitive))
            continue;
        // "is" must not be the end of "this".
        const qsizetype before = text.size() - w.size() - 1;
        if (isAsciiText(w) && isAsciiLetter(w[0]) && before >= 0 && isAsciiLetter(text[before]))
            continue;
        return true;
    }
    return false;
}

// URLs and bracketed sender names hold numbers that are never the code.
std::vector<bool> maskedRegions(const QString &t)
{
    static const QRegularExpression hidden(QStringLiteral(
        R"(https?://[!-~]*|www\.[!-~]*|[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}(?:/[!-~]*)?)"
        R"(|【[^】]*】|\[[^\]\n]*\])"));
    std::vector<bool> masked(size_t(t.size()), false);
    for (auto it = hidden.globalMatch(t); it.hasNext();) {
        const auto m = it.next();
        std::fill(masked.begin() + m.capturedStart(), masked.begin() + m.capturedEnd(), true);
    }
    return masked;
}

struct Word {
    qsizetype start, end;
    bool digitsOnly;
    bool hasDigit;
};

std::vector<Word> wordsOf(const QString &t, const std::vector<bool> &masked)
{
    std::vector<Word> words;
    qsizetype i = 0;
    while (i < t.size()) {
        if (masked[size_t(i)] || !isAsciiAlnum(t[i])) {
            ++i;
            continue;
        }
        Word w{i, i, true, false};
        while (i < t.size() && !masked[size_t(i)] && isAsciiAlnum(t[i])) {
            w.digitsOnly = w.digitsOnly && isAsciiDigit(t[i]);
            w.hasDigit = w.hasDigit || isAsciiDigit(t[i]);
            ++i;
        }
        w.end = i;
        words.push_back(w);
    }
    return words;
}

struct Candidate {
    qsizetype start, end;
    QString code;
};

// Digit words joined by one space or dash are one number. Two groups of 3 or
// 4 digits are a code written in groups ("123 456"); any other dash-joined
// number (a phone number, a date, an order) is no code at all, and neither
// are its parts.
std::vector<Candidate> candidatesOf(const QString &t, const std::vector<Word> &words,
                                    qint8 codeType)
{
    std::vector<Candidate> out;
    auto linked = [&](size_t i) {
        const Word &a = words[i], &b = words[i + 1];
        return a.digitsOnly && b.digitsOnly && b.start == a.end + 1 &&
               (t[a.end] == u' ' || t[a.end] == u'-');
    };
    auto take = [&](qsizetype start, qsizetype end, QString code) {
        if (code.size() >= MinLength && code.size() <= MaxLength)
            out.push_back({start, end, std::move(code)});
    };
    size_t i = 0;
    while (i < words.size()) {
        size_t last = i;
        bool dash = false;
        while (last + 1 < words.size() && linked(last)) {
            dash = dash || t[words[last].end] == u'-';
            ++last;
        }
        if (last == i) {
            const Word &w = words[i];
            if (codeType == 0 ? w.digitsOnly : w.hasDigit)
                take(w.start, w.end, t.mid(w.start, w.end - w.start));
            ++i;
            continue;
        }
        const bool twoGroups = last == i + 1 && words[i].end - words[i].start >= 3 &&
                               words[i].end - words[i].start <= 4 &&
                               words[last].end - words[last].start >= 3 &&
                               words[last].end - words[last].start <= 4;
        if (twoGroups) {
            take(words[i].start, words[last].end,
                 t.mid(words[i].start, words[i].end - words[i].start) +
                     t.mid(words[last].start, words[last].end - words[last].start));
        } else if (!dash) {
            for (size_t k = i; k <= last; ++k)
                take(words[k].start, words[k].end,
                     t.mid(words[k].start, words[k].end - words[k].start));
        }
        i = last + 1;
    }
    return out;
}

// The text just before `at`, skipping one space.
QStringView textBefore(const QString &t, qsizetype at, qsizetype length)
{
    qsizetype end = at;
    if (end > 0 && t[end - 1] == u' ')
        --end;
    const qsizetype start = std::max<qsizetype>(0, end - length);
    return QStringView(t).mid(start, end - start);
}

QStringView textAfter(const QString &t, qsizetype at, qsizetype length)
{
    qsizetype start = at;
    if (start < t.size() && t[start] == u' ')
        ++start;
    return QStringView(t).mid(start, length);
}

// A number that is part of an amount, a time, a date or a count.
bool isQuantity(const QString &t, const Candidate &c)
{
    const auto digitAt = [&](qsizetype i) { return i >= 0 && i < t.size() && isAsciiDigit(t[i]); };
    const auto joinerAt = [&](qsizetype i) {
        return i >= 0 && i < t.size() &&
               (t[i] == u'.' || t[i] == u',' || t[i] == u':' || t[i] == u'/');
    };
    if (joinerAt(c.start - 1) && digitAt(c.start - 2))
        return true;
    if (joinerAt(c.end) && digitAt(c.end + 1))
        return true;
    if (c.start > 0) {
        const QChar p = t[c.start - 1];
        if (p == u'$' || p == u'¥' || p == u'#' || p == u'*' || p == u'+' || p == u'£' ||
            p == u'€' || p == u'/')
            return true;
    }
    const QStringView after = textAfter(t, c.end, 6);
    for (QStringView unit : Units) {
        if (!after.startsWith(unit, Qt::CaseInsensitive))
            continue;
        // An English unit is a word of its own: "123456 is" is no "is" unit.
        if (isAsciiLetter(unit[0]) && after.size() > unit.size() &&
            isAsciiLetter(after[unit.size()]) && after[unit.size()] != u's')
            continue;
        return true;
    }
    if (endsWithAny(textBefore(t, c.start, 4), std::array{u"rmb", u"hkd", u"usd", u"rs", u"inr"}))
        return true;
    // A year beside a month name.
    const int value = c.code.toInt();
    if (c.code.size() == 4 && value >= 1990 && value <= 2099 &&
        containsAny(textBefore(t, c.start, 10), Months))
        return true;
    return false;
}

// The clause in front of a number, up to the nearest keyword.
QStringView ownClauseBefore(const QString &t, qsizetype at, const std::vector<Occurrence> &keys)
{
    qsizetype start = std::max<qsizetype>(0, at - 12);
    for (qsizetype i = at - 1; i >= start; --i)
        if (isClauseEnd(t[i])) {
            start = i + 1;
            break;
        }
    for (const Occurrence &k : keys)
        if (k.end <= at && k.end > start)
            start = k.end;
    return QStringView(t).mid(start, at - start);
}

std::optional<qsizetype> keywordDistance(const QString &t, const Candidate &c,
                                         const std::vector<Occurrence> &keys)
{
    std::optional<qsizetype> best;
    for (const Occurrence &k : keys) {
        qsizetype d;
        QStringView gap;
        if (k.end <= c.start) {
            gap = QStringView(t).mid(k.end, c.start - k.end);
            d = gap.size();
        } else if (k.start >= c.end) {
            gap = QStringView(t).mid(c.end, k.start - c.end);
            // "336054（注册验证码）": the keyword in brackets names the code.
            d = gap.trimmed().startsWith(u'(') ? 1 : gap.size() + 2;
        } else {
            continue;
        }
        const bool crossesSentence =
            std::any_of(gap.begin(), gap.end(), isSentenceEnd) || gap.contains(u". ");
        if (crossesSentence)
            d += 30;
        if (!best || d < *best)
            best = d;
    }
    return best;
}

int scoreOf(const QString &t, const Candidate &c, const std::vector<Occurrence> &keys,
            const std::vector<bool> &masked)
{
    int score = 0;
    if (const auto d = keywordDistance(t, c, keys))
        score += std::max(0, 60 - 2 * int(*d));
    if (endsWithAny(textBefore(t, c.start, 6).trimmed(), LeadIns))
        score += 15;
    if (startsWithAny(textAfter(t, c.end, 8), TrailIns))
        score += 15;
    // First in the text, after the sender's name or a prefix such as "G-".
    QString lead;
    for (qsizetype i = 0; i < c.start; ++i)
        if (!masked[size_t(i)] && !t[i].isSpace())
            lead += t[i];
    if (lead.isEmpty() || (lead.size() <= 4 && lead.endsWith(u'-')))
        score += 10;
    if (c.code.size() == 6)
        score += 8;
    else if (c.code.size() < 6)
        score += 3;
    if (std::all_of(c.code.begin(), c.code.end(), isAsciiDigit))
        score += 5;
    return score;
}

} // namespace

QString smartCodeOf(const QString &sms, qint8 codeType, const QStringList &extraKeys)
{
    QString t = normalised(sms);
    // The sender header of a received SMS carries the sender's number.
    if (t.contains(QStringLiteral("[发送号码"))) {
        const qsizetype close = t.indexOf(u']');
        for (qsizetype i = 0; i <= close; ++i)
            t[i] = u' ';
    }
    const std::vector<bool> masked = maskedRegions(t);

    std::vector<Occurrence> keys;
    auto addKey = [&](QStringView key) {
        for (const Occurrence &o : findAll(t, key))
            keys.push_back(o);
    };
    for (QStringView k : BuiltInKeys)
        addKey(k);
    for (const QString &k : extraKeys)
        addKey(k);

    const std::vector<Candidate> candidates = candidatesOf(t, wordsOf(t, masked), codeType);
    const Candidate *best = nullptr;
    int bestScore = AcceptScore - 1;
    for (const Candidate &c : candidates) {
        if (isQuantity(t, c) || containsAny(ownClauseBefore(t, c.start, keys), NumberOwners))
            continue;
        const int score = scoreOf(t, c, keys, masked);
        if (score > bestScore) {
            best = &c;
            bestScore = score;
        }
    }
    return best ? best->code : QString();
}
