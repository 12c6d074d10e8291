#include "HistorySeed.h"
#include "core/history/HistoryFigures.h"

#include <QtTest>

// The made-up history the demo and the benchmarks use: the same every time,
// inside its days, and with every outcome the statistics page shows.
class TestHistorySeed : public QObject {
    Q_OBJECT
private slots:
    void sameSeedSameTasks();
    void plausibleTasks();
};

void TestHistorySeed::sameSeedSameTasks()
{
    HistorySeed seed;
    seed.count = 500;
    seed.endMs = 1'800'000'000'000;
    const QList<HistoryTask> first = seededHistory(seed);
    QCOMPARE(first.size(), 500);
    QCOMPARE(seededHistory(seed), first);
    seed.seed += 1;
    QVERIFY(seededHistory(seed) != first);
}

void TestHistorySeed::plausibleTasks()
{
    HistorySeed seed;
    seed.count = 5000;
    seed.days = 10;
    seed.endMs = 1'800'000'000'000;
    seed.account = QStringLiteral("someone@1");
    const QList<HistoryTask> tasks = seededHistory(seed);
    QSet<int> outcomes;
    QSet<QString> pids, regions, carriers;
    qint64 last = 0;
    for (const HistoryTask &t : tasks) {
        QCOMPARE(t.account, seed.account);
        QVERIFY(t.rentedAt >= seed.endMs - 10LL * 24 * 3600 * 1000 && t.rentedAt < seed.endMs);
        QVERIFY2(t.rentedAt >= last, "in order of renting");
        last = t.rentedAt;
        QVERIFY(priceMilli(t.price) > 0);
        QVERIFY(t.firstSmsAt == 0 || t.firstSmsAt > t.rentedAt);
        QCOMPARE(!t.code.isEmpty(), t.outcome == HistoryTask::Outcome::CodeShown);
        QCOMPARE(t.endedAt == 0, t.outcome == HistoryTask::Outcome::Open);
        QVERIFY(QRegularExpression(QStringLiteral("^1\\d{10}$")).match(t.number).hasMatch());
        outcomes << int(t.outcome);
        pids << t.pid;
        regions << t.region;
        carriers << t.carrier;
    }
    QCOMPARE(outcomes.size(), 5);
    QVERIFY(pids.size() >= 5 && regions.size() >= 5 && carriers.size() >= 4);
    // Rates and delays a user would believe: most projects deliver, in seconds to minutes.
    const HistoryFigures f = computeFigures(tasks, QTimeZone("Asia/Shanghai"));
    const double rate = double(f.codes) / f.rented;
    QVERIFY2(rate > 0.5 && rate < 0.95, qPrintable(QString::number(rate)));
    QVERIFY(f.medianToSmsMs > 5000 && f.medianToSmsMs < 60000);
    QVERIFY(f.p90ToSmsMs > f.medianToSmsMs);
    QVERIFY(f.days.size() == 10 || f.days.size() == 11);
}

QTEST_GUILESS_MAIN(TestHistorySeed)
#include "tst_historyseed.moc"
