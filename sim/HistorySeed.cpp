#include "HistorySeed.h"

#include <QtMath>
#include <algorithm>
#include <random>

namespace {

// Draws from the engine alone, so the tasks are the same with every standard
// library (its distributions may differ between versions).
class Draw {
public:
    explicit Draw(quint32 seed) : m_engine(seed) {}
    double unit() { return (m_engine() >> 5) * (1.0 / 134217728.0); } // [0, 1)
    int below(int n) { return int(unit() * n); }
    bool chance(double p) { return unit() < p; }
    double normal()
    {
        // Box-Muller.
        const double u = 1.0 - unit();
        const double v = unit();
        return qSqrt(-2.0 * qLn(u)) * qCos(2.0 * M_PI * v);
    }
    template <class T> const T &weighted(const QList<std::pair<T, double>> &items)
    {
        double total = 0;
        for (const auto &item : items)
            total += item.second;
        double at = unit() * total;
        for (const auto &item : items) {
            if (at < item.second)
                return item.first;
            at -= item.second;
        }
        return items.back().first;
    }

private:
    std::mt19937 m_engine;
};

struct SeedProject {
    const char *pid, *name, *price;
    double weight;
    double delivers;     // chance that an SMS comes at all
    double medianDelayS; // of the time to the SMS
};

// The stand-in's projects and prices.
const SeedProject Projects[] = {
    {"1001", "淘宝网", "1.00", 30, 0.88, 14},    {"1002", "京东商城", "0.80", 20, 0.82, 22},
    {"1003", "美团外卖", "0.50", 18, 0.74, 9},   {"1004", "小红书", "0.60", 12, 0.65, 35},
    {"1006", "支付宝实名", "2.00", 8, 0.91, 18}, {"1005", "陌陌交友", "1.50", 5, 0.55, 60},
    {"1007", "滴滴出行", "0.70", 7, 0.45, 80},
};

} // namespace

QList<HistoryTask> seededHistory(const HistorySeed &seed)
{
    Draw draw(seed.seed);
    QList<std::pair<const SeedProject *, double>> projects;
    for (const SeedProject &p : Projects)
        projects.append({&p, p.weight});
    const QList<std::pair<QString, double>> regions = {{QString(), 40},
                                                       {QStringLiteral("广东"), 18},
                                                       {QStringLiteral("北京"), 10},
                                                       {QStringLiteral("上海"), 10},
                                                       {QStringLiteral("浙江"), 8},
                                                       {QStringLiteral("广东 深圳"), 8},
                                                       {QStringLiteral("排除 北京"), 6}};
    // Operator, its number prefixes, how it changes the chance of an SMS.
    struct Carrier {
        QString name;
        const char *prefixes[3];
        double delivers;
    };
    const QList<std::pair<Carrier, double>> carriers = {
        {{QString(), {"138", "186", "133"}, 1.0}, 50},
        {{QStringLiteral("移动"), {"138", "139", "150"}, 1.04}, 25},
        {{QStringLiteral("联通"), {"186", "130", "156"}, 0.96}, 15},
        {{QStringLiteral("电信"), {"133", "153", "189"}, 0.9}, 7},
        {{QStringLiteral("170虚拟"), {"170", "171", "170"}, 0.6}, 3}};

    const qint64 dayMs = 24LL * 3600 * 1000;
    const qint64 end = seed.endMs > 0 ? seed.endMs : dayMs * 20'000;
    const qint64 start = end - qint64(qMax(1, seed.days)) * dayMs;
    QList<HistoryTask> tasks;
    tasks.reserve(seed.count);
    for (int i = 0; i < seed.count; ++i) {
        const SeedProject &p = *draw.weighted(projects);
        const Carrier &carrier = draw.weighted(carriers);
        HistoryTask t;
        t.account = seed.account;
        t.pid = QString::fromUtf8(p.pid);
        t.project = QString::fromUtf8(p.name);
        t.region = draw.weighted(regions);
        t.carrier = carrier.name;
        t.number = QString::fromLatin1(carrier.prefixes[draw.below(3)]) +
                   QStringLiteral("%1").arg(draw.below(100'000'000), 8, 10, QLatin1Char('0'));
        t.price = QString::fromLatin1(p.price);
        // More rentals in the day than at night: a second draw for the night hours.
        qint64 at = start + qint64(draw.unit() * double(end - start));
        const qint64 hour = (at / 3'600'000 + 8) % 24; // about local time in China
        if (hour < 8 && draw.chance(0.7))
            at = start + qint64(draw.unit() * double(end - start));
        t.rentedAt = at;
        if (draw.chance(p.delivers * carrier.delivers)) {
            // Log-normal delay around the project's median, at least a second.
            const double delayS = qMax(1.0, p.medianDelayS * qExp(0.8 * draw.normal()));
            t.firstSmsAt = t.rentedAt + qint64(delayS * 1000);
            if (t.firstSmsAt - t.rentedAt < 300'000 && draw.chance(0.97)) {
                t.code = QStringLiteral("%1").arg(draw.below(1'000'000), 6, 10, QLatin1Char('0'));
                t.outcome = HistoryTask::Outcome::CodeShown;
                t.endedAt = t.firstSmsAt + 1000 + draw.below(60'000);
            } else {
                t.outcome = HistoryTask::Outcome::Released;
                t.endedAt = t.firstSmsAt + 2000 + draw.below(30'000);
            }
        } else {
            const double roll = draw.unit();
            t.outcome = roll < 0.55  ? HistoryTask::Outcome::TimedOut
                        : roll < 0.9 ? HistoryTask::Outcome::Released
                                     : HistoryTask::Outcome::Blacklisted;
            t.endedAt = t.rentedAt + (t.outcome == HistoryTask::Outcome::TimedOut
                                          ? 300'000
                                          : 20'000 + draw.below(230'000));
        }
        // The last minutes' rentals are still running; now and then the
        // client was closed on a task that was never brought back.
        const bool stopped = draw.chance(0.01);
        if ((end - t.rentedAt < 600'000 || stopped) &&
            t.outcome != HistoryTask::Outcome::CodeShown) {
            t.outcome = HistoryTask::Outcome::Open;
            t.endedAt = 0;
        }
        tasks.append(t);
    }
    std::stable_sort(tasks.begin(), tasks.end(), [](const HistoryTask &a, const HistoryTask &b) {
        return a.rentedAt < b.rentedAt;
    });
    return tasks;
}

void writeHistory(TaskHistory &history, const QList<HistoryTask> &tasks)
{
    for (const HistoryTask &t : tasks)
        history.taskRented(t);
}
