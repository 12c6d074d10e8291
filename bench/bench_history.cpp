// The local history's costs as the client feels them:
//  1. the time a write takes on the calling (GUI) thread, per call and per
//     task lifecycle (rented, SMS, code, ended), while the worker writes the
//     earlier ones to disk;
//  2. reading 100,000 tasks (queryNow) and computing the statistics page's
//     figures from them (computeFigures), as the page does when it opens.
//
//   bench_history [--lifecycles N] [--tasks N] [--rounds R] [--dir DIR]
#include "HistorySeed.h"
#include "core/history/HistoryFigures.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <vector>

namespace {

QTextStream out(stdout);

struct Spread {
    double mean = 0, p50 = 0, p99 = 0, max = 0;
};

Spread spreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values)
        sum += v;
    s.mean = sum / double(values.size());
    s.p50 = values[values.size() / 2];
    s.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    s.max = values.back();
    return s;
}

QString us(double ns)
{
    return QString::number(ns / 1000.0, 'f', 1) + QStringLiteral(" us");
}

QString ms(double ns)
{
    return QString::number(ns / 1e6, 'f', 1) + QStringLiteral(" ms");
}

void removeDatabase(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

void benchWrites(const QString &path, int lifecycles)
{
    HistorySeed seed;
    seed.count = lifecycles;
    seed.endMs = 1'800'000'000'000;
    const QList<HistoryTask> tasks = seededHistory(seed);
    removeDatabase(path);
    TaskHistory history(path);
    history.flush(); // opened and its schema made before the clock runs

    std::vector<double> perCall, perLifecycle;
    perCall.reserve(size_t(lifecycles) * 4);
    perLifecycle.reserve(size_t(lifecycles));
    QElapsedTimer wall;
    wall.start();
    QElapsedTimer t;
    for (const HistoryTask &task : tasks) {
        HistoryTask rented = task;
        rented.firstSmsAt = rented.endedAt = 0;
        rented.code.clear();
        rented.outcome = HistoryTask::Outcome::Open;
        double lifecycle = 0;
        auto timed = [&](auto &&call) {
            t.start();
            call();
            const double ns = double(t.nsecsElapsed());
            perCall.push_back(ns);
            lifecycle += ns;
        };
        timed([&] { history.taskRented(rented); });
        if (task.firstSmsAt)
            timed([&] {
                history.smsArrived(task.account, task.number, task.rentedAt, task.firstSmsAt);
            });
        if (!task.code.isEmpty())
            timed([&] {
                history.codeShown(task.account, task.number, task.rentedAt, task.code,
                                  task.firstSmsAt);
            });
        if (task.endedAt)
            timed([&] {
                history.taskEnded(task.account, task.number, task.rentedAt, task.outcome,
                                  task.endedAt);
            });
        perLifecycle.push_back(lifecycle);
    }
    const double queued = double(wall.nsecsElapsed());
    history.flush();
    const double written = double(wall.nsecsElapsed());

    const Spread call = spreadOf(perCall);
    const Spread life = spreadOf(perLifecycle);
    out << "writes on the calling thread, " << lifecycles << " task lifecycles (" << perCall.size()
        << " calls):\n"
        << "  per call:      mean " << us(call.mean) << ", p50 " << us(call.p50) << ", p99 "
        << us(call.p99) << ", max " << us(call.max) << '\n'
        << "  per lifecycle: mean " << us(life.mean) << ", p50 " << us(life.p50) << ", p99 "
        << us(life.p99) << ", max " << us(life.max) << "   (target: < 1 ms)\n"
        << "  all queued in " << ms(queued) << ", on disk after " << ms(written) << " ("
        << QString::number(double(lifecycles) / (written / 1e9), 'f', 0)
        << " lifecycles/s by the worker)\n";
    out.flush();
}

void benchReads(const QString &path, int count, int rounds)
{
    removeDatabase(path);
    double writeNs = 0;
    {
        HistorySeed seed;
        seed.count = count;
        seed.days = 90;
        seed.endMs = 1'800'000'000'000;
        const QList<HistoryTask> tasks = seededHistory(seed);
        QElapsedTimer t;
        t.start();
        TaskHistory history(path);
        writeHistory(history, tasks);
        history.flush();
        writeNs = double(t.nsecsElapsed());
    }
    // Closed: the write-ahead log is in the file now.
    out << "\n"
        << count << " tasks written (90 days) in " << ms(writeNs) << ", file "
        << QString::number(double(QFile(path).size()) / 1e6, 'f', 1) << " MB\n";
    TaskHistory history(path); // a fresh open, as when the client starts
    history.flush();
    HistoryFilter onePid;
    onePid.pid = QStringLiteral("1001");
    for (const auto &[name, filter] :
         {std::pair{"all tasks", HistoryFilter{}}, std::pair{"one project", onePid}}) {
        std::vector<double> query, figures, total;
        qsizetype rows = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            const QList<HistoryTask> tasks = history.queryNow(filter);
            const double q = double(t.nsecsElapsed());
            const HistoryFigures f = computeFigures(tasks);
            const double all = double(t.nsecsElapsed());
            rows = tasks.size();
            query.push_back(q);
            figures.push_back(all - q);
            total.push_back(all);
            if (f.rented != rows)
                qFatal("figures of %lld tasks count %d", qlonglong(rows), f.rented);
        }
        const Spread sq = spreadOf(query), sf = spreadOf(figures), st = spreadOf(total);
        out << name << " (" << rows << " rows), " << rounds << " rounds, first / median / max:\n"
            << "  queryNow        " << ms(query[0]) << " / " << ms(sq.p50) << " / " << ms(sq.max)
            << '\n'
            << "  computeFigures  " << ms(figures[0]) << " / " << ms(sf.p50) << " / " << ms(sf.max)
            << '\n'
            << "  both            " << ms(total[0]) << " / " << ms(st.p50) << " / " << ms(st.max)
            << "   (the page's budget, drawing included: 200 ms)\n";
        out.flush();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Costs of the local task history"));
    parser.addHelpOption();
    const QCommandLineOption lifecyclesOpt(QStringLiteral("lifecycles"),
                                           QStringLiteral("Task lifecycles written."),
                                           QStringLiteral("N"), QStringLiteral("10000"));
    const QCommandLineOption tasksOpt(QStringLiteral("tasks"),
                                      QStringLiteral("Tasks in the history that is read."),
                                      QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption roundsOpt(QStringLiteral("rounds"), QStringLiteral("Reads timed."),
                                       QStringLiteral("R"), QStringLiteral("5"));
    const QCommandLineOption dirOpt(QStringLiteral("dir"),
                                    QStringLiteral("Directory for the database (default: a "
                                                   "temporary one)."),
                                    QStringLiteral("DIR"));
    parser.addOptions({lifecyclesOpt, tasksOpt, roundsOpt, dirOpt});
    parser.process(app);
    QTemporaryDir temp;
    const QString dir = parser.isSet(dirOpt) ? parser.value(dirOpt) : temp.path();
    const QString path = dir + QStringLiteral("/history.sqlite");
    benchWrites(path, qMax(1, parser.value(lifecyclesOpt).toInt()));
    benchReads(path, qMax(1, parser.value(tasksOpt).toInt()),
               qMax(1, parser.value(roundsOpt).toInt()));
    removeDatabase(path);
    return 0;
}
