#include "DemoRoads.h"

#include "DemoSupport.h"
#include "SimServer.h"
#include "core/service/ServiceClient.h"
#include "core/settings/AppPaths.h"
#include "core/tasks/TaskStore.h"
#include "gui/account/RecoverPasswordDialog.h"
#include "gui/common/MessageBox.h"
#include "gui/shell/MainWindow.h"
#include "gui/tasks/GetCodePage.h"
#include "gui/tasks/NumberTaskFrame.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <memory>

using namespace demo;

namespace {

// Used when the caller passes 0 or less. The codes must still be outstanding when the client
// closes or the first host stops, and both roads check that.
constexpr int RestartSmsDelayMs = 12000;
constexpr int FailoverSmsDelayMs = 10000;

QDir shotDir(const QString &path)
{
    QDir dir(path);
    if (!dir.mkpath(QStringLiteral(".")))
        fail(QStringLiteral("cannot make ") + path);
    return dir;
}

// What the user sees now, once the windows have been drawn again.
void shoot(MainWindow &mainWindow, const QDir &dir, const char *name)
{
    settle(400);
    save(screenshot(mainWindow), dir.filePath(QLatin1String(name)));
}

// The client as a new process starts it: its own main window, no client
// object or session left from an earlier run.
std::unique_ptr<MainWindow> startClient(const QString &hosts)
{
    delete serviceClient;
    serviceClient = nullptr;
    serviceBaseUrl.clear();
    sessionCookie.clear();
    currentUser = UserInfo{};
    auto mainWindow = std::make_unique<MainWindow>(hosts);
    recoverPasswordDialog = new RecoverPasswordDialog(mainWindow.get());
    return mainWindow;
}

// Rents `count` numbers of the chosen project with "获取号码".
QList<NumberTaskFrame *> rent(GetCodePage *page, int count)
{
    control<QSpinBox>(page, "countSpin")->setValue(count);
    QTest::mouseClick(control<QPushButton>(page, "rentButton"), Qt::LeftButton);
    waitFor([&] { return page->frames().size() == count; }, 15000,
            QStringLiteral("%1 task frames").arg(count));
    QStringList numbers;
    for (NumberTaskFrame *f : page->frames())
        numbers << f->number();
    step(QStringLiteral("rented ") + numbers.join(QStringLiteral(", ")));
    return page->frames();
}

NumberTaskFrame *frameOf(GetCodePage *page, const QString &number)
{
    for (NumberTaskFrame *f : page->frames())
        if (f->number() == number)
            return f;
    return nullptr;
}

// Waits for the frame's code and checks it is the one of the SMS the
// service sent to its number.
void expectCode(NumberTaskFrame *frame, sim::SimDb &db, int ms)
{
    waitFor([&] { return !frame->codeLabels().isEmpty(); }, ms,
            QStringLiteral("the code of ") + frame->number());
    const QString shown = frame->codeLabels().first()->text().trimmed();
    const QString expected = codeSentTo(db, frame->number());
    if (shown != expected)
        fail(QStringLiteral("%1 shows the code \"%2\", its SMS carries \"%3\"")
                 .arg(frame->number(), shown, expected));
    step(QStringLiteral("%1: SMS \"%2\", code %3 shown")
             .arg(frame->number(),
                  frame->findChild<QPlainTextEdit *>(QStringLiteral("smsText"))
                      ->toPlainText()
                      .section(QLatin1Char('\n'), 0, 0),
                  shown));
}

// Asks the database, not the client, so a release that merely removed the frame from the screen
// would be caught. A rental counts as held while its row has state 0.
bool heldByService(sim::SimDb &db, const QString &number)
{
    return db.value(QStringLiteral("SELECT COUNT(*) FROM rentals WHERE mob = ? AND state = 0"),
                    {number})
               .toInt() > 0;
}

} // namespace

int runRestartRoad(const QString &dirPath, int smsDelayMs)
{
    const QDir dir = shotDir(dirPath);
    QTemporaryDir appDir;
    prepareAppDir(appDir);
    sim::SimServer server;
    const int delay = smsDelayMs > 0 ? smsDelayMs : RestartSmsDelayMs;
    server.setSmsDelayMs(delay);
    if (!server.start())
        fail(QStringLiteral("the stand-in service could not listen"));
    step(QStringLiteral("stand-in service on %1, SMS %2 ms after renting")
             .arg(server.baseUrl())
             .arg(delay));
    // No tray on this display: the main window's close asks the exit question.
    MainWindow::forceTrayAvailable(false);

    QString resumed, aged, released;
    {
        step(QStringLiteral("first run"));
        std::unique_ptr<MainWindow> mainWindow = startClient(server.host());
        logInAsDemo(*mainWindow);
        GetCodePage *page = openGetCode(*mainWindow, QStringLiteral("淘宝网"));
        const QList<NumberTaskFrame *> frames = rent(page, 3);
        resumed = frames[0]->number();
        aged = frames[1]->number();
        released = frames[2]->number();
        step(QStringLiteral("releasing %1 with its 释放号码 link").arg(released));
        QTest::mouseClick(control<QPushButton>(frames[2], "releaseLink"), Qt::LeftButton);
        waitFor([&] { return page->frames().size() == 2; }, 15000,
                QStringLiteral("the released frame to go"));
        if (heldByService(server.db(), released))
            fail(QStringLiteral("the service still holds the released ") + released);
        for (NumberTaskFrame *f : page->frames())
            if (!f->codeLabels().isEmpty())
                fail(QStringLiteral("the SMS of %1 came before the restart; give a longer "
                                    "--sms-delay")
                         .arg(f->number()));
        shoot(*mainWindow, dir, "1-before-close.png");

        step(QStringLiteral("closing the client with the main window's close"));
        bool ended = false;
        QObject::connect(mainWindow.get(), &MainWindow::programEnding, [&] { ended = true; });
        MessageBoxHook::clearSeen();
        MessageBoxHook::answerNext(MessageAnswer::Ok);
        mainWindow->close();
        waitFor([&] { return ended; }, 5000, QStringLiteral("the client to end"));
        for (const QString &box : MessageBoxHook::seen())
            step(QStringLiteral("answered OK: ") + box);
    }

    QList<StoredTask> kept = loadTasks(taskStorePath(), QStringLiteral("demo"));
    QStringList keptNumbers;
    for (const StoredTask &t : kept)
        keptNumbers << t.number;
    step(QStringLiteral("tasks.json keeps ") + keptNumbers.join(QStringLiteral(", ")));
    if (keptNumbers != QStringList{resumed, aged})
        fail(QStringLiteral("tasks.json should keep %1 and %2 only").arg(resumed, aged));
    kept[1].startedAt = QDateTime::currentMSecsSinceEpoch() - 6 * 60 * 1000;
    if (!saveTasks(taskStorePath(), QStringLiteral("demo"), kept))
        fail(QStringLiteral("cannot write ") + taskStorePath());
    step(QStringLiteral("the driver moved the start of %1 in tasks.json six minutes back, as "
                        "if the client had been closed that long")
             .arg(aged));

    step(QStringLiteral("second run"));
    std::unique_ptr<MainWindow> mainWindow = startClient(server.host());
    logInAsDemo(*mainWindow);
    GetCodePage *page = openGetCode(*mainWindow, QStringLiteral("淘宝网"));
    auto *restore = control<QPushButton>(page, "restoreButton");
    waitFor([&] { return restore->isVisible(); }, 5000, QStringLiteral("the restore button"));
    step(QStringLiteral("the page offers \"%1\"").arg(restore->text()));
    if (restore->text() != QStringLiteral("恢复上次的任务(2)"))
        fail(QStringLiteral("the restore button should read 恢复上次的任务(2)"));
    if (!page->frames().isEmpty())
        fail(QStringLiteral("tasks were shown before the restore button was clicked"));
    shoot(*mainWindow, dir, "2-restore-offered.png");

    QTest::mouseClick(restore, Qt::LeftButton);
    waitFor([&] { return page->frames().size() == 2; }, 5000,
            QStringLiteral("the two tasks to come back"));
    if (frameOf(page, released))
        fail(QStringLiteral("the released %1 came back").arg(released));
    NumberTaskFrame *young = frameOf(page, resumed);
    NumberTaskFrame *old = frameOf(page, aged);
    if (!young || !old)
        fail(QStringLiteral("the tasks that came back are not %1 and %2").arg(resumed, aged));
    auto *oldState = control<QPushButton>(old, "pollLink");
    waitFor([&] { return oldState->text() == QStringLiteral("任务已结束"); }, 5000,
            QStringLiteral("%1 to show 任务已结束").arg(aged));
    auto *oldRelease = control<QPushButton>(old, "releaseLink");
    if (!oldRelease->isVisible() || oldRelease->text() != QStringLiteral("释放号码"))
        fail(QStringLiteral("the ended %1 shows no 释放号码 link").arg(aged));
    step(QStringLiteral("%1 is older than five minutes: 任务已结束, with its 释放号码 link")
             .arg(aged));
    step(QStringLiteral("%1 polls on, waiting for its SMS").arg(resumed));
    expectCode(young, server.db(), delay + 30000);
    if (old->task()->pollCount() != 0)
        fail(QStringLiteral("the ended %1 was polled").arg(aged));
    shoot(*mainWindow, dir, "3-restored.png");

    step(QStringLiteral("releasing the ended %1 with its link").arg(aged));
    QTest::mouseClick(oldRelease, Qt::LeftButton);
    waitFor([&] { return page->frames().size() == 1; }, 15000,
            QStringLiteral("the ended frame to go"));
    settle();
    if (heldByService(server.db(), aged))
        fail(QStringLiteral("the service still holds ") + aged);
    shoot(*mainWindow, dir, "4-old-released.png");
    step(QStringLiteral("restart road OK: %1 got its code after the restart, %2 ended and was "
                        "released, %3 stayed gone")
             .arg(resumed, aged, released));
    return 0;
}

int runFailoverRoad(const QString &dirPath, int smsDelayMs)
{
    const QDir dir = shotDir(dirPath);
    QTemporaryDir appDir;
    prepareAppDir(appDir);
    // Two hosts of one service: one state file, one session store.
    QTemporaryDir data;
    if (!data.isValid())
        fail(QStringLiteral("cannot make the service's data directory"));
    auto first = std::make_unique<sim::SimServer>(data.path());
    auto second = std::make_unique<sim::SimServer>(data.path());
    second->shareSessionsWith(*first);
    const int delay = smsDelayMs > 0 ? smsDelayMs : FailoverSmsDelayMs;
    for (sim::SimServer *s : {first.get(), second.get()}) {
        s->setSmsDelayMs(delay);
        if (!s->start())
            fail(QStringLiteral("a stand-in service could not listen"));
    }
    const QString firstHost = first->host(), secondHost = second->host();
    step(QStringLiteral("two stand-ins of one service on %1 and %2, SMS %3 ms after renting")
             .arg(firstHost, secondHost)
             .arg(delay));

    std::unique_ptr<MainWindow> mainWindow = startClient(firstHost + u'|' + secondHost);
    logInAsDemo(*mainWindow);
    auto *hostLabel = control<QLabel>(mainWindow.get(), "hostLabel");
    step(QStringLiteral("status bar: ") + hostLabel->text());
    if (hostLabel->text() != QStringLiteral("服务器：") + firstHost)
        fail(QStringLiteral("the client should use ") + firstHost);

    GetCodePage *page = openGetCode(*mainWindow, QStringLiteral("淘宝网"));
    const QList<NumberTaskFrame *> frames = rent(page, 3);
    waitFor([&] { return first->requestsFor(QStringLiteral("GetMsg")).size() >= 3; }, 15000,
            QStringLiteral("the tasks to poll ") + firstHost);
    shoot(*mainWindow, dir, "1-polling-first.png");

    QStringList said;
    QObject::connect(mainWindow->statusBar(), &QStatusBar::messageChanged,
                     [&said](const QString &text) {
                         if (text.isEmpty())
                             return;
                         said << text;
                         step(QStringLiteral("status bar: ") + text);
                     });
    step(QStringLiteral("stopping the stand-in on ") + firstHost);
    first.reset();
    for (NumberTaskFrame *f : frames)
        if (!f->codeLabels().isEmpty())
            fail(QStringLiteral("the SMS of %1 came before the switch; give a longer --sms-delay")
                     .arg(f->number()));

    waitFor([&] { return hostLabel->text() == QStringLiteral("服务器：") + secondHost; }, 30000,
            QStringLiteral("the status bar to show ") + secondHost);
    step(QStringLiteral("status bar: ") + hostLabel->text());
    const QStringList expected{
        QStringLiteral("服务器无响应，正在检测其他服务器..."),
        QStringLiteral("服务器 %1 无响应，已切换到 %2").arg(firstHost, secondHost)};
    if (said != expected)
        fail(QStringLiteral("the status bar said \"%1\", not the check and the switch")
                 .arg(said.join(QStringLiteral("\", \""))));
    shoot(*mainWindow, dir, "2-switched.png");

    for (NumberTaskFrame *f : frames)
        expectCode(f, second->db(), delay + 30000);
    const int polls = int(second->requestsFor(QStringLiteral("GetMsg")).size());
    if (polls < int(frames.size()))
        fail(QStringLiteral("the tasks did not poll ") + secondHost);
    shoot(*mainWindow, dir, "3-codes.png");
    step(QStringLiteral("failover road OK: %1 polls went to %2 after the switch, every code shown")
             .arg(polls)
             .arg(secondHost));
    return 0;
}
