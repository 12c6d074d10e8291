// bench_statistics: how long the statistics page takes to open on a large
// local history.
//
// It writes a made-up history of --tasks tasks (100,000 by default) within
// the page's default range, the last 30 days, into a temporary database
// (bench_history times the writes themselves). Then, --runs times, it creates the
// page, shows it and waits until the answer of its first read is drawn: the
// time from creating the page to the end of that complete paint, every chart
// and the table included. Beside it: the read of the 30 days alone and the
// figures alone, so a slow open can be told apart. The history is opened
// anew before the first run, as by a client that starts on it. Prints every
// run, and the median. The target: under 200 ms.
//
//   bench_statistics [--tasks N] [--runs N] [--cold]
//
// Run it offscreen (QT_QPA_PLATFORM=offscreen) or on a display.

#include "core/history/HistoryFigures.h"
#include "core/history/TaskHistory.h"
#include "gui/common/FirstPaint.h"
#include "gui/records/StatisticsPage.h"

#include "HistorySeed.h" // sim/: the made-up history of the demo

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption tasksOpt(QStringLiteral("tasks"), QStringLiteral("Tasks in the history."),
                                QStringLiteral("N"), QStringLiteral("100000"));
    QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Times to open the page."),
                               QStringLiteral("N"), QStringLiteral("7"));
    QCommandLineOption coldOpt(QStringLiteral("cold"),
                               QStringLiteral("Open the page as the process's first window."));
    parser.addOption(tasksOpt);
    parser.addOption(runsOpt);
    parser.addOption(coldOpt);
    parser.process(app);
    const bool coldStart = parser.isSet(coldOpt);
    const int taskCount = std::max(1, parser.value(tasksOpt).toInt());
    const int runs = std::max(1, parser.value(runsOpt).toInt());

    // Nothing may hang a measuring run.
    QTimer::singleShot(600000, [] {
        std::fprintf(stderr, "bench_statistics: gave up after 10 minutes\n");
        std::exit(2);
    });

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        TaskHistory writer(path);
        QElapsedTimer total;
        total.start();
        // Every task within the page's default range: the last 30 days, today included.
        HistorySeed seed;
        seed.count = taskCount;
        seed.days = 29;
        seed.endMs = QDateTime::currentMSecsSinceEpoch() - 60000;
        writeHistory(writer, seededHistory(seed));
        writer.flush();
        std::printf("history: %d tasks written in %.1f s\n", taskCount, ms(total) / 1000.0);
    }
    // Opened again as a client starting on it opens it; the first run is the
    // first open of the page after that start.
    TaskHistory history(path);
    // In the client the login comes between the start and the first look at
    // the page: the history is open by then (and has read its recent days
    // once). --cold leaves this out too.
    if (!coldStart)
        history.flush();
    // In the client the main window is up before the page can be asked for:
    // the first window's costs (fonts, style, the platform's surfaces) are
    // paid by then. A plain window of text pays them here; --cold leaves it out.
    if (!coldStart) {
        QLabel warm(QStringLiteral("统计 0123456789"));
        warm.resize(300, 100);
        warm.show();
        QEventLoop painted;
        afterFirstPaint(&warm, &painted, [&] { painted.quit(); });
        painted.exec();
    }

    HistoryFilter month;
    month.from = QDateTime(QDate::currentDate().addDays(-29), QTime(0, 0)).toMSecsSinceEpoch();
    month.to = QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)).toMSecsSinceEpoch();

    std::vector<double> opens, reads, figures;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        auto *page = new StatisticsPage(&history);
        page->resize(1045, 620);
        bool answered = false, exposed = false;
        QEventLoop wait;
        auto finish = [&] {
            if (answered && exposed)
                wait.quit();
        };
        QObject::connect(page, &StatisticsPage::refreshed, &wait, [&] {
            answered = true;
            finish();
        });
        page->show();
        afterFirstPaint(page, &wait, [&] {
            exposed = true;
            finish();
        });
        wait.exec();
        // What the answer changed is painted now, at once, all of it.
        page->repaint();
        opens.push_back(ms(clock));
        if (page->showsNoRecords() || page->shownFigures().rented != taskCount)
            std::fprintf(stderr, "bench_statistics: the page shows %d of %d tasks\n",
                         page->shownFigures().rented, taskCount);
        // The read and the figures alone, after the page (which reads first).
        clock.start();
        QList<HistoryTask> tasks;
        {
            QEventLoop readDone;
            history.query(month, &readDone, [&](const QList<HistoryTask> &answer) {
                tasks = answer;
                readDone.quit();
            });
            readDone.exec();
        }
        reads.push_back(ms(clock));
        clock.start();
        const HistoryFigures f = computeFigures(tasks);
        figures.push_back(ms(clock));
        if (f.rented != tasks.size())
            std::fprintf(stderr, "bench_statistics: figures cover %d of %lld tasks\n", f.rented,
                         qlonglong(tasks.size()));
        tasks.clear();

        std::printf("run %d: page open and drawn %.1f ms (read %.1f ms, figures %.1f ms)\n",
                    run + 1, opens.back(), reads.back(), figures.back());
        delete page;
        QCoreApplication::processEvents();
    }
    std::printf("first open after the history opened: page open and drawn %.1f ms (target < "
                "200 ms)\n",
                opens.front());
    const double openMedian = median(opens);
    std::printf("median of %d runs, %d tasks: page open and drawn %.1f ms (target < 200 ms); "
                "read of 30 days %.1f ms; figures %.1f ms\n",
                runs, taskCount, openMedian, median(reads), median(figures));
    return 0;
}
