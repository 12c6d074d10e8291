#include "SimServer.h"
#include "TestSupport.h"
#include "core/service/BackgroundRequest.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

using sim::Fault;
using Mode = TGetHttp::Mode;
using Status = TGetHttp::Status;

// The background worker: its modes, cookies, delay and completion.
class TestGetHttp : public QObject {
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
        QString sRtn, Cookies, APICMD;
        qint64 ms = 0;
    };
    Done runWorker(const QString &cmd, const QString &body, const TPostInfo &info, int delay,
                   Mode mode, int timeoutMs = 10000);
    TPostInfo info(const QString &cookies = {}) const;
    QString loginCookie();

    std::unique_ptr<sim::SimServer> server;
};

void TestGetHttp::init()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start() != 0);
}

void TestGetHttp::cleanup()
{
    server.reset();
}

TPostInfo TestGetHttp::info(const QString &cookies) const
{
    return TPostInfo{server->baseUrl(), QStringLiteral("demo@1"), QStringLiteral("demo123"),
                     cookies};
}

TestGetHttp::Done TestGetHttp::runWorker(const QString &cmd, const QString &body,
                                         const TPostInfo &pinfo, int delay, Mode mode,
                                         int timeoutMs)
{
    Done done;
    QObject owner;
    QElapsedTimer t;
    t.start();
    TGetHttp::Create(cmd, body, &pinfo, delay, mode, &owner, [&](TGetHttp *w) {
        done.called = true;
        done.status = w->status;
        done.sRtn = w->sRtn;
        done.Cookies = w->Cookies;
        done.APICMD = w->APICMD;
        done.ms = t.elapsed();
    });
    if (!QTest::qWaitFor([&] { return done.called; }, timeoutMs))
        QTest::qFail("the worker never called its owner", __FILE__, __LINE__);
    return done;
}

QString TestGetHttp::loginCookie()
{
    const Done login =
        runWorker(QStringLiteral("GetUserInfo"), QString(), info(), 0, Mode::PostWithLogin);
    return login.Cookies;
}

void TestGetHttp::modes_data()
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

void TestGetHttp::modes()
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
    QCOMPARE(d.APICMD, QStringLiteral("GetUserInfo"));
    QCOMPARE(d.status, Status::Ok);

    const auto logins = server->requestsFor("CheckLogin");
    QCOMPARE(logins.size(), expectLogin ? 1 : 0);
    if (expectLogin) {
        QCOMPARE(logins[0].path, QStringLiteral("/WebService.asmx/CheckLogin"));
        QCOMPARE(logins[0].body, QByteArray(R"({"name":"demo@1","pwd":"demo123","Sign":"0"})"));
        QVERIFY(d.Cookies.startsWith("ASP.NET_SessionId="));
    }
    const auto calls = server->requestsFor("GetUserInfo");
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].path, QStringLiteral("/WebService.asmx/GetUserInfo"));
    QCOMPARE(calls[0].header("Content-Type"), QByteArray("application/json;charset=utf-8"));
    QCOMPARE(calls[0].hasHeader("Cookie"), expectCookieHeader);
    if (giveCookie)
        QCOMPARE(calls[0].header("Cookie"), cookie.toUtf8()); // sent exactly as given
    QCOMPARE(d.sRtn == QStringLiteral(R"({"d":"0"})"), !loggedIn);
    QVERIFY(!d.sRtn.isEmpty());
}

void TestGetHttp::reloginRefused_data()
{
    QTest::addColumn<bool>("loginFails"); // else the password is wrong
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("sRtn");
    QTest::newRow("wrong password")
        << false << Status::LoginRefused << QStringLiteral(R"({"d":0})"); // the login reply
    QTest::newRow("login request fails") << true << Status::HttpError << QString();
}

void TestGetHttp::reloginRefused()
{
    QFETCH(bool, loginFails);
    QFETCH(Status, status);
    QFETCH(QString, sRtn);
    TPostInfo bad = info();
    if (loginFails)
        server->setFault("CheckLogin", Fault{0, 500});
    else
        bad.uPwd = QStringLiteral("wrong");
    const Done d =
        runWorker(QStringLiteral("GetMsg"), QStringLiteral("{}"), bad, 0, Mode::PostWithLogin);
    QCOMPARE(d.status, status);
    QCOMPARE(d.sRtn, sRtn);
    QVERIFY(d.Cookies.isEmpty());
    QCOMPARE(server->requestsFor("CheckLogin").size(), 1);
    QCOMPARE(server->requestsFor("GetMsg").size(), 0);
}

void TestGetHttp::getMode()
{
    TPostInfo none;
    const Done d =
        runWorker(QStringLiteral("check"), server->baseUrl() + "check.txt", none, 0, Mode::Get);
    QCOMPARE(d.status, Status::Ok);
    QCOMPARE(d.sRtn, QStringLiteral("OK\r\n"));
    QCOMPARE(server->requests().last().verb, QByteArray("GET"));
}

void TestGetHttp::delay()
{
    bool called = false;
    const TPostInfo pinfo = info();
    TGetHttp::Create(QStringLiteral("GetUserInfo"), QString(), &pinfo, 2000, Mode::Post, this,
                     [&](TGetHttp *) { called = true; });
    QTest::qWait(1800);
    QCOMPARE(server->requests().size(), 0);
    QVERIFY(!called);
    QTRY_VERIFY_WITH_TIMEOUT(called, 3000);
    QCOMPARE(server->requests().size(), 1);
}

void TestGetHttp::connectTimeout()
{
    BlackholeListener hole;
    QVERIFY(hole.ok());
    TPostInfo pinfo = info();
    pinfo.mHost = QStringLiteral("http://127.0.0.1:%1/").arg(hole.port());
    const Done d =
        runWorker(QStringLiteral("GetMsg"), QStringLiteral("{}"), pinfo, 0, Mode::Post, 9000);
    QCOMPARE(d.status, Status::ConnectTimeout);
    QVERIFY(d.sRtn.isEmpty());
    QVERIFY2(d.ms >= 4800 && d.ms < 7000, qPrintable(QString::number(d.ms)));
}

void TestGetHttp::failureStillCompletes_data()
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

void TestGetHttp::failureStillCompletes()
{
    QFETCH(int, httpStatus);
    QFETCH(int, body);
    QFETCH(bool, refused);
    QFETCH(Status, status);
    Fault f;
    f.status = httpStatus;
    f.body = Fault::Body(body);
    server->setFault("GetUserInfo", f);
    TPostInfo pinfo = info();
    if (refused)
        pinfo.mHost = QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort());
    const Done d = runWorker(QStringLiteral("GetUserInfo"), QString(), pinfo, 0, Mode::Post);
    QCOMPARE(d.status, status);
    QVERIFY(d.sRtn.isEmpty());
}

void TestGetHttp::ownerGoneOrDetached()
{
    Fault slow;
    slow.delayMs = 300;
    server->setFault("GetUserInfo", slow);
    const TPostInfo pinfo = info();

    bool called = false;
    auto *owner = new QObject;
    QPointer<TGetHttp> w1 = TGetHttp::Create(QStringLiteral("GetUserInfo"), QString(), &pinfo, 0,
                                             Mode::Post, owner, [&](TGetHttp *) { called = true; });
    delete owner;

    QObject keeper;
    QPointer<TGetHttp> w2 =
        TGetHttp::Create(QStringLiteral("GetUserInfo"), QString(), &pinfo, 0, Mode::Post, &keeper,
                         [&](TGetHttp *) { called = true; });
    w2->detach();

    // Both run out and free themselves without calling anyone.
    QTRY_VERIFY_WITH_TIMEOUT(w1.isNull() && w2.isNull(), 5000);
    QVERIFY(!called);
    QCOMPARE(server->requestsFor("GetUserInfo").size(), 2);
}

QTEST_GUILESS_MAIN(TestGetHttp)
#include "tst_backgroundrequest.moc"
