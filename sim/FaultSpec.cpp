/*
 * Reads a fault from "METHOD=PART,..." text and writes one back in the same form. parse gathers
 * everything into one FaultSpec, whose error is set by the first thing it cannot read, and
 * describe produces text that parse accepts. The table of body names serves both, which keeps the
 * two directions in step.
 */
#include "FaultSpec.h"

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
    // out is written only when the number is valid and large enough, so a refused part such as
    // "times:0" leaves the earlier value alone.
    bool ok = false;
    const int n = part.section(u':', 1).toInt(&ok);
    if (!ok || n < min)
        return false;
    *out = n;
    return true;
}

} // namespace

FaultSpec FaultSpec::parse(const QString &text)
{
    FaultSpec spec;
    const qsizetype eq = text.indexOf(u'=');
    spec.method = text.left(eq).trimmed();
    // An index of 0 means nothing stands before the "=", and -1 means there is none; both are
    // refused with the whole text quoted.
    if (eq <= 0 || spec.method.isEmpty()) {
        spec.error = QStringLiteral("expected METHOD=KIND, got \"%1\"").arg(text);
        return spec;
    }
    const QStringList parts = text.mid(eq + 1).split(u',', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        spec.error = QStringLiteral("no fault given for %1").arg(spec.method);
    for (const QString &raw : parts) {
        const QString part = raw.trimmed().toLower();
        const QString name = part.section(u':', 0, 0);
        bool read = false;
        // The upper limit is tested after the value is stored: "status:600" is refused but leaves
        // 600 in the fault, so callers must look at the error before using it.
        if (name == QLatin1String("status"))
            read = readNumber(part, 100, &spec.fault.status) && spec.fault.status <= 599;
        else if (name == QLatin1String("delay"))
            read = readNumber(part, 0, &spec.fault.delayMs);
        else if (name == QLatin1String("times"))
            read = readNumber(part, 1, &spec.fault.times);
        else
            for (const auto &[bodyName, body] : BodyNames)
                if (part == QLatin1String(bodyName)) {
                    spec.fault.body = body;
                    read = true;
                }
        if (!read && spec.error.isEmpty())
            spec.error = QStringLiteral("unknown fault \"%1\" for %2").arg(raw, spec.method);
    }
    return spec;
}

QString FaultSpec::describe(const QString &method, const Fault &fault)
{
    QStringList parts;
    // Normal is skipped here because it is only worth writing when no status or delay follows.
    for (const auto &[bodyName, body] : BodyNames)
        if (body == fault.body && body != Body::Normal)
            parts << QLatin1String(bodyName);
    if (fault.status > 0)
        parts << QStringLiteral("status:%1").arg(fault.status);
    if (fault.delayMs > 0)
        parts << QStringLiteral("delay:%1").arg(fault.delayMs);
    if (parts.isEmpty())
        parts << QStringLiteral("normal");
    if (fault.times > 0)
        parts << QStringLiteral("times:%1").arg(fault.times);
    return method + u'=' + parts.join(u',');
}

} // namespace sim
