#include "SimServer.h"
#include "app/FrmMain.h"
#include "app/MsgBox.h"
#include "service/CodeUntil.h"
#include "service/HttpTransport.h"
#include "tasks/frmmobtask.h"
#include "tasks/structutil.h"

#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <limits>

// Scripted answers of the background methods, one per request.
struct Script {
    std::deque<QJsonValue> replies; // member "d"; an empty queue answers "no SMS yet"
    static QJsonValue envelope(int code, const QString &data = {})
    {
        QJsonObject o{{"code", code}};
        if (!data.isNull())
            o.insert("data", data);
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
};

// The task frame: its timers, replies, copying and sending.
class TestFrmMobTask : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pollTiming();
    void taskEndsAfterFiveMinutes_data();
    void taskEndsAfterFiveMinutes();
    void failedPollStopsUntilClick();
    void unreadableReplyKeepsPolling();
    void closingFrameDoesNotRestart();
    void singleAndMultiSms();
    void noAutomaticExtraction();
    void serverTextIsPlain();
    void percentDecoding_data();
    void percentDecoding();
    void copyActions();
    void sendFlow();
    void sendRefusedThenStatusClick();
    void sendWhilePollInFlight();
    void releaseRefusedKeepsFrame();
    void destroyedWithRequestInFlight();
    void layoutByType_data();
    void layoutByType();
    void hungPollsDoNotHoldOthers();
    void hungPollEndsAsFailed();
    void longIntervalsDoNotOverflow_data();
    void longIntervalsDoNotOverflow();
    void pollReplyWithoutCode_data();
    void pollReplyWithoutCode();
    void sendRepliesWithoutCode_data();
    void sendRepliesWithoutCode();

private:
    Tframemob *newFrame(bool multi = false);
    bool waitPolls(int n, int ms = 3000);

    std::unique_ptr<sim::SimServer> server;
    Script getMsg, sendSms, sendStat;
    // Milliseconds, as the task's clock reports them. init() sets it back, so time moved on by one
    // test does not leak into the next.
    qint64 fakeNow = 1000000;
    // A QPointer turns null when the frame is destroyed, so cleanup() may delete it even if the
    // test did so already or made no frame here.
    QPointer<Tframemob> frame;
};

void TestFrmMobTask::initTestCase()
{
    MsgBoxHook::setAutoAnswer(1);
    Tframemob::setClock([this] { return fakeNow; });
    // 3 s polls become 30 ms, the 10 s retry 100 ms.
    Tframemob::setIntervalScale(0.01);
    CodeClient = new TCode();
    SysInfo = new TSysInfo();
}

void TestFrmMobTask::init()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start());
    auto serve = [](Script &s) {
        return [&s](sim::Call &) -> QJsonValue {
            if (s.replies.empty())
                return Script::envelope(1);
            QJsonValue v = s.replies.front();
            s.replies.pop_front();
            return v;
        };
    };
    getMsg = {};
    sendSms = {};
    sendStat = {};
    server->addMethod("GetMsg", serve(getMsg));
    server->addMethod("SendSms", serve(sendSms));
    server->addMethod("GetSendSmsStat", serve(sendStat));
    HostUrl = server->baseUrl();
    SessionCookie = "ASP.NET_SessionId=abc; path=/";
    CodeClient->setMHost(HostUrl);
    SysInfo->setGetCodeTime(3);
    SysInfo->AutoGetCode = true;
    SysInfo->CodeType = 0;
    SysInfo->setGetKey(QStringLiteral("验证码,校检码,激活码"));
    MsgBoxHook::clearSeen();
    fakeNow = 1000000;
}

void TestFrmMobTask::cleanup()
{
    // The frame goes first, so that its timers are gone before the server they poll is taken away.
    delete frame;
    server.reset();
}

Tframemob *TestFrmMobTask::newFrame(bool multi)
{
    frame = new Tframemob;
    frame->HideSend(2);
    frame->SetRecvMob("10690001,10690002");
    frame->setNumber("13800001111");
    frame->sPid = "1001";
    frame->setProjectName("测试项目");
    frame->block = multi;
    frame->setObjectName("task1");
    frame->show();
    return frame;
}

bool TestFrmMobTask::waitPolls(int n, int ms)
{
    return QTest::qWaitFor([&] { return server->requestsFor("GetMsg").size() >= n && !frame->requestInFlight(); }, ms);
}

void TestFrmMobTask::pollTiming()
{
    newFrame();
    // First poll after GetCodeTime.
    QVERIFY(frame->trmget->isActive());
    QCOMPARE(frame->trmget->interval(), 30);
    QCOMPARE(server->requests().size(), 0);
    QVERIFY(waitPolls(1));
    const auto sent = server->requestsFor("GetMsg");
    QCOMPARE(sent[0].path, QStringLiteral("/WebService.asmx/GetMsg"));
    QCOMPARE(sent[0].body, QByteArray(R"({"o":"1","pid":"1001","mobienum":"13800001111"})"));
    QCOMPARE(sent[0].header("Cookie"), QByteArray("ASP.NET_SessionId=abc; path=/"));
    // After a reply without SMS the next poll follows GetCodeTime later.
    QVERIFY(frame->trmget->isActive());
    QCOMPARE(frame->trmget->interval(), 30);
    QVERIFY(frame->lblget->text().startsWith("第"));

    // No reply: the tick that polled re-armed itself with the retry time.
    sim::Fault hang;
    hang.body = sim::Fault::Body::Hang;
    server->setFault("GetMsg", hang);
    const int before = int(server->requestsFor("GetMsg").size());
    QVERIFY(QTest::qWaitFor([&] { return frame->requestInFlight(); }, 2000));
    QCOMPARE(frame->trmget->interval(), 100);
    // The retry tick counts, though its poll is skipped while one is in flight.
    const int count = frame->pollCount;
    QVERIFY(QTest::qWaitFor([&] { return frame->pollCount > count; }, 2000));
    QCOMPARE(server->requestsFor("GetMsg").size(), before + 1);
    QCOMPARE(frame->lblget->text(), QStringLiteral("第%1次获取中").arg(frame->pollCount));
}

// The last row is the exception: a single-SMS task is finished with its first SMS, so passing the
// time limit leaves its caption alone.
void TestFrmMobTask::taskEndsAfterFiveMinutes_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<bool>("smsFirst");
    QTest::addColumn<QString>("caption");
    QTest::newRow("no sms") << false << false << "任务已结束";
    QTest::newRow("multi after sms") << true << true << "任务已结束";
    QTest::newRow("single after sms") << false << true << "已获取";
}

void TestFrmMobTask::taskEndsAfterFiveMinutes()
{
    QFETCH(bool, multi);
    QFETCH(bool, smsFirst);
    QFETCH(QString, caption);
    if (smsFirst)
        getMsg.replies.push_back(Script::envelope(0, "您的验证码是 123456"));
    newFrame(multi);
    QVERIFY(waitPolls(smsFirst ? 1 : 2));
    fakeNow += Tframemob::TaskLifetimeMs - 1;
    QTest::qWait(80);
    QVERIFY(frame->lblget->text() != "任务已结束");
    fakeNow += 1;
    QTest::qWait(200);
    QCOMPARE(frame->lblget->text(), caption);
    QVERIFY(!frame->lblget->isEnabled());
    QVERIFY(!frame->trmget->isActive());
    const bool ended = caption == "任务已结束";
    const QString rule(26, '-');
    QCOMPARE(frame->Memo1->toPlainText().endsWith(rule + "\n任务已结束\n" + rule), ended);
    const int polls = int(server->requestsFor("GetMsg").size());
    QTest::qWait(150);
    QCOMPARE(server->requestsFor("GetMsg").size(), polls);
}

void TestFrmMobTask::failedPollStopsUntilClick()
{
    server->setFault("GetMsg", sim::Fault{0, 500});
    newFrame();
    QVERIFY(waitPolls(1));
    QTest::qWait(150);
    QVERIFY(!frame->trmget->isActive());
    QCOMPARE(server->requestsFor("GetMsg").size(), 1);
    server->clearFaults();
    QTest::mouseClick(frame->lblget, Qt::LeftButton);
    QVERIFY(waitPolls(2));
    QVERIFY(frame->trmget->isActive()); // the answer "no SMS yet" resumes polling
}

void TestFrmMobTask::unreadableReplyKeepsPolling()
{
    sim::Fault html;
    html.body = sim::Fault::Body::NonJson;
    html.times = 1;
    server->setFault("GetMsg", html);
    newFrame();
    QVERIFY(waitPolls(1));
    QVERIFY(frame->trmget->isActive());
    QVERIFY(waitPolls(2));
    QVERIFY(frame->lblget->isEnabled());
}

void TestFrmMobTask::closingFrameDoesNotRestart()
{
    sim::Fault slow;
    slow.delayMs = 150;
    server->setFault("GetMsg", slow);
    newFrame();
    QVERIFY(QTest::qWaitFor([&] { return frame->requestInFlight(); }, 2000));
    frame->closing = 1;
    frame->trmget->stop();
    QVERIFY(QTest::qWaitFor([&] { return !frame->requestInFlight(); }, 2000));
    QVERIFY(!frame->trmget->isActive());
}

void TestFrmMobTask::singleAndMultiSms()
{
    for (bool multi : {false, true}) {
        getMsg.replies = {Script::envelope(0, "【某某】您的验证码是 111111。"),
                          Script::envelope(0, "【某某】校检码：222222")};
        server->clearRequests();
        newFrame(multi);
        QVERIFY(waitPolls(multi ? 3 : 1));
        QTest::qWait(100);
        const auto labels = frame->codeLabels();
        if (multi) {
            QCOMPARE(frame->Memo1->toPlainText(),
                     QStringLiteral("【某某】您的验证码是 111111。\n【某某】校检码：222222"));
            QCOMPARE(labels.size(), 2);
            QCOMPARE(labels[0]->text(), QStringLiteral("111111  "));
            QCOMPARE(labels[1]->text(), QStringLiteral("222222  "));
            QVERIFY(frame->trmget->isActive());
        } else {
            QCOMPARE(frame->Memo1->toPlainText(), QStringLiteral("【某某】您的验证码是 111111。"));
            QCOMPARE(labels.size(), 1);
            QCOMPARE(frame->lblget->text(), QStringLiteral("已获取"));
            QVERIFY(!frame->trmget->isActive());
            QCOMPARE(server->requestsFor("GetMsg").size(), 1); // the second SMS is never fetched
        }
        QVERIFY(frame->lbltip->isHidden());
        delete frame;
    }
}

void TestFrmMobTask::noAutomaticExtraction()
{
    SysInfo->AutoGetCode = false;
    getMsg.replies = {Script::envelope(0, "验证码 654321")};
    newFrame();
    QCOMPARE(frame->lbltip->text(), QStringLiteral("没有打开自动提取验证码，可在“参数设置”中进行设置"));
    QVERIFY(waitPolls(1));
    QCOMPARE(frame->Memo1->toPlainText(), QStringLiteral("验证码 654321"));
    QVERIFY(frame->codeLabels().isEmpty());
    QVERIFY(!frame->lbltip->isHidden());
}

void TestFrmMobTask::serverTextIsPlain()
{
    SysInfo->CodeType = 1;
    SysInfo->setGetKey("code");
    getMsg.replies = {Script::envelope(0, "code <b>x</b>")};
    newFrame();
    QVERIFY(waitPolls(1));
    const auto labels = frame->codeLabels();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels[0]->textFormat(), Qt::PlainText);
}

void TestFrmMobTask::percentDecoding_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("data");
    // The reply as the service writes it: the SMS text percent-encoded in
    // the nested JSON text of "d".
    auto reply = [](const char *sms) {
        return QStringLiteral("{\"d\":\"{\\\"code\\\":0,\\\"data\\\":\\\"") +
               QLatin1String(sms) + QStringLiteral("\\\"}\"}");
    };
    QTest::newRow("utf8 bytes") << reply("%E9%AA%8C%E8%AF%81%E7%A0%81 12") << true << 0
                                << QStringLiteral("验证码 12");
    QTest::newRow("u escapes") << reply("%u9A8C%u8BC1%u7801%3A9") << true << 0
                               << QStringLiteral("验证码:9");
    QTest::newRow("quote in sms") << reply("say %22hi%22 %5C") << true << 0
                                  << QStringLiteral("say \"hi\" \\");
    QTest::newRow("broken escape kept") << reply("100%zz%4") << true << 0 << QStringLiteral("100%zz%4");
    QTest::newRow("no sms") << QStringLiteral("{\"d\":\"{\\\"code\\\":1}\"}") << true << 1 << QString();
    QTest::newRow("whole reply encoded") << "%7B%22d%22%3A%22%7B%5C%22code%5C%22%3A0%2C%5C%22data%5C%22%3A%5C%22ok%5C%22%7D%22%7D"
                                         << true << 0 << "ok";
    QTest::newRow("not json") << "<html>" << false << 0 << "";
}

void TestFrmMobTask::percentDecoding()
{
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    QFETCH(int, code);
    QFETCH(QString, data);
    const TaskReply r = ReadTaskReply(reply);
    QCOMPARE(r.ok, ok);
    QCOMPARE(int(r.code), code);
    QCOMPARE(r.data, data);
}

void TestFrmMobTask::copyActions()
{
    getMsg.replies = {Script::envelope(0, "您的验证码是 778899")};
    newFrame();
    QClipboard *cb = QGuiApplication::clipboard();
    cb->setText("before");

    QTest::mouseClick(frame->Memo1->viewport(), Qt::LeftButton);
    QCOMPARE(cb->text(), QStringLiteral("before"));
    QTest::mouseClick(frame->pnlcode, Qt::LeftButton);
    QCOMPARE(MsgBoxHook::seen(), (QStringList{"提示|还没有短信内容，无法复制", "提示|暂无验证码可复制"}));

    QTest::mouseClick(frame->edtmob, Qt::LeftButton);
    QCOMPARE(cb->text(), QStringLiteral("13800001111"));
    QVERIFY(frame->edtmob->styleSheet().contains("red"));

    QVERIFY(waitPolls(1));
    QTest::mouseClick(frame->Memo1->viewport(), Qt::LeftButton);
    QCOMPARE(cb->text(), QStringLiteral("您的验证码是 778899"));
    QLabel *code = frame->codeLabels().value(0);
    QVERIFY(code);
    QTest::mouseClick(code, Qt::LeftButton);
    QCOMPARE(cb->text(), QStringLiteral("778899"));
    QVERIFY(code->styleSheet().contains("red"));
    QCOMPARE(MsgBoxHook::seen().mid(2), (QStringList{"提示|13800001111 号码已复制", "提示|短信内容已复制",
                                                     "提示|778899 验证码已复制"}));
}

void TestFrmMobTask::sendFlow()
{
    newFrame();
    frame->trmget->stop(); // keep the SMS polls out of the way
    QTest::mouseClick(frame->btnsend, Qt::LeftButton);
    QCOMPARE(MsgBoxHook::seen(), QStringList{"提示|还没输入短信内容！"});
    QCOMPARE(frame->btnsend->text(), QStringLiteral("发送短信"));
    QCOMPARE(server->requestsFor("SendSms").size(), 0);

    sendSms.replies = {Script::envelope(0)};
    sendStat.replies = {Script::envelope(0), Script::envelope(1)};
    frame->cborecv->setCurrentIndex(1);
    frame->edtsms->setText("注册 \"A\"");
    QTest::mouseClick(frame->btnsend, Qt::LeftButton);
    QCOMPARE(frame->btnsend->text(), QStringLiteral("发送中..."));
    QVERIFY(QTest::qWaitFor([&] { return server->requestsFor("SendSms").size() == 1; }, 2000));
    QCOMPARE(server->requestsFor("SendSms")[0].body,
             QStringLiteral("{\"pid\":\"1001\",\"mob\":\"13800001111\",\"recvmob\":\"10690002\","
                            "\"msg\":\"注册 \\\"A\\\"\"}").toUtf8());
    QVERIFY(QTest::qWaitFor([&] { return frame->btnsend->text() == "发送成功"; }, 3000));
    QVERIFY(!frame->btnsend->isEnabled());
    QVERIFY(!frame->tmrsend->isActive());
    QCOMPARE(server->requestsFor("GetSendSmsStat").size(), 2);
    QVERIFY(MsgBoxHook::seen().contains("提示|短信提交成功,正在检测发送状态！"));

    // A failed delivery stops asking.
    delete frame;
    server->clearRequests();
    newFrame();
    frame->trmget->stop();
    sendSms.replies = {Script::envelope(0)};
    sendStat.replies = {Script::envelope(2)};
    frame->edtsms->setText("x");
    QTest::mouseClick(frame->btnsend, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return frame->btnsend->text() == "发送失败！"; }, 3000));
    QTest::qWait(150);
    QCOMPARE(server->requestsFor("GetSendSmsStat").size(), 1);
}

void TestFrmMobTask::sendRefusedThenStatusClick()
{
    // Slower ticks, so the refusal comes back before the first status tick.
    Tframemob::setIntervalScale(0.2);
    auto restore = qScopeGuard([] { Tframemob::setIntervalScale(0.01); });
    newFrame();
    frame->trmget->stop();
    sendSms.replies = {Script::envelope(-3)};
    frame->edtsms->setText("hello");
    QTest::mouseClick(frame->btnsend, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return MsgBoxHook::seen().contains("提示|任务不存在或已超时,请重新获取号码！"); }, 2000));
    QVERIFY(!frame->tmrsend->isActive());
    QCOMPARE(frame->btnsend->text(), QStringLiteral("发送中..."));
    // A further click only asks for the status.
    QTest::mouseClick(frame->btnsend, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return server->requestsFor("GetSendSmsStat").size() == 1; }, 2000));
    QCOMPARE(server->requestsFor("SendSms").size(), 1);
    QCOMPARE(frame->btnsend->text(), QStringLiteral("发送中(1)..."));
}

void TestFrmMobTask::sendWhilePollInFlight()
{
    sim::Fault slow;
    slow.delayMs = 200;
    slow.times = 1;
    server->setFault("GetMsg", slow);
    sendSms.replies = {Script::envelope(0)};
    newFrame();
    QVERIFY(QTest::qWaitFor([&] { return frame->requestInFlight(); }, 2000));
    frame->edtsms->setText("queued");
    QTest::mouseClick(frame->btnsend, Qt::LeftButton);
    QCOMPARE(frame->btnsend->text(), QStringLiteral("发送中..."));
    // The SMS goes out once the poll has been answered, not lost.
    QVERIFY(QTest::qWaitFor([&] { return server->requestsFor("SendSms").size() == 1; }, 3000));
    const auto log = server->requests();
    QCOMPARE(log.first().method, QStringLiteral("GetMsg"));
}

void TestFrmMobTask::releaseRefusedKeepsFrame()
{
    server->addMethod("DisposeNum", [](sim::Call &) -> QJsonValue {
        return QStringLiteral(R"({"code":-1})");
    });
    newFrame();
    bool removed = false;
    frame->setDelFrame([&](const QString &) { removed = true; });
    QTest::mouseClick(frame->Label3, Qt::LeftButton);
    QCOMPARE(MsgBoxHook::seen(), QStringList{"提示|释放号码失败！"});
    QVERIFY(!removed);
    QVERIFY(frame);
}

void TestFrmMobTask::destroyedWithRequestInFlight()
{
    sim::Fault slow;
    slow.delayMs = 150;
    server->setFault("GetMsg", slow);
    newFrame();
    QVERIFY(QTest::qWaitFor([&] { return frame->requestInFlight(); }, 2000));
    delete frame;
    QTest::qWait(300); // the late reply finds nobody and is dropped
    QVERIFY(server->requestsFor("GetMsg").size() >= 1);
}

void TestFrmMobTask::layoutByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("sendVisible");
    QTest::addColumn<bool>("receiveVisible");
    QTest::newRow("receive") << 0 << 74 << false << true;
    QTest::newRow("send") << 1 << 104 << true << false;
    QTest::newRow("both") << 2 << 135 << true << true;
}

void TestFrmMobTask::layoutByType()
{
    QFETCH(int, type);
    QFETCH(int, height);
    QFETCH(bool, sendVisible);
    QFETCH(bool, receiveVisible);
    Tframemob f;
    f.HideSend(type);
    f.SetRecvMob("1,2,3");
    QCOMPARE(f.height(), height);
    QCOMPARE(f.btnsend->isHidden(), !sendVisible);
    QCOMPARE(f.cborecv->isHidden(), !sendVisible);
    QCOMPARE(f.Memo1->isHidden(), !receiveVisible);
    QCOMPARE(f.pnlcode->isHidden(), !receiveVisible);
    QCOMPARE(f.trmget->isActive(), receiveVisible);
    QCOMPARE(f.cborecv->count(), 3);
    QCOMPARE(f.cborecv->currentText(), QStringLiteral("1"));
}

void TestFrmMobTask::hungPollsDoNotHoldOthers()
{
    // Six frames whose polls never get an answer...
    server->setFault("GetMsg", sim::Fault{0, 0, sim::Fault::Body::Hang, 6});
    std::vector<std::unique_ptr<Tframemob>> stuck;
    for (int i = 0; i < 6; ++i) {
        stuck.push_back(std::make_unique<Tframemob>());
        stuck.back()->HideSend(2);
        stuck.back()->setNumber(QStringLiteral("1380000000%1").arg(i));
        stuck.back()->sPid = "1001";
        stuck.back()->show();
    }
    QTRY_COMPARE(server->requestsFor("GetMsg").size(), 6);

    // ...and a seventh that gets its SMS and code on time.
    getMsg.replies = {Script::envelope(0, "【某某】您的验证码是 246810。")};
    newFrame();
    QTRY_COMPARE_WITH_TIMEOUT(frame->codeLabels().size(), 1, 3000);
    QCOMPARE(frame->codeLabels()[0]->text(), QStringLiteral("246810  "));
    for (const auto &f : stuck)
        QVERIFY(f->requestInFlight());
}

void TestFrmMobTask::hungPollEndsAsFailed()
{
    HttpTransport *transport = HttpTransport::instance();
    const int limit = transport->transferTimeoutMs();
    transport->setTransferTimeoutMs(300);
    server->setFault("GetMsg", sim::Fault{0, 0, sim::Fault::Body::Hang, 1});
    newFrame();
    QTRY_COMPARE(server->requestsFor("GetMsg").size(), 1);
    QVERIFY(frame->requestInFlight());
    // As for any failed poll: polling stops until the user clicks.
    QTRY_VERIFY_WITH_TIMEOUT(!frame->requestInFlight(), 3000);
    transport->setTransferTimeoutMs(limit);
    QVERIFY(!frame->trmget->isActive());
    QCOMPARE(server->requestsFor("GetMsg").size(), 1);
    QTest::mouseClick(frame->lblget, Qt::LeftButton);
    QVERIFY(waitPolls(2));
    QVERIFY(frame->trmget->isActive());
}

void TestFrmMobTask::longIntervalsDoNotOverflow_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("interval"); // in ms, at the tests' scale of 0.01
    QTest::newRow("99 s") << 99 << 990;
    // seconds * 1000 no longer fits in 32 bits.
    QTest::newRow("2147484 s") << 2147484 << 21474840;
    // Even scaled it does not fit: the longest interval a timer can hold.
    QTest::newRow("largest int") << std::numeric_limits<int>::max()
                                 << std::numeric_limits<int>::max();
}

void TestFrmMobTask::longIntervalsDoNotOverflow() {
    QFETCH(int, seconds);
    QFETCH(int, interval);
    SysInfo->setGetCodeTime(seconds);
    newFrame();
    QCOMPARE(frame->trmget->interval(), interval);
    // The interval set again after a reply ("no SMS yet").
    QTest::mouseClick(frame->lblget, Qt::LeftButton);
    QVERIFY(waitPolls(1));
    QVERIFY(frame->trmget->isActive());
    QCOMPARE(frame->trmget->interval(), interval);
    // The send-status timer.
    frame->edtsms->setText("hello");
    QTest::mouseClick(frame->btnsend, Qt::LeftButton);
    QVERIFY(frame->tmrsend->isActive());
    QCOMPARE(frame->tmrsend->interval(), interval);
}

void TestFrmMobTask::pollReplyWithoutCode_data() {
    QTest::addColumn<QJsonValue>("d");
    QTest::newRow("no code, empty sms") << QJsonValue(R"({"data":""})");
    QTest::newRow("no code, an sms") << QJsonValue(R"({"data":"验证码 123456"})");
    QTest::newRow("empty object") << QJsonValue("{}");
    QTest::newRow("code null") << QJsonValue(R"({"code":null,"data":"验证码 123456"})");
    QTest::newRow("code not a number") << QJsonValue(R"({"code":"ok","data":"验证码 123456"})");
}

void TestFrmMobTask::pollReplyWithoutCode() {
    QFETCH(QJsonValue, d);
    getMsg.replies = {d};
    newFrame();
    // Read as "no SMS yet": polling goes on and the next poll is made.
    QVERIFY(waitPolls(2));
    QVERIFY(frame->lblget->isEnabled());
    QVERIFY(frame->lblget->text() != QStringLiteral("已获取"));
    QVERIFY(frame->Memo1->toPlainText().isEmpty());
    QCOMPARE(frame->smsShown, 0);
    QVERIFY(frame->codeLabels().isEmpty());
}

void TestFrmMobTask::sendRepliesWithoutCode_data() {
    QTest::addColumn<bool>("statusReply"); // else the reply to the submission
    QTest::addColumn<QStringList>("tips");
    QTest::addColumn<QString>("caption");
    QTest::newRow("submission") << false << QStringList{"提示|短信发送失败！"} << "发送中...";
    QTest::newRow("status") << true << QStringList{"提示|短信提交成功,正在检测发送状态！"}
                            << "发送失败！";
}

void TestFrmMobTask::sendRepliesWithoutCode() {
    QFETCH(bool, statusReply);
    QFETCH(QStringList, tips);
    QFETCH(QString, caption);
    // Slower ticks, so the reply comes back before the first status tick.
    Tframemob::setIntervalScale(0.2);
    auto restore = qScopeGuard([] { Tframemob::setIntervalScale(0.01); });
    const QJsonValue noCode(R"({"data":""})");
    if (statusReply) {
        sendSms.replies = {Script::envelope(0)};
        sendStat.replies = {noCode};
    } else {
        sendSms.replies = {noCode};
    }
    newFrame();
    frame->trmget->stop();
    frame->edtsms->setText("hello");
    QTest::mouseClick(frame->btnsend, Qt::LeftButton);
    const char *last = statusReply ? "GetSendSmsStat" : "SendSms";
    QVERIFY(QTest::qWaitFor(
        [&] { return server->requestsFor(last).size() >= 1 && !frame->requestInFlight(); }, 5000));
    QTest::qWait(800); // longer than a status tick (3 s scaled)
    // Counted as failed: no success, and no further status request.
    QCOMPARE(MsgBoxHook::seen(), tips);
    QCOMPARE(frame->btnsend->text(), caption);
    QVERIFY(!frame->tmrsend->isActive());
    QCOMPARE(server->requestsFor("GetSendSmsStat").size(), statusReply ? 1 : 0);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestFrmMobTask)
#include "tst_frmmobtask.moc"
