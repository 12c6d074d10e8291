#pragma once

// A made-up but plausible local history: tasks spread over the last 30 days
// (today included), a dozen projects that differ in how often and how fast
// their SMS come, regions and operators, written through TaskHistory as the
// task frames write it. The same seed gives the same history. For the
// benchmark and the demo's pictures.

#include "core/history/TaskHistory.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>

// Writes `count` tasks of `account`; returns the milliseconds the calls took
// on the calling thread (the writes themselves run on the history's thread).
inline double seedHistory(TaskHistory &history, int count, const QString &account)
{
    struct Project {
        const char *pid, *name, *price;
        int smsPercent; // how many of its numbers get an SMS
        int typicalSec; // how long its SMS usually take
    };
    static const Project projects[] = {
        {"1001", "淘宝网", "0.5", 92, 12}, {"1002", "京东", "0.8", 85, 20},
        {"1003", "抖音", "1.0", 78, 35},   {"1004", "微信", "2.5", 60, 60},
        {"1005", "支付宝", "1.2", 88, 15}, {"1006", "美团", "0.6", 80, 25},
        {"1007", "拼多多", "0.5", 70, 45}, {"1008", "滴滴出行", "0.8", 83, 18},
        {"1009", "小红书", "1.0", 65, 80}, {"1010", "哔哩哔哩", "0.7", 75, 30},
        {"1011", "饿了么", "0.6", 90, 10}, {"1012", "携程旅行", "1.5", 55, 120}};
    static const char *const regions[] = {"",     "广东", "北京", "上海",
                                          "浙江", "江苏", "四川", "湖北"};
    static const char *const carriers[] = {"", "移动", "联通", "电信"};
    constexpr int projectCount = int(sizeof projects / sizeof projects[0]);

    QRandomGenerator rng(20270104);
    const qint64 start =
        QDateTime(QDate::currentDate().addDays(-29), QTime(0, 0)).toMSecsSinceEpoch() + 60000;
    const qint64 span = std::max<qint64>(1, QDateTime::currentMSecsSinceEpoch() - start);
    QElapsedTimer clock;
    double spentMs = 0;
    for (int i = 0; i < count; ++i) {
        // The first projects are the most used.
        const int p = int(std::min<quint32>(rng.bounded(quint32(projectCount)),
                                            rng.bounded(quint32(projectCount))));
        const Project &project = projects[p];
        HistoryTask t;
        t.account = account;
        t.pid = QString::fromLatin1(project.pid);
        t.project = QString::fromUtf8(project.name);
        t.region = QString::fromUtf8(regions[rng.bounded(8u)]);
        t.carrier = QString::fromUtf8(carriers[rng.bounded(4u)]);
        t.number = QStringLiteral("1%1").arg(3000000000LL + i);
        t.price = QString::fromLatin1(project.price);
        t.rentedAt = start + span * i / count;
        const bool sms = int(rng.bounded(100u)) < project.smsPercent;
        // Mostly near the project's usual time, now and then much later.
        const double spread = rng.generateDouble();
        const qint64 delayMs =
            2000 + qint64(project.typicalSec * 1000.0 * (0.3 + 1.4 * spread * spread * spread * 3));
        const qint64 smsAt = t.rentedAt + delayMs;
        const bool released = !sms && rng.bounded(3u) == 0;
        clock.start();
        history.taskRented(t);
        if (sms) {
            history.smsArrived(t.account, t.number, t.rentedAt, smsAt);
            history.codeShown(t.account, t.number, t.rentedAt,
                              QStringLiteral("%1").arg(100000 + int(rng.bounded(900000u))),
                              smsAt + 150);
        }
        const HistoryTask::Outcome outcome = sms        ? HistoryTask::Outcome::CodeShown
                                             : released ? HistoryTask::Outcome::Released
                                                        : HistoryTask::Outcome::TimedOut;
        history.taskEnded(t.account, t.number, t.rentedAt, outcome,
                          (sms ? smsAt : t.rentedAt + (released ? 40000 : 300000)) + 1000);
        spentMs += double(clock.nsecsElapsed()) / 1e6;
    }
    return spentMs;
}
