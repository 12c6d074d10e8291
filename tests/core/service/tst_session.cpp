#include "../tasks/TaskScript.h"
#include "LoggedInClient.h"
#include "core/funds/AccountRefresh.h"
#include "core/service/ServiceClient.h"
#include "core/service/SessionKeeper.h"
#include "core/tasks/CodeRules.h"
#include "core/tasks/NumberTask.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(sim::SimServer::NotLoggedInForm)

// The session survives the service dropping it: a request answered "not
// logged in" logs in again once, in the background, and only what merely
// reads is asked again; a refused login loses the session for good.
class TestSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void notLoggedInReplies_data();
    void notLoggedInReplies();
    void userInfoReplies_data();
    void userInfoReplies();
    void readIsAskedAgain();
    void rentalIsNotSentAgain();
    void refusedLoginLosesTheSession();
    void tasksPollOnInOneNewSession();
    void noCredentialsNoLogin();
    void oneSessionForEveryHostName();
    void refusedAgainAfterRenewalIsLost();
    void renewedSessionDroppedLaterIsRenewed_data();
    void renewedSessionDroppedLaterIsRenewed();
    void loginWithoutAnswerPollsOn();
    void loginsAreSpacedOut();
    void nextLoginSendsNoOldCookie();
    void blockingLoginSendsNoCookie();
    void blockingAndBackgroundShareOneLogin();
    void loginWithoutNewCookieKeepsTheSession();
    void transferIsNotSentAgain();
    void servedRenewalIsRenewedAgain_data();
    void servedRenewalIsRenewedAgain();
    void endedSessionSendsNoCookie();
    void eachFormOfNotLoggedIn_data();
    void eachFormOfNotLoggedIn();
    void backgroundRefreshRenewsOnce_data();
    void backgroundRefreshRenewsOnce();

private:
    // The stand-in stops and starts again on the same port and data: every
    // session it knew is gone.
    void restartService();
    RentResult rent(int count);
    std::unique_ptr<NumberTask> startTask(const QString &number);

    QTemporaryDir data;
    std::unique_ptr<sim::SimServer> server;
    quint16 port = 0;
    LoggedInClient session;
    ServiceClient *client = nullptr;
};

void TestSession::initTestCase()
{
    NumberTask::setIntervalScale(0.05);
    clientSettings = new ClientSettings();
    defaultTaskSettings(*clientSettings);
    clientSettings->setPollInterval(1);
    // Tests run many logins in a row.
    SessionKeeper::instance()->setMinLoginInterval(100);
}

void TestSession::init()
{
    QVERIFY(data.isValid());
    QDir(data.path()).removeRecursively();
    server = std::make_unique<sim::SimServer>(data.path());
    port = server->start();
    QVERIFY(port);
    server->setSmsDelayMs(300);
    QVERIFY(session.logIn(*server));
    client = session.client.get();
}

void TestSession::cleanup()
{
    session.reset();
    server.reset();
}

void TestSession::restartService()
{
    server.reset();
    server = std::make_unique<sim::SimServer>(data.path());
    QCOMPARE(server->start(port), port);
    server->setSmsDelayMs(300);
}

RentResult TestSession::rent(int count)
{
    RentParams p;
    p.pid = QStringLiteral("1001");
    p.multiSms = QStringLiteral("0");
    p.size = QString::number(count);
    return client->rentNumbers(p);
}

void TestSession::notLoggedInReplies_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("notLoggedIn");
    QTest::newRow("nested reply, 0") << "GetUserInfo"
                                     << R"({"d":"0"})" << true;
    QTest::newRow("nested reply, number 0") << "GetMobileNum"
                                            << R"({"d":0})" << true;
    QTest::newRow("list, 0") << "GetPros_User"
                             << R"({"d":"0"})" << true;
    QTest::newRow("task, code -10") << "GetMsg"
                                    << R"({"d":"{\"code\":-10}"})" << true;
    QTest::newRow("task, bare 0") << "SendSms"
                                  << R"({"d":"0"})" << true;
    QTest::newRow("task, no SMS yet") << "GetMsg"
                                      << R"({"d":"{\"code\":-1}"})" << false;
    QTest::newRow("rental refused") << "GetMobileNum"
                                    << R"({"d":"{\"code\":-8}"})" << false;
    QTest::newRow("status reply 0 says something else") << "BlackList"
                                                        << R"({"d":0})" << false;
    QTest::newRow("list with rows") << "GetMsgRecord"
                                    << R"({"d":"{\"total\":0,\"data\":[]}"})" << false;
    QTest::newRow("transfer, not logged in") << "PayToUsers"
                                             << R"({"d":-2})" << true;
    QTest::newRow("transfer, not logged in as text") << "PayToUsers"
                                                     << R"({"d":"-2"})" << true;
    QTest::newRow("transfer, wrong security password") << "PayToUsers"
                                                       << R"({"d":-4})" << false;
    QTest::newRow("transfer done") << "PayToUsers"
                                   << R"({"d":1})" << false;
    QTest::newRow("no reply") << "GetUserInfo"
                              << "" << false;
    QTest::newRow("not JSON") << "GetUserInfo"
                              << "<html>0</html>" << false;
}

void TestSession::notLoggedInReplies()
{
    QFETCH(QString, method);
    QFETCH(QString, reply);
    QFETCH(bool, notLoggedIn);
    QCOMPARE(isNotLoggedInReply(method, reply), notLoggedIn);
}

void TestSession::userInfoReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("money"); // empty: no figures
    QTest::newRow("code -10") << R"({"d":"{\"code\":-10}"})" << QString();
    QTest::newRow("0") << R"({"d":"0"})" << QString();
    QTest::newRow("number 0") << R"({"d":0})" << QString();
    QTest::newRow("empty object") << R"({"d":"{}"})" << QString();
    QTest::newRow("an account") << R"({"d":"{\"Money\":\"5.00\",\"Type\":1}"})"
                                << QStringLiteral("5.00");
}

// "Not logged in", in whichever form, is no account: read as one it would
// show empty figures and the state of Type 0 (frozen).
void TestSession::userInfoReplies()
{
    QFETCH(QString, reply);
    QFETCH(QString, money);
    const auto info = readUserInfoReply(reply);
    QCOMPARE(info.has_value(), !money.isEmpty());
    if (info)
        QCOMPARE(info->money, money);
}

void TestSession::readIsAskedAgain()
{
    restartService();
    QSignalSpy renewed(SessionKeeper::instance(), &SessionKeeper::sessionRenewed);
    const QString before = client->loginCookie;
    const UserInfo info = client->fetchUserInfo();
    QCOMPARE(info.money, QStringLiteral("100.00"));
    QCOMPARE(server->requestsFor("CheckLogin").size(), 1);
    QCOMPARE(server->requestsFor("GetUserInfo").size(), 2);
    QCOMPARE(renewed.size(), 1);
    // Both channels carry the new session from now on.
    QVERIFY(client->loginCookie != before);
    QCOMPARE(sessionCookie, client->loginCookie);
    const auto again = server->requestsFor("GetUserInfo").last();
    QVERIFY(client->loginCookie.startsWith(QString::fromLatin1(again.header("Cookie"))));
}

void TestSession::rentalIsNotSentAgain()
{
    restartService();
    const int rentals = server->db().value("SELECT COUNT(*) FROM rentals").toInt();
    const RentResult first = rent(1);
    QVERIFY(!first.rented());
    QCOMPARE(first.error, client->errorMessage);
    QCOMPARE(first.error, QStringLiteral("登录已超时，已自动重新登录，请再操作一次！"));
    QCOMPARE(server->requestsFor("GetMobileNum").size(), 1);
    QCOMPARE(server->requestsFor("CheckLogin").size(), 1);
    QCOMPARE(server->db().value("SELECT COUNT(*) FROM rentals").toInt(), rentals);

    // The user asks once more: it works in the new session.
    const RentResult second = rent(1);
    QVERIFY2(second.rented(), qPrintable(second.error));
    QCOMPARE(server->requestsFor("CheckLogin").size(), 1);
}

void TestSession::refusedLoginLosesTheSession()
{
    // The password was changed elsewhere while the service was down.
    server->db().exec("UPDATE users SET pwd = 'changed9' WHERE name = 'demo@1'");
    restartService();
    QSignalSpy lost(SessionKeeper::instance(), &SessionKeeper::sessionLost);
    const UserInfo info = client->fetchUserInfo();
    QVERIFY(info.money.isEmpty());
    QCOMPARE(client->errorMessage, QStringLiteral("登录已失效"));
    QCOMPARE(lost.size(), 1);
    QCOMPARE(lost[0][0].toBool(), true);

    // Lost for good: nothing tries again until the user logs in.
    client->fetchUserInfo();
    QCOMPARE(server->requestsFor("CheckLogin").size(), 1);
    QCOMPARE(lost.size(), 1);
    QVERIFY(client->login(sim::SimDb::DemoUser, QStringLiteral("changed9")));
    QCOMPARE(client->fetchUserInfo().money, QStringLiteral("100.00"));
}

void TestSession::tasksPollOnInOneNewSession()
{
    const RentResult r = rent(3);
    QVERIFY(r.rented());
    QCOMPARE(r.numbers.size(), 3);
    restartService();
    std::vector<std::unique_ptr<NumberTask>> tasks;
    QStringList got;
    for (const QString &number : r.numbers) {
        auto task = std::make_unique<NumberTask>();
        task->setNumber(number);
        task->projectId = QStringLiteral("1001");
        task->setSession([] { return SessionInfo{serviceBaseUrl, {}, {}, sessionCookie}; });
        connect(task.get(), &NumberTask::smsReceived, this,
                [&got, number](const QString &) { got << number; });
        task->pollNow();
        tasks.push_back(std::move(task));
    }
    // Each task heard "not logged in"; one login serves them all, and each
    // polls on to its SMS.
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 3, 5000);
    QCOMPARE(server->requestsFor("CheckLogin").size(), 1);
    QCOMPARE(sessionCookie, client->loginCookie);
}

void TestSession::noCredentialsNoLogin()
{
    // A client that never logged in (or whose user logged out) keeps the
    // service's answer as it is.
    SessionKeeper::instance()->clear();
    restartService();
    QVERIFY(client->fetchUserInfo().money.isEmpty());
    QCOMPARE(client->errorMessage, QStringLiteral("用户还没有登陆，请先登陆！"));
    QCOMPARE(server->requestsFor("CheckLogin").size(), 0);
}

void TestSession::oneSessionForEveryHostName()
{
    // A second host of the service, reached under another name.
    sim::SimServer other(data.path());
    other.shareSessionsWith(*server);
    QVERIFY(other.start());
    client->setHost(QStringLiteral("http://localhost:%1/").arg(other.port()));
    QCOMPARE(client->fetchUserInfo().money, QStringLiteral("100.00"));
    QVERIFY(rent(1).rented());
    QCOMPARE(other.requestsFor("CheckLogin").size(), 0);
    for (const auto &r : other.requests())
        QVERIFY(r.header("Cookie").startsWith(sim::SimServer::SessionCookieName));
}

std::unique_ptr<NumberTask> TestSession::startTask(const QString &number)
{
    auto task = std::make_unique<NumberTask>();
    task->setNumber(number);
    task->projectId = QStringLiteral("1001");
    task->multiSms = true;
    task->setSession([] { return SessionInfo{serviceBaseUrl, {}, {}, sessionCookie}; });
    return task;
}

void TestSession::refusedAgainAfterRenewalIsLost()
{
    const RentResult r = rent(1);
    QVERIFY(r.rented());
    // The login succeeds but the service keeps refusing the session on
    // GetMsg: one renewal, then the session counts as lost.
    server->addBeforeCall([](sim::Call &c) {
        if (c.request.method == u"GetMsg")
            c.user.clear();
    });
    server->clearRequests();
    QSignalSpy lost(SessionKeeper::instance(), &SessionKeeper::sessionLost);
    const auto task = startTask(r.numbers.first());
    task->pollNow();
    QVERIFY(lost.wait(3000));
    QTest::qWait(1500);
    QCOMPARE(server->requestsFor("CheckLogin").size(), 1);
    QCOMPARE(server->requestsFor("GetMsg").size(), 2);
    QCOMPARE(lost.size(), 1);
}

void TestSession::renewedSessionDroppedLaterIsRenewed_data()
{
    // What worked in the renewed session before the service dropped it.
    QTest::addColumn<bool>("byPoll"); // false: a blocking read
    QTest::newRow("a poll") << true;
    QTest::newRow("an account read") << false;
}

void TestSession::renewedSessionDroppedLaterIsRenewed()
{
    QFETCH(bool, byPoll);
    const RentResult r = rent(1);
    QVERIFY(r.rented());
    QSignalSpy lost(SessionKeeper::instance(), &SessionKeeper::sessionLost);
    QSignalSpy renewed(SessionKeeper::instance(), &SessionKeeper::sessionRenewed);
    // The service restarts: the task's poll renews the session.
    restartService();
    const auto task = startTask(r.numbers.first());
    QSignalSpy answered(task.get(), &NumberTask::pollAnswered);
    task->pollNow();
    QTRY_COMPARE(renewed.size(), 1);
    // The renewed session works ...
    if (byPoll)
        QTRY_VERIFY(!answered.isEmpty());
    else
        QCOMPARE(client->fetchUserInfo().money, QStringLiteral("100.00"));
    // ... until the service restarts once more: that is a new loss, renewed
    // again, not a refusal of the renewal.
    restartService();
    QSignalSpy got(task.get(), &NumberTask::smsReceived);
    task->pollNow();
    QTRY_COMPARE(renewed.size(), 2);
    QVERIFY(got.wait(5000));
    QCOMPARE(lost.size(), 0);
    QVERIFY(SessionKeeper::instance()->canRenew());
}

void TestSession::loginWithoutAnswerPollsOn()
{
    const RentResult r = rent(1);
    QVERIFY(r.rented());
    restartService();
    // The first login again gets an error page; the task still gets its SMS.
    server->setFault("CheckLogin", sim::Fault{0, 500, sim::Fault::Body::Normal, 1});
    const auto task = startTask(r.numbers.first());
    QSignalSpy got(task.get(), &NumberTask::smsReceived);
    task->pollNow();
    QVERIFY(got.wait(5000));
    QCOMPARE(server->requestsFor("CheckLogin").size(), 2);
}

void TestSession::loginsAreSpacedOut()
{
    SessionKeeper *keeper = SessionKeeper::instance();
    const qint64 before = keeper->minLoginInterval();
    keeper->setMinLoginInterval(1500);
    const RentResult r = rent(1);
    QVERIFY(r.rented());
    // Every login fails: the task keeps asking, never faster than the
    // minimum interval.
    restartService();
    server->setFault("CheckLogin", sim::Fault{0, 500, sim::Fault::Body::Normal, 100});
    const auto task = startTask(r.numbers.first());
    task->pollNow();
    QTest::qWait(2500);
    keeper->setMinLoginInterval(before);
    const auto logins = server->requestsFor("CheckLogin").size();
    QVERIFY2(logins >= 1 && logins <= 2, qPrintable(QString::number(logins)));
    QVERIFY(server->requestsFor("GetMsg").size() >= 2);
}

void TestSession::nextLoginSendsNoOldCookie()
{
    SessionKeeper::instance()->clear();
    server->clearRequests();
    QVERIFY(client->login(sim::SimDb::DemoUser, sim::SimDb::DemoPassword));
    const auto logins = server->requestsFor("CheckLogin");
    QCOMPARE(logins.size(), 1);
    QVERIFY(logins[0].header("Cookie").isEmpty());
    QVERIFY(!client->loginCookie.isEmpty());
}

void TestSession::blockingLoginSendsNoCookie()
{
    // The dead session's cookie does not go with the login again: a service
    // that takes it up again would hand out no new one.
    restartService();
    QCOMPARE(client->fetchUserInfo().money, QStringLiteral("100.00"));
    const auto logins = server->requestsFor("CheckLogin");
    QCOMPARE(logins.size(), 1);
    QVERIFY(!logins[0].hasHeader("Cookie"));
}

void TestSession::blockingAndBackgroundShareOneLogin()
{
    const RentResult r = rent(1);
    QVERIFY(r.rented());
    restartService();
    // The background login is on its way when the user's request is refused.
    server->setFault("CheckLogin", sim::Fault{400, 0, sim::Fault::Body::Normal, 1});
    QSignalSpy lost(SessionKeeper::instance(), &SessionKeeper::sessionLost);
    const auto task = startTask(r.numbers.first());
    task->pollNow();
    QTRY_COMPARE(server->requestsFor("CheckLogin").size(), 1);
    // (The task's SMS may have been charged meanwhile.)
    QVERIFY(!client->fetchUserInfo().money.isEmpty());
    QTest::qWait(300);
    QCOMPARE(server->requestsFor("CheckLogin").size(), 1);
    QCOMPARE(server->requestsFor("GetUserInfo").size(), 2);
    QCOMPARE(lost.size(), 0);
    QCOMPARE(sessionCookie, client->loginCookie);
}

void TestSession::loginWithoutNewCookieKeepsTheSession()
{
    // A service that takes the user's session up again on the login sends no
    // new cookie: the login succeeded, the session goes on.
    const QString sid = client->loginCookie.section(u';', 0, 0).section(u'=', 1);
    QVERIFY(!sid.isEmpty());
    restartService();
    server->addMethod(QStringLiteral("CheckLogin"), [sid](sim::Call &c) -> QJsonValue {
        c.server.setSessionUser(sid, c.args.value("name").toString());
        return 1;
    });
    QSignalSpy lost(SessionKeeper::instance(), &SessionKeeper::sessionLost);
    QCOMPARE(client->fetchUserInfo().money, QStringLiteral("100.00"));
    QCOMPARE(server->requestsFor("CheckLogin").size(), 1);
    QCOMPARE(lost.size(), 0);
    QVERIFY(client->loginCookie.contains(sid));
}

void TestSession::transferIsNotSentAgain()
{
    // A transfer answered "未登录" renews the session and is not sent again:
    // the user is asked to do it once more.
    const double before =
        server->db().value("SELECT money FROM users WHERE name = 'demo@1'").toDouble();
    restartService();
    TransferParams p;
    p.toUsers = QString::fromLatin1(sim::SimDb::MerchantUser);
    p.amount = QStringLiteral("1");
    p.safePassword = QStringLiteral("x");
    QVERIFY(!client->transferToUser(p));
    QCOMPARE(client->errorMessage, QStringLiteral("登录已超时，已自动重新登录，请再操作一次！"));
    QCOMPARE(server->requestsFor("PayToUsers").size(), 1);
    QCOMPARE(server->requestsFor("CheckLogin").size(), 1);
    QCOMPARE(server->db().value("SELECT money FROM users WHERE name = 'demo@1'").toDouble(),
             before);
}

void TestSession::servedRenewalIsRenewedAgain_data()
{
    QTest::addColumn<bool>("byTask");
    QTest::newRow("user's request") << false;
    QTest::newRow("task's poll") << true;
}

void TestSession::servedRenewalIsRenewedAgain()
{
    // The renewed session serves requests; hours later the service drops it
    // again: that is renewed as silently as the first time.
    QFETCH(bool, byTask);
    const RentResult r = rent(1);
    QVERIFY(r.rented());
    QSignalSpy lost(SessionKeeper::instance(), &SessionKeeper::sessionLost);
    QSignalSpy renewed(SessionKeeper::instance(), &SessionKeeper::sessionRenewed);
    const auto task = startTask(r.numbers.first());
    for (int restart = 0; restart < 2; ++restart) {
        restartService();
        if (byTask) {
            task->pollNow();
            QTRY_COMPARE_WITH_TIMEOUT(renewed.size(), restart + 1, 3000);
            QTRY_VERIFY_WITH_TIMEOUT(server->requestsFor("GetMsg").size() >= 3, 3000);
        } else {
            QCOMPARE(client->fetchUserInfo().money, QStringLiteral("100.00"));
        }
        QCOMPARE(server->requestsFor("CheckLogin").size(), 1);
        QCOMPARE(renewed.size(), restart + 1);
        QCOMPARE(lost.size(), 0);
    }
}

void TestSession::endedSessionSendsNoCookie()
{
    // As at a logout.
    SessionKeeper::instance()->clear();
    client->endSession();
    QVERIFY(client->loginCookie.isEmpty());
    QVERIFY(client->fetchUserInfo().money.isEmpty());
    const auto infos = server->requestsFor("GetUserInfo");
    QCOMPARE(infos.size(), 1);
    QVERIFY(!infos[0].hasHeader("Cookie"));
}

void TestSession::eachFormOfNotLoggedIn_data()
{
    using Form = sim::SimServer::NotLoggedInForm;
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("operation");
    const QList<QPair<const char *, Form>> forms = {
        {"usual", Form::Usual}, {"code -10", Form::CodeMinus10}, {"bare 0", Form::BareZero}};
    for (const auto &[name, form] : forms)
        for (const char *op :
             {"account info", "account figures in the background", "rental", "poll", "send"})
            QTest::addRow("%s, %s", name, op) << form << QString::fromLatin1(op);
}

// Whichever way the service says that the session is gone, a read is asked
// again after the login in the background, and what rents or spends is not.
void TestSession::eachFormOfNotLoggedIn()
{
    QFETCH(sim::SimServer::NotLoggedInForm, form);
    QFETCH(QString, operation);
    QSignalSpy renewed(SessionKeeper::instance(), &SessionKeeper::sessionRenewed);
    auto count = [this](const char *table) {
        return server->db().value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    };
    if (operation == u"account info") {
        restartService();
        server->setNotLoggedInForm(form);
        QCOMPARE(client->fetchUserInfo().money, QStringLiteral("100.00"));
        QCOMPARE(server->requestsFor("GetUserInfo").size(), 2);
    } else if (operation == u"account figures in the background") {
        // As after an SMS was charged: the panel's figures are fetched
        // again, read after the login again, never taken from the refusal.
        restartService();
        server->setNotLoggedInForm(form);
        currentUser.money = QStringLiteral("1.00");
        currentUser.userState = QStringLiteral("x");
        AccountRefresh refresh([] { return SessionInfo{serviceBaseUrl, {}, {}, sessionCookie}; });
        QSignalSpy refreshed(&refresh, &AccountRefresh::refreshed);
        refresh.request();
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(refreshed.size(), 1);
        QCOMPARE(currentUser.money, QStringLiteral("100.00"));
        QCOMPARE(currentUser.userState, accountCodeText(1, 1));
        QCOMPARE(server->requestsFor("GetUserInfo").size(), 2);
        QVERIFY(!refresh.isRunning());
    } else if (operation == u"rental") {
        restartService();
        server->setNotLoggedInForm(form);
        const int rentals = count("rentals");
        const RentResult r = rent(1);
        QVERIFY(!r.rented());
        QCOMPARE(r.error, QStringLiteral("登录已超时，已自动重新登录，请再操作一次！"));
        QCOMPARE(server->requestsFor("GetMobileNum").size(), 1);
        QCOMPARE(count("rentals"), rentals);
    } else {
        const bool poll = operation == u"poll";
        RentParams p;
        p.pid = QString::fromLatin1(poll ? "1001" : "1005");
        p.multiSms = QStringLiteral("0");
        p.size = QStringLiteral("1");
        const RentResult r = client->rentNumbers(p);
        QVERIFY2(r.rented(), qPrintable(r.error));
        restartService();
        server->setNotLoggedInForm(form);
        const auto task = startTask(r.numbers.first());
        task->projectId = p.pid;
        if (poll) {
            QSignalSpy got(task.get(), &NumberTask::smsReceived);
            task->pollNow();
            QVERIFY(got.wait(5000));
            QVERIFY(server->requestsFor("GetMsg").size() >= 2);
        } else {
            task->setProjectType(1);
            QSignalSpy states(task.get(), &NumberTask::sendStateChanged);
            task->send(QStringLiteral("1069000088"), QStringLiteral("hello"));
            QVERIFY(renewed.wait(5000));
            // Time for a resend to show itself.
            QTest::qWait(500);
            QCOMPARE(server->requestsFor("SendSms").size(), 1);
            QCOMPARE(count("sends"), 0);
            // Ready for the user's next click.
            QVERIFY(!states.isEmpty());
            QCOMPARE(states.last()[0].toString(), QStringLiteral("发送短信"));
        }
    }
    QCOMPARE(server->requestsFor("CheckLogin").size(), 1);
    QTRY_COMPARE(renewed.size(), 1);
    QCOMPARE(sessionCookie, client->loginCookie);
    QCOMPARE(server->strictViolations(), QStringList());
}

void TestSession::backgroundRefreshRenewsOnce_data()
{
    QTest::addColumn<bool>("loginRefused"); // the password was changed elsewhere
    QTest::addColumn<int>("fetches");
    QTest::newRow("login refused") << true << 1;
    QTest::newRow("refused again after the login") << false << 2;
}

// A background fetch of the figures whose session cannot be had back: one
// login, at most one fetch again, then the session is lost; the figures
// shown stay as they were.
void TestSession::backgroundRefreshRenewsOnce()
{
    QFETCH(bool, loginRefused);
    QFETCH(int, fetches);
    if (loginRefused)
        server->db().exec("UPDATE users SET pwd = 'changed9' WHERE name = 'demo@1'");
    restartService();
    if (!loginRefused)
        server->addBeforeCall([](sim::Call &c) {
            if (c.request.method == u"GetUserInfo")
                c.user.clear();
        });
    currentUser.money = QStringLiteral("1.00");
    QSignalSpy lost(SessionKeeper::instance(), &SessionKeeper::sessionLost);
    AccountRefresh refresh([] { return SessionInfo{serviceBaseUrl, {}, {}, sessionCookie}; });
    QSignalSpy refreshed(&refresh, &AccountRefresh::refreshed);
    refresh.request();
    QVERIFY(lost.wait(5000));
    QTRY_VERIFY(!refresh.isRunning());
    QTest::qWait(500);
    QCOMPARE(server->requestsFor("CheckLogin").size(), 1);
    QCOMPARE(server->requestsFor("GetUserInfo").size(), fetches);
    QCOMPARE(refreshed.size(), 0);
    QCOMPARE(currentUser.money, QStringLiteral("1.00"));
    QCOMPARE(lost.size(), 1);
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
