/*
 * Converts a fault between its text form and its values. parse splits the text at the first "="
 * and reads the parts after it one by one, keeping only the first complaint; describe writes the
 * parts back in a fixed order. Both go through the same name table, so an entry added there works
 * in both directions.
 */
#include "FaultOption.h"

#include <QStringList>
#include <array>
#include <utility>

namespace sim {

namespace {

using Body = Fault::Body;

constexpr std::array<std::pair<const char *, Body>, 10> BodyNames{{
    {"normal", Body::Normal},
    {"empty", Body::Empty},
    {"truncated", Body::Truncated},
    {"nonjson", Body::NonJson},
    {"oversized", Body::Oversized},
    {"drop", Body::Drop},
    {"hang", Body::Hang},
    {"dropnext", Body::DropNextOnConnection},
    {"truncatedjson", Body::TruncatedJson},
    {"wrongtypes", Body::WrongTypes},
}};

// A whole number of at least `min` after "name:".
bool readNumber(const QString &part, int min, int *out)
{
    bool ok = false;
    // Takes everything after the first colon: "delay:250" gives 250, while "delay" alone gives
    // empty text, which is no number and is refused.
    const int n = part.section(u':', 1).toInt(&ok);
    if (!ok || n < min)
        return false;
    *out = n;
    return true;
}

} // namespace

FaultOption FaultOption::parse(const QString &text)
{
    FaultOption option;
    const qsizetype eq = text.indexOf(u'=');
    option.method = text.left(eq).trimmed();
    // Without "=" the index is -1 and left() returns the whole text, so the index has to be tested
    // as well as the name.
    if (eq <= 0 || option.method.isEmpty()) {
        option.error = QStringLiteral("expected METHOD=KIND, got \"%1\"").arg(text);
        return option;
    }
    const QStringList parts = text.mid(eq + 1).split(u',', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        option.error = QStringLiteral("no fault given for %1").arg(option.method);
    // Reading goes on after a bad part, so fault may be partly filled when error is set. Of two
    // body names the later one wins.
    for (const QString &raw : parts) {
        const QString part = raw.trimmed().toLower();
        const QString name = part.section(u':', 0, 0);
        bool read = false;
        if (name == QLatin1String("status"))
            read = readNumber(part, 100, &option.fault.status) && option.fault.status <= 599;
        else if (name == QLatin1String("delay"))
            read = readNumber(part, 0, &option.fault.delayMs);
        else if (name == QLatin1String("times"))
            read = readNumber(part, 1, &option.fault.times);
        else
            for (const auto &[bodyName, body] : BodyNames)
                if (part == QLatin1String(bodyName)) {
                    option.fault.body = body;
                    read = true;
                }
        if (!read && option.error.isEmpty())
            option.error = QStringLiteral("unknown fault \"%1\" for %2").arg(raw, option.method);
    }
    return option;
}

QString FaultOption::describe(const QString &method, const Fault &fault)
{
    QStringList parts;
    for (const auto &[bodyName, body] : BodyNames)
        if (body == fault.body && body != Body::Normal)
            parts << QLatin1String(bodyName);
    if (fault.status > 0)
        parts << QStringLiteral("status:%1").arg(fault.status);
    if (fault.delayMs > 0)
        parts << QStringLiteral("delay:%1").arg(fault.delayMs);
    // parse refuses an empty list, so a fault without body, status or delay is written as
    // "normal", for example "normal,times:2".
    if (parts.isEmpty())
        parts << QStringLiteral("normal");
    if (fault.times > 0)
        parts << QStringLiteral("times:%1").arg(fault.times);
    return method + u'=' + parts.join(u',');
}

} // namespace sim
