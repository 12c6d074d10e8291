// bench_taskpoll: how well many number task frames poll for their SMS at once.
//
// For each frame count N it logs in to the stand-in service, creates N task
// frames on numbers that are not rented (the service answers "no such task"
// at once, so every frame keeps polling), lets them poll for a while and
// prints what a user would feel: the polls achieved against the N per interval
// wanted, how many polls went out on time, how late the main thread's timers
// ran, and the client's CPU per poll and memory. The same N tasks then run
// without any widget (NumberTask alone), so the cost of the frames can be told
// apart from that of the task logic; and a bare keep-alive HTTP loop sends the
// same requests at the same rate, so the tasks' overhead can be told apart
// from the cost of HTTP itself.
//
// It only ever talks to a service on this machine (loopback), and every phase
// is bounded in time; a watchdog ends the run should anything hang.

#include "core/service/BackgroundRequest.h"
#include "core/service/ServiceClient.h"
#include "core/service/ServiceRecords.h"
#include "core/settings/ClientSettings.h"
#include "core/tasks/NumberTask.h"
#include "gui/shell/MainWindow.h"
#include "gui/tasks/NumberTaskFrame.h"

#include "SimProcess.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#ifndef CORVENA_SIM_EXE
#define CORVENA_SIM_EXE "corvena-sim"
#endif

namespace {

// ---- clocks, CPU and memory ------------------------------------------------

QElapsedTimer g_clock;

qint64 nowNs()
{
    return g_clock.nsecsElapsed();
}

// User + system CPU of this process (all its threads), microseconds.
qint64 selfCpuUs()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return qint64(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000 + ru.ru_utime.tv_usec +
           ru.ru_stime.tv_usec;
}

qint64 peakRssKb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss; // kilobytes on Linux
}

// Bytes the process holds on the main heap. Unlike RSS it does not depend on
// whether memory freed by an earlier run is reused.
qint64 heapInUseBytes()
{
    return qint64(mallinfo2().uordblks);
}

qint64 currentRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// User + system CPU of another process, microseconds; -1 when unknown.
qint64 processCpuUs(qint64 pid)
{
    if (pid <= 0)
        return -1;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray all = f.readAll();
    // The command name may hold spaces; the fields proper start after ")".
    const qsizetype close = all.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = all.mid(close + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 here.
    if (fields.size() < 13)
        return -1;
    const qint64 ticks = fields[11].toLongLong() + fields[12].toLongLong();
    return ticks * 1000000 / sysconf(_SC_CLK_TCK);
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The measured windows of the frames and of the bare tasks, functions of their
// own so that a profiler can be told to collect inside one only
// (callgrind --toggle-collect).
__attribute__((noinline)) void framesWindow(int ms)
{
    runFor(ms);
}
__attribute__((noinline)) void tasksWindow(int ms)
{
    runFor(ms);
}

// Value at fraction q of sorted samples (nearest rank).
template <class T> T percentile(const std::vector<T> &sorted, double q)
{
    if (sorted.empty())
        return T{};
    const size_t i = std::min(sorted.size() - 1, size_t(std::ceil(q * double(sorted.size())) - 1));
    return sorted[i];
}

// ---- main-thread lag -------------------------------------------------------

// A precise timer re-armed at every tick; how late each tick came is how long
// the main thread was kept from its events.
class LagProbe : public QObject {
public:
    explicit LagProbe(int periodMs) : m_periodMs(periodMs)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 t = nowNs();
            m_lateUs.push_back((t - m_dueNs) / 1000);
            m_dueNs = t + qint64(m_periodMs) * 1000000;
            m_timer.start(m_periodMs);
        });
    }
    void start()
    {
        m_lateUs.clear();
        m_dueNs = nowNs() + qint64(m_periodMs) * 1000000;
        m_timer.start(m_periodMs);
    }
    void stop() { m_timer.stop(); }
    std::vector<qint64> sortedLateUs() const
    {
        std::vector<qint64> v = m_lateUs;
        std::sort(v.begin(), v.end());
        return v;
    }

private:
    int m_periodMs;
    QTimer m_timer;
    qint64 m_dueNs = 0;
    std::vector<qint64> m_lateUs;
};

// ---- the stand-in service --------------------------------------------------

// corvena-sim as a process of its own, so that its CPU is not the client's.
bool isLoopbackHost(const QString &hostPort)
{
    QString host = hostPort;
    if (host.startsWith(QLatin1Char('['))) {
        host = host.mid(1, host.indexOf(QLatin1Char(']')) - 1);
    } else if (host.count(QLatin1Char(':')) == 1) {
        host = host.section(QLatin1Char(':'), 0, 0);
    }
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress a(host);
    return !a.isNull() && a.isLoopback();
}

// ---- one measured run ------------------------------------------------------

struct Settings {
    int latencyMs = 0; // the service's reply delay in this run
    int seconds = 20;
    int intervalMs = 1000;
    int lagPeriodMs = 5;
    qint64 simPid = 0;
    double idleCpuUsPerS = 0;               // the process with only the lag probe running
    std::optional<Qt::TimerType> pollTimer; // experiment: force the poll timers' type
};

struct Result {
    int frames = 0;         // N: frames, or tasks without a frame
    bool withFrames = true; // false: NumberTasks without any widget
    int latencyMs = 0;
    double createMs = 0, polishMs = 0;
    qint64 rssBeforeKb = 0, rssFramesKb = 0, peakKb = 0;
    qint64 heapBeforeB = 0, heapTasksB = 0; // heap in use before and after creating them
    qint64 polls = 0;                       // GetMsg replies handled inside the window
    double pollsPerSec = 0, targetPerSec = 0;
    qint64 judged = 0, onTime = 0;   // polls that followed a reply of the same frame
    std::vector<qint64> lagUs;       // sorted
    std::vector<qint64> pollDelayUs; // poll time - previous reply - interval, sorted
    std::vector<qint64> rttUs;       // tick to reply, sorted
    qint64 stopped = 0;              // frames whose polling stopped (failed reply)
    qint64 maxTicks10ms = 0;         // most polls sent within any 10 ms
    qint64 cpuUs = 0;
    qint64 simCpuUs = -1;
    double windowS = 0, bareWindowS = 0;
    // bare client
    qint64 bareDone = 0, bareFailed = 0;
    double barePerSec = 0;
    qint64 bareCpuUs = 0;
    qint64 bareSimCpuUs = -1;
    std::vector<qint64> bareLagUs;
    // wrk, the same request from a C load generator
    qint64 wrkRequests = 0;
    qint64 wrkCpuUs = -1;
};

// CPU of a window less what the process spends with nothing but the lag probe.
qint64 netCpuUs(qint64 cpuUs, qint64 windowNs, const Settings &s)
{
    return std::max<qint64>(0, cpuUs - qint64(s.idleCpuUsPerS * double(windowNs) / 1e9));
}

// What the process costs idle with the lag probe ticking, per second.
double measureIdle(const Settings &s, int seconds)
{
    LagProbe probe(s.lagPeriodMs);
    const qint64 cpu0 = selfCpuUs();
    const qint64 t0 = nowNs();
    probe.start();
    runFor(seconds * 1000);
    probe.stop();
    return double(selfCpuUs() - cpu0) / (double(nowNs() - t0) / 1e9);
}

QByteArray getMsgBody(const QString &number)
{
    SmsPollParams p;
    p.o = QStringLiteral("1");
    p.pid = QStringLiteral("1001");
    p.number = number;
    return recordToJson(p).toUtf8();
}

// Numbers of a city the service does not have: never rented, so GetMsg
// answers "no such task" (-3) and the frame goes on polling.
QString benchNumber(int i)
{
    return QStringLiteral("1389999%1").arg(i, 4, 10, QLatin1Char('0'));
}

const char *kindName(const Result &r)
{
    return r.withFrames ? "frames" : "tasks";
}

// N tasks polling: each in a task frame (r.withFrames), as the get-code page
// holds them, or NumberTasks alone without any widget. The frames are created
// one after the other; the bare tasks are spread over `spreadMs`, so that
// their polls fall due as spread out as the frames' did and not all at once.
void measureTasks(int n, const Settings &s, Result &r, double spreadMs = 0)
{
    struct Track {
        qint64 lastReplyNs = -1;
        qint64 tickNs = -1;
        qint64 firstInWindowNs = -1; // first and last reply inside the window
        qint64 lastInWindowNs = -1;
        qint64 inWindow = 0; // replies inside the window
    };
    std::vector<Track> track(static_cast<size_t>(n));
    bool inWindow = false;
    const qint64 intervalNs = qint64(s.intervalMs) * 1000000;
    const qint64 slackNs = 100 * 1000000LL;
    std::vector<qint64> pollDelay, rtt, ticks;

    r.rssBeforeKb = currentRssKb();
    r.heapBeforeB = heapInUseBytes();
    const qint64 created0 = nowNs();
    std::unique_ptr<QObject> owner;
    QVBoxLayout *layout = nullptr;
    if (r.withFrames) {
        auto *container = new QWidget; // hidden, as a page's task area that is not on screen
        layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        owner.reset(container);
    } else {
        owner = std::make_unique<QObject>();
    }
    const auto session = [] { return SessionInfo{serviceBaseUrl, {}, {}, sessionCookie}; };
    auto create = [&](int i) {
        NumberTask *task = nullptr;
        if (r.withFrames) {
            auto *f = new NumberTaskFrame(static_cast<QWidget *>(owner.get()));
            f->setProjectType(0);
            f->setNumber(benchNumber(i));
            f->setProjectName(QStringLiteral("淘宝网"));
            f->setObjectName(QStringLiteral("task%1").arg(i + 1));
            layout->addWidget(f);
            task = f->task();
        } else {
            task = new NumberTask(owner.get());
            task->setProjectType(0);
            task->setNumber(benchNumber(i));
        }
        task->projectId = QStringLiteral("1001");
        task->setSession(session);
        QTimer *pollTimer = task->findChild<QTimer *>(QStringLiteral("pollTimer"));
        if (s.pollTimer) // takes effect from the timer's next start
            pollTimer->setTimerType(*s.pollTimer);
        // Connected after the task's own handler: the poll has gone out.
        QObject::connect(pollTimer, &QTimer::timeout, owner.get(), [&, i] {
            const qint64 t = nowNs();
            Track &tr = track[size_t(i)];
            tr.tickNs = t;
            if (inWindow)
                ticks.push_back(t);
            if (inWindow && tr.lastReplyNs >= 0) {
                ++r.judged;
                const qint64 since = t - tr.lastReplyNs;
                if (since <= intervalNs + slackNs)
                    ++r.onTime;
                pollDelay.push_back((since - intervalNs) / 1000);
            }
        });
        QObject::connect(task, &NumberTask::replyHandled, owner.get(),
                         [&, i, pollTimer](const QString &method) {
                             if (method != QLatin1String("GetMsg"))
                                 return;
                             const qint64 t = nowNs();
                             Track &tr = track[size_t(i)];
                             if (inWindow) {
                                 ++r.polls;
                                 if (tr.inWindow++ == 0)
                                     tr.firstInWindowNs = t;
                                 tr.lastInWindowNs = t;
                                 if (tr.tickNs >= 0)
                                     rtt.push_back((t - tr.tickNs) / 1000);
                                 if (!pollTimer->isActive())
                                     ++r.stopped;
                             }
                             tr.lastReplyNs = t;
                         });
    };
    if (r.withFrames || spreadMs <= 0) {
        for (int i = 0; i < n; ++i)
            create(i);
        r.createMs = double(nowNs() - created0) / 1e6;
    } else {
        qint64 busyNs = 0;
        int made = 0;
        QEventLoop loop;
        QTimer pace;
        pace.setTimerType(Qt::PreciseTimer);
        auto step = [&] {
            const double elapsedMs = double(nowNs() - created0) / 1e6;
            const int due = std::min(n, int(elapsedMs / spreadMs * n) + 1);
            const qint64 b0 = nowNs();
            while (made < due)
                create(made++);
            busyNs += nowNs() - b0;
            if (made == n)
                loop.quit();
        };
        QObject::connect(&pace, &QTimer::timeout, &loop, step);
        step();
        if (made < n) {
            pace.start(1);
            loop.exec();
        }
        r.createMs = double(busyNs) / 1e6; // the work, not the spread
    }
    // New widgets are polished (style sheets applied) at the event loop's
    // next pass; that pass holds up the window as well.
    const qint64 polish0 = nowNs();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
    r.polishMs = double(nowNs() - polish0) / 1e6;
    r.rssFramesKb = currentRssKb();
    r.heapTasksB = heapInUseBytes();

    // The first poll of each frame falls one interval after its creation;
    // the window opens then.
    runFor(s.intervalMs);
    LagProbe probe(s.lagPeriodMs);
    const qint64 cpu0 = selfCpuUs();
    const qint64 sim0 = processCpuUs(s.simPid);
    const qint64 t0 = nowNs();
    inWindow = true;
    probe.start();
    if (r.withFrames)
        framesWindow(s.seconds * 1000);
    else
        tasksWindow(s.seconds * 1000);
    inWindow = false;
    probe.stop();
    const qint64 t1 = nowNs();
    r.cpuUs = netCpuUs(selfCpuUs() - cpu0, t1 - t0, s);
    const qint64 sim1 = processCpuUs(s.simPid);
    r.simCpuUs = (sim0 >= 0 && sim1 >= 0) ? sim1 - sim0 : -1;
    r.peakKb = peakRssKb();

    r.windowS = double(t1 - t0) / 1e9;
    // Each frame's own rate from its first to its last reply in the window,
    // summed: free of the rounding a whole-window count has when a frame
    // makes only a few polls in it.
    double rate = 0;
    bool perFrame = false;
    for (const Track &tr : track) {
        if (tr.inWindow >= 2 && tr.lastInWindowNs > tr.firstInWindowNs) {
            rate += double(tr.inWindow - 1) * 1e9 / double(tr.lastInWindowNs - tr.firstInWindowNs);
            perFrame = true;
        }
    }
    r.pollsPerSec = perFrame ? rate : double(r.polls) / r.windowS;
    r.targetPerSec = double(n) * 1000.0 / s.intervalMs;
    r.lagUs = probe.sortedLateUs();
    std::sort(pollDelay.begin(), pollDelay.end());
    std::sort(rtt.begin(), rtt.end());
    r.pollDelayUs = std::move(pollDelay);
    // How bunched the polls are: the most that fell due within 10 ms.
    for (size_t a = 0, b = 0; b < ticks.size(); ++b) {
        while (ticks[b] - ticks[a] >= 10000000)
            ++a;
        r.maxTicks10ms = std::max<qint64>(r.maxTicks10ms, qint64(b - a + 1));
    }
    r.rttUs = std::move(rtt);

    // Tasks going away detach from their requests; let those finish.
    owner.reset();
    runFor(1000);
}

// The same GetMsg requests from a plain QNetworkAccessManager loop at a fixed
// rate: what the HTTP exchange alone costs.
void measureBare(int n, double perSec, const Settings &s, Result &r)
{
    std::vector<QByteArray> bodies;
    bodies.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        bodies.push_back(getMsgBody(benchNumber(i)));
    const QUrl url(serviceBaseUrl + QStringLiteral("WebService.asmx/GetMsg"));
    const QByteArray cookie = sessionCookie.toUtf8();

    auto nam = std::make_unique<QNetworkAccessManager>();
    bool inWindow = false;
    qint64 sent = 0;
    auto send = [&] {
        QNetworkRequest req(url);
        req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        req.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/json;charset=utf-8"));
        if (!cookie.isEmpty())
            req.setRawHeader("Cookie", cookie);
        QNetworkReply *reply = nam->post(req, bodies[size_t(sent % n)]);
        ++sent;
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
            reply->readAll();
            if (inWindow) {
                if (reply->error() == QNetworkReply::NoError)
                    ++r.bareDone;
                else
                    ++r.bareFailed;
            }
            reply->deleteLater();
        });
    };

    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    qint64 start = 0;
    QObject::connect(&pace, &QTimer::timeout, &pace, [&] {
        const qint64 due = qint64(double(nowNs() - start) / 1e9 * perSec);
        while (sent < due)
            send();
    });

    LagProbe probe(s.lagPeriodMs);
    const qint64 cpu0 = selfCpuUs();
    const qint64 sim0 = processCpuUs(s.simPid);
    start = nowNs();
    inWindow = true;
    pace.start(2);
    probe.start();
    runFor(s.seconds * 1000);
    inWindow = false;
    probe.stop();
    pace.stop();
    const qint64 t1 = nowNs();
    r.bareCpuUs = netCpuUs(selfCpuUs() - cpu0, t1 - start, s);
    const qint64 sim1 = processCpuUs(s.simPid);
    r.bareSimCpuUs = (sim0 >= 0 && sim1 >= 0) ? sim1 - sim0 : -1;
    r.bareWindowS = double(t1 - start) / 1e9;
    r.barePerSec = double(r.bareDone) / r.bareWindowS;
    r.bareLagUs = probe.sortedLateUs();
    runFor(1000);
    nam.reset();
}

// wrk posting the same GetMsg request (same URL, headers and Cookie) over
// kept-alive connections: the CPU a lean C load generator spends per request.
void measureWrk(int seconds, Result &r)
{
    const QString wrk = QStandardPaths::findExecutable(QStringLiteral("wrk"));
    if (wrk.isEmpty())
        return;
    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/bench_taskpoll_XXXXXX.lua"));
    if (!script.open())
        return;
    const QByteArray lua = "wrk.method = \"POST\"\n"
                           "wrk.body = [[" +
                           getMsgBody(benchNumber(0)) +
                           "]]\n"
                           "wrk.headers[\"Content-Type\"] = \"application/json;charset=utf-8\"\n"
                           "wrk.headers[\"Cookie\"] = [[" +
                           sessionCookie.toUtf8() + "]]\n";
    script.write(lua);
    script.flush();

    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    QProcess proc;
    proc.setProgram(wrk);
    proc.setArguments({QStringLiteral("-t1"), QStringLiteral("-c32"),
                       QStringLiteral("-d%1s").arg(seconds), QStringLiteral("-s"),
                       script.fileName(),
                       serviceBaseUrl + QStringLiteral("WebService.asmx/GetMsg")});
    proc.start();
    if (!proc.waitForFinished((seconds + 30) * 1000)) {
        proc.kill();
        proc.waitForFinished(3000);
        return;
    }
    getrusage(RUSAGE_CHILDREN, &after);
    auto us = [](const timeval &t) { return qint64(t.tv_sec) * 1000000 + t.tv_usec; };
    r.wrkCpuUs =
        us(after.ru_utime) + us(after.ru_stime) - us(before.ru_utime) - us(before.ru_stime);
    const QByteArray out = proc.readAllStandardOutput();
    static const QRegularExpression done(QStringLiteral("(\\d+) requests in"));
    const auto m = done.match(QString::fromUtf8(out));
    r.wrkRequests = m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// One GetMsg through the bare path, to show what the frames are answered.
QString probeReply()
{
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(serviceBaseUrl + QStringLiteral("WebService.asmx/GetMsg")));
    req.setHeader(QNetworkRequest::ContentTypeHeader,
                  QByteArrayLiteral("application/json;charset=utf-8"));
    req.setRawHeader("Cookie", sessionCookie.toUtf8());
    QNetworkReply *reply = nam.post(req, getMsgBody(benchNumber(0)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    const QString text =
        reply->isFinished() ? QString::fromUtf8(reply->readAll()) : QStringLiteral("(no reply)");
    delete reply;
    return text;
}

double ms(qint64 us)
{
    return double(us) / 1000.0;
}

void printHeader(const Settings &s, const QString &host, bool ownSim)
{
    std::printf(
        "bench_taskpoll: SMS polling of number task frames (NumberTaskFrame) and of the tasks "
        "alone "
        "(NumberTask)\n"
        "  service: %s (%s), demo account, tasks on numbers that are not rented (GetMsg -> -3)\n"
        "  each N: frames  N task frames in one hidden container;\n"
        "          tasks   N NumberTasks without any widget, created over the time the frames "
        "took\n"
        "                  (one interval with --tasks-only) so their polls are spread alike; what\n"
        "                  the frames cost on top shows in \"frames against tasks\" at the end;\n"
        "          poll interval %d ms (GetCodeTime 1 x scale %.3f)%s;\n"
        "          measured for %d s from one interval after the tasks were created (their first "
        "polls)\n"
        "  polls/s   GetMsg replies handled per second (each frame's rate between its first and\n"
        "            last reply in the window, summed), against the N/interval wanted\n"
        "  on time   polls sent within interval + 100 ms of the same frame's previous reply\n"
        "  lag       lateness of a %d ms precise timer on the main thread (p50 / p99 / max)\n"
        "  CPU/poll  getrusage(RUSAGE_SELF) user+sys over the window (all threads), less the idle\n"
        "            cost with only the lag probe ticking (%.0f us/s, measured first), / polls\n"
        "  RSS       VmRSS after creating the tasks; peak = ru_maxrss so far in the run\n"
        "  bare      a plain QNetworkAccessManager loop posting the same GetMsg bodies (same "
        "URL,\n"
        "            headers and Cookie, keep-alive) at the frames' achieved rate for as long\n"
        "            (once per N, shown on both rows); ratio = CPU per poll / bare CPU per "
        "request\n\n",
        qPrintable(host), ownSim ? "corvena-sim started by this run" : "given with --host",
        s.intervalMs, s.intervalMs / 1000.0,
        !s.pollTimer                       ? ""
        : *s.pollTimer == Qt::PreciseTimer ? ", poll timers forced to Qt::PreciseTimer"
                                           : ", poll timers forced to Qt::CoarseTimer",
        s.seconds, s.lagPeriodMs, s.idleCpuUsPerS);
    std::fflush(stdout);
}

void printTable(const std::vector<Result> &results)
{
    std::printf("%7s | %6s | %6s | %17s | %7s | %21s | %8s | %8s | %8s | %8s | %8s | %5s\n",
                "latency", "kind", "N", "polls/s (wanted)", "on time", "lag ms p50/p99/max",
                "CPU us", "RSS MB", "peak MB", "bare r/s", "bare us", "ratio");
    std::printf("%7s | %6s | %6s | %17s | %7s | %21s | %8s | %8s | %8s | %8s | %8s | %5s\n", "ms",
                "", "", "", "", "", "per poll", "tasks", "", "", "per req", "");
    for (const Result &r : results) {
        const double cpuPerPoll = r.polls ? double(r.cpuUs) / double(r.polls) : 0;
        const double barePerReq = r.bareDone ? double(r.bareCpuUs) / double(r.bareDone) : 0;
        const double onTime = r.judged ? 100.0 * double(r.onTime) / double(r.judged) : 0;
        char lag[64];
        std::snprintf(lag, sizeof lag, "%.2f / %.2f / %.1f", ms(percentile(r.lagUs, 0.5)),
                      ms(percentile(r.lagUs, 0.99)), ms(r.lagUs.empty() ? 0 : r.lagUs.back()));
        char polls[64];
        std::snprintf(polls, sizeof polls, "%.1f (%.0f)", r.pollsPerSec, r.targetPerSec);
        std::printf("%7d | %6s | %6d | %17s | %6.1f%% | %21s | %8.1f | %8.1f | %8.1f | %8.1f | "
                    "%8.1f | %5.2f\n",
                    r.latencyMs, kindName(r), r.frames, polls, onTime, lag, cpuPerPoll,
                    double(r.rssFramesKb) / 1024.0, double(r.peakKb) / 1024.0, r.barePerSec,
                    barePerReq, barePerReq > 0 ? cpuPerPoll / barePerReq : 0.0);
    }
    std::printf("\ndetails\n");
    std::printf("%6s | %6s | %16s | %8s | %8s | %6s | %19s | %19s | %13s | %14s | %7s | %14s | "
                "%17s\n",
                "kind", "N", "create+polish ms", "KB/task", "polls", "late", "poll delay ms p50/99",
                "RTT ms p50/p99", "max in 10 ms", "failed fr/bare", "CPU %", "bare lag p99 ms",
                "sim CPU fr/bare");
    for (const Result &r : results) {
        const double window = r.windowS;
        char delay[64], rtt[64], sim[64];
        std::snprintf(delay, sizeof delay, "%.1f / %.1f", ms(percentile(r.pollDelayUs, 0.5)),
                      ms(percentile(r.pollDelayUs, 0.99)));
        std::snprintf(rtt, sizeof rtt, "%.2f / %.2f", ms(percentile(r.rttUs, 0.5)),
                      ms(percentile(r.rttUs, 0.99)));
        if (r.simCpuUs >= 0 && r.bareSimCpuUs >= 0)
            std::snprintf(sim, sizeof sim, "%.1f%% / %.1f%%",
                          100.0 * double(r.simCpuUs) / 1e6 / r.windowS,
                          100.0 * double(r.bareSimCpuUs) / 1e6 / r.bareWindowS);
        else
            std::snprintf(sim, sizeof sim, "n/a");
        char burst[64];
        std::snprintf(burst, sizeof burst, "%lld (%.1f)", (long long)r.maxTicks10ms,
                      r.targetPerSec / 100.0);
        char create[64], failed[64];
        std::snprintf(create, sizeof create, "%.0f + %.0f", r.createMs, r.polishMs);
        std::snprintf(failed, sizeof failed, "%lld / %lld", (long long)r.stopped,
                      (long long)r.bareFailed);
        std::printf("%6s | %6d | %16s | %8.1f | %8lld | %6lld | %19s | %19s | %13s | %14s | "
                    "%6.1f%% | %14.2f | %17s\n",
                    kindName(r), r.frames, create,
                    r.frames ? double(r.rssFramesKb - r.rssBeforeKb) / r.frames : 0.0,
                    (long long)r.polls, (long long)(r.judged - r.onTime), delay, rtt, burst, failed,
                    window > 0 ? 100.0 * double(r.cpuUs) / 1e6 / window : 0.0,
                    ms(percentile(r.bareLagUs, 0.99)), sim);
    }
    std::printf("  create+polish ms: time to build the N frames or tasks + the event-loop pass "
                "that polishes them;\n"
                "  KB/task: RSS growth over them, per frame or task; late: polls judged late;\n"
                "  poll delay: poll time - previous reply - interval; RTT: poll tick to reply "
                "handled;\n"
                "  max in 10 ms: most polls sent within any 10 ms (evenly spread: the figure in "
                "brackets);\n"
                "  failed: replies after which a task stopped polling (failed request) / bare "
                "requests that failed;\n"
                "  CPU %%: the client's CPU in the window, in %% of one core;\n"
                "  sim CPU: the stand-in's CPU during the frames' or tasks' / bare windows, when "
                "this run started it\n");
    std::fflush(stdout);
}

// Against what a user can get at all: a frame polls once per interval plus
// round trip, so N frames can make at most N / (interval + RTT) polls a second.
void printTargets(const std::vector<Result> &results, int intervalMs)
{
    std::printf("\nagainst the targets (achievable = N / (interval + latency); wrk: -t1 -c32, "
                "same request)\n");
    std::printf("%7s | %6s | %6s | %9s | %10s | %11s | %12s | %8s | %8s | %8s | %10s\n", "latency",
                "kind", "N", "polls/s", "achievable", "% of it", "lag p99 ms", "CPU us", "wrk us",
                "ratio", "bare ratio");
    std::printf("%7s | %6s | %6s | %9s | %10s | %11s | %12s | %8s | %8s | %8s | %10s\n", "ms", "",
                "", "", "", "(target)", "(<= 16)", "per poll", "per req", "(<= 8)", "");
    for (const Result &r : results) {
        const double achievable = double(r.frames) * 1000.0 / double(intervalMs + r.latencyMs);
        const double share = achievable > 0 ? 100.0 * r.pollsPerSec / achievable : 0;
        const bool targeted = r.withFrames && ((r.frames == 100 && r.latencyMs == 200) ||
                                               (r.frames == 1000 && r.latencyMs == 50));
        char shareText[32];
        std::snprintf(shareText, sizeof shareText, targeted ? "%.1f%% (95)" : "%.1f%%", share);
        const double cpuPerPoll = r.polls ? double(r.cpuUs) / double(r.polls) : 0;
        const double wrkPerReq =
            r.wrkRequests > 0 && r.wrkCpuUs >= 0 ? double(r.wrkCpuUs) / double(r.wrkRequests) : 0;
        const double barePerReq = r.bareDone ? double(r.bareCpuUs) / double(r.bareDone) : 0;
        std::printf("%7d | %6s | %6d | %9.1f | %10.1f | %11s | %12.2f | %8.1f | %8.1f | %8.2f | "
                    "%10.2f\n",
                    r.latencyMs, kindName(r), r.frames, r.pollsPerSec, achievable, shareText,
                    ms(percentile(r.lagUs, 0.99)), cpuPerPoll, wrkPerReq,
                    wrkPerReq > 0 ? cpuPerPoll / wrkPerReq : 0.0,
                    barePerReq > 0 ? cpuPerPoll / barePerReq : 0.0);
    }
    std::fflush(stdout);
}

// What the frames cost on top of the task logic: each frames row against the
// tasks row of the same N and latency.
void printFrameCost(const std::vector<Result> &results)
{
    bool header = false;
    for (const Result &fr : results) {
        if (!fr.withFrames)
            continue;
        const auto tr = std::find_if(results.begin(), results.end(), [&](const Result &r) {
            return !r.withFrames && r.frames == fr.frames && r.latencyMs == fr.latencyMs;
        });
        if (tr == results.end())
            continue;
        if (!header) {
            std::printf("\nframes against tasks (the same N tasks without any widget)\n");
            std::printf("%7s | %6s | %23s | %19s | %19s | %23s | %23s\n", "latency", "N",
                        "CPU us/poll fr / tasks", "frames' share CPU", "heap KB fr / task",
                        "create ms fr / tasks", "lag p99 ms fr / tasks");
            header = true;
        }
        const double frCpu = fr.polls ? double(fr.cpuUs) / double(fr.polls) : 0;
        const double taskCpu = tr->polls ? double(tr->cpuUs) / double(tr->polls) : 0;
        const double frKb = double(fr.heapTasksB - fr.heapBeforeB) / 1024.0 / fr.frames;
        const double taskKb = double(tr->heapTasksB - tr->heapBeforeB) / 1024.0 / tr->frames;
        char cpu[64], share[64], kb[64], create[64], lag[64];
        std::snprintf(cpu, sizeof cpu, "%.1f / %.1f", frCpu, taskCpu);
        std::snprintf(share, sizeof share, "%.1f us (%.0f%%)", frCpu - taskCpu,
                      frCpu > 0 ? 100.0 * (frCpu - taskCpu) / frCpu : 0.0);
        std::snprintf(kb, sizeof kb, "%.1f / %.1f", frKb, taskKb);
        std::snprintf(create, sizeof create, "%.0f / %.0f", fr.createMs + fr.polishMs,
                      tr->createMs + tr->polishMs);
        std::snprintf(lag, sizeof lag, "%.2f / %.2f", ms(percentile(fr.lagUs, 0.99)),
                      ms(percentile(tr->lagUs, 0.99)));
        std::printf("%7d | %6d | %23s | %19s | %19s | %23s | %23s\n", fr.latencyMs, fr.frames, cpu,
                    share, kb, create, lag);
    }
    if (header)
        std::printf("  frames' share: CPU per poll of the frames less that of the tasks alone, and "
                    "its part of the frames' figure;\n"
                    "  heap KB: main-heap bytes in use (mallinfo2) after creating them, per frame "
                    "or task; create: create + polish\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bench_taskpoll"));
    g_clock.start();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures the SMS polling of many number task frames, and of the same "
                       "tasks without any widget."));
    parser.addHelpOption();
    QCommandLineOption framesOpt(
        QStringLiteral("frames"),
        QStringLiteral("Frame counts, comma-separated (default 10,100,1000)."), QStringLiteral("N"),
        QStringLiteral("10,100,1000"));
    QCommandLineOption secondsOpt(
        QStringLiteral("seconds"),
        QStringLiteral("Polling time per frame count (default 20, 1..240)."), QStringLiteral("S"),
        QStringLiteral("20"));
    QCommandLineOption intervalOpt(QStringLiteral("interval-ms"),
                                   QStringLiteral("Poll interval in ms (default 1000)."),
                                   QStringLiteral("MS"), QStringLiteral("1000"));
    QCommandLineOption hostOpt(QStringLiteral("host"),
                               QStringLiteral("A running stand-in on this machine (host:port)."),
                               QStringLiteral("host:port"));
    QCommandLineOption simOpt(QStringLiteral("sim"),
                              QStringLiteral("The corvena-sim executable to start."),
                              QStringLiteral("path"), QStringLiteral(CORVENA_SIM_EXE));
    QCommandLineOption pollTimerOpt(
        QStringLiteral("poll-timer"),
        QStringLiteral(
            "Experiment: force the type of the frames' poll timers (coarse or precise)."),
        QStringLiteral("type"));
    QCommandLineOption framesOnlyOpt(
        QStringLiteral("frames-only"),
        QStringLiteral("Only the frames: no tasks without frames, no bare HTTP loop (for profiling "
                       "the frames alone)."));
    QCommandLineOption tasksOnlyOpt(
        QStringLiteral("tasks-only"),
        QStringLiteral("Only the tasks without any widget: no frames, no bare HTTP loop (for "
                       "profiling the task logic alone)."));
    QCommandLineOption latencyOpt(
        QStringLiteral("latency"),
        QStringLiteral("Reply delays of the started stand-in in ms, comma-separated (default 0); "
                       "each starts a stand-in of its own."),
        QStringLiteral("MS"), QStringLiteral("0"));
    parser.addOptions({framesOpt, secondsOpt, intervalOpt, hostOpt, simOpt, pollTimerOpt,
                       framesOnlyOpt, tasksOnlyOpt, latencyOpt});
    parser.process(app);
    const bool framesOnly = parser.isSet(framesOnlyOpt);
    const bool tasksOnly = parser.isSet(tasksOnlyOpt);
    if (framesOnly && tasksOnly) {
        std::fprintf(stderr, "bench_taskpoll: --frames-only and --tasks-only exclude each other\n");
        return 2;
    }

    Settings s;
    bool ok = false;
    std::vector<int> counts;
    for (const QString &part :
         parser.value(framesOpt).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int n = part.trimmed().toInt(&ok);
        if (!ok || n < 1 || n > 10000) {
            std::fprintf(stderr, "bench_taskpoll: --frames wants counts from 1 to 10000\n");
            return 2;
        }
        counts.push_back(n);
    }
    s.seconds = parser.value(secondsOpt).toInt(&ok);
    // Under the frames' five-minute lifetime, so no task ends while measured.
    if (!ok || s.seconds < 1 || s.seconds > 240) {
        std::fprintf(stderr, "bench_taskpoll: --seconds wants 1 to 240\n");
        return 2;
    }
    s.intervalMs = parser.value(intervalOpt).toInt(&ok);
    if (!ok || s.intervalMs < 10 || s.intervalMs > 60000) {
        std::fprintf(stderr, "bench_taskpoll: --interval-ms wants 10 to 60000\n");
        return 2;
    }
    if (parser.isSet(pollTimerOpt)) {
        const QString t = parser.value(pollTimerOpt);
        if (t == QLatin1String("coarse")) {
            s.pollTimer = Qt::CoarseTimer;
        } else if (t == QLatin1String("precise")) {
            s.pollTimer = Qt::PreciseTimer;
        } else {
            std::fprintf(stderr, "bench_taskpoll: --poll-timer wants coarse or precise\n");
            return 2;
        }
    }
    // No task may reach the frames' lifetime while measured (it stops polling then).
    if (qint64(s.seconds) * 1000 + 2 * s.intervalMs + 10000 >= NumberTask::TaskLifetimeMs) {
        std::fprintf(stderr, "bench_taskpoll: --seconds plus two intervals must stay well under "
                             "the tasks' five-minute lifetime\n");
        return 2;
    }
    if (counts.empty()) {
        std::fprintf(stderr, "bench_taskpoll: no frame count given\n");
        return 2;
    }
    std::vector<int> latencies;
    for (const QString &part :
         parser.value(latencyOpt).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int l = part.trimmed().toInt(&ok);
        if (!ok || l < 0 || l > 5000) {
            std::fprintf(stderr, "bench_taskpoll: --latency wants delays from 0 to 5000 ms\n");
            return 2;
        }
        latencies.push_back(l);
    }
    if (latencies.empty())
        latencies.push_back(0);
    if (parser.isSet(hostOpt) && (latencies.size() > 1 || latencies.front() != 0)) {
        std::fprintf(stderr, "bench_taskpoll: --latency needs the stand-in this run starts\n");
        return 2;
    }

    // Every phase is bounded; this only fires if something hangs.
    const int budgetS =
        int(latencies.size() * counts.size()) * (3 * s.seconds + 2 * s.intervalMs / 1000 + 100) +
        60;
    std::unique_ptr<SimProcess> sim;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [&] {
        std::fprintf(stderr, "bench_taskpoll: gave up after %d s\n", budgetS);
        if (sim)
            sim->stop();
        std::_Exit(3);
    });
    watchdog.start(budgetS * 1000);

    clientSettings = new ClientSettings();
    clientSettings->setPollInterval(1);
    clientSettings->autoExtractCode = true;
    NumberTask::setIntervalScale(s.intervalMs / 1000.0);
    s.idleCpuUsPerS = measureIdle(s, 3);

    std::vector<Result> results;
    for (int latency : latencies) {
        QString host;
        s.latencyMs = latency;
        if (parser.isSet(hostOpt)) {
            host = parser.value(hostOpt);
            if (!isLoopbackHost(host)) {
                std::fprintf(stderr, "bench_taskpoll: --host must be on this machine (loopback)\n");
                return 2;
            }
        } else {
            sim = std::make_unique<SimProcess>();
            host = sim->start(parser.value(simOpt),
                              {QStringLiteral("--latency"), QString::number(latency)});
            if (host.isEmpty()) {
                std::fprintf(stderr, "bench_taskpoll: could not start %s\n",
                             qPrintable(parser.value(simOpt)));
                return 1;
            }
            s.simPid = sim->pid();
        }
        serviceBaseUrl = QStringLiteral("http://") + host + QLatin1Char('/');
        delete serviceClient;
        serviceClient = new ServiceClient();
        serviceClient->setHost(serviceBaseUrl);
        if (results.empty())
            printHeader(s, host, s.simPid != 0);
        std::printf("latency %d ms\n", latency);

        for (int n : counts) {
            if (!serviceClient->login(QStringLiteral("demo"), QStringLiteral("demo123"))) {
                std::fprintf(stderr, "bench_taskpoll: login failed: %s\n",
                             qPrintable(serviceClient->errorMessage));
                return 1;
            }
            sessionCookie = serviceClient->loginCookie;
            if (results.empty())
                std::printf("probe: GetMsg %s -> %s\n\n", qPrintable(benchNumber(0)),
                            qPrintable(probeReply()));
            std::fflush(stdout);
            Result fr, tr;
            fr.frames = tr.frames = n;
            fr.latencyMs = tr.latencyMs = latency;
            tr.withFrames = false;
            if (!tasksOnly) {
                std::fprintf(stderr, "bench_taskpoll: %d ms, %d frames...\n", latency, n);
                measureTasks(n, s, fr);
            }
            if (!framesOnly) {
                std::fprintf(stderr, "bench_taskpoll: %d ms, %d tasks without frames...\n", latency,
                             n);
                measureTasks(n, s, tr, tasksOnly ? s.intervalMs : fr.createMs);
            }
            if (!framesOnly && !tasksOnly) {
                // Once per N, at the frames' rate; the tasks' row shows the same.
                measureBare(n, fr.pollsPerSec, s, fr);
                measureWrk(std::min(s.seconds, 10), fr);
                tr.bareDone = fr.bareDone;
                tr.bareFailed = fr.bareFailed;
                tr.barePerSec = fr.barePerSec;
                tr.bareCpuUs = fr.bareCpuUs;
                tr.bareSimCpuUs = fr.bareSimCpuUs;
                tr.bareLagUs = fr.bareLagUs;
                tr.bareWindowS = fr.bareWindowS;
                tr.wrkRequests = fr.wrkRequests;
                tr.wrkCpuUs = fr.wrkCpuUs;
            }
            if (!tasksOnly)
                results.push_back(std::move(fr));
            if (!framesOnly)
                results.push_back(std::move(tr));
        }
        if (sim)
            sim->stop();
    }
    printTable(results);
    printTargets(results, s.intervalMs);
    printFrameCost(results);

    delete serviceClient;
    serviceClient = nullptr;
    return 0;
}
