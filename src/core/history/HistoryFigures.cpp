#include "core/history/HistoryFigures.h"

#include "core/history/HistoryCsv.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>

namespace {

bool gotCode(const HistoryTask &task)
{
    return task.outcome == HistoryTask::Outcome::CodeShown || !task.code.isEmpty();
}

// The service charges a number once an SMS has come to it.
bool charged(const HistoryTask &task)
{
    return task.firstSmsAt > 0;
}

// What the service took for a task at `price` each SMS: in multi-SMS mode
// every SMS is charged. A task that got an SMS got one at least.
qint64 spendOf(const HistoryTask &task, qint64 price)
{
    return charged(task) && price > 0 ? price * std::max(1, task.smsCount) : 0;
}

qint64 smsDelayMs(const HistoryTask &task)
{
    // A clock step between renting and the SMS can make it negative.
    return std::max<qint64>(0, task.firstSmsAt - task.rentedAt);
}

// Median (the mean of the two middle values for an even count) and the 90th
// percentile by nearest rank (the smallest value that at least 90% of the
// values do not exceed). -1 for no values.
void percentiles(std::vector<qint64> &delays, qint64 &median, qint64 &p90)
{
    median = p90 = -1;
    const size_t n = delays.size();
    if (n == 0)
        return;
    // Selection, not a sort: the page computes these for 100,000 tasks.
    const auto mid = delays.begin() + qsizetype(n / 2);
    std::nth_element(delays.begin(), mid, delays.end());
    median = n % 2 ? *mid : (*std::max_element(delays.begin(), mid) + *mid) / 2;
    const auto rank = delays.begin() + qsizetype((n * 9 + 9) / 10 - 1); // ceil(0.9 n), 0-based
    std::nth_element(mid, rank, delays.end());
    p90 = *rank;
}

// Calendar day of a time in a zone. Tasks come mostly in time order, so the
// day last found is tried first; a zone's rules are costly to consult.
class DayFinder {
public:
    explicit DayFinder(const QTimeZone &zone) : m_zone(zone) {}
    QDate dayOf(qint64 ms)
    {
        if (ms >= m_start && ms < m_end)
            return m_day;
        m_day = QDateTime::fromMSecsSinceEpoch(ms, m_zone).date();
        m_start = m_day.startOfDay(m_zone).toMSecsSinceEpoch();
        m_end = m_day.addDays(1).startOfDay(m_zone).toMSecsSinceEpoch();
        return m_day;
    }

private:
    QTimeZone m_zone;
    QDate m_day;
    qint64 m_start = 1, m_end = 0;
};

struct GroupAccumulator {
    GroupFigures figures;
    std::vector<qint64> delays;
};

class Grouping {
public:
    void add(const QString &key, const QString &label, const HistoryTask &task, qint64 price)
    {
        auto it = m_index.constFind(key);
        int at;
        if (it == m_index.constEnd()) {
            at = int(m_groups.size());
            m_index.insert(key, at);
            m_groups.push_back({});
            m_groups.back().figures.key = key;
        } else {
            at = *it;
        }
        GroupAccumulator &group = m_groups[at];
        if (!label.isEmpty())
            group.figures.label = label; // the latest name the service gave
        ++group.figures.rented;
        if (gotCode(task))
            ++group.figures.codes;
        if (charged(task)) {
            group.delays.push_back(smsDelayMs(task));
            group.figures.spentMilli += spendOf(task, price);
        }
    }
    QList<GroupFigures> result(const QString &emptyKeyLabel)
    {
        QList<GroupFigures> out;
        out.reserve(qsizetype(m_groups.size()));
        for (GroupAccumulator &group : m_groups) {
            GroupFigures &f = group.figures;
            if (f.label.isEmpty())
                f.label = f.key.isEmpty() ? emptyKeyLabel : f.key;
            f.successRate = f.rented ? double(f.codes) / f.rented : 0;
            percentiles(group.delays, f.medianToSmsMs, f.p90ToSmsMs);
            out.append(f);
        }
        std::stable_sort(out.begin(), out.end(), [](const GroupFigures &a, const GroupFigures &b) {
            if (a.rented != b.rented)
                return a.rented > b.rented;
            return a.key < b.key;
        });
        return out;
    }

private:
    QHash<QString, int> m_index;
    std::vector<GroupAccumulator> m_groups;
};

} // namespace

QList<int> smsDelayBucketEdgesSec()
{
    return {10, 20, 30, 60, 120, 300};
}

HistoryFigures computeFigures(const QList<HistoryTask> &tasks, const QTimeZone &zone)
{
    HistoryFigures figures;
    const QList<int> edges = smsDelayBucketEdgesSec();
    figures.smsDelayCounts = QList<int>(edges.size() + 1, 0);
    if (tasks.isEmpty())
        return figures;

    // Everything of a task counts on the day it was rented, so a day's
    // figures agree with a filter by date.
    DayFinder days(zone);
    QHash<QDate, DayFigures> byDay;
    QDate first, last;
    Grouping projects, regions, carriers;
    std::vector<qint64> delays;
    delays.reserve(size_t(tasks.size()));
    QHash<QString, qint64> priceCache;
    for (const HistoryTask &task : tasks) {
        auto cached = priceCache.constFind(task.price);
        if (cached == priceCache.constEnd())
            cached = priceCache.insert(task.price, priceMilli(task.price));
        const qint64 price = *cached;

        const QDate day = days.dayOf(task.rentedAt);
        if (!first.isValid() || day < first)
            first = day;
        if (!last.isValid() || day > last)
            last = day;
        DayFigures &d = byDay[day];
        ++d.rented;
        ++figures.rented;
        if (gotCode(task)) {
            ++d.codes;
            ++figures.codes;
        }
        if (charged(task)) {
            const qint64 delay = smsDelayMs(task);
            delays.push_back(delay);
            int bucket = 0;
            while (bucket < edges.size() && delay >= qint64(edges[bucket]) * 1000)
                ++bucket;
            ++figures.smsDelayCounts[bucket];
            const qint64 spent = spendOf(task, price);
            d.spentMilli += spent;
            figures.spentMilli += spent;
        }
        projects.add(task.pid, task.project, task, price);
        regions.add(task.region, QString(), task, price);
        carriers.add(task.carrier, QString(), task, price);
    }
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        DayFigures d = byDay.value(day);
        d.day = day;
        figures.days.append(d);
    }
    const QString any = QStringLiteral("不限");
    figures.projects = projects.result(any);
    figures.regions = regions.result(any);
    figures.carriers = carriers.result(any);
    percentiles(delays, figures.medianToSmsMs, figures.p90ToSmsMs);
    return figures;
}

QString yuanShownText(qint64 milli)
{
    const QString text = yuanText(milli);
    return milli >= 0 && milli % 10 == 0 ? text.chopped(1) : text;
}

QString yuanText(qint64 milli)
{
    if (milli < 0)
        return QStringLiteral("—");
    return QStringLiteral("%1.%2").arg(milli / 1000).arg(milli % 1000, 3, 10, QLatin1Char('0'));
}

qint64 priceMilli(const QString &price)
{
    const QString text = price.trimmed();
    qint64 whole = 0;
    qint64 fraction = 0; // thousandths
    int fractionDigits = 0;
    bool roundUp = false;
    bool dot = false;
    bool anyDigit = false;
    for (const QChar c : text) {
        if (c == u'.' && !dot) {
            dot = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return -1;
        anyDigit = true;
        const int digit = c.unicode() - u'0';
        if (!dot) {
            if (whole > (std::numeric_limits<qint64>::max() / 1000 - 9) / 10)
                return -1;
            whole = whole * 10 + digit;
        } else if (fractionDigits < 3) {
            fraction = fraction * 10 + digit;
            ++fractionDigits;
        } else if (fractionDigits == 3) {
            roundUp = digit >= 5; // half up on the first digit past thousandths
            ++fractionDigits;
        }
    }
    if (!anyDigit)
        return -1;
    for (int i = std::min(fractionDigits, 3); i < 3; ++i)
        fraction *= 10;
    return whole * 1000 + fraction + (roundUp ? 1 : 0);
}

namespace {

QString secondsText(qint64 ms)
{
    if (ms < 0)
        return QString();
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

} // namespace

QByteArray figuresCsv(const HistoryFigures &figures)
{
    CsvWriter csv;
    csv.row({QStringLiteral("项目ID"), QStringLiteral("项目"), QStringLiteral("租用"),
             QStringLiteral("收到验证码"), QStringLiteral("成功率"),
             QStringLiteral("到码时间中位数(秒)"), QStringLiteral("到码时间90%(秒)"),
             QStringLiteral("花费(元)")});
    for (const GroupFigures &g : figures.projects) {
        csv.row({g.key, g.label, QString::number(g.rented), QString::number(g.codes),
                 QString::number(g.successRate * 100.0, 'f', 1) + u'%',
                 secondsText(g.medianToSmsMs), secondsText(g.p90ToSmsMs), yuanText(g.spentMilli)});
    }
    return csv.bytes();
}
