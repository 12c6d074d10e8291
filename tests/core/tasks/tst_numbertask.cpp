#include "SimServer.h"
#include "TaskScript.h"
#include "TestSupport.h"
#include "core/service/HttpTransport.h"
#include "core/service/ServiceClient.h"
#include "core/tasks/CodeRules.h"
#include "core/tasks/NumberTask.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <limits>

namespace {

// Scripted answers of the background methods, one per request.
// Everything a task reports, in order, as short texts ("poll 1", "sms ...").
struct Events {
    QStringList log;
    QList<BackgroundRequest::Status> failures;

    void follow(NumberTask *t)
    {
        log.clear();
        failures.clear();
        QObject::connect(t, &NumberTask::pollStarted, t,
                         [this](int n) { log << QStringLiteral("poll %1").arg(n); });
        QObject::connect(t, &NumberTask::smsReceived, t,
                         [this](const QString &s) { log << "sms " + s; });
        QObject::connect(t, &NumberTask::codeFound, t,
                         [this](const QString &c) { log << "code " + c; });
        QObject::connect(t, &NumberTask::smsComplete, t, [this] { log << "complete"; });
        QObject::connect(t, &NumberTask::ended, t, [this] { log << "ended"; });
        QObject::connect(t, &NumberTask::sendStateChanged, t,
                         [this](const QString &caption, bool enabled) {
                             log << "send " + caption + (enabled ? "" : " (disabled)");
                         });
        QObject::connect(t, &NumberTask::tip, t,
                         [this](const QString &s, int) { log << "tip " + s; });
        QObject::connect(t, &NumberTask::requestFailed, t,
                         [this](const QString &method, BackgroundRequest::Status status) {
                             log << "failed " + method;
                             failures << status;
                         });
        QObject::connect(t, &NumberTask::accountFiguresChanged, t, [this] { log << "figures"; });
        QObject::connect(t, &NumberTask::accountFiguresStale, t, [this] { log << "stale"; });
    }
    // The entries of the given kinds ("sms", "code"...), in order.
    QStringList of(const QStringList &kinds) const
    {
        QStringList out;
        for (const QString &e : log)
            for (const QString &k : kinds)
                if (e == k || e.startsWith(k + ' '))
                    out << e;
        return out;
    }
    QStringList of(const QString &kind) const { return of(QStringList{kind}); }
};

QJsonObject bodyOf(const sim::LoggedRequest &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

} // namespace

// One number task without a window: its timers, requests, replies and what it
// reports; and the reading of the service's replies.
class TestNumberTask : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void percentDecode_data();
    void percentDecode();
    void replyDecoding_data();
    void replyDecoding();

    void pollTiming();
    void sessionAskedPerRequest();
    void taskEndsAfterFiveMinutes_data();
    void taskEndsAfterFiveMinutes();
    void lateReplyAfterEndDoesNotRestart();
    void failedPollStopsUntilAsked_data();
    void failedPollStopsUntilAsked();
    void hungPollEndsAsFailed();
    void hungPollsDoNotHoldOthers();
    void unreadableReplyKeepsPolling();
    void pollReplyWithoutCode_data();
    void pollReplyWithoutCode();
    void closingTaskDoesNotRestart();
    void smsModes_data();
    void smsModes();
    void longIntervalsDoNotOverflow_data();
    void longIntervalsDoNotOverflow();

    void emptySendTextSendsNothing();
    void sendReplies_data();
    void sendReplies();
    void sendRefusedThenStatusClick();
    void sendWhilePollInFlight();
    void sendRepliesWithoutCode_data();
    void sendRepliesWithoutCode();
    void deliveredSmsIsCharged();

    void replyLostThenRetried_data();
    void replyLostThenRetried();
    void releaseAndBlacklist_data();
    void releaseAndBlacklist();

private:
    NumberTask *newTask(bool multi = false);
    bool waitPolls(int n, int ms = 3000);
    QTimer *pollTimer() const { return task->findChild<QTimer *>(QStringLiteral("pollTimer")); }
    QTimer *sendTimer() const
    {
        return task->findChild<QTimer *>(QStringLiteral("sendStateTimer"));
    }

    std::unique_ptr<sim::SimServer> server;
    TaskScripts scripts;
    Script &getMsg = scripts.getMsg;
    Script &sendSms = scripts.sendSms;
    Script &sendStat = scripts.sendStat;
    qint64 fakeNow = 1000000;
    QString host, cookie;
    QPointer<NumberTask> task;
    Events events;
};

void TestNumberTask::initTestCase()
{
    NumberTask::setClock([this] { return fakeNow; });
    // 3 s polls become 30 ms, the 10 s retry 100 ms.
    NumberTask::setIntervalScale(0.01);
    serviceClient = new ServiceClient();
    clientSettings = new ClientSettings();
}

void TestNumberTask::init()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start());
    scripts.serveOn(*server);
    host = server->baseUrl();
    cookie = "ASP.NET_SessionId=abc; path=/";
    serviceClient->setHost(host);
    defaultTaskSettings(*clientSettings);
    fakeNow = 1000000;
}

void TestNumberTask::cleanup()
{
    delete task;
    server.reset();
}

NumberTask *TestNumberTask::newTask(bool multi)
{
    task = new NumberTask;
    task->setProjectType(2);
    task->setNumber("13800001111");
    task->projectId = "1001";
    task->multiSms = multi;
    task->setSession([this] { return SessionInfo{host, {}, {}, cookie}; });
    events.follow(task);
    return task;
}

bool TestNumberTask::waitPolls(int n, int ms)
{
    return QTest::qWaitFor(
        [&] { return server->requestsFor("GetMsg").size() >= n && !task->requestInFlight(); }, ms);
}

void TestNumberTask::percentDecode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("bytes") << "%41%42c"
                           << "ABc";
    QTest::newRow("utf8 run") << "%E9%AA%8C%E8%AF%81" << QStringLiteral("验证");
    QTest::newRow("lower-case hex") << "%e9%aa%8c" << QStringLiteral("验");
    QTest::newRow("u escapes") << "%u9A8C%U8BC1" << QStringLiteral("验证");
    QTest::newRow("bytes then u escape") << "%E9%AA%8C%u8BC1" << QStringLiteral("验证");
    QTest::newRow("u escape at the very end") << "x%u0041"
                                              << "xA";
    QTest::newRow("short u escape kept") << "%u12"
                                         << "%u12";
    QTest::newRow("percent at the end") << "100%"
                                        << "100%";
    QTest::newRow("one hex digit at the end") << "%4"
                                              << "%4";
    QTest::newRow("doubled percent") << "%%41"
                                     << "%A";
}

void TestNumberTask::percentDecode()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(percentDecoded(text), decoded);
}

void TestNumberTask::replyDecoding_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("hasCode");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("data");
    // The reply as the service writes it: the SMS text percent-encoded in
    // the nested JSON text of "d".
    auto reply = [](const char *sms) {
        return QStringLiteral("{\"d\":\"{\\\"code\\\":0,\\\"data\\\":\\\"") + QLatin1String(sms) +
               QStringLiteral("\\\"}\"}");
    };
    QTest::newRow("utf8 bytes") << reply("%E9%AA%8C%E8%AF%81%E7%A0%81 12") << true << true << 0
                                << QStringLiteral("验证码 12");
    QTest::newRow("u escapes") << reply("%u9A8C%u8BC1%u7801%3A9") << true << true << 0
                               << QStringLiteral("验证码:9");
    QTest::newRow("quote in sms") << reply("say %22hi%22 %5C") << true << true << 0
                                  << QStringLiteral("say \"hi\" \\");
    QTest::newRow("broken escape kept")
        << reply("100%zz%4") << true << true << 0 << QStringLiteral("100%zz%4");
    QTest::newRow("no sms") << QStringLiteral("{\"d\":\"{\\\"code\\\":1}\"}") << true << true << 1
                            << QString();
    QTest::newRow("no code") << QStringLiteral("{\"d\":\"{\\\"data\\\":\\\"x\\\"}\"}") << true
                             << false << 0 << "x";
    QTest::newRow("whole reply encoded")
        << "%7B%22d%22%3A%22%7B%5C%22code%5C%22%3A0%2C%5C%22data%5C%22%3A%5C%22ok%5C%22%7D%22%7D"
        << true << true << 0 << "ok";
    QTest::newRow("not json") << "<html>" << false << false << 0 << "";
}

void TestNumberTask::replyDecoding()
{
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    QFETCH(bool, hasCode);
    QFETCH(int, code);
    QFETCH(QString, data);
    const TaskReply r = readTaskReply(reply);
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.hasCode, hasCode);
    QCOMPARE(int(r.code), code);
    QCOMPARE(r.data, data);
}

void TestNumberTask::pollTiming()
{
    newTask();
    // First poll after pollInterval.
    QVERIFY(pollTimer()->isActive());
    QCOMPARE(pollTimer()->interval(), 30);
    QCOMPARE(server->requests().size(), 0);
    QVERIFY(waitPolls(1));
    const auto sent = server->requestsFor("GetMsg");
    QCOMPARE(sent[0].path, QStringLiteral("/WebService.asmx/GetMsg"));
    QCOMPARE(sent[0].body, QByteArray(R"({"o":"1","pid":"1001","mobienum":"13800001111"})"));
    QCOMPARE(sent[0].header("Cookie"), QByteArray("ASP.NET_SessionId=abc; path=/"));
    // After a reply without SMS the next poll follows pollInterval later.
    QVERIFY(pollTimer()->isActive());
    QCOMPARE(pollTimer()->interval(), 30);
    QCOMPARE(events.of("poll").value(0), QStringLiteral("poll 1"));

    // No reply: the tick that polled re-armed itself with the retry time.
    sim::Fault hang;
    hang.body = sim::Fault::Body::Hang;
    server->setFault("GetMsg", hang);
    const int before = int(server->requestsFor("GetMsg").size());
    QTRY_VERIFY_WITH_TIMEOUT(task->requestInFlight(), 2000);
    QCOMPARE(pollTimer()->interval(), 100);
    // The retry tick counts, though its poll is skipped while one is in flight.
    const int count = task->pollCount();
    QTRY_VERIFY_WITH_TIMEOUT(task->pollCount() > count, 2000);
    QCOMPARE(server->requestsFor("GetMsg").size(), before + 1);
    QCOMPARE(events.of("poll").last(), QStringLiteral("poll %1").arg(task->pollCount()));
}

void TestNumberTask::sessionAskedPerRequest()
{
    newTask();
    QVERIFY(waitPolls(1));
    // A new login between two polls: the next poll carries the new cookie.
    cookie = "ASP.NET_SessionId=new";
    const qsizetype before = server->requestsFor("GetMsg").size();
    QTRY_VERIFY(server->requestsFor("GetMsg").size() > before);
    QCOMPARE(server->requestsFor("GetMsg").last().header("Cookie"),
             QByteArray("ASP.NET_SessionId=new"));
}

void TestNumberTask::taskEndsAfterFiveMinutes_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<bool>("smsFirst");
    QTest::addColumn<bool>("ends");
    QTest::newRow("no sms") << false << false << true;
    QTest::newRow("multi after sms") << true << true << true;
    // An arrived SMS has stopped the ticks: nothing is left to end.
    QTest::newRow("single after sms") << false << true << false;
}

void TestNumberTask::taskEndsAfterFiveMinutes()
{
    QFETCH(bool, multi);
    QFETCH(bool, smsFirst);
    QFETCH(bool, ends);
    if (smsFirst)
        getMsg.replies.push_back(Script::envelope(0, "您的验证码是 123456"));
    newTask(multi);
    QVERIFY(waitPolls(smsFirst ? 1 : 2));
    fakeNow += NumberTask::TaskLifetimeMs - 1;
    if (ends) {
        // A tick just under five minutes polls as before.
        const int count = task->pollCount();
        QTRY_VERIFY(task->pollCount() > count);
    } else {
        QTest::qWait(80);
    }
    QVERIFY(!task->hasEnded());
    fakeNow += 1;
    if (ends)
        QTRY_VERIFY(task->hasEnded());
    else
        QTest::qWait(200);
    QCOMPARE(task->hasEnded(), ends);
    QCOMPARE(events.of("ended").size(), ends ? 1 : 0);
    QVERIFY(!pollTimer()->isActive());
    const int polls = int(server->requestsFor("GetMsg").size());
    QTest::qWait(150);
    QCOMPARE(server->requestsFor("GetMsg").size(), polls);
}

void TestNumberTask::lateReplyAfterEndDoesNotRestart()
{
    newTask();
    QVERIFY(waitPolls(1));
    // The next poll is answered only after its retry tick, which comes at
    // five minutes and ends the task while the poll is still out.
    sim::Fault slow;
    slow.delayMs = 300;
    slow.times = 1;
    server->setFault("GetMsg", slow);
    QTRY_VERIFY_WITH_TIMEOUT(task->requestInFlight(), 2000);
    fakeNow += NumberTask::TaskLifetimeMs;
    QTRY_VERIFY_WITH_TIMEOUT(task->hasEnded(), 2000);
    QVERIFY(task->requestInFlight());
    QTRY_VERIFY_WITH_TIMEOUT(!task->requestInFlight(), 3000);
    // "No SMS yet" after the end does not start polling again.
    QVERIFY(!pollTimer()->isActive());
    const int polls = int(server->requestsFor("GetMsg").size());
    QTest::qWait(150);
    QCOMPARE(server->requestsFor("GetMsg").size(), polls);
    QCOMPARE(events.of("ended").size(), 1);
}

void TestNumberTask::failedPollStopsUntilAsked_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<int>("body");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<BackgroundRequest::Status>("status");
    QTest::newRow("http 500") << 500 << int(sim::Fault::Body::Normal) << false
                              << BackgroundRequest::Status::HttpError;
    QTest::newRow("dropped") << 0 << int(sim::Fault::Body::Drop) << false
                             << BackgroundRequest::Status::NetworkError;
    QTest::newRow("refused") << 0 << int(sim::Fault::Body::Normal) << true
                             << BackgroundRequest::Status::ConnectFailed;
}

void TestNumberTask::failedPollStopsUntilAsked()
{
    QFETCH(int, httpStatus);
    QFETCH(int, body);
    QFETCH(bool, refused);
    QFETCH(BackgroundRequest::Status, status);
    sim::Fault f;
    f.status = httpStatus;
    f.body = sim::Fault::Body(body);
    server->setFault("GetMsg", f);
    if (refused)
        host = QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort());
    newTask();
    QTRY_COMPARE_WITH_TIMEOUT(events.failures.size(), 1, 3000);
    QCOMPARE(events.failures[0], status);
    QCOMPARE(events.of("failed"), QStringList{"failed GetMsg"});
    // No reply: polling at the code interval stops; the task asks again by
    // itself only after the retry time.
    QVERIFY(!pollTimer()->isActive());
    QTest::qWait(NumberTask::RetryMs / 100 / 2);
    QCOMPARE(task->pollCount(), 1);
    QCOMPARE(server->requestsFor("GetMsg").size(), refused ? 0 : 1);

    // That retry is answered "no SMS yet": polling goes on as before.
    server->clearFaults();
    host = server->baseUrl();
    QVERIFY(waitPolls(refused ? 1 : 2));
    QVERIFY(pollTimer()->isActive());

    // Asked by the user, the same.
    task->pollNow();
    QVERIFY(waitPolls(refused ? 2 : 3));
    QVERIFY(pollTimer()->isActive());
}

void TestNumberTask::hungPollEndsAsFailed()
{
    HttpTransport *transport = HttpTransport::instance();
    const int limit = transport->transferTimeoutMs();
    transport->setTransferTimeoutMs(300);
    auto restore = qScopeGuard([&] { transport->setTransferTimeoutMs(limit); });
    server->setFault("GetMsg", sim::Fault{0, 0, sim::Fault::Body::Hang, 1});
    newTask();
    QTRY_COMPARE(server->requestsFor("GetMsg").size(), 1);
    QVERIFY(task->requestInFlight());
    // As for any failed poll: polling stops until asked again.
    QTRY_VERIFY_WITH_TIMEOUT(!task->requestInFlight(), 3000);
    QCOMPARE(events.failures,
             QList<BackgroundRequest::Status>{BackgroundRequest::Status::TimedOut});
    QVERIFY(!pollTimer()->isActive());
    QCOMPARE(server->requestsFor("GetMsg").size(), 1);
    task->pollNow();
    QVERIFY(waitPolls(2));
    QVERIFY(pollTimer()->isActive());
}

void TestNumberTask::hungPollsDoNotHoldOthers()
{
    // Six tasks whose polls never get an answer...
    server->setFault("GetMsg", sim::Fault{0, 0, sim::Fault::Body::Hang, 6});
    std::vector<std::unique_ptr<NumberTask>> stuck;
    for (int i = 0; i < 6; ++i) {
        stuck.push_back(std::make_unique<NumberTask>());
        stuck.back()->setNumber(QStringLiteral("1380000000%1").arg(i));
        stuck.back()->projectId = "1001";
        stuck.back()->setSession([this] { return SessionInfo{host, {}, {}, cookie}; });
    }
    QTRY_COMPARE(server->requestsFor("GetMsg").size(), 6);

    // ...and a seventh that gets its SMS and code on time.
    getMsg.replies = {Script::envelope(0, "【某某】您的验证码是 246810。")};
    newTask();
    QTRY_COMPARE_WITH_TIMEOUT(events.of("code"), QStringList{"code 246810"}, 3000);
    for (const auto &t : stuck)
        QVERIFY(t->requestInFlight());
}

void TestNumberTask::unreadableReplyKeepsPolling()
{
    sim::Fault html;
    html.body = sim::Fault::Body::NonJson;
    html.times = 1;
    server->setFault("GetMsg", html);
    newTask();
    QVERIFY(waitPolls(1));
    QVERIFY(pollTimer()->isActive());
    QVERIFY(waitPolls(2));
    QVERIFY(events.of(QStringList{"complete", "ended", "failed"}).isEmpty());
}

void TestNumberTask::pollReplyWithoutCode_data()
{
    QTest::addColumn<QJsonValue>("d");
    QTest::newRow("no code, empty sms") << QJsonValue(R"({"data":""})");
    QTest::newRow("no code, an sms") << QJsonValue(R"({"data":"验证码 123456"})");
    QTest::newRow("empty object") << QJsonValue("{}");
    QTest::newRow("code null") << QJsonValue(R"({"code":null,"data":"验证码 123456"})");
    QTest::newRow("code not a number") << QJsonValue(R"({"code":"ok","data":"验证码 123456"})");
}

void TestNumberTask::pollReplyWithoutCode()
{
    QFETCH(QJsonValue, d);
    getMsg.replies = {d};
    newTask();
    // Read as "no SMS yet": polling goes on and the next poll is made.
    QVERIFY(waitPolls(2));
    QVERIFY(events.of(QStringList{"sms", "code", "complete", "ended"}).isEmpty());
}

void TestNumberTask::closingTaskDoesNotRestart()
{
    sim::Fault slow;
    slow.delayMs = 150;
    server->setFault("GetMsg", slow);
    newTask();
    QTRY_VERIFY_WITH_TIMEOUT(task->requestInFlight(), 2000);
    task->setClosing();
    QVERIFY(task->closing());
    QVERIFY(!pollTimer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!task->requestInFlight(), 2000);
    QVERIFY(!pollTimer()->isActive());
}

void TestNumberTask::smsModes_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<bool>("autoCode");
    QTest::addColumn<QStringList>("reported");
    const QString first = QStringLiteral("【某某】您的验证码是 111111。");
    const QString second = QStringLiteral("【某某】校检码：222222");
    // Each SMS is charged: the account's figures are fetched again.
    QTest::newRow("single") << false << true
                            << QStringList{"complete", "sms " + first, "stale", "code 111111"};
    QTest::newRow("multi") << true << true << QStringList{"sms " + first,  "stale", "code 111111",
                                                          "sms " + second, "stale", "code 222222"};
    QTest::newRow("no automatic extraction")
        << false << false << QStringList{"complete", "sms " + first, "stale"};
}

void TestNumberTask::smsModes()
{
    QFETCH(bool, multi);
    QFETCH(bool, autoCode);
    QFETCH(QStringList, reported);
    clientSettings->autoExtractCode = autoCode;
    getMsg.replies = {Script::envelope(0, "【某某】您的验证码是 111111。"),
                      Script::envelope(0, "【某某】校检码：222222")};
    newTask(multi);
    const QStringList kinds{"sms", "code", "complete", "stale"};
    QTRY_COMPARE(events.of(kinds), reported);
    if (multi) {
        QVERIFY(pollTimer()->isActive());
    } else {
        QVERIFY(!pollTimer()->isActive());
        QTest::qWait(100);
        QCOMPARE(server->requestsFor("GetMsg").size(), 1); // the second SMS is never fetched
        QCOMPARE(events.of(kinds), reported);
    }
}

void TestNumberTask::longIntervalsDoNotOverflow_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("interval"); // in ms, at the tests' scale of 0.01
    QTest::newRow("99 s") << 99 << 990;
    // seconds * 1000 no longer fits in 32 bits.
    QTest::newRow("2147484 s") << 2147484 << 21474840;
    // Even scaled it does not fit: the longest interval a timer can hold.
    QTest::newRow("largest int") << std::numeric_limits<int>::max()
                                 << std::numeric_limits<int>::max();
}

void TestNumberTask::longIntervalsDoNotOverflow()
{
    QFETCH(int, seconds);
    QFETCH(int, interval);
    clientSettings->setPollInterval(seconds);
    newTask();
    QCOMPARE(pollTimer()->interval(), interval);
    // The interval set again after a reply ("no SMS yet").
    task->pollNow();
    QVERIFY(waitPolls(1));
    QVERIFY(pollTimer()->isActive());
    QCOMPARE(pollTimer()->interval(), interval);
    // The send-state timer.
    task->send("10690001", "hello");
    QVERIFY(sendTimer()->isActive());
    QCOMPARE(sendTimer()->interval(), interval);
}

void TestNumberTask::emptySendTextSendsNothing()
{
    newTask();
    pollTimer()->stop(); // keep the SMS polls out of the way
    task->send("10690001", "");
    QCOMPARE(events.log, QStringList{"tip 还没输入短信内容！"});
    QVERIFY(!task->sendSubmitted());
    QVERIFY(!sendTimer()->isActive());
    QTest::qWait(50);
    QCOMPARE(server->requestsFor("SendSms").size(), 0);
    // A later click with a text sends normally.
    task->send("10690002", "hi");
    QCOMPARE(events.of("send"), QStringList{"send 发送中..."});
    QTRY_COMPARE(server->requestsFor("SendSms").size(), 1);
    QCOMPARE(bodyOf(server->requestsFor("SendSms")[0]),
             (QJsonObject{
                 {"pid", "1001"}, {"mob", "13800001111"}, {"recvmob", "10690002"}, {"msg", "hi"}}));
}

void TestNumberTask::sendReplies_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("statePolling");
    QTest::newRow("0") << 0 << "短信提交成功,正在检测发送状态！" << true;
    QTest::newRow("-2") << -2 << "接收号码不存在于项目指定的号码列表中！" << false;
    QTest::newRow("-3") << -3 << "任务不存在或已超时,请重新获取号码！" << false;
    QTest::newRow("-4") << -4 << "余额不足！" << false;
    QTest::newRow("-5") << -5 << "此项目不支持发送短信！" << false;
    QTest::newRow("other") << 7 << "短信发送失败！" << false;
}

void TestNumberTask::sendReplies()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, statePolling);
    // Slower ticks, so the reply comes back before the first state tick.
    NumberTask::setIntervalScale(0.2);
    auto restore = qScopeGuard([] { NumberTask::setIntervalScale(0.01); });
    sendSms.replies = {Script::envelope(code)};
    newTask();
    pollTimer()->stop();
    task->send("10690001", "hello");
    QTRY_COMPARE(events.of("tip"), QStringList{"tip " + message});
    QCOMPARE(sendTimer()->isActive(), statePolling);
    // The caption stays until the state is asked for.
    QCOMPARE(events.of("send"), QStringList{"send 发送中..."});
    QVERIFY(task->sendSubmitted());
}

void TestNumberTask::sendRefusedThenStatusClick()
{
    // Slower ticks, so the refusal comes back before the first status tick.
    NumberTask::setIntervalScale(0.2);
    auto restore = qScopeGuard([] { NumberTask::setIntervalScale(0.01); });
    newTask();
    pollTimer()->stop();
    sendSms.replies = {Script::envelope(-3)};
    task->send("10690001", "hello");
    QTRY_VERIFY_WITH_TIMEOUT(events.log.contains("tip 任务不存在或已超时,请重新获取号码！"), 2000);
    QVERIFY(!sendTimer()->isActive());
    QCOMPARE(events.of("send").last(), QStringLiteral("send 发送中..."));
    // A further click only asks for the status.
    task->send("10690001", "hello");
    QTRY_COMPARE_WITH_TIMEOUT(server->requestsFor("GetSendSmsStat").size(), 1, 2000);
    QCOMPARE(server->requestsFor("SendSms").size(), 1);
    // What the button showed next (the state reply may have come since).
    QCOMPARE(events.of("send").value(1), QStringLiteral("send 发送中(1)..."));
}

void TestNumberTask::sendWhilePollInFlight()
{
    sim::Fault slow;
    slow.delayMs = 200;
    slow.times = 1;
    server->setFault("GetMsg", slow);
    sendSms.replies = {Script::envelope(0)};
    newTask();
    QTRY_VERIFY_WITH_TIMEOUT(task->requestInFlight(), 2000);
    task->send("10690001", "queued");
    QCOMPARE(events.of("send"), QStringList{"send 发送中..."});
    // The SMS goes out once the poll has been answered, not lost.
    QTRY_COMPARE_WITH_TIMEOUT(server->requestsFor("SendSms").size(), 1, 3000);
    const auto log = server->requests();
    QCOMPARE(log.first().method, QStringLiteral("GetMsg"));
    QCOMPARE(bodyOf(server->requestsFor("SendSms")[0]).value("msg").toString(), "queued");
}

void TestNumberTask::sendRepliesWithoutCode_data()
{
    QTest::addColumn<bool>("statusReply"); // else the reply to the submission
    QTest::addColumn<QStringList>("tips");
    QTest::addColumn<QString>("caption");
    QTest::newRow("submission") << false << QStringList{"tip 短信发送失败！"} << "send 发送中...";
    QTest::newRow("status") << true << QStringList{"tip 短信提交成功,正在检测发送状态！"}
                            << "send 发送失败！";
}

void TestNumberTask::sendRepliesWithoutCode()
{
    QFETCH(bool, statusReply);
    QFETCH(QStringList, tips);
    QFETCH(QString, caption);
    // Slower ticks, so the reply comes back before the first status tick.
    NumberTask::setIntervalScale(0.2);
    auto restore = qScopeGuard([] { NumberTask::setIntervalScale(0.01); });
    const QJsonValue noCode(R"({"data":""})");
    if (statusReply) {
        sendSms.replies = {Script::envelope(0)};
        sendStat.replies = {noCode};
    } else {
        sendSms.replies = {noCode};
    }
    newTask();
    pollTimer()->stop();
    task->send("10690001", "hello");
    const char *last = statusReply ? "GetSendSmsStat" : "SendSms";
    QTRY_VERIFY_WITH_TIMEOUT(server->requestsFor(last).size() >= 1 && !task->requestInFlight(),
                             5000);
    QTest::qWait(800); // longer than a status tick (3 s scaled)
    // Counted as failed: no success, and no further status request.
    QCOMPARE(events.of("tip"), tips);
    QCOMPARE(events.of("send").last(), caption);
    QVERIFY(!sendTimer()->isActive());
    QCOMPARE(server->requestsFor("GetSendSmsStat").size(), statusReply ? 1 : 0);
}

void TestNumberTask::deliveredSmsIsCharged()
{
    NumberTask::setIntervalScale(0.2);
    auto restore = qScopeGuard([] { NumberTask::setIntervalScale(0.01); });
    sendSms.replies = {Script::envelope(0)};
    sendStat.replies = {Script::envelope(0), Script::envelope(1)};
    newTask();
    pollTimer()->stop();
    task->send("10690001", "hello");
    QTRY_VERIFY_WITH_TIMEOUT(events.log.contains("send 发送成功 (disabled)"), 5000);
    QCOMPARE(events.of("stale"), QStringList{"stale"});
    // Still sending is no charge.
    QCOMPARE(events.log.indexOf("stale"), events.log.indexOf("send 发送成功 (disabled)") + 1);
}

// The service carried out the release (or blacklisting) but the reply was
// lost: no "try again"; the retry, refused as "not held" / "already listed",
// ends the task.
void TestNumberTask::replyLostThenRetried_data()
{
    QTest::addColumn<bool>("blacklist");
    QTest::addColumn<QJsonValue>("first");
    QTest::addColumn<QJsonValue>("retry");
    QTest::addColumn<QStringList>("reported");
    QTest::newRow("release") << false
                             << QJsonValue(R"({"code":0,"money":"95.50","lockmoney":"1.50"})")
                             << QJsonValue(R"({"code":-1})")
                             << QStringList{"tip " + NumberTask::UnknownReleaseText, "stale",
                                            "tip 释放号码成功！", "stale"};
    QTest::newRow("blacklist") << true << QJsonValue(1) << QJsonValue(2)
                               << QStringList{"tip " + NumberTask::UnknownBlacklistText, "stale",
                                              "tip 拉黑成功！", "stale"};
}

void TestNumberTask::replyLostThenRetried()
{
    QFETCH(bool, blacklist);
    QFETCH(QJsonValue, first);
    QFETCH(QJsonValue, retry);
    QFETCH(QStringList, reported);
    const char *method = blacklist ? "BlackList" : "DisposeNum";
    int calls = 0;
    server->addMethod(method, [&](sim::Call &) { return calls++ == 0 ? first : retry; });
    server->setFault(method, sim::Fault{0, 0, sim::Fault::Body::Drop, 1});
    currentUser.lockMoney = "3.00";
    newTask();
    pollTimer()->stop();
    QVERIFY(!(blacklist ? task->addToBlacklist() : task->release()));
    QVERIFY(blacklist ? task->addToBlacklist() : task->release());
    QCOMPARE(calls, 2);
    QCOMPARE(events.log, reported);
}

void TestNumberTask::releaseAndBlacklist_data()
{
    QTest::addColumn<bool>("blacklist"); // else release
    QTest::addColumn<QJsonValue>("d");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QStringList>("reported");
    QTest::addColumn<QString>("lockMoney"); // in currentUser afterwards
    QTest::newRow("release") << false
                             << QJsonValue(R"({"code":0,"money":"95.50","lockmoney":"1.50"})")
                             << true << QStringList{"tip 释放号码成功！", "figures"} << "1.50";
    QTest::newRow("release refused") << false << QJsonValue(R"({"code":-1})") << false
                                     << QStringList{"tip 释放号码失败！"} << "3.00";
    QTest::newRow("release without code")
        << false << QJsonValue(R"({"money":"95.50","lockmoney":"1.50"})") << false
        << QStringList{"tip 释放号码失败！"} << "3.00";
    // The frozen price is let go: the figures are fetched again.
    QTest::newRow("blacklist") << true << QJsonValue(1) << true
                               << QStringList{"tip 拉黑成功！", "stale"} << "3.00";
    QTest::newRow("blacklist, listed before")
        << true << QJsonValue(2) << false << QStringList{"tip 该号码已经加入黑名单！"} << "3.00";
}

void TestNumberTask::releaseAndBlacklist()
{
    QFETCH(bool, blacklist);
    QFETCH(QJsonValue, d);
    QFETCH(bool, done);
    QFETCH(QStringList, reported);
    QFETCH(QString, lockMoney);
    const char *method = blacklist ? "BlackList" : "DisposeNum";
    server->addMethod(method, [d](sim::Call &) { return d; });
    currentUser.money = "100.00";
    currentUser.lockMoney = "3.00";
    newTask();
    pollTimer()->stop();
    QCOMPARE(blacklist ? task->addToBlacklist() : task->release(), done);
    QCOMPARE(events.log, reported);
    QCOMPARE(currentUser.lockMoney, lockMoney);
    QCOMPARE(currentUser.money, done && !blacklist ? QStringLiteral("95.50") : "100.00");
    const auto sent = server->requestsFor(method);
    QCOMPARE(sent.size(), 1);
    const QJsonObject body = blacklist ? QJsonObject{{"PID", "1001"}, {"Num", "13800001111"}}
                                       : QJsonObject{{"mobile", "13800001111"}};
    QCOMPARE(bodyOf(sent[0]), body);
}

QTEST_GUILESS_MAIN(TestNumberTask)
#include "tst_numbertask.moc"
