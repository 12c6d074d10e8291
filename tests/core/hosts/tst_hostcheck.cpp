#include "SimServer.h"
#include "TestSupport.h"
#include "core/hosts/HostCheck.h"

#include <QElapsedTimer>
#include <QtTest>

using sim::Fault;

// Choosing the server host at start-up.
class TestCheckHost : public QObject {
    Q_OBJECT
private slots:
    void firstLineDecides_data();
    void firstLineDecides();
    void firstGoodHostStopsTheSearch();
    void noneAnswers();
    void emptyList();
    void silentHostIsBounded();

private:
    static QString run(TCheckHost &check, int timeoutMs = 20000);
};

QString TestCheckHost::run(TCheckHost &check, int timeoutMs)
{
    QSignalSpy spy(&check, &TCheckHost::finished);
    if (!spy.wait(timeoutMs))
        return QStringLiteral("<never finished>");
    return check.UseHost;
}

void TestCheckHost::firstLineDecides_data()
{
    QTest::addColumn<QByteArray>("firstReply");
    QTest::addColumn<bool>("firstChosen");
    QTest::newRow("OK") << QByteArray("OK") << true;
    QTest::newRow("OK and more lines") << QByteArray("OK\r\nsecond line\r\n") << true;
    QTest::newRow("OK with LF") << QByteArray("OK\nx") << true;
    QTest::newRow("lower case") << QByteArray("ok\r\n") << false;
    QTest::newRow("blank before") << QByteArray(" OK\r\n") << false;
    QTest::newRow("blank after") << QByteArray("OK \r\n") << false;
    QTest::newRow("second line only") << QByteArray("\r\nOK\r\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestCheckHost::firstLineDecides()
{
    QFETCH(QByteArray, firstReply);
    QFETCH(bool, firstChosen);
    sim::SimServer a, b;
    QVERIFY(a.start() && b.start());
    a.setCheckText(firstReply);
    TCheckHost check(a.host() + "|" + b.host());
    QCOMPARE(run(check), firstChosen ? a.host() : b.host());
    QCOMPARE(a.requests().size(), 1);
    QCOMPARE(a.requests()[0].path, QStringLiteral("/check.txt"));
}

void TestCheckHost::firstGoodHostStopsTheSearch()
{
    sim::SimServer broken, good, never;
    QVERIFY(broken.start() && good.start() && never.start());
    Fault err;
    err.status = 500;
    broken.setFault("check.txt", err);
    TCheckHost check(broken.host() + "|" + good.host() + "|" + never.host());
    QCOMPARE(run(check), good.host());
    QCOMPARE(check.SLHost.size(), 3);
    QCOMPARE(check.SLData.value(0), QStringLiteral("OK"));
    QCOMPARE(broken.requests().size(), 1);
    QCOMPARE(never.requests().size(), 0);
}

void TestCheckHost::noneAnswers()
{
    const QString h1 = QStringLiteral("127.0.0.1:%1").arg(refusedPort());
    const QString h2 = QStringLiteral("127.0.0.1:%1").arg(refusedPort());
    sim::SimServer wrong;
    QVERIFY(wrong.start());
    wrong.setCheckText("NO");
    TCheckHost check(h1 + "|" + h2 + "|" + wrong.host());
    QCOMPARE(run(check), wrong.host()); // the last one is used all the same
}

void TestCheckHost::emptyList()
{
    TCheckHost check(QString{});
    QCOMPARE(run(check), QString());
    QVERIFY(check.SLHost.isEmpty());
}

void TestCheckHost::silentHostIsBounded()
{
    // One host never completes the handshake, one accepts and never answers.
    BlackholeListener hole;
    QVERIFY(hole.ok());
    sim::SimServer silent, good;
    QVERIFY(silent.start() && good.start());
    Fault hang;
    hang.body = Fault::Body::Hang;
    silent.setFault("check.txt", hang);

    TCheckHost check(QStringLiteral("127.0.0.1:%1").arg(hole.port()) + "|" + silent.host() + "|" +
                     good.host());
    check.setAttemptLimit(1500);
    QElapsedTimer t;
    t.start();
    QCOMPARE(run(check), good.host());
    // The black hole is cut by the attempt limit too, being shorter than the
    // connect timeout here.
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
}

QTEST_GUILESS_MAIN(TestCheckHost)
#include "tst_hostcheck.moc"
