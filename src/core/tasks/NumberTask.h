#pragma once

#include "core/service/BackgroundRequest.h"
#include "core/service/ServiceRecords.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

class QTimer;

// One task: one rented number of one project, without a window. It polls the
// service for the SMS that reach the number, picks the code out of each SMS,
// sends an SMS from the number and follows its delivery, releases or
// blacklists the number, and ends its polling five minutes after it began.
// What happens is told through signals; a task frame shows it.
//
// A task runs at most one request at a time: a poll that falls due while one
// is in flight is skipped, a send waits for the slot.
class NumberTask : public QObject {
    Q_OBJECT
public:
    explicit NumberTask(QObject *parent = nullptr);
    ~NumberTask() override;

    // Seams for tests and the benchmark: the clock the task's age is measured
    // with (milliseconds), and a factor every timer interval is multiplied by.
    using Clock = std::function<qint64()>;
    static void setClock(Clock clock);
    static qint64 now();
    static void setIntervalScale(double scale);

    // How old a task may get before it stops polling.
    static constexpr qint64 TaskLifetimeMs = 300000;
    // Retry time of a poll whose reply never came.
    static constexpr int RetryMs = 10000;
    // A task whose poll got no reply asks again by itself, RetryMs after it
    // and twice as long after each further poll without a reply, up to this.
    static constexpr int MaxStallRetryMs = 80000;
    // How far the service's clock may be off the client's: the SMS records
    // are read, and their rows taken as this rental's, from that much before
    // the rental. An earlier rental's SMS in that window is told apart by
    // what the earlier task showed (see shownByOtherTasks()).
    static constexpr qint64 ClockSkewMs = 15 * 60 * 1000;
    // The SMS records are read in pages of this many rows, at most this many
    // pages per look-up.
    static constexpr int RecordPageRows = 50;
    static constexpr int MaxRecordPages = 20;
    // Said when a release or blacklisting got no reply.
    static const QString UnknownReleaseText;
    static const QString UnknownBlacklistText;
    // The service's "already listed", as the client reports it.
    static const QString AlreadyListedText;

    // Where the requests go and the cookie they carry (host and cookies),
    // asked for at each request, so a new login is followed.
    using SessionFn = std::function<SessionInfo()>;
    void setSession(SessionFn session) { m_session = std::move(session); }

    void setNumber(const QString &number) { m_number = number; }
    QString number() const { return m_number; }
    // The project type: 0 receive SMS, 1 send SMS (no SMS polling), other both.
    void setProjectType(int type);
    int projectType() const { return m_projectType; }

    bool multiSms = false; // multi-SMS mode: keep polling after an SMS has arrived
    QString projectId;     // project ID

    // A task brought back after a restart: it has been running `ms` already,
    // so it ends that much sooner (at once when its time is up).
    void setAge(qint64 ms);

    // The client has moved to another host: polling that stopped for want of
    // a reply starts again there.
    void hostChanged();

    // When the number was rented (wall clock, milliseconds since 1970, UTC):
    // the SMS records are searched from then on. Creation time by default.
    void setRentedAt(qint64 epochMs);
    // A task brought back after a restart, with the SMS it showed before:
    // it looks its number up in the SMS records (see reconcile()).
    void restoreShown(const QStringList &sms);
    // The service hands each SMS out once, so a poll whose reply was lost may
    // have taken one. Looks the number up in the SMS records, in the
    // background, and shows every SMS not shown yet. Runs when the request
    // slot is free; after a poll without a reply, once a request has been
    // answered again.
    void reconcile();

    // Polls for SMS now, whatever the timer (the "get" link).
    void pollNow();
    // The send button: submits `message` to `recipient` the first time, asks for
    // the delivery state once an SMS has been submitted.
    void send(const QString &recipient, const QString &message);
    // Releases the number; true when the service did (the account's figures
    // in currentUser have then changed, or are fetched again). After a try
    // whose reply was lost, the service's "not held" means that try did it.
    bool release();
    // Puts the number on the project's blacklist; true when the service did.
    // After a try whose reply was lost, "already listed" means that try did.
    bool addToBlacklist();
    // The task is being removed: polling stops and a late "no SMS yet" does
    // not start it again.
    void setClosing();

    bool closing() const { return m_closing; }
    bool hasEnded() const { return m_ended; }
    bool requestInFlight() const { return !m_request.isNull(); }
    int pollCount() const { return m_pollCount; } // SMS polls asked for (ticks and clicks)
    int sendStatePollCount() const
    {
        return m_sendStatePollCount;
    }                                                  // send-state polls since the last click
    bool sendSubmitted() const { return m_submitted; } // an SMS has been submitted

signals:
    // An SMS poll was asked for; `count` counts every one, also those
    // skipped because a request was in flight.
    void pollStarted(int count);
    void smsReceived(const QString &text);
    // An SMS poll came back without an SMS, with the service's code (-1: none
    // yet); a tool that cannot wait for ever tells the others apart.
    void pollAnswered(qint64 code);
    void codeFound(const QString &code);
    // Single-SMS mode: the SMS is here and polling has stopped.
    void smsComplete();
    // Five minutes are up: polling has stopped for good.
    void ended();
    // The service has let the number go (release()) or listed it
    // (addToBlacklist()); also when a lost try turns out to have done it.
    void released();
    void blacklisted();
    // The send button's caption and whether it can still be clicked.
    void sendStateChanged(const QString &caption, bool enabled);
    // A transient message for the user, with the message plug-in's display time.
    void tip(const QString &text, int displayTime);
    // A request ended without a reply, or with an empty one (`status` Ok
    // then). For an SMS poll, polling stops until the next pollNow().
    void requestFailed(const QString &method, BackgroundRequest::Status status);
    // A reply has been handled (tests and the benchmark follow the task).
    void replyHandled(const QString &method);
    // The account's balance or locked amount in currentUser has changed.
    void accountFiguresChanged();
    // The account's figures on the service have changed (an SMS was
    // charged, a number blacklisted) and those in currentUser are stale.
    void accountFiguresStale();
    // A look-up in the SMS records has been answered (tests follow it).
    void reconciled();

private:
    using ReplyHandler = std::function<void(const BackgroundRequest &)>;
    bool startRequest(const QString &method, const QString &body, ReplyHandler onReply);
    void finishRequest(const BackgroundRequest &reply, const ReplyHandler &onReply);
    void onPollTimer();
    void onSendStateTimer();
    void pollSms();
    void handleSmsReply(const BackgroundRequest &reply);
    void pollSendState();
    void submitSend();
    void handleSendReply(const BackgroundRequest &reply);
    void handleSendStateReply(const BackgroundRequest &reply);
    void handleRecordReply(const BackgroundRequest &reply);
    void lookUpRecords(int page);
    // Shows what the rows of this rental in the records hold that has not
    // been shown yet.
    void showFromRecords(const QList<MoneyRecord> &rows);
    // The row belongs to this rental: its number, its project, and not sent
    // before the rental by the service's clock (give or take ClockSkewMs).
    bool ofThisRental(const MoneyRecord &row) const;
    // Keeps what this task has shown where the number's other tasks find it.
    void noteShown();
    // What the other tasks of this number and project (in this process, also
    // those gone or brought back after a restart) have shown: SMS of their
    // rentals, which the records hold too. The number is held by one rental
    // at a time, so each of these texts stands for one row that is not this
    // rental's.
    QStringList shownByOtherTasks() const;
    // The rental's time as the service writes the records' times: its own
    // wall-clock time as milliseconds.
    qint64 rentedAtServiceMs() const;
    void onStallTimer();
    // Shows one SMS: its text, its code, and in single-SMS mode the end of polling.
    // `settles`: the SMS may end a single-SMS task; one that may belong to
    // an earlier rental of the number is shown without ending it.
    void showSms(const QString &text, bool settles = true);
    // A request was answered "not logged in": the session is renewed in the
    // background, then `again` runs (never for what moves money or numbers).
    // `again` once the session is back; `noAnswer` when the login got no
    // answer and the session may still be had later.
    void renewSession(std::function<void()> again, std::function<void()> noAnswer = {});
    // Neither closing nor ended: a reply may arm the next poll.
    bool mayPollOn() const;
    void armTimer(QTimer *timer, qint64 ms);
    // In 64 bits: any number of seconds fits once it is milliseconds.
    qint64 codeTimeMs() const;

    qint64 m_startTick = 0;
    QPointer<BackgroundRequest> m_request; // the one request slot
    QTimer *m_pollTimer = nullptr;         // SMS polling
    QTimer *m_sendStateTimer = nullptr;    // send-state polling
    QTimer *m_stallTimer = nullptr;        // a stalled task asks again by itself
    SessionFn m_session;
    QString m_number;
    int m_projectType = 0;
    bool m_closing = false;
    bool m_ended = false;
    bool m_stalled = false; // polling stopped because a poll got no reply
    int m_stallRetries = 0; // polls without a reply in a row
    int m_pollCount = 0;
    int m_sendStatePollCount = 0;
    bool m_submitted = false;
    bool m_sendPending = false;     // a send clicked while another request ran
    bool m_releaseLost = false;     // a release got no reply
    bool m_blacklistLost = false;   // a blacklisting got no reply
    QString m_recipient, m_message; // what the send click submits
    QString m_sentCookie;           // the cookie of the request in flight
    QString m_sentHost;             // and the base URL it went to
    qint64 m_rentedAtMs = 0;
    const quint64 m_serial; // tells this task's shown SMS from the others'
    QStringList m_shown;    // every SMS text shown, in order
    // Shown from the records while the service may still hand them out: a
    // poll that hands out one of these texts is not shown; the records then
    // tell (by count) whether it was that SMS or another with the same text.
    QStringList m_aheadOfPolls;
    QList<MoneyRecord> m_recordRows; // the look-up's rows so far
    QSet<QString> m_recordIds;       // and their SIDs
    int m_recordPage = 0;            // the page of the answer being read
    bool m_reconcileDue = false;     // a look-up in the records is to be made
    bool m_smsDone = false;          // single-SMS mode: the SMS is here
};

// Reads the reply envelope of the background methods: {"d":"{\"code\":..}"}.
// `data` receives the text of member "data" with its percent-encoding undone.
struct TaskReply {
    bool ok = false;      // the envelope could be read
    bool hasCode = false; // it carries a "code" that reads as a number
    qint64 code = 0;      // 0 without one
    QString data;
};
TaskReply readTaskReply(const QString &reply);

// Undoes the service's percent-encoding: "%XX" is one byte of UTF-8 text,
// "%uXXXX" one UTF-16 code unit; everything else stands for itself.
QString percentDecoded(const QString &text);
