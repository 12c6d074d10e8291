/*
 * Tests the paged record list and the tabbed money page against a simulated server, looking both
 * at what the widgets show and at what the requests carried. Each test calls start() for a
 * logged-in session with an empty request log, creates its page and stores it in `page`, from
 * where cleanup() deletes it. It then drives the page through loadPage(), firstLoad(), clicks or
 * tab changes. Most checks follow directly on the action, so they rely on the query being finished
 * when the call returns.
 */
#include "../funds/FundsFixture.h"
#include "gui/records/RecordsPages.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

using namespace funds_test;
using records::RecordKind;

namespace {

QStringList headerOf(const QTreeWidget *list)
{
    QStringList out;
    for (int c = 0; c < list->columnCount(); ++c)
        out << list->headerItem()->text(c);
    return out;
}

// Gives an empty list when the row does not exist, so that comparing it fails instead of crashing.
// Callers that index into the result need to know that the row is there.
QStringList rowOf(const QTreeWidget *list, int row)
{
    QStringList out;
    const QTreeWidgetItem *item = list->topLevelItem(row);
    for (int c = 0; item && c < list->columnCount(); ++c)
        out << item->text(c);
    return out;
}

// "first before next end" as 0/1.
QString panes(const QWidget *page)
{
    // One digit per button: "0011" is the first of several pages, "1100" the last, and "0000"
    // means there is nowhere to go.
    QString out;
    for (const char *name :
         {"firstPageButton", "previousPageButton", "nextPageButton", "lastPageButton"})
        out += child<QPushButton>(page, name)->isEnabled() ? u'1' : u'0';
    return out;
}

} // namespace

// The record lists against the stand-in's records.
class TestRecordPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void smsPaging();
    void smsFilter();
    void moneyTabs_data();
    void moneyTabs();
    void tabsReloadPageOne();
    void failedQueryShowsNothing();

private:
    void start();
    // `n` more SMS records of the demo account, a minute apart.
    void addSmsRecords(int n);

    SessionFixture fx;
    // Null before a test has made its page, and null again if the page is destroyed elsewhere; the
    // delete in cleanup() then does nothing.
    QPointer<QWidget> page;
};

void TestRecordPages::initTestCase()
{
    // No box waits for a user. Tests that expect silence compare the list of boxes seen with an
    // empty one.
    MessageBoxHook::setAutoAnswer(1);
}

void TestRecordPages::cleanup()
{
    ++generation();
    // The page goes before the session it queries is stopped.
    delete page;
    fx.stop();
}

// Not a slot, so Qt Test does not run it as a test. A failed check in here ends only this
// function, not the test that called it.
void TestRecordPages::start()
{
    QVERIFY(fx.start());
    QVERIFY(logInAs(Demo));
    // Drops what the login sent, so that the request counts in the tests start from zero.
    fx.server->clearRequests();
}

void TestRecordPages::addSmsRecords(int n)
{
    // Local time, and later than the account's own records, so the added ones sort first. Record i
    // has the code 100000 + i and comes i minutes after 08:00: the last of 28 is 100027 at 08:27.
    const qint64 base = QDateTime(QDate(2024, 6, 1), QTime(8, 0)).toMSecsSinceEpoch();
    for (int i = 0; i < n; ++i)
        fx.server->db().exec("INSERT INTO sms_records (rental, user, pid, proname, mob, text, at)"
                             " VALUES (0, 'demo@1', 1002, '京东商城', '15000030001', ?, ?)",
                             {QStringLiteral("验证码 %1").arg(100000 + i), base + i * 60000});
}

// With 30 records to a page, 31 records make a full page and a second one with a single row, the
// smallest case in which all four paging buttons matter.
void TestRecordPages::smsPaging()
{
    start();
    addSmsRecords(28); // 31 with the account's three earlier ones
    auto *list = new RecordList(RecordKind::Sms);
    page = list;
    list->show();
    QCOMPARE(list->windowTitle(), QStringLiteral("短信记录查询"));
    QCOMPARE(panes(list), QStringLiteral("0000")); // nothing queried yet
    list->loadPage(1);
    auto *view = child<QTreeWidget>(list, "recordTree");
    QCOMPARE(headerOf(view), QStringList({"接收号码", "短信内容", "项目名称", "获取时间"}));
    QCOMPARE(view->topLevelItemCount(), 30);
    // Newest first, as the service sends them.
    QCOMPARE(rowOf(view, 0).mid(0, 3), QStringList({"15000030001", "验证码 100027", "京东商城"}));
    // The time is compared apart from the other cells, through the page's own formatter, because
    // its text depends on the locale.
    QCOMPARE(rowOf(view, 0).at(3),
             records::localeDateTimeText(QDateTime(QDate(2024, 6, 1), QTime(8, 27))));
    QCOMPARE(child<QLabel>(list, "countLabel")->text(), QStringLiteral("页数 1/2 共31条记录"));
    QCOMPARE(panes(list), QStringLiteral("0011"));

    QTest::mouseClick(child<QPushButton>(list, "lastPageButton"), Qt::LeftButton);
    // One request from loadPage(1) and one from this click; show() sent none.
    QCOMPARE(fx.server->requestsFor("GetMsgRecord").size(), 2);
    QCOMPARE(lastBody(*fx.server, "GetMsgRecord").value("Pno").toString(), QStringLiteral("2"));
    QCOMPARE(view->topLevelItemCount(), 1);
    QCOMPARE(rowOf(view, 0).at(2), QStringLiteral("淘宝网")); // the oldest
    QCOMPARE(child<QLabel>(list, "countLabel")->text(), QStringLiteral("页数 2/2 共31条记录"));
    QCOMPARE(panes(list), QStringLiteral("1100"));

    // Back to 1 and forward to 2: the list ends on page 2, so the return to page 1 by the query
    // button below is a real change.
    QTest::mouseClick(child<QPushButton>(list, "previousPageButton"), Qt::LeftButton);
    QCOMPARE(list->pageState().page, 1);
    QTest::mouseClick(child<QPushButton>(list, "nextPageButton"), Qt::LeftButton);
    QCOMPARE(list->pageState().page, 2);
    // "查询" always starts again at page 1.
    QTest::mouseClick(child<QPushButton>(list, "queryButton"), Qt::LeftButton);
    QCOMPARE(lastBody(*fx.server, "GetMsgRecord").value("Pno").toString(), QStringLiteral("1"));
    QCOMPARE(view->topLevelItemCount(), 30);
    QCOMPARE(panes(list), QStringLiteral("0011"));
    QCOMPARE(MessageBoxHook::seen(), QStringList());
}

void TestRecordPages::smsFilter()
{
    start();
    auto *list = new RecordList(RecordKind::Sms);
    page = list;
    list->show();
    // The filter row stays on this page; the pickers start today.
    QVERIFY(child<QWidget>(list, "filterRow")->isVisible());
    auto *from = child<QDateTimeEdit>(list, "fromPicker");
    auto *to = child<QDateTimeEdit>(list, "toPicker");
    QCOMPARE(from->dateTime(), QDateTime(QDate::currentDate(), QTime(0, 0)));
    QCOMPARE(to->dateTime(), QDateTime(QDate::currentDate(), QTime(23, 59, 59)));
    QVERIFY(child<QCheckBox>(list, "allDataCheck")->isChecked());

    // The dates are set while "all data" is still checked, so the empty Time and endtime below
    // show that the box overrides them, not that there was nothing to send.
    from->setDateTime(QDateTime(QDate(2023, 4, 1), QTime(0, 0)));
    to->setDateTime(QDateTime(QDate(2023, 4, 10), QTime(23, 59, 59)));
    child<QLineEdit>(list, "keywordEdit")->setText(QStringLiteral("美团"));
    list->loadPage(1); // "所有数据" drops the dates, not the keywords
    QJsonObject body = lastBody(*fx.server, "GetMsgRecord");
    QCOMPARE(body.value("Time").toString(), QString());
    QCOMPARE(body.value("endtime").toString(), QString());
    QCOMPARE(body.value("keywords").toString(), QStringLiteral("美团"));
    QCOMPARE(child<QTreeWidget>(list, "recordTree")->topLevelItemCount(), 1);

    // The keyword is cleared as well, so that the dates alone decide what is found.
    child<QCheckBox>(list, "allDataCheck")->setChecked(false);
    child<QLineEdit>(list, "keywordEdit")->clear();
    list->loadPage(1);
    body = lastBody(*fx.server, "GetMsgRecord");
    QCOMPARE(body.value("endtime").toString(), records::localeDateTimeText(to->dateTime()));
    // The comparison above would also pass with a format that drops the seconds. They have to be
    // sent, or the range would end at 23:59:00 and lose the day's last minute.
    QVERIFY(body.value("endtime").toString().contains(QStringLiteral("23:59:59")));
    // The 3rd and the 8th of April, not the 15th.
    QCOMPARE(child<QTreeWidget>(list, "recordTree")->topLevelItemCount(), 2);
    QCOMPARE(child<QLabel>(list, "countLabel")->text(), QStringLiteral("页数 1/1 共2条记录"));
}

// Each row names a tab by its index, the server method it queries, its caption, and the cells
// expected in its first row. Times go through the page's formatter, so the expected text follows
// the locale of the machine running the test.
void TestRecordPages::moneyTabs_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("newest");

    QTest::newRow("充值记录") << 0 << "Deposit"
                              << "充值记录"
                              << QStringList({"2015052800040011100430018080001", "张*明", "20.00",
                                              records::localeDateTimeText(QDateTime(
                                                  QDate(2024, 5, 28), QTime(10, 15, 30)))});
    QTest::newRow("消费记录") << 1 << "MySpend"
                              << "消费记录"
                              << QStringList({"支付宝实名", "2.00",
                                              records::localeDateTimeText(
                                                  QDateTime(QDate(2023, 4, 15), QTime(20, 5))),
                                              "收到短信"});
    QTest::newRow("消费分成记录") << 2 << "CarPer"
                                  << "消费分成记录"
                                  << QStringList({"京东商城", "0.24",
                                                  records::localeDateTimeText(
                                                      QDateTime(QDate(2023, 4, 10), QTime(11, 20))),
                                                  "15000020001"});
    // The last cell is expected to be empty but still has to be listed, since rowOf() returns a
    // text for every column.
    QTest::newRow("提现记录") << 3 << "WithDraw"
                              << "提现记录"
                              << QStringList({"120.00",
                                              records::localeDateTimeText(
                                                  QDateTime(QDate(2023, 4, 28), QTime(15, 45))),
                                              "demo@alipay.example", "待审核", "未完成", ""});
    QTest::newRow("下线分成记录") << 4 << "GetMyPer"
                                  << "下线分成记录"
                                  << QStringList(
                                         {"0.10", records::localeDateTimeText(QDateTime(
                                                      QDate(2023, 4, 12), QTime(16, 2, 9)))});
}

void TestRecordPages::moneyTabs()
{
    QFETCH(int, tab);
    QFETCH(QString, method);
    QFETCH(QString, caption);
    QFETCH(QStringList, newest);
    start();
    auto *money = new MoneyRecordsPage;
    page = money;
    money->show();
    QCOMPARE(money->windowTitle(), QStringLiteral("现金记录"));
    money->firstLoad();
    auto *tabs = child<QTabWidget>(money, "tabs");
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(fx.server->requestsFor("Deposit").size(), 1); // only the tab shown is queried
    // For tab 0 this changes nothing and sends nothing, so Deposit stays at the one request from
    // firstLoad(). For the other tabs the switch itself sends the first request of their method.
    tabs->setCurrentIndex(tab);
    QCOMPARE(tabs->tabText(tab), caption);
    QCOMPARE(fx.server->requestsFor(method).size(), 1);
    // The look-ups below start from this tab's own widget, because the tabs hold widgets with the
    // same object names.
    auto *sheet = tabs->widget(tab);
    // Only "查询" stays above the list.
    QVERIFY(!child<QWidget>(sheet, "filterRow")->isVisible());
    // isVisible() also depends on the parents: it can be true only because the page is shown and
    // this tab is the current one.
    QVERIFY(child<QPushButton>(sheet, "queryButton")->isVisible());
    auto *view = child<QTreeWidget>(sheet, "recordTree");
    QVERIFY(view->topLevelItemCount() >= 1);
    QCOMPARE(rowOf(view, 0), newest);
    // The whole body is compared, so a missing or additional key fails too. The page number and
    // size travel as strings, and the filter fields are sent empty although the filter row is
    // hidden.
    QCOMPARE(lastBody(*fx.server, method), QJsonObject({{"Pno", "1"},
                                                        {"size", "30"},
                                                        {"itype", ""},
                                                        {"Time", ""},
                                                        {"endtime", ""},
                                                        {"keywords", ""}}));
}

void TestRecordPages::tabsReloadPageOne()
{
    start();
    auto *money = new MoneyRecordsPage;
    page = money;
    money->show();
    money->firstLoad();
    auto *tabs = child<QTabWidget>(money, "tabs");
    tabs->setCurrentIndex(3);
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(3);
    // Tab 3 was entered twice, which makes two WithDraw requests. Deposit was asked once by
    // firstLoad() and once on the return to tab 0.
    QCOMPARE(fx.server->requestsFor("WithDraw").size(), 2);
    QCOMPARE(fx.server->requestsFor("Deposit").size(), 2);
    QCOMPARE(money->listOf(RecordKind::Withdrawal)->pageState().page, 1);
    // Back on the page (from another page's tab) the tab in view is queried
    // afresh: money may have moved meanwhile.
    money->hide();
    money->show();
    // Waits, because the reload may come only through the event loop after show(). Deposit staying
    // at 2 shows that the tab out of view is left alone.
    QTRY_COMPARE(fx.server->requestsFor("WithDraw").size(), 3);
    QCOMPARE(fx.server->requestsFor("Deposit").size(), 2);
}

// A good query comes first, so that there are two rows to lose and a count text to compare with
// afterwards.
void TestRecordPages::failedQueryShowsNothing()
{
    start();
    auto *list = new RecordList(RecordKind::Withdrawal);
    page = list;
    list->show();
    list->loadPage(1);
    auto *view = child<QTreeWidget>(list, "recordTree");
    QCOMPARE(view->topLevelItemCount(), 2);
    const QString count = child<QLabel>(list, "countLabel")->text();
    sim::Fault broken;
    broken.body = sim::Fault::Body::Truncated;
    // From here on WithDraw is answered with a truncated body, so the next loadPage() gets a reply
    // that it cannot use.
    fx.server->setFault("WithDraw", broken);
    list->loadPage(1);
    QCOMPARE(view->topLevelItemCount(), 0);
    // The rows go but the column captions stay.
    QCOMPARE(headerOf(view), records::headersOf(RecordKind::Withdrawal));
    // The count and panes keep what the last query that found records set.
    QCOMPARE(child<QLabel>(list, "countLabel")->text(), count);
    // The failure is silent: the emptied list is its only sign, with no message box.
    QCOMPARE(MessageBoxHook::seen(), QStringList());
}

QTEST_MAIN(TestRecordPages)
#include "tst_recordpages.moc"
