#include "core/projects/ProjectLists.h"

#include <QtTest>

using namespace projects;

// The paging arithmetic and the texts the project and integration pages
// derive from the service's fields.
class TestProjectLists : public QObject {
    Q_OBJECT
private slots:
    void paging_data();
    void paging();
    void retryPastLastPage_data();
    void retryPastLastPage();
    void fieldTexts_data();
    void fieldTexts();
    void rowColour_data();
    void rowColour();
    void addProFieldChecks_data();
    void addProFieldChecks();
    void receivingNumberLines_data();
    void receivingNumberLines();
};

void TestProjectLists::paging_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("forward");
    QTest::newRow("61 by 30, last page") << qint64(61) << 30 << 3 << 3 << true << false;
    QTest::newRow("61 by 30, first page") << qint64(61) << 30 << 1 << 3 << false << true;
    QTest::newRow("60 by 30 is two pages") << qint64(60) << 30 << 2 << 2 << true << false;
    QTest::newRow("41 by 20, middle") << qint64(41) << 20 << 2 << 3 << true << true;
    QTest::newRow("one row") << qint64(1) << 20 << 1 << 1 << false << false;
    QTest::newRow("none") << qint64(0) << 20 << 1 << 0 << false << false;
    QTest::newRow("failure count") << qint64(-1) << 30 << 1 << 0 << false << false;
    QTest::newRow("beyond 32 bits of rows")
        << qint64(5000000000LL) << 30 << 1 << 166666667 << false << true;
}

void TestProjectLists::paging()
{
    QFETCH(qint64, total);
    QFETCH(int, size);
    QFETCH(int, page);
    QFETCH(int, pages);
    QFETCH(bool, back);
    QFETCH(bool, forward);
    QCOMPARE(pageCount(total, size), pages);
    const PagingLinks links = pagingLinks(page, pages);
    QCOMPARE(links.first, back);
    QCOMPARE(links.last, forward);
    QCOMPARE(clampPage(pages + 1, pages), qMax(1, pages));
    QCOMPARE(clampPage(0, pages), 1);
}

void TestProjectLists::retryPastLastPage_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("retry");
    QTest::newRow("list shrank under page 3") << 3 << qint64(45) << 0 << 2;
    QTest::newRow("rows came: show them") << 3 << qint64(61) << 1 << 0;
    QTest::newRow("empty list: nothing to retry") << 2 << qint64(0) << 0 << 0;
    QTest::newRow("failure: nothing to retry") << 2 << qint64(-1) << 0 << 0;
    // A service that reports rows it does not send must not loop.
    QTest::newRow("page within range, no rows") << 1 << qint64(10) << 0 << 0;
}

void TestProjectLists::retryPastLastPage()
{
    QFETCH(int, asked);
    QFETCH(qint64, total);
    QFETCH(int, rows);
    QFETCH(int, retry);
    QCOMPARE(pageToRetry(asked, total, rows, 30), retry);
}

void TestProjectLists::fieldTexts_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("collected");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("yesNo");
    QTest::addColumn<QString>("joined");
    QTest::newRow("0") << "0"
                       << "未收藏" << false << "否"
                       << "未加入";
    QTest::newRow("1") << "1"
                       << "已收藏" << true << "是"
                       << "已加入";
    QTest::newRow("2") << "2"
                       << "未收藏" << false << "是"
                       << "已加入";
    QTest::newRow("1 with blanks") << " 1 "
                                   << "已收藏" << true << "是"
                                   << "已加入";
    QTest::newRow("empty") << ""
                           << "未收藏" << false << "是"
                           << "已加入";
    QTest::newRow("text") << "yes"
                          << "未收藏" << false << "是"
                          << "已加入";
}

void TestProjectLists::fieldTexts()
{
    QFETCH(QString, value);
    QFETCH(QString, collected);
    QFETCH(bool, ticked);
    QFETCH(QString, yesNo);
    QFETCH(QString, joined);
    QCOMPARE(collectedText(value), collected);
    QCOMPARE(isCollected(value), ticked);
    QCOMPARE(yesNoText(value), yesNo);
    QCOMPARE(joinedText(value), joined);
}

void TestProjectLists::rowColour_data()
{
    QTest::addColumn<QString>("collected");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("colour");
    QTest::newRow("collected, normal: blue") << "已收藏"
                                             << "正常" << int(RowColour::Collected);
    QTest::newRow("not collected, normal") << "未收藏"
                                           << "正常" << int(RowColour::Plain);
    QTest::newRow("under review: red") << "未收藏"
                                       << "审核中" << int(RowColour::NotNormal);
    QTest::newRow("collected and stopped: red wins") << "已收藏"
                                                     << "暂停" << int(RowColour::NotNormal);
    QTest::newRow("no state: red") << "未收藏"
                                   << "" << int(RowColour::NotNormal);
}

void TestProjectLists::rowColour()
{
    QFETCH(QString, collected);
    QFETCH(QString, state);
    QFETCH(int, colour);
    QCOMPARE(int(projectRowColour(collected, state)), colour);
}

void TestProjectLists::addProFieldChecks_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("message");
    const auto f = [](AddProjectField x) { return int(x); };
    QTest::newRow("name blank") << f(AddProjectField::Name) << "  " << 0.0 << false
                                << "项目名称不能为空！";
    QTest::newRow("name") << f(AddProjectField::Name) << "闲鱼" << 0.0 << true << "";
    QTest::newRow("name of 50") << f(AddProjectField::Name) << QString(50, u'闲') << 0.0 << true
                                << "";
    QTest::newRow("name of 51") << f(AddProjectField::Name) << QString(51, u'闲') << 0.0 << false
                                << "项目名称不能超过50个字符！";
    QTest::newRow("address of 256") << f(AddProjectField::Address) << QString(256, u'a') << 0.0
                                    << false << "项目网址不能超过255个字符！";
    QTest::newRow("address empty")
        << f(AddProjectField::Address) << "" << 0.0 << false << "项目网址不能为空！";
    QTest::newRow("address") << f(AddProjectField::Address) << "https://2.taobao.com" << 0.0 << true
                             << "";
    QTest::newRow("count 0") << f(AddProjectField::UseCount) << "" << 0.0 << false
                             << "使用次数必须大于0";
    QTest::newRow("count -1") << f(AddProjectField::UseCount) << "" << -1.0 << false
                              << "使用次数必须大于0";
    QTest::newRow("count 1") << f(AddProjectField::UseCount) << "" << 1.0 << true << "";
    QTest::newRow("price under 0.1: no word")
        << f(AddProjectField::Price) << "" << 0.05 << false << "";
    QTest::newRow("price 0.1") << f(AddProjectField::Price) << "" << 0.1 << true << "";
    QTest::newRow("content blank lines") << f(AddProjectField::Content) << "\n \n"
                                         << 0.0 << false << "短信内容不能为空！";
    QTest::newRow("receiving numbers empty")
        << f(AddProjectField::ReceivingNumbers) << "" << 0.0 << false << "接收号码不能为空！";
    QTest::newRow("receiving numbers")
        << f(AddProjectField::ReceivingNumbers) << "95188" << 0.0 << true << "";
}

void TestProjectLists::addProFieldChecks()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(bool, valid);
    QFETCH(QString, message);
    const FieldCheck check = checkAddProjectField(AddProjectField(field), text, value);
    QCOMPARE(check.valid, valid);
    QCOMPARE(check.message, message);
}

void TestProjectLists::receivingNumberLines_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("sent");
    QTest::newRow("one") << "95188"
                         << "95188";
    QTest::newRow("lines, blanks and Windows ends") << " 1069000088\r\n\n1069000099 \n"
                                                    << "1069000088,1069000099";
    QTest::newRow("none") << "\n  \n"
                          << "";
}

void TestProjectLists::receivingNumberLines()
{
    QFETCH(QString, lines);
    QFETCH(QString, sent);
    QCOMPARE(receivingNumbers(lines), sent);
}

QTEST_GUILESS_MAIN(TestProjectLists)
#include "tst_projectlists.moc"
