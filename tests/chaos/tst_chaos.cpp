// The randomized road: a few hundred random user actions through the real
// windows against a stand-in that fails now and then, with the rules that
// must hold after every step. CHAOS_STEPS and CHAOS_SEED choose the walk
// (scripts/chaos sets them), CHAOS_KEEP_GOING=1 walks on past a broken
// rule; CTest walks a fixed one and stops at the first.

#include "ChaosRoad.h"

#include <QtTest>

namespace {

constexpr int DefaultSteps = 150;
constexpr quint32 DefaultSeed = 20;

} // namespace

class TestChaos : public QObject {
    Q_OBJECT
private slots:
    void road();
};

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
