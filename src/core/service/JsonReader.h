#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// The forgiving way every reply of the service is read: a member may come as
// a number or as the text of one, and a missing member is simply empty.
namespace JsonReader {

// Text of a value: a string as is, a number in decimal, "true"/"false", an
// object or array as its compact JSON text, and "" for null or missing.
QString text(const QJsonValue &v);
QString text(const QJsonObject &o, const QString &key);

// Integer of a value: a number (truncated), a numeric text, 1/0 for a
// boolean; 0 for anything else or a missing member.
qint64 integer(const QJsonValue &v);
qint64 integer(const QJsonObject &o, const QString &key);

// The same, but empty when the value is missing, null or not a number at all:
// for status members where a missing value must not read as 0 ("success").
std::optional<qint64> integerIf(const QJsonValue &v);
std::optional<qint64> integerIf(const QJsonObject &o, const QString &key);

// Parses a reply or a nested JSON text. Surrounding blanks and a UTF-8
// byte-order mark are ignored. Empty when the text is not JSON.
std::optional<QJsonValue> parse(const QString &text);
std::optional<QJsonObject> parseObject(const QString &text);
std::optional<QJsonArray> parseArray(const QString &text);

// Member "d" of a reply text, read as text; empty when the reply is not a
// JSON object.
std::optional<QJsonValue> replyD(const QString &reply);

} // namespace JsonReader
