#include "HostFailover.h"

#include "HostCheck.h"

#include <QTimer>
#include <QUrl>

namespace {
QPointer<HostFailover> &activeSlot()
{
    static QPointer<HostFailover> active;
    return active;
}
} // namespace

HostFailover::HostFailover(const QString &hostList, const QString &current, QObject *parent)
    : QObject(parent), m_hostList(hostList), m_current(current),
      m_attemptMs(HostCheck::DefaultAttemptMs)
{
    m_pauseTimer = new QTimer(this);
    m_pauseTimer->setSingleShot(true);
    connect(m_pauseTimer, &QTimer::timeout, this, &HostFailover::runCheck);
}

HostFailover::~HostFailover()
{
    if (activeSlot() == this)
        activeSlot() = nullptr;
}

void HostFailover::setPauses(int firstMs, int longestMs)
{
    m_firstPauseMs = qMax(1, firstMs);
    m_longestPauseMs = qMax(m_firstPauseMs, longestMs);
    m_pauseMs = m_firstPauseMs;
}

void HostFailover::setActive(HostFailover *failover)
{
    activeSlot() = failover;
}

HostFailover *HostFailover::active()
{
    return activeSlot();
}

void HostFailover::report(const QString &url, bool gotReply, bool refused)
{
    HostFailover *f = activeSlot();
    if (!f || QUrl(url).authority().compare(f->m_current, Qt::CaseInsensitive) != 0)
        return;
    if (gotReply)
        f->noteSuccess();
    else
        f->noteFailure(refused);
}

void HostFailover::noteFailure(bool refused)
{
    ++m_failures;
    if (refused)
        m_failures = qMax(m_failures, int(FailuresBeforeCheck));
    if (m_failures >= FailuresBeforeCheck && !m_checking) {
        m_checking = true;
        m_attempt = 0;
        m_pauseMs = m_firstPauseMs;
        runCheck();
    }
}

void HostFailover::noteSuccess()
{
    // The host answers again: a check, running or still to come, is not
    // needed any more.
    const bool hadFailed = m_failures > 0 || m_checking;
    m_failures = 0;
    m_pauseTimer->stop();
    if (m_check) {
        m_check->disconnect(this);
        m_check->deleteLater();
        m_check = nullptr;
    }
    m_checking = false;
    if (hadFailed)
        emit hostAnswersAgain();
}

void HostFailover::runCheck()
{
    ++m_attempt;
    auto *check = new HostCheck(m_hostList, this, HostCheck::Start::Later);
    check->setAttemptLimit(m_attemptMs);
    m_check = check;
    connect(check, &HostCheck::finished, this, [this, check] { checkFinished(check); });
    emit checkStarted(m_attempt);
    check->start();
}

void HostFailover::checkFinished(HostCheck *check)
{
    check->deleteLater();
    // Without any host answering, HostCheck still names its last one: that
    // is no answer here.
    const bool answered = check->replyLines.value(0) == QLatin1String("OK");
    if (!answered) {
        const int pause = m_pauseMs;
        m_pauseMs = qMin(m_pauseMs * 2, m_longestPauseMs);
        m_pauseTimer->start(pause);
        emit checkFailed(pause);
        return;
    }
    m_checking = false;
    m_failures = 0;
    const QString from = m_current;
    if (check->host != from) {
        m_current = check->host;
        emit hostChanged(from, m_current);
    } else {
        // The check found the host in use answering: nothing else will say
        // so, as its failures are already forgotten.
        emit hostAnswersAgain();
    }
}
