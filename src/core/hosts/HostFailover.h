#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class HostCheck;

// Moves the client to another host while it runs. Requests report whether
// they got a reply; after several failures in a row the hosts are checked
// again in the background as at start-up, and again after a growing pause
// while none answers. The first that answers becomes the host in use.
// Nothing is resent: a request that failed on the old host stays failed.
class HostFailover : public QObject {
    Q_OBJECT
public:
    static constexpr int FailuresBeforeCheck = 3;
    static constexpr int FirstPauseMs = 2000;
    static constexpr int LongestPauseMs = 60000;

    // `hostList` as for HostCheck; `current`: the host in use ("name:port").
    HostFailover(const QString &hostList, const QString &current, QObject *parent = nullptr);
    ~HostFailover() override;

    QString currentHost() const { return m_current; }
    bool checking() const { return m_checking; }
    int failuresInARow() const { return m_failures; }
    // For tests: the time one host may take in a check, and the pauses.
    void setAttemptLimit(int ms) { m_attemptMs = ms; }
    void setPauses(int firstMs, int longestMs);

    // `refused`: the host refused the connection, which counts as the
    // whole run of failures at once (one task alone starts the check).
    void noteFailure(bool refused = false);
    // The host in use answered: a check is no longer needed, one still
    // running is stopped.
    void noteSuccess();

    // The one the request code reports to; none by default.
    static void setActive(HostFailover *failover);
    static HostFailover *active();
    // How a request sent to `url` ended. Only requests to the host in use
    // count: a late answer, or none, from a host left behind says nothing
    // of the one in use.
    static void report(const QString &url, bool gotReply, bool refused = false);

signals:
    // The hosts are being checked again (`attempt` counts from 1).
    void checkStarted(int attempt);
    // No host answered; the next check follows after `pauseMs`.
    void checkFailed(int pauseMs);
    // `to` answered first and is now the host in use.
    void hostChanged(const QString &from, const QString &to);
    // The host in use answers again after requests to it had failed.
    void hostAnswersAgain();

private:
    void runCheck();
    void checkFinished(HostCheck *check);

    QString m_hostList;
    QString m_current;
    int m_failures = 0;
    bool m_checking = false;
    int m_attempt = 0;
    int m_attemptMs;
    int m_firstPauseMs = FirstPauseMs;
    int m_longestPauseMs = LongestPauseMs;
    int m_pauseMs = FirstPauseMs;
    QTimer *m_pauseTimer = nullptr;
    QPointer<HostCheck> m_check;
};
