#include "SimServer.h"
#include "TestSupport.h"
#include "core/service/BackgroundRequest.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

using sim::Fault;
using Mode = BackgroundRequest::Mode;
using Status = BackgroundRequest::Status;

// The background worker: its modes, cookies, delay and completion.
class TestBackgroundRequest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void modes_data();
    void modes();
    void reloginRefused_data();
    void reloginRefused();
    void getMode();
    void delay();
    void connectTimeout();
    void failureStillCompletes_data();
    void failureStillCompletes();
    void ownerGoneOrDetached();

private:
    // Runs one worker to its end; returns what the handler saw.
    struct Done {
        bool called = false;
        Status status = Status::NetworkError;
        QString replyText, loginCookie, method;
        qint64 ms = 0;
    };
    Done runWorker(const QString &cmd, const QString &body, const SessionInfo &info, int delay,
                   Mode mode, int timeoutMs = 10000);
    SessionInfo info(const QString &cookies = {}) const;
    QString loginCookie();

    std::unique_ptr<sim::SimServer> server;
};

void TestBackgroundRequest::init()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start() != 0);
}

void TestBackgroundRequest::cleanup()
{
    server.reset();
}

SessionInfo TestBackgroundRequest::info(const QString &cookies) const
{
    return SessionInfo{server->baseUrl(), QStringLiteral("demo@1"), QStringLiteral("demo123"),
                       cookies};
}

TestBackgroundRequest::Done TestBackgroundRequest::runWorker(const QString &cmd,
                                                             const QString &body,
                                                             const SessionInfo &pinfo, int delay,
                                                             Mode mode, int timeoutMs)
{
    Done done;
    QObject owner;
    QElapsedTimer t;
    t.start();
    BackgroundRequest::create(cmd, body, &pinfo, delay, mode, &owner, [&](BackgroundRequest *w) {
        done.called = true;
        done.status = w->status;
        done.replyText = w->replyText;
        done.loginCookie = w->loginCookie;
        done.method = w->method;
        done.ms = t.elapsed();
    });
    if (!QTest::qWaitFor([&] { return done.called; }, timeoutMs))
        QTest::qFail("the worker never called its owner", __FILE__, __LINE__);
    return done;
}

QString TestBackgroundRequest::loginCookie()
{
    const Done login =
        runWorker(QStringLiteral("GetUserInfo"), QString(), info(), 0, Mode::PostWithLogin);
    return login.loginCookie;
}

void TestBackgroundRequest::modes_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("giveCookie");
    QTest::addColumn<bool>("expectLogin");
    QTest::addColumn<bool>("expectCookieHeader");
    QTest::addColumn<bool>("loggedIn");

    QTest::newRow("post, no cookie") << Mode::Post << false << false << false << false;
    QTest::newRow("post, cookie") << Mode::Post << true << false << true << true;
    QTest::newRow("post with login, cookie")
        << Mode::PostWithLogin << true << false << true << true;
    QTest::newRow("post with login, no cookie: logs in")
        << Mode::PostWithLogin << false << true << true << true;
}

void TestBackgroundRequest::modes()
{
    QFETCH(Mode, mode);
    QFETCH(bool, giveCookie);
    QFETCH(bool, expectLogin);
    QFETCH(bool, expectCookieHeader);
    QFETCH(bool, loggedIn);

    const QString cookie = giveCookie ? loginCookie() : QString();
    if (giveCookie)
        QVERIFY(cookie.startsWith("ASP.NET_SessionId="));
    server->clearRequests();

    const Done d = runWorker(QStringLiteral("GetUserInfo"), QString(), info(cookie), 0, mode);
    QCOMPARE(d.method, QStringLiteral("GetUserInfo"));
    QCOMPARE(d.status, Status::Ok);

    const auto logins = server->requestsFor("CheckLogin");
    QCOMPARE(logins.size(), expectLogin ? 1 : 0);
    if (expectLogin) {
        QCOMPARE(logins[0].path, QStringLiteral("/WebService.asmx/CheckLogin"));
        QCOMPARE(logins[0].body, QByteArray(R"({"name":"demo@1","pwd":"demo123","Sign":"0"})"));
        QVERIFY(d.loginCookie.startsWith("ASP.NET_SessionId="));
    }
    const auto calls = server->requestsFor("GetUserInfo");
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].path, QStringLiteral("/WebService.asmx/GetUserInfo"));
    QCOMPARE(calls[0].header("Content-Type"), QByteArray("application/json;charset=utf-8"));
    QCOMPARE(calls[0].hasHeader("Cookie"), expectCookieHeader);
    if (giveCookie)
        QCOMPARE(calls[0].header("Cookie"), cookie.toUtf8()); // sent exactly as given
    QCOMPARE(d.replyText == QStringLiteral(R"({"d":"0"})"), !loggedIn);
    QVERIFY(!d.replyText.isEmpty());
}

void TestBackgroundRequest::reloginRefused_data()
{
    QTest::addColumn<bool>("loginFails"); // else the password is wrong
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("replyText");
    QTest::newRow("wrong password")
        << false << Status::LoginRefused << QStringLiteral(R"({"d":0})"); // the login reply
    QTest::newRow("login request fails") << true << Status::HttpError << QString();
}

void TestBackgroundRequest::reloginRefused()
{
    QFETCH(bool, loginFails);
    QFETCH(Status, status);
    QFETCH(QString, replyText);
    SessionInfo bad = info();
    if (loginFails)
        server->setFault("CheckLogin", Fault{0, 500});
    else
        bad.password = QStringLiteral("wrong");
    const Done d =
        runWorker(QStringLiteral("GetMsg"), QStringLiteral("{}"), bad, 0, Mode::PostWithLogin);
    QCOMPARE(d.status, status);
    QCOMPARE(d.replyText, replyText);
    QVERIFY(d.loginCookie.isEmpty());
    QCOMPARE(server->requestsFor("CheckLogin").size(), 1);
    QCOMPARE(server->requestsFor("GetMsg").size(), 0);
}

void TestBackgroundRequest::getMode()
{
    SessionInfo none;
    const Done d =
        runWorker(QStringLiteral("check"), server->baseUrl() + "check.txt", none, 0, Mode::Get);
    QCOMPARE(d.status, Status::Ok);
    QCOMPARE(d.replyText, QStringLiteral("OK\r\n"));
    QCOMPARE(server->requests().last().verb, QByteArray("GET"));
}

void TestBackgroundRequest::delay()
{
    bool called = false;
    const SessionInfo pinfo = info();
    BackgroundRequest::create(QStringLiteral("GetUserInfo"), QString(), &pinfo, 2000, Mode::Post,
                              this, [&](BackgroundRequest *) { called = true; });
    QTest::qWait(1800);
    QCOMPARE(server->requests().size(), 0);
    QVERIFY(!called);
    QTRY_VERIFY_WITH_TIMEOUT(called, 3000);
    QCOMPARE(server->requests().size(), 1);
}

void TestBackgroundRequest::connectTimeout()
{
    BlackholeListener hole;
    QVERIFY(hole.ok());
    SessionInfo pinfo = info();
    pinfo.host = QStringLiteral("http://127.0.0.1:%1/").arg(hole.port());
    const Done d =
        runWorker(QStringLiteral("GetMsg"), QStringLiteral("{}"), pinfo, 0, Mode::Post, 9000);
    QCOMPARE(d.status, Status::ConnectTimeout);
    QVERIFY(d.replyText.isEmpty());
    QVERIFY2(d.ms >= 4800 && d.ms < 7000, qPrintable(QString::number(d.ms)));
}

void TestBackgroundRequest::failureStillCompletes_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<int>("body");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<Status>("status");
    QTest::newRow("http 500") << 500 << int(Fault::Body::Normal) << false << Status::HttpError;
    QTest::newRow("dropped") << 0 << int(Fault::Body::Drop) << false << Status::NetworkError;
    QTest::newRow("truncated") << 0 << int(Fault::Body::Truncated) << false << Status::NetworkError;
    QTest::newRow("oversized") << 0 << int(Fault::Body::Oversized) << false << Status::TooLarge;
    QTest::newRow("refused") << 0 << int(Fault::Body::Normal) << true << Status::ConnectFailed;
}

void TestBackgroundRequest::failureStillCompletes()
{
    QFETCH(int, httpStatus);
    QFETCH(int, body);
    QFETCH(bool, refused);
    QFETCH(Status, status);
    Fault f;
    f.status = httpStatus;
    f.body = Fault::Body(body);
    server->setFault("GetUserInfo", f);
    SessionInfo pinfo = info();
    if (refused)
        pinfo.host = QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort());
    const Done d = runWorker(QStringLiteral("GetUserInfo"), QString(), pinfo, 0, Mode::Post);
    QCOMPARE(d.status, status);
    QVERIFY(d.replyText.isEmpty());
}

void TestBackgroundRequest::ownerGoneOrDetached()
{
    Fault slow;
    slow.delayMs = 300;
    server->setFault("GetUserInfo", slow);
    const SessionInfo pinfo = info();

    bool called = false;
    auto *owner = new QObject;
    QPointer<BackgroundRequest> w1 =
        BackgroundRequest::create(QStringLiteral("GetUserInfo"), QString(), &pinfo, 0, Mode::Post,
                                  owner, [&](BackgroundRequest *) { called = true; });
    delete owner;

    QObject keeper;
    QPointer<BackgroundRequest> w2 =
        BackgroundRequest::create(QStringLiteral("GetUserInfo"), QString(), &pinfo, 0, Mode::Post,
                                  &keeper, [&](BackgroundRequest *) { called = true; });
    w2->detach();

    // Both run out and free themselves without calling anyone.
    QTRY_VERIFY_WITH_TIMEOUT(w1.isNull() && w2.isNull(), 5000);
    QVERIFY(!called);
    QCOMPARE(server->requestsFor("GetUserInfo").size(), 2);
}

QTEST_GUILESS_MAIN(TestBackgroundRequest)
#include "tst_backgroundrequest.moc"
