#include "core/tasks/NumberTask.h"
#include "core/tasks/TaskStore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The open tasks kept across a restart: what is written is read back, per
// account, and a broken or half-written file never costs the tasks before.
class TestTaskStore : public QObject {
    Q_OBJECT
private slots:
    void roundTripPerAccount();
    void unreadableEntriesAreSkipped_data();
    void unreadableEntriesAreSkipped();
    void resumes_data();
    void resumes();
    void agedTaskEndsAtOnce_data();
    void agedTaskEndsAtOnce();

private:
    static StoredTask sample(const QString &number)
    {
        StoredTask t;
        t.number = number;
        t.pid = QStringLiteral("1001");
        t.project = QStringLiteral("淘宝网");
        t.recipientNumbers = QStringLiteral("95188,1069");
        t.projectType = QStringLiteral("2");
        t.multi = true;
        t.startedAt = 1'700'000'000'123;
        t.state = StoredTask::SmsComplete;
        t.sms = {QStringLiteral("验证码 1234，\"引号\"\n第二行"), QStringLiteral("again 5678")};
        t.codes = {QStringLiteral("1234"), QStringLiteral("5678")};
        return t;
    }
};

void TestTaskStore::roundTripPerAccount()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tasks.json"));
    QCOMPARE(loadTasks(path, QStringLiteral("demo")), QList<StoredTask>());

    const QList<StoredTask> demo{sample(QStringLiteral("13800000001")),
                                 sample(QStringLiteral("13800000002"))};
    StoredTask other = sample(QStringLiteral("13900000009"));
    other.state = StoredTask::Polling;
    other.multi = false;
    QVERIFY(saveTasks(path, QStringLiteral("demo"), demo));
    QVERIFY(saveTasks(path, QStringLiteral("xinren"), {other}));
    QCOMPARE(loadTasks(path, QStringLiteral("demo")), demo);
    QCOMPARE(loadTasks(path, QStringLiteral("xinren")), QList<StoredTask>{other});

    // Saving one account's tasks leaves the other's; an empty list removes them.
    QVERIFY(saveTasks(path, QStringLiteral("demo"), {demo[1]}));
    QCOMPARE(loadTasks(path, QStringLiteral("demo")), QList<StoredTask>{demo[1]});
    QVERIFY(saveTasks(path, QStringLiteral("demo"), {}));
    QCOMPARE(loadTasks(path, QStringLiteral("demo")), QList<StoredTask>());
    QCOMPARE(loadTasks(path, QStringLiteral("xinren")), QList<StoredTask>{other});
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"tasks.json"});
}

void TestTaskStore::unreadableEntriesAreSkipped_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("numbers");

    QTest::newRow("not JSON") << QByteArray("{\"demo\": [") << QStringList();
    QTest::newRow("no number") << QByteArray(R"({"demo":[{"started":"5"},)"
                                             R"({"number":"13800000001","started":"5"}]})")
                               << QStringList{"13800000001"};
    QTest::newRow("no start time")
        << QByteArray(R"({"demo":[{"number":"13800000001"}]})") << QStringList();
    QTest::newRow("list of another kind")
        << QByteArray(R"({"demo":{"number":"1"}})") << QStringList();
}

void TestTaskStore::unreadableEntriesAreSkipped()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, numbers);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tasks.json"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    QStringList got;
    for (const StoredTask &t : loadTasks(path, QStringLiteral("demo")))
        got << t.number;
    QCOMPARE(got, numbers);
}

void TestTaskStore::resumes_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("resumes");

    const qint64 life = NumberTask::TaskLifetimeMs;
    QTest::newRow("polling, young") << int(StoredTask::Polling) << qint64(1000) << true;
    QTest::newRow("polling, last moment") << int(StoredTask::Polling) << life - 1 << true;
    QTest::newRow("polling, time up") << int(StoredTask::Polling) << life << false;
    QTest::newRow("clock set back") << int(StoredTask::Polling) << qint64(-60000) << true;
    QTest::newRow("SMS came already") << int(StoredTask::SmsComplete) << qint64(1000) << false;
    QTest::newRow("ended") << int(StoredTask::Ended) << qint64(1000) << false;
}

void TestTaskStore::resumes()
{
    QFETCH(int, state);
    QFETCH(qint64, ageMs);
    QFETCH(bool, resumes);
    StoredTask t;
    t.startedAt = 1'000'000'000;
    t.state = state;
    QCOMPARE(t.resumes(t.startedAt + ageMs), resumes);
}

void TestTaskStore::agedTaskEndsAtOnce_data()
{
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("endsAtOnce");
    QTest::newRow("time up") << NumberTask::TaskLifetimeMs << true;
    QTest::newRow("ten seconds left") << NumberTask::TaskLifetimeMs - 10000 << false;
}

void TestTaskStore::agedTaskEndsAtOnce()
{
    QFETCH(qint64, ageMs);
    QFETCH(bool, endsAtOnce);
    qint64 clock = 5'000'000;
    NumberTask::setClock([&clock] { return clock; });
    {
        NumberTask task;
        QSignalSpy ended(&task, &NumberTask::ended);
        task.setAge(ageMs);
        QCOMPARE(ended.wait(200), endsAtOnce);
        QCOMPARE(task.hasEnded(), endsAtOnce);
        if (!endsAtOnce) {
            // The rest of its lifetime still ends it.
            clock += 10000;
            QVERIFY(ended.wait(5000));
        }
        QCOMPARE(ended.size(), 1);
    }
    NumberTask::setClock({});
}

QTEST_GUILESS_MAIN(TestTaskStore)
#include "tst_taskstore.moc"
