#include "OpsFixture.h"
#include "SimDb.h"
#include "SimServer.h"
#include "TestSupport.h"
#include "core/service/ServiceClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// The number, project and integration operations of the service client
// against the in-process stand-in.
class TestNumberOps : public QObject, private OpsFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void getMobNum_data();
    void getMobNum();
    void rentalOnLostKeptAliveConnection();
    void relaseMob_data();
    void relaseMob();
    void rentOrReleaseWithoutCode_data();
    void rentOrReleaseWithoutCode();
    void rentedNumberList_data();
    void rentedNumberList();
    void addBlack_data();
    void addBlack();
    void provinceListSurvivesCityQueries();
    void areaFailures_data();
    void areaFailures();
    void getFavList_data();
    void getFavList();
    void projectRows();
    void favAndDel_data();
    void favAndDel();
    void addPJ_data();
    void addPJ();
    void addMyPj_data();
    void addMyPj();
    void integrationActions_data();
    void integrationActions();
    void editMyAdj_data();
    void editMyAdj();
    void editWithoutReplyKeepsNoStaleText();
    void integrationLists();

private:
    void loginAs(const QString &who);
    RentResult rent(const QString &pid, const QString &size, const QString &given = {},
                    const QString &cr = "0", const QString &pr = "0", const QString &cy = "0",
                    const QString &way = "0");
    int activeRentals(const QString &user) const;
};

void TestNumberOps::init()
{
    QVERIFY(startService());
    // The integration cases are written against the merchant's two
    // integrations alone: the demo account's seeded ones go.
    QVERIFY(server->db().exec("DELETE FROM adj_members"));
    QVERIFY(server->db().exec("DELETE FROM adj WHERE id > 2"));
    QVERIFY(server->db().exec("UPDATE sqlite_sequence SET seq = 2 WHERE name = 'adj'"));
}

void TestNumberOps::cleanup()
{
    stopService();
}

void TestNumberOps::loginAs(const QString &who)
{
    QVERIFY2(logInAs(who, true), qPrintable(who));
}

RentResult TestNumberOps::rent(const QString &pid, const QString &size, const QString &given,
                               const QString &cr, const QString &pr, const QString &cy,
                               const QString &way)
{
    return client->rentNumbers(RentParams{"0", pid, "0", given, cr, pr, cy, way, size});
}

int TestNumberOps::activeRentals(const QString &user) const
{
    return server->db()
        .value("SELECT COUNT(*) FROM rentals WHERE state = 0 AND user = ?", {user + "@1"})
        .toInt();
}

// ---- renting -------------------------------------------------------------------

void TestNumberOps::getMobNum_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("setup"); // "<user> rents <number>" before, or ""
    QTest::addColumn<QString>("pid");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("cr");
    QTest::addColumn<QString>("pr");
    QTest::addColumn<QString>("cy");
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("numbers"); // how many numbers come back; 0 on failure
    QTest::addColumn<QString>("msg");
    QTest::addColumn<RentStatus>("status");

    // clang-format off
    const QString def = DefaultErrText;
    QTest::newRow("0 one number") << "demo" << "" << "1001" << "1" << "" << "0" << "0" << "0"
                                  << "0" << 1 << def << RentStatus::Rented;
    QTest::newRow("0 three numbers") << "demo" << "" << "1001" << "3" << "" << "0" << "0" << "0"
                                     << "0" << 3 << def << RentStatus::Rented;
    QTest::newRow("0 city 深圳") << "demo" << "" << "1002" << "10" << "" << "0" << "3" << "302"
                                 << "0" << 8 << def << RentStatus::Rented;
    QTest::newRow("0 170 numbers of 广东") << "demo" << "" << "1002" << "10" << "" << "4" << "3"
                                           << "0" << "0" << 4 << def << RentStatus::Rented;
    QTest::newRow("0 outside 北京") << "demo" << "" << "1002" << "10" << "" << "2" << "1" << "0"
                                    << "1" << 10 << def << RentStatus::Rented;
    QTest::newRow("0 given number") << "demo" << "" << "1001" << "5" << "13801010001" << "0"
                                    << "0" << "0" << "0" << 1 << def << RentStatus::Rented;
    QTest::newRow("-1 bad project id") << "demo" << "" << "abc" << "1" << "" << "0" << "0" << "0"
                                       << "0" << 0 << "获取失败！" << RentStatus::Refused;
    QTest::newRow("-2 limit reached") << "xinren" << "xinren rents 5" << "1001" << "1" << "" << "0"
                                      << "0" << "0" << "0" << 0
                                      << "已经达到号码上限，请先释放所有号码再获取!"
                                      << RentStatus::Refused;
    QTest::newRow("-3 under review") << "demo" << "" << "1008" << "1" << "" << "0" << "0" << "0"
                                     << "0" << 0 << "此项目不存在或未审核!"
                                     << RentStatus::Refused;
    QTest::newRow("-3 stopped") << "demo" << "" << "1007" << "1" << "" << "0" << "0" << "0" << "0"
                                << 0 << "此项目不存在或未审核!" << RentStatus::Refused;
    QTest::newRow("-3 no such project") << "demo" << "" << "9999" << "1" << "" << "0" << "0" << "0"
                                        << "0" << 0 << "此项目不存在或未审核!"
                                        << RentStatus::Refused;
    QTest::newRow("-4 no 170 numbers in 北京") << "demo" << "" << "1001" << "1" << "" << "4" << "1"
                                               << "0" << "0" << 0
                                               << "此项目系统暂时缺号，请稍后再试，系统不定时更新号码!"
                                               << RentStatus::Refused;
    QTest::newRow("-5 held by another user") << "demo" << "kashang rents 13801010001" << "1001"
                                             << "1" << "13801010001" << "0" << "0" << "0" << "0"
                                             << 0 << "当前号码已被其他用户占用，请5分钟后再试！"
                                             << RentStatus::Refused;
    QTest::newRow("-6 no such number") << "demo" << "" << "1001" << "1" << "13999999999" << "0"
                                       << "0" << "0" << "0" << 0
                                       << "指定的号码不存在，可稍后再试，系统不定时更换号码！"
                                       << RentStatus::Refused;
    QTest::newRow("-7 in an own task") << "demo" << "demo rents 13801010001" << "1002" << "1"
                                       << "13801010001" << "0" << "0" << "0" << "0" << 0
                                       << "当前号码已被您的其他任务占用，请先释放号码后再获取！"
                                       << RentStatus::Refused;
    QTest::newRow("-8 balance") << "kashang" << "" << "1006" << "11" << "" << "0" << "0" << "0"
                                << "0" << 0 << "当前余额不足，是否马上充值？"
                                << RentStatus::LowBalance;
    QTest::newRow("-9 occupied") << "demo" << "" << "1001" << "1" << "13101010002" << "0" << "0"
                                 << "0" << "0" << 0 << "当前号码已被占用，请稍后再试！"
                                 << RentStatus::Refused;
    QTest::newRow("not logged in") << "" << "" << "1001" << "1" << "" << "0" << "0" << "0" << "0"
                                   << 0 << def << RentStatus::NoReply;
    QTest::newRow("no reply") << "offline" << "" << "1001" << "1" << "" << "0" << "0" << "0" << "0"
                              << 0 << def << RentStatus::NoReply;
    // clang-format on
}

void TestNumberOps::getMobNum()
{
    QFETCH(QString, user);
    QFETCH(QString, setup);
    QFETCH(QString, pid);
    QFETCH(QString, size);
    QFETCH(QString, given);
    QFETCH(QString, cr);
    QFETCH(QString, pr);
    QFETCH(QString, cy);
    QFETCH(QString, way);
    QFETCH(int, numbers);
    QFETCH(QString, msg);
    QFETCH(RentStatus, status);

    if (!setup.isEmpty()) {
        const QStringList words = setup.split(' ');
        loginAs(words[0]);
        const bool count = words[2].size() < 3;
        const RentResult first = count ? rent("1001", words[2]) : rent("1001", "1", words[2]);
        QVERIFY2(first.rented(), qPrintable(first.error));
    }
    if (setup.isEmpty() || !setup.startsWith(user + ' '))
        loginAs(user);
    const double moneyBefore =
        server->db().value("SELECT money FROM users WHERE name = ?", {user + "@1"}).toDouble();

    const RentResult got = rent(pid, size, given, cr, pr, cy, way);
    QCOMPARE(got.status, status);
    QCOMPARE(got.rented(), numbers > 0);
    // The text stays where callers of the channel read it, too.
    QCOMPARE(got.error, msg);
    QCOMPARE(client->errorMessage, msg);
    if (numbers == 0) {
        QVERIFY(got.numbers.isEmpty());
        QVERIFY(got.money.isEmpty() && got.lockMoney.isEmpty());
        return;
    }
    const QStringList mobs = got.numbers;
    QCOMPARE(mobs.size(), numbers);
    QCOMPARE(QSet<QString>(mobs.begin(), mobs.end()).size(), numbers);
    for (const QString &m : mobs) {
        QVERIFY2(m.size() == 11, qPrintable(mobs.join(';')));
        const QString city = m.mid(3, 4);
        if (cy != "0")
            QCOMPARE(city, QStringLiteral("%1").arg(cy, 4, '0'));
        if (pr != "0" && way == "0")
            QVERIFY2(city.startsWith(QStringLiteral("0") + pr), qPrintable(m));
        if (pr != "0" && way == "1")
            QVERIFY2(!city.startsWith(QStringLiteral("0") + pr), qPrintable(m));
        if (cr == "4")
            QVERIFY(m.startsWith("170"));
        if (cr == "2")
            QVERIFY(m.startsWith("138"));
    }
    if (!given.isEmpty())
        QCOMPARE(got.numbers, QStringList{given});
    // The balance stays; each number freezes the project's price.
    const double price =
        server->db().value("SELECT cost FROM projects WHERE pid = ?", {pid}).toDouble();
    QCOMPARE(got.money, QString::number(moneyBefore, 'f', 2));
    QCOMPARE(got.lockMoney, QString::number(price * numbers, 'f', 2));
    QCOMPARE(activeRentals(user), numbers);
    QCOMPARE(lastBody("GetMobileNum").value("size").toString(), size);
}

void TestNumberOps::rentalOnLostKeptAliveConnection()
{
    loginAs("demo");
    // The account query leaves a kept-alive connection that the service
    // loses right after carrying out the next request on it.
    server->setFault("GetUserInfo", sim::Fault{0, 0, sim::Fault::Body::DropNextOnConnection, 1});
    QVERIFY(!client->fetchUserInfo().money.isEmpty());

    const RentResult got = rent("1001", "1");
    QCOMPARE(server->requestsFor("GetMobileNum").size(), 1);
    QCOMPARE(activeRentals("demo"), got.rented() ? 1 : 0);
    if (!got.rented()) {
        QCOMPARE(got.status, RentStatus::NoReply);
        QCOMPARE(client->errorMessage, DefaultErrText);
    } else {
        QCOMPARE(got.numbers.size(), 1);
    }
}

void TestNumberOps::rentOrReleaseWithoutCode_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("d");
    QTest::newRow("rental, no code") << "GetMobileNum"
                                     << R"({"data":"13800001111","money":"9"})";
    QTest::newRow("rental, code null") << "GetMobileNum"
                                       << R"({"code":null,"data":"13800001111"})";
    QTest::newRow("rental, code a word") << "GetMobileNum"
                                         << R"({"code":"ok","data":"13800001111"})";
    QTest::newRow("release, no code") << "DisposeNum"
                                      << R"({"money":"9","lockmoney":"0"})";
    QTest::newRow("release, code empty") << "DisposeNum"
                                         << R"({"code":"","money":"9"})";
}

void TestNumberOps::rentOrReleaseWithoutCode()
{
    QFETCH(QString, method);
    QFETCH(QString, d);
    // Nothing in such a reply says the numbers were rented or released.
    server->addMethod(method, [d](sim::Call &) -> QJsonValue { return d; });
    if (method == "GetMobileNum") {
        const RentResult got = rent("1001", "1");
        QCOMPARE(got.status, RentStatus::NoReply);
        QVERIFY(got.numbers.isEmpty());
        QCOMPARE(got.error, DefaultErrText);
        QCOMPARE(client->errorMessage, DefaultErrText);
    } else {
        const UserInfo got = client->releaseNumber("13800001111");
        QVERIFY(!got.released);
        QVERIFY(got.money.isEmpty());
        QCOMPARE(client->errorMessage, QStringLiteral("释放号码失败！"));
    }
}

void TestNumberOps::rentedNumberList_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("one") << "13800001111" << QStringList{"13800001111"};
    QTest::newRow("two") << "13800001111;13800002222" << QStringList{"13800001111", "13800002222"};
    QTest::newRow("trailing separator") << "13800001111;" << QStringList{"13800001111"};
    QTest::newRow("blanks and an empty place")
        << " 13800001111 ;; 13800002222" << QStringList{"13800001111", "13800002222"};
    QTest::newRow("nothing") << "" << QStringList{};
    QTest::newRow("only separators") << " ; ;" << QStringList{};
}

void TestNumberOps::rentedNumberList()
{
    // A yes from the service names its numbers; a yes that names none rents
    // nothing and carries no figures to take over.
    QFETCH(QString, data);
    QFETCH(QStringList, numbers);
    server->addMethod("GetMobileNum", [data](sim::Call &) -> QJsonValue {
        return QString::fromUtf8(
            QJsonDocument(
                QJsonObject{{"code", 0}, {"data", data}, {"money", "99.00"}, {"lockmoney", "2.00"}})
                .toJson(QJsonDocument::Compact));
    });
    const RentResult got = rent("1001", "2");
    QCOMPARE(got.numbers, numbers);
    QCOMPARE(got.status, numbers.isEmpty() ? RentStatus::NoNumbers : RentStatus::Rented);
    QCOMPARE(got.money, numbers.isEmpty() ? QString() : QStringLiteral("99.00"));
    QCOMPARE(got.lockMoney, numbers.isEmpty() ? QString() : QStringLiteral("2.00"));
    QCOMPARE(got.error, DefaultErrText);
    QCOMPARE(client->errorMessage, DefaultErrText);
}

void TestNumberOps::relaseMob_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("number"); // "first": the first rented number
    QTest::addColumn<bool>("released");
    QTest::addColumn<int>("leftRented");
    QTest::addColumn<QString>("msg");

    QTest::newRow("0 one number") << "demo"
                                  << "first" << true << 2 << "";
    QTest::newRow("0 all numbers") << "demo"
                                   << "" << true << 0 << "";
    QTest::newRow("other: not a number of the user")
        << "demo"
        << "13301010001" << false << 3 << "释放号码失败！";
    QTest::newRow("d 0: not logged in") << ""
                                        << "" << false << 3 << DefaultErrText;
}

void TestNumberOps::relaseMob()
{
    QFETCH(QString, user);
    QFETCH(QString, number);
    QFETCH(bool, released);
    QFETCH(int, leftRented);
    QFETCH(QString, msg);

    loginAs("demo");
    const RentResult rented = rent("1001", "3");
    QCOMPARE(rented.lockMoney, QStringLiteral("3.00"));
    if (number == "first")
        number = rented.numbers.value(0);
    if (user.isEmpty()) {
        client = std::make_unique<ServiceClient>();
        client->setHost(server->baseUrl());
    }

    const UserInfo got = client->releaseNumber(number);
    QCOMPARE(got.released, released);
    QCOMPARE(activeRentals("demo"), leftRented);
    QCOMPARE(lastBody("DisposeNum"), QJsonObject({{"mobile", number}}));
    if (released) {
        QCOMPARE(got.money, QStringLiteral("100.00"));
        QCOMPARE(got.lockMoney, QString::number(leftRented, 'f', 2));
    } else {
        QCOMPARE(client->errorMessage, msg);
        QVERIFY(got.money.isEmpty());
    }
}

void TestNumberOps::addBlack_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pid");
    QTest::addColumn<QString>("number"); // "rented": the number rented for 1001
    QTest::addColumn<bool>("twice");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");

    QTest::newRow("1 listed") << "demo"
                              << "1001"
                              << "rented" << false << true << "";
    QTest::newRow("2 listed before") << "demo"
                                     << "1001"
                                     << "rented" << true << false << "该号码已经加入黑名单！";
    QTest::newRow("0 not the user's number") << "demo"
                                             << "1001"
                                             << "13301010001" << false << false << "用户权限不够！";
    QTest::newRow("0 not logged in") << ""
                                     << "1001"
                                     << "rented" << false << false << "用户权限不够！";
    QTest::newRow("other: bad project id") << "demo"
                                           << "x"
                                           << "rented" << false << false << "拉黑失败！";
}

void TestNumberOps::addBlack()
{
    QFETCH(QString, user);
    QFETCH(QString, pid);
    QFETCH(QString, number);
    QFETCH(bool, twice);
    QFETCH(bool, ok);
    QFETCH(QString, msg);

    loginAs("demo");
    const QString rented = rent("1001", "1").numbers.value(0);
    if (number == "rented")
        number = rented;
    if (user.isEmpty()) {
        client = std::make_unique<ServiceClient>();
        client->setHost(server->baseUrl());
    }
    if (twice)
        QVERIFY(client->blacklistNumber(pid, number));

    QCOMPARE(client->blacklistNumber(pid, number), ok);
    if (!ok)
        QCOMPARE(client->errorMessage, msg);
    QCOMPARE(lastBody("BlackList"), QJsonObject({{"PID", pid}, {"Num", number}}));
    if (ok) {
        // Listing ends the task and frees its money; the number is not
        // handed to this user for this project again.
        QCOMPARE(activeRentals("demo"), 0);
        QCOMPARE(client->fetchUserInfo().lockMoney, QStringLiteral("0.00"));
        QVERIFY(!rent("1001", "1", number).rented());
        QCOMPARE(rent("1002", "1", number).numbers, QStringList{number});
    }
}

// ---- areas -----------------------------------------------------------------------

void TestNumberOps::provinceListSurvivesCityQueries()
{
    loginAs("demo");
    const auto provinces = client->fetchAreas("1", 0);
    QCOMPARE(provinces.count, 8);
    QVERIFY(provinces.rows == client->areaList);
    QCOMPARE(lastBody("GetProvince"), QJsonObject({{"Pno", "1"}}));
    QList<AreaRecord> *const provinceList = provinces.rows;
    QCOMPARE(provinceList->at(2).name, QStringLiteral("广东"));
    const QString guangdong = provinceList->at(2).id;

    const auto cities = client->fetchAreas(guangdong, 1);
    QCOMPARE(lastBody("GetCity"), QJsonObject({{"Pno", "3"}}));
    QCOMPARE(cities.count, 3);
    QVERIFY(cities.rows == client->areaList);
    QVERIFY(cities.rows != provinceList);
    QCOMPARE(cities.rows->at(1).name, QStringLiteral("深圳"));
    QCOMPARE(cities.rows->at(1).id, QStringLiteral("302"));
    // The page still reads its province list.
    QCOMPARE(provinceList->size(), 8);
    QCOMPARE(provinceList->at(2).name, QStringLiteral("广东"));

    const auto more = client->fetchAreas(provinceList->at(3).id, 1);
    QCOMPARE(more.count, 3);
    QCOMPARE(more.rows->first().name, QStringLiteral("杭州"));
    QCOMPARE(provinceList->size(), 8);
    QCOMPARE(provinceList->first().name, QStringLiteral("北京"));

    // A province with no cities is an empty list, still handed out.
    const auto none = client->fetchAreas("99", 1);
    QCOMPARE(none.count, 0);
    QVERIFY(none.rows != nullptr && none.rows->isEmpty());

    const auto again = client->fetchAreas("1", 0);
    QCOMPARE(again.count, 8);
    QVERIFY(again.rows == client->areaList);
}

void TestNumberOps::areaFailures_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("itype");
    QTest::addColumn<QString>("msg");
    QTest::newRow("provinces, not logged in") << "" << 0 << "用户没有登陆！";
    QTest::newRow("cities, not logged in") << "" << 1 << "用户没有登陆！";
    QTest::newRow("no reply") << "offline" << 0 << DefaultErrText;
}

void TestNumberOps::areaFailures()
{
    QFETCH(QString, user);
    QFETCH(int, itype);
    QFETCH(QString, msg);
    loginAs(user);
    client->areaList->append(AreaRecord{"1", "stale"});
    const auto r = client->fetchAreas("3", itype);
    QCOMPARE(r.count, -1);
    QVERIFY(r.rows == nullptr);
    QCOMPARE(client->errorMessage, msg);
    QVERIFY(client->areaList->isEmpty());
}

// ---- projects ---------------------------------------------------------------------

void TestNumberOps::getFavList_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("projectType");
    QTest::addColumn<QString>("pname");
    QTest::addColumn<QString>("pno");
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("pids");

    const QStringList collected{"1001", "1002", "1005", "1006"};
    QTest::newRow("get-code page: collected") << "demo"
                                              << ""
                                              << ""
                                              << ""
                                              << "1"
                                              << "200" << 4 << collected;
    QTest::newRow("kind 1: collected") << "demo"
                                       << "1"
                                       << ""
                                       << ""
                                       << "1"
                                       << "30" << 4 << collected;
    QTest::newRow("kind 0: all, own application too")
        << "demo"
        << "0"
        << ""
        << ""
        << "1"
        << "30" << 8 << QStringList{"1001", "1002", "1003", "1004", "1005", "1006", "1007", "1008"};
    QTest::newRow("kind 0 of another user")
        << "xinren"
        << "0"
        << ""
        << ""
        << "1"
        << "30" << 7 << QStringList{"1001", "1002", "1003", "1004", "1005", "1006", "1007"};
    QTest::newRow("send-SMS projects") << "demo"
                                       << "0"
                                       << "1"
                                       << ""
                                       << "1"
                                       << "30" << 1 << QStringList{"1005"};
    QTest::newRow("search") << "demo"
                            << "0"
                            << ""
                            << "淘宝"
                            << "1"
                            << "30" << 1 << QStringList{"1001"};
    QTest::newRow("page 3 of 3") << "demo"
                                 << "0"
                                 << ""
                                 << ""
                                 << "3"
                                 << "3" << 8 << QStringList{"1007", "1008"};
    QTest::newRow("nothing collected") << "xinren"
                                       << ""
                                       << ""
                                       << ""
                                       << "1"
                                       << "200" << 0 << QStringList{};
    QTest::newRow("not logged in") << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "1"
                                   << "200" << -1 << QStringList{};
}

void TestNumberOps::getFavList()
{
    QFETCH(QString, user);
    QFETCH(QString, type);
    QFETCH(QString, projectType);
    QFETCH(QString, pname);
    QFETCH(QString, pno);
    QFETCH(QString, size);
    QFETCH(int, count);
    QFETCH(QStringList, pids);
    loginAs(user);
    client->projectList.append(ProjectRecord{"stale", "", "", "", "", "", "", "", ""});

    ProjectListParams p;
    p.pageNo = pno;
    p.size = size;
    p.searchText = pname;
    p.listType = type;
    p.projectType = projectType;
    const auto r = client->fetchProjects(p);
    QCOMPARE(r.count, count);
    QCOMPARE(r.rows != nullptr, count > 0);
    QStringList got;
    for (const ProjectRecord &row : client->projectList)
        got << row.projectId;
    QCOMPARE(got, pids);
    if (count < 0)
        QCOMPARE(client->errorMessage, QStringLiteral("用户没有登陆！"));
    QCOMPARE(lastBody("GetPros_User").value("type").toString(), type);
}

void TestNumberOps::projectRows()
{
    loginAs("demo");
    ProjectListParams p;
    p.pageNo = "1";
    p.size = "30";
    p.listType = "0";
    QCOMPARE(client->fetchProjects(p).count, 8);
    QHash<QString, ProjectRecord> byId;
    for (const ProjectRecord &row : client->projectList)
        byId.insert(row.projectId, row);
    const ProjectRecord send = byId.value("1005");
    QCOMPARE(send.projectName, QStringLiteral("陌陌交友"));
    QCOMPARE(send.projectType, QStringLiteral("1"));
    QCOMPARE(send.cost, QStringLiteral("1.50"));
    QCOMPARE(send.receivingNumbers, QStringLiteral("1069000088,1069000099"));
    QCOMPARE(send.state, QStringLiteral("正常"));
    QCOMPARE(send.collected, QStringLiteral("1"));
    QVERIFY(send.projectUrl.startsWith("https://"));
    QCOMPARE(byId.value("1003").collected, QStringLiteral("0"));
    QCOMPARE(byId.value("1007").state, QStringLiteral("暂停"));
    QCOMPARE(byId.value("1008").state, QStringLiteral("审核中"));
    QCOMPARE(byId.value("1006").projectType, QStringLiteral("2"));
}

void TestNumberOps::favAndDel_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("fav"); // addFavoriteProject, else removeFavoriteProject
    QTest::addColumn<QString>("pid");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("collectedAfter");

    QTest::newRow("collect 1") << "demo" << true << "1003" << true << "" << true << 5;
    QTest::newRow("collect again 1") << "demo" << true << "1001" << true << "" << true << 4;
    QTest::newRow("collect unknown")
        << "demo" << true << "9999" << false << "收藏项目失败！" << true << 4;
    QTest::newRow("collect other's application")
        << "xinren" << true << "1008" << false << "收藏项目失败！" << true << 0;
    QTest::newRow("collect empty id")
        << "demo" << true << "" << false << DefaultErrText << false << 4;
    QTest::newRow("collect not logged in")
        << "" << true << "1003" << false << "收藏项目失败！" << true << 4;
    QTest::newRow("drop 1") << "demo" << false << "1001" << true << "" << true << 3;
    QTest::newRow("drop uncollected")
        << "demo" << false << "1003" << false << "取消收藏失败！" << true << 4;
    QTest::newRow("drop empty id")
        << "demo" << false << "" << false << DefaultErrText << false << 4;
}

void TestNumberOps::favAndDel()
{
    QFETCH(QString, user);
    QFETCH(bool, fav);
    QFETCH(QString, pid);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    QFETCH(bool, sent);
    QFETCH(int, collectedAfter);
    loginAs(user);
    const QString method = fav ? "CollePro" : "DelMyPro";
    server->clearRequests();

    QCOMPARE(fav ? client->addFavoriteProject(pid) : client->removeFavoriteProject(pid), ok);
    if (!ok)
        QCOMPARE(client->errorMessage, msg);
    QCOMPARE(server->requestsFor(method).size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(lastBody(method), QJsonObject({{"PID", pid}}));
    const QString who = user.isEmpty() ? QStringLiteral("demo") : user;
    QCOMPARE(
        server->db().value("SELECT COUNT(*) FROM collections WHERE user = ?", {who + "@1"}).toInt(),
        collectedAfter);
}

void TestNumberOps::addPJ_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");

    QTest::newRow("1 applied") << "demo"
                               << "拼多多"
                               << "https://www.pinduoduo.com" << true << "";
    QTest::newRow("-3 exists") << "demo"
                               << "淘宝网"
                               << "https://www.taobao.com" << false
                               << "项目已存在，可在项目管理里面搜索项目并收藏!";
    QTest::newRow("other: no address") << "demo"
                                       << "拼多多"
                                       << "" << false << "申请失败！";
    QTest::newRow("other: not logged in") << ""
                                          << "拼多多"
                                          << "https://www.pinduoduo.com" << false << "申请失败！";
}

void TestNumberOps::addPJ()
{
    QFETCH(QString, user);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    loginAs(user);

    ProjectApplicationParams p;
    p.projectName = name;
    p.projectAddress = address;
    p.sampleSms = "【拼多多】您的验证码是4821，请勿泄露。";
    p.useCount = "1";
    p.projectType = "0";
    QCOMPARE(client->applyForProject(p), ok);
    if (!ok) {
        QCOMPARE(client->errorMessage, msg);
        return;
    }
    // Under review: listed for its applicant, not yet rentable.
    ProjectListParams fav;
    fav.pageNo = "1";
    fav.size = "30";
    fav.listType = "0";
    fav.searchText = name;
    QCOMPARE(client->fetchProjects(fav).count, 1);
    QCOMPARE(client->projectList.first().state, QStringLiteral("审核中"));
    QVERIFY(!rent(client->projectList.first().projectId, "1").rented());
    QCOMPARE(client->errorMessage, QStringLiteral("此项目不存在或未审核!"));
}

// ---- dedicated integrations -------------------------------------------------------

void TestNumberOps::addMyPj_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pid");
    QTest::addColumn<QString>("kpr");
    QTest::addColumn<QString>("up");
    QTest::addColumn<bool>("twice");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");

    QTest::newRow("1 created") << "demo"
                               << "1003"
                               << "0.5"
                               << "1" << false << true << "";
    QTest::newRow("-1 no such project") << "demo"
                                        << "9999"
                                        << "0.5"
                                        << "1" << false << false << "项目ID不存在！";
    QTest::newRow("-3 share too big") << "demo"
                                      << "1003"
                                      << "100"
                                      << "1" << false << false << "参数错误！";
    QTest::newRow("-3 bad flag") << "demo"
                                 << "1003"
                                 << "0.5"
                                 << "2" << false << false << "参数错误！";
    QTest::newRow("other: created before") << "demo"
                                           << "1003"
                                           << "0.5"
                                           << "1" << true << false << "申请失败！";
    QTest::newRow("other: not logged in") << ""
                                          << "1003"
                                          << "0.5"
                                          << "1" << false << false << "申请失败！";
}

void TestNumberOps::addMyPj()
{
    QFETCH(QString, user);
    QFETCH(QString, pid);
    QFETCH(QString, kpr);
    QFETCH(QString, up);
    QFETCH(bool, twice);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    loginAs(user);
    const IntegrationProjectParams p{"", pid, kpr, up, "0", "美团专属"};
    if (twice)
        QVERIFY(client->addIntegrationProject(p));
    QCOMPARE(client->addIntegrationProject(p), ok);
    if (!ok)
        QCOMPARE(client->errorMessage, msg);
    QCOMPARE(server->db().value("SELECT COUNT(*) FROM adj WHERE creator = 'demo@1'").toInt(),
             ok || twice ? 1 : 0);
}

void TestNumberOps::integrationActions_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("op"); // join, leave, delete
    QTest::addColumn<QString>("id"); // 1, 2: the merchant's (public, not public); 3: demo's
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<bool>("sent");

    QTest::newRow("join 1") << "demo"
                            << "join"
                            << "1" << true << "" << true;
    QTest::newRow("join -1 own") << "demo"
                                 << "join"
                                 << "3" << false << "不能加入自己创建的链接！" << true;
    QTest::newRow("join not public") << "demo"
                                     << "join"
                                     << "2" << false << DefaultErrText << true;
    QTest::newRow("join not logged in") << ""
                                        << "join"
                                        << "1" << false << DefaultErrText << true;
    QTest::newRow("leave 1") << "demo"
                             << "leave"
                             << "1" << true << "" << true;
    QTest::newRow("leave not joined") << "demo"
                                      << "leave"
                                      << "2" << false << "退出对接失败！" << true;
    QTest::newRow("leave empty id") << "demo"
                                    << "leave"
                                    << "" << false << DefaultErrText << false;
    QTest::newRow("delete 1 own") << "demo"
                                  << "delete"
                                  << "3" << true << "" << true;
    QTest::newRow("delete another's") << "demo"
                                      << "delete"
                                      << "1" << false << "删除对接失败！" << true;
    QTest::newRow("delete empty id") << "demo"
                                     << "delete"
                                     << "" << false << DefaultErrText << false;
}

void TestNumberOps::integrationActions()
{
    QFETCH(QString, user);
    QFETCH(QString, op);
    QFETCH(QString, id);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    QFETCH(bool, sent);

    loginAs("demo");
    QVERIFY(client->addIntegrationProject(
        IntegrationProjectParams{"", "1003", "0.5", "1", "1", ""})); // ID 3
    if (op == "leave" && ok)
        QVERIFY(client->joinIntegration(id));
    if (user.isEmpty()) {
        client = std::make_unique<ServiceClient>();
        client->setHost(server->baseUrl());
    }
    server->clearRequests();

    const QString method = op == "join" ? "AddPubAdj" : op == "leave" ? "DelMyAdj" : "DelAdjRecord";
    const bool got = op == "join"    ? client->joinIntegration(id)
                     : op == "leave" ? client->leaveIntegration(id)
                                     : client->deleteIntegration(id);
    QCOMPARE(got, ok);
    if (!ok)
        QCOMPARE(client->errorMessage, msg);
    QCOMPARE(server->requestsFor(method).size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(lastBody(method), QJsonObject({{"selid", id}}));
    const int joined =
        server->db().value("SELECT COUNT(*) FROM adj_members WHERE user = 'demo@1'").toInt();
    QCOMPARE(joined, op == "join" && ok ? 1 : 0);
    if (op == "delete" && !id.isEmpty())
        QCOMPARE(server->db().value("SELECT COUNT(*) FROM adj WHERE id = ?", {id}).toInt(),
                 ok ? 0 : 1);
}

void TestNumberOps::editMyAdj_data()
{
    QTest::addColumn<QString>("ukey");
    QTest::addColumn<QString>("kkey");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");

    // The merchant's integration 1 holds U8K2M4 / K9P3Q7.
    QTest::newRow("1 saved") << "MYUSER1"
                             << "MYCARD1" << true << "";
    QTest::newRow("-1 user key taken") << "U8K2M4"
                                       << "MYCARD1" << false << "用户对接KEY已被占用";
    QTest::newRow("-2 merchant key taken") << "MYUSER1"
                                           << "K9P3Q7" << false << "卡商对接KEY已被占用";
    QTest::newRow("-3 both taken") << "K9P3Q7"
                                   << "U8K2M4" << false << "卡商对接KEY或卡商对接KEY已被占用";
    QTest::newRow("-3 one key for both") << "SAME01"
                                         << "SAME01" << false << "卡商对接KEY或卡商对接KEY已被占用";
    QTest::newRow("other: empty key") << ""
                                      << "MYCARD1" << false << DefaultErrText;
}

void TestNumberOps::editMyAdj()
{
    QFETCH(QString, ukey);
    QFETCH(QString, kkey);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    loginAs("demo");
    QVERIFY(client->addIntegrationProject(
        IntegrationProjectParams{"", "1003", "0.5", "0", "0", ""})); // ID 3

    QCOMPARE(client->editIntegration(EditIntegrationParams{"3", ukey, kkey, "1", "1"}), ok);
    if (!ok)
        QCOMPARE(client->errorMessage, msg);
    const QVariantMap row = server->db().row("SELECT * FROM adj WHERE id = 3");
    QCOMPARE(row.value("ukey").toString() == ukey, ok);
    QCOMPARE(row.value("upub").toInt(), ok ? 1 : 0);
}

void TestNumberOps::editWithoutReplyKeepsNoStaleText()
{
    loginAs("demo");
    QVERIFY(
        client->addIntegrationProject(IntegrationProjectParams{"", "1003", "0.5", "0", "0", ""}));
    QVERIFY(!client->editIntegration(EditIntegrationParams{"3", "U8K2M4", "X", "1", "1"}));
    QCOMPARE(client->errorMessage, QStringLiteral("用户对接KEY已被占用"));
    sim::Fault drop;
    drop.body = sim::Fault::Body::Drop;
    server->setFault("EditAdjPro", drop);
    QVERIFY(!client->editIntegration(EditIntegrationParams{"3", "U8K2M4", "X", "1", "1"}));
    QCOMPARE(client->errorMessage, DefaultErrText);
}

void TestNumberOps::integrationLists()
{
    loginAs("kashang");
    const PageQueryParams mine{"1", "20", "", "", "", ""};
    auto r = client->fetchIntegrations(mine);
    QCOMPARE(r.count, 2);
    QCOMPARE(r.rows->first().userKey, QStringLiteral("U8K2M4"));
    QCOMPARE(r.rows->first().merchantPrice, QStringLiteral("0.30"));
    QCOMPARE(r.rows->first().cost, QStringLiteral("1.30")); // project price + merchant share
    QCOMPARE(r.rows->at(1).userPublic, QStringLiteral("0"));

    loginAs("demo");
    const PageQueryParams open{"1", "20", "0", "", "", ""};
    r = client->fetchIntegrations(open);
    QCOMPARE(r.count, 1);
    const IntegrationRecord pub = r.rows->first();
    QCOMPARE(pub.userName, QStringLiteral("kashang"));
    QCOMPARE(pub.projectName, QStringLiteral("淘宝网"));
    QCOMPARE(pub.isAdd, QStringLiteral("0"));
    QVERIFY(pub.userKey.isEmpty() && pub.merchantKey.isEmpty()); // keys are the creator's

    // Both lists are the one integrationList: the joined list replaces the public one.
    QList<IntegrationRecord> *const earlier = r.rows;
    const auto joined = client->fetchMyIntegrations(open);
    QCOMPARE(joined.count, 0);
    QVERIFY(earlier->isEmpty());

    QVERIFY(client->joinIntegration(pub.integrationId));
    r = client->fetchIntegrations(open);
    QCOMPARE(r.rows->first().isAdd, QStringLiteral("1"));
    const auto after = client->fetchMyIntegrations(open);
    QCOMPARE(after.count, 1);
    QVERIFY(after.rows == earlier);
    QCOMPARE(after.rows->first().integrationId, pub.integrationId);
    QCOMPARE(lastBody("GetMyAdj"), QJsonObject({{"Pno", "1"},
                                                {"size", "20"},
                                                {"itype", "0"},
                                                {"Time", ""},
                                                {"endtime", ""},
                                                {"keywords", ""}}));

    client = std::make_unique<ServiceClient>();
    client->setHost(server->baseUrl());
    r = client->fetchMyIntegrations(open);
    QCOMPARE(r.count, -1);
    QCOMPARE(client->errorMessage, QStringLiteral("用户没有登陆！"));
}

QTEST_GUILESS_MAIN(TestNumberOps)
#include "tst_numberops.moc"
