/*
 * Turns loosely typed JSON values into text, integers or nested values; an unfit value becomes an
 * empty string, 0 or an empty optional. The overloads that take an object and a key pass the
 * looked-up member on, so a missing one arrives as an undefined value. One parsing function does
 * the work for the object, array and reply readers, which narrow its result by type.
 */
#include "JsonReader.h"

#include <QJsonDocument>
#include <QLocale>
#include <cmath>
#include <limits>

namespace JsonReader {

QString text(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        constexpr qint64 none = std::numeric_limits<qint64>::min();
        // toInteger() hands back `none` unless the number is whole and fits 64 bits, so 5.0 gives
        // "5" while 2.5 goes on to the shortest form that reads back the same.
        const qint64 i = v.toInteger(none);
        if (i != none)
            return QString::number(i);
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

QString text(const QJsonObject &o, const QString &key)
{
    return text(o.value(key));
}

static qint64 clampToInt64(double d)
{
    if (std::isnan(d))
        return 0;
    // Converting a double outside the 64-bit range is undefined in C++, so values saturate a
    // little short of the limits, which lie near 9.223e18.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

qint64 integer(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Double: {
        constexpr qint64 none = std::numeric_limits<qint64>::min();
        const qint64 i = v.toInteger(none);
        return i != none ? i : clampToInt64(v.toDouble());
    }
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    case QJsonValue::String: {
        const QString s = v.toString().trimmed();
        bool ok = false;
        // Whole numbers are tried first because a double holds only 53 bits exactly; "12.7" fails
        // here and becomes 12 through the double.
        const qint64 i = s.toLongLong(&ok);
        if (ok)
            return i;
        const double d = s.toDouble(&ok);
        return ok ? clampToInt64(d) : 0;
    }
    default:
        return 0;
    }
}

qint64 integer(const QJsonObject &o, const QString &key)
{
    return integer(o.value(key));
}

std::optional<qint64> integerIf(const QJsonValue &v)
{
    bool numeric = v.isDouble() || v.isBool();
    if (v.isString())
        v.toString().trimmed().toDouble(&numeric);
    if (!numeric)
        return std::nullopt;
    return integer(v);
}

std::optional<qint64> integerIf(const QJsonObject &o, const QString &key)
{
    return integerIf(o.value(key));
}

std::optional<QJsonValue> parse(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(QChar(0xFEFF)))
        t = t.mid(1).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Wrapped in an array so that a bare scalar ("0", "\"x\"") parses too.
    QJsonParseError err{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray("[") + t.toUtf8() + QByteArray("]"), &err);
    // The size check turns away text such as "1,2", which the added brackets would make a valid
    // array of two.
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

std::optional<QJsonObject> parseObject(const QString &text)
{
    const auto v = parse(text);
    if (!v || !v->isObject())
        return std::nullopt;
    return v->toObject();
}

std::optional<QJsonArray> parseArray(const QString &text)
{
    const auto v = parse(text);
    if (!v || !v->isArray())
        return std::nullopt;
    return v->toArray();
}

// An object without "d" gives an undefined value, not an empty optional.
std::optional<QJsonValue> replyD(const QString &reply)
{
    const auto o = parseObject(reply);
    if (!o)
        return std::nullopt;
    return o->value(QStringLiteral("d"));
}

} // namespace JsonReader
