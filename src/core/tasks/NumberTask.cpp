#include "NumberTask.h"

#include "core/funds/FundsRules.h"
#include "core/hosts/HostFailover.h"
#include "core/records/RecordKinds.h"
#include "core/service/JsonReader.h"
#include "core/service/ServiceClient.h"
#include "core/service/ServiceRecords.h"
#include "core/service/SessionKeeper.h"
#include "core/settings/ClientSettings.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

NumberTask::Clock &clockSlot()
{
    static NumberTask::Clock clock;
    return clock;
}

double &scaleSlot()
{
    static double scale = 1.0;
    return scale;
}

// A scaled interval as a timer takes it: at least 1 ms, at most what an
// int holds (some 24 days).
int timerInterval(qint64 ms, double scale)
{
    const double scaled = double(ms) * scale;
    if (!(scaled >= 1))
        return 1;
    if (scaled >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(scaled);
}

qint64 monotonicMs()
{
    static QElapsedTimer since;
    if (!since.isValid())
        since.start();
    return since.elapsed();
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The SMS each task has shown, by number and project, for the process's
// lifetime: a task of the number rented later must not take them for its own.
struct ShownByTask {
    quint64 task = 0;
    qint64 rentedAtMs = 0;
    QStringList texts;
};

QHash<QString, QList<ShownByTask>> &shownByNumber()
{
    static QHash<QString, QList<ShownByTask>> shown;
    return shown;
}

// The records are the account's own.
QString shownKey(const QString &number, const QString &pid)
{
    return currentUser.userName + u'|' + number + u'|' + pid.trimmed();
}

quint64 nextTaskSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

// No reply at all. An empty text counts alike: the service never answers
// with nothing.
bool noReply(const BackgroundRequest &reply)
{
    return !reply.succeeded() || reply.replyText.isEmpty();
}

// A records row's time, when it can be read.
std::optional<qint64> recordTimeMs(const MoneyRecord &row)
{
    bool ok = false;
    const qint64 at = row.addTime.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(at) : std::nullopt;
}

} // namespace

QString percentDecoded(const QString &text)
{
    QString out;
    out.reserve(text.size());
    QByteArray bytes; // a run of %XX bytes, decoded as UTF-8 together
    auto flush = [&] {
        if (!bytes.isEmpty()) {
            out += QString::fromUtf8(bytes);
            bytes.clear();
        }
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%')) {
            if (i + 5 < n &&
                (text.at(i + 1) == QLatin1Char('u') || text.at(i + 1) == QLatin1Char('U'))) {
                const int a = hexValue(text.at(i + 2)), b = hexValue(text.at(i + 3)),
                          cc = hexValue(text.at(i + 4)), d = hexValue(text.at(i + 5));
                if (a >= 0 && b >= 0 && cc >= 0 && d >= 0) {
                    flush();
                    out += QChar(char16_t((a << 12) | (b << 8) | (cc << 4) | d));
                    i += 5;
                    continue;
                }
            }
            if (i + 2 < n) {
                const int hi = hexValue(text.at(i + 1)), lo = hexValue(text.at(i + 2));
                if (hi >= 0 && lo >= 0) {
                    bytes.append(char((hi << 4) | lo));
                    i += 2;
                    continue;
                }
            }
        }
        flush();
        out += c;
    }
    flush();
    return out;
}

TaskReply readTaskReply(const QString &reply)
{
    // The SMS text is percent-encoded inside an otherwise plain reply, so the
    // envelope is read first and only the text is decoded: a quote or a
    // backslash in an SMS can then never break the reply apart. A reply that
    // only reads once decoded whole is still accepted.
    TaskReply r;
    auto inner = [](const QString &text) -> std::optional<QJsonObject> {
        const auto d = JsonReader::replyD(text);
        if (!d)
            return std::nullopt;
        return JsonReader::parseObject(JsonReader::text(*d));
    };
    bool decoded = false;
    auto obj = inner(reply);
    if (!obj) {
        obj = inner(percentDecoded(reply));
        decoded = true;
    }
    if (!obj)
        return r;
    r.ok = true;
    // A missing code must not read as 0, which means "SMS here" or "sent".
    const auto code = JsonReader::integerIf(*obj, QStringLiteral("code"));
    r.hasCode = code.has_value();
    r.code = code.value_or(0);
    const QString data = JsonReader::text(*obj, QStringLiteral("data"));
    r.data = decoded ? data : percentDecoded(data);
    return r;
}

void NumberTask::setClock(Clock clock)
{
    clockSlot() = std::move(clock);
}

qint64 NumberTask::now()
{
    return clockSlot() ? clockSlot()() : monotonicMs();
}

void NumberTask::setIntervalScale(double scale)
{
    scaleSlot() = scale > 0 ? scale : 1.0;
}

NumberTask::NumberTask(QObject *parent) : QObject(parent), m_serial(nextTaskSerial())
{
    m_startTick = now();
    m_rentedAtMs = QDateTime::currentMSecsSinceEpoch();
    m_pollTimer = new QTimer(this);
    m_pollTimer->setObjectName(QStringLiteral("pollTimer"));
    // A coarse timer may move its expiry by 5 % to a shared wall-clock
    // boundary; with many tasks that herds their polls into bursts that
    // queue up behind each other. Each task keeps its own rhythm instead.
    m_pollTimer->setTimerType(Qt::PreciseTimer);
    m_sendStateTimer = new QTimer(this);
    m_sendStateTimer->setObjectName(QStringLiteral("sendStateTimer"));
    m_sendStateTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pollTimer, &QTimer::timeout, this, &NumberTask::onPollTimer);
    connect(m_sendStateTimer, &QTimer::timeout, this, &NumberTask::onSendStateTimer);
    m_stallTimer = new QTimer(this);
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, &NumberTask::onStallTimer);
    armTimer(m_pollTimer, codeTimeMs());
    // Polling that stopped for want of a reply starts again at a new host,
    // or when the host in use answers again.
    if (HostFailover *failover = HostFailover::active()) {
        connect(failover, &HostFailover::hostChanged, this, &NumberTask::hostChanged);
        connect(failover, &HostFailover::hostAnswersAgain, this, &NumberTask::hostChanged);
    }
}

NumberTask::~NumberTask()
{
    // A reply that comes after the task is gone is dropped.
    if (m_request)
        m_request->detach();
}

qint64 NumberTask::codeTimeMs() const
{
    return qint64(clientSettings ? clientSettings->pollInterval() : 3) * 1000;
}

void NumberTask::armTimer(QTimer *timer, qint64 ms)
{
    timer->start(timerInterval(ms, scaleSlot()));
}

void NumberTask::setAge(qint64 ms)
{
    m_startTick = now() - qMax<qint64>(0, ms);
    // The end goes through the timer, so whoever follows the task hears it.
    if (ms >= TaskLifetimeMs && !m_ended)
        armTimer(m_pollTimer, 0);
}

void NumberTask::setProjectType(int type)
{
    m_projectType = type;
    // A send-only project has no SMS to wait for.
    if (type == 1)
        m_pollTimer->stop();
}

bool NumberTask::mayPollOn() const
{
    // A reply that comes after the end (its poll went out before) must not
    // start the ticks again: the end is for good.
    return !m_closing && !m_ended;
}

void NumberTask::setClosing()
{
    m_pollTimer->stop();
    m_closing = true;
}

bool NumberTask::startRequest(const QString &method, const QString &body, ReplyHandler onReply)
{
    if (m_request)
        return false;
    const SessionInfo info = m_session ? m_session() : SessionInfo{};
    m_sentCookie = info.cookies;
    m_sentHost = info.host;
    m_request = BackgroundRequest::create(
        method, body, &info, 0, BackgroundRequest::Mode::Post, this,
        [this, onReply = std::move(onReply)](BackgroundRequest *w) { finishRequest(*w, onReply); });
    return true;
}

void NumberTask::finishRequest(const BackgroundRequest &reply, const ReplyHandler &onReply)
{
    m_request = nullptr;
    HostFailover::report(m_sentHost, !noReply(reply),
                         reply.status == BackgroundRequest::Status::ConnectFailed);
    if (!noReply(reply) && !isNotLoggedInReply(reply.method, reply.replyText))
        SessionKeeper::instance()->noteAnswered(m_sentCookie);
    // Whoever follows the task may let it go on a signal.
    const QPointer<NumberTask> alive(this);
    if (noReply(reply))
        emit requestFailed(reply.method, reply.status);
    if (!alive)
        return;
    onReply(reply);
    if (!alive)
        return;
    // A send clicked while this request ran goes out now.
    if (m_sendPending && !m_request && !m_closing) {
        m_sendPending = false;
        submitSend();
    }
    // A look-up in the records that is due goes out once the host answers:
    // after a request that got no reply, asking at once would only fail too.
    if (m_reconcileDue && !m_request && !noReply(reply))
        reconcile();
    emit replyHandled(reply.method);
}

void NumberTask::onPollTimer()
{
    m_pollTimer->stop();
    if (now() - m_startTick >= TaskLifetimeMs) {
        m_ended = true;
        emit ended();
        return;
    }
    pollSms();
    armTimer(m_pollTimer, RetryMs);
}

void NumberTask::hostChanged()
{
    if (m_stalled && mayPollOn() && now() - m_startTick < TaskLifetimeMs)
        pollSms();
}

void NumberTask::onStallTimer()
{
    // Through the poll timer, which also ends a task whose time is up.
    if (m_stalled && mayPollOn())
        armTimer(m_pollTimer, 0);
}

void NumberTask::pollNow()
{
    pollSms();
}

void NumberTask::pollSms()
{
    m_stalled = false;
    m_stallTimer->stop();
    ++m_pollCount;
    emit pollStarted(m_pollCount);
    // A send waiting for the slot goes first.
    if (m_sendPending)
        return;
    SmsPollParams p;
    p.o = QStringLiteral("1");
    p.pid = projectId;
    p.number = m_number;
    startRequest(QStringLiteral("GetMsg"), recordToJson(p),
                 [this](const BackgroundRequest &reply) { handleSmsReply(reply); });
}

void NumberTask::handleSmsReply(const BackgroundRequest &reply)
{
    m_pollTimer->stop();
    m_pollTimer->setInterval(timerInterval(codeTimeMs(), scaleSlot()));
    // No reply: automatic polling stops until the user asks again, or the
    // client has moved to a host that answers. The poll may still have
    // taken an SMS: the records tell.
    if (noReply(reply)) {
        m_stalled = true;
        m_reconcileDue = true; // once the host answers again
        // Nobody else may ask for this host again soon: the task does, after
        // a pause that grows while no reply comes.
        if (mayPollOn()) {
            const int doublings = qMin(m_stallRetries++, 3);
            m_stallTimer->start(timerInterval(
                qMin<qint64>(qint64(RetryMs) << doublings, MaxStallRetryMs), scaleSlot()));
        }
        return;
    }
    m_stallRetries = 0;
    // Sent twice: the first may have taken an SMS whose reply was lost.
    if (reply.resent)
        m_reconcileDue = true;
    if (isNotLoggedInReply(reply.method, reply.replyText)) {
        m_stalled = true;
        renewSession(
            [this] {
                if (mayPollOn() && now() - m_startTick < TaskLifetimeMs)
                    pollSms();
            },
            [this] {
                // The login got no answer: polling goes on after a pause
                // and asks for the session again if it is still gone.
                if (mayPollOn())
                    armTimer(m_pollTimer, RetryMs);
            });
        return;
    }
    const TaskReply r = readTaskReply(reply.replyText);
    // "No SMS yet" — and a reply that cannot be read, or one without a code,
    // is treated alike, so a stray error page from a proxy does not stop the
    // task.
    if (!r.ok || !r.hasCode || r.code != 0) {
        // Nothing waits at the service: what was shown from the records has
        // all been handed out.
        if (r.ok && r.hasCode && r.code == -1)
            m_aheadOfPolls.clear();
        if (r.ok && r.hasCode)
            emit pollAnswered(r.code);
        if (mayPollOn())
            armTimer(m_pollTimer, codeTimeMs());
        return;
    }
    // Perhaps shown already from the records, before this poll handed it
    // out; or another SMS with the same text: the records tell.
    if (const qsizetype i = m_aheadOfPolls.indexOf(r.data); i >= 0) {
        m_aheadOfPolls.removeAt(i);
        m_reconcileDue = true;
    } else {
        showSms(r.data);
    }
    if (multiSms && mayPollOn())
        armTimer(m_pollTimer, codeTimeMs());
}

void NumberTask::showSms(const QString &text, bool settles)
{
    m_shown << text;
    noteShown();
    if (!multiSms && settles) {
        m_smsDone = true;
        m_pollTimer->stop();
        emit smsComplete();
    }
    emit smsReceived(text);
    // The SMS has been paid for.
    emit accountFiguresStale();
    if (clientSettings && clientSettings->autoExtractCode) {
        const QString code = clientSettings->extractCode(text);
        if (!code.isEmpty())
            emit codeFound(code);
    }
}

void NumberTask::restoreShown(const QStringList &sms)
{
    m_shown = sms;
    noteShown();
    // Any of them may have been shown from the records before the restart
    // while the service still held it: a poll that hands one out is checked
    // against the records rather than shown again.
    m_aheadOfPolls = sms;
    m_smsDone = !multiSms && !sms.isEmpty();
    if (!m_smsDone)
        reconcile();
}

void NumberTask::reconcile()
{
    m_reconcileDue = true;
    if (m_closing || m_smsDone || m_request)
        return;
    m_recordRows.clear();
    m_recordIds.clear();
    lookUpRecords(1);
}

void NumberTask::lookUpRecords(int page)
{
    // The service reads the time as its own wall-clock time; the rows' own
    // fields decide which of them are this rental's.
    PageQueryParams p;
    p.pageNo = QString::number(page);
    p.size = QString::number(RecordPageRows);
    p.startTime = records::localeDateTimeText(
        QDateTime::fromMSecsSinceEpoch(m_rentedAtMs - ClockSkewMs).toLocalTime());
    p.keywords = m_number;
    if (startRequest(QStringLiteral("GetMsgRecord"), recordToJson(p),
                     [this, page](const BackgroundRequest &reply) {
                         m_recordPage = page;
                         handleRecordReply(reply);
                     }))
        m_reconcileDue = false;
}

void NumberTask::setRentedAt(qint64 epochMs)
{
    m_rentedAtMs = epochMs;
    if (!m_shown.isEmpty())
        noteShown();
}

void NumberTask::noteShown()
{
    QList<ShownByTask> &tasks = shownByNumber()[shownKey(m_number, projectId)];
    auto it = std::find_if(tasks.begin(), tasks.end(),
                           [this](const ShownByTask &t) { return t.task == m_serial; });
    if (it == tasks.end())
        it = tasks.insert(tasks.end(), ShownByTask{m_serial, 0, {}});
    it->rentedAtMs = m_rentedAtMs;
    it->texts = m_shown;
}

QStringList NumberTask::shownByOtherTasks() const
{
    QStringList texts;
    const auto tasks = shownByNumber().constFind(shownKey(m_number, projectId));
    if (tasks == shownByNumber().cend())
        return texts;
    for (const ShownByTask &t : *tasks)
        // A task that ended before this rental's window began has no row
        // in it.
        if (t.task != m_serial && t.rentedAtMs + TaskLifetimeMs >= m_rentedAtMs - ClockSkewMs)
            texts += t.texts;
    return texts;
}

qint64 NumberTask::rentedAtServiceMs() const
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(m_rentedAtMs, Qt::LocalTime);
    return m_rentedAtMs + qint64(at.offsetFromUtc()) * 1000;
}

bool NumberTask::ofThisRental(const MoneyRecord &row) const
{
    if (row.number.trimmed() != m_number)
        return false;
    if (!projectId.isEmpty() && row.projectId.trimmed() != projectId.trimmed())
        return false;
    // A row without a readable time is kept: losing a code is worse.
    const auto at = recordTimeMs(row);
    return !at || *at >= rentedAtServiceMs() - ClockSkewMs;
}

void NumberTask::handleRecordReply(const BackgroundRequest &reply)
{
    if (noReply(reply)) {
        m_reconcileDue = true; // after the next answered request
        return;
    }
    if (isNotLoggedInReply(reply.method, reply.replyText)) {
        renewSession([this] { reconcile(); }, [this] { m_reconcileDue = true; });
        return;
    }
    QList<MoneyRecord> rows;
    QString err;
    const qint32 total = readListReply(reply.replyText, rows, err).count;
    if (total < 0) {
        emit reconciled();
        return;
    }
    bool older = false; // the page reaches back before the rental
    for (const MoneyRecord &row : std::as_const(rows)) {
        const auto at = recordTimeMs(row);
        older = older || (at && *at < rentedAtServiceMs() - ClockSkewMs);
        // Pages move while SMS arrive: a row may come twice.
        if (!row.recordId.isEmpty() && m_recordIds.contains(row.recordId))
            continue;
        if (!row.recordId.isEmpty())
            m_recordIds.insert(row.recordId);
        m_recordRows << row;
    }
    // Newest first: further pages are older; read them while they may still
    // hold this rental's rows.
    const int page = m_recordPage;
    if (!older && !rows.isEmpty() && qint64(page) * RecordPageRows < total &&
        page < MaxRecordPages && !m_closing) {
        lookUpRecords(page + 1);
        return;
    }
    const QList<MoneyRecord> all = std::exchange(m_recordRows, {});
    m_recordIds.clear();
    showFromRecords(all);
    emit reconciled();
}

void NumberTask::showFromRecords(const QList<MoneyRecord> &rows)
{
    // Newest first in the list; shown in the order they came. Each text is
    // shown as many times as this rental's rows hold it.
    // A row dated before the rental by this clock is kept for a clock that
    // may be behind the service's, but it may as well be an earlier rental's
    // SMS that no task here showed: it is shown and does not end the task,
    // so the rental's own SMS still comes.
    QList<QPair<QString, bool>> texts; // text, dated after the rental
    for (const MoneyRecord &row : rows) {
        if (!ofThisRental(row))
            continue;
        const auto at = recordTimeMs(row);
        texts.prepend({row.sms, !at || *at >= rentedAtServiceMs()});
    }
    QStringList shown = m_shown + shownByOtherTasks();
    for (const auto &[text, afterRental] : std::as_const(texts)) {
        if (m_closing || m_smsDone)
            break;
        if (const qsizetype i = shown.indexOf(text); i >= 0) {
            shown.removeAt(i);
            continue;
        }
        // The service may still hand it out (until a poll finds nothing
        // waiting).
        m_aheadOfPolls << text;
        showSms(text, afterRental);
    }
}

void NumberTask::renewSession(std::function<void()> again, std::function<void()> noAnswer)
{
    SessionKeeper *keeper = SessionKeeper::instance();
    keeper->renew(m_sentCookie, this,
                  [keeper, again = std::move(again), noAnswer = std::move(noAnswer)](bool ok) {
                      if (ok)
                          again();
                      else if (noAnswer && keeper->canRenew())
                          noAnswer();
                  });
}

void NumberTask::send(const QString &recipient, const QString &message)
{
    m_sendStatePollCount = 0;
    if (m_submitted) {
        armTimer(m_sendStateTimer, codeTimeMs());
        pollSendState();
        return;
    }
    if (message.isEmpty()) {
        emit tip(QStringLiteral("还没输入短信内容！"), 1500);
        return;
    }
    m_recipient = recipient;
    m_message = message;
    m_submitted = true;
    emit sendStateChanged(QStringLiteral("发送中..."), true);
    submitSend();
}

void NumberTask::submitSend()
{
    const QString body = membersBody(
        {{"pid", projectId}, {"mob", m_number}, {"recvmob", m_recipient}, {"msg", m_message}});
    if (!startRequest(QStringLiteral("SendSms"), body,
                      [this](const BackgroundRequest &reply) { handleSendReply(reply); })) {
        // The one request slot is busy with a poll: the SMS goes out as soon
        // as that poll has been answered.
        m_sendPending = true;
        return;
    }
    armTimer(m_sendStateTimer, codeTimeMs());
}

void NumberTask::onSendStateTimer()
{
    m_sendStateTimer->stop();
    pollSendState();
    armTimer(m_sendStateTimer, RetryMs);
}

void NumberTask::pollSendState()
{
    ++m_sendStatePollCount;
    emit sendStateChanged(QStringLiteral("发送中(%1)...").arg(m_sendStatePollCount), true);
    if (m_sendPending)
        return;
    startRequest(QStringLiteral("GetSendSmsStat"),
                 membersBody({{"pid", projectId}, {"mob", m_number}}),
                 [this](const BackgroundRequest &reply) { handleSendStateReply(reply); });
}

void NumberTask::handleSendReply(const BackgroundRequest &reply)
{
    // Not logged in: nothing was sent. The session is renewed, and the
    // next click submits again (a send is never repeated by itself).
    const bool notLoggedIn = !noReply(reply) && isNotLoggedInReply(reply.method, reply.replyText);
    if (notLoggedIn)
        renewSession([] {});
    // No connection was made: nothing was submitted, so the next click
    // submits again rather than asking for the state of an SMS that never
    // left.
    if (notLoggedIn || reply.status == BackgroundRequest::Status::ConnectFailed ||
        reply.status == BackgroundRequest::Status::ConnectTimeout) {
        m_submitted = false;
        m_sendStateTimer->stop();
        emit sendStateChanged(QStringLiteral("发送短信"), true);
        emit tip(QStringLiteral("短信发送失败！"), 1500);
        return;
    }
    // No reply changes nothing: the state timer, running now, asks again.
    if (noReply(reply))
        return;
    const TaskReply r = readTaskReply(reply.replyText);
    if (!r.ok)
        return;
    // Without a code nothing says the SMS went out: it counts as failed.
    const qint64 code = r.hasCode ? r.code : -1;
    QString message;
    switch (code) {
    case 0:
        message = QStringLiteral("短信提交成功,正在检测发送状态！");
        break;
    case -2:
        message = QStringLiteral("接收号码不存在于项目指定的号码列表中！");
        break;
    case -3:
        message = QStringLiteral("任务不存在或已超时,请重新获取号码！");
        break;
    case -4:
        message = QStringLiteral("余额不足！");
        break;
    case -5:
        message = QStringLiteral("此项目不支持发送短信！");
        break;
    default:
        message = QStringLiteral("短信发送失败！");
        break;
    }
    emit tip(message, 1500);
    if (code == 0)
        armTimer(m_sendStateTimer, codeTimeMs());
    else
        m_sendStateTimer->stop();
}

void NumberTask::handleSendStateReply(const BackgroundRequest &reply)
{
    if (noReply(reply))
        return;
    // The state timer asks again once the session is back.
    if (isNotLoggedInReply(reply.method, reply.replyText)) {
        renewSession([] {});
        armTimer(m_sendStateTimer, codeTimeMs());
        return;
    }
    const TaskReply r = readTaskReply(reply.replyText);
    if (!r.ok)
        return;
    if (r.hasCode && r.code == 1) {
        m_sendStateTimer->stop();
        emit sendStateChanged(QStringLiteral("发送成功"), false);
        // A delivered SMS has been paid for.
        emit accountFiguresStale();
    } else if (!r.hasCode || r.code == 2) {
        // A state without a code counts as a failed delivery.
        m_sendStateTimer->stop();
        emit sendStateChanged(QStringLiteral("发送失败！"), true);
    } else {
        armTimer(m_sendStateTimer, codeTimeMs());
    }
}

const QString NumberTask::UnknownReleaseText =
    QStringLiteral("网络异常，无法确定号码是否已释放，请稍后再试！");
const QString NumberTask::UnknownBlacklistText =
    QStringLiteral("网络异常，无法确定号码是否已拉黑，请稍后再试！");
const QString NumberTask::AlreadyListedText = QStringLiteral("该号码已经加入黑名单！");

bool NumberTask::release()
{
    const UserInfo r = serviceClient->releaseNumber(m_number);
    if (!r.released) {
        if (funds::outcomeUnknown(serviceClient->errorMessage)) {
            // The service may have let the number go: no "try again", and
            // the figures show what happened.
            m_releaseLost = true;
            emit tip(UnknownReleaseText, 1000);
            emit accountFiguresStale();
            return false;
        }
        if (m_releaseLost) {
            // The number is no longer held: the lost try released it.
            emit tip(QStringLiteral("释放号码成功！"), 1000);
            emit accountFiguresStale();
            emit released();
            return true;
        }
        emit tip(serviceClient->errorMessage, 1000);
        return false;
    }
    emit tip(QStringLiteral("释放号码成功！"), 1000);
    funds::takeMoneyFigures(r.money, r.lockMoney);
    emit accountFiguresChanged();
    emit released();
    return true;
}

bool NumberTask::addToBlacklist()
{
    if (!serviceClient->blacklistNumber(projectId, m_number)) {
        const QString err = serviceClient->errorMessage;
        if (funds::outcomeUnknown(err)) {
            m_blacklistLost = true;
            emit tip(UnknownBlacklistText, 1000);
            emit accountFiguresStale();
            return false;
        }
        // "Already listed" after a lost reply: that try listed it.
        if (!(m_blacklistLost && err == AlreadyListedText)) {
            emit tip(err, 1000);
            return false;
        }
    }
    emit tip(QStringLiteral("拉黑成功！"), 1000);
    // The number's frozen price has been let go.
    emit accountFiguresStale();
    emit blacklisted();
    return true;
}
