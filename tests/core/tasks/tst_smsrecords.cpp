#include "../service/LoggedInClient.h"
#include "TaskScript.h"
#include "core/service/ServiceClient.h"
#include "core/tasks/CodeRules.h"
#include "core/tasks/NumberTask.h"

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
    void onlyThisRentalsRows_data();
    void onlyThisRentalsRows();
    void lookUpReadsFurtherPages();
    void sameTextTwice_data();
    void sameTextTwice();
    void stalledTaskRecoversByItself();
    void stalledTaskBacksOff();
    void earlierRentalsSmsStaysOut_data();
    void earlierRentalsSmsStaysOut();
    void clientClockAhead_data();
    void clientClockAhead();
    void restoredShownSmsNotShownAgain();

private:
    // Rents one number of project 1001 and returns it.
    QString rentOne(bool multi);
    void startTask(NumberTask &task, const QString &number, bool multi, QStringList &got);
    // The task is brought back as after a restart with `shown` already shown;
    // whether it then looked its number up in the records.
    static bool reconcileRestored(NumberTask &task, const QStringList &shown);
    // The first SMS of `number` arrives at the service; `handedOut`: to the
    // last run of the client, which did not keep it. Its text; empty when
    // the service did not take the step.
    QString smsArrives(const QString &number, bool handedOut);
    // A row in the SMS records of `number`; `ofRental`: of its latest rental
    // (which the service then hands out), else of none.
    void addRecord(const QString &number, int pid, qint64 at, const QString &text,
                   bool ofRental = false);
    std::unique_ptr<sim::SimServer> server;
    LoggedInClient session;
    ServiceClient *client = nullptr;
    qint64 simNow = 0;
};

void TestSmsRecords::initTestCase()
{
    // 1 s polls become 50 ms.
    NumberTask::setIntervalScale(0.05);
    clientSettings = new ClientSettings();
    defaultTaskSettings(*clientSettings);
    clientSettings->setPollInterval(1);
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

    RentParams p;
    p.pid = QStringLiteral("1001");
    p.multiSms = multi ? QStringLiteral("1") : QStringLiteral("0");
    p.size = QStringLiteral("1");
    const RentResult rental = client->rentNumbers(p);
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
        QVERIFY(!client->fetchUserInfo().money.isEmpty());
    } else {
        // Handed out to the last run of the client, which did not keep it.
        QVERIFY(!client->fetchUserInfo().money.isEmpty());
        QVERIFY(server->db().exec("UPDATE rentals SET delivered = 1 WHERE mob = ?", {number}));
    }
    const QString sms = server->db().value(firstSms, {number}).toString();

    NumberTask task;
    task.setNumber(number);
    task.projectId = QStringLiteral("1001");
    task.multiSms = multi;
    task.setSession([] { return SessionInfo{serviceBaseUrl, {}, {}, sessionCookie}; });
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
    QCOMPARE(lookups[0].header("Cookie"), sessionCookie.toUtf8());
}

QString TestSmsRecords::rentOne(bool multi)
{
    RentParams p;
    p.pid = QStringLiteral("1001");
    p.multiSms = multi ? QStringLiteral("1") : QStringLiteral("0");
    p.size = QStringLiteral("1");
    const RentResult rental = client->rentNumbers(p);
    return rental.rented() ? rental.numbers.first() : QString();
}

void TestSmsRecords::startTask(NumberTask &task, const QString &number, bool multi,
                               QStringList &got)
{
    task.setNumber(number);
    task.projectId = QStringLiteral("1001");
    task.multiSms = multi;
    task.setRentedAt(simNow);
    task.setSession([] { return SessionInfo{serviceBaseUrl, {}, {}, sessionCookie}; });
    connect(&task, &NumberTask::smsReceived, this, [&got](const QString &t) { got << t; });
}

bool TestSmsRecords::reconcileRestored(NumberTask &task, const QStringList &shown)
{
    QSignalSpy reconciled(&task, &NumberTask::reconciled);
    task.restoreShown(shown);
    return reconciled.wait(5000);
}

QString TestSmsRecords::smsArrives(const QString &number, bool handedOut)
{
    simNow += 1000;
    // Any request brings the service's rentals up to date.
    if (client->fetchUserInfo().money.isEmpty())
        return {};
    if (handedOut && !server->db().exec("UPDATE rentals SET delivered = 1 WHERE mob = ?", {number}))
        return {};
    return server->db().value("SELECT text FROM sms_records WHERE mob = ?", {number}).toString();
}

void TestSmsRecords::addRecord(const QString &number, int pid, qint64 at, const QString &text,
                               bool ofRental)
{
    const qint64 rental =
        ofRental
            ? server->db()
                  .value("SELECT id FROM rentals WHERE mob = ? ORDER BY id DESC LIMIT 1", {number})
                  .toLongLong()
            : 0;
    QVERIFY(server->db().exec("INSERT INTO sms_records (rental, user, pid, proname, mob, text, at)"
                              " VALUES (?, 'demo@1', ?, 'x', ?, ?, ?)",
                              {rental, pid, number, text, at}));
}

void TestSmsRecords::onlyThisRentalsRows_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<qint64>("offsetMs"); // from the rental
    QTest::addColumn<bool>("shown");
    QTest::newRow("this project, after the rental") << 1001 << qint64(500) << true;
    QTest::newRow("other project, after the rental") << 1002 << qint64(500) << false;
    QTest::newRow("other project, before the rental") << 1002 << qint64(-20000) << false;
    QTest::newRow("this project, an earlier rental") << 1001 << qint64(-3600000) << false;
}

void TestSmsRecords::onlyThisRentalsRows()
{
    // The number's SMS of other rentals (another project, or long before)
    // are not this task's, though the keyword finds them.
    QFETCH(int, pid);
    QFETCH(qint64, offsetMs);
    QFETCH(bool, shown);
    const QString number = rentOne(true);
    QVERIFY(!number.isEmpty());
    addRecord(number, pid, simNow + offsetMs, QStringLiteral("FOREIGN 777777"));
    NumberTask task;
    QStringList got;
    startTask(task, number, true, got);
    QVERIFY(reconcileRestored(task, {}));
    QCOMPARE(got, shown ? QStringList{"FOREIGN 777777"} : QStringList{});
}

void TestSmsRecords::lookUpReadsFurtherPages()
{
    // The SMS handed out while the client was away lies behind a full page
    // of newer rows the keyword also finds.
    const QString number = rentOne(true);
    QVERIFY(!number.isEmpty());
    const QString sms = smsArrives(number, true);
    QVERIFY(!sms.isEmpty());
    for (int i = 0; i < NumberTask::RecordPageRows + 10; ++i)
        addRecord(number, 1002, simNow + 1000 + i, QStringLiteral("other %1").arg(i));
    NumberTask task;
    QStringList got;
    startTask(task, number, true, got);
    QVERIFY(reconcileRestored(task, {}));
    QCOMPARE(got, QStringList{sms});
    const auto lookups = server->requestsFor("GetMsgRecord");
    QCOMPARE(lookups.size(), 2);
    QCOMPARE(QJsonDocument::fromJson(lookups[1].body).object().value("Pno").toString(), "2");
}

void TestSmsRecords::sameTextTwice_data()
{
    QTest::addColumn<bool>("lostPoll");  // a poll took the first SMS and its reply was lost
    QTest::addColumn<bool>("secondSms"); // another SMS with the same text follows
    QTest::addColumn<int>("expected");
    QTest::newRow("lost poll, the same text again") << true << true << 2;
    QTest::newRow("lost poll, nothing more") << true << false << 1;
    QTest::newRow("shown from the records, then handed out") << false << false << 1;
    QTest::newRow("shown from the records, the same text again") << false << true << 2;
}

void TestSmsRecords::sameTextTwice()
{
    // Two SMS with one text are two SMS; one SMS is shown once, whichever
    // way it came.
    QFETCH(bool, lostPoll);
    QFETCH(bool, secondSms);
    QFETCH(int, expected);
    const QString number = rentOne(true);
    QVERIFY(!number.isEmpty());
    simNow += 1000; // the first SMS arrives
    NumberTask task;
    QStringList got;
    QSignalSpy reconciled(&task, &NumberTask::reconciled);
    if (lostPoll) {
        server->setFault("GetMsg", Fault{0, 0, Fault::Body::Truncated, 1});
        startTask(task, number, true, got);
        task.pollNow();
    } else {
        // Brought back while the service still holds the SMS.
        QVERIFY(!client->fetchUserInfo().money.isEmpty());
        startTask(task, number, true, got);
        task.restoreShown({});
    }
    QVERIFY(reconciled.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 3000);
    const QString sms = got.first();
    if (secondSms) {
        addRecord(number, 1001, simNow + 500, sms, true);
        QVERIFY(
            server->db().exec("UPDATE rentals SET arrived = arrived + 1 WHERE mob = ?", {number}));
    }
    const int arrived =
        server->db().value("SELECT arrived FROM rentals WHERE mob = ?", {number}).toInt();
    QTRY_COMPARE_WITH_TIMEOUT(
        server->db().value("SELECT delivered FROM rentals WHERE mob = ?", {number}).toInt(),
        arrived, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), expected, 3000);
    QTest::qWait(500);
    QCOMPARE(got, QStringList(expected, sms));
}

void TestSmsRecords::stalledTaskRecoversByItself()
{
    // One task alone, its poll cut short after the service handed out the
    // SMS, nothing else going on: it asks again by itself and finds it.
    const QString number = rentOne(true);
    QVERIFY(!number.isEmpty());
    simNow += 1000;
    server->setFault("GetMsg", Fault{0, 0, Fault::Body::Truncated, 1});
    NumberTask task;
    QStringList got;
    startTask(task, number, true, got);
    QSignalSpy failed(&task, &NumberTask::requestFailed);
    QVERIFY(failed.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
    QCOMPARE(got.first(),
             server->db().value("SELECT text FROM sms_records WHERE mob = ?", {number}).toString());
}

void TestSmsRecords::stalledTaskBacksOff()
{
    // A host that never answers is asked again ever more slowly, not in a
    // storm: after 0.5, 1, 2 and 4 s (scaled), then every 4 s.
    const QString number = rentOne(true);
    QVERIFY(!number.isEmpty());
    server->setFault("GetMsg", Fault{0, 0, Fault::Body::Drop, -1});
    NumberTask task;
    QStringList got;
    startTask(task, number, true, got);
    QTRY_COMPARE_WITH_TIMEOUT(task.pollCount(), 1, 3000);
    QTest::qWait(4000);
    // (The transport may send a poll twice on a dropped kept-alive
    // connection, so the task's own count is the measure.)
    const int polls = task.pollCount();
    QVERIFY2(polls >= 3 && polls <= 5, qPrintable(QString::number(polls)));
}

void TestSmsRecords::earlierRentalsSmsStaysOut_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<bool>("restored");     // the earlier task was brought back with it shown
    QTest::addColumn<bool>("sameTextNow");  // this rental gets an SMS with the same text too
    QTest::addColumn<bool>("earlierKnown"); // a task of this process showed the earlier SMS
    QTest::newRow("multi") << true << false << false << true;
    QTest::newRow("single") << false << false << false << true;
    QTest::newRow("earlier task restored") << true << true << false << true;
    QTest::newRow("the same text in this rental too") << true << false << true << true;
    // Its task ended before a restart, or another client rented it: the old
    // SMS cannot be told from a late one of this rental and is shown, but a
    // single-SMS task goes on to its own.
    QTest::newRow("single, the earlier task unknown here") << false << false << false << false;
}

void TestSmsRecords::earlierRentalsSmsStaysOut()
{
    // The number rented again in the same project a minute after the earlier
    // rental's SMS: that SMS is the earlier task's, not this one's, and in
    // single-SMS mode it must not end the task before its own SMS comes.
    QFETCH(bool, multi);
    QFETCH(bool, restored);
    QFETCH(bool, sameTextNow);
    QFETCH(bool, earlierKnown);
    // A text of its own per row: the tasks of earlier rows rented the same
    // number.
    const QString old = QStringLiteral("OLD code %1").arg(QTest::currentDataTag());
    const QString number = rentOne(multi);
    QVERIFY(!number.isEmpty());
    addRecord(number, 1001, simNow - 60000, old);
    if (earlierKnown) {
        NumberTask earlier;
        QStringList earlierGot;
        startTask(earlier, number, multi, earlierGot);
        earlier.setRentedAt(simNow - 120000);
        if (restored) {
            earlier.restoreShown({old});
        } else {
            QVERIFY(reconcileRestored(earlier, {}));
            QCOMPARE(earlierGot, QStringList{old});
        }
        earlier.setClosing();
    }
    if (sameTextNow)
        addRecord(number, 1001, simNow + 500, old);
    NumberTask task;
    QStringList got;
    startTask(task, number, multi, got);
    QVERIFY(reconcileRestored(task, {}));
    QTest::qWait(300);
    simNow += 1000; // this rental's own SMS arrives
    QTRY_COMPARE_WITH_TIMEOUT(
        server->db()
            .value("SELECT delivered FROM rentals WHERE mob = ? ORDER BY id DESC LIMIT 1", {number})
            .toInt(),
        1, 5000);
    QTest::qWait(300);
    const QString own =
        server->db()
            .value("SELECT text FROM sms_records WHERE mob = ? AND rental <> 0", {number})
            .toString();
    QVERIFY(!own.isEmpty());
    const QStringList expected =
        sameTextNow || !earlierKnown ? QStringList{old, own} : QStringList{own};
    QCOMPARE(got, expected);
}

void TestSmsRecords::clientClockAhead_data()
{
    QTest::addColumn<qint64>("aheadMs");
    QTest::newRow("90 s") << qint64(90000);
    QTest::newRow("3 min") << qint64(180000);
    QTest::newRow("10 min") << qint64(600000);
}

void TestSmsRecords::clientClockAhead()
{
    // The SMS was handed out while the client was away, and the client's
    // clock (the task's rental time) is ahead of the service's.
    QFETCH(qint64, aheadMs);
    const QString number = rentOne(true);
    QVERIFY(!number.isEmpty());
    const QString sms = smsArrives(number, true);
    QVERIFY(!sms.isEmpty());
    NumberTask task;
    QStringList got;
    startTask(task, number, true, got);
    task.setRentedAt(simNow - 1000 + aheadMs);
    QVERIFY(reconcileRestored(task, {}));
    QTest::qWait(300);
    QCOMPARE(got, QStringList{sms});
}

void TestSmsRecords::restoredShownSmsNotShownAgain()
{
    // The last run showed the SMS from the records while the service still
    // held it, then the client stopped: brought back with it on screen, the
    // task does not show it again when a poll hands it out.
    const QString number = rentOne(true);
    QVERIFY(!number.isEmpty());
    const QString sms = smsArrives(number, false);
    QVERIFY(!sms.isEmpty());
    NumberTask task;
    QStringList got;
    startTask(task, number, true, got);
    QVERIFY(reconcileRestored(task, {sms}));
    QTRY_COMPARE_WITH_TIMEOUT(
        server->db().value("SELECT delivered FROM rentals WHERE mob = ?", {number}).toInt(), 1,
        3000);
    QTest::qWait(500);
    QCOMPARE(got, QStringList{});
}

QTEST_MAIN(TestSmsRecords)
#include "tst_smsrecords.moc"
