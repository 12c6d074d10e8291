// The statistics page on a history of known tasks: the table's figures, the
// filters, CSV export of exactly the filtered data, the empty state, the
// refresh after writes, and chart colours readable on light and dark palettes.

#include "Contrast.h"
#include "core/history/HistoryFigures.h"
#include "core/history/TaskHistory.h"
#include "core/service/ServiceClient.h"
#include "gui/common/MessageBox.h"
#include "gui/records/StatisticsPage.h"

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

namespace {

// A time `daysAgo` days before today at a local hour.
qint64 at(int daysAgo, int hour, int minute = 0)
{
    return QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(hour, minute))
        .toMSecsSinceEpoch();
}

struct Known {
    const char *pid, *project, *region, *carrier, *price;
    int daysAgo, hour;
    int smsAfterSec; // -1: no SMS
    HistoryTask::Outcome outcome;
};

using O = HistoryTask::Outcome;
// 淘宝网: 4 rented, 3 codes, SMS after 8, 20 and 40 s, 0.5 each.
// 京东 in the last 30 days: 2 rented, 1 code after 100 s, 1.2 each;
// 60 days ago one more, a code after 5 s.
const Known knownTasks[] = {
    {"1001", "淘宝网", "广东", "移动", "0.5", 1, 10, 8, O::CodeShown},
    {"1001", "淘宝网", "广东", "联通", "0.5", 1, 11, 20, O::CodeShown},
    {"1001", "淘宝网", "北京", "移动", "0.5", 2, 9, -1, O::Released},
    {"1001", "淘宝网", "", "", "0.5", 2, 15, 40, O::CodeShown},
    {"1002", "京东", "北京", "移动", "1.2", 1, 12, 100, O::CodeShown},
    {"1002", "京东", "北京", "移动", "1.2", 3, 8, -1, O::TimedOut},
    {"1002", "京东", "上海", "电信", "1.2", 60, 8, 5, O::CodeShown},
};

void writeTask(TaskHistory &history, const Known &k, int serial)
{
    HistoryTask t;
    t.account = QStringLiteral("demo@1");
    t.pid = QString::fromUtf8(k.pid);
    t.project = QString::fromUtf8(k.project);
    t.region = QString::fromUtf8(k.region);
    t.carrier = QString::fromUtf8(k.carrier);
    t.number = QStringLiteral("1380000%1").arg(serial, 4, 10, QLatin1Char('0'));
    t.price = QString::fromUtf8(k.price);
    t.rentedAt = at(k.daysAgo, k.hour) + serial; // distinct even within a minute
    history.taskRented(t);
    if (k.smsAfterSec >= 0) {
        const qint64 sms = t.rentedAt + qint64(k.smsAfterSec) * 1000;
        history.smsArrived(t.account, t.number, t.rentedAt, sms);
        if (k.outcome == O::CodeShown)
            history.codeShown(t.account, t.number, t.rentedAt, QStringLiteral("5%1").arg(serial),
                              sms + 200);
    }
    history.taskEnded(t.account, t.number, t.rentedAt, k.outcome, t.rentedAt + 120000);
}

QStringList tableRows(const QTableWidget *table)
{
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells.append(table->item(r, c) ? table->item(r, c)->text() : QStringLiteral("?"));
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

QStringList comboTexts(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out.append(combo->itemText(i));
    return out;
}

} // namespace

class TestStatisticsPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tableShowsFigures_data();
    void tableShowsFigures();
    void choicesComeFromTheHistory();
    void exportWritesTheFilteredData();
    void exportWriteErrorIsTold();
    void emptyState_data();
    void emptyState();
    void writesRefreshAShownPageOnce();
    void hiddenPageRefreshesWhenShown();
    void pageHiddenWhileAWriteWaitsRefreshesWhenShown();
    void coloursReadable_data();
    void coloursReadable();
    void showsOnlyTheLoggedInAccount();
    void wideRangeDoesNotBlock_data();
    void wideRangeDoesNotBlock();
    void dailyChartLabelsItsPoints_data();
    void dailyChartLabelsItsPoints();
    void projectChartsSayTheyShowTheFirstSix();
    void projectNamesFitALargeFont();

private:
    void seed();
    // Builds and shows the page and waits for its first answer.
    void openPage();
    bool waitRefreshed(int ms = 10000);
    void choose(const char *comboName, const QString &value);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TaskHistory> m_history;
    std::unique_ptr<StatisticsPage> m_page;
    std::unique_ptr<QSignalSpy> m_refreshed;
};

void TestStatisticsPage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_history = std::make_unique<TaskHistory>(m_dir->filePath(QStringLiteral("history.sqlite")));
    MessageBoxHook::clearSeen();
    MessageBoxHook::setAutoAnswer(MessageAnswer::Ok);
}

void TestStatisticsPage::cleanup()
{
    m_refreshed.reset();
    m_page.reset();
    m_history.reset();
    m_dir.reset();
    MessageBoxHook::setAutoAnswer(MessageAnswer::None);
    QApplication::setPalette(QPalette());
}

void TestStatisticsPage::seed()
{
    int serial = 0;
    for (const Known &k : knownTasks)
        writeTask(*m_history, k, ++serial);
    m_history->flush();
    // The seeding's change signals reach no page.
    QTest::qWait(20);
}

void TestStatisticsPage::openPage()
{
    m_page = std::make_unique<StatisticsPage>(m_history.get());
    m_refreshed = std::make_unique<QSignalSpy>(m_page.get(), &StatisticsPage::refreshed);
    m_page->resize(900, 700);
    m_page->show();
    QVERIFY2(waitRefreshed(), "the page never showed the history");
}

bool TestStatisticsPage::waitRefreshed(int ms)
{
    return !m_refreshed->isEmpty() || m_refreshed->wait(ms);
}

void TestStatisticsPage::choose(const char *comboName, const QString &value)
{
    auto *combo = m_page->findChild<QComboBox *>(QLatin1String(comboName));
    QVERIFY(combo);
    const int index = combo->findData(value);
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("%1 offers no %2").arg(comboName, value)));
    m_refreshed->clear();
    combo->setCurrentIndex(index);
    QVERIFY2(waitRefreshed(), "choosing a filter did not refresh the page");
}

void TestStatisticsPage::tableShowsFigures_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("fromDaysAgo");
    QTest::addColumn<QStringList>("rows");
    const QString taobao = QStringLiteral("淘宝网|4|3|75.0%|20.0 秒|40.0 秒|1.50");
    QTest::newRow("last 30 days, all")
        << QString() << QString() << 29
        << QStringList{taobao, QStringLiteral("京东|2|1|50.0%|100.0 秒|100.0 秒|1.20")};
    QTest::newRow("one project") << "projectCombo"
                                 << "1002" << 29
                                 << QStringList{
                                        QStringLiteral("京东|2|1|50.0%|100.0 秒|100.0 秒|1.20")};
    // 北京: 京东's two, 淘宝网's released one (no SMS: no times, nothing spent).
    QTest::newRow("one region") << "regionCombo" << QStringLiteral("北京") << 29
                                << QStringList{
                                       QStringLiteral("京东|2|1|50.0%|100.0 秒|100.0 秒|1.20"),
                                       QStringLiteral("淘宝网|1|0|0.0%|—|—|0.00")};
    // Rented with any region: only 淘宝网's fourth task.
    QTest::newRow("region chosen as any")
        << "regionCombo" << QString("") << 29
        << QStringList{QStringLiteral("淘宝网|1|1|100.0%|40.0 秒|40.0 秒|0.50")};
    QTest::newRow("one operator") << "carrierCombo" << QStringLiteral("联通") << 29
                                  << QStringList{
                                         QStringLiteral("淘宝网|1|1|100.0%|20.0 秒|20.0 秒|0.50")};
    // 京东's task of 60 days ago joins: delays 5 and 100 s, median 52.5 s.
    QTest::newRow("wider range") << QString() << QString() << 90
                                 << QStringList{
                                        taobao,
                                        QStringLiteral("京东|3|2|66.7%|52.5 秒|100.0 秒|2.40")};
}

void TestStatisticsPage::tableShowsFigures()
{
    QFETCH(QString, combo);
    QFETCH(QString, value);
    QFETCH(int, fromDaysAgo);
    QFETCH(QStringList, rows);
    seed();
    openPage();
    if (fromDaysAgo != 29) {
        m_refreshed->clear();
        m_page->findChild<QDateEdit *>(QStringLiteral("fromDateEdit"))
            ->setDate(QDate::currentDate().addDays(-fromDaysAgo));
        QVERIFY(waitRefreshed());
    }
    if (!combo.isEmpty())
        choose(combo.toLatin1().constData(), value);
    auto *table = m_page->findChild<QTableWidget *>(QStringLiteral("figuresTable"));
    QVERIFY(table);
    QCOMPARE(tableRows(table), rows);
    QVERIFY(!m_page->showsNoRecords());
}

void TestStatisticsPage::choicesComeFromTheHistory()
{
    seed();
    openPage();
    // The last 30 days: 上海 and 电信 only come with the task of 60 days ago.
    QCOMPARE(comboTexts(m_page->findChild<QComboBox *>(QStringLiteral("projectCombo"))),
             (QStringList{"全部", "淘宝网", "京东"}));
    QCOMPARE(comboTexts(m_page->findChild<QComboBox *>(QStringLiteral("regionCombo"))),
             (QStringList{"全部", "不限（未选地区）", "北京", "广东"}));
    QCOMPARE(comboTexts(m_page->findChild<QComboBox *>(QStringLiteral("carrierCombo"))),
             (QStringList{"全部", "不限", "移动", "联通"}));

    // A project chosen stays chosen when the range no longer holds it.
    choose("projectCombo", QStringLiteral("1002"));
    m_refreshed->clear();
    auto *from = m_page->findChild<QDateEdit *>(QStringLiteral("fromDateEdit"));
    auto *to = m_page->findChild<QDateEdit *>(QStringLiteral("toDateEdit"));
    to->setDate(QDate::currentDate().addDays(-50));
    QVERIFY(waitRefreshed());
    QCOMPARE(from->date(), QDate::currentDate().addDays(-50)); // moved with the other end
    auto *projects = m_page->findChild<QComboBox *>(QStringLiteral("projectCombo"));
    QCOMPARE(projects->currentData().toString(), QStringLiteral("1002"));
    QVERIFY(m_page->showsNoRecords());
}

void TestStatisticsPage::exportWritesTheFilteredData()
{
    seed();
    openPage();
    choose("regionCombo", QStringLiteral("北京"));
    QStringList asked;
    const QString historyPath = m_dir->filePath(QStringLiteral("history.csv"));
    const QString tablePath = m_dir->filePath(QStringLiteral("table.csv"));
    m_page->setSavePathPrompt([&](const QString &title, const QString &) {
        asked.append(title);
        return asked.size() == 1 ? historyPath : tablePath;
    });
    QTest::mouseClick(m_page->findChild<QPushButton *>(QStringLiteral("exportHistoryButton")),
                      Qt::LeftButton);
    QTest::mouseClick(m_page->findChild<QPushButton *>(QStringLiteral("exportTableButton")),
                      Qt::LeftButton);
    QCOMPARE(asked, (QStringList{"导出记录", "导出表格"}));

    // The same look-up straight from the history, with the page's range.
    HistoryFilter filter;
    filter.from = QDateTime(QDate::currentDate().addDays(-29), QTime(0, 0)).toMSecsSinceEpoch();
    filter.to = QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    filter.region = QStringLiteral("北京");
    const QList<HistoryTask> expected = m_history->queryNow(filter);
    QCOMPARE(expected.size(), 3);
    auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    };
    QCOMPARE(read(historyPath), historyCsv(expected));
    QCOMPARE(read(tablePath), figuresCsv(computeFigures(expected)));
    QVERIFY2(MessageBoxHook::seen().isEmpty(), qPrintable(MessageBoxHook::seen().join('\n')));
    // Account data, for the owner only; the page says where it went.
    for (const QString &path : {historyPath, tablePath}) {
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }
    auto *status = m_page->findChild<QLabel *>(QStringLiteral("exportStatusLabel"));
    QVERIFY(status && status->isVisible());
    QVERIFY2(status->text().contains(QDir::toNativeSeparators(tablePath)),
             qPrintable(status->text()));

    // A cancelled dialog writes nothing.
    QFile::remove(historyPath);
    m_page->setSavePathPrompt([](const QString &, const QString &) { return QString(); });
    QTest::mouseClick(m_page->findChild<QPushButton *>(QStringLiteral("exportHistoryButton")),
                      Qt::LeftButton);
    QVERIFY(!QFile::exists(historyPath));
}

void TestStatisticsPage::exportWriteErrorIsTold()
{
    seed();
    openPage();
    const QString path = m_dir->filePath(QStringLiteral("no-such-folder/table.csv"));
    QVERIFY(!m_page->exportTable(path));
    QVERIFY(!QFile::exists(path));
    const QStringList seen = MessageBoxHook::seen();
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen.first().startsWith(QStringLiteral("导出失败|无法写入文件 ")) &&
                 seen.first().contains(QStringLiteral("table.csv")),
             qPrintable(seen.first()));
}

void TestStatisticsPage::emptyState_data()
{
    QTest::addColumn<bool>("seeded");
    QTest::newRow("empty history") << false;
    QTest::newRow("a range without tasks") << true;
}

void TestStatisticsPage::emptyState()
{
    QFETCH(bool, seeded);
    if (seeded)
        seed();
    openPage();
    if (seeded) {
        QVERIFY(!m_page->showsNoRecords());
        m_refreshed->clear();
        m_page->findChild<QDateEdit *>(QStringLiteral("toDateEdit"))
            ->setDate(QDate::currentDate().addDays(-20));
        QVERIFY(waitRefreshed());
    }
    QVERIFY(m_page->showsNoRecords());
    auto *label = m_page->findChild<QLabel *>(QStringLiteral("noRecordsLabel"));
    QVERIFY(label && label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("暂无记录"));
    QVERIFY(!m_page->findChild<QChartView *>(QStringLiteral("codesPerDayChart"))->isVisible());
    QVERIFY(!m_page->findChild<QPushButton *>(QStringLiteral("exportHistoryButton"))->isEnabled());
    QVERIFY(!m_page->findChild<QPushButton *>(QStringLiteral("exportTableButton"))->isEnabled());
}

void TestStatisticsPage::writesRefreshAShownPageOnce()
{
    seed();
    openPage();
    m_refreshed->clear();
    // A burst of writes: one refresh, no sooner than the interval.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5; ++i)
        writeTask(*m_history, {"1003", "抖音", "广东", "移动", "0.8", 0, 0, 12, O::CodeShown},
                  100 + i);
    m_history->flush();
    QVERIFY(m_refreshed->wait(5000));
    QVERIFY2(clock.elapsed() >= StatisticsPage::RefreshIntervalMs - 50,
             qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(StatisticsPage::RefreshIntervalMs + 300);
    QCOMPARE(m_refreshed->size(), 1);
    auto *table = m_page->findChild<QTableWidget *>(QStringLiteral("figuresTable"));
    QVERIFY(tableRows(table).contains(QStringLiteral("抖音|5|5|100.0%|12.0 秒|12.0 秒|4.00")));
}

void TestStatisticsPage::hiddenPageRefreshesWhenShown()
{
    seed();
    openPage();
    m_page->hide();
    m_refreshed->clear();
    writeTask(*m_history, {"1003", "抖音", "广东", "移动", "0.8", 0, 0, 12, O::CodeShown}, 200);
    m_history->flush();
    QTest::qWait(StatisticsPage::RefreshIntervalMs + 300);
    QCOMPARE(m_refreshed->size(), 0);
    m_page->show();
    QVERIFY(waitRefreshed());
    auto *table = m_page->findChild<QTableWidget *>(QStringLiteral("figuresTable"));
    QVERIFY(tableRows(table).contains(QStringLiteral("抖音|1|1|100.0%|12.0 秒|12.0 秒|0.80")));
}

// A write comes while the page is shown; the user moves to another page
// before the page's refresh is due. Shown again, the page reads the history
// anew rather than keep showing what it showed before the write.
void TestStatisticsPage::pageHiddenWhileAWriteWaitsRefreshesWhenShown()
{
    seed();
    openPage();
    m_refreshed->clear();
    writeTask(*m_history, {"1003", "抖音", "广东", "移动", "0.8", 0, 0, 12, O::CodeShown}, 200);
    m_history->flush();
    QTest::qWait(100); // the change is told; the refresh waits its interval
    QCOMPARE(m_refreshed->size(), 0);
    m_page->hide();
    QTest::qWait(StatisticsPage::RefreshIntervalMs + 300);
    m_page->show();
    waitRefreshed(3000);
    auto *table = m_page->findChild<QTableWidget *>(QStringLiteral("figuresTable"));
    QVERIFY2(tableRows(table).contains(QStringLiteral("抖音|1|1|100.0%|12.0 秒|12.0 秒|0.80")),
             qPrintable(tableRows(table).join(u'\n')));
}

void TestStatisticsPage::coloursReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestStatisticsPage::coloursReadable()
{
    QFETCH(bool, dark);
    QApplication::setPalette(dark ? darkPalette() : QPalette(QColor(0xef, 0xef, 0xef)));
    seed();
    openPage();
    QStringList faults;
    // Text 4.5:1, marks and lines 3:1 against what they are drawn on.
    auto check = [&faults](const QString &what, const QColor &fg, const QColor &bg, double least) {
        const double ratio = contrast(fg, bg);
        if (ratio < least)
            faults.append(QStringLiteral("%1: %2 on %3 is %4:1")
                              .arg(what, fg.name(), bg.name())
                              .arg(ratio, 0, 'f', 2));
    };
    const QList<QChartView *> views = m_page->findChildren<QChartView *>();
    QCOMPARE(views.size(), 5);
    for (QChartView *view : views) {
        QChart *chart = view->chart();
        const QString name = view->objectName();
        const QColor bg = chart->backgroundBrush().color();
        check(name + " title", chart->titleBrush().color(), bg, 4.5);
        check(name + " legend", chart->legend()->labelColor(), bg, 4.5);
        QVERIFY2(!chart->axes().isEmpty(), qPrintable(name + " has no axes"));
        for (QAbstractAxis *axis : chart->axes()) {
            check(name + " axis labels", axis->labelsBrush().color(), bg, 4.5);
            check(name + " axis line", axis->linePenColor(), bg, 1.3);
        }
        QVERIFY2(!chart->series().isEmpty(), qPrintable(name + " draws nothing"));
        for (QAbstractSeries *series : chart->series()) {
            if (auto *line = qobject_cast<QLineSeries *>(series))
                check(name + " line", line->pen().color(), bg, 3.0);
            if (auto *bars = qobject_cast<QAbstractBarSeries *>(series)) {
                for (QBarSet *set : bars->barSets()) {
                    check(name + " " + set->label(), set->color(), bg, 3.0);
                    check(name + " " + set->label() + " labels", set->labelColor(), bg, 4.5);
                }
            }
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

// The history on this computer holds every account that logged in here; the
// page of the account logged in shows that account's rentals only: not the
// numbers, codes, projects and spend of another one.
void TestStatisticsPage::showsOnlyTheLoggedInAccount()
{
    seed(); // demo@1's tasks
    HistoryTask other;
    other.account = QStringLiteral("someone-else@2");
    other.pid = QStringLiteral("9999");
    other.project = QStringLiteral("别人的项目");
    other.number = QStringLiteral("13999999999");
    other.price = QStringLiteral("8.8");
    other.rentedAt = at(1, 14);
    m_history->taskRented(other);
    m_history->smsArrived(other.account, other.number, other.rentedAt, other.rentedAt + 3000);
    m_history->codeShown(other.account, other.number, other.rentedAt, QStringLiteral("777111"),
                         other.rentedAt + 3000);
    m_history->flush();
    QTest::qWait(20);

    const QString before = currentUser.userName;
    currentUser.userName = QStringLiteral("demo@1");
    openPage();
    currentUser.userName = before;
    QStringList foreign;
    for (const HistoryTask &t : m_page->shownTasks())
        if (t.account != QStringLiteral("demo@1"))
            foreign << t.account + u' ' + t.number + u' ' + t.code;
    QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(QStringLiteral(", "))));
    QVERIFY(!comboTexts(m_page->findChild<QComboBox *>(QStringLiteral("projectCombo")))
                 .contains(QStringLiteral("别人的项目")));
    QCOMPARE(m_page->shownFigures().rented, 6);
}

void TestStatisticsPage::wideRangeDoesNotBlock_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("1900 to 2099") << QDate(1900, 1, 1) << QDate(2099, 12, 31);
    QTest::newRow("the widest the fields take") << QDate(1752, 9, 14) << QDate(9999, 12, 31);
}

// The date fields take any range; asking for "everything" by a wide range
// must not freeze the window: the event loop keeps turning while the page
// reads, computes and draws, every turn short.
void TestStatisticsPage::wideRangeDoesNotBlock()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    seed();
    openPage();
    auto *fromEdit = m_page->findChild<QDateEdit *>(QStringLiteral("fromDateEdit"));
    auto *toEdit = m_page->findChild<QDateEdit *>(QStringLiteral("toDateEdit"));
    m_refreshed->clear();
    toEdit->setDate(to);
    fromEdit->setDate(from);
    // The longest the event loop stands still until the answer is drawn.
    QElapsedTimer clock, sinceTick;
    clock.start();
    sinceTick.start();
    qint64 longest = 0;
    QTimer ticks;
    connect(&ticks, &QTimer::timeout, this,
            [&] { longest = std::max(longest, sinceTick.restart()); });
    ticks.start(5);
    // (The seven tasks are read and computed in a moment; what takes long is
    // a chart point for every day of the range, made on the GUI thread.)
    while (m_refreshed->isEmpty() && clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        m_page->repaint();
        longest = std::max(longest, sinceTick.elapsed());
    }
    QVERIFY2(!m_refreshed->isEmpty(), "the page never answered");
    qInfo("longest stand-still %lld ms, answered after %lld ms", longest, clock.elapsed());
    QVERIFY2(longest < 500,
             qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
}

void TestStatisticsPage::dailyChartLabelsItsPoints_data()
{
    QTest::addColumn<QList<int>>("daysAgo"); // a task on each of these days
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("labels");
    QTest::addColumn<QString>("titleEnd");
    QTest::newRow("one day") << QList<int>{1} << 1 << 1 << "每日验证码";
    // At most seven labels fit a chart's width; beyond, every n-th point has one.
    QTest::newRow("seven days") << QList<int>{1, 2, 3, 4, 5, 6, 7} << 7 << 7 << "每日验证码";
    QTest::newRow("nine days") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << 9 << 5 << "每日验证码";
    // Only the days from the first task to the last are drawn.
    QTest::newRow("two days far apart") << QList<int>{1, 20} << 20 << 7 << "每日验证码";
    QTest::newRow("two hundred days, by week") << QList<int>{1, 200} << 30 << 6 << "（按周）";
}

// A label stands under each point (under every n-th of many), and a single
// day's point stands in the middle of the chart, not half cut at its edge.
void TestStatisticsPage::dailyChartLabelsItsPoints()
{
    QFETCH(QList<int>, daysAgo);
    QFETCH(int, points);
    QFETCH(int, labels);
    QFETCH(QString, titleEnd);
    int serial = 0;
    for (const int d : daysAgo)
        writeTask(*m_history, {"1001", "淘宝网", "广东", "移动", "0.5", d, 10, 8, O::CodeShown},
                  ++serial);
    m_history->flush();
    openPage();
    m_refreshed->clear();
    m_page->findChild<QDateEdit *>(QStringLiteral("fromDateEdit"))
        ->setDate(QDate::currentDate().addDays(-365));
    waitRefreshed(3000);
    QChart *chart = m_page->findChild<QChartView *>(QStringLiteral("codesPerDayChart"))->chart();
    QVERIFY2(chart->title().endsWith(titleEnd), qPrintable(chart->title()));
    auto *series = qobject_cast<QLineSeries *>(chart->series().value(0));
    QVERIFY(series);
    const QList<QPointF> drawn = series->points();
    // A week or two either way, as the weeks fall.
    QVERIFY2(std::abs(int(drawn.size()) - points) <= (points > 20 ? 1 : 0),
             qPrintable(QString::number(drawn.size())));
    qreal codes = 0;
    for (const QPointF &p : drawn)
        codes += p.y();
    QCOMPARE(int(codes), int(daysAgo.size()));
    auto *x = qobject_cast<QCategoryAxis *>(chart->axes(Qt::Horizontal).value(0));
    QVERIFY(x);
    QCOMPARE(x->labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);
    QCOMPARE(int(x->categoriesLabels().size()), labels);
    QSet<qreal> pointXs;
    for (const QPointF &p : drawn)
        pointXs.insert(p.x());
    for (const QString &label : x->categoriesLabels())
        QVERIFY2(pointXs.contains(x->endValue(label)), qPrintable(label));
    // The points sit half a step in from either end.
    QCOMPARE(x->min(), drawn.first().x() - 0.5);
    QCOMPARE(x->max(), drawn.last().x() + 0.5);
    if (daysAgo.size() == 1)
        QCOMPARE(x->categoriesLabels().first(),
                 QDate::currentDate().addDays(-1).toString(QStringLiteral("MM-dd")));
}

// The per-project charts take the six most rented projects; the table lists
// every one, and the charts' titles say they show fewer.
void TestStatisticsPage::projectChartsSayTheyShowTheFirstSix()
{
    seed();
    openPage();
    QChart *rate = m_page->findChild<QChartView *>(QStringLiteral("successRateChart"))->chart();
    QVERIFY2(!rate->title().contains(QStringLiteral("前6个")), qPrintable(rate->title()));
    for (int i = 0; i < 7; ++i) {
        const QByteArray pid = QByteArray::number(2000 + i);
        const QByteArray name = "项目" + QByteArray::number(i);
        writeTask(
            *m_history,
            {pid.constData(), name.constData(), "广东", "移动", "0.5", 1, 10, 8, O::CodeShown},
            100 + i);
    }
    m_history->flush();
    m_refreshed->clear();
    m_page->refresh();
    waitRefreshed(3000);
    for (const char *name : {"successRateChart", "timeToSmsChart"}) {
        QChart *chart = m_page->findChild<QChartView *>(QLatin1String(name))->chart();
        QVERIFY2(chart->title().endsWith(QStringLiteral("（前6个项目）")),
                 qPrintable(chart->title()));
    }
    QCOMPARE(m_page->findChild<QTableWidget *>(QStringLiteral("figuresTable"))->rowCount(), 9);
}

// With a large desktop font and six projects, every project's name still
// has a line of its own on the per-project charts' axes (an axis drops
// every other name when they do not fit).
void TestStatisticsPage::projectNamesFitALargeFont()
{
    for (int i = 0; i < 6; ++i) {
        const QByteArray pid = QByteArray::number(2000 + i);
        const QByteArray name = "项目" + QByteArray::number(i);
        writeTask(
            *m_history,
            {pid.constData(), name.constData(), "广东", "移动", "0.5", 1, 10, 8 + i, O::CodeShown},
            100 + i);
    }
    m_history->flush();
    QFont big = QApplication::font();
    big.setPointSizeF(big.pointSizeF() * 2);
    const QFont before = QApplication::font();
    QApplication::setFont(big);
    openPage();
    QApplication::setFont(before);
    QTest::qWait(50);
    for (const char *name : {"successRateChart", "timeToSmsChart"}) {
        auto *view = m_page->findChild<QChartView *>(QLatin1String(name));
        QChart *chart = view->chart();
        auto *axis = qobject_cast<QBarCategoryAxis *>(chart->axes(Qt::Vertical).value(0));
        QVERIFY(axis);
        QCOMPARE(axis->count(), 6);
        const qreal perName = chart->plotArea().height() / axis->count();
        const int needs = QFontMetrics(axis->labelsFont()).height();
        QVERIFY2(perName >= needs, qPrintable(QStringLiteral("%1: %2 px a name, %3 needed")
                                                  .arg(QLatin1String(name))
                                                  .arg(perName)
                                                  .arg(needs)));
    }
}

QTEST_MAIN(TestStatisticsPage)
#include "tst_statisticspage.moc"
