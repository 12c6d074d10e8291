#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QThread;
struct TaskHistoryWorker;

// One rented number as the local history keeps it. Times are wall clock,
// milliseconds since 1970 (UTC); 0 means "not yet" / "never".
struct HistoryTask {
    enum class Outcome {
        Open = 0,        // still running (or the client stopped before it ended)
        CodeShown = 1,   // a code was picked out of an SMS and shown
        Released = 2,    // the user released the number
        Blacklisted = 3, // the user put the number on the project's blacklist
        TimedOut = 4,    // its polling time ran out without a code
    };
    qint64 id = 0; // the row's id once written
    QString account;
    QString pid, project; // project ID and name
    QString region;       // area chosen when renting, "" for any
    QString carrier;      // operator chosen when renting, "" for any
    QString number;
    QString price; // the project's price as the service gave it (yuan, decimal text)
    qint64 rentedAt = 0;
    qint64 firstSmsAt = 0;
    int smsCount = 0; // SMS received (in multi-SMS mode the service charges each)
    QString code;     // the first code shown
    Outcome outcome = Outcome::Open;
    qint64 endedAt = 0;
    bool operator==(const HistoryTask &) const = default;
};

// Which tasks a look-up takes; an empty field takes all.
struct HistoryFilter {
    qint64 from = 0; // rentedAt >= from (0: from the start)
    qint64 to = 0;   // rentedAt < to (0: to now)
    QString account, pid, region, carrier;
};

// The local history: an SQLite database in the application's data directory.
// Every write is queued to a thread of its own and returns at once, so the
// GUI thread never waits on the disk. A task is known by account, number and
// rentedAt. A damaged database, or an SQLite file that is not a history, is set
// aside (renamed beside itself) and a new one started; recoveredFromDamage()
// says so once.
class TaskHistory : public QObject {
    Q_OBJECT
public:
    explicit TaskHistory(const QString &path, QObject *parent = nullptr);
    ~TaskHistory() override; // waits for queued writes

    // history.sqlite in the application's data directory.
    static QString defaultPath();

    // Writes (queued).
    void taskRented(const HistoryTask &task);
    void smsArrived(const QString &account, const QString &number, qint64 rentedAt, qint64 at);
    void codeShown(const QString &account, const QString &number, qint64 rentedAt,
                   const QString &code, qint64 at);
    void taskEnded(const QString &account, const QString &number, qint64 rentedAt,
                   HistoryTask::Outcome outcome, qint64 at);

    // Reads. The asynchronous one answers on `context`'s thread after every
    // write queued before it; the blocking one is for corvena-cli and tools.
    void query(const HistoryFilter &filter, QObject *context,
               std::function<void(const QList<HistoryTask> &)> done);
    QList<HistoryTask> queryNow(const HistoryFilter &filter);
    // Waits until every queued write is on disk (tests, shutdown).
    void flush();

    // Non-empty once when the database was found damaged and set aside:
    // the message for the user.
    QString recoveredFromDamage() const;
    // After the first attempt to open it: whether the database could be
    // opened. While it cannot (another program holds it locked), writes are
    // kept queued and the opening is tried again every few seconds; reads
    // answer once it is open.
    bool openedAtStart() const;

signals:
    // Something was written (the statistics page refreshes).
    void changed();
    // Once, soon after the constructor, when the database was found damaged
    // and set aside: recoveredFromDamage()'s message, without waiting for it.
    void damageFound(const QString &message);

private:
    std::unique_ptr<TaskHistoryWorker> m_worker;
    std::unique_ptr<QThread> m_thread;
};

// "code", "released", "blacklisted", "timeout", "open" (CSV/JSON and the CLI).
QString outcomeName(HistoryTask::Outcome outcome);
// The history as CSV (UTF-8, header row, RFC 4180 quoting; a text that a
// spreadsheet would take for a formula starts with an apostrophe).
QByteArray historyCsv(const QList<HistoryTask> &tasks);
// The names of a task's fields in CSV and JSON, and a task's fields as text
// in that order (times as local ISO 8601 with offset, "" for none).
QStringList historyFieldNames();
QStringList historyFields(const HistoryTask &task);
// A time (ms since 1970) as local ISO 8601 with its offset; "" for 0.
QString historyTimeText(qint64 ms);
