// The randomized road: a few hundred random user actions through the real
// windows against a stand-in that fails now and then, with the rules that
// must hold after every step. CHAOS_STEPS and CHAOS_SEED choose the walk
// (scripts/chaos sets them), CHAOS_KEEP_GOING=1 walks on past a broken
// rule; CTest walks a fixed one and stops at the first.

#include "ChaosRoad.h"
#include "ServiceBooks.h"
#include "SimServer.h"

#include <QtTest>

namespace {

constexpr int DefaultSteps = 150;
constexpr quint32 DefaultSeed = 20;

} // namespace

class TestChaos : public QObject {
    Q_OBJECT
private slots:
    void booksFindWhatNoRecordExplains_data();
    void booksFindWhatNoRecordExplains();
    void road();
};

void TestChaos::booksFindWhatNoRecordExplains_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("found"); // empty: the books balance
    QTest::newRow("nothing happened") << QString() << QString();
    QTest::newRow("a recharge with its deposit")
        << "UPDATE users SET money = money + 50 WHERE name = 'demo@1'; INSERT INTO deposits "
           "(user, orderno, payer, money, at) VALUES ('demo@1', 'X1', 'alipay', 50, 0)"
        << QString();
    QTest::newRow("money from nowhere")
        << "UPDATE users SET money = money + 1 WHERE name = 'demo@1'"
        << "demo@1 holds 101.00";
    QTest::newRow("a charge without its record")
        << "UPDATE users SET money = money - 0.5 WHERE name = 'kashang@1'"
        << "kashang@1 holds 19.50";
    QTest::newRow("commission paid out twice")
        << "UPDATE users SET kcredit = kcredit - 200 WHERE name = 'kashang@1'; INSERT INTO "
           "withdrawals (user, money, alipay, at) VALUES ('kashang@1', 100, 'k', 0)"
        << "kashang@1 has 100.00 commission, its records make 200.00";
    QTest::newRow("frozen money no number holds")
        << "UPDATE users SET lockmoney = 1 WHERE name = 'demo@1'"
        << "demo@1 has 1.00 frozen, its rented numbers hold 0.00";
    QTest::newRow("half a transfer")
        << "UPDATE users SET money = money - 5 WHERE name = 'demo@1'; INSERT INTO spend_records "
           "(user, pname, price, at) VALUES ('demo@1', '余额互转', 5, 0)"
        << "transfers sent 5.00, received 0.00";
}

// The books rule of the road finds every change that no record explains,
// and only those.
void TestChaos::booksFindWhatNoRecordExplains()
{
    QFETCH(QString, sql);
    QFETCH(QString, found);
    sim::SimServer server;
    ServiceBooks books(server);
    books.open();
    for (const QString &statement : sql.split(u';', Qt::SkipEmptyParts))
        server.db().exec(statement.trimmed());
    const QStringList faults = books.check();
    if (found.isEmpty()) {
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        return;
    }
    QCOMPARE(faults.size(), 1);
    QVERIFY2(faults.first().startsWith(found), qPrintable(faults.first()));
}

void TestChaos::road()
{
    bool ok = false;
    int steps = qEnvironmentVariableIntValue("CHAOS_STEPS", &ok);
    if (!ok || steps < 1)
        steps = DefaultSteps;
    quint32 seed = qEnvironmentVariable("CHAOS_SEED").toUInt(&ok);
    if (!ok)
        seed = DefaultSeed;
    ChaosRoad road(seed, steps, qEnvironmentVariableIntValue("CHAOS_KEEP_GOING") != 0);
    QVERIFY2(road.run(), qPrintable(road.failure()));
}

QTEST_MAIN(TestChaos)
#include "tst_chaos.moc"
