#include "core/history/HistoryFigures.h"

#include <QtTest>

// The statistics' figures on small tables of tasks whose answers are known by
// hand: medians and percentiles, days in a zone other than UTC, money to the
// thousandth of a yuan, and the groups the page's table lists.
class TestHistoryFigures : public QObject {
    Q_OBJECT
private slots:
    void smsDelays_data();
    void smsDelays();
    void daysAreCalendarDaysOfTheZone_data();
    void daysAreCalendarDaysOfTheZone();
    void spendCountsChargedTasksExactly();
    void groupsAndSuccessRates();
    void delayBuckets();
    void priceText_data();
    void priceText();
    void yuanTexts();
    void figuresTable();

private:
    static qint64 at(const QString &iso) // "2027-01-02T03:04:05+08:00"
    {
        const QDateTime t = QDateTime::fromString(iso, Qt::ISODate);
        Q_ASSERT(t.isValid());
        return t.toMSecsSinceEpoch();
    }
    static HistoryTask task(const QString &pid, qint64 rentedAt, qint64 delayMs = -1,
                            const QString &price = QStringLiteral("1"), bool code = false)
    {
        HistoryTask t;
        t.account = QStringLiteral("demo");
        t.pid = pid;
        t.project = QStringLiteral("项目") + pid;
        t.number = QStringLiteral("138%1").arg(rentedAt % 100000000, 8, 10, QLatin1Char('0'));
        t.price = price;
        t.rentedAt = rentedAt;
        if (delayMs >= 0)
            t.firstSmsAt = rentedAt + delayMs;
        if (code) {
            t.code = QStringLiteral("1234");
            t.outcome = HistoryTask::Outcome::CodeShown;
        }
        return t;
    }
};

void TestHistoryFigures::smsDelays_data()
{
    QTest::addColumn<QList<qint64>>("delaysMs"); // -1: no SMS
    QTest::addColumn<qint64>("median");
    QTest::addColumn<qint64>("p90");
    QTest::newRow("none") << QList<qint64>{} << qint64(-1) << qint64(-1);
    QTest::newRow("no SMS at all") << QList<qint64>{-1, -1} << qint64(-1) << qint64(-1);
    QTest::newRow("one") << QList<qint64>{7000} << qint64(7000) << qint64(7000);
    QTest::newRow("odd count, unsorted")
        << QList<qint64>{5000, 1000, 3000} << qint64(3000) << qint64(5000);
    QTest::newRow("even count: mean of the middle two")
        << QList<qint64>{4000, 1000, 3000, 2000} << qint64(2500) << qint64(4000);
    QTest::newRow("ten: p90 is the ninth")
        << QList<qint64>{10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000}
        << qint64(5500) << qint64(9000);
    QTest::newRow("eleven: p90 is the tenth")
        << QList<qint64>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000}
        << qint64(6000) << qint64(10000);
    QTest::newRow("tasks without SMS left out")
        << QList<qint64>{-1, 2000, -1, 4000, -1} << qint64(3000) << qint64(4000);
    QTest::newRow("SMS dated before the rental counts as no wait")
        << QList<qint64>{-5000, 1000} << qint64(500) << qint64(1000);
}

void TestHistoryFigures::smsDelays()
{
    QFETCH(QList<qint64>, delaysMs);
    QFETCH(qint64, median);
    QFETCH(qint64, p90);
    QList<HistoryTask> tasks;
    const qint64 start = at(QStringLiteral("2027-01-02T10:00:00+08:00"));
    for (qsizetype i = 0; i < delaysMs.size(); ++i) {
        HistoryTask t = task(QStringLiteral("1001"), start + i * 60'000, delaysMs[i]);
        if (delaysMs[i] < -1)
            t.firstSmsAt = t.rentedAt + delaysMs[i] + 1; // non-zero, before the rental
        tasks << t;
    }
    const HistoryFigures f = computeFigures(tasks, QTimeZone("Asia/Shanghai"));
    QCOMPARE(f.medianToSmsMs, median);
    QCOMPARE(f.p90ToSmsMs, p90);
    if (!tasks.isEmpty()) {
        QCOMPARE(f.projects.size(), 1);
        QCOMPARE(f.projects[0].medianToSmsMs, median);
        QCOMPARE(f.projects[0].p90ToSmsMs, p90);
    } else {
        QVERIFY(f.projects.isEmpty());
        QVERIFY(f.days.isEmpty());
    }
}

void TestHistoryFigures::daysAreCalendarDaysOfTheZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QStringList>("rentedAt");
    QTest::addColumn<QStringList>("days");  // every day listed, first to last
    QTest::addColumn<QList<int>>("rented"); // per listed day
    // Both rentals are on one UTC day (15:59:59Z and 16:00:00Z) but on two
    // days in Shanghai; the gap day is listed with nothing.
    QTest::newRow("midnight in Shanghai")
        << QByteArray("Asia/Shanghai")
        << QStringList{"2027-01-01T23:59:59+08:00", "2027-01-02T00:00:00+08:00",
                       "2027-01-04T12:00:00+08:00", "2027-01-02T08:00:00+08:00"}
        << QStringList{"2027-01-01", "2027-01-02", "2027-01-03", "2027-01-04"}
        << QList<int>{1, 2, 0, 1};
    // The day clocks go forward has 23 hours: its last hour is still that day.
    QTest::newRow("New York's short day")
        << QByteArray("America/New_York")
        << QStringList{"2027-03-14T00:30:00-05:00", "2027-03-14T23:30:00-04:00",
                       "2027-03-15T00:10:00-04:00", "2027-03-13T23:59:00-05:00"}
        << QStringList{"2027-03-13", "2027-03-14", "2027-03-15"} << QList<int>{1, 2, 1};
}

void TestHistoryFigures::daysAreCalendarDaysOfTheZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QStringList, rentedAt);
    QFETCH(QStringList, days);
    QFETCH(QList<int>, rented);
    QList<HistoryTask> tasks;
    for (const QString &time : rentedAt)
        tasks << task(QStringLiteral("1001"), at(time), 5000, QStringLiteral("1"), true);
    const HistoryFigures f = computeFigures(tasks, QTimeZone(zone));
    QStringList gotDays;
    QList<int> gotRented;
    for (const DayFigures &d : f.days) {
        gotDays << d.day.toString(Qt::ISODate);
        gotRented << d.rented;
        QCOMPARE(d.codes, d.rented);
        QCOMPARE(d.spentMilli, qint64(d.rented) * 1000);
    }
    QCOMPARE(gotDays, days);
    QCOMPARE(gotRented, rented);
}

void TestHistoryFigures::spendCountsChargedTasksExactly()
{
    const qint64 day1 = at(QStringLiteral("2027-01-02T09:00:00+08:00"));
    const qint64 day2 = at(QStringLiteral("2027-01-03T09:00:00+08:00"));
    const QList<HistoryTask> tasks{
        task(QStringLiteral("1001"), day1, 3000, QStringLiteral("0.1"), true),
        task(QStringLiteral("1001"), day1 + 1, 4000, QStringLiteral("0.2")),
        task(QStringLiteral("1001"), day1 + 2, -1, QStringLiteral("5")), // no SMS: not charged
        task(QStringLiteral("1002"), day2, 1000, QStringLiteral("1.20"), true),
        task(QStringLiteral("1002"), day2 + 1, 1000, QStringLiteral("免费")), // unreadable price
    };
    const HistoryFigures f = computeFigures(tasks, QTimeZone("Asia/Shanghai"));
    QCOMPARE(f.spentMilli, qint64(1500));
    QCOMPARE(f.days.size(), 2);
    QCOMPARE(f.days[0].spentMilli, qint64(300)); // 0.1 + 0.2, exactly
    QCOMPARE(f.days[1].spentMilli, qint64(1200));
    QCOMPARE(yuanText(f.days[0].spentMilli), QStringLiteral("0.300"));
    QCOMPARE(f.projects.size(), 2);
    QCOMPARE(f.projects[0].key, QStringLiteral("1001"));
    QCOMPARE(f.projects[0].spentMilli, qint64(300));
    QCOMPARE(f.projects[1].spentMilli, qint64(1200));
}

void TestHistoryFigures::groupsAndSuccessRates()
{
    const qint64 t0 = at(QStringLiteral("2027-01-02T09:00:00+08:00"));
    QList<HistoryTask> tasks;
    auto add = [&](const QString &pid, const QString &region, const QString &carrier, bool code) {
        HistoryTask t =
            task(pid, t0 + tasks.size() * 1000, code ? 2000 : -1, QStringLiteral("1"), code);
        t.region = region;
        t.carrier = carrier;
        tasks << t;
    };
    add(QStringLiteral("2002"), QStringLiteral("广东"), QStringLiteral("移动"), true);
    add(QStringLiteral("1001"), QStringLiteral("广东"), QString(), true);
    add(QStringLiteral("1001"), QString(), QString(), false);
    add(QStringLiteral("1001"), QString(), QStringLiteral("联通"), false);
    add(QStringLiteral("3003"), QStringLiteral("北京"), QStringLiteral("移动"), false);
    // A task that ended otherwise but whose code was seen still counts as a code.
    HistoryTask released = task(QStringLiteral("2002"), t0 + 10'000, 1000, QStringLiteral("1"));
    released.code = QStringLiteral("9999");
    released.outcome = HistoryTask::Outcome::Released;
    tasks << released;
    tasks[0].project = QStringLiteral("旧名");
    tasks[5].project = QStringLiteral("新名"); // the latest name is shown

    const HistoryFigures f = computeFigures(tasks, QTimeZone("Asia/Shanghai"));
    QCOMPARE(f.rented, 6);
    QCOMPARE(f.codes, 3);
    QStringList projects;
    for (const GroupFigures &g : f.projects)
        projects << QStringLiteral("%1 %2 %3/%4 %5")
                        .arg(g.key, g.label)
                        .arg(g.codes)
                        .arg(g.rented)
                        .arg(g.successRate, 0, 'f', 3);
    QCOMPARE(projects, (QStringList{"1001 项目1001 1/3 0.333", "2002 新名 2/2 1.000",
                                    "3003 项目3003 0/1 0.000"}));
    QStringList regions;
    for (const GroupFigures &g : f.regions)
        regions << g.label + QString::number(g.rented);
    QCOMPARE(regions, (QStringList{"不限3", "广东2", "北京1"}));
    QStringList carriers;
    for (const GroupFigures &g : f.carriers)
        carriers << g.label + QString::number(g.rented);
    QCOMPARE(carriers, (QStringList{"不限3", "移动2", "联通1"}));
    QCOMPARE(f.carriers[0].key, QString());
}

void TestHistoryFigures::delayBuckets()
{
    const QList<int> edges = smsDelayBucketEdgesSec();
    QCOMPARE(edges, (QList<int>{10, 20, 30, 60, 120, 300}));
    const qint64 t0 = at(QStringLiteral("2027-01-02T09:00:00+08:00"));
    QList<HistoryTask> tasks;
    // A bucket holds delays up to, not including, its edge.
    for (qint64 delay :
         {0LL, 9'999LL, 10'000LL, 19'999LL, 59'000LL, 299'999LL, 300'000LL, 3'600'000LL, -1LL})
        tasks << task(QStringLiteral("1001"), t0 + tasks.size(), delay);
    const HistoryFigures f = computeFigures(tasks, QTimeZone("Asia/Shanghai"));
    QCOMPARE(f.smsDelayCounts, (QList<int>{2, 2, 0, 1, 0, 1, 2}));
    QCOMPARE(computeFigures({}).smsDelayCounts, QList<int>(edges.size() + 1, 0));
}

void TestHistoryFigures::priceText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("milli");
    QTest::newRow("half") << "0.5" << qint64(500);
    QTest::newRow("trailing zero") << "1.20" << qint64(1200);
    QTest::newRow("whole") << "2" << qint64(2000);
    QTest::newRow("blanks") << " 3.5 " << qint64(3500);
    QTest::newRow("no leading digit") << ".5" << qint64(500);
    QTest::newRow("thousandths") << "0.125" << qint64(125);
    QTest::newRow("rounded half up") << "0.0125" << qint64(13);
    QTest::newRow("rounded down") << "0.0124" << qint64(12);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("dot only") << "." << qint64(-1);
    QTest::newRow("words") << "免费" << qint64(-1);
    QTest::newRow("two dots") << "1.2.3" << qint64(-1);
    QTest::newRow("negative") << "-1" << qint64(-1);
    QTest::newRow("exponent") << "1e3" << qint64(-1);
    QTest::newRow("too large") << "99999999999999999999" << qint64(-1);
}

void TestHistoryFigures::priceText()
{
    QFETCH(QString, text);
    QFETCH(qint64, milli);
    QCOMPARE(priceMilli(text), milli);
}

void TestHistoryFigures::yuanTexts()
{
    QCOMPARE(yuanText(0), QStringLiteral("0.000"));
    QCOMPARE(yuanText(5), QStringLiteral("0.005"));
    QCOMPARE(yuanText(12345), QStringLiteral("12.345"));
    QCOMPARE(yuanText(-1), QStringLiteral("—"));
    // As the client shows money: two decimals unless the thousandths count.
    QCOMPARE(yuanShownText(0), QStringLiteral("0.00"));
    QCOMPARE(yuanShownText(148200), QStringLiteral("148.20"));
    QCOMPARE(yuanShownText(5), QStringLiteral("0.005"));
    QCOMPARE(yuanShownText(12345), QStringLiteral("12.345"));
    QCOMPARE(yuanShownText(-1), QStringLiteral("—"));
}

void TestHistoryFigures::figuresTable()
{
    const qint64 t0 = at(QStringLiteral("2027-01-02T09:00:00+08:00"));
    QList<HistoryTask> tasks{task(QStringLiteral("1001"), t0, 2000, QStringLiteral("0.5"), true),
                             task(QStringLiteral("1001"), t0 + 1, 4000, QStringLiteral("0.5")),
                             task(QStringLiteral("1001"), t0 + 2)};
    tasks[0].project = tasks[1].project = tasks[2].project = QStringLiteral("=HYPERLINK(\"x\"),a");
    const QList<QByteArray> lines =
        figuresCsv(computeFigures(tasks, QTimeZone("Asia/Shanghai"))).split('\n');
    QCOMPARE(lines.size(), 3); // header, one project, the empty rest after the last line end
    QCOMPARE(QString::fromUtf8(lines[0]).trimmed(),
             QStringLiteral("项目ID,项目,租用,收到验证码,成功率,到码时间中位数(秒),"
                            "到码时间90%(秒),花费(元)"));
    QCOMPARE(QString::fromUtf8(lines[1]),
             QStringLiteral("1001,\"'=HYPERLINK(\"\"x\"\"),a\",3,1,33.3%,3.0,4.0,1.000\r"));
}

QTEST_GUILESS_MAIN(TestHistoryFigures)
#include "tst_historyfigures.moc"
