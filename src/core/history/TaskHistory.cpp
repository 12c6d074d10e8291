#include "core/history/TaskHistory.h"

#include "core/history/HistoryCsv.h"
#include "core/settings/AppPaths.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int SchemaVersion = 1;

// The key of a task, the last three values bound to an update.
#define TASK_KEY " AND account = ? AND number = ? AND rented_at = ?"

const char *const TaskColumns = "id, account, pid, project, region, carrier, number, price, "
                                "rented_at, first_sms_at, code, outcome, ended_at";

// Makes the missing directories of dir, each of mode 0700: they hold account data.
bool makePrivateDirectory(const QString &dir)
{
    QFileInfo info(dir);
    if (info.exists())
        return info.isDir();
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !makePrivateDirectory(parent))
        return false;
    const QByteArray local = QFile::encodeName(info.absoluteFilePath());
    return ::mkdir(local.constData(), 0700) == 0 || QFileInfo(dir).isDir();
}

// The database file exists with mode 0600 before SQLite opens it, so its
// journal and WAL files (which take the database's mode) are private too.
void makePrivateFile(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

} // namespace

// The worker: one thread that owns the connection and runs the queued jobs,
// all jobs waiting at one time in one transaction.
struct TaskHistoryWorker {
    using Job = std::function<void()>;

    QString path;
    QString connectionName;
    QSqlDatabase db;
    bool usable = false;

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;

    std::promise<QString> openedPromise;
    std::shared_future<QString> opened{openedPromise.get_future().share()};

    QSqlQuery insertTask, setSms, setCode, setEnded;
    bool wroteSomething = false;
    std::function<void()> notifyChanged;
    std::function<void(const QString &)> notifyDamage;

    void post(Job job)
    {
        {
            std::lock_guard guard(lock);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    void run()
    {
        const QString damage = open();
        openedPromise.set_value(damage);
        if (!damage.isEmpty())
            notifyDamage(damage);
        for (;;) {
            std::deque<Job> batch;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty())
                    break; // stopping, and every queued job done
                batch.swap(jobs);
            }
            const bool transaction = usable && db.transaction();
            for (Job &job : batch)
                job();
            if (transaction && !db.commit()) {
                qWarning("history: commit failed: %s", qPrintable(db.lastError().text()));
                db.rollback();
            }
            if (wroteSomething && notifyChanged)
                notifyChanged();
            wroteSomething = false;
        }
        closeFile();
    }

    // Opens the database, setting a damaged one aside; the message for the
    // user when that happened.
    QString open()
    {
        const QString dir = QFileInfo(path).absolutePath();
        if (!makePrivateDirectory(dir)) {
            qWarning("history: cannot make %s", qPrintable(dir));
            return QString();
        }
        QString message;
        const Opened first = openFile();
        if (first == Opened::Failed) {
            qWarning("history: cannot open %s", qPrintable(path));
            closeFile();
            return QString();
        }
        if (first == Opened::Damaged) {
            const QString aside =
                path + QStringLiteral(".damaged-") +
                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
            closeFile();
            for (const char *suffix : {"-wal", "-shm"})
                QFile::remove(path + QLatin1String(suffix));
            if (!QFile::rename(path, aside)) {
                qWarning("history: cannot set %s aside", qPrintable(path));
                return QString();
            }
            message =
                QStringLiteral("本地历史记录数据库已损坏，已另存为 %1，并新建了一个空的历史记录。")
                    .arg(QDir::toNativeSeparators(aside));
            if (openFile() != Opened::Ok) {
                qWarning("history: cannot start %s afresh", qPrintable(path));
                closeFile();
                return message;
            }
        }
        usable = true;
        return message;
    }

    void closeFile()
    {
        for (QSqlQuery *q : {&insertTask, &setSms, &setCode, &setEnded})
            *q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }

    enum class Opened { Ok, Damaged, Failed };

    // Damaged: SQLite says the file is no database or is corrupt, or the
    // quick check finds faults. Failed: any other trouble (a full disk, a
    // lock held too long), which must not cost the user the history.
    static Opened verdict(const QSqlError &error)
    {
        const QString code = error.nativeErrorCode();
        return code == QLatin1String("26") || code == QLatin1String("11") ? Opened::Damaged
                                                                          : Opened::Failed;
    }

    Opened openFile()
    {
        makePrivateFile(path);
        ::chmod(QFile::encodeName(path).constData(), 0600);
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            return verdict(db.lastError());
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA quick_check")))
            return verdict(q.lastError());
        if (!q.next() || q.value(0).toString() != QLatin1String("ok"))
            return Opened::Damaged;
        q.finish();
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return verdict(q.lastError());
        q.finish();
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
            return verdict(q.lastError());
        const int version = q.value(0).toInt();
        q.finish();
        if (version < SchemaVersion && !createSchema())
            return Opened::Failed;
        return prepare() ? Opened::Ok : Opened::Failed;
    }

    bool createSchema()
    {
        const char *const statements[] = {
            "CREATE TABLE IF NOT EXISTS tasks ("
            " id INTEGER PRIMARY KEY,"
            " account TEXT NOT NULL, pid TEXT NOT NULL, project TEXT NOT NULL,"
            " region TEXT NOT NULL, carrier TEXT NOT NULL, number TEXT NOT NULL,"
            " price TEXT NOT NULL, rented_at INTEGER NOT NULL,"
            " first_sms_at INTEGER NOT NULL DEFAULT 0, code TEXT NOT NULL DEFAULT '',"
            " outcome INTEGER NOT NULL DEFAULT 0, ended_at INTEGER NOT NULL DEFAULT 0)",
            // A task is known by account, number and rentedAt.
            "CREATE UNIQUE INDEX IF NOT EXISTS tasks_key ON tasks(account, number, rented_at)",
            "CREATE INDEX IF NOT EXISTS tasks_rented ON tasks(rented_at)",
            "CREATE INDEX IF NOT EXISTS tasks_account ON tasks(account, rented_at)",
            "CREATE INDEX IF NOT EXISTS tasks_pid ON tasks(pid, rented_at)",
            "CREATE INDEX IF NOT EXISTS tasks_region ON tasks(region, rented_at)",
            "CREATE INDEX IF NOT EXISTS tasks_carrier ON tasks(carrier, rented_at)",
        };
        if (!db.transaction())
            return false;
        QSqlQuery q(db);
        for (const char *statement : statements) {
            if (!q.exec(QString::fromLatin1(statement))) {
                qWarning("history: %s", qPrintable(q.lastError().text()));
                db.rollback();
                return false;
            }
        }
        q.exec(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion));
        return db.commit();
    }

    bool prepare()
    {
        insertTask = QSqlQuery(db);
        setSms = QSqlQuery(db);
        setCode = QSqlQuery(db);
        setEnded = QSqlQuery(db);
        // A task written again (restored after a restart) stays the one row.
        return insertTask.prepare(QStringLiteral(
                   "INSERT INTO tasks (account, pid, project, region, carrier, number, price,"
                   " rented_at, first_sms_at, code, outcome, ended_at)"
                   " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                   " ON CONFLICT(account, number, rented_at) DO NOTHING")) &&
               // The first SMS is the earliest one.
               setSms.prepare(
                   QStringLiteral("UPDATE tasks SET first_sms_at = ?"
                                  " WHERE (first_sms_at = 0 OR first_sms_at > ?)" TASK_KEY)) &&
               // A code is the task's result whatever else happened: the
               // first one is kept, and it implies an SMS.
               setCode.prepare(QStringLiteral(
                   "UPDATE tasks SET code = ?, outcome = 1,"
                   " first_sms_at = CASE WHEN first_sms_at = 0 THEN ? ELSE first_sms_at END"
                   " WHERE code = ''" TASK_KEY)) &&
               // The first end counts; a task with a code keeps that outcome.
               setEnded.prepare(QStringLiteral(
                   "UPDATE tasks SET outcome = CASE WHEN outcome = 0 THEN ? ELSE outcome END,"
                   " ended_at = ?"
                   " WHERE ended_at = 0" TASK_KEY));
    }

    // Runs a prepared statement with values bound in order; a null text is
    // bound as empty text (the columns hold no NULL).
    void exec(QSqlQuery &q, const QVariantList &values)
    {
        if (!usable)
            return;
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QVariant &v = values[i];
            if (v.typeId() == QMetaType::QString && v.toString().isNull())
                q.bindValue(int(i), QString::fromLatin1(""));
            else
                q.bindValue(int(i), v);
        }
        if (!q.exec())
            qWarning("history: %s", qPrintable(q.lastError().text()));
        else if (q.numRowsAffected() > 0)
            wroteSomething = true;
        q.finish();
    }

    QList<HistoryTask> select(const HistoryFilter &filter)
    {
        QList<HistoryTask> tasks;
        if (!usable)
            return tasks;
        QString sql =
            QStringLiteral("SELECT %1 FROM tasks WHERE 1").arg(QLatin1String(TaskColumns));
        QVariantList values;
        if (filter.from > 0) {
            sql += QStringLiteral(" AND rented_at >= ?");
            values << filter.from;
        }
        if (filter.to > 0) {
            sql += QStringLiteral(" AND rented_at < ?");
            values << filter.to;
        }
        const std::pair<const char *, const QString *> texts[] = {
            {" AND account = ?", &filter.account},
            {" AND pid = ?", &filter.pid},
            {" AND region = ?", &filter.region},
            {" AND carrier = ?", &filter.carrier},
        };
        for (const auto &[condition, value] : texts) {
            if (!value->isEmpty()) {
                sql += QLatin1String(condition);
                values << *value;
            }
        }
        sql += QStringLiteral(" ORDER BY rented_at, id");
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(sql);
        for (qsizetype i = 0; i < values.size(); ++i)
            q.bindValue(int(i), values[i]);
        if (!q.exec()) {
            qWarning("history: %s", qPrintable(q.lastError().text()));
            return tasks;
        }
        // Most text repeats from row to row: share one copy.
        QHash<QString, QString> shared;
        auto text = [&](int column) {
            QString value = q.value(column).toString();
            auto it = shared.constFind(value);
            if (it != shared.constEnd())
                return *it;
            shared.insert(value, value);
            return value;
        };
        while (q.next()) {
            HistoryTask t;
            t.id = q.value(0).toLongLong();
            t.account = text(1);
            t.pid = text(2);
            t.project = text(3);
            t.region = text(4);
            t.carrier = text(5);
            t.number = q.value(6).toString();
            t.price = text(7);
            t.rentedAt = q.value(8).toLongLong();
            t.firstSmsAt = q.value(9).toLongLong();
            t.code = q.value(10).toString();
            t.outcome = HistoryTask::Outcome(q.value(11).toInt());
            t.endedAt = q.value(12).toLongLong();
            tasks.append(std::move(t));
        }
        return tasks;
    }
};

TaskHistory::TaskHistory(const QString &path, QObject *parent)
    : QObject(parent), m_worker(std::make_unique<TaskHistoryWorker>())
{
    m_worker->path = path;
    m_worker->connectionName =
        QStringLiteral("history-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_worker->notifyChanged = [this] {
        QMetaObject::invokeMethod(this, &TaskHistory::changed, Qt::QueuedConnection);
    };
    m_worker->notifyDamage = [this](const QString &message) {
        QMetaObject::invokeMethod(
            this, [this, message] { emit damageFound(message); }, Qt::QueuedConnection);
    };
    m_thread.reset(QThread::create([worker = m_worker.get()] { worker->run(); }));
    m_thread->setObjectName(QStringLiteral("history"));
    m_thread->start(QThread::LowPriority);
}

TaskHistory::~TaskHistory()
{
    {
        std::lock_guard guard(m_worker->lock);
        m_worker->stopping = true;
    }
    m_worker->wake.notify_one();
    m_thread->wait();
}

QString TaskHistory::defaultPath()
{
    return appDirectory() + QStringLiteral("history.sqlite");
}

void TaskHistory::taskRented(const HistoryTask &task)
{
    m_worker->post([w = m_worker.get(), task] {
        w->exec(w->insertTask, {task.account, task.pid, task.project, task.region, task.carrier,
                                task.number, task.price, task.rentedAt, task.firstSmsAt, task.code,
                                int(task.outcome), task.endedAt});
    });
}

void TaskHistory::smsArrived(const QString &account, const QString &number, qint64 rentedAt,
                             qint64 at)
{
    m_worker->post([w = m_worker.get(), account, number, rentedAt, at] {
        w->exec(w->setSms, {at, at, account, number, rentedAt});
    });
}

void TaskHistory::codeShown(const QString &account, const QString &number, qint64 rentedAt,
                            const QString &code, qint64 at)
{
    m_worker->post([w = m_worker.get(), account, number, rentedAt, code, at] {
        w->exec(w->setCode, {code, at, account, number, rentedAt});
    });
}

void TaskHistory::taskEnded(const QString &account, const QString &number, qint64 rentedAt,
                            HistoryTask::Outcome outcome, qint64 at)
{
    // ended_at 0 means "still open": an end told without a time is kept as 1.
    m_worker->post([w = m_worker.get(), account, number, rentedAt, outcome, at] {
        w->exec(w->setEnded, {int(outcome), std::max<qint64>(at, 1), account, number, rentedAt});
    });
}

void TaskHistory::query(const HistoryFilter &filter, QObject *context,
                        std::function<void(const QList<HistoryTask> &)> done)
{
    QPointer<QObject> receiver(context);
    m_worker->post([this, w = m_worker.get(), filter, receiver, done = std::move(done)] {
        QList<HistoryTask> tasks = w->select(filter);
        // Through this object, which outlives the worker's jobs, to the
        // receiver if it still exists.
        QMetaObject::invokeMethod(
            this,
            [receiver, done, tasks = std::move(tasks)] {
                if (!receiver)
                    return;
                QMetaObject::invokeMethod(
                    receiver.data(), [done, tasks] { done(tasks); }, Qt::AutoConnection);
            },
            Qt::QueuedConnection);
    });
}

QList<HistoryTask> TaskHistory::queryNow(const HistoryFilter &filter)
{
    std::promise<QList<HistoryTask>> result;
    std::future<QList<HistoryTask>> answer = result.get_future();
    m_worker->post([w = m_worker.get(), filter, &result] { result.set_value(w->select(filter)); });
    return answer.get();
}

void TaskHistory::flush()
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    m_worker->post([&done] { done.set_value(); });
    finished.wait();
}

QString TaskHistory::recoveredFromDamage() const
{
    return m_worker->opened.get();
}

QString outcomeName(HistoryTask::Outcome outcome)
{
    switch (outcome) {
    case HistoryTask::Outcome::CodeShown:
        return QStringLiteral("code");
    case HistoryTask::Outcome::Released:
        return QStringLiteral("released");
    case HistoryTask::Outcome::Blacklisted:
        return QStringLiteral("blacklisted");
    case HistoryTask::Outcome::TimedOut:
        return QStringLiteral("timeout");
    case HistoryTask::Outcome::Open:
        break;
    }
    return QStringLiteral("open");
}

QString historyTimeText(qint64 ms)
{
    if (ms <= 0)
        return QString();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QStringList historyFieldNames()
{
    return {QStringLiteral("account"), QStringLiteral("pid"),      QStringLiteral("project"),
            QStringLiteral("region"),  QStringLiteral("carrier"),  QStringLiteral("number"),
            QStringLiteral("price"),   QStringLiteral("rentedAt"), QStringLiteral("firstSmsAt"),
            QStringLiteral("code"),    QStringLiteral("outcome"),  QStringLiteral("endedAt")};
}

QStringList historyFields(const HistoryTask &t)
{
    return {t.account,
            t.pid,
            t.project,
            t.region,
            t.carrier,
            t.number,
            t.price,
            historyTimeText(t.rentedAt),
            historyTimeText(t.firstSmsAt),
            t.code,
            outcomeName(t.outcome),
            historyTimeText(t.endedAt)};
}

QByteArray historyCsv(const QList<HistoryTask> &tasks)
{
    CsvWriter csv;
    csv.row(historyFieldNames());
    for (const HistoryTask &task : tasks)
        csv.row(historyFields(task));
    return csv.bytes();
}
