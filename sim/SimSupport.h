#pragma once

// Small helpers the method files share: reading the request's members,
// writing amounts and dates the way the client reads them, paging.

#include "SimServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace sim {

// What a method that answers with nested JSON returns when nobody is logged in.
inline QJsonValue notLoggedIn()
{
    return QStringLiteral("0");
}

// A member of the request body as text (numbers too); "" when missing.
QString arg(const Call &c, const char *key);
// A member as a whole number; nullopt when missing or not a whole number.
std::optional<qint64> intArg(const Call &c, const char *key);
// An amount typed by a user ("1,000.50" too); nullopt when it is no number.
std::optional<double> amountArg(const Call &c, const char *key);

// An amount as the service writes it: "12.50".
QString money(double v);
// Rounds to whole cents, so sums of amounts stay exact enough to compare.
double cents(double v);

// The compact JSON text of an object or array, which is how nested replies
// travel inside "d".
QString jsonText(const QJsonObject &o);
QString jsonText(const QJsonArray &a);

// Times are kept as milliseconds since 1970 (UTC). The client shows dates
// without any zone conversion, so they go out as the service's local wall
// clock written as if it were UTC.
qint64 wallMs(qint64 epochMs);
// "/Date(n)/" of a time.
QString dateJson(qint64 epochMs);
// A date-time typed in a filter (the user's locale format, ISO, or a few
// common numeric forms), read as local time; nullopt when unreadable.
std::optional<qint64> parseClientTime(const QString &text);
// The epoch milliseconds of a local wall-clock time.
qint64 localMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);
// The local calendar day of a time, as "yyyy-MM-dd".
QString localDay(qint64 epochMs);

// An account name as shown to other users: without the "@1" suffix.
QString shownName(const QString &account);
// The account name a user typed, as stored (with the suffix).
QString accountName(const QString &typed);

// Paging of a list request: "Pno" from 1, "size" rows.
struct Page {
    int number = 1;
    int size = 30;
    qint64 offset() const { return qint64(number - 1) * size; }
};
Page pageArgs(const Call &c, int defaultSize = 30);
// {"total":n,"data":[...]} as text.
QString listReply(qint64 total, const QJsonArray &rows);

// Text with every byte above ASCII, and "%" itself, written as %XX of its
// UTF-8 form: how the service sends SMS texts to the task frames.
QString percentEncode(const QString &text);

} // namespace sim
