#include "../account/LoginFixture.h"
#include "core/history/HistoryFigures.h"
#include "core/history/TaskHistory.h"
#include "core/service/HttpTransport.h"
#include "core/tasks/TaskStore.h"
#include "gui/tasks/GetCodePage.h"
#include "gui/tasks/NumberTaskFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>

// The get-code page keeps its open tasks in the application directory and,
// after a restart, offers them back: young ones poll on, old ones are shown
// ended with their release link, released ones are gone.
class TestTaskRestore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void restartInTheMiddleOfThreeTasks();
    void storeFollowsTheFrames();
    void nothingToRestore();
    void restoredTaskWithoutItsRowIsKept();
    void spendOfAMultiSmsTask();
    void failedReleaseAllKeepsTheTasks();

private:
    GetCodePage *openPage();
    void rent(const QString &pid, int count);
    QPushButton *restoreButton() const { return page->findChild<QPushButton *>("restoreButton"); }
    QList<QVariantMap> heldNumbers()
    {
        return fx.server->db().rows(
            "SELECT mob FROM rentals WHERE user = 'demo@1' AND state = 0 ORDER BY id", {});
    }
    QList<StoredTask> stored() const { return loadTasks(taskStorePath(), "demo"); }

    SessionFixture fx;
    QPointer<GetCodePage> page;
    std::unique_ptr<TaskHistory> history; // the page writes here when set
};

void TestTaskRestore::initTestCase()
{
    MessageBoxHook::setAutoAnswer(1);
}

void TestTaskRestore::cleanup()
{
    MessageBoxHook::clearAnswers();
    delete page;
    history.reset();
    // The fixture keeps one application directory for every test.
    QFile::remove(taskStorePath());
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(TaskHistory::defaultPath() + QLatin1String(suffix));
    fx.stop();
}

GetCodePage *TestTaskRestore::openPage()
{
    page = new GetCodePage;
    if (history)
        page->setHistory(history.get());
    page->show();
    page->firstLoad(currentUser.maxNumbers);
    return page;
}

void TestTaskRestore::rent(const QString &pid, int count)
{
    auto *projects = page->findChild<QComboBox *>("projectCombo");
    for (int i = 0; page->projectList.rows && i < page->projectList.rows->size(); ++i)
        if (page->projectList.rows->at(i).projectId == pid)
            projects->setCurrentIndex(i + 1);
    page->findChild<QSpinBox *>("countSpin")->setValue(count);
    QTest::mouseClick(page->findChild<QPushButton *>("rentButton"), Qt::LeftButton);
}

void TestTaskRestore::restartInTheMiddleOfThreeTasks()
{
    QVERIFY(fx.start("[config]\r\nfirst=1\r\ncodetime=1\r\n"));
    QVERIFY(fx.logIn());
    // The SMS comes only after the restart.
    fx.server->setSmsDelayMs(3000);
    history = std::make_unique<TaskHistory>(TaskHistory::defaultPath());
    openPage();
    QVERIFY(!restoreButton()->isVisible());
    rent("1001", 3);
    QCOMPARE(page->frames().size(), 3);
    const QString resumed = page->frames()[0]->number();
    const QString aged = page->frames()[1]->number();
    const QString released = page->frames()[2]->number();
    QTest::mouseClick(page->frames()[2]->findChild<QPushButton *>("releaseLink"), Qt::LeftButton);
    QCOMPARE(stored().size(), 2);

    // The client ends; the second task was rented six minutes before.
    delete page;
    history = std::make_unique<TaskHistory>(TaskHistory::defaultPath());
    QList<StoredTask> kept = stored();
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept[0].number, resumed);
    QCOMPARE(kept[0].state, int(StoredTask::Polling));
    QCOMPARE(kept[0].project, QStringLiteral("淘宝网"));
    kept[1].startedAt = QDateTime::currentMSecsSinceEpoch() - 6 * 60 * 1000;
    QVERIFY(saveTasks(taskStorePath(), "demo", kept));

    // The next run: the page offers the two tasks, and shows nothing before.
    openPage();
    QVERIFY(restoreButton()->isVisible());
    QCOMPARE(restoreButton()->text(), QStringLiteral("恢复上次的任务(2)"));
    QVERIFY(page->frames().isEmpty());
    QTest::mouseClick(restoreButton(), Qt::LeftButton);
    QVERIFY(!restoreButton()->isVisible());
    QCOMPARE(page->frames().size(), 2);
    NumberTaskFrame *young = page->frames()[0];
    NumberTaskFrame *old = page->frames()[1];
    QCOMPARE(young->number(), resumed);
    QCOMPARE(old->number(), aged);

    // The old task is shown ended, its number still rented until released.
    auto *oldState = old->findChild<QPushButton *>("pollLink");
    QTRY_COMPARE(oldState->text(), QStringLiteral("任务已结束"));
    QVERIFY(old->task()->hasEnded());
    QTRY_COMPARE(stored().value(1).state, int(StoredTask::Ended));

    // The young one polls on and gets its SMS and code.
    QTRY_VERIFY_WITH_TIMEOUT(!young->codeLabels().isEmpty(), 10000);
    const QString code = young->codeLabels()[0]->text().trimmed();
    QVERIFY(young->findChild<QPlainTextEdit *>("smsText")->toPlainText().contains(code));
    QTRY_COMPARE(stored().value(0).codes, QStringList{code});
    QCOMPARE(stored().value(0).state, int(StoredTask::SmsComplete));
    QCOMPARE(stored().value(0).sms.size(), 1);
    QVERIFY(fx.server->requestsFor("GetMsg").size() >= 2);
    QVERIFY(old->task()->pollCount() == 0);

    // The ended one's link releases it; nothing of it is kept.
    QTest::mouseClick(old->findChild<QPushButton *>("releaseLink"), Qt::LeftButton);
    QCOMPARE(page->frames().size(), 1);
    QCOMPARE(stored().size(), 1);
    QStringList held;
    for (const QVariantMap &r : heldNumbers())
        held << r.value("mob").toString();
    QCOMPARE(held, QStringList{resumed});
    QVERIFY(!held.contains(released));

    // A third run shows the finished task with its SMS, without polling.
    delete page;
    history = std::make_unique<TaskHistory>(TaskHistory::defaultPath());
    fx.server->clearRequests();
    openPage();
    QTest::mouseClick(restoreButton(), Qt::LeftButton);
    QCOMPARE(page->frames().size(), 1);
    QCOMPARE(page->frames()[0]->codeLabels().size(), 1);
    QCOMPARE(page->frames()[0]->codeLabels()[0]->text().trimmed(), code);
    QTest::qWait(1500);
    QCOMPARE(fx.server->requestsFor("GetMsg").size(), 0);

    // The history has each rental once, through both restarts, with what
    // became of it. The aged task's rental time was moved in the store, so
    // to the history its restored task is a rental it never saw: its row is
    // written at restore, at the time the store holds, and takes its end.
    QList<HistoryTask> rows = history->queryNow({});
    QStringList numbers;
    for (const HistoryTask &t : rows)
        numbers << t.number;
    QCOMPARE(numbers, (QStringList{aged, resumed, aged, released}));
    const HistoryTask restoredAged = rows.takeFirst();
    QCOMPARE(restoredAged.rentedAt, kept[1].startedAt);
    QCOMPARE(restoredAged.pid, QStringLiteral("1001"));
    QCOMPARE(restoredAged.project, QStringLiteral("淘宝网"));
    QCOMPARE(restoredAged.outcome, HistoryTask::Outcome::TimedOut);
    QVERIFY(restoredAged.endedAt > 0);
    QCOMPARE(rows[0].account, QStringLiteral("demo"));
    QCOMPARE(rows[0].pid, QStringLiteral("1001"));
    QCOMPARE(rows[0].project, QStringLiteral("淘宝网"));
    QVERIFY(!rows[0].price.isEmpty());
    QCOMPARE(rows[0].code, code);
    QCOMPARE(rows[0].outcome, HistoryTask::Outcome::CodeShown);
    QVERIFY(rows[0].firstSmsAt >= rows[0].rentedAt + 3000);
    QCOMPARE(rows[1].outcome, HistoryTask::Outcome::Open);
    QCOMPARE(rows[2].outcome, HistoryTask::Outcome::Released);
    QVERIFY(rows[2].endedAt >= rows[2].rentedAt);
    QCOMPARE(rows[2].firstSmsAt, 0);
}

void TestTaskRestore::storeFollowsTheFrames()
{
    QVERIFY(fx.start());
    QVERIFY(fx.logIn());
    fx.server->setSmsDelayMs(60000);
    openPage();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    rent("1006", 2);
    const QList<StoredTask> s = stored();
    QCOMPARE(s.size(), 2);
    QCOMPARE(s[0].pid, QStringLiteral("1006"));
    QCOMPARE(s[0].projectType, QStringLiteral("2"));
    QCOMPARE(s[0].recipientNumbers, QStringLiteral("95188"));
    QVERIFY(s[0].startedAt >= before && s[0].startedAt <= QDateTime::currentMSecsSinceEpoch());

    // Another account's tasks are not offered to this one.
    QVERIFY(saveTasks(taskStorePath(), "xinren", s));
    // Releasing all clears the account's list once the service has done it.
    QTest::mouseClick(page->findChild<QPushButton *>("releaseAllButton"), Qt::LeftButton);
    QVERIFY(page->frames().isEmpty());
    QCOMPARE(stored().size(), 0);
    QCOMPARE(loadTasks(taskStorePath(), "xinren").size(), 2);
}

void TestTaskRestore::nothingToRestore()
{
    QVERIFY(fx.start());
    QVERIFY(fx.logIn());
    openPage();
    QVERIFY(!restoreButton()->isVisible());
    // A task store left by an unreadable write offers nothing.
    QFile f(taskStorePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{\"demo\":[{\"number\":");
    f.close();
    delete page;
    openPage();
    QVERIFY(!restoreButton()->isVisible());
}

// The history was started afresh since the last run (the old file damaged
// and set aside, or the client's first run with a history while numbers are
// still rented): a task brought back is still a rental of this account, and
// what becomes of it is kept, not lost because its row was written to the
// old file.
void TestTaskRestore::restoredTaskWithoutItsRowIsKept()
{
    QVERIFY(fx.start());
    QVERIFY(fx.logIn());
    fx.server->setSmsDelayMs(60000);
    openPage();
    rent("1001", 1);
    QCOMPARE(page->frames().size(), 1);
    const QString number = page->frames()[0]->number();
    delete page;

    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(TaskHistory::defaultPath() + QLatin1String(suffix));
    history = std::make_unique<TaskHistory>(TaskHistory::defaultPath());
    openPage();
    QTest::mouseClick(restoreButton(), Qt::LeftButton);
    QCOMPARE(page->frames().size(), 1);
    QTest::mouseClick(page->frames()[0]->findChild<QPushButton *>("releaseLink"), Qt::LeftButton);
    QVERIFY(page->frames().isEmpty());

    const QList<HistoryTask> rows = history->queryNow({});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].number, number);
    QCOMPARE(rows[0].pid, QStringLiteral("1001"));
    QCOMPARE(rows[0].outcome, HistoryTask::Outcome::Released);
}

// With "同一项目同一号码接收多条短信" one number receives several SMS, and
// the service charges each one. The spend the history's figures show is
// what the service took, not one price a number.
void TestTaskRestore::spendOfAMultiSmsTask()
{
    QVERIFY(fx.start("[config]\r\nfirst=1\r\ncodetime=1\r\n"));
    QVERIFY(fx.logIn());
    fx.server->setSmsDelayMs(1200);
    history = std::make_unique<TaskHistory>(TaskHistory::defaultPath());
    openPage();
    page->findChild<QCheckBox *>("multiSmsCheck")->setChecked(true);
    rent("1001", 1);
    QCOMPARE(page->frames().size(), 1);
    // The stand-in sends three SMS to a number in this mode; then no more.
    QTRY_COMPARE_WITH_TIMEOUT(stored().value(0).sms.size(), 3, 20000);
    history->flush();

    // What the service took for this number's SMS.
    const QString number = page->frames()[0]->number();
    double charged = 0;
    int sms = 0;
    for (const QVariantMap &r :
         fx.server->db().rows("SELECT price FROM spend_records WHERE user = 'demo@1' AND mob = ?"
                              " AND info = '接收短信'",
                              {number})) {
        charged += r.value("price").toDouble();
        ++sms;
    }
    QCOMPARE(sms, 3);
    QVERIFY(charged > 0);
    const qint64 spent = computeFigures(history->queryNow({})).spentMilli;
    QCOMPARE(spent, qRound64(charged * 1000));
}

// 释放所有 through a proxy that is down: the frames go (the tasks are
// stopped) but the numbers are still rented. They stay in the store and are
// offered back, also after the next rental rewrites it.
void TestTaskRestore::failedReleaseAllKeepsTheTasks()
{
    QVERIFY(fx.start());
    QVERIFY(fx.logIn());
    openPage();
    rent("1001", 2);
    QCOMPARE(page->frames().size(), 2);
    const QStringList numbers{page->frames()[0]->number(), page->frames()[1]->number()};
    quint16 port = 0;
    {
        QTcpServer gone; // a port nothing listens on any more
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        port = gone.serverPort();
    }
    ProxySettings dead;
    dead.mode = ProxySettings::Mode::Socks5;
    dead.host = QStringLiteral("127.0.0.1");
    dead.port = port;
    HttpTransport::instance()->setProxy(dead);
    QTest::mouseClick(page->findChild<QPushButton *>("releaseAllButton"), Qt::LeftButton);
    HttpTransport::instance()->setProxy(ProxySettings{});
    QVERIFY(page->frames().isEmpty());
    QCOMPARE(heldNumbers().size(), 2);
    QVERIFY(restoreButton()->isVisible());
    QCOMPARE(restoreButton()->text(), QStringLiteral("恢复上次的任务(2)"));
    rent("1001", 1);
    QCOMPARE(page->frames().size(), 1);
    QCOMPARE(stored().size(), 3);
    QTest::mouseClick(restoreButton(), Qt::LeftButton);
    QCOMPARE(page->frames().size(), 3);
    QStringList shown;
    for (NumberTaskFrame *f : page->frames())
        shown << f->number();
    for (const QString &n : numbers)
        QVERIFY2(shown.contains(n), qPrintable(n));
}

QTEST_MAIN(TestTaskRestore)
#include "tst_taskrestore.moc"
