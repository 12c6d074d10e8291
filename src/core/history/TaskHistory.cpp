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
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 1: the first; 2: sms_count (a multi-SMS task is charged for each SMS).
constexpr int SchemaVersion = 2;

// While the database cannot be opened (another program holds it locked),
// the opening is tried again this often; writes wait in the queue.
constexpr int RetryOpenMs = 3000;

// The key of a task, the last three values bound to an update.
#define TASK_KEY " AND account = ? AND number = ? AND rented_at = ?"

const char *const TaskColumns = "id, account, pid, project, region, carrier, number, price, "
                                "rented_at, first_sms_at, code, outcome, ended_at, sms_count";

// The columns of the first schema: a `tasks` table without them is another
// program's.
const char *const FirstColumns[] = {"id",      "account", "pid",     "project",   "region",
                                    "carrier", "number",  "price",   "rented_at", "first_sms_at",
                                    "code",    "outcome", "ended_at"};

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
    std::atomic<bool> usableAtStart{false};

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
        usableAtStart = usable;
        openedPromise.set_value(damage);
        if (!damage.isEmpty())
            notifyDamage(damage);
        warm();
        bool gaveUp = false;
        for (;;) {
            if (!usable && !gaveUp) {
                // Writes stay queued until the database opens.
                std::unique_lock guard(lock);
                const bool stop = wake.wait_for(guard, std::chrono::milliseconds(RetryOpenMs),
                                                [this] { return stopping; });
                const bool waiting = !jobs.empty();
                guard.unlock();
                // At the end one last try, for the writes still waiting.
                if (!stop || waiting) {
                    if (const QString message = open(); !message.isEmpty())
                        notifyDamage(message);
                }
                if (usable) {
                    qInfo("history: %s is open now", qPrintable(path));
                    warm();
                } else if (!stop)
                    continue;
                else
                    gaveUp = true; // the jobs run without it: reads answer empty
            }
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
            const QString stamp =
                path + QStringLiteral(".damaged-") +
                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
            QString aside = stamp;
            for (int n = 2; QFile::exists(aside); ++n) // damaged twice within a second
                aside = stamp + u'-' + QString::number(n);
            closeFile();
            // Its log goes with it; the shared-memory index is SQLite's to remake.
            QFile::remove(path + QStringLiteral("-shm"));
            if (QFile::exists(path + QStringLiteral("-wal")))
                QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
            if (!QFile::rename(path, aside)) {
                qWarning("history: cannot set %s aside", qPrintable(path));
                return QString();
            }
            message = QStringLiteral("本地历史记录数据库已损坏或不是本程序的历史记录，已另存为 "
                                     "%1，并新建了一个空的历史记录。")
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

    // The first read on a fresh connection costs more than the later ones
    // (the file's pages, this thread's memory): the statistics page's first
    // opening would pay it. Its default range is read once here, as soon as
    // the database is open, and thrown away.
    void warm()
    {
        if (!usable)
            return;
        HistoryFilter recent;
        recent.from = QDateTime(QDate::currentDate().addDays(-29), QTime(0, 0)).toMSecsSinceEpoch();
        select(recent);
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
        // An SQLite file with a `tasks` table that is not ours, or one that
        // claims a schema version without our table, is no history.
        const QStringList columns = taskColumns();
        const bool ours =
            std::all_of(std::begin(FirstColumns), std::end(FirstColumns),
                        [&](const char *c) { return columns.contains(QLatin1String(c)); });
        if ((version > 0 || !columns.isEmpty()) && !ours)
            return Opened::Damaged;
        if (version == 0 && !createSchema())
            return Opened::Failed;
        if (version > 0 && version < SchemaVersion && !migrate(version))
            return Opened::Failed;
        return prepare() ? Opened::Ok : Opened::Failed;
    }

    // The columns of the table `tasks`, none when there is none.
    QStringList taskColumns()
    {
        QStringList columns;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA table_info(tasks)")))
            return columns;
        while (q.next())
            columns << q.value(1).toString();
        return columns;
    }

    // Brings a file of an older schema up to this one, in one transaction.
    bool migrate(int version)
    {
        if (!db.transaction())
            return false;
        QSqlQuery q(db);
        bool ok = true;
        if (version < 2) {
            // A task that got an SMS got at least one.
            ok = q.exec(QStringLiteral(
                     "ALTER TABLE tasks ADD COLUMN sms_count INTEGER NOT NULL DEFAULT 0")) &&
                 q.exec(QStringLiteral("UPDATE tasks SET sms_count = 1 WHERE first_sms_at > 0"));
        }
        ok = ok && q.exec(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion));
        if (!ok) {
            qWarning("history: cannot update the schema: %s", qPrintable(q.lastError().text()));
            db.rollback();
            return false;
        }
        return db.commit();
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
            " outcome INTEGER NOT NULL DEFAULT 0, ended_at INTEGER NOT NULL DEFAULT 0,"
            " sms_count INTEGER NOT NULL DEFAULT 0)",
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
                   " rented_at, first_sms_at, code, outcome, ended_at, sms_count)"
                   " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                   " ON CONFLICT(account, number, rented_at) DO NOTHING")) &&
               // Every SMS is counted; the first SMS is the earliest one.
               setSms.prepare(QStringLiteral(
                   "UPDATE tasks SET sms_count = sms_count + 1,"
                   " first_sms_at = CASE WHEN first_sms_at = 0 OR first_sms_at > ? THEN ?"
                   " ELSE first_sms_at END"
                   " WHERE 1" TASK_KEY)) &&
               // A code is the task's result whatever else happened: the
               // first one is kept, and it implies an SMS.
               setCode.prepare(QStringLiteral(
                   "UPDATE tasks SET code = ?, outcome = 1,"
                   " first_sms_at = CASE WHEN first_sms_at = 0 THEN ? ELSE first_sms_at END,"
                   " sms_count = max(sms_count, 1)"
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
        QString where = QStringLiteral(" WHERE 1");
        QVariantList values;
        if (filter.from > 0) {
            where += QStringLiteral(" AND rented_at >= ?");
            values << filter.from;
        }
        if (filter.to > 0) {
            where += QStringLiteral(" AND rented_at < ?");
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
                where += QLatin1String(condition);
                values << *value;
            }
        }
        return readRows(where, values);
    }

    // The statistics page reads every task at once: Qt's query makes a
    // QVariant of each of 13 columns of each row, which costs 2-3 times the
    // page's whole budget at 100,000 rows. The rows are read through the
    // connection's own SQLite handle instead, and the text that repeats
    // (account, project, area, operator, price) is shared, not copied.
    QList<HistoryTask> readRows(const QString &where, const QVariantList &values)
    {
        QList<HistoryTask> tasks;
        const QVariant handle = db.driver()->handle();
        sqlite3 *sqlite = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                              ? *static_cast<sqlite3 *const *>(handle.constData())
                              : nullptr;
        if (!sqlite) {
            qWarning("history: no SQLite handle to read with");
            return tasks;
        }
        auto prepared = [&](const QString &sql) -> sqlite3_stmt * {
            sqlite3_stmt *statement = nullptr;
            const QByteArray text = sql.toUtf8();
            if (sqlite3_prepare_v2(sqlite, text.constData(), int(text.size()), &statement,
                                   nullptr) != SQLITE_OK) {
                qWarning("history: cannot read: %s", sqlite3_errmsg(sqlite));
                return nullptr;
            }
            for (qsizetype i = 0; i < values.size(); ++i) {
                const QVariant &v = values[i];
                if (v.typeId() == QMetaType::QString) {
                    const QByteArray utf8 = v.toString().toUtf8();
                    sqlite3_bind_text(statement, int(i + 1), utf8.constData(), int(utf8.size()),
                                      SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_int64(statement, int(i + 1), v.toLongLong());
                }
            }
            return statement;
        };
        // Counted first, so the list is made once at its size.
        if (sqlite3_stmt *count = prepared(QStringLiteral("SELECT count(*) FROM tasks") + where)) {
            if (sqlite3_step(count) == SQLITE_ROW)
                tasks.reserve(sqlite3_column_int64(count, 0));
            sqlite3_finalize(count);
        }
        sqlite3_stmt *statement =
            prepared(QStringLiteral("SELECT %1 FROM tasks").arg(QLatin1String(TaskColumns)) +
                     where + QStringLiteral(" ORDER BY rented_at, id"));
        if (!statement)
            return tasks;
        QHash<QByteArray, QString> shared[14];
        auto sharedText = [&](int column) {
            const auto *bytes =
                reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
            const int size = sqlite3_column_bytes(statement, column);
            const QByteArray key = QByteArray::fromRawData(bytes ? bytes : "", size);
            QHash<QByteArray, QString> &known = shared[column];
            if (const auto it = known.constFind(key); it != known.constEnd())
                return *it;
            const QString value = QString::fromUtf8(key);
            known.insert(QByteArray(key.constData(), key.size()), value);
            return value;
        };
        auto ownText = [&](int column) {
            return QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                sqlite3_column_bytes(statement, column));
        };
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            HistoryTask t;
            t.id = sqlite3_column_int64(statement, 0);
            t.account = sharedText(1);
            t.pid = sharedText(2);
            t.project = sharedText(3);
            t.region = sharedText(4);
            t.carrier = sharedText(5);
            t.number = ownText(6);
            t.price = sharedText(7);
            t.rentedAt = sqlite3_column_int64(statement, 8);
            t.firstSmsAt = sqlite3_column_int64(statement, 9);
            t.code = ownText(10);
            t.outcome = HistoryTask::Outcome(sqlite3_column_int(statement, 11));
            t.endedAt = sqlite3_column_int64(statement, 12);
            t.smsCount = sqlite3_column_int(statement, 13);
            tasks.append(std::move(t));
        }
        if (step != SQLITE_DONE)
            qWarning("history: reading stopped: %s", sqlite3_errmsg(sqlite));
        sqlite3_finalize(statement);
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
                                int(task.outcome), task.endedAt, task.smsCount});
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

bool TaskHistory::openedAtStart() const
{
    m_worker->opened.wait();
    return m_worker->usableAtStart;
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
