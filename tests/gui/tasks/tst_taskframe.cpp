/*
 * Drives a NumberTaskFrame against a local simulated server and checks its widgets, signals,
 * message boxes and clipboard use. A test queues replies or sets faults, builds the frame with
 * newFrame(), lets the event loop run its polls and compares what the widgets then hold. Server,
 * frame, client settings and a hand-moved clock are shared by the tests, so init() sets them up
 * afresh and cleanup() takes frame and server down. Settings and replies generally go in before
 * newFrame(), because polling begins as soon as the event loop runs.
 */
#include "../../core/tasks/TaskScript.h"
#include "ShownText.h"
#include "SimServer.h"
#include "core/service/ServiceClient.h"
#include "core/tasks/CodeRules.h"
#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"
#include "gui/tasks/NumberTaskFrame.h"

#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <deque>

// Scripted answers of the background methods, one per request.
// The task frame: what it shows of its task, the clicks it passes on, copying.
// (The task's own timing, requests and replies: tst_numbertask.)
class TestTaskFrame : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pollCaptions();
    void taskEndsAfterFiveMinutes_data();
    void taskEndsAfterFiveMinutes();
    void failedPollStopsUntilClick();
    void singleAndMultiSms_data();
    void singleAndMultiSms();
    void noAutomaticExtraction();
    void smartExtraction_data();
    void smartExtraction();
    void serverTextIsPlain();
    void copyActions();
    void sendFlow_data();
    void sendFlow();
    void releaseAndBlacklist_data();
    void releaseAndBlacklist();
    void destroyedWithRequestInFlight();
    void layoutByType_data();
    void layoutByType();
    void sendRowAndWholeSms_data();
    void sendRowAndWholeSms();
    void codeAndNumberByKeys();
    void tabOrderAfterCodes_data();
    void tabOrderAfterCodes();
    void linksShowFocus_data();
    void linksShowFocus();

private:
    NumberTaskFrame *newFrame(bool multi = false);
    bool waitPolls(int n, int ms = 3000);
    // A widget or timer of the frame by its component name.
    template <class T> T *part(const char *name) const
    {
        // Looks the child up by object name and type, and gives null if either does not match. It
        // goes through frame, so newFrame() must have run first.
        return frame->findChild<T *>(QLatin1String(name));
    }
    QPushButton *pollLink() const { return part<QPushButton>("pollLink"); }
    QPlainTextEdit *smsText() const { return part<QPlainTextEdit>("smsText"); }
    QPushButton *sendButton() const { return part<QPushButton>("sendButton"); }
    QTimer *pollTimer() const { return part<QTimer>("pollTimer"); }

    std::unique_ptr<sim::SimServer> server;
    TaskScripts scripts;
    // These refer to parts of scripts, which has to stay declared above them: members are
    // initialised in the order of declaration.
    Script &getMsg = scripts.getMsg;
    Script &sendSms = scripts.sendSms;
    Script &sendStat = scripts.sendStat;
    // The time the tasks see, in milliseconds. It moves only when a test adds to it, so real
    // waiting does not age a task.
    qint64 fakeNow = 1000000;
    // Becomes null when the frame is deleted, so a test may delete it itself and cleanup() can
    // still delete it without harm.
    QPointer<NumberTaskFrame> frame;
};

void TestTaskFrame::initTestCase()
{
    // Message boxes are answered without a user, so a click that raises one returns and the test
    // can read its text from seen().
    MessageBoxHook::setAutoAnswer(1);
    NumberTask::setClock([this] { return fakeNow; });
    // 3 s polls become 30 ms, the 10 s retry 100 ms.
    NumberTask::setIntervalScale(0.01);
    // Both objects serve the whole run. init() only gives them the new server's address and the
    // default settings.
    serviceClient = new ServiceClient();
    clientSettings = new ClientSettings();
}

// Runs before each test function and each of its data rows. If the server does not start, QVERIFY
// leaves here and Qt Test skips that test.
void TestTaskFrame::init()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start());
    // The server is new for each test, so the scripted methods have to be registered on it again.
    scripts.serveOn(*server);
    serviceClient->setHost(server->baseUrl());
    defaultTaskSettings(*clientSettings);
    // Tests compare the whole list of boxes seen, so those of an earlier test must not remain in
    // it.
    MessageBoxHook::clearSeen();
    fakeNow = 1000000;
}

void TestTaskFrame::cleanup()
{
    // The frame goes before the server, so that it is no longer polling when the server
    // disappears.
    delete frame;
    server.reset();
}

// Builds a frame of type 2, which both receives and sends. The timer of a receiving frame runs
// even without show() (see layoutByType), so project, mode and session are all set here before
// control returns to the event loop.
NumberTaskFrame *TestTaskFrame::newFrame(bool multi)
{
    frame = new NumberTaskFrame;
    frame->setProjectType(2);
    frame->setRecipientNumbers("10690001,10690002");
    frame->setNumber("13800001111");
    frame->task()->projectId = "1001";
    frame->setProjectName("测试项目");
    frame->task()->multiSms = multi;
    // Captured by value, so that the session callback does not reach into server, which is
    // replaced for each test.
    const QString host = server->baseUrl();
    frame->task()->setSession([host] {
        return SessionInfo{host, {}, {}, QStringLiteral("ASP.NET_SessionId=abc; path=/")};
    });
    // releaseAndBlacklist expects this name in the removal callback.
    frame->setObjectName("task1");
    frame->show();
    return frame;
}

// Waits until the server has had n GetMsg requests in total and none is still open, so the last
// reply is in as well. n counts from the start of the test: after waitPolls(1), waitPolls(2) waits
// for one more poll. Returns false when the time runs out.
bool TestTaskFrame::waitPolls(int n, int ms)
{
    return QTest::qWaitFor(
        [&] {
            return server->requestsFor("GetMsg").size() >= n && !frame->task()->requestInFlight();
        },
        ms);
}

void TestTaskFrame::pollCaptions()
{
    newFrame();
    QCOMPARE(pollLink()->text(), QStringLiteral("获取验证码"));
    QVERIFY(waitPolls(1));
    // Only the start of the caption is checked, since further polls may already have raised the
    // number in it.
    QVERIFY(pollLink()->text().startsWith("第"));

    // A poll that gets no reply; the retry tick counts, though its poll is
    // skipped while one is in flight, and so does a click.
    sim::Fault hang;
    hang.body = sim::Fault::Body::Hang;
    server->setFault("GetMsg", hang);
    // The hanging poll must be under way first; until then a rising count could come from ordinary
    // polls that were answered.
    QTRY_VERIFY_WITH_TIMEOUT(frame->task()->requestInFlight(), 2000);
    const int count = frame->task()->pollCount();
    QTRY_VERIFY_WITH_TIMEOUT(frame->task()->pollCount() > count, 2000);
    QCOMPARE(pollLink()->text(), QStringLiteral("第%1次获取中").arg(frame->task()->pollCount()));
    // No wait stands between this reading and the next ones, so the click alone accounts for the
    // one added to the count.
    const int ticked = frame->task()->pollCount();
    QTest::mouseClick(pollLink(), Qt::LeftButton);
    QCOMPARE(frame->task()->pollCount(), ticked + 1);
    QCOMPARE(pollLink()->text(), QStringLiteral("第%1次获取中").arg(ticked + 1));
}

void TestTaskFrame::taskEndsAfterFiveMinutes_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<bool>("smsFirst");
    QTest::addColumn<QString>("caption");
    QTest::newRow("no sms") << false << false << "任务已结束";
    QTest::newRow("multi after sms") << true << true << "任务已结束";
    // A single-SMS task is complete with its first SMS, so the passing of its lifetime leaves the
    // caption as it was.
    QTest::newRow("single after sms") << false << true << "已获取";
}

void TestTaskFrame::taskEndsAfterFiveMinutes()
{
    QFETCH(bool, multi);
    QFETCH(bool, smsFirst);
    QFETCH(QString, caption);
    if (smsFirst)
        getMsg.replies.push_back(Script::envelope(0, "您的验证码是 123456"));
    newFrame(multi);
    // A single-SMS task polls just once when its SMS is there, so waiting for a second request
    // would time out in that row.
    QVERIFY(waitPolls(smsFirst ? 1 : 2));
    // The clock now stands one millisecond before the end. The 80 ms of real time let at least two
    // 30 ms intervals pass, so the task has had the chance to end too early.
    fakeNow += NumberTask::TaskLifetimeMs - 1;
    QTest::qWait(80);
    QVERIFY(pollLink()->text() != "任务已结束");
    // The lifetime is now reached exactly, and that is already enough to end the task.
    fakeNow += 1;
    QTRY_COMPARE(pollLink()->text(), caption);
    QVERIFY(!pollLink()->isEnabled());
    QVERIFY(!pollTimer()->isActive());
    const bool ended = caption == "任务已结束";
    // The end is written into the SMS box as a note between two lines of 26 dashes, after whatever
    // the box held.
    const QString rule(26, '-');
    QCOMPARE(smsText()->toPlainText().endsWith(rule + "\n任务已结束\n" + rule), ended);
    const int polls = int(server->requestsFor("GetMsg").size());
    // Five polling intervals of 30 ms; a timer still running would have added requests by then.
    QTest::qWait(150);
    QCOMPARE(server->requestsFor("GetMsg").size(), polls);
    // Shown once, and a single-SMS task never ends.
    QCOMPARE(pollLink()->text(), caption);
    QCOMPARE(smsText()->toPlainText().count(QStringLiteral("任务已结束")), ended ? 1 : 0);
}

void TestTaskFrame::failedPollStopsUntilClick()
{
    server->setFault("GetMsg", sim::Fault{0, 500});
    newFrame();
    QVERIFY(waitPolls(1));
    // Polling at the code interval stops; the task would ask again by itself
    // only after the retry time. The click comes first.
    QTest::qWait(NumberTask::RetryMs / 100 / 2);
    // The wait before this was 50 ms: the 10 s retry time scaled to 100 ms, then halved. That is
    // longer than the 30 ms code interval and shorter than the retry, so neither a stopped poll
    // nor the retry can blur the count of one.
    QVERIFY(!pollTimer()->isActive());
    QCOMPARE(server->requestsFor("GetMsg").size(), 1);
    // The fault is lifted before the click, so the poll the click starts gets a proper answer.
    server->clearFaults();
    QTest::mouseClick(pollLink(), Qt::LeftButton);
    QVERIFY(waitPolls(2));
    QVERIFY(pollTimer()->isActive()); // the answer "no SMS yet" resumes polling
}

void TestTaskFrame::singleAndMultiSms_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("codes");
    // A code label carries two trailing spaces after the code; the signal and the clipboard get
    // the code without them.
    QTest::newRow("single") << false << QStringLiteral("【某某】您的验证码是 111111。")
                            << QStringList{"111111  "};
    QTest::newRow("multi") << true
                           << QStringLiteral(
                                  "【某某】您的验证码是 111111。\n【某某】校检码：222222")
                           << QStringList{"111111  ", "222222  "};
}

void TestTaskFrame::singleAndMultiSms()
{
    QFETCH(bool, multi);
    QFETCH(QString, shown);
    QFETCH(QStringList, codes);
    // Both rows are offered two SMS. The single task has to leave the second one on the server.
    getMsg.replies = {Script::envelope(0, "【某某】您的验证码是 111111。"),
                      Script::envelope(0, "【某某】校检码：222222")};
    newFrame(multi);
    // Attached before the event loop runs again, so the signal of the first code is not missed.
    QSignalSpy arrived(frame.data(), &NumberTaskFrame::codeArrived);
    // Asks the frame for its labels on every call, because QTRY_COMPARE repeats the call while
    // labels are still being added.
    auto labelTexts = [&] {
        QStringList out;
        for (QLabel *l : frame->codeLabels())
            out << l->text();
        return out;
    };
    QTRY_COMPARE(smsText()->toPlainText(), shown);
    QTRY_COMPARE(labelTexts(), codes);
    QVERIFY(frame->smsShown());
    // Each new code is reported once, with the frame's project and number.
    QCOMPARE(arrived.size(), codes.size());
    for (qsizetype i = 0; i < codes.size(); ++i)
        QCOMPARE(arrived[i], (QVariantList{"测试项目", "13800001111", codes[i].trimmed()}));
    if (multi) {
        QVERIFY(pollTimer()->isActive());
    } else {
        QCOMPARE(pollLink()->text(), QStringLiteral("已获取"));
        QVERIFY(!pollLink()->isEnabled());
        QVERIFY(!pollTimer()->isActive());
        // Long enough for three further 30 ms polls, had the timer gone on.
        QTest::qWait(100);
        QCOMPARE(server->requestsFor("GetMsg").size(), 1); // the second SMS is never fetched
        QCOMPARE(smsText()->toPlainText(), shown);
    }
    QVERIFY(part<QLabel>("codeHint")->isHidden());
}

void TestTaskFrame::noAutomaticExtraction()
{
    // Set before the frame is made, since its hint is compared before any poll has been answered.
    clientSettings->autoExtractCode = false;
    getMsg.replies = {Script::envelope(0, "验证码 654321")};
    newFrame();
    QSignalSpy arrived(frame.data(), &NumberTaskFrame::codeArrived);
    QCOMPARE(part<QLabel>("codeHint")->text(),
             QStringLiteral("没有打开自动提取验证码，可在“参数设置”中进行设置"));
    QVERIFY(waitPolls(1));
    QTRY_COMPARE(smsText()->toPlainText(), QStringLiteral("验证码 654321"));
    // The SMS is shown all the same; only the labels and the signal are left out.
    QVERIFY(frame->codeLabels().isEmpty());
    QVERIFY(arrived.isEmpty());
    QVERIFY(!part<QLabel>("codeHint")->isHidden());
}

void TestTaskFrame::smartExtraction_data()
{
    QTest::addColumn<bool>("smart");
    QTest::addColumn<QString>("label");
    // The SMS holds 406-917. The keyword rule stops at the hyphen and yields 406, while smart
    // extraction joins both halves to 406917.
    QTest::newRow("keyword rule") << false << "406  ";
    QTest::newRow("smart") << true << "406917  ";
}

void TestTaskFrame::smartExtraction()
{
    QFETCH(bool, smart);
    QFETCH(QString, label);
    clientSettings->smartExtraction = smart;
    getMsg.replies = {Script::envelope(0, "【网易】您的验证码 406-917，请勿泄露。")};
    newFrame();
    QTRY_COMPARE(frame->codeLabels().size(), 1);
    QCOMPARE(frame->codeLabels()[0]->text(), label);
}

void TestTaskFrame::serverTextIsPlain()
{
    clientSettings->codeType = 1;
    clientSettings->setKeywordText("code");
    // The code taken from this SMS contains markup. QLabel's default format would detect it and
    // render it as rich text, so the label has to be set to plain text to show the characters as
    // sent.
    getMsg.replies = {Script::envelope(0, "code <b>x</b>")};
    newFrame();
    QTRY_COMPARE(frame->codeLabels().size(), 1);
    QCOMPARE(frame->codeLabels()[0]->textFormat(), Qt::PlainText);
}

void TestTaskFrame::copyActions()
{
    getMsg.replies = {Script::envelope(0, "您的验证码是 778899")};
    newFrame();
    QClipboard *cb = QGuiApplication::clipboard();
    // A known content, to show that a refused copy leaves the clipboard alone.
    cb->setText("before");

    // The click goes to the viewport because a QPlainTextEdit is a scroll area and takes its mouse
    // events there. No poll has been answered yet, so there is nothing to copy.
    QTest::mouseClick(smsText()->viewport(), Qt::LeftButton);
    QCOMPARE(cb->text(), QStringLiteral("before"));
    QTest::mouseClick(part<QWidget>("codePanel"), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen(),
             (QStringList{"提示|还没有短信内容，无法复制", "提示|暂无验证码可复制"}));

    auto *numberEdit = part<QLineEdit>("numberEdit");
    QTest::mouseClick(numberEdit, Qt::LeftButton);
    QCOMPARE(cb->text(), QStringLiteral("13800001111"));
    QCOMPARE(numberEdit->styleSheet(), UiColours::textStyle(UiColours::alert()));

    QVERIFY(waitPolls(1));
    QTRY_COMPARE(frame->codeLabels().size(), 1);
    QTest::mouseClick(smsText()->viewport(), Qt::LeftButton);
    QCOMPARE(cb->text(), QStringLiteral("您的验证码是 778899"));
    // value(0) gives null for an empty list where an index would assert, and the check below then
    // reports it.
    QLabel *code = frame->codeLabels().value(0);
    QVERIFY(code);
    QTest::mouseClick(code, Qt::LeftButton);
    QCOMPARE(cb->text(), QStringLiteral("778899"));
    // A copied code turns to the alert colour.
    QVERIFY2(
        code->styleSheet().contains(QStringLiteral("color: %1;").arg(UiColours::alert().name())),
        qPrintable(code->styleSheet()));
    // The first two boxes are the refusals compared above.
    QCOMPARE(MessageBoxHook::seen().mid(2),
             (QStringList{"提示|13800001111 号码已复制", "提示|短信内容已复制",
                          "提示|778899 验证码已复制"}));
}

void TestTaskFrame::sendFlow_data()
{
    QTest::addColumn<QList<int>>("states"); // the delivery states the service reports
    QTest::addColumn<QString>("caption");   // on the button at the end
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("byEnter"); // Enter in the content field rather than the button
    // State 0 keeps the frame asking and 1 ends it, so this row makes two status requests. The
    // button stays disabled after a delivery, but is enabled again after a failure so the user can
    // send once more.
    QTest::newRow("delivered") << QList<int>{0, 1} << "发送成功" << false << false;
    // A failed delivery stops asking.
    QTest::newRow("failed") << QList<int>{2} << "发送失败！" << true << false;
    QTest::newRow("delivered, sent by Enter") << QList<int>{0, 1} << "发送成功" << false << true;
}

void TestTaskFrame::sendFlow()
{
    QFETCH(QList<int>, states);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    QFETCH(bool, byEnter);
    newFrame();
    pollTimer()->stop(); // keep the SMS polls out of the way
    const auto submit = [&] {
        if (byEnter)
            QTest::keyClick(part<QLineEdit>("sendTextEdit"), Qt::Key_Return);
        else
            QTest::mouseClick(sendButton(), Qt::LeftButton);
    };
    // The content field is still empty: the frame has to refuse with a message and send no
    // request.
    submit();
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|还没输入短信内容！"});
    QCOMPARE(sendButton()->text(), QStringLiteral("发送短信"));
    QCOMPARE(server->requestsFor("SendSms").size(), 0);

    sendSms.replies = {Script::envelope(0)};
    for (int state : states)
        sendStat.replies.push_back(Script::envelope(state));
    // Index 1 is the second number given in newFrame(), 10690002, which must turn up as recvmob in
    // the request.
    part<QComboBox>("recipientCombo")->setCurrentIndex(1);
    // The quotation marks check that the content is escaped in the JSON body.
    part<QLineEdit>("sendTextEdit")->setText("注册 \"A\"");
    submit();
    QCOMPARE(sendButton()->text(), QStringLiteral("发送中..."));
    QTRY_COMPARE_WITH_TIMEOUT(server->requestsFor("SendSms").size(), 1, 2000);
    // Compared byte for byte, so the order of the keys and the absence of spaces count too.
    QCOMPARE(server->requestsFor("SendSms")[0].body,
             QStringLiteral("{\"pid\":\"1001\",\"mob\":\"13800001111\",\"recvmob\":\"10690002\","
                            "\"msg\":\"注册 \\\"A\\\"\"}")
                 .toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(sendButton()->text(), caption, 3000);
    QCOMPARE(sendButton()->isEnabled(), enabled);
    QVERIFY(!part<QTimer>("sendStateTimer")->isActive());
    // Leaves time for a surplus status request; the total must equal the number of scripted
    // states.
    QTest::qWait(150);
    QCOMPARE(server->requestsFor("GetSendSmsStat").size(), states.size());
    QVERIFY(MessageBoxHook::seen().contains("提示|短信提交成功,正在检测发送状态！"));
}

void TestTaskFrame::releaseAndBlacklist_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QJsonValue>("d");
    QTest::addColumn<QStringList>("tips");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<int>("figuresChanged");
    // A release is answered with a string that itself holds JSON, a blacklisting with a bare
    // number. Only the successful release brings new balances, so it alone signals changed account
    // figures.
    QTest::newRow("release") << "releaseLink"
                             << QJsonValue(R"({"code":0,"money":"95.50","lockmoney":"1.50"})")
                             << QStringList{"提示|释放号码成功！"} << true << 1;
    QTest::newRow("release refused") << "releaseLink" << QJsonValue(R"({"code":-1})")
                                     << QStringList{"提示|释放号码失败！"} << false << 0;
    QTest::newRow("blacklist") << "blacklistLink" << QJsonValue(1) << QStringList{"提示|拉黑成功！"}
                               << true << 0;
    QTest::newRow("blacklist refused")
        << "blacklistLink" << QJsonValue(0) << QStringList{"提示|用户权限不够！"} << false << 0;
}

void TestTaskFrame::releaseAndBlacklist()
{
    QFETCH(QString, link);
    QFETCH(QJsonValue, d);
    QFETCH(QStringList, tips);
    QFETCH(bool, removed);
    QFETCH(int, figuresChanged);
    server->addMethod(link == "releaseLink" ? "DisposeNum" : "BlackList",
                      [d](sim::Call &) -> QJsonValue { return d; });
    newFrame();
    QStringList removedNames;
    // The callback only notes the name and deletes nothing. The check at the end thus shows that
    // the frame asks its owner for removal and does not delete itself.
    frame->setRemoveFrame([&](const QString &name) { removedNames << name; });
    QSignalSpy figures(frame.data(), &NumberTaskFrame::accountFiguresChanged);
    QTest::mouseClick(part<QPushButton>(qPrintable(link)), Qt::LeftButton);
    // Read straight after the click without waiting, so the click must return only once the reply
    // has been dealt with.
    QCOMPARE(MessageBoxHook::seen(), tips);
    QCOMPARE(removedNames, removed ? QStringList{"task1"} : QStringList{});
    QCOMPARE(figures.size(), figuresChanged);
    QVERIFY(frame);
}

void TestTaskFrame::destroyedWithRequestInFlight()
{
    sim::Fault slow;
    slow.delayMs = 150;
    server->setFault("GetMsg", slow);
    newFrame();
    // Makes sure the deletion falls between the request and its reply, which the server holds back
    // for 150 ms.
    QTRY_VERIFY_WITH_TIMEOUT(frame->task()->requestInFlight(), 2000);
    delete frame;
    QTest::qWait(300); // the late reply finds nobody and is dropped
    QVERIFY(server->requestsFor("GetMsg").size() >= 1);
}

void TestTaskFrame::layoutByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("sendVisible");
    QTest::addColumn<bool>("receiveVisible");
    // Expected height in pixels and visible halves for each type: 74 for receiving only, 104 for
    // sending only, 135 for both.
    QTest::newRow("receive") << 0 << 74 << false << true;
    QTest::newRow("send") << 1 << 104 << true << false;
    QTest::newRow("both") << 2 << 135 << true << true;
}

void TestTaskFrame::layoutByType()
{
    QFETCH(int, type);
    QFETCH(int, height);
    QFETCH(bool, sendVisible);
    QFETCH(bool, receiveVisible);
    NumberTaskFrame f;
    f.setProjectType(type);
    f.setRecipientNumbers("1,2,3");
    QCOMPARE(f.height(), height);
    QCOMPARE(f.projectType(), type);
    // This frame is not shown, so isVisible() would be false for every child. isHidden() tells
    // whether the child itself was hidden.
    QCOMPARE(f.findChild<QPushButton *>("sendButton")->isHidden(), !sendVisible);
    auto *cborecv = f.findChild<QComboBox *>("recipientCombo");
    QCOMPARE(cborecv->isHidden(), !sendVisible);
    QCOMPARE(f.findChild<QPlainTextEdit *>("smsText")->isHidden(), !receiveVisible);
    QCOMPARE(f.findChild<QWidget *>("codePanel")->isHidden(), !receiveVisible);
    QCOMPARE(f.findChild<QTimer *>("pollTimer")->isActive(), receiveVisible);
    // The list "1,2,3" is split at the commas, and its first entry is the one selected.
    QCOMPARE(cborecv->count(), 3);
    QCOMPARE(cborecv->currentText(), QStringLiteral("1"));
}

void TestTaskFrame::sendRowAndWholeSms_data()
{
    QTest::addColumn<QString>("sms");
    QTest::addColumn<bool>("fitsInBox");
    const QString notice = QStringLiteral("【支付宝】感谢您的支持，您的验证码是 482913，"
                                          "五分钟内有效。请勿将验证码告诉他人，"
                                          "如非本人操作请忽略本短信。");
    QTest::newRow("a long SMS") << notice << true;
    // Twelve copies of the notice need more lines than the box may grow to.
    QTest::newRow("longer than the box may grow") << notice.repeated(12) << false;
}

// A task that sends has a content field to type in, and the SMS received is
// read whole: the box grows with it, and its tool tip holds all of it.
void TestTaskFrame::sendRowAndWholeSms()
{
    QFETCH(QString, sms);
    QFETCH(bool, fitsInBox);
    getMsg.replies = {Script::envelope(0, sms)};
    newFrame();
    auto *content = part<QLineEdit>("sendTextEdit");
    // Room for sixteen wide characters, measured in the field's own font so that the check does
    // not depend on the platform's font size.
    QVERIFY2(content->width() >= content->fontMetrics().horizontalAdvance(QString(16, u'测')),
             qPrintable(QString::number(content->width())));
    QTRY_COMPARE(smsText()->toPlainText(), sms);
    QVERIFY(shownToolTip(smsText()).contains(sms));
    if (fitsInBox) {
        // A scroll range of zero means that the whole text is in view. The frame must then be
        // higher than the 135 pixels it has before growing.
        QTRY_COMPARE(smsText()->verticalScrollBar()->maximum(), 0);
        QVERIFY(frame->height() > 135);
    } else {
        // Grown up to its limit, then it scrolls.
        QTest::qWait(50);
        QVERIFY(smsText()->verticalScrollBar()->maximum() > 0);
        // The growth has to stay below twelve text lines on top of the normal height.
        QVERIFY(frame->height() < 135 + 12 * smsText()->fontMetrics().lineSpacing());
    }
    // The send row keeps its room after the growth.
    QVERIFY(content->width() >= content->fontMetrics().horizontalAdvance(QString(16, u'测')));
}

// The code and the number are copied from the keyboard as by a click.
void TestTaskFrame::codeAndNumberByKeys()
{
    getMsg.replies = {Script::envelope(0, "【某某】您的验证码是 246810。")};
    newFrame();
    frame->activateWindow();
    // Keyboard focus needs an active window; without one focusWidget() would be null.
    QVERIFY(QTest::qWaitForWindowActive(frame));
    QTRY_COMPARE(frame->codeLabels().size(), 1);
    QLabel *code = frame->codeLabels().first();
    // A QLabel takes no focus by default, so the frame has to set this policy on its code labels.
    QVERIFY(code->focusPolicy() & Qt::TabFocus);
    code->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), code);
    // Emptied first, so an earlier copy of the same text cannot make the check pass.
    QApplication::clipboard()->clear();
    QTest::keyClick(code, Qt::Key_Return);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("246810"));
    auto *number = part<QLineEdit>("numberEdit");
    number->setFocus(Qt::TabFocusReason);
    QTest::keyClick(number, Qt::Key_Space);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("13800001111"));
    auto *release = part<QPushButton>("releaseLink");
    QVERIFY(release->focusPolicy() & Qt::TabFocus);
}

void TestTaskFrame::tabOrderAfterCodes_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<int>("codes");
    QTest::newRow("one code") << false << 1;
    QTest::newRow("a code per SMS") << true << 2;
}

// The code labels are made when the SMS comes; Tab still walks the frame in
// its reading order: number, codes, SMS, send row, 释放号码, 加入黑名单.
void TestTaskFrame::tabOrderAfterCodes()
{
    QFETCH(bool, multi);
    QFETCH(int, codes);
    getMsg.replies = {Script::envelope(0, "【某某】您的验证码是 111111。"),
                      Script::envelope(0, "【某某】校检码：222222")};
    newFrame(multi);
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    // All the labels must exist before the walk, since each one adds a stop to the tab order.
    QTRY_COMPARE(frame->codeLabels().size(), codes);
    auto *number = part<QLineEdit>("numberEdit");
    number->setFocus(Qt::TabFocusReason);
    // The walk starts on the number field, which is therefore not in this list.
    QList<QWidget *> expected;
    for (QLabel *code : frame->codeLabels())
        expected << code;
    expected << smsText() << part<QLineEdit>("sendTextEdit") << part<QComboBox>("recipientCombo")
             << sendButton() << part<QPushButton>("releaseLink")
             << part<QPushButton>("blacklistLink");
    QList<QWidget *> walked;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Each key goes to whatever has the focus now, so one wrong step shows in all the
        // following entries of the comparison.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget();
    }
    QCOMPARE(walked, expected);
    // Shift+Tab walks back the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // The forward walk ended on the blacklist link, so one step back is the release link.
    QCOMPARE(QApplication::focusWidget(), part<QPushButton>("releaseLink"));
}

void TestTaskFrame::linksShowFocus_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("释放号码") << "releaseLink";
    QTest::newRow("加入黑名单") << "blacklistLink";
}

// A link reached by the keyboard is drawn otherwise than one without it.
void TestTaskFrame::linksShowFocus()
{
    QFETCH(QString, link);
    newFrame();
    // With polling stopped, no reply changes the frame while the two pictures are taken.
    pollTimer()->stop();
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    auto *button = frame->findChild<QPushButton *>(link);
    QVERIFY(button);
    // Puts the focus elsewhere, so that the first picture shows the link without it.
    part<QLineEdit>("numberEdit")->setFocus(Qt::TabFocusReason);
    const QImage without = button->grab().toImage();
    // Limited to 20 steps, so a link that Tab cannot reach fails the comparison below and does not
    // keep the loop going for ever.
    for (int i = 0; i < 20 && QApplication::focusWidget() != button; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button);
    QCOMPARE(button->grab().toImage() == without, false);
}

// Supplies main() with the application object. As the Q_OBJECT class is defined in this source
// file, its moc output has to be included after it.
QTEST_MAIN(TestTaskFrame)
#include "tst_taskframe.moc"
