// Start-up benchmark: how long the client takes from process start until its
// login window is on screen, and its resident memory at that moment, beside
// a bare Qt Widgets program showing a window with the same controls
// (bench_bare_login).
//
//   bench_start [--runs N] [--warmup N]
//
// It starts corvena-sim on a free port for the client's host check, then
// runs the two programs in turn, N times each after the warm-up runs (which
// are left out of the figures, so both start from a warm file cache). Each
// program prints one line when its window has first been exposed and painted
// (CORVENA_STARTUP_MARK, see src/app/StartupMark.h); the time is taken from
// just before the process is started to that line, and VmRSS is read from
// /proc/PID/status as soon as the line arrives. The process is then ended.
//
// The window is marked from inside the program rather than found with
// xdotool: polling the display for a new window costs its own latency and
// sees the window when it is mapped, not when its content is painted, and it
// works only on X11, while the mark works on every platform plug-in.
//
// It needs a display: it uses the environment's QT_QPA_PLATFORM and DISPLAY.
// Without a desktop, on a virtual one:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/bench_start --runs 7

#include "gui/common/StartupMark.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int StartTimeoutMs = 30000;

struct Sample {
    double ms = 0;
    double rssMb = 0;
    double cpuMs = 0;
};

struct Program {
    const char *name;
    QString path;
    QStringList args;
    std::vector<Sample> samples;
};

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_start: %s\n", qPrintable(why));
    std::exit(1);
}

double vmRssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// CPU time of all the process's threads so far (ns precision), -1 when the
// kernel keeps no scheduler statistics.
double cpuMs(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double ns = 0;
    bool any = false;
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        ns += stat.readAll().split(' ').first().toDouble();
        any = true;
    }
    return any ? ns / 1e6 : -1;
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ') : "?";
}

// One start of the program, up to its mark.
Sample startOnce(const Program &prog)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVENA_STARTUP_MARK"), QStringLiteral("1"));
    p.setProcessEnvironment(env);

    QElapsedTimer clock;
    clock.start();
    p.start(prog.path, prog.args);
    if (!p.waitForStarted(StartTimeoutMs))
        fail(QStringLiteral("cannot start %1: %2").arg(prog.path, p.errorString()));

    QByteArray out;
    while (!out.contains(StartupMarkLine)) {
        const qint64 left = StartTimeoutMs - clock.elapsed();
        if (left <= 0 || (!p.waitForReadyRead(int(left)) && p.state() == QProcess::NotRunning)) {
            p.kill();
            p.waitForFinished();
            fail(QStringLiteral("%1 did not show its window; its messages:\n%2")
                     .arg(QLatin1String(prog.name),
                          QString::fromLocal8Bit(p.readAllStandardError())));
        }
        out += p.readAllStandardOutput();
    }
    Sample s;
    s.ms = double(clock.nsecsElapsed()) / 1e6;
    s.rssMb = vmRssMb(p.processId());
    s.cpuMs = cpuMs(p.processId());

    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
    }
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double medianOf(const Program &p, double Sample::*field)
{
    std::vector<double> v;
    for (const Sample &s : p.samples)
        v.push_back(s.*field);
    return median(v);
}

// The stand-in service on a free port; returns "127.0.0.1:PORT".
QString startService(QProcess &sim, const QString &dataDir)
{
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start(QStringLiteral(CORVENA_SIM_EXE),
              {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataDir});
    if (!sim.waitForStarted(10000))
        fail(QStringLiteral("cannot start corvena-sim: ") + sim.errorString());
    static const QRegularExpression listening(
        QStringLiteral("listening on http://([0-9.]+:\\d+)/"));
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        sim.waitForReadyRead(200);
        out += sim.readAll();
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(out));
        if (m.hasMatch())
            return m.captured(1);
        if (sim.state() == QProcess::NotRunning)
            break;
    }
    fail(QStringLiteral("corvena-sim did not report its port:\n") + QString::fromUtf8(out));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Time to the login window and memory at that moment, against a bare Qt window."));
    parser.addHelpOption();
    QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Measured starts of each."),
                               QStringLiteral("N"), QStringLiteral("7"));
    QCommandLineOption warmOpt(QStringLiteral("warmup"),
                               QStringLiteral("Starts of each left out first."),
                               QStringLiteral("N"), QStringLiteral("1"));
    parser.addOption(runsOpt);
    parser.addOption(warmOpt);
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOpt).toInt());
    const int warmup = std::max(0, parser.value(warmOpt).toInt());

    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const QString display = qEnvironmentVariable("DISPLAY");
    if (platform.isEmpty() && display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        fail(QStringLiteral("no display; run it under xvfb-run -a -s \"-screen 0 1280x800x24\" "
                            "(or set QT_QPA_PLATFORM)"));

    QTemporaryDir simData, appDir;
    if (!simData.isValid() || !appDir.isValid())
        fail(QStringLiteral("cannot make temporary directories"));
    // Not a first run: the first run would also write a desktop entry.
    QFile cfg(appDir.filePath(QStringLiteral("client.cfg")));
    if (!cfg.open(QIODevice::WriteOnly) || cfg.write("[config]\r\nfirst=1\r\n") < 0)
        fail(QStringLiteral("cannot write client.cfg"));
    cfg.close();

    QProcess sim;
    const QString host = startService(sim, simData.path());

    Program client{"client",
                   QStringLiteral(CORVENA_EXE),
                   {QStringLiteral("--hosts"), host, QStringLiteral("--appdir"), appDir.path()},
                   {}};
    Program bare{"bare", QStringLiteral(BARE_LOGIN_EXE), {}, {}};

    std::printf("bench_start: %d runs each (+%d warm-up), QT_QPA_PLATFORM=%s DISPLAY=%s, "
                "service %s, load average %s\n",
                runs, warmup, platform.isEmpty() ? "(default)" : qPrintable(platform),
                display.isEmpty() ? "(none)" : qPrintable(display), qPrintable(host),
                loadAverage().constData());
    std::printf("%4s  %10s %10s %10s   %10s %10s %10s\n", "run", "client ms", "client MB",
                "client cpu", "bare ms", "bare MB", "bare cpu");
    const auto row = [](const char *label, const Sample &c, const Sample &b) {
        std::printf("%4s  %10.1f %10.1f %10.1f   %10.1f %10.1f %10.1f\n", label, c.ms, c.rssMb,
                    c.cpuMs, b.ms, b.rssMb, b.cpuMs);
        std::fflush(stdout);
    };
    for (int i = 0; i < warmup + runs; ++i) {
        // Alternating the order evens out whatever one start leaves behind
        // for the next.
        Program *first = i % 2 ? &client : &bare;
        Program *second = i % 2 ? &bare : &client;
        const Sample a = startOnce(*first);
        const Sample b = startOnce(*second);
        if (i < warmup)
            continue;
        first->samples.push_back(a);
        second->samples.push_back(b);
        row(qPrintable(QString::number(i - warmup + 1)), client.samples.back(),
            bare.samples.back());
    }

    Sample c, b;
    for (double Sample::*field : {&Sample::ms, &Sample::rssMb, &Sample::cpuMs}) {
        c.*field = medianOf(client, field);
        b.*field = medianOf(bare, field);
    }
    row("med", c, b);
    const auto verdict = [](double ratio, double target) {
        return ratio <= target ? "met" : "MISSED";
    };
    const double timeRatio = c.ms / b.ms, memRatio = c.rssMb / b.rssMb;
    std::printf(
        "time to login window: client %.1f ms / bare %.1f ms = %.2fx  (target <= 1.20x: %s)\n",
        c.ms, b.ms, timeRatio, verdict(timeRatio, 1.2));
    std::printf(
        "resident memory then: client %.1f MB / bare %.1f MB = %.2fx  (target <= 1.30x: %s)\n",
        c.rssMb, b.rssMb, memRatio, verdict(memRatio, 1.3));
    if (c.cpuMs > 0 && b.cpuMs > 0)
        std::printf("CPU time until then:  client %.1f ms / bare %.1f ms = %.2fx  (all threads)\n",
                    c.cpuMs, b.cpuMs, c.cpuMs / b.cpuMs);
    std::printf("load average at the end: %s\n", loadAverage().constData());

    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
