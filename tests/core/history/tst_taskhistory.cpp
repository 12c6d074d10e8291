#include "core/history/HistoryFigures.h"
#include "core/history/TaskFollow.h"
#include "core/history/TaskHistory.h"
#include "core/tasks/NumberTask.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <time.h>

// The history database: what is written survives a restart, events of one
// task in any order and any number stay its one row, a damaged file is set
// aside, text is stored as it came, and the CSV is safe to open.
class TestTaskHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void survivesRestart();
    void eventsOfOneTask_data();
    void eventsOfOneTask();
    void followsTheTask_data();
    void followsTheTask();
    void filters_data();
    void filters();
    void asynchronousQueryFollowsWrites();
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void sqlLookingTextIsStoredVerbatim();
    void privateFileAndDirectory();
    void csvQuoting();
    void wrongSchemaIsSetAside_data();
    void wrongSchemaIsSetAside();
    void lockAtStartLosesNoTask();
    void firstSchemaFileIsBroughtUpToDate();

private:
    QTemporaryDir m_dir;
    int m_files = 0;
    QString freshPath()
    {
        return m_dir.filePath(QStringLiteral("h%1/history.sqlite").arg(++m_files));
    }
    static HistoryTask sample(const QString &number, qint64 rentedAt)
    {
        HistoryTask t;
        t.account = QStringLiteral("demo@1");
        t.pid = QStringLiteral("1001");
        t.project = QStringLiteral("淘宝网");
        t.region = QStringLiteral("广东");
        t.carrier = QStringLiteral("移动");
        t.number = number;
        t.price = QStringLiteral("0.50");
        t.rentedAt = rentedAt;
        return t;
    }
};

void TestTaskHistory::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("TZ", "Asia/Shanghai");
    tzset();
}

void TestTaskHistory::survivesRestart()
{
    const QString path = freshPath();
    HistoryTask a = sample(QStringLiteral("13800000001"), 1'800'000'000'000);
    HistoryTask b = sample(QStringLiteral("13800000002"), 1'800'000'060'000);
    b.region.clear();
    b.carrier.clear();
    {
        TaskHistory history(path);
        QCOMPARE(history.recoveredFromDamage(), QString());
        history.taskRented(a);
        history.taskRented(b);
        history.smsArrived(a.account, a.number, a.rentedAt, a.rentedAt + 7000);
        history.codeShown(a.account, a.number, a.rentedAt, QStringLiteral("4821"),
                          a.rentedAt + 7000);
        history.taskEnded(a.account, a.number, a.rentedAt, HistoryTask::Outcome::Released,
                          a.rentedAt + 9000);
        // b is still open when the client stops: the destructor writes what is queued.
    }
    TaskHistory history(path);
    QCOMPARE(history.recoveredFromDamage(), QString());
    const QList<HistoryTask> got = history.queryNow({});
    QCOMPARE(got.size(), 2);
    a.firstSmsAt = a.rentedAt + 7000;
    a.smsCount = 1;
    a.code = QStringLiteral("4821");
    a.outcome = HistoryTask::Outcome::CodeShown; // a code is the result, released after it
    a.endedAt = a.rentedAt + 9000;
    a.id = got[0].id;
    b.id = got[1].id;
    QVERIFY(a.id > 0 && b.id > a.id);
    QCOMPARE(got[0], a);
    QCOMPARE(got[1], b);
}

void TestTaskHistory::eventsOfOneTask_data()
{
    // Events as "rent", "sms@<s>", "code@<s>", "end:<outcome>@<s>" (seconds after renting).
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<qint64>("firstSmsSec");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<qint64>("endedSec");
    using O = HistoryTask::Outcome;
    QTest::newRow("in order") << QStringList{"rent", "sms@5", "code@5", "end:1@6"} << qint64(5)
                              << "c5" << int(O::CodeShown) << qint64(6);
    QTest::newRow("code before its SMS") << QStringList{"rent", "code@8", "sms@8", "sms@9"}
                                         << qint64(8) << "c8" << int(O::CodeShown) << qint64(0);
    QTest::newRow("ended twice: the first end counts")
        << QStringList{"rent", "end:4@300", "end:2@310"} << qint64(0) << "" << int(O::TimedOut)
        << qint64(300);
    QTest::newRow("restored after a restart")
        << QStringList{"rent", "sms@4", "rent", "sms@4", "code@4", "end:3@20"} << qint64(4) << "c4"
        << int(O::CodeShown) << qint64(20);
    QTest::newRow("second code keeps the first")
        << QStringList{"rent", "code@3", "code@30", "end:2@40"} << qint64(3) << "c3"
        << int(O::CodeShown) << qint64(40);
    QTest::newRow("an earlier SMS told late is the first")
        << QStringList{"rent", "sms@12", "sms@7"} << qint64(7) << "" << int(O::Open) << qint64(0);
    QTest::newRow("blacklisted without SMS")
        << QStringList{"rent", "end:3@15"} << qint64(0) << "" << int(O::Blacklisted) << qint64(15);
    QTest::newRow("events of a task never rented write nothing")
        << QStringList{"sms@1", "code@1", "end:2@2"} << qint64(-1) << "" << -1 << qint64(0);
}

void TestTaskHistory::eventsOfOneTask()
{
    QFETCH(QStringList, events);
    QFETCH(qint64, firstSmsSec);
    QFETCH(QString, code);
    QFETCH(int, outcome);
    QFETCH(qint64, endedSec);
    const qint64 t0 = 1'800'000'000'000;
    const HistoryTask t = sample(QStringLiteral("13800000009"), t0);
    TaskHistory history(freshPath());
    QSignalSpy changed(&history, &TaskHistory::changed);
    for (const QString &event : events) {
        const QString kind = event.section(u'@', 0, 0);
        const qint64 when = t0 + event.section(u'@', 1).toLongLong() * 1000;
        if (kind == QLatin1String("rent"))
            history.taskRented(t);
        else if (kind == QLatin1String("sms"))
            history.smsArrived(t.account, t.number, t.rentedAt, when);
        else if (kind == QLatin1String("code"))
            history.codeShown(t.account, t.number, t.rentedAt,
                              QStringLiteral("c") + event.section(u'@', 1), when);
        else
            history.taskEnded(t.account, t.number, t.rentedAt,
                              HistoryTask::Outcome(kind.section(u':', 1).toInt()), when);
    }
    const QList<HistoryTask> rows = history.queryNow({});
    if (outcome < 0) {
        QCOMPARE(rows.size(), 0);
        return;
    }
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].firstSmsAt, firstSmsSec ? t0 + firstSmsSec * 1000 : 0);
    QCOMPARE(rows[0].code, code);
    QCOMPARE(int(rows[0].outcome), outcome);
    QCOMPARE(rows[0].endedAt, endedSec ? t0 + endedSec * 1000 : 0);
    QTRY_VERIFY(changed.count() > 0);
}

void TestTaskHistory::followsTheTask_data()
{
    QTest::addColumn<QString>("end"); // the task's signal
    QTest::addColumn<bool>("smsFirst");
    QTest::addColumn<int>("outcome");
    QTest::newRow("time up") << "ended" << false << int(HistoryTask::Outcome::TimedOut);
    QTest::newRow("released") << "released" << false << int(HistoryTask::Outcome::Released);
    QTest::newRow("blacklisted") << "blacklisted" << true << int(HistoryTask::Outcome::Blacklisted);
    QTest::newRow("code, then time up")
        << "code+ended" << true << int(HistoryTask::Outcome::CodeShown);
}

void TestTaskHistory::followsTheTask()
{
    QFETCH(QString, end);
    QFETCH(bool, smsFirst);
    QFETCH(int, outcome);
    TaskHistory history(freshPath());
    const HistoryTask t = sample(QStringLiteral("13800000007"), 1'800'000'000'000);
    history.taskRented(t);
    NumberTask task;
    task.setNumber(t.number);
    followInHistory(&history, &task, t.account, t.rentedAt);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    if (smsFirst)
        emit task.smsReceived(QStringLiteral("验证码 5521"));
    if (end.startsWith(QLatin1String("code")))
        emit task.codeFound(QStringLiteral("5521"));
    if (end.endsWith(QLatin1String("ended")))
        emit task.ended();
    else if (end == QLatin1String("released"))
        emit task.released();
    else
        emit task.blacklisted();
    const QList<HistoryTask> rows = history.queryNow({});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(int(rows[0].outcome), outcome);
    QCOMPARE(rows[0].firstSmsAt >= before, smsFirst);
    QVERIFY(rows[0].endedAt >= before);
    QCOMPARE(rows[0].code,
             end.startsWith(QLatin1String("code")) ? QStringLiteral("5521") : QString());
}

void TestTaskHistory::filters_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("pid");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("carrier");
    QTest::addColumn<QStringList>("numbers");
    const qint64 t0 = 1'800'000'000'000;
    QTest::newRow("all") << qint64(0) << qint64(0) << ""
                         << ""
                         << ""
                         << "" << QStringList{"n0", "n1", "n2", "n3"};
    QTest::newRow("from is inclusive, to exclusive") << t0 + 1000 << t0 + 3000 << ""
                                                     << ""
                                                     << ""
                                                     << "" << QStringList{"n1", "n2"};
    QTest::newRow("account") << qint64(0) << qint64(0) << "other@1"
                             << ""
                             << ""
                             << "" << QStringList{"n3"};
    QTest::newRow("project and region") << qint64(0) << qint64(0) << ""
                                        << "2002"
                                        << "北京"
                                        << "" << QStringList{"n2"};
    QTest::newRow("carrier") << qint64(0) << qint64(0) << ""
                             << ""
                             << ""
                             << "联通" << QStringList{"n1", "n3"};
}

void TestTaskHistory::filters()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QString, account);
    QFETCH(QString, pid);
    QFETCH(QString, region);
    QFETCH(QString, carrier);
    QFETCH(QStringList, numbers);
    const qint64 t0 = 1'800'000'000'000;
    TaskHistory history(freshPath());
    struct Row {
        const char *account, *pid, *region, *carrier;
    };
    const Row rows[] = {{"demo@1", "1001", "广东", "移动"},
                        {"demo@1", "1001", "广东", "联通"},
                        {"demo@1", "2002", "北京", "移动"},
                        {"other@1", "2002", "广东", "联通"}};
    // Written newest first: the answer is in order of renting all the same.
    for (int i = 3; i >= 0; --i) {
        HistoryTask t = sample(QStringLiteral("n%1").arg(i), t0 + i * 1000);
        t.account = QString::fromUtf8(rows[i].account);
        t.pid = QString::fromUtf8(rows[i].pid);
        t.region = QString::fromUtf8(rows[i].region);
        t.carrier = QString::fromUtf8(rows[i].carrier);
        history.taskRented(t);
    }
    HistoryFilter filter;
    filter.from = from;
    filter.to = to;
    filter.account = account;
    filter.pid = pid;
    filter.region = region;
    filter.carrier = carrier;
    QStringList got;
    for (const HistoryTask &t : history.queryNow(filter))
        got << t.number;
    QCOMPARE(got, numbers);
}

void TestTaskHistory::asynchronousQueryFollowsWrites()
{
    TaskHistory history(freshPath());
    QObject receiver;
    QList<HistoryTask> answer;
    bool answered = false;
    history.taskRented(sample(QStringLiteral("13800000001"), 1'800'000'000'000));
    history.query({}, &receiver, [&](const QList<HistoryTask> &tasks) {
        QCOMPARE(QThread::currentThread(), receiver.thread());
        answer = tasks;
        answered = true;
    });
    QTRY_VERIFY(answered);
    QCOMPARE(answer.size(), 1);

    // A receiver gone before the answer comes gets nothing.
    bool lateAnswer = false;
    {
        QObject gone;
        history.query({}, &gone, [&](const QList<HistoryTask> &) { lateAnswer = true; });
    }
    history.flush();
    QTest::qWait(50);
    QVERIFY(!lateAnswer);
}

void TestTaskHistory::damagedFileIsSetAside_data()
{
    QTest::addColumn<bool>("garbage"); // else a database with a page overwritten
    QTest::newRow("not a database") << true;
    QTest::newRow("corrupt page") << false;
}

void TestTaskHistory::damagedFileIsSetAside()
{
    QFETCH(bool, garbage);
    const QString path = freshPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (!garbage) {
        TaskHistory history(path);
        for (int i = 0; i < 2000; ++i)
            history.taskRented(sample(QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')),
                                      1'800'000'000'000 + i));
    }
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (garbage) {
            file.write(QByteArray("this is not a database, just text\n").repeated(200));
        } else {
            QVERIFY(file.size() > 8 * 4096);
            // Every page after the first: the schema stays readable, the data not.
            for (qint64 page = 1; page * 4096 < file.size(); ++page) {
                file.seek(page * 4096);
                file.write(QByteArray(4096, '\x5a'));
            }
        }
    }
    QFile original(path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray damaged = original.readAll();
    original.close();

    auto history = std::make_unique<TaskHistory>(path);
    const QString message = history->recoveredFromDamage();
    QVERIFY2(message.contains(QStringLiteral("损坏")), qPrintable(message));
    const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                  .entryList({QStringLiteral("history.sqlite.damaged-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY2(message.contains(aside[0]), qPrintable(message));
    QFile kept(QFileInfo(path).absolutePath() + u'/' + aside[0]);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), damaged);

    // The fresh database works, and the message stays with this object only.
    history->taskRented(sample(QStringLiteral("13900000000"), 1'800'000'000'000));
    QCOMPARE(history->queryNow({}).size(), 1);
    QCOMPARE(history->recoveredFromDamage(), message);
    history.reset();
    QCOMPARE(TaskHistory(path).recoveredFromDamage(), QString());

    // Damaged again, most likely within the same second: set aside beside the first.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("again no database\n").repeated(300));
    }
    const QString again = TaskHistory(path).recoveredFromDamage();
    QVERIFY2(!again.isEmpty() && again != message, qPrintable(again));
    QCOMPARE(QDir(QFileInfo(path).absolutePath())
                 .entryList({QStringLiteral("history.sqlite.damaged-*")})
                 .size(),
             2);
}

void TestTaskHistory::sqlLookingTextIsStoredVerbatim()
{
    const QString path = freshPath();
    HistoryTask t = sample(QStringLiteral("1'; DELETE FROM tasks; --"), 1'800'000'000'000);
    t.account = QStringLiteral("x' OR '1'='1");
    t.project = QStringLiteral("Robert'); DROP TABLE tasks;--");
    t.pid = QStringLiteral("%");
    t.region = QStringLiteral("\"广东\"");
    t.carrier = QStringLiteral("_");
    {
        TaskHistory history(path);
        history.taskRented(sample(QStringLiteral("13800000001"), 1'800'000'000'000));
        history.taskRented(t);
        history.codeShown(t.account, t.number, t.rentedAt, QStringLiteral("'||'"),
                          t.rentedAt + 1000);
    }
    TaskHistory history(path);
    HistoryFilter byAccount;
    byAccount.account = t.account;
    byAccount.pid = t.pid;
    byAccount.carrier = t.carrier;
    const QList<HistoryTask> got = history.queryNow(byAccount);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].account, t.account);
    QCOMPARE(got[0].project, t.project);
    QCOMPARE(got[0].number, t.number);
    QCOMPARE(got[0].region, t.region);
    QCOMPARE(got[0].code, QStringLiteral("'||'"));
    QCOMPARE(history.queryNow({}).size(), 2); // the other row untouched
    HistoryFilter wildcard;
    wildcard.pid = QStringLiteral("%"); // matched as text, not as a pattern
    QCOMPARE(history.queryNow(wildcard).size(), 1);
}

static int mode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

void TestTaskHistory::privateFileAndDirectory()
{
    const QString dir = m_dir.filePath(QStringLiteral("made/for/history"));
    const QString path = dir + QStringLiteral("/history.sqlite");
    {
        TaskHistory history(path);
        history.taskRented(sample(QStringLiteral("13800000001"), 1'800'000'000'000));
        history.flush();
        QCOMPARE(mode(path), 0600);
        QCOMPARE(mode(path + QStringLiteral("-wal")), 0600);
        QCOMPARE(mode(dir), 0700);
        QCOMPARE(mode(m_dir.filePath(QStringLiteral("made"))), 0700);
        QVERIFY(mode(m_dir.path()) != -1);
    }
    // An existing file with a wider mode is narrowed.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    TaskHistory history(path);
    history.flush();
    QCOMPARE(mode(path), 0600);
}

void TestTaskHistory::csvQuoting()
{
    HistoryTask t = sample(QStringLiteral("+8613800000001"), 1'800'000'000'000);
    t.project = QStringLiteral("淘宝,天猫");
    t.account = QStringLiteral("say \"hi\"");
    t.region = QStringLiteral("two\nlines");
    t.carrier = QStringLiteral("=1+1");
    t.code = QStringLiteral("@SUM(A1)");
    t.price = QStringLiteral("-0.5");
    t.pid = QStringLiteral("-cmd");
    t.outcome = HistoryTask::Outcome::CodeShown;
    t.firstSmsAt = t.rentedAt + 1500;
    const QByteArray csv = historyCsv({t});
    QCOMPARE(QString::fromUtf8(csv),
             QStringLiteral("account,pid,project,region,carrier,number,price,rentedAt,"
                            "firstSmsAt,code,outcome,endedAt\r\n"
                            "\"say \"\"hi\"\"\",'-cmd,\"淘宝,天猫\",\"two\nlines\",'=1+1,"
                            "+8613800000001,-0.5,2027-01-15T16:00:00+08:00,"
                            "2027-01-15T16:00:01+08:00,'@SUM(A1),code,\r\n"));
    QCOMPARE(historyCsv({}), QByteArray("account,pid,project,region,carrier,number,price,"
                                        "rentedAt,firstSmsAt,code,outcome,endedAt\r\n"));
}

void TestTaskHistory::wrongSchemaIsSetAside_data()
{
    // SQL run on a fresh SQLite file before the history opens it.
    QTest::addColumn<QStringList>("statements");
    QTest::newRow("another program's tasks table")
        << QStringList{QStringLiteral("CREATE TABLE tasks (title TEXT, done INTEGER)"),
                       QStringLiteral("INSERT INTO tasks VALUES ('buy milk', 0)")};
    QTest::newRow("schema version without the table") << QStringList{
        QStringLiteral("CREATE TABLE notes (body TEXT)"), QStringLiteral("PRAGMA user_version=1")};
}

// A file that is an SQLite database but not the history's (another
// program's file, a schema version claimed without its table) cannot take a
// task: it is set aside like a damaged one, with the message, and the tasks
// of this run are kept in a fresh database rather than lost without a word.
void TestTaskHistory::wrongSchemaIsSetAside()
{
    QFETCH(QStringList, statements);
    const QString path = freshPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("craft"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString &statement : statements)
            QVERIFY2(q.exec(statement), qPrintable(statement));
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("craft"));

    TaskHistory history(path);
    const QString message = history.recoveredFromDamage();
    history.taskRented(sample(QStringLiteral("13800000001"), 1'800'000'000'000));
    QCOMPARE(history.queryNow({}).size(), 1);
    QVERIFY2(!message.isEmpty(), "the unusable file was kept without a word to the user");
}

// Another process holds the database locked for a while when the client
// starts (a second client's long write, a backup, a viewer in exclusive
// mode). The tasks rented once the lock is gone are kept, not dropped for
// the rest of the run without a word.
void TestTaskHistory::lockAtStartLosesNoTask()
{
    const QString path = freshPath();
    {
        TaskHistory history(path);
        history.taskRented(sample(QStringLiteral("13800000001"), 1'800'000'000'000));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    auto q = std::make_unique<QSqlQuery>(db);
    QVERIFY(q->exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
    QVERIFY(q->exec(QStringLiteral("UPDATE tasks SET code = code")));

    TaskHistory history(path);
    // The lock outlasts the history's patience at opening.
    QTest::qWait(6500);
    q.reset();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("lock"));

    history.taskRented(sample(QStringLiteral("13800000002"), 1'800'000'060'000));
    history.flush();
    QCOMPARE(history.queryNow({}).size(), 2);
}

// A history written by the first schema (no count of SMS) opens with its
// rows: a task that got an SMS counts one, one without counts none, and the
// SMS that come from now on are counted, each charged in the spend.
void TestTaskHistory::firstSchemaFileIsBroughtUpToDate()
{
    const QString path = freshPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const char *statement :
             {"CREATE TABLE tasks (id INTEGER PRIMARY KEY, account TEXT NOT NULL,"
              " pid TEXT NOT NULL, project TEXT NOT NULL, region TEXT NOT NULL,"
              " carrier TEXT NOT NULL, number TEXT NOT NULL, price TEXT NOT NULL,"
              " rented_at INTEGER NOT NULL, first_sms_at INTEGER NOT NULL DEFAULT 0,"
              " code TEXT NOT NULL DEFAULT '', outcome INTEGER NOT NULL DEFAULT 0,"
              " ended_at INTEGER NOT NULL DEFAULT 0)",
              "CREATE UNIQUE INDEX tasks_key ON tasks(account, number, rented_at)",
              "INSERT INTO tasks (account, pid, project, region, carrier, number, price,"
              " rented_at, first_sms_at, code, outcome, ended_at) VALUES"
              " ('demo@1', '1001', '淘宝网', '', '', '13800000001', '0.50', 1800000000000,"
              " 1800000007000, '4821', 1, 1800000009000),"
              " ('demo@1', '1001', '淘宝网', '', '', '13800000002', '0.50', 1800000060000,"
              " 0, '', 0, 0)",
              "PRAGMA user_version=1"})
            QVERIFY2(q.exec(QString::fromUtf8(statement)), statement);
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));

    TaskHistory history(path);
    QCOMPARE(history.recoveredFromDamage(), QString());
    QList<HistoryTask> rows = history.queryNow({});
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].code, QStringLiteral("4821"));
    QCOMPARE(rows[0].smsCount, 1);
    QCOMPARE(rows[1].smsCount, 0);
    QCOMPARE(computeFigures(rows).spentMilli, 500);

    // Three SMS to the open one (multi-SMS mode): each is charged.
    for (int i = 1; i <= 3; ++i)
        history.smsArrived(QStringLiteral("demo@1"), QStringLiteral("13800000002"),
                           1'800'000'060'000, 1'800'000'060'000 + i * 10'000);
    rows = history.queryNow({});
    QCOMPARE(rows[1].smsCount, 3);
    QCOMPARE(rows[1].firstSmsAt, 1'800'000'070'000);
    QCOMPARE(computeFigures(rows).spentMilli, 500 + 3 * 500);
}

QTEST_GUILESS_MAIN(TestTaskHistory)
#include "tst_taskhistory.moc"
