#pragma once

#include "core/history/TaskHistory.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTimeZone>

// Figures the statistics page and corvena-cli show, computed from a list of
// tasks. Money is in thousandths of a yuan (exact sums of the service's
// decimal prices). Days are calendar days in `zone`.
struct DayFigures {
    QDate day;
    int rented = 0;
    int codes = 0;         // tasks that got a code
    qint64 spentMilli = 0; // price × SMS of the tasks that got an SMS (the service charges those)
};

struct GroupFigures {
    QString key;   // pid, region or carrier
    QString label; // project name (or the key)
    int rented = 0;
    int codes = 0;
    double successRate = 0;    // codes / rented, 0..1
    qint64 medianToSmsMs = -1; // over tasks with an SMS; -1 when none
    qint64 p90ToSmsMs = -1;
    qint64 spentMilli = 0;
};

struct HistoryFigures {
    QList<DayFigures> days;       // every day from the first to the last task, zero-filled
    QList<GroupFigures> projects; // most rented first
    QList<GroupFigures> regions;
    QList<GroupFigures> carriers;
    // Distribution of time to the first SMS: counts per bucket, the buckets
    // bounded by smsDelayBucketEdgesSec() (last bucket open-ended).
    QList<int> smsDelayCounts;
    int rented = 0, codes = 0;
    qint64 spentMilli = 0;
    qint64 medianToSmsMs = -1, p90ToSmsMs = -1;
};

// Upper bounds of the delay buckets in seconds, e.g. 10, 20, 30, 60, 120, 300.
QList<int> smsDelayBucketEdgesSec();
HistoryFigures computeFigures(const QList<HistoryTask> &tasks,
                              const QTimeZone &zone = QTimeZone::systemTimeZone());
// "12.345" style text for thousandths of a yuan; -1 ms as "—".
QString yuanText(qint64 milli);
// The same as the client shows money: two decimals, three when the
// thousandths are not zero ("148.20", "0.005"); "—" for a negative amount.
QString yuanShownText(qint64 milli);
// Price text as the service gives it ("0.5", "1.20") to thousandths; -1 when unreadable.
qint64 priceMilli(const QString &price);
// The table under the charts (one row per project) as CSV.
QByteArray figuresCsv(const HistoryFigures &figures);
