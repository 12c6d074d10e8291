#include "SimServer.h"
#include "TestProxy.h"
#include "TransportFixture.h"
#include "core/service/HttpTransport.h"

#include <QTcpServer>
#include <QtTest>

using sim::Fault;

namespace {

// The rows of a case that runs straight and through either kind of proxy.
void addProxyRows()
{
    QTest::addColumn<QString>("proxy"); // "", "http" or "socks5"
    QTest::newRow("straight") << "";
    QTest::newRow("through http") << "http";
    QTest::newRow("through socks5") << "socks5";
}

// Starts the proxy the row names (none for "") and sends `transport` through it.
std::unique_ptr<TestProxy> startRowProxy(HttpTransport &transport, const QString &kind)
{
    if (kind.isEmpty())
        return {};
    auto proxy = std::make_unique<TestProxy>(kind == u"http" ? TestProxy::Kind::Http
                                                             : TestProxy::Kind::Socks5);
    if (proxy->ok())
        transport.setProxy(proxy->settings());
    return proxy;
}

} // namespace

// The HTTP transport under everything: parallel requests, the per-host cap,
// the time limit, requests that must never go out twice, and the ways an
// exchange can fail.
class TestTransport : public QObject, private TransportFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void hungRequestsDoNotBlockOthers();
    void perHostCap_data();
    void perHostCap();
    void capIsPerServiceHost_data();
    void capIsPerServiceHost();
    void transferTimeLimit();
    void droppedKeptAliveConnection_data();
    void droppedKeptAliveConnection();
    void failures_data();
    void failures();
    void exactHeaders();
    void noHeaderLineFromServerText();
    void redirects_data();
    void redirects();
    void onlyAbsoluteHttpUrls_data();
    void onlyAbsoluteHttpUrls();
    void cancelledOrContextGone();
};

void TestTransport::init()
{
    QVERIFY(open());
}

void TestTransport::cleanup()
{
    close();
}

void TestTransport::hungRequestsDoNotBlockOthers()
{
    // Far more requests that never get an answer than a browser-like client
    // opens connections to one host.
    server->setFault("GetMsg", Fault{0, 0, Fault::Body::Hang, 10});
    std::vector<std::shared_ptr<Outcome>> hung;
    for (int i = 0; i < 10; ++i)
        hung.push_back(start(post("GetMsg")));
    QTRY_COMPARE(server->requestsFor("GetMsg").size(), 10);

    const auto answered = start(post("GetMsg"));
    QTRY_VERIFY_WITH_TIMEOUT(answered->done, 5000);
    QVERIFY(answered->result.succeeded());
    QVERIFY(answered->result.text().contains(QLatin1String("\"d\"")));
    for (const auto &h : hung)
        QVERIFY(!h->done);
}

// The cap holds through either kind of proxy.
void TestTransport::perHostCap_data()
{
    addProxyRows();
}

void TestTransport::perHostCap()
{
    QFETCH(QString, proxy);
    const std::unique_ptr<TestProxy> through = startRowProxy(*transport, proxy);
    if (through)
        QVERIFY2(through->ok(), qPrintable(through->problem()));
    transport->setMaxPerHost(3);
    server->setFault("GetMsg", Fault{0, 0, Fault::Body::Hang, 3});
    std::vector<std::shared_ptr<Outcome>> hung;
    std::vector<HttpTransport::Id> ids;
    for (int i = 0; i < 3; ++i) {
        auto out = std::make_shared<Outcome>();
        ids.push_back(transport->start(post("GetMsg"), nullptr, [out](const HttpResult &r) {
            out->done = true;
            out->result = r;
        }));
        hung.push_back(out);
    }
    QTRY_COMPARE_WITH_TIMEOUT(server->requestsFor("GetMsg").size(), 3, 5000);

    // The fourth waits for a free connection...
    const auto queued = start(post("GetMsg"));
    QTest::qWait(300);
    QCOMPARE(server->requestsFor("GetMsg").size(), 3);
    QVERIFY(!queued->done);

    // ...which a cancelled exchange gives back.
    transport->cancel(ids.front());
    QTRY_VERIFY_WITH_TIMEOUT(queued->done, 5000);
    QVERIFY(queued->result.succeeded());
    QVERIFY(!hung.front()->done);
    if (proxy == u"http")
        QVERIFY(server->requestsFor("GetMsg").last().header("Via").contains(TestProxy::ViaName));
}

void TestTransport::transferTimeLimit()
{
    transport->setTransferTimeoutMs(400);
    server->setFault("GetMsg", Fault{0, 0, Fault::Body::Hang, 1});
    const auto hung = start(post("GetMsg"));
    QTRY_VERIFY_WITH_TIMEOUT(hung->done, 5000);
    QCOMPARE(hung->result.status, HttpResult::Status::TimedOut);
    QVERIFY(!hung->result.succeeded());
    QVERIFY(hung->result.text().isEmpty());

    // A request may carry a limit of its own, or none.
    HttpRequest slow = post("GetMsg");
    slow.transferTimeoutMs = 0;
    server->setFault("GetMsg", Fault{800, 0, Fault::Body::Normal, 1});
    const auto patient = start(slow);
    QTRY_VERIFY_WITH_TIMEOUT(patient->done, 5000);
    QVERIFY(patient->result.succeeded());
}

void TestTransport::droppedKeptAliveConnection_data()
{
    QTest::addColumn<bool>("sendOnce");
    QTest::addColumn<int>("received");
    QTest::addColumn<bool>("throughSocks");
    // An HTTP client resends a request whose kept-alive connection closed
    // before any reply; the service may have carried it out already, and the
    // caller is told so. A SOCKS5 proxy keeps the connection to the service
    // alive and passes its loss on: the same holds through it.
    QTest::newRow("poll, may be resent") << false << 2 << false;
    QTest::newRow("rental, never twice") << true << 1 << false;
    QTest::newRow("through socks5: poll, may be resent") << false << 2 << true;
    QTest::newRow("through socks5: rental, never twice") << true << 1 << true;
}

void TestTransport::droppedKeptAliveConnection()
{
    QFETCH(bool, sendOnce);
    QFETCH(int, received);
    QFETCH(bool, throughSocks);
    // The proxy connects out from its own address, so the stand-in can tell.
    const QHostAddress peer(throughSocks ? QStringLiteral("127.0.0.2")
                                         : QStringLiteral("127.0.0.1"));
    std::unique_ptr<TestProxy> proxy;
    if (throughSocks) {
        proxy = std::make_unique<TestProxy>(TestProxy::Kind::Socks5, QString(), QString(),
                                            peer.toString());
        QVERIFY2(proxy->ok(), qPrintable(proxy->problem()));
        transport->setProxy(proxy->settings());
    }

    // A first exchange leaves a kept-alive connection; the service will lose
    // it right after carrying out the next request that comes on it.
    server->setFault("GetUserInfo", Fault{0, 0, Fault::Body::DropNextOnConnection, 1});
    const auto first = start(post("GetUserInfo"));
    QTRY_VERIFY_WITH_TIMEOUT(first->done, 5000);
    QVERIFY(first->result.succeeded());
    QVERIFY(!first->result.resent);
    const quint16 keptAlive = server->requestsFor("GetUserInfo").last().peerPort;

    HttpRequest req = post("GetMobileNum", "{\"pid\":\"1001\"}");
    req.sendOnce = sendOnce;
    const auto second = start(req);
    QTRY_VERIFY_WITH_TIMEOUT(second->done, 5000);
    QTest::qWait(100);
    const auto got = server->requestsFor("GetMobileNum");
    QCOMPARE(got.size(), received);
    QCOMPARE(second->result.resent, received > 1);
    QVERIFY(second->result.succeeded());
    // A resend carries the whole body again.
    for (const auto &r : got) {
        QCOMPARE(r.body, QByteArray("{\"pid\":\"1001\"}"));
        QCOMPARE(r.peerAddress, peer);
    }
    // A send-once request has a connection of its own; the poll went out on
    // the kept-alive one first.
    QCOMPARE(got.first().peerPort == keptAlive, !sendOnce);
}

void TestTransport::failures_data()
{
    QTest::addColumn<int>("fault"); // Fault::Body, or -1 for an HTTP 500
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("status");

    using S = HttpResult::Status;
    QTest::newRow("http 500") << -1 << qint64(0) << int(S::Ok);
    QTest::newRow("dropped") << int(Fault::Body::Drop) << qint64(0) << int(S::NetworkError);
    QTest::newRow("truncated") << int(Fault::Body::Truncated) << qint64(0) << int(S::NetworkError);
    QTest::newRow("oversized") << int(Fault::Body::Oversized) << qint64(1024 * 1024)
                               << int(S::TooLarge);
}

void TestTransport::failures()
{
    QFETCH(int, fault);
    QFETCH(qint64, maxBytes);
    QFETCH(int, status);

    if (fault < 0)
        server->setFault("GetMsg", Fault{0, 500, Fault::Body::Normal, 1});
    else
        server->setFault("GetMsg", Fault{0, 0, Fault::Body(fault), 1});
    HttpRequest req = post("GetMsg");
    if (maxBytes > 0)
        req.maxBytes = maxBytes;
    const auto out = start(req);
    QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
    QCOMPARE(int(out->result.status), status);
    QVERIFY(!out->result.succeeded());
    QVERIFY(out->result.text().isEmpty());
    if (fault < 0)
        QCOMPARE(out->result.httpStatus, 500);

    // The transport goes on serving after any of these.
    const auto next = start(post("GetMsg"));
    QTRY_VERIFY(next->done);
    QVERIFY(next->result.succeeded());
}

void TestTransport::exactHeaders()
{
    HttpRequest withCookie = post("GetMsg", "{\"a\":\"短信\"}");
    withCookie.cookie = "ASP.NET_SessionId=abc; other=1";
    const auto first = start(withCookie);
    QTRY_VERIFY(first->done);
    const auto second = start(post("GetMsg"));
    QTRY_VERIFY(second->done);

    const auto reqs = server->requestsFor("GetMsg");
    QCOMPARE(reqs.size(), 2);
    QCOMPARE(reqs[0].header("Cookie"), QByteArray("ASP.NET_SessionId=abc; other=1"));
    QCOMPARE(reqs[0].header("Content-Type"), QByteArray("application/json;charset=utf-8"));
    QCOMPARE(reqs[0].body, QByteArray("{\"a\":\"短信\"}"));
    QVERIFY(!reqs[0].hasHeader("Expect"));
    QVERIFY(!reqs[1].hasHeader("Cookie"));

    // Set-Cookie values reach the caller whole and in order.
    const auto login =
        start(post("CheckLogin", "{\"name\":\"demo@1\",\"pwd\":\"demo123\",\"Sign\":\"0\"}"));
    QTRY_VERIFY(login->done);
    QVERIFY(login->result.firstSetCookie().startsWith(QLatin1String("ASP.NET_SessionId=")));
}

void TestTransport::noHeaderLineFromServerText()
{
    // A cookie text taken from a server's Set-Cookie goes back as it came,
    // but a line break in it never starts a header of its own.
    HttpRequest req = post("GetMsg");
    req.cookie = "sid=abc; path=/; HttpOnly\r\nX-Injected: yes\nX-Other: 1";
    const auto out = start(req);
    QTRY_VERIFY(out->done);
    const auto reqs = server->requestsFor("GetMsg");
    QCOMPARE(reqs.size(), 1);
    QCOMPARE(reqs[0].header("Cookie"), QByteArray("sid=abc; path=/; HttpOnly"));
    QVERIFY(!reqs[0].hasHeader("X-Injected"));
    QVERIFY(!reqs[0].hasHeader("X-Other"));
}

void TestTransport::redirects_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sendOnce");
    QTest::addColumn<int>("received");
    // A request that may go twice follows a redirect when asked to; one that
    // must go once never does (307 and 308 would send its body again).
    QTest::newRow("307, poll") << 307 << false << 2;
    QTest::newRow("307, rental") << 307 << true << 1;
    QTest::newRow("308, rental") << 308 << true << 1;
    QTest::newRow("302, rental") << 302 << true << 1;
}

void TestTransport::redirects()
{
    QFETCH(int, status);
    QFETCH(bool, sendOnce);
    QFETCH(int, received);

    server->setFault("GetMobileNum", Fault{0, status, Fault::Body::Normal, 1});
    HttpRequest req = post("GetMobileNum");
    req.sendOnce = sendOnce;
    req.followRedirects = true;
    const auto out = start(req);
    QTRY_VERIFY_WITH_TIMEOUT(out->done, 5000);
    QTest::qWait(100);
    QCOMPARE(server->requestsFor("GetMobileNum").size(), received);
    // Sent once: reported as failed, with the status that came.
    QCOMPARE(out->result.succeeded(), received > 1);
    if (received == 1)
        QCOMPARE(out->result.httpStatus, status);
}

void TestTransport::onlyAbsoluteHttpUrls_data()
{
    QTest::addColumn<QString>("url"); // "PORT" stands for the stand-in's port
    // Without a host chosen the base is empty and the method's path is all
    // that is left; a URL without scheme would be guessed to be http.
    QTest::newRow("path only") << "webservice.asmx/GetMsg";
    QTest::newRow("no scheme") << "127.0.0.1:PORT/WebService.asmx/GetMsg";
    QTest::newRow("other scheme") << "ftp://127.0.0.1:PORT/WebService.asmx/GetMsg";
    QTest::newRow("no host") << "http:///WebService.asmx/GetMsg";
    QTest::newRow("empty") << "";
}

void TestTransport::onlyAbsoluteHttpUrls()
{
    QFETCH(QString, url);
    HttpRequest req = post("GetMsg");
    req.url = url.replace(QStringLiteral("PORT"), QString::number(server->port())).toUtf8();
    QElapsedTimer clock;
    clock.start();
    const auto out = start(req);
    QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
    QCOMPARE(int(out->result.status), int(HttpResult::Status::ConnectFailed));
    QVERIFY(clock.elapsed() < 1000);
    QTest::qWait(100);
    QCOMPARE(server->requests().size(), 0);
}

void TestTransport::cancelledOrContextGone()
{
    server->setFault("GetMsg", Fault{300, 0, Fault::Body::Normal, 2});
    bool cancelledRan = false;
    const auto id =
        transport->start(post("GetMsg"), nullptr, [&](const HttpResult &) { cancelledRan = true; });
    auto context = std::make_unique<QObject>();
    const auto orphan = start(post("GetMsg"), context.get());
    transport->cancel(id);
    transport->cancel(id); // twice is harmless
    context.reset();
    QTest::qWait(800);
    QVERIFY(!cancelledRan);
    QVERIFY(!orphan->done);
    QCOMPARE(transport->runningCount(), 0);
}

void TestTransport::capIsPerServiceHost_data()
{
    addProxyRows();
}

// The cap is per host: a host whose connections all hang (the failover's
// case) must not hold back an exchange with another host (the failover's
// check, the version check, the download), through a proxy as without one.
void TestTransport::capIsPerServiceHost()
{
    QFETCH(QString, proxy);
    const std::unique_ptr<TestProxy> through = startRowProxy(*transport, proxy);
    if (through)
        QVERIFY2(through->ok(), qPrintable(through->problem()));
    sim::SimServer other;
    other.setStrict(false);
    QVERIFY(other.start() != 0);
    transport->setMaxPerHost(3);
    server->setFault("GetMsg", Fault{0, 0, Fault::Body::Hang, 3});
    std::vector<std::shared_ptr<Outcome>> hung;
    for (int i = 0; i < 3; ++i)
        hung.push_back(start(post("GetMsg")));
    QTRY_COMPARE_WITH_TIMEOUT(server->requestsFor("GetMsg").size(), 3, 5000);

    HttpRequest check;
    check.url = (other.baseUrl() + QStringLiteral("check.txt")).toUtf8();
    const auto elsewhere = start(check);
    QTRY_VERIFY_WITH_TIMEOUT(elsewhere->done, 3000);
    QCOMPARE(other.requests().size(), 1);
    for (const auto &h : hung)
        QVERIFY(!h->done);
}

QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
