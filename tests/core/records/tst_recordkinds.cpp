#include "core/records/RecordKinds.h"

#include "core/settings/InterfaceLanguage.h"

#include <QLocale>
#include <QtTest>

using records::RecordKind;

// The record lists' arithmetic and texts, without windows.
class TestRecordKinds : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dateText_data();
    void dateText();
    void pager_data();
    void pager();
    void query_data();
    void query();
    void withdrawalCells_data();
    void withdrawalCells();
    void everyKindHasMatchingColumns();
};

void TestRecordKinds::initTestCase()
{
    // A process locale other than the interface's: the dates must not follow it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

namespace {
// 2024-05-28 10:15:30 as a wall clock, in milliseconds since 1970.
constexpr qint64 Sample = 1716891330000LL;

QString shown(const QDate &d, const QTime &t)
{
    return records::localeDateTimeText(QDateTime(d, t));
}
} // namespace

void TestRecordKinds::dateText_data()
{
    QTest::addColumn<QString>("millis");
    QTest::addColumn<QString>("expected");

    const QString at = shown(QDate(2024, 5, 28), QTime(10, 15, 30));
    QTest::newRow("whole second") << QString::number(Sample) << at;
    QTest::newRow("999 ms is cut, not rounded") << QString::number(Sample + 999) << at;
    QTest::newRow("midnight shows the date alone")
        << QString::number(1716854400000LL)
        << interfaceLocale().toString(QDate(2024, 5, 28), QLocale::ShortFormat);
    QTest::newRow("1970") << "0"
                          << interfaceLocale().toString(QDate(1970, 1, 1), QLocale::ShortFormat);
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("not a number") << "/Date(abc)/"
                                  << "";
}

void TestRecordKinds::dateText()
{
    QFETCH(QString, millis);
    QFETCH(QString, expected);
    QCOMPARE(records::recordDateText(millis), expected);
    // The time is the wall clock as sent: never moved by a time zone.
    if (millis == QString::number(Sample))
        QVERIFY2(expected.contains(QStringLiteral("10:15:30")), qPrintable(expected));
    // In the interface's language, not the process locale's "28/05/2024".
    if (millis == QString::number(Sample))
        QCOMPARE(records::recordDateText(millis), QStringLiteral("2024/5/28 10:15:30"));
}

void TestRecordKinds::pager_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("enabled"); // first, before, next, end as 0/1
    QTest::addColumn<QString>("countText");

    QTest::newRow("30 records") << 1 << 30 << "0000"
                                << "页数 1/1 共30条记录";
    QTest::newRow("1 record") << 1 << 1 << "0000"
                              << "页数 1/1 共1条记录";
    QTest::newRow("31 records, page 1") << 1 << 31 << "0011"
                                        << "页数 1/2 共31条记录";
    QTest::newRow("31 records, page 2") << 2 << 31 << "1100"
                                        << "页数 2/2 共31条记录";
    QTest::newRow("91 records, page 2") << 2 << 91 << "1111"
                                        << "页数 2/4 共91条记录";
    QTest::newRow("90 records, page 3") << 3 << 90 << "1100"
                                        << "页数 3/3 共90条记录";
}

void TestRecordKinds::pager()
{
    QFETCH(int, page);
    QFETCH(int, total);
    QFETCH(QString, enabled);
    QFETCH(QString, countText);
    const records::Pager p = records::pagerFor(page, total);
    const QString got = QString::number(p.firstEnabled) + QString::number(p.beforeEnabled) +
                        QString::number(p.nextEnabled) + QString::number(p.endEnabled);
    QCOMPARE(got, enabled);
    QCOMPARE(p.countText, countText);
}

void TestRecordKinds::query_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("allData");
    QTest::addColumn<bool>("filtered");

    QTest::newRow("SMS, all data") << int(RecordKind::Sms) << true << false;
    QTest::newRow("SMS, a range") << int(RecordKind::Sms) << false << true;
    QTest::newRow("deposits never filter") << int(RecordKind::Deposit) << false << false;
    QTest::newRow("withdrawals never filter") << int(RecordKind::Withdrawal) << false << false;
}

void TestRecordKinds::query()
{
    QFETCH(int, kind);
    QFETCH(bool, allData);
    QFETCH(bool, filtered);
    const QDateTime from(QDate(2024, 5, 1), QTime(0, 0, 0));
    const QDateTime to(QDate(2024, 5, 28), QTime(23, 59, 59));
    const PageQueryParams p =
        records::queryOf(RecordKind(kind), 3, allData, from, to, QStringLiteral(" 淘宝 "));
    QCOMPARE(p.pageNo, QStringLiteral("3"));
    QCOMPARE(p.size, QStringLiteral("30"));
    QVERIFY(p.kind.isEmpty());
    if (!filtered) {
        QVERIFY(p.startTime.isEmpty());
        QVERIFY(p.endTime.isEmpty());
    } else {
        // The start at midnight is the date alone; the end keeps its time.
        QCOMPARE(p.startTime, interfaceLocale().toString(from.date(), QLocale::ShortFormat));
        QCOMPARE(p.endTime, shown(to.date(), to.time()));
        QVERIFY2(p.endTime.contains(QStringLiteral("23:59:59")), qPrintable(p.endTime));
    }
    // Keywords go as typed, for SMS records only.
    QCOMPARE(p.keywords,
             RecordKind(kind) == RecordKind::Sms ? QStringLiteral(" 淘宝 ") : QString());
}

void TestRecordKinds::withdrawalCells_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("examDate");
    QTest::addColumn<QString>("doneText");

    const QString at = shown(QDate(2024, 5, 28), QTime(10, 15, 30));
    QTest::newRow("under review") << "待审核" << QString::number(Sample) << "未完成";
    QTest::newRow("paid") << "已审核" << QString::number(Sample) << at;
    QTest::newRow("refused") << "拒绝" << QString::number(Sample) << at;
}

void TestRecordKinds::withdrawalCells()
{
    QFETCH(QString, state);
    QFETCH(QString, examDate);
    QFETCH(QString, doneText);
    MoneyRecord r;
    r.money = "100.00";
    r.createDate = QString::number(Sample);
    r.alipayName = "k@alipay.example";
    r.reviewState = state;
    r.reviewDate = examDate;
    r.info = "备注";
    const QStringList cells = records::cellsOf(RecordKind::Withdrawal, r);
    QCOMPARE(cells, QStringList({"100.00", shown(QDate(2024, 5, 28), QTime(10, 15, 30)),
                                 "k@alipay.example", state, doneText, "备注"}));
}

void TestRecordKinds::everyKindHasMatchingColumns()
{
    MoneyRecord r;
    for (int k = 0; k <= 5; ++k)
        QCOMPARE(records::cellsOf(RecordKind(k), r).size(),
                 records::headersOf(RecordKind(k)).size());
    QCOMPARE(records::headersOf(RecordKind::Sms),
             QStringList({"接收号码", "短信内容", "项目名称", "获取时间"}));
    QCOMPARE(records::headersOf(RecordKind::DownlineCut), QStringList({"分成金额", "交易时间"}));
}

QTEST_GUILESS_MAIN(TestRecordKinds)
#include "tst_recordkinds.moc"
