#pragma once

// What the record lists need that has no window: the six kinds with their
// commands, captions and columns, the query record, date texts and paging.

#include "core/service/ServiceClient.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace records {

constexpr int PageSize = 30;

// The kinds of record list, by the numbers the lists are tagged with.
enum class RecordKind {
    Sms = 0,         // SMS received
    Spend = 1,       // spending
    Deposit = 2,     // recharges
    Commission = 3,  // commission from spending on the user's numbers
    Withdrawal = 4,  // withdrawal requests
    DownlineCut = 5, // commission from downline users' spending
};

CodeCmdType commandOf(RecordKind kind);
// The list's caption ("短信记录查询", ...).
QString captionOf(RecordKind kind);
QStringList headersOf(RecordKind kind);
// One row's cells, in the order of headersOf.
QStringList cellsOf(RecordKind kind, const MoneyRecord &r);

// A date-time in the interface's locale (whatever the process locale is):
// short date, a blank, long time; the time is left out when it is exactly
// midnight.
QString localeDateTimeText(const QDateTime &t);
// A record's date member (milliseconds since 1970 as text) as shown: whole
// seconds after 1970-01-01 00:00:00 without any time-zone conversion,
// truncated, never rounded. Anything but a whole number shows as empty.
QString recordDateText(const QString &millis);

// The query of one page. Only SMS records are filtered: by the date range
// unless `allData`, and by the keywords as typed.
PageQueryParams queryOf(RecordKind kind, int page, bool allData, const QDateTime &from,
                        const QDateTime &to, const QString &keywords);

// Pages needed for `total` records (at least 1 once there is a record).
int pageCount(int total);

// What the paging panes show after a query that found records.
struct Pager {
    bool firstEnabled = false, beforeEnabled = false, nextEnabled = false, endEnabled = false;
    QString countText;
};
Pager pagerFor(int page, int total);

} // namespace records
