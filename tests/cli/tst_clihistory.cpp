#include "CliRun.h"
#include "core/history/TaskHistory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// corvena-cli history on a history written beforehand, in a fixed time zone
// (Shanghai, UTC+8): which rows each filter takes, the three ways of
// printing them, and the usage errors.
class TestCliHistory : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rows_data();
    void rows();
    void csvIsTheHistoryCsv();
    void jsonHasTheFields();
    void withoutAnAccountEveryAccount();
    void noHistoryYet();
    void usage_data();
    void usage();
    void tableCarriesNoTerminalControls();
    void unreadableHistoryIsNoEmptyHistory();

private:
    using Run = CliRun;
    Run run(const QStringList &args) const;
    void writeCfg(const QByteArray &cfg);
    static qint64 at(const char *iso)
    {
        return QDateTime::fromString(QLatin1String(iso), Qt::ISODate).toMSecsSinceEpoch();
    }
    QList<HistoryTask> written() const;

    std::unique_ptr<QTemporaryDir> appdir;
};

QList<HistoryTask> TestCliHistory::written() const
{
    auto task = [](const char *account, const char *pid, const char *number, qint64 rentedAt) {
        HistoryTask t;
        t.account = QString::fromUtf8(account);
        t.pid = QString::fromUtf8(pid);
        t.project = t.pid == u"1001" ? QStringLiteral("淘宝网") : QStringLiteral("京东,商城");
        t.number = QString::fromUtf8(number);
        t.price = QStringLiteral("0.50");
        t.rentedAt = rentedAt;
        return t;
    };
    HistoryTask a = task("demo", "1001", "13800000001", at("2027-01-15T23:59:59+08:00"));
    a.region = QStringLiteral("广东");
    a.carrier = QStringLiteral("移动");
    a.firstSmsAt = a.rentedAt + 12'300;
    a.code = QStringLiteral("4821");
    a.outcome = HistoryTask::Outcome::CodeShown;
    a.endedAt = a.rentedAt + 20'000;
    HistoryTask b = task("demo", "2002", "13800000002", at("2027-01-16T00:00:00+08:00"));
    b.outcome = HistoryTask::Outcome::TimedOut;
    b.endedAt = b.rentedAt + 300'000;
    HistoryTask c = task("demo", "1001", "13800000003", at("2027-01-17T09:30:00+08:00"));
    HistoryTask other = task("xinren", "1001", "13900000009", at("2027-01-16T10:00:00+08:00"));
    return {a, b, c, other};
}

void TestCliHistory::init()
{
    appdir = std::make_unique<QTemporaryDir>();
    writeCfg("[config]\r\nfirst=1\r\nuser=demo\r\n");
    qputenv("TZ", "Asia/Shanghai");
    tzset();
    TaskHistory history(appdir->filePath(QStringLiteral("history.sqlite")));
    for (const HistoryTask &t : written()) {
        HistoryTask rented = t;
        rented.firstSmsAt = rented.endedAt = 0;
        rented.code.clear();
        rented.outcome = HistoryTask::Outcome::Open;
        history.taskRented(rented);
        if (t.firstSmsAt)
            history.smsArrived(t.account, t.number, t.rentedAt, t.firstSmsAt);
        if (!t.code.isEmpty())
            history.codeShown(t.account, t.number, t.rentedAt, t.code, t.firstSmsAt);
        if (t.endedAt)
            history.taskEnded(t.account, t.number, t.rentedAt, t.outcome, t.endedAt);
    }
}

void TestCliHistory::cleanup()
{
    appdir.reset();
}

void TestCliHistory::writeCfg(const QByteArray &cfg)
{
    QFile file(appdir->filePath(QStringLiteral("client.cfg")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(cfg);
}

TestCliHistory::Run TestCliHistory::run(const QStringList &args) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Shanghai"));
    env.remove(QStringLiteral("CORVENA_APPDIR"));
    return runCliProgram(QStringList{QStringLiteral("history")} + args +
                             QStringList{QStringLiteral("--appdir"), appdir->path()},
                         {}, env);
}

void TestCliHistory::rows_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("numbers"); // in the order printed
    QTest::newRow("the account's rows, oldest first")
        << QStringList{} << QStringList{"13800000001", "13800000002", "13800000003"};
    // The day starts at local midnight: one second before is the day before.
    QTest::newRow("since a day") << QStringList{"--since", "2027-01-16"}
                                 << QStringList{"13800000002", "13800000003"};
    QTest::newRow("one project") << QStringList{"--pid", "1001"}
                                 << QStringList{"13800000001", "13800000003"};
    QTest::newRow("both") << QStringList{"--pid", "1001", "--since", "2027-01-16"}
                          << QStringList{"13800000003"};
    QTest::newRow("nothing after") << QStringList{"--since", "2027-02-01"} << QStringList{};
}

void TestCliHistory::rows()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, numbers);
    const Run r = run(args);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, numbers.isEmpty() ? 1 : 0);
    if (numbers.isEmpty()) {
        QCOMPARE(r.out, QString());
        return;
    }
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == numbers.size() + 1, qPrintable(r.out));
    QVERIFY2(lines.takeFirst().startsWith(QStringLiteral("租用时间")), qPrintable(r.out));
    for (qsizetype i = 0; i < numbers.size(); ++i)
        QVERIFY2(lines[i].contains(numbers[i]), qPrintable(r.out));
    if (args.isEmpty()) {
        // The columns line up, Chinese text counted two columns wide.
        const QString first = lines[0];
        QVERIFY2(first.startsWith(QStringLiteral("2027-01-15 23:59:59  1001")), qPrintable(first));
        for (const char *part : {"淘宝网", "广东", "移动", "0.50", "12.3", "4821", "收到验证码"})
            QVERIFY2(first.contains(QString::fromUtf8(part)), qPrintable(first));
        QVERIFY2(lines[1].contains(QStringLiteral("已超时")), qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(QStringLiteral("未结束")), qPrintable(lines[2]));
        const QString header = r.out.section(u'\n', 0, 0);
        const qsizetype column = header.indexOf(QStringLiteral("号码"));
        // Every row has its number at the header's column, on screen.
        auto displayColumn = [](const QString &line, qsizetype index) {
            int width = 0;
            for (qsizetype i = 0; i < index; ++i)
                width += line[i].unicode() >= 0x2E80 ? 2 : 1;
            return width;
        };
        const int want = displayColumn(header, column);
        for (qsizetype i = 0; i < numbers.size(); ++i)
            QCOMPARE(displayColumn(lines[i], lines[i].indexOf(numbers[i])), want);
    }
}

void TestCliHistory::csvIsTheHistoryCsv()
{
    const Run r = run({"--csv", "--pid", "2002"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("account,pid,project,region,carrier,number,price,rentedAt,"
                                   "firstSmsAt,code,outcome,endedAt\r\n"
                                   "demo,2002,\"京东,商城\",,,13800000002,0.50,"
                                   "2027-01-16T00:00:00+08:00,,,timeout,"
                                   "2027-01-16T00:05:00+08:00\r\n"));
    // No rows: the header alone, and "nothing found".
    const Run none = run({"--csv", "--pid", "9999"});
    QCOMPARE(none.exitCode, 1);
    QCOMPARE(none.out.count(u'\n'), 1);
}

void TestCliHistory::jsonHasTheFields()
{
    const Run r = run({"--json", "--since", "2027-01-15"});
    QCOMPARE(r.exitCode, 0);
    QJsonParseError error;
    const QJsonArray items = QJsonDocument::fromJson(r.out.toUtf8(), &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(items.size(), 3);
    const QJsonObject first = items[0].toObject();
    QCOMPARE(first.keys().size(), historyFieldNames().size());
    QCOMPARE(first.value("account").toString(), QStringLiteral("demo"));
    QCOMPARE(first.value("project").toString(), QStringLiteral("淘宝网"));
    QCOMPARE(first.value("code").toString(), QStringLiteral("4821"));
    QCOMPARE(first.value("outcome").toString(), QStringLiteral("code"));
    QCOMPARE(first.value("rentedAt").toString(), QStringLiteral("2027-01-15T23:59:59+08:00"));
    QCOMPARE(first.value("firstSmsAt").toString(), QStringLiteral("2027-01-16T00:00:11+08:00"));
    const QJsonObject open = items[2].toObject();
    QCOMPARE(open.value("outcome").toString(), QStringLiteral("open"));
    QVERIFY(open.value("firstSmsAt").isNull());
    QVERIFY(open.value("endedAt").isNull());
}

void TestCliHistory::withoutAnAccountEveryAccount()
{
    writeCfg("[config]\r\nfirst=1\r\n");
    const Run r = run({"--pid", "1001", "--csv"});
    QCOMPARE(r.exitCode, 0);
    QStringList numbers;
    for (const QString &line : r.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1))
        numbers << line.section(u',', 5, 5);
    QCOMPARE(numbers, (QStringList{"13800000001", "13900000009", "13800000003"}));
}

void TestCliHistory::noHistoryYet()
{
    const QString path = appdir->filePath(QStringLiteral("history.sqlite"));
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    const Run r = run({});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, QString());
    QVERIFY(!QFile::exists(path)); // a look makes no file
}

void TestCliHistory::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says"); // on stdout for 0, else on stderr
    QTest::newRow("help") << QStringList{"--help"} << 0 << "otherwise those of every account";
    QTest::newRow("month 13") << QStringList{"--since", "2027-13-01"} << 2 << "YYYY-MM-DD";
    QTest::newRow("other order") << QStringList{"--since", "16/01/2027"} << 2 << "YYYY-MM-DD";
    QTest::newRow("date and time")
        << QStringList{"--since", "2027-01-16T10:00"} << 2 << "YYYY-MM-DD";
    QTest::newRow("csv and json") << QStringList{"--csv", "--json"} << 2 << "exclude";
    QTest::newRow("stray argument") << QStringList{"today"} << 2 << "today";
    QTest::newRow("unknown option") << QStringList{"--seed", "10"} << 2 << "seed";
    // An empty project (a script's unset variable) is no filter to drop
    // silently: it would print every project as if it were the one asked for.
    QTest::newRow("empty project") << QStringList{"--pid", ""} << 2 << "--pid";
    QTest::newRow("blank project") << QStringList{"--pid", "  "} << 2 << "--pid";
}

void TestCliHistory::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    const Run r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2((exitCode == 0 ? r.out : r.err).contains(says), qPrintable(r.out + r.err));
}

// Project names come from the service (anyone may apply for a project), and
// a history file can be written by anything: the table a terminal shows
// carries no control characters, which could retitle the window, recolour
// or erase the rows printed before it.
void TestCliHistory::tableCarriesNoTerminalControls()
{
    {
        TaskHistory history(appdir->filePath(QStringLiteral("history.sqlite")));
        HistoryTask t;
        t.account = QStringLiteral("demo");
        t.pid = QStringLiteral("3003");
        t.project = QStringLiteral("\x1b]0;owned\x07\x1b[2A\x1b[2K\u009b31m假项目");
        t.region = QStringLiteral("\x1b[8m广东");
        t.number = QStringLiteral("13800000077");
        t.price = QStringLiteral("0.50");
        t.rentedAt = at("2027-01-18T10:00:00+08:00");
        history.taskRented(t);
        history.codeShown(t.account, t.number, t.rentedAt, QStringLiteral("12\x1b[0m34"),
                          t.rentedAt + 5000);
    }
    const Run r = run({"--pid", "3003"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("13800000077")), qPrintable(r.out));
    QString controls;
    for (const QChar c : r.out)
        if ((c.unicode() < 0x20 && c != u'\n') || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            controls += QStringLiteral("U+%1 ").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    QVERIFY2(controls.isEmpty(), qPrintable(controls));
}

// Another program holds the history locked (here: SQLite's exclusive
// locking mode, as a tool that keeps the file open for writing does). The
// history cannot be read; a script must not be told "ran fine, no rentals"
// with an empty array.
void TestCliHistory::unreadableHistoryIsNoEmptyHistory()
{
    const QString path = appdir->filePath(QStringLiteral("history.sqlite"));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
        QVERIFY(q.exec(QStringLiteral("UPDATE tasks SET code = code")));
        const Run r = run({"--json"});
        q = QSqlQuery();
        db.close();
        QVERIFY2(r.exitCode != 0 && r.exitCode != 1,
                 qPrintable(
                     QStringLiteral("exit %1, out %2, err %3").arg(r.exitCode).arg(r.out, r.err)));
        QVERIFY2(r.out.trimmed() != QStringLiteral("[]"), qPrintable(r.out));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lock"));
    // Once the lock is gone, the rows are all there.
    QCOMPARE(run({"--json"}).exitCode, 0);
}

QTEST_GUILESS_MAIN(TestCliHistory)
#include "tst_clihistory.moc"
