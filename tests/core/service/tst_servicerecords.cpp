#include "SimServer.h"
#include "core/service/ServiceRecords.h"
#include "core/service/ServiceClient.h"

#include <QJsonDocument>
#include <QtTest>

// Request bodies as they reach the service, and list replies read into rows.
class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void workedExamplesOnTheWire();
    void escapingAndTypes();
    void clearRecord();
    void listReading_data();
    void listReading();
    void moneyRows();
    void areaList();
    void dateField_data();
    void dateField();

private:
    QByteArray bodyOnWire(CodeCmdType cmd, const QString &body);
    std::unique_ptr<sim::SimServer> server;
    std::unique_ptr<TCode> client;
};

void TestRecords::initTestCase()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start() != 0);
    client = std::make_unique<TCode>();
    client->setMHost(server->baseUrl());
}

QByteArray TestRecords::bodyOnWire(CodeCmdType cmd, const QString &body)
{
    server->clearRequests();
    client->Get(cmd, body);
    const auto log = server->requestsFor(CodeCmdName(cmd));
    return log.isEmpty() ? QByteArray("<nothing received>") : log.last().body;
}

void TestRecords::workedExamplesOnTheWire()
{
    tGetMobParam mob;
    mob.o = "0";
    mob.pid = "1001";
    mob.block = "0";
    mob.cr = "0";
    mob.pr = "0";
    mob.cy = "0";
    mob.way = "0";
    mob.size = "1";
    QCOMPARE(
        bodyOnWire(CodeCmdType::GetMobileNum, RecordToJson(mob)),
        QByteArray(
            R"({"o":"0","pid":"1001","block":"0","mobienum":"","cr":"0","pr":"0","cy":"0","way":"0","size":"1"})"));

    tFavParam fav;
    fav.Pno = "1";
    fav.size = "30";
    fav.atype = "0";
    QCOMPARE(
        bodyOnWire(CodeCmdType::GetPros_User, RecordToJson(fav)),
        QByteArray(
            R"({"Pno":"1","size":"30","pname":"","id":"","type":"0","protype":"","promode":""})"));

    const auto log = server->requestsFor(QStringLiteral("GetPros_User"));
    QCOMPARE(log.last().header("Content-Type"), QByteArray("application/json;charset=utf-8"));
}

void TestRecords::escapingAndTypes()
{
    tRegInfo reg;
    reg.usertype = 1;
    reg.username = QStringLiteral("张三@1");
    reg.pwd = QStringLiteral("a\"b\\c");
    reg.email = QStringLiteral("line\nbreak\ttab\x01");
    const QString json = RecordToJson(reg);
    const QString head =
        QStringLiteral("{\"usertype\":\"1\",\"username\":\"张三@1\",\"pwd\":\"a\\\"b\\\\c\",");
    QVERIFY2(json.startsWith(head), qPrintable(json));

    const QByteArray wire = bodyOnWire(CodeCmdType::UserRegiste, json);
    QCOMPARE(wire, json.toUtf8());
    QJsonParseError err{};
    const QJsonObject o = QJsonDocument::fromJson(wire, &err).object();
    QCOMPARE(err.error, QJsonParseError::NoError);
    QCOMPARE(o.value("pwd").toString(), reg.pwd);
    QCOMPARE(o.value("email").toString(), reg.email);
    QCOMPARE(o.value("username").toString(), reg.username);
    QCOMPARE(o.keys().size(), 9);
}

void TestRecords::clearRecord()
{
    tProRecord p;
    p.PID = "1";
    p.PName = "x";
    p.IsCollect = "1";
    ClearRecord(p);
    QVERIFY(p.PID.isEmpty() && p.PName.isEmpty() && p.IsCollect.isEmpty());
    tRegInfo r;
    r.usertype = 1;
    r.username = "n";
    ClearRecord(r);
    QCOMPARE(r.usertype, 0);
    QVERIFY(r.username.isEmpty());
}

void TestRecords::listReading_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<QStringList>("pids");
    QTest::addColumn<QString>("err");

    const QString def = DefaultErrText;
    QTest::newRow("two rows")
        << R"({"d":"{\"total\":2,\"data\":[{\"PID\":\"7\"},{\"PID\":\"8\"}]}"})" << 2 << true
        << QStringList{"7", "8"} << def;
    QTest::newRow("total 0") << R"({"d":"{\"total\":0,\"data\":[{\"PID\":\"7\"}]}"})" << 0 << false
                             << QStringList{} << def;
    QTest::newRow("total above rows") << R"({"d":"{\"total\":95,\"data\":[{\"PID\":\"1\"}]}"})"
                                      << 95 << true << QStringList{"1"} << def;
    QTest::newRow("number member") << R"({"d":"{\"total\":1,\"data\":[{\"PID\":12}]}"})" << 1
                                   << true << QStringList{"12"} << def;
    QTest::newRow("missing member") << R"({"d":"{\"total\":1,\"data\":[{\"PName\":\"a\"}]}"})" << 1
                                    << true << QStringList{""} << def;
    QTest::newRow("data missing") << R"({"d":"{\"total\":3}"})" << 3 << true << QStringList{}
                                  << def;
    QTest::newRow("d object") << R"({"d":{"total":1,"data":[{"PID":"5"}]}})" << 1 << true
                              << QStringList{"5"} << def;
    QTest::newRow("not logged in")
        << R"({"d":"0"})" << -1 << false << QStringList{} << QStringLiteral("用户没有登陆！");
    QTest::newRow("not logged in as number")
        << R"({"d":0})" << -1 << false << QStringList{} << QStringLiteral("用户没有登陆！");
    QTest::newRow("nested not json") << R"({"d":"oops"})" << -1 << false << QStringList{} << def;
    QTest::newRow("reply not json") << "<html>" << -1 << false << QStringList{} << def;
    QTest::newRow("wrong shape") << R"({"d":"[1,2]"})" << -1 << false << QStringList{} << def;
    QTest::newRow("row not an object")
        << R"({"d":"{\"total\":1,\"data\":[\"x\"]}"})" << 1 << true << QStringList{""} << def;
}

void TestRecords::listReading()
{
    QFETCH(QString, reply);
    QFETCH(int, count);
    QFETCH(bool, hasData);
    QFETCH(QStringList, pids);
    QFETCH(QString, err);

    QList<tProRecord> list{tProRecord{"stale", "", "", "", "", "", "", "", ""}};
    QString msg = DefaultErrText;
    const auto result = ReadListReply(reply, list, msg);
    QCOMPARE(result.Count, count);
    QCOMPARE(result.Data != nullptr, hasData);
    QCOMPARE(msg, err);
    QStringList got;
    for (const auto &r : list)
        got << r.PID;
    QCOMPARE(got, pids);
}

void TestRecords::moneyRows()
{
    const QString reply = QStringLiteral(
        R"({"d":"{\"total\":2,\"data\":[)"
        R"({\"SID\":1,\"Type\":0,\"ExamDate\":\"/Date(1700000000000)/\",\"AddTime\":\"/Date(1600000000000)/\",\"Money\":\"5.00\"},)"
        R"({\"Type\":2,\"ExamDate\":\"/Date(1700000000999)/\",\"CreateDate\":\"1234567\"}]}"})");
    QList<TMoneyRecord> list;
    QString err;
    const auto result = ReadListReply(reply, list, err);
    QCOMPARE(result.Count, 2);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].SID, QStringLiteral("1"));
    QCOMPARE(list[0].aType, QStringLiteral("待审核"));
    QCOMPARE(list[0].ExamDate, QStringLiteral("未完成"));
    QCOMPARE(list[0].AddTime, QStringLiteral("1600000000000"));
    QCOMPARE(list[0].Money, QStringLiteral("5.00"));
    QCOMPARE(list[1].aType, QStringLiteral("拒绝"));
    QCOMPARE(list[1].ExamDate, QStringLiteral("1700000000999"));
    QCOMPARE(list[1].CreateDate, QStringLiteral("12345"));
    QVERIFY(list[1].SID.isEmpty()); // nothing carried over from the row before
    QCOMPARE(GetExamText(1), QStringLiteral("已审核"));
}

void TestRecords::areaList()
{
    QList<TAreaRecord> list;
    QString err;
    auto r = ReadListReply(
        QStringLiteral(
            R"({"d":"[{\"ID\":1,\"InfoName\":\"广东\"},{\"ID\":\"2\",\"InfoName\":\"北京\"}]"})"),
        list, err, ListShape::BareArray);
    QCOMPARE(r.Count, 2);
    QVERIFY(r.Data == &list);
    QCOMPARE(list[0].ID, QStringLiteral("1"));
    QCOMPARE(list[1].InfoName, QStringLiteral("北京"));

    r = ReadListReply(QStringLiteral(R"({"d":"[]"})"), list, err, ListShape::BareArray);
    QCOMPARE(r.Count, 0);
    QVERIFY(r.Data == &list); // an empty area list is still a list
}

void TestRecords::dateField_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("out");
    QTest::newRow("date") << "/Date(1700000000000)/"
                          << "1700000000000";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no paren") << "2024-01-0100"
                              << "2024-01-01";
    QTest::newRow("short") << "x"
                           << "";
    QTest::newRow("paren at end") << "ab("
                                  << "";
}

void TestRecords::dateField()
{
    QFETCH(QString, raw);
    QFETCH(QString, out);
    QCOMPARE(DateFieldText(raw), out);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_servicerecords.moc"
