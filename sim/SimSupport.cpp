/*
 * Turns the members of a request body into typed values, and turns amounts, times, rows and texts
 * into the forms that replies carry. The number and amount readers go through arg, so a missing
 * member reaches them as empty text and ends as nullopt, which pageArgs replaces with a default.
 * Times come in two kinds that must not be mixed: real epoch milliseconds, as parseClientTime and
 * localMs return them, and the shifted value of wallMs, which dateJson writes out. Nothing here
 * keeps state between calls.
 */
#include "SimSupport.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <cmath>

namespace sim {

QString arg(const Call &c, const char *key)
{
    return c.args.value(QLatin1String(key)).toVariant().toString();
}

std::optional<qint64> intArg(const Call &c, const char *key)
{
    bool ok = false;
    const qint64 v = arg(c, key).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<double> amountArg(const Call &c, const char *key)
{
    QString text = arg(c, key).trimmed();
    text.remove(QLatin1Char(','));
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString money(double v)
{
    return QString::number(cents(v), 'f', 2);
}

double cents(double v)
{
    // Halves round away from zero. 12.346 becomes 1234.6, then 1235, then 12.35.
    return std::round(v * 100.0) / 100.0;
}

QString jsonText(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString jsonText(const QJsonArray &a)
{
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

qint64 wallMs(qint64 epochMs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(epochMs, Qt::LocalTime);
    // The offset is the one in force at that moment, so daylight saving counts. At UTC+8, 0
    // becomes 28800000.
    return epochMs + qint64(local.offsetFromUtc()) * 1000;
}

QString dateJson(qint64 epochMs)
{
    return QStringLiteral("/Date(%1)/").arg(wallMs(epochMs));
}

qint64 localMs(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toMSecsSinceEpoch();
}

QString localDay(qint64 epochMs)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs, Qt::LocalTime)
        .date()
        .toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<qint64> parseClientTime(const QString &input)
{
    const QString text = input.simplified();
    if (text.isEmpty())
        return std::nullopt;
    // Shared last step of every attempt: an invalid reading gives nullopt, so the next format is
    // tried.
    auto accept = [](QDateTime dt) -> std::optional<qint64> {
        if (!dt.isValid())
            return std::nullopt;
        // Two-digit years ("M/d/yy") come back in the 1900s.
        if (dt.date().year() < 1970)
            dt = dt.addYears(100);
        // Keeps the date and clock digits and only declares them local; a conversion would move
        // the hour.
        dt.setTimeSpec(Qt::LocalTime);
        return dt.toMSecsSinceEpoch();
    };
    // The client writes the times in its interface's language (Chinese).
    for (const QLocale &locale :
         {QLocale(QLocale::Chinese, QLocale::China), QLocale::system(), QLocale::c()}) {
        const QString date = locale.dateFormat(QLocale::ShortFormat);
        QString longTime = locale.timeFormat(QLocale::LongFormat);
        // Removes the zone-name marker from the format; simplified then clears the space it leaves
        // behind.
        longTime.remove(QLatin1Char('t'));
        longTime = longTime.simplified();
        // The bare date comes last, because cutting the last word of "date time" would match it
        // and lose the time.
        for (const QString &format :
             {date + QLatin1Char(' ') + longTime,
              date + QLatin1Char(' ') + locale.timeFormat(QLocale::ShortFormat), date}) {
            // A zone name the client may have appended is not part of the
            // wall-clock time; drop it before reading.
            QString t = text;
            if (const auto r = accept(locale.toDateTime(t, format)))
                return r;
            t = t.section(QLatin1Char(' '), 0, -2);
            if (!t.isEmpty())
                if (const auto r = accept(locale.toDateTime(t, format)))
                    return r;
        }
    }
    for (const char *format : {"yyyy-M-d H:m:s", "yyyy/M/d H:m:s", "yyyy-M-d H:m", "yyyy/M/d H:m",
                               "yyyy-M-d", "yyyy/M/d", "yyyy-M-dTH:m:s"}) {
        if (const auto r = accept(QDateTime::fromString(text, QLatin1String(format))))
            return r;
    }
    return std::nullopt;
}

QString shownName(const QString &account)
{
    return account.endsWith(QLatin1String("@1")) ? account.chopped(2) : account;
}

QString accountName(const QString &typed)
{
    const QString t = typed.trimmed();
    return t.endsWith(QLatin1String("@1")) ? t : t + QStringLiteral("@1");
}

Page pageArgs(const Call &c, int defaultSize)
{
    Page p;
    // Clamping before the cast keeps the value within int: "0" and "-3" give page 1, as does
    // unreadable text.
    p.number = int(qBound(qint64(1), intArg(c, "Pno").value_or(1), qint64(100000)));
    p.size = int(qBound(qint64(1), intArg(c, "size").value_or(defaultSize), qint64(1000000)));
    return p;
}

QString listReply(qint64 total, const QJsonArray &rows)
{
    QJsonObject o;
    o.insert(QStringLiteral("total"), total);
    o.insert(QStringLiteral("data"), rows);
    return jsonText(o);
}

QString percentEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (const char ch : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(ch);
        // "%" is escaped too, so a decoder can tell it from an escape: "5%" becomes "5%25", and
        // "é" becomes "%C3%A9". Spaces stay as they are.
        if (b >= 0x80 || b == '%') {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        } else {
            out += QLatin1Char(char(b));
        }
    }
    return out;
}

} // namespace sim
