#include "SimServer.h"
#include "TestSupport.h"
#include "core/hosts/HostCheck.h"

#include <QElapsedTimer>
#include <QtTest>

using sim::Fault;

// Choosing the server host at start-up.
class TestHostCheck : public QObject {
    Q_OBJECT
private slots:
    void firstLineDecides_data();
    void firstLineDecides();
    void firstGoodHostStopsTheSearch();
    void noneAnswers();
    void emptyList();
    void silentHostIsBounded();

private:
    static QString run(HostCheck &check, int timeoutMs = 20000);
};

QString TestHostCheck::run(HostCheck &check, int timeoutMs)
{
    QSignalSpy spy(&check, &HostCheck::finished);
    if (!spy.wait(timeoutMs))
        return QStringLiteral("<never finished>");
    return check.host;
}

void TestHostCheck::firstLineDecides_data()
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

void TestHostCheck::firstLineDecides()
{
    QFETCH(QByteArray, firstReply);
    QFETCH(bool, firstChosen);
    sim::SimServer a, b;
    QVERIFY(a.start() && b.start());
    a.setCheckText(firstReply);
    HostCheck check(a.host() + "|" + b.host());
    QCOMPARE(run(check), firstChosen ? a.host() : b.host());
    QCOMPARE(a.requests().size(), 1);
    QCOMPARE(a.requests()[0].path, QStringLiteral("/check.txt"));
}

void TestHostCheck::firstGoodHostStopsTheSearch()
{
    sim::SimServer broken, good, never;
    QVERIFY(broken.start() && good.start() && never.start());
    Fault err;
    err.status = 500;
    broken.setFault("check.txt", err);
    HostCheck check(broken.host() + "|" + good.host() + "|" + never.host());
    QCOMPARE(run(check), good.host());
    QCOMPARE(check.candidates.size(), 3);
    QCOMPARE(check.replyLines.value(0), QStringLiteral("OK"));
    QCOMPARE(broken.requests().size(), 1);
    QCOMPARE(never.requests().size(), 0);
}

void TestHostCheck::noneAnswers()
{
    const QString h1 = QStringLiteral("127.0.0.1:%1").arg(refusedPort());
    const QString h2 = QStringLiteral("127.0.0.1:%1").arg(refusedPort());
    sim::SimServer wrong;
    QVERIFY(wrong.start());
    wrong.setCheckText("NO");
    HostCheck check(h1 + "|" + h2 + "|" + wrong.host());
    QCOMPARE(run(check), wrong.host()); // the last one is used all the same
}

void TestHostCheck::emptyList()
{
    HostCheck check(QString{});
    QCOMPARE(run(check), QString());
    QVERIFY(check.candidates.isEmpty());
}

void TestHostCheck::silentHostIsBounded()
{
    // One host never completes the handshake, one accepts and never answers.
    BlackholeListener hole;
    QVERIFY(hole.ok());
    sim::SimServer silent, good;
    QVERIFY(silent.start() && good.start());
    Fault hang;
    hang.body = Fault::Body::Hang;
    silent.setFault("check.txt", hang);

    HostCheck check(QStringLiteral("127.0.0.1:%1").arg(hole.port()) + "|" + silent.host() + "|" +
                    good.host());
    check.setAttemptLimit(1500);
    QElapsedTimer t;
    t.start();
    QCOMPARE(run(check), good.host());
    // The black hole is cut by the attempt limit too, being shorter than the
    // connect timeout here.
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
}

QTEST_GUILESS_MAIN(TestHostCheck)
#include "tst_hostcheck.moc"
