// bench_soak: many task frames over a long time, to show that memory stays
// flat and nothing goes wrong under the sanitizers.
//
// It starts corvena-sim, logs in as demo and keeps --frames task frames
// polling at 1 s. --rented of them hold numbers really rented: their SMS
// arrives after --sms-delay, the frame shows it, then the frame releases the
// number, is deleted and a new frame on a newly rented number takes its
// place. The other frames poll numbers that are not rented, and one of them
// is deleted and replaced every few seconds. Each minute it prints the
// resident memory and what happened; at the end it fails (exit 1) when the
// memory grew by more than --max-growth-mb from the end of the first minute,
// when the stand-in died, or when a minute after the first went by without
// an SMS (renting stopped working). Built with
// -DCORVENA_SANITIZE=ON a sanitizer report stops the run (exit non-zero).

#include "core/service/BackgroundRequest.h"
#include "core/service/ServiceClient.h"
#include "core/service/ServiceRecords.h"
#include "core/settings/ClientSettings.h"
#include "core/tasks/NumberTask.h"
#include "gui/tasks/NumberTaskFrame.h"

#include "SimProcess.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#ifndef CORVENA_SIM_EXE
#define CORVENA_SIM_EXE "corvena-sim"
#endif

// Undefined behaviour found during the soak ends it like an ASan report.
extern "C" const char *__ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

// ASan keeps freed blocks in a quarantine to catch late uses, and that grows
// the resident memory up to its cap (256 MB by default) however sound the
// program is. A small cap, full within the first minute, leaves the growth
// the soak measures to the program. Chromium's sized deletes and the
// process-lifetime caches of Qt are not ours (as in scripts/test).
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=8:detect_leaks=0:new_delete_type_mismatch=0";
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_UNDER_ASAN 1
#endif
#endif

#ifdef SOAK_UNDER_ASAN
// From the sanitizers' allocator interface: the bytes the program holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// What the program holds on its heap. Under ASan the resident memory also
// holds the shadow, the quarantine, the stack traces of allocations and the
// allocator's caches, so there the growth check is on this figure instead.
qint64 heapKb()
{
#ifdef SOAK_UNDER_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return qint64(mallinfo2().uordblks / 1024); // the main arena
#endif
}

#ifdef SOAK_UNDER_ASAN
constexpr bool CheckHeap = true;
#else
constexpr bool CheckHeap = false;
#endif

qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The projects demo has collected: renting rotates over them, so a number
// used for one project is still offered for the next. 1005 is a send-only
// project: its numbers get no SMS and count as "none in 60 s".
const QStringList RentProjects = {QStringLiteral("1001"), QStringLiteral("1002"),
                                  QStringLiteral("1005"), QStringLiteral("1006")};

// Enough money that renting never stops for want of it.
bool prepareDemo(const QString &dataDir)
{
    const QString name = QStringLiteral("soak-topup");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dataDir + QStringLiteral("/sim.db"));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral(
                     "UPDATE users SET money = 1000000, lockmoney = 0 WHERE name LIKE 'demo%'")) &&
                 q.numRowsAffected() > 0;
            // A number takes one registration per project, so a long run
            // would use up the seeded numbers; let each serve any number.
            ok = ok && q.exec(QStringLiteral("UPDATE projects SET usecount = 1000000000"));
            if (!ok)
                std::fprintf(stderr, "bench_soak: preparing the demo data failed: %s\n",
                             qPrintable(q.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

struct Counts {
    int rentOk = 0, rentFailed = 0;
    int smsShown = 0, noSms = 0;
    int released = 0, releaseFailed = 0;
    int replacedIdle = 0;
};

class Soak : public QObject {
public:
    Soak(int frames, int rented, Counts &counts) : m_rented(rented), m_counts(counts)
    {
        // Hidden, as a page's task area that is not on screen: the soak is
        // about the tasks and their widgets, not about painting.
        m_layout = new QVBoxLayout(&m_area);
        m_slots.resize(size_t(frames));
        for (int i = 0; i < frames; ++i)
            fill(i);
    }

    // One pass over the rented frames: a frame that has shown its SMS (or
    // waited too long for it) releases its number and gives way to a new one.
    void checkRented()
    {
        // Renting and releasing wait for their reply in a local event loop,
        // where this timer fires again: one pass at a time, as one user does.
        if (m_inCheck)
            return;
        m_inCheck = true;
        for (int i = 0; i < m_rented; ++i) {
            Slot &s = m_slots[size_t(i)];
            if (!s.frame)
                continue;
            const bool shown = s.frame->smsShown();
            if (!shown && s.age.elapsed() < 60000)
                continue;
            ++(shown ? m_counts.smsShown : m_counts.noSms);
            if (s.rented) {
                // The service call of the frame's release button, without
                // the tip box the button shows for a second.
                if (serviceClient->releaseNumber(s.frame->number()).released) {
                    ++m_counts.released;
                } else if (m_counts.releaseFailed++ < 3) {
                    std::fprintf(stderr, "bench_soak: release of %s: %s\n",
                                 qPrintable(s.frame->number()),
                                 qPrintable(serviceClient->errorMessage));
                }
            }
            replace(i);
        }
        m_inCheck = false;
    }

    // One of the idle frames is closed and a new one opened in its place.
    void replaceIdle()
    {
        const int idle = int(m_slots.size()) - m_rented;
        if (idle <= 0)
            return;
        replace(m_rented + m_nextIdle);
        m_nextIdle = (m_nextIdle + 1) % idle;
        ++m_counts.replacedIdle;
    }

    int alive() const
    {
        int n = 0;
        for (const Slot &s : m_slots)
            n += s.frame ? 1 : 0;
        return n;
    }

private:
    struct Slot {
        QPointer<NumberTaskFrame> frame;
        bool rented = false;
        QElapsedTimer age;
    };

    void replace(int i)
    {
        Slot &s = m_slots[size_t(i)];
        if (s.frame) {
            m_layout->removeWidget(s.frame);
            s.frame->deleteLater();
        }
        fill(i);
    }

    void fill(int i)
    {
        Slot &s = m_slots[size_t(i)];
        QString number, pid = QStringLiteral("1001");
        s.rented = false;
        if (i < m_rented) {
            pid = RentProjects[m_rentTurn++ % RentProjects.size()];
            const RentResult r = serviceClient->rentNumbers(RentParams{QStringLiteral("0"),
                                                                       pid,
                                                                       QStringLiteral("0"),
                                                                       {},
                                                                       {},
                                                                       {},
                                                                       {},
                                                                       {},
                                                                       QStringLiteral("1")});
            if (r.rented() && !r.numbers.isEmpty()) {
                number = r.numbers.first();
                s.rented = true;
                ++m_counts.rentOk;
            } else if (m_counts.rentFailed++ < 3) {
                std::fprintf(stderr, "bench_soak: renting for %s: %s\n", qPrintable(pid),
                             qPrintable(r.error));
            }
        }
        // Not rented: a number of a city the service does not have, so the
        // frame keeps polling ("no such task").
        if (number.isEmpty())
            number =
                QStringLiteral("1389998%1").arg(m_idleSerial++ % 10000, 4, 10, QLatin1Char('0'));
        auto *f = new NumberTaskFrame(&m_area);
        f->setProjectType(0);
        f->setNumber(number);
        f->setProjectName(QStringLiteral("淘宝网"));
        f->setObjectName(QStringLiteral("task%1").arg(i + 1));
        f->task()->projectId = pid;
        f->task()->setSession([] { return SessionInfo{serviceBaseUrl, {}, {}, sessionCookie}; });
        m_layout->addWidget(f);
        s.frame = f;
        s.age.start();
    }

    QWidget m_area;
    QVBoxLayout *m_layout = nullptr;
    std::vector<Slot> m_slots;
    int m_rented;
    Counts &m_counts;
    int m_rentTurn = 0;
    int m_nextIdle = 0;
    int m_idleSerial = 0;
    bool m_inCheck = false;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Task frames polling for a long time"));
    parser.addHelpOption();
    const QCommandLineOption minutesOpt(QStringLiteral("minutes"),
                                        QStringLiteral("How long to run (default 30)."),
                                        QStringLiteral("M"), QStringLiteral("30"));
    const QCommandLineOption framesOpt(QStringLiteral("frames"),
                                       QStringLiteral("Task frames (default 200)."),
                                       QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption rentedOpt(QStringLiteral("rented"),
                                       QStringLiteral("Of them on rented numbers (default 20)."),
                                       QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption delayOpt(QStringLiteral("sms-delay"),
                                      QStringLiteral("SMS arrival after renting (default 3000)."),
                                      QStringLiteral("MS"), QStringLiteral("3000"));
    const QCommandLineOption growthOpt(
        QStringLiteral("max-growth-mb"),
        QStringLiteral("Allowed growth after the first minute (default 16)."), QStringLiteral("MB"),
        QStringLiteral("16"));
    const QCommandLineOption simOpt(QStringLiteral("sim"), QStringLiteral("corvena-sim to start."),
                                    QStringLiteral("PATH"), QStringLiteral(CORVENA_SIM_EXE));
    parser.addOptions({minutesOpt, framesOpt, rentedOpt, delayOpt, growthOpt, simOpt});
    parser.process(app);
    const double minutes = parser.value(minutesOpt).toDouble();
    const int frames = parser.value(framesOpt).toInt();
    const int rented = std::min(parser.value(rentedOpt).toInt(), frames);
    const double maxGrowthMb = parser.value(growthOpt).toDouble();
    if (minutes <= 0 || frames <= 0 || rented < 0) {
        std::fprintf(stderr, "bench_soak: --minutes and --frames must be positive\n");
        return 2;
    }

    SimProcess sim;
    const QString host =
        sim.start(parser.value(simOpt), {QStringLiteral("--sms-delay"), parser.value(delayOpt)});
    if (host.isEmpty() || !prepareDemo(sim.dataDir())) {
        std::fprintf(stderr, "bench_soak: could not start %s\n", qPrintable(parser.value(simOpt)));
        return 1;
    }
    serviceBaseUrl = QStringLiteral("http://") + host + QLatin1Char('/');
    clientSettings = new ClientSettings();
    clientSettings->setPollInterval(1);
    clientSettings->autoExtractCode = true;
    serviceClient = new ServiceClient();
    serviceClient->setHost(serviceBaseUrl);
    if (!serviceClient->login(QStringLiteral("demo"), QStringLiteral("demo123"))) {
        std::fprintf(stderr, "bench_soak: login failed: %s\n",
                     qPrintable(serviceClient->errorMessage));
        return 1;
    }
    sessionCookie = serviceClient->loginCookie;

    std::printf("bench_soak: %d frames (%d on rented numbers), SMS after %s ms, %.1f min, "
                "service %s\n",
                frames, rented, qPrintable(parser.value(delayOpt)), minutes, qPrintable(host));
    std::printf("%6s %10s %10s %10s %7s %6s %6s %7s %8s %8s\n", "minute", "rss_kb", "heap_kb",
                "growth_kb", "frames", "rents", "sms", "no_sms", "released", "idle_new");
    std::printf("bench_soak: growth is of %s\n",
                CheckHeap ? "the heap (under ASan)" : "the resident memory");
    std::fflush(stdout);

    Counts counts;
    Soak soak(frames, rented, counts);
    QElapsedTimer clock;
    clock.start();
    qint64 baseKb = -1, lastKb = -1, peakGrowthKb = 0;
    int minute = 0;
    // Minutes after the first in which no SMS was shown on a rented frame.
    int lastSms = 0, quietMinutes = 0;
    bool simDied = false;

    QTimer rentedCheck, idleTurn, perMinute;
    QObject::connect(&rentedCheck, &QTimer::timeout, &soak, [&] { soak.checkRented(); });
    QObject::connect(&idleTurn, &QTimer::timeout, &soak, [&] { soak.replaceIdle(); });
    QObject::connect(&perMinute, &QTimer::timeout, &soak, [&] {
        ++minute;
        const qint64 rss = residentKb(), heap = heapKb();
        lastKb = CheckHeap ? heap : rss;
        if (baseKb < 0)
            baseKb = lastKb; // after the first minute: start-up and warm-up done
        peakGrowthKb = std::max(peakGrowthKb, lastKb - baseKb);
        std::printf("%6d %10lld %10lld %10lld %7d %6d %6d %7d %8d %8d\n", minute, rss, heap,
                    lastKb - baseKb, soak.alive(), counts.rentOk, counts.smsShown, counts.noSms,
                    counts.released, counts.replacedIdle);
        std::fflush(stdout);
        if (minute > 1 && rented > 0 && counts.smsShown == lastSms)
            ++quietMinutes;
        lastSms = counts.smsShown;
        if (!sim.running()) {
            simDied = true;
            app.quit();
        }
        if (clock.elapsed() >= qint64(minutes * 60000))
            app.quit();
    });
    rentedCheck.start(1000);
    idleTurn.start(3000);
    perMinute.start(60000);
    if (minutes < 1) // a short run still reports once, at its end
        QTimer::singleShot(int(minutes * 60000), &perMinute, [&] { emit perMinute.timeout({}); });
    app.exec();

    const double growthMb = double(lastKb - baseKb) / 1024.0;
    std::printf("bench_soak: rentals %d ok, %d failed; SMS shown %d, none in 60 s %d; released %d, "
                "release failed %d; idle frames replaced %d\n",
                counts.rentOk, counts.rentFailed, counts.smsShown, counts.noSms, counts.released,
                counts.releaseFailed, counts.replacedIdle);
    std::printf("bench_soak: %s %lld kB after minute 1, %lld kB at the end: "
                "%+.1f MB (peak %+.1f MB, allowed %.1f MB)\n",
                CheckHeap ? "heap" : "resident memory", baseKb, lastKb, growthMb,
                double(peakGrowthKb) / 1024.0, maxGrowthMb);
    int rc = 0;
    if (simDied) {
        std::printf("bench_soak: FAIL: the stand-in service stopped\n");
        rc = 1;
    }
    if (growthMb > maxGrowthMb) {
        std::printf("bench_soak: FAIL: memory grew by more than %.1f MB\n", maxGrowthMb);
        rc = 1;
    }
    if (rented > 0 && counts.smsShown == 0) {
        std::printf("bench_soak: FAIL: no SMS arrived\n");
        rc = 1;
    } else if (quietMinutes > 0) {
        std::printf("bench_soak: FAIL: in %d minute(s) no SMS arrived\n", quietMinutes);
        rc = 1;
    }
    if (rc == 0)
        std::printf("bench_soak: PASS\n");
    delete serviceClient;
    serviceClient = nullptr;
    return rc;
}
