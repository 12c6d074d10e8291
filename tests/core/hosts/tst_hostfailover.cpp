#include "SimDb.h"
#include "SimServer.h"
#include "TestSupport.h"
#include "core/hosts/HostFailover.h"
#include "core/service/ServiceClient.h"
#include "core/tasks/NumberTask.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// A host in front of the stand-in that can be switched off: every
// connection is passed through until stop(), which closes them all and
// refuses new ones.
class RelayHost : public QObject {
public:
    explicit RelayHost(quint16 target) : m_target(target)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *in = m_server.nextPendingConnection()) {
                auto *out = new QTcpSocket(in);
                m_sockets << in << out;
                connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
                connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
                connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
                connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
                out->connectToHost(QHostAddress::LocalHost, m_target);
            }
        });
    }
    bool start() { return m_server.listen(QHostAddress::LocalHost); }
    QString host() const
    {
        return QStringLiteral("127.0.0.1:%1").arg(m_port = m_server.serverPort());
    }
    void stop()
    {
        m_server.close();
        for (const QPointer<QTcpSocket> &s : std::as_const(m_sockets))
            if (s)
                s->abort();
    }

private:
    QTcpServer m_server;
    quint16 m_target;
    mutable quint16 m_port = 0;
    QList<QPointer<QTcpSocket>> m_sockets;
};

QString urlOf(const QString &host)
{
    return QStringLiteral("http://") + host + QStringLiteral("/");
}

} // namespace

// The client moves to another host when the one in use stops answering.
class TestHostFailover : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void checksOnlyAfterFailuresInARow();
    void backsOffWhileNoHostAnswers();
    void hostStopsWhileTasksPoll();
    void onlyTheHostInUseCounts();
    void answerStopsARunningCheck();

private:
    std::unique_ptr<HostFailover> failover;
};

void TestHostFailover::cleanup()
{
    failover.reset();
    NumberTask::setIntervalScale(1.0);
    delete serviceClient;
    serviceClient = nullptr;
    serviceBaseUrl.clear();
    sessionCookie.clear();
}

void TestHostFailover::checksOnlyAfterFailuresInARow()
{
    sim::SimServer server;
    QVERIFY(server.start());
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    failover = std::make_unique<HostFailover>(host, host);
    QSignalSpy started(failover.get(), &HostFailover::checkStarted);
    // A success between failures starts the count again.
    for (bool ok : {false, false, true, false, false}) {
        if (ok)
            failover->noteSuccess();
        else
            failover->noteFailure();
    }
    QCOMPARE(started.size(), 0);
    QCOMPARE(failover->failuresInARow(), 2);
    failover->noteFailure();
    QCOMPARE(started.size(), 1);
    // While the check runs, more failures start no other.
    failover->noteFailure();
    failover->noteFailure();
    QCOMPARE(started.size(), 1);
    // The host in use answered the check: no switch, and it answers again
    // (the status bar and stalled tasks hear it from nothing else).
    QSignalSpy changed(failover.get(), &HostFailover::hostChanged);
    QSignalSpy answers(failover.get(), &HostFailover::hostAnswersAgain);
    QTRY_VERIFY(!failover->checking());
    QCOMPARE(changed.size(), 0);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(failover->failuresInARow(), 0);
    QCOMPARE(server.requestsFor(QStringLiteral("check.txt")).size(), 1);
}

void TestHostFailover::backsOffWhileNoHostAnswers()
{
    const QString dead = QStringLiteral("127.0.0.1:%1").arg(refusedPort());
    sim::SimServer server;
    QVERIFY(server.start());
    // The stand-in answers, but not "OK": no host to move to.
    server.setCheckText("BUSY\r\n");
    const QString busy = QStringLiteral("127.0.0.1:%1").arg(server.port());
    failover = std::make_unique<HostFailover>(dead + u'|' + busy, dead);
    failover->setPauses(50, 200);
    QSignalSpy failed(failover.get(), &HostFailover::checkFailed);
    QSignalSpy changed(failover.get(), &HostFailover::hostChanged);
    for (int i = 0; i < HostFailover::FailuresBeforeCheck; ++i)
        failover->noteFailure();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 5, 10000);
    QList<int> pauses;
    for (const auto &args : failed)
        pauses << args.at(0).toInt();
    QCOMPARE(pauses, (QList<int>{50, 100, 200, 200, 200}));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(failover->currentHost(), dead);

    // Once a host answers, the next check moves there.
    server.setCheckText("OK\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 5000);
    QCOMPARE(changed[0], (QList<QVariant>{dead, busy}));
    QCOMPARE(failover->currentHost(), busy);
    QVERIFY(!failover->checking());
}

void TestHostFailover::hostStopsWhileTasksPoll()
{
    sim::SimServer server;
    QVERIFY(server.start());
    server.setSmsDelayMs(2500);
    RelayHost relay(server.port());
    QVERIFY(relay.start());
    const QString first = relay.host();
    const QString second = QStringLiteral("127.0.0.1:%1").arg(server.port());

    failover = std::make_unique<HostFailover>(first + u'|' + second, first);
    failover->setPauses(50, 400);
    HostFailover::setActive(failover.get());
    QSignalSpy changed(failover.get(), &HostFailover::hostChanged);
    connect(failover.get(), &HostFailover::hostChanged, this,
            [](const QString &, const QString &to) {
                serviceBaseUrl = urlOf(to);
                serviceClient->setHost(serviceBaseUrl);
            });

    serviceClient = new ServiceClient;
    serviceBaseUrl = urlOf(first);
    serviceClient->setHost(serviceBaseUrl);
    QVERIFY(serviceClient->login(QString::fromLatin1(sim::SimDb::DemoUser),
                                 QString::fromLatin1(sim::SimDb::DemoPassword)));
    sessionCookie = serviceClient->loginCookie;
    RentParams p;
    p.o = QStringLiteral("0");
    p.pid = QStringLiteral("1001");
    p.size = QStringLiteral("3");
    const RentResult rented = serviceClient->rentNumbers(p);
    QVERIFY(rented.rented());
    QCOMPARE(rented.numbers.size(), 3);

    NumberTask::setIntervalScale(0.1); // a poll every 300 ms
    std::vector<std::unique_ptr<NumberTask>> tasks;
    QList<std::shared_ptr<QSignalSpy>> sms;
    for (const QString &n : rented.numbers) {
        auto t = std::make_unique<NumberTask>();
        t->projectId = p.pid;
        t->setNumber(n);
        t->setSession([] { return SessionInfo{serviceBaseUrl, {}, {}, sessionCookie}; });
        sms << std::make_shared<QSignalSpy>(t.get(), &NumberTask::smsReceived);
        tasks.push_back(std::move(t));
    }
    QTRY_VERIFY(server.requestsFor(QStringLiteral("GetMsg")).size() >= 3);

    // The first host goes away while the tasks poll.
    relay.stop();
    // A blocking request fails there and is not sent again after the switch.
    server.clearRequests();
    QVERIFY(serviceClient->fetchUserInfo().money.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 10000);
    QCOMPARE(changed[0], (QList<QVariant>{first, second}));
    QCOMPARE(serviceBaseUrl, urlOf(second));

    // The tasks go on at the new host and get their SMS.
    for (const auto &spy : sms)
        QTRY_COMPARE_WITH_TIMEOUT(spy->size(), 1, 10000);
    for (int i = 0; i < 3; ++i)
        QVERIFY(sms[i]->at(0).at(0).toString().startsWith(QStringLiteral("【淘宝网】")));
    QCOMPARE(server.requestsFor(QStringLiteral("GetUserInfo")).size(), 0);
    // The session stays the same one: the new host serves the same account.
    QVERIFY(!serviceClient->fetchUserInfo().money.isEmpty());
    QCOMPARE(changed.size(), 1);
    HostFailover::setActive(nullptr);
}

void TestHostFailover::onlyTheHostInUseCounts()
{
    sim::SimServer server;
    QVERIFY(server.start());
    const QString inUse = QStringLiteral("127.0.0.1:%1").arg(server.port());
    const QString left = QStringLiteral("127.0.0.1:%1").arg(refusedPort());
    failover = std::make_unique<HostFailover>(inUse, inUse);
    HostFailover::setActive(failover.get());
    QSignalSpy started(failover.get(), &HostFailover::checkStarted);
    // Late failures of requests sent to the host left behind.
    for (int i = 0; i < HostFailover::FailuresBeforeCheck + 1; ++i)
        HostFailover::report(urlOf(left) + "webservice.asmx/GetUserInfo", false, true);
    QCOMPARE(failover->failuresInARow(), 0);
    QCOMPARE(started.size(), 0);
    // A refused connection to the host in use counts at once.
    HostFailover::report(urlOf(inUse) + "WebService.asmx/GetMsg", false, true);
    QCOMPARE(started.size(), 1);
    QTRY_VERIFY(!failover->checking());
    HostFailover::setActive(nullptr);
}

void TestHostFailover::answerStopsARunningCheck()
{
    sim::SimServer inUse, other;
    QVERIFY(inUse.start());
    QVERIFY(other.start());
    BlackholeListener slow;
    QVERIFY(slow.ok());
    const QString current = QStringLiteral("127.0.0.1:%1").arg(inUse.port());
    // The check takes its time on the first host and would then move to
    // the other one.
    failover = std::make_unique<HostFailover>(
        QStringLiteral("127.0.0.1:%1|127.0.0.1:%2").arg(slow.port()).arg(other.port()), current);
    failover->setAttemptLimit(600);
    QSignalSpy changed(failover.get(), &HostFailover::hostChanged);
    QSignalSpy answers(failover.get(), &HostFailover::hostAnswersAgain);
    for (int i = 0; i < HostFailover::FailuresBeforeCheck; ++i)
        failover->noteFailure();
    QVERIFY(failover->checking());
    // Requests to the host in use succeed again meanwhile.
    failover->noteSuccess();
    QVERIFY(!failover->checking());
    QCOMPARE(answers.size(), 1);
    QTest::qWait(1500);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(failover->currentHost(), current);
    QCOMPARE(other.requestsFor(QStringLiteral("check.txt")).size(), 0);
}

QTEST_GUILESS_MAIN(TestHostFailover)
#include "tst_hostfailover.moc"
