#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/prctl.h>

#include <csignal>

// corvena-sim as a separate process of a benchmark, on a free loopback port,
// with its state in a directory of its own.
class SimProcess {
public:
    ~SimProcess() { stop(); }

    // Starts it with the extra arguments; returns "127.0.0.1:port" or "".
    QString start(const QString &exe, const QStringList &extraArgs)
    {
        if (!m_dir.isValid())
            return {};
        m_proc.setProgram(exe);
        m_proc.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                        QStringLiteral("--data"), m_dir.path()} +
                            extraArgs);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A benchmark stopped by a signal or a sanitizer report does not
        // leave the service running.
        m_proc.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_proc.start();
        if (!m_proc.waitForStarted(10000))
            return {};
        // It prints the host it listens on; port 0 lets the system pick.
        const QByteArray marker = "host for the client: ";
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 15000) {
            if (!m_proc.waitForReadyRead(500) && m_proc.state() != QProcess::Running)
                return {};
            out += m_proc.readAllStandardOutput();
            const qsizetype at = out.indexOf(marker);
            if (at >= 0) {
                const qsizetype end = out.indexOf('\n', at);
                if (end > at)
                    return QString::fromUtf8(out.mid(at + marker.size(), end - at - marker.size()))
                        .trimmed();
            }
        }
        return {};
    }

    void stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000)) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }

    bool running() const { return m_proc.state() == QProcess::Running; }
    qint64 pid() const { return running() ? m_proc.processId() : 0; }
    // Where its state file (sim.db) lives.
    QString dataDir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
};
