#include "SimServer.h"
#include "core/service/ServiceClient.h"
#include "core/service/ServiceRecords.h"

#include <QJsonDocument>
#include <QtTest>

// Request bodies as they reach the service, and list replies read into rows.
class TestServiceRecords : public QObject {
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
    std::unique_ptr<ServiceClient> client;
};

void TestServiceRecords::initTestCase()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start() != 0);
    client = std::make_unique<ServiceClient>();
    client->setHost(server->baseUrl());
}

QByteArray TestServiceRecords::bodyOnWire(CodeCmdType cmd, const QString &body)
{
    server->clearRequests();
    client->request(cmd, body);
    const auto log = server->requestsFor(serviceMethodName(cmd));
    return log.isEmpty() ? QByteArray("<nothing received>") : log.last().body;
}

void TestServiceRecords::workedExamplesOnTheWire()
{
    RentParams mob;
    mob.o = "0";
    mob.pid = "1001";
    mob.multiSms = "0";
    mob.operatorIndex = "0";
    mob.provinceId = "0";
    mob.cityId = "0";
    mob.areaMode = "0";
    mob.size = "1";
    QCOMPARE(
        bodyOnWire(CodeCmdType::GetMobileNum, recordToJson(mob)),
        QByteArray(
            R"({"o":"0","pid":"1001","block":"0","mobienum":"","cr":"0","pr":"0","cy":"0","way":"0","size":"1"})"));

    ProjectListParams fav;
    fav.pageNo = "1";
    fav.size = "30";
    fav.listType = "0";
    QCOMPARE(
        bodyOnWire(CodeCmdType::GetPros_User, recordToJson(fav)),
        QByteArray(
            R"({"Pno":"1","size":"30","pname":"","id":"","type":"0","protype":"","promode":""})"));

    const auto log = server->requestsFor(QStringLiteral("GetPros_User"));
    QCOMPARE(log.last().header("Content-Type"), QByteArray("application/json;charset=utf-8"));
}

void TestServiceRecords::escapingAndTypes()
{
    RegistrationParams reg;
    reg.userType = 1;
    reg.userName = QStringLiteral("张三@1");
    reg.password = QStringLiteral("a\"b\\c");
    reg.email = QStringLiteral("line\nbreak\ttab\x01");
    const QString json = recordToJson(reg);
    const QString head =
        QStringLiteral("{\"usertype\":\"1\",\"username\":\"张三@1\",\"pwd\":\"a\\\"b\\\\c\",");
    QVERIFY2(json.startsWith(head), qPrintable(json));

    const QByteArray wire = bodyOnWire(CodeCmdType::UserRegiste, json);
    QCOMPARE(wire, json.toUtf8());
    QJsonParseError err{};
    const QJsonObject o = QJsonDocument::fromJson(wire, &err).object();
    QCOMPARE(err.error, QJsonParseError::NoError);
    QCOMPARE(o.value("pwd").toString(), reg.password);
    QCOMPARE(o.value("email").toString(), reg.email);
    QCOMPARE(o.value("username").toString(), reg.userName);
    QCOMPARE(o.keys().size(), 9);
}

void TestServiceRecords::clearRecord()
{
    ProjectRecord p;
    p.projectId = "1";
    p.projectName = "x";
    p.collected = "1";
    resetRecord(p);
    QVERIFY(p.projectId.isEmpty() && p.projectName.isEmpty() && p.collected.isEmpty());
    RegistrationParams r;
    r.userType = 1;
    r.userName = "n";
    resetRecord(r);
    QCOMPARE(r.userType, 0);
    QVERIFY(r.userName.isEmpty());
}

void TestServiceRecords::listReading_data()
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

void TestServiceRecords::listReading()
{
    QFETCH(QString, reply);
    QFETCH(int, count);
    QFETCH(bool, hasData);
    QFETCH(QStringList, pids);
    QFETCH(QString, err);

    QList<ProjectRecord> list{ProjectRecord{"stale", "", "", "", "", "", "", "", ""}};
    QString msg = DefaultErrText;
    const auto result = readListReply(reply, list, msg);
    QCOMPARE(result.count, count);
    QCOMPARE(result.rows != nullptr, hasData);
    QCOMPARE(msg, err);
    QStringList got;
    for (const auto &r : list)
        got << r.projectId;
    QCOMPARE(got, pids);
}

void TestServiceRecords::moneyRows()
{
    const QString reply = QStringLiteral(
        R"({"d":"{\"total\":2,\"data\":[)"
        R"({\"SID\":1,\"Type\":0,\"ExamDate\":\"/Date(1700000000000)/\",\"AddTime\":\"/Date(1600000000000)/\",\"Money\":\"5.00\"},)"
        R"({\"Type\":2,\"ExamDate\":\"/Date(1700000000999)/\",\"CreateDate\":\"1234567\"}]}"})");
    QList<MoneyRecord> list;
    QString err;
    const auto result = readListReply(reply, list, err);
    QCOMPARE(result.count, 2);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].recordId, QStringLiteral("1"));
    QCOMPARE(list[0].reviewState, QStringLiteral("待审核"));
    QCOMPARE(list[0].reviewDate, QStringLiteral("未完成"));
    QCOMPARE(list[0].addTime, QStringLiteral("1600000000000"));
    QCOMPARE(list[0].money, QStringLiteral("5.00"));
    QCOMPARE(list[1].reviewState, QStringLiteral("拒绝"));
    QCOMPARE(list[1].reviewDate, QStringLiteral("1700000000999"));
    QCOMPARE(list[1].createDate, QStringLiteral("12345"));
    QVERIFY(list[1].recordId.isEmpty()); // nothing carried over from the row before
    QCOMPARE(reviewStateText(1), QStringLiteral("已审核"));
}

void TestServiceRecords::areaList()
{
    QList<AreaRecord> list;
    QString err;
    auto r = readListReply(
        QStringLiteral(
            R"({"d":"[{\"ID\":1,\"InfoName\":\"广东\"},{\"ID\":\"2\",\"InfoName\":\"北京\"}]"})"),
        list, err, ListShape::BareArray);
    QCOMPARE(r.count, 2);
    QVERIFY(r.rows == &list);
    QCOMPARE(list[0].id, QStringLiteral("1"));
    QCOMPARE(list[1].name, QStringLiteral("北京"));

    r = readListReply(QStringLiteral(R"({"d":"[]"})"), list, err, ListShape::BareArray);
    QCOMPARE(r.count, 0);
    QVERIFY(r.rows == &list); // an empty area list is still a list
}

void TestServiceRecords::dateField_data()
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

void TestServiceRecords::dateField()
{
    QFETCH(QString, raw);
    QFETCH(QString, out);
    QCOMPARE(dateFieldText(raw), out);
}

QTEST_GUILESS_MAIN(TestServiceRecords)
#include "tst_servicerecords.moc"
