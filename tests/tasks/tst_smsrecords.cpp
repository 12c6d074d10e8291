#include "../service/LoggedInClient.h"
#include "TaskScript.h"
#include "service/CodeUntil.h"
#include "tasks/NumberTask.h"
#include "tasks/structutil.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using sim::Fault;

// The service hands each SMS out once: an SMS taken by a poll whose reply
// was lost, or handed out while the client was away, is found in the SMS
// records and shown, once.
class TestSmsRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lostSmsIsShown_data();
    void lostSmsIsShown();

private:
    std::unique_ptr<sim::SimServer> server;
    LoggedInClient session;
    TCode *client = nullptr;
    qint64 simNow = 0;
};

void TestSmsRecords::initTestCase()
{
    // 1 s polls become 50 ms.
    NumberTask::setIntervalScale(0.05);
    SysInfo = new TSysInfo();
    defaultTaskSettings(*SysInfo);
    SysInfo->setGetCodeTime(1);
}

void TestSmsRecords::init()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start());
    // The service's clock stands still unless a test moves it.
    simNow = QDateTime::currentMSecsSinceEpoch();
    server->setClock([this] { return simNow; });
    server->setSmsDelayMs(1000);
    QVERIFY(session.logIn(*server));
    client = session.client.get();
}

void TestSmsRecords::cleanup()
{
    session.reset();
    server.reset();
}

void TestSmsRecords::lostSmsIsShown_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("multi");
    QTest::addColumn<bool>("shownBefore"); // restored with the SMS already on screen
    QTest::newRow("poll reply cut short") << "cut" << true << false;
    QTest::newRow("kept-alive connection died, poll resent") << "resent" << true << false;
    QTest::newRow("restored, handed out while away") << "restored" << true << false;
    QTest::newRow("restored, single SMS") << "restored" << false << false;
    QTest::newRow("restored, already shown") << "restored" << true << true;
}

void TestSmsRecords::lostSmsIsShown()
{
    QFETCH(QString, how);
    QFETCH(bool, multi);
    QFETCH(bool, shownBefore);

    tGetMobParam p;
    p.pid = QStringLiteral("1001");
    p.block = multi ? QStringLiteral("1") : QStringLiteral("0");
    p.size = QStringLiteral("1");
    const tRentResult rental = client->GetMobNum(p);
    QVERIFY2(rental.rented(), qPrintable(rental.error));
    const QString number = rental.numbers.first();
    simNow += 1000; // the first SMS arrives
    const char *firstSms = "SELECT text FROM sms_records WHERE mob = ? ORDER BY id LIMIT 1";

    if (how == u"cut") {
        server->setFault("GetMsg", Fault{0, 0, Fault::Body::Truncated, 1});
    } else if (how == u"resent") {
        // The next request on this kept-alive connection is carried out and
        // its reply lost; the transport sends it again on a new connection.
        server->setFault("GetUserInfo", Fault{0, 0, Fault::Body::DropNextOnConnection, 1});
        QVERIFY(!client->GetUserInfos().Money.isEmpty());
    } else {
        // Handed out to the last run of the client, which did not keep it.
        QVERIFY(!client->GetUserInfos().Money.isEmpty());
        QVERIFY(server->db().exec("UPDATE rentals SET delivered = 1 WHERE mob = ?", {number}));
    }
    const QString sms = server->db().value(firstSms, {number}).toString();

    NumberTask task;
    task.setNumber(number);
    task.sPid = QStringLiteral("1001");
    task.block = multi;
    task.setSession([] { return TPostInfo{HostUrl, {}, {}, SessionCookie}; });
    QStringList got;
    connect(&task, &NumberTask::smsReceived, this, [&got](const QString &t) { got << t; });
    QSignalSpy reconciled(&task, &NumberTask::reconciled);
    if (how == u"restored")
        task.restoreShown(shownBefore ? QStringList{sms} : QStringList{});
    if (how == u"cut") {
        // Polling stops without a reply; once asked again and answered, the
        // task looks its number up.
        QSignalSpy failed(&task, &NumberTask::requestFailed);
        QVERIFY(failed.wait(5000));
        QCOMPARE(server->requestsFor("GetMsgRecord").size(), 0);
        task.pollNow();
    }

    QVERIFY(reconciled.wait(5000));
    // Polling goes on (or has stopped with the SMS) without showing it twice.
    QTest::qWait(300);
    const QString handedOut = server->db().value(firstSms, {number}).toString();
    QVERIFY(!handedOut.isEmpty());
    QCOMPARE(got, shownBefore ? QStringList{} : QStringList{handedOut});
    QCOMPARE(server->db().value("SELECT delivered FROM rentals WHERE mob = ?", {number}).toInt(),
             1);

    // The look-up asked for this number's SMS since its rental.
    const auto lookups = server->requestsFor("GetMsgRecord");
    QCOMPARE(lookups.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(lookups[0].body).object();
    QCOMPARE(body.value("keywords").toString(), number);
    QVERIFY(!body.value("Time").toString().isEmpty());
    QCOMPARE(lookups[0].header("Cookie"), SessionCookie.toUtf8());
}

QTEST_MAIN(TestSmsRecords)
#include "tst_smsrecords.moc"
