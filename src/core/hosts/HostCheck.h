#pragma once

#include <QObject>
#include <QStringList>

// Picks the server host at start-up: the hosts are tried one after the other
// and the first whose "/check.txt" starts with the line "OK" is taken. When
// none answers, the last host of the list is used.
class HostCheck : public QObject {
    Q_OBJECT
public:
    // Longest time one host may take to answer, connect time included.
    static constexpr int DefaultAttemptMs = 10000;

    enum class Start { Now, Later };
    // `hostList`: hosts separated by "|", each "name" or "name:port".
    // The check starts from the event loop right after construction, or,
    // with Start::Later, after start().
    explicit HostCheck(const QString &hostList, QObject *parent = nullptr, Start when = Start::Now);
    // Starts the check from the event loop; later calls do nothing.
    void start();

    void setAttemptLimit(int ms) { m_attemptMs = ms; }
    bool isFinished() const { return m_finished; }

    QStringList candidates; // candidates, in trial order
    QStringList replyLines; // lines of the last check reply
    QString host;           // the host being tried; after the run, the chosen host

signals:
    // The run has ended; host holds the host to use.
    void finished();

private:
    void tryHost(int index);

    int m_count = 0;
    int m_attemptMs = DefaultAttemptMs;
    bool m_finished = false;
    bool m_started = false;
};
