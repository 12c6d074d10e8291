#include "SimDb.h"
#include "SimServer.h"
#include "core/service/BackgroundRequest.h"
#include "core/service/JsonReader.h"
#include "core/service/ServiceClient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// What the stand-in does over time for the task frames: SMS arriving on
// rented numbers, sent SMS moving on, and the money that goes with both.
class TestSimTasks : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init before and cleanup after every test function, and once per row for a
    // data-driven one, so the rows of sendSmsRefusals don't share a server.
    void init();
    void cleanup();
    void smsArrivesAfterTheDelay();
    void arrivalBoundary();
    void singleSmsModeKeepsOneSms();
    void multiSmsMode();
    void sendSmsStates();
    void sendSmsRefusals_data();
    void sendSmsRefusals();
    void releaseBeforeAndAfterTheSms();
    void commissionAndUsedNumbers();
    void smsWaitsForMoney();
    void rentalRunsOut();
    void quotesAndPercentSurviveTheReply();
    void olderDatabaseIsUpgraded();

private:
    void login(const char *user, const char *pwd);
    // Gives the rented numbers joined with ';', or "-1" after a refusal. The defaults ask for one
    // number in single-SMS mode from any province.
    QString rent(const QString &pid, const QString &block = "0", const QString &size = "1",
                 const QString &province = "0");
    // One background request the way a task frame makes it; the reply text.
    QString frameCall(const QString &method, const QJsonObject &body);
    // The reply's code and, for code 0, the SMS text, decoded as the frame does.
    std::pair<qint64, QString> getMsg(const QString &pid, const QString &mob);
    // The code in the reply's inner object, or -999 when the reply has no member "d".
    qint64 sendStat(const QString &pid, const QString &mob);
    // `name` is put into the SQL text because a placeholder can stand for a value but not for a
    // column, so pass column names written in the test only.
    double column(const QString &user, const char *name) const;

    std::unique_ptr<sim::SimServer> server;
    std::unique_ptr<ServiceClient> client;
    // Counted in milliseconds. The test object lives through all test functions, so the value
    // carries over; a test that uses the clock sets a start value before it logs in.
    qint64 clock = 0; // the service's time when `manualClock` is set
};

// How the task frame decodes a reply before parsing it: "%XX" is one byte of
// UTF-8 text, "%uXXXX" one UTF-16 unit, every other character one byte.
static QString frameDecode(const QString &reply)
{
    // Bytes are collected until a UTF-16 unit or the end of the reply, because one character may
    // span several "%XX" groups: "%E6%B7%98" is three bytes but the single character 淘. Decoding
    // byte by byte would break it.
    QString out;
    QByteArray bytes;
    auto flush = [&] {
        out += QString::fromUtf8(bytes);
        bytes.clear();
    };
    for (qsizetype i = 0; i < reply.size(); ++i) {
        const QChar c = reply.at(i);
        bool ok = false;
        // The form needs six characters, so with '%' at 0 the reply must be at least 6 long (0 + 5
        // < 6). A shorter tail or bad hex digits fall through to the tests below.
        if (c == '%' && i + 5 < reply.size() && reply.at(i + 1) == 'u') {
            const ushort unit = reply.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                // The bytes gathered so far stand before this unit in the text, so they are
                // written out first to keep the order.
                flush();
                out += QChar(unit);
                // Five here and one from the loop's own step pass the six characters of "%uXXXX";
                // the two-digit form below skips 2 + 1 in the same way.
                i += 5;
                continue;
            }
        }
        if (c == '%' && i + 2 < reply.size()) {
            const uchar b = uchar(reply.mid(i + 1, 2).toUShort(&ok, 16));
            if (ok) {
                bytes += char(b);
                i += 2;
                continue;
            }
        }
        // A '%' without usable hex digits ends up here and stays a plain '%'. getMsg has already
        // turned away replies with non-ASCII characters, so the mask loses nothing there.
        bytes += char(c.unicode() & 0xFF);
    }
    flush();
    return out;
}

void TestSimTasks::init()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start() != 0);
    client = std::make_unique<ServiceClient>();
    client->setHost(server->baseUrl());
}

void TestSimTasks::cleanup()
{
    // The client goes first, as it was pointed at this server's address.
    client.reset();
    server.reset();
}

void TestSimTasks::login(const char *user, const char *pwd)
{
    client = std::make_unique<ServiceClient>();
    client->setHost(server->baseUrl());
    QVERIFY(client->login(user, pwd));
}

QString TestSimTasks::rent(const QString &pid, const QString &block, const QString &size,
                           const QString &province)
{
    const RentResult got =
        client->rentNumbers(RentParams{"0", pid, block, "", "0", province, "0", "0", size});
    if (!got.rented()) {
        qWarning("renting failed: %s", qPrintable(got.error));
        return QStringLiteral("-1");
    }
    return got.numbers.join(QLatin1Char(';'));
}

QString TestSimTasks::frameCall(const QString &method, const QJsonObject &body)
{
    const SessionInfo info{server->baseUrl(), {}, {}, client->loginCookie};
    QString reply;
    QEventLoop loop;
    BackgroundRequest::create(
        method, QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)), &info, 0,
        BackgroundRequest::Mode::Post, this, [&](BackgroundRequest *w) {
            reply = w->replyText;
            loop.quit();
        });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return reply;
}

std::pair<qint64, QString> TestSimTasks::getMsg(const QString &pid, const QString &mob)
{
    const QString raw = frameCall("GetMsg", {{"o", "1"}, {"pid", pid}, {"mobienum", mob}});
    // Nothing but ASCII travels; the SMS is percent-encoded.
    for (QChar c : raw)
        if (c.unicode() > 0x7F)
            return {-999, raw};
    const auto d = JsonReader::replyD(frameDecode(raw));
    if (!d)
        return {-998, raw};
    const auto env = JsonReader::parseObject(JsonReader::text(*d));
    if (!env)
        return {-997, raw};
    return {JsonReader::integer(*env, "code"), JsonReader::text(*env, "data")};
}

qint64 TestSimTasks::sendStat(const QString &pid, const QString &mob)
{
    const auto d = JsonReader::replyD(frameCall("GetSendSmsStat", {{"pid", pid}, {"mob", mob}}));
    return d ? JsonReader::integer(*JsonReader::parseObject(JsonReader::text(*d)), "code") : -999;
}

double TestSimTasks::column(const QString &user, const char *name) const
{
    return server->db()
        .value(QStringLiteral("SELECT %1 FROM users WHERE name = ?").arg(QLatin1String(name)),
               {user + QStringLiteral("@1")})
        .toDouble();
}

// ---- arrival ------------------------------------------------------------------

void TestSimTasks::smsArrivesAfterTheDelay()
{
    // Runs in real time, so its checks have to allow for a slow machine.
    server->setSmsDelayMs(300);
    login("demo", "demo123");
    QElapsedTimer sinceRent;
    const QString mob = rent("1001");
    sinceRent.start();
    QCOMPARE(mob.size(), 11);

    const auto early = getMsg("1001", mob);
    // The "not yet" answer is demanded only if less than 250 of the 300 ms have gone by; later
    // than that the SMS could rightly be there.
    if (sinceRent.elapsed() < 250)
        QCOMPARE(early.first, qint64(-1));

    // Waits until 320 ms after the rental: with 40 ms gone it waits 280, and with more than 320
    // gone it waits 0 instead of a negative time.
    QTest::qWait(int(qMax<qint64>(0, 320 - sinceRent.elapsed())));
    const auto [code, sms] = getMsg("1001", mob);
    QCOMPARE(code, qint64(0));
    // Four to six digits right after the keyword, with an optional full-width colon. The lookahead
    // rejects a longer run: in "1234567" no 4, 5 or 6 digit start is followed by a non-digit.
    static const QRegularExpression codeAfterKeyword(QStringLiteral("验证码：?(\\d{4,6})(?!\\d)"));
    QVERIFY2(codeAfterKeyword.match(sms).hasMatch(), qPrintable(sms));
    QVERIFY(sms.startsWith(QStringLiteral("【淘宝网】")));
}

void TestSimTasks::arrivalBoundary()
{
    server->setClock([this] { return clock; });
    server->setSmsDelayMs(200);
    clock = 1'700'000'000'000;
    login("demo", "demo123");
    const QString mob = rent("1001");
    clock += 199;
    QCOMPARE(getMsg("1001", mob).first, qint64(-1));
    QCOMPARE(column("demo", "lockmoney"), 1.0);
    clock += 1;
    QCOMPARE(getMsg("1001", mob).first, qint64(0));
    // The SMS is charged from the frozen price.
    QCOMPARE(column("demo", "lockmoney"), 0.0);
    QCOMPARE(column("demo", "money"), 99.0);
    QCOMPARE(column("demo", "point"), 121.0);
    // A number that is not rented, and a visitor without a session.
    QCOMPARE(getMsg("1001", "13301010001").first, qint64(-3));
    client = std::make_unique<ServiceClient>();
    QCOMPARE(getMsg("1001", mob).first, qint64(-10));
}

void TestSimTasks::singleSmsModeKeepsOneSms()
{
    server->setClock([this] { return clock; });
    server->setSmsDelayMs(200);
    clock = 1'700'000'000'000;
    login("demo", "demo123");
    const QString mob = rent("1002");
    clock += 250;
    const auto first = getMsg("1002", mob);
    QCOMPARE(first.first, qint64(0));
    clock += 5000;
    // Asked again, the same SMS; no second one comes.
    const auto again = getMsg("1002", mob);
    // The whole pair is compared, so the text must be the same and not just the code.
    QCOMPARE(again, first);
    QCOMPARE(server->db().value("SELECT COUNT(*) FROM sms_records WHERE rental > 0").toInt(), 1);
    // 100 less one SMS at 0.80; asking twice is charged once.
    QCOMPARE(column("demo", "money"), 99.2);
}

void TestSimTasks::multiSmsMode()
{
    server->setSmsDelayMs(100);
    login("demo", "demo123");
    // Block "1" asks for multi-SMS mode.
    const QString mob = rent("1001", "1");
    QElapsedTimer t;
    t.start();
    // The loop would accept a fourth SMS, so that one too many shows up as a wrong size. With the
    // expected three it runs until the 600 ms are over.
    QStringList got;
    // Each SMS is handed out once, in order; three in all.
    while (t.elapsed() < 600 && got.size() < 4) {
        const auto [code, sms] = getMsg("1001", mob);
        if (code == 0)
            got << sms;
        QTest::qWait(20);
    }
    QCOMPARE(got.size(), 3);
    QStringList recorded;
    for (const QVariantMap &r :
         server->db().rows("SELECT text FROM sms_records WHERE rental > 0 ORDER BY id"))
        recorded << r.value("text").toString();
    QCOMPARE(got, recorded);
    QCOMPARE(getMsg("1001", mob).first, qint64(-1));
    // The first SMS used the frozen price, the others the balance.
    QCOMPARE(column("demo", "money"), 97.0);
    QCOMPARE(column("demo", "lockmoney"), 0.0);
}

// ---- sending ------------------------------------------------------------------

void TestSimTasks::sendSmsStates()
{
    server->setClock([this] { return clock; });
    server->setSmsDelayMs(300);
    clock = 1'700'000'000'000;
    login("demo", "demo123");
    const QString mob = rent("1005");
    QCOMPARE(sendStat("1005", mob), qint64(-1)); // nothing sent yet

    auto send = [&](const QString &text) {
        const QString reply = frameCall(
            "SendSms", {{"pid", "1005"}, {"mob", mob}, {"recvmob", "1069000099"}, {"msg", text}});
        return JsonReader::integer(
            *JsonReader::parseObject(JsonReader::text(*JsonReader::replyD(reply))), "code");
    };
    QCOMPARE(send(QStringLiteral("注册陌陌 8848")), qint64(0));
    QCOMPARE(sendStat("1005", mob), qint64(0));
    clock += 299;
    QCOMPARE(sendStat("1005", mob), qint64(0));
    clock += 1;
    QCOMPARE(sendStat("1005", mob), qint64(1));
    QCOMPARE(column("demo", "money"), 98.5);
    QCOMPARE(column("demo", "lockmoney"), 0.0);

    // Longer than one SMS: on its way, then failed, and not charged.
    QCOMPARE(send(QString(71, QChar(u'长'))), qint64(0));
    QCOMPARE(sendStat("1005", mob), qint64(0));
    clock += 300;
    QCOMPARE(sendStat("1005", mob), qint64(2));
    QCOMPARE(column("demo", "money"), 98.5);
}

void TestSimTasks::sendSmsRefusals_data()
{
    QTest::addColumn<QString>("user");
    // Rented and sent projects are separate columns so that a row can hold a number for one
    // project and try to send for another.
    QTest::addColumn<QString>("pid"); // rented for this project
    QTest::addColumn<QString>("sendPid");
    QTest::addColumn<QString>("recvmob");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<int>("code");

    QTest::newRow("0 submitted") << "demo"
                                 << "1006"
                                 << "1006"
                                 << "95188"
                                 << "确认" << 0;
    QTest::newRow("-2 not a receiving number") << "demo"
                                               << "1005"
                                               << "1005"
                                               << "10086"
                                               << "hi" << -2;
    // The number is rented for 1005 but the send names 1001, so no task matches the pair.
    QTest::newRow("-3 no such task") << "demo"
                                     << "1005"
                                     << "1001"
                                     << "1069000088"
                                     << "hi" << -3;
    // This row takes the branch of its own at the start of the test, since it needs a first send
    // that succeeds.
    QTest::newRow("-4 balance") << "xinren"
                                << "1006"
                                << "1006"
                                << "95188"
                                << "确认" << -4;
    QTest::newRow("-5 receive-only project") << "demo"
                                             << "1001"
                                             << "1001"
                                             << "1069000088"
                                             << "hi" << -5;
    // The text is a single blank, which counts as empty.
    QTest::newRow("other: empty text") << "demo"
                                       << "1005"
                                       << "1005"
                                       << "1069000088"
                                       << " " << -1;
    // An empty user means: rent as demo, then drop the session before sending.
    QTest::newRow("not logged in") << ""
                                   << "1005"
                                   << "1005"
                                   << "1069000088"
                                   << "hi" << -10;
}

void TestSimTasks::sendSmsRefusals()
{
    QFETCH(QString, user);
    QFETCH(QString, pid);
    QFETCH(QString, sendPid);
    QFETCH(QString, recvmob);
    QFETCH(QString, msg);
    QFETCH(int, code);

    if (user == "xinren") {
        // Ten yuan, all of it frozen by five numbers of 2 yuan; the first SMS
        // sent uses its number's frozen price, the second finds nothing free.
        login("xinren", "xinren123");
        const QString mob = rent(pid, "0", "5").section(';', 0, 0);
        const QJsonObject body{{"pid", pid}, {"mob", mob}, {"recvmob", recvmob}, {"msg", msg}};
        QVERIFY(frameCall("SendSms", body).contains(R"(\"code\":0)"));
        const auto d = JsonReader::replyD(frameCall("SendSms", body));
        QCOMPARE(JsonReader::integer(*JsonReader::parseObject(JsonReader::text(*d)), "code"),
                 qint64(code));
        return;
    }
    login("demo", "demo123");
    const QString mob = rent(pid);
    if (user.isEmpty())
        client = std::make_unique<ServiceClient>();
    const auto d = JsonReader::replyD(
        frameCall("SendSms", {{"pid", sendPid}, {"mob", mob}, {"recvmob", recvmob}, {"msg", msg}}));
    QVERIFY(d.has_value());
    QCOMPARE(JsonReader::integer(*JsonReader::parseObject(JsonReader::text(*d)), "code"),
             qint64(code));
    QCOMPARE(server->db().value("SELECT COUNT(*) FROM sends").toInt(), code == 0 ? 1 : 0);
}

// ---- money ----------------------------------------------------------------------

void TestSimTasks::releaseBeforeAndAfterTheSms()
{
    server->setClock([this] { return clock; });
    server->setSmsDelayMs(200);
    clock = 1'700'000'000'000;
    login("demo", "demo123");
    const int history =
        server->db().value("SELECT COUNT(*) FROM spend_records WHERE user = 'demo@1'").toInt();
    const QString early = rent("1001");
    QCOMPARE(column("demo", "lockmoney"), 1.0);
    UserInfo r = client->releaseNumber(early);
    QVERIFY(r.released);
    QCOMPARE(r.money, QStringLiteral("100.00"));
    QCOMPARE(r.lockMoney, QStringLiteral("0.00"));

    const QString late = rent("1001");
    QCOMPARE(late, early); // nothing was received on it
    clock += 500;
    // Released after the SMS came: the price was spent, nothing is frozen.
    r = client->releaseNumber(late);
    QVERIFY(r.released);
    QCOMPARE(r.money, QStringLiteral("99.00"));
    QCOMPARE(r.lockMoney, QStringLiteral("0.00"));
    const auto spend =
        client->fetchMoneyRecords(CodeCmdType::MySpend, PageQueryParams{"1", "30", "", "", "", ""});
    QCOMPARE(spend.count, history + 1); // one more than the account's earlier months
    QCOMPARE(spend.rows->first().projectName, QStringLiteral("淘宝网"));
    QCOMPARE(spend.rows->first().number, late);
    // Releasing it again: no longer the user's number.
    QVERIFY(!client->releaseNumber(late).released);
}

void TestSimTasks::commissionAndUsedNumbers()
{
    server->setSmsDelayMs(20);
    login("xinren", "xinren123");
    const QString mob = rent("1001", "0", "1", "3"); // a number of 广东, the merchant's
    QTest::qWait(50);
    QVERIFY(client->releaseNumber(mob).released);
    QCOMPARE(column("xinren", "money"), 9.0);
    QCOMPARE(column("kashang", "kcredit"), 300.3);
    QCOMPARE(column("demo", "kcredit"), 0.1); // xinren's upline
    const auto carPer =
        server->db().row("SELECT * FROM commissions WHERE kind = 'car' AND mob = ?", {mob});
    QCOMPARE(carPer.value("mob").toString(), mob);
    QCOMPARE(carPer.value("user").toString(), QStringLiteral("kashang@1"));

    // One registration per number and project: the number is used up for
    // 淘宝网, still good for 京东商城.
    const RentResult again =
        client->rentNumbers(RentParams{"0", "1001", "0", mob, "0", "0", "0", "0", "1"});
    QVERIFY(!again.rented());
    QCOMPARE(
        client->rentNumbers(RentParams{"0", "1002", "0", mob, "0", "0", "0", "0", "1"}).numbers,
        QStringList{mob});
    const QString next = rent("1001", "0", "1", "3");
    QVERIFY(next != mob && next != "-1");
}

void TestSimTasks::smsWaitsForMoney()
{
    server->setClock([this] { return clock; });
    server->setSmsDelayMs(100);
    clock = 1'700'000'000'000;
    login("xinren", "xinren123"); // 10 yuan
    const QStringList mobs = rent("1006", "1", "5").split(';');
    QCOMPARE(mobs.size(), 5);
    QCOMPARE(column("xinren", "lockmoney"), 10.0);
    clock += 1000;
    // Each number's first SMS is paid by its frozen price; a second one finds
    // no free money and waits.
    QCOMPARE(getMsg("1006", mobs[0]).first, qint64(0));
    QCOMPARE(getMsg("1006", mobs[0]).first, qint64(-1));
    QCOMPARE(server->db().value("SELECT COUNT(*) FROM sms_records WHERE rental > 0").toInt(), 5);
    QCOMPARE(column("xinren", "money"), 0.0);
    QCOMPARE(client->fetchUserInfo().userState, QStringLiteral("余额不足"));
}

void TestSimTasks::rentalRunsOut()
{
    server->setClock([this] { return clock; });
    clock = 1'700'000'000'000;
    login("demo", "demo123");
    const QString mob = rent("1005"); // send-only: no SMS uses the price
    QCOMPARE(column("demo", "lockmoney"), 1.5);
    clock += 20 * 60 * 1000;
    QCOMPARE(client->fetchUserInfo().lockMoney, QStringLiteral("0.00"));
    QCOMPARE(client->fetchUserInfo().money, QStringLiteral("100.00"));
    QVERIFY(!client->releaseNumber(mob).released);
}

void TestSimTasks::quotesAndPercentSurviveTheReply()
{
    server->setClock([this] { return clock; });
    server->setSmsDelayMs(100);
    clock = 1'700'000'000'000;
    login("demo", "demo123");
    ProjectApplicationParams p;
    p.projectName = "测试\"引号\"项目";
    p.projectAddress = "https://example.com";
    p.sampleSms = "【测试】验证码 246810，100%\"真\"\\码";
    p.useCount = "1";
    p.projectType = "0";
    QVERIFY(client->applyForProject(p));
    const QString pid = server->db()
                            .value("SELECT pid FROM projects WHERE creator = 'demo@1'"
                                   " AND state = 0 AND pid > 1008")
                            .toString();
    server->db().exec("UPDATE projects SET state = 1 WHERE pid = ?", {pid}); // reviewed
    const QString mob = rent(pid);
    clock += 100;
    const auto [code, sms] = getMsg(pid, mob);
    QCOMPARE(code, qint64(0));
    static const QRegularExpression shape(
        QStringLiteral("^【测试】验证码 \\d{6}，100%\"真\"\\\\码$"));
    QVERIFY2(shape.match(sms).hasMatch(), qPrintable(sms));
}

void TestSimTasks::olderDatabaseIsUpgraded()
{
    QTemporaryDir dir;
    {
        // A state file from before numbers and money existed.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old-sim");
        db.setDatabaseName(dir.filePath("sim.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE users (name TEXT PRIMARY KEY, pwd TEXT NOT NULL,"
                       " safepwd TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '',"
                       " qq TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '',"
                       " usertype INTEGER NOT NULL DEFAULT 0, state INTEGER NOT NULL DEFAULT 1,"
                       " money REAL NOT NULL DEFAULT 0, lockmoney REAL NOT NULL DEFAULT 0,"
                       " kcredit REAL NOT NULL DEFAULT 0, level TEXT NOT NULL DEFAULT '1',"
                       " point INTEGER NOT NULL DEFAULT 0, phonenum INTEGER NOT NULL DEFAULT 20)"));
        QVERIFY(q.exec("INSERT INTO users (name, pwd, safepwd, money, point)"
                       " VALUES ('demo@1', 'changed1', '888888', 55.5, 120)"));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("old-sim");

    server = std::make_unique<sim::SimServer>(dir.path());
    QVERIFY(server->start() != 0);
    QCOMPARE(column("demo", "money"), 55.5); // kept, not seeded over
    client = std::make_unique<ServiceClient>();
    client->setHost(server->baseUrl());
    QVERIFY(client->login("demo", "changed1"));
    const QString mob = rent("1001");
    QCOMPARE(mob.size(), 11);
    QVERIFY(client->login("kashang", "kashang123"));
}

// No widgets are used, so a QCoreApplication is enough for the event loops and the network.
QTEST_GUILESS_MAIN(TestSimTasks)
#include "tst_simtasks.moc"
