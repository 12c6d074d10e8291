#include "LoggedInClient.h"
#include "SimServer.h"
#include "TestProxy.h"
#include "TestSupport.h"
#include "TransportFixture.h"
#include "core/hosts/HostCheck.h"
#include "core/service/BackgroundRequest.h"
#include "core/service/HttpTransport.h"
#include "core/service/NetworkProxy.h"
#include "core/settings/ClientSettings.h"
#include "core/update/UpdateDownload.h"
#include "core/update/VersionCheck.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using sim::Fault;
using Kind = TestProxy::Kind;
using Fault_ = HttpResult::ProxyFault;

Q_DECLARE_METATYPE(TestProxy::Kind)

namespace {

const char *const ProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                      "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// SOCKS5 proxies connect out from here, so the stand-in can tell.
const QString SocksOutgoing = QStringLiteral("127.0.0.2");

// Whether the stand-in got `r` through a proxy of `kind`.
bool cameThrough(const sim::LoggedRequest &r, Kind kind)
{
    if (kind == Kind::Http)
        return r.header("Via").contains(TestProxy::ViaName);
    return r.peerAddress == QHostAddress(SocksOutgoing);
}

bool cameStraight(const sim::LoggedRequest &r)
{
    return !r.hasHeader("Via") && r.peerAddress.isEqual(QHostAddress::LocalHost);
}

} // namespace

// The proxy setting on every exchange: real proxies (tinyproxy, microsocks)
// between the transport and the stand-in, which shows whether a request came
// through them, and what the user is told when the proxy is at fault. The
// per-host cap and never-twice through a proxy are among the transport's
// own tests.
class TestProxySetting : public QObject, private TransportFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void proxyUrls_data();
    void proxyUrls();
    void noProxyLists_data();
    void noProxyLists();
    void credentialsNeverInTheRoute();
    void throughProxy_data();
    void throughProxy();
    void proxyFaults_data();
    void proxyFaults();
    void httpsThroughHttpProxy_data();
    void httpsThroughHttpProxy();
    void proxyConnectTimeout();
    void systemProxy_data();
    void systemProxy();
    void everyExchangeFollowsTheProxy();
    void blockingChannelTellsProxyFaults_data();
    void blockingChannelTellsProxyFaults();
    void portZeroNeverGoesStraight_data();
    void portZeroNeverGoesStraight();
    void silentSocksProxyIsTheProxysFault();
    void desktopSettingNeverHoldsTheCaller();
    void serviceRefusalIsNoProxyFault();
    void hostBox_data();
    void hostBox();
    void proxyFromFileNeverGoesStraight_data();
    void proxyFromFileNeverGoesStraight();

private:
    std::unique_ptr<TestProxy> startProxy(Kind kind, const QString &user = {},
                                          const QString &password = {});
};

void TestProxySetting::init()
{
    for (const char *name : ProxyVariables)
        qunsetenv(name);
    QVERIFY(open());
}

void TestProxySetting::cleanup()
{
    close();
    for (const char *name : ProxyVariables)
        qunsetenv(name);
    HttpTransport::instance()->setProxy(ProxySettings{});
}

std::unique_ptr<TestProxy> TestProxySetting::startProxy(Kind kind, const QString &user,
                                                        const QString &password)
{
    auto proxy = std::make_unique<TestProxy>(kind, user, password,
                                             kind == Kind::Socks5 ? SocksOutgoing : QString());
    if (!proxy->ok())
        qWarning("%s", qPrintable(proxy->problem()));
    return proxy;
}

void TestProxySetting::proxyUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("proxyResolves");

    using M = ProxySettings::Mode;
    QTest::newRow("http") << "http://proxy.example:3128" << true << int(M::Http) << "proxy.example"
                          << 3128 << ""
                          << "" << true;
    QTest::newRow("no scheme is http")
        << "10.0.0.1:8080" << true << int(M::Http) << "10.0.0.1" << 8080 << ""
        << "" << true;
    QTest::newRow("credentials, escaped") << "http://al%40ice:p%3Ass@proxy.example:3128" << true
                                          << int(M::Http) << "proxy.example" << 3128 << "al@ice"
                                          << "p:ss" << true;
    QTest::newRow("socks5: the client resolves")
        << "socks5://u:p@127.0.0.1:1080" << true << int(M::Socks5) << "127.0.0.1" << 1080 << "u"
        << "p" << false;
    QTest::newRow("socks5h: the proxy resolves")
        << "SOCKS5H://gw.example" << true << int(M::Socks5) << "gw.example" << 1080 << ""
        << "" << true;
    QTest::newRow("ipv6") << "http://[::1]:3128" << true << int(M::Http) << "::1" << 3128 << ""
                          << "" << true;
    QTest::newRow("ftp refused") << "ftp://proxy.example:21" << false << 0 << "" << 0 << ""
                                 << "" << true;
    QTest::newRow("socks4 refused") << "socks4://proxy.example" << false << 0 << "" << 0 << ""
                                    << "" << true;
    QTest::newRow("no host") << "http://:3128" << false << 0 << "" << 0 << ""
                             << "" << true;
    QTest::newRow("a path is no proxy")
        << "http://proxy.example:3128/x" << false << 0 << "" << 0 << ""
        << "" << true;
    QTest::newRow("empty") << "" << false << 0 << "" << 0 << ""
                           << "" << true;
}

void TestProxySetting::proxyUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    QString error;
    const auto s = ProxySettings::fromUrl(url, &error);
    QCOMPARE(s.has_value(), valid);
    QCOMPARE(error.isEmpty(), valid);
    if (!valid)
        return;
    QFETCH(int, mode);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, proxyResolves);
    QCOMPARE(int(s->mode), mode);
    QCOMPARE(s->host, host);
    QCOMPARE(s->port, port);
    QCOMPARE(s->user, user);
    QCOMPARE(s->password, password);
    if (s->mode == ProxySettings::Mode::Socks5)
        QCOMPARE(s->proxyResolvesNames, proxyResolves);
}

void TestProxySetting::noProxyLists_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("exempt");

    QTest::newRow("empty") << ""
                           << "a.example" << false;
    QTest::newRow("star") << "*"
                          << "a.example" << true;
    QTest::newRow("same name") << "a.example"
                               << "a.example" << true;
    QTest::newRow("name without case") << "A.Example"
                                       << "a.example" << true;
    QTest::newRow("subdomain") << "example.com"
                               << "api.example.com" << true;
    QTest::newRow("leading dot") << ".example.com"
                                 << "api.example.com" << true;
    QTest::newRow("leading star dot") << "*.example.com"
                                      << "example.com" << true;
    QTest::newRow("only whole labels") << "example.com"
                                       << "badexample.com" << false;
    QTest::newRow("in a list, blanks") << "localhost, 10.1.2.3 ,x.example"
                                       << "x.example" << true;
    QTest::newRow("port ignored") << "a.example:8080"
                                  << "a.example" << true;
    QTest::newRow("address") << "127.0.0.1"
                             << "127.0.0.1" << true;
    QTest::newRow("other address") << "127.0.0.1"
                                   << "127.0.0.2" << false;
    QTest::newRow("subnet") << "10.0.0.0/8"
                            << "10.200.3.4" << true;
    QTest::newRow("outside subnet") << "10.0.0.0/8"
                                    << "11.0.0.1" << false;
    QTest::newRow("ipv6 in brackets") << "[::1]:80"
                                      << "::1" << true;
    QTest::newRow("a name is no subnet") << "10.0.0.0/8"
                                         << "ten.example" << false;
}

void TestProxySetting::noProxyLists()
{
    QFETCH(QString, list);
    QFETCH(QString, host);
    QFETCH(bool, exempt);
    QCOMPARE(NetworkProxy::exemptedBy(list, host), exempt);
}

void TestProxySetting::credentialsNeverInTheRoute()
{
    // Neither the user's proxy nor one from the environment carries its
    // password in the address libcurl puts into its error texts.
    const QUrl target(QStringLiteral("http://service.example/x"));
    ProxySettings mine =
        *ProxySettings::fromUrl(QStringLiteral("http://bob:s3cret@p.example:3128"));
    const ProxyRoute a = NetworkProxy::routeFor(mine, target);
    QCOMPARE(a.url, QByteArray("http://p.example:3128"));
    QCOMPARE(a.user, QByteArray("bob"));
    QCOMPARE(a.password, QByteArray("s3cret"));
    QCOMPARE(a.hostPort(), QStringLiteral("p.example:3128"));

    qputenv("HTTP_PROXY", "socks5h://eve:t0ps3cret@10.9.8.7:1081");
    const ProxyRoute b = NetworkProxy::routeFor(ProxySettings{}, target);
    QCOMPARE(b.url, QByteArray("socks5h://10.9.8.7:1081"));
    QCOMPARE(b.user, QByteArray("eve"));
    QCOMPARE(b.password, QByteArray("t0ps3cret"));

    // Without a host or a port the user's proxy is none; so is "none".
    mine.port = 0;
    QVERIFY(NetworkProxy::routeFor(mine, target).direct());
    ProxySettings none;
    none.mode = ProxySettings::Mode::None;
    QVERIFY(NetworkProxy::routeFor(none, target).direct());
}

void TestProxySetting::throughProxy_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("withCredentials");
    QTest::newRow("http") << Kind::Http << false;
    QTest::newRow("http, user and password") << Kind::Http << true;
    QTest::newRow("socks5") << Kind::Socks5 << false;
    QTest::newRow("socks5, user and password") << Kind::Socks5 << true;
}

void TestProxySetting::throughProxy()
{
    QFETCH(Kind, kind);
    QFETCH(bool, withCredentials);
    // tinyproxy takes no blanks or colons in a password; microsocks does.
    const QString password =
        kind == Kind::Http ? QStringLiteral("pw42") : QStringLiteral("p@ss: word");
    const auto proxy =
        withCredentials ? startProxy(kind, QStringLiteral("puser"), password) : startProxy(kind);
    QVERIFY2(proxy->ok(), qPrintable(proxy->problem()));

    // Straight first: the stand-in tells the two apart.
    const auto straight = start(post("GetMsg"));
    QTRY_VERIFY(straight->done);
    QVERIFY(straight->result.succeeded());
    QVERIFY(cameStraight(server->requestsFor("GetMsg").last()));

    transport->setProxy(proxy->settings());
    const auto poll = start(post("GetMsg"));
    HttpRequest rent = post("GetMobileNum", "{\"pid\":\"1001\"}");
    rent.sendOnce = true;
    const auto rental = start(rent);
    QTRY_VERIFY_WITH_TIMEOUT(poll->done && rental->done, 10000);
    QVERIFY2(poll->result.succeeded(), qPrintable(poll->result.errorText));
    QVERIFY2(rental->result.succeeded(), qPrintable(rental->result.errorText));
    QCOMPARE(poll->result.proxyFault, Fault_::None);
    QVERIFY(poll->result.text().contains(QLatin1String("\"d\"")));

    const auto polls = server->requestsFor("GetMsg");
    QCOMPARE(polls.size(), 2);
    QVERIFY2(cameThrough(polls.last(), kind), polls.last().header("Via").constData());
    const auto rentals = server->requestsFor("GetMobileNum");
    QCOMPARE(rentals.size(), 1);
    QVERIFY(cameThrough(rentals.first(), kind));
    QCOMPARE(rentals.first().body, QByteArray("{\"pid\":\"1001\"}"));
    // The proxy's credentials stay with the proxy.
    for (const auto &r : server->requests())
        QVERIFY(!r.hasHeader("Proxy-Authorization"));
}

void TestProxySetting::proxyFaults_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("sentUser");     // "" sends none
    QTest::addColumn<QString>("sentPassword"); //
    QTest::addColumn<bool>("proxyDown");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("text");

    const QString rejected = NetworkProxy::credentialsText(true);
    const QString asked = NetworkProxy::credentialsText(false);
    const QString wrong = QStringLiteral("wrong-pw");
    QTest::newRow("http: wrong password")
        << Kind::Http << "puser" << wrong << false << int(Fault_::Credentials) << rejected;
    QTest::newRow("http: none given") << Kind::Http << ""
                                      << "" << false << int(Fault_::Credentials) << asked;
    QTest::newRow("socks5: wrong password")
        << Kind::Socks5 << "puser" << wrong << false << int(Fault_::Credentials) << rejected;
    QTest::newRow("socks5: none given") << Kind::Socks5 << ""
                                        << "" << false << int(Fault_::Credentials) << asked;
    QTest::newRow("http: proxy down") << Kind::Http << "puser"
                                      << "right" << true << int(Fault_::Unreachable) << "";
    QTest::newRow("socks5: proxy down") << Kind::Socks5 << "puser"
                                        << "right" << true << int(Fault_::Unreachable) << "";
}

void TestProxySetting::proxyFaults()
{
    QFETCH(Kind, kind);
    QFETCH(QString, sentUser);
    QFETCH(QString, sentPassword);
    QFETCH(bool, proxyDown);
    QFETCH(int, fault);
    QFETCH(QString, text);

    const auto proxy = startProxy(kind, QStringLiteral("puser"), QStringLiteral("right"));
    QVERIFY2(proxy->ok(), qPrintable(proxy->problem()));
    transport->setProxy(proxy->settings(sentUser, sentPassword));
    if (proxyDown) {
        proxy->stop();
        text = NetworkProxy::unreachableText(QStringLiteral("127.0.0.1:%1").arg(proxy->port()));
    }
    for (const bool sendOnce : {false, true}) {
        HttpRequest req = post("GetMobileNum", "{\"pid\":\"1001\"}");
        req.sendOnce = sendOnce;
        const auto out = start(req);
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        QCOMPARE(int(out->result.proxyFault), fault);
        QCOMPARE(out->result.proxyText, text);
        // Never reached the service: the caller may treat it as not sent.
        QCOMPARE(out->result.status, HttpResult::Status::ConnectFailed);
        QVERIFY(!out->result.succeeded());
        QVERIFY(out->result.text().isEmpty());
        QVERIFY(!out->result.errorText.contains(sentPassword.isEmpty() ? "\n" : sentPassword));
    }
    QVERIFY(server->requestsFor("GetMobileNum").isEmpty());
    QVERIFY(text.contains(proxyDown ? QStringLiteral("无法连接代理服务器 127.0.0.1:")
                                    : QStringLiteral("代理服务器")));
}

void TestProxySetting::httpsThroughHttpProxy_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("text");
    // An https target goes through a CONNECT tunnel: the proxy's refusal is
    // its answer to CONNECT, not a reply.
    QTest::newRow("none given") << ""
                                << "" << int(Fault_::Credentials)
                                << NetworkProxy::credentialsText(false);
    QTest::newRow("wrong password")
        << "puser"
        << "nope" << int(Fault_::Credentials) << NetworkProxy::credentialsText(true);
    // Let in, the proxy cannot reach the target: not the proxy's fault, but
    // nothing was sent.
    QTest::newRow("target out of reach") << "puser"
                                         << "pw42" << int(Fault_::None) << "";
}

void TestProxySetting::httpsThroughHttpProxy()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, fault);
    QFETCH(QString, text);
    const auto proxy = startProxy(Kind::Http, QStringLiteral("puser"), QStringLiteral("pw42"));
    QVERIFY2(proxy->ok(), qPrintable(proxy->problem()));
    transport->setProxy(proxy->settings(user, password));
    HttpRequest req;
    req.url = QStringLiteral("https://127.0.0.1:%1/version.aspx").arg(refusedPort()).toUtf8();
    const auto out = start(req);
    QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
    QCOMPARE(int(out->result.proxyFault), fault);
    QCOMPARE(out->result.proxyText, text);
    QCOMPARE(out->result.status, HttpResult::Status::ConnectFailed);
}

void TestProxySetting::proxyConnectTimeout()
{
    // A proxy that never takes the connection: no hang, the connect timeout
    // ends it, and the user is told it is the proxy.
    BlackholeListener hole;
    QVERIFY(hole.ok());
    ProxySettings s;
    s.mode = ProxySettings::Mode::Http;
    s.host = QStringLiteral("127.0.0.1");
    s.port = hole.port();
    transport->setProxy(s);
    HttpRequest req = post("GetMsg");
    req.connectTimeoutMs = 500;
    QElapsedTimer clock;
    clock.start();
    const auto out = start(req);
    QTRY_VERIFY_WITH_TIMEOUT(out->done, 5000);
    QVERIFY(clock.elapsed() < 4000);
    QCOMPARE(out->result.status, HttpResult::Status::ConnectTimeout);
    QCOMPARE(out->result.proxyFault, Fault_::Unreachable);
    QCOMPARE(out->result.proxyText,
             NetworkProxy::unreachableText(QStringLiteral("127.0.0.1:%1").arg(hole.port())));
}

void TestProxySetting::systemProxy_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("credentialsInUrl");
    QTest::addColumn<QByteArray>("noProxy"); // "NAME=value" or empty
    QTest::addColumn<bool>("through");

    using M = ProxySettings::Mode;
    QTest::newRow("http_proxy") << int(M::System) << QByteArray("http_proxy") << Kind::Http << false
                                << QByteArray() << true;
    QTest::newRow("HTTP_PROXY, upper case") << int(M::System) << QByteArray("HTTP_PROXY")
                                            << Kind::Http << false << QByteArray() << true;
    QTest::newRow("ALL_PROXY, socks5") << int(M::System) << QByteArray("ALL_PROXY") << Kind::Socks5
                                       << false << QByteArray() << true;
    QTest::newRow("credentials in the URL")
        << int(M::System) << QByteArray("http_proxy") << Kind::Http << true << QByteArray() << true;
    QTest::newRow("no_proxy exempts the service")
        << int(M::System) << QByteArray("HTTP_PROXY") << Kind::Http << false
        << QByteArray("no_proxy=localhost,127.0.0.1") << false;
    QTest::newRow("NO_PROXY, upper case")
        << int(M::System) << QByteArray("http_proxy") << Kind::Http << false
        << QByteArray("NO_PROXY=127.0.0.0/8") << false;
    QTest::newRow("no_proxy for other hosts")
        << int(M::System) << QByteArray("http_proxy") << Kind::Http << false
        << QByteArray("no_proxy=example.com") << true;
    QTest::newRow("https_proxy is not for http") << int(M::System) << QByteArray("https_proxy")
                                                 << Kind::Http << false << QByteArray() << false;
    QTest::newRow("no proxy: environment ignored")
        << int(M::None) << QByteArray("http_proxy") << Kind::Http << false << QByteArray() << false;
}

void TestProxySetting::systemProxy()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, variable);
    QFETCH(Kind, kind);
    QFETCH(bool, credentialsInUrl);
    QFETCH(QByteArray, noProxy);
    QFETCH(bool, through);

    const auto proxy = credentialsInUrl
                           ? startProxy(kind, QStringLiteral("envuser"), QStringLiteral("envpw"))
                           : startProxy(kind);
    QVERIFY2(proxy->ok(), qPrintable(proxy->problem()));
    qputenv(variable.constData(), proxy->url().toUtf8());
    if (!noProxy.isEmpty())
        qputenv(noProxy.left(noProxy.indexOf('=')).constData(),
                noProxy.mid(noProxy.indexOf('=') + 1));
    ProxySettings s;
    s.mode = ProxySettings::Mode(mode);
    transport->setProxy(s);

    const auto out = start(post("GetMsg"));
    QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
    QVERIFY2(out->result.succeeded(), qPrintable(out->result.errorText));
    const auto got = server->requestsFor("GetMsg");
    QCOMPARE(got.size(), 1);
    if (through)
        QVERIFY(cameThrough(got.first(), kind));
    else
        QVERIFY(cameStraight(got.first()));
}

void TestProxySetting::everyExchangeFollowsTheProxy()
{
    // The host check, the blocking channel, a worker, the version check and
    // a download: all of them through the process's transport and its proxy.
    const auto proxy = startProxy(Kind::Http, QStringLiteral("puser"), QStringLiteral("pw"));
    QVERIFY2(proxy->ok(), qPrintable(proxy->problem()));
    HttpTransport::instance()->setProxy(proxy->settings());
    const QString hostPort = server->baseUrl().section(u'/', 2, 2);

    HostCheck check(hostPort + u'|' + hostPort, nullptr, HostCheck::Start::Now);
    QSignalSpy checked(&check, &HostCheck::finished);
    QVERIFY(checked.wait(10000));
    QCOMPARE(check.host, hostPort);

    LoggedInClient logged;
    QVERIFY(logged.logIn(*server));

    bool workerDone = false;
    SessionInfo session{server->baseUrl(), {}, {}, logged.client->loginCookie};
    BackgroundRequest::create(QStringLiteral("GetUserInfo"), QString(), &session, 0,
                              BackgroundRequest::Mode::Post, this,
                              [&workerDone](BackgroundRequest *w) {
                                  workerDone = true;
                                  QVERIFY(w->succeeded());
                              });
    QTRY_VERIFY_WITH_TIMEOUT(workerDone, 10000);

    VersionCheck versions(server->baseUrl(), QStringLiteral("1.0"), QStringLiteral("client"));
    QTRY_VERIFY_WITH_TIMEOUT(!server->requestsFor(QStringLiteral("version.aspx")).isEmpty(), 10000);
    versions.terminate();

    QTemporaryDir dir;
    FileDownload download(server->baseUrl() + QStringLiteral("check.txt"),
                          dir.filePath(QStringLiteral("got.txt")), FileDownload::Unpack::Keep);
    QSignalSpy downloaded(&download, &FileDownload::finished);
    download.start();
    QVERIFY(downloaded.wait(10000));
    QCOMPARE(download.status, qint8(2));

    const auto all = server->requests();
    QVERIFY(all.size() >= 5);
    QStringList seen;
    for (const auto &r : all) {
        seen << r.method;
        QVERIFY2(cameThrough(r, Kind::Http), qPrintable(r.verb + ' ' + r.path));
    }
    for (const char *method : {"check.txt", "CheckLogin", "GetUserInfo", "version.aspx"})
        QVERIFY2(seen.contains(QLatin1String(method)), method);
    logged.reset();
}

void TestProxySetting::blockingChannelTellsProxyFaults_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("proxyDown");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("right password") << "pw" << false << true;
    QTest::newRow("wrong password") << "nope" << false << false;
    QTest::newRow("proxy down") << "pw" << true << false;
}

void TestProxySetting::blockingChannelTellsProxyFaults()
{
    QFETCH(QString, password);
    QFETCH(bool, proxyDown);
    QFETCH(bool, loggedIn);
    const auto proxy = startProxy(Kind::Socks5, QStringLiteral("puser"), QStringLiteral("pw"));
    QVERIFY2(proxy->ok(), qPrintable(proxy->problem()));
    HttpTransport::instance()->setProxy(proxy->settings(QStringLiteral("puser"), password));
    if (proxyDown)
        proxy->stop();

    LoggedInClient logged;
    QCOMPARE(logged.logIn(*server), loggedIn);
    const QString said = logged.client->errorMessage;
    if (proxyDown)
        QCOMPARE(said,
                 NetworkProxy::unreachableText(QStringLiteral("127.0.0.1:%1").arg(proxy->port())));
    else if (!loggedIn)
        QCOMPARE(said, NetworkProxy::credentialsText(true));
    if (!loggedIn) {
        QVERIFY(!said.contains(QLatin1String("超时")));
        QVERIFY(!said.contains(password));
        // Every operation of the channel says the same, not its own
        // "busy or timed out".
        logged.client->fetchUserInfo();
        QCOMPARE(logged.client->errorMessage, said);
    }
    logged.reset();
}

void TestProxySetting::portZeroNeverGoesStraight_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("http, port 0") << "http://127.0.0.1:0";
    QTest::newRow("socks5h, port 0") << "socks5h://127.0.0.1:0";
    QTest::newRow("user and password, port 0") << "http://u:p@127.0.0.1:0";
}

// "corvena-cli --proxy http://127.0.0.1:0": a proxy named with a port that
// is none. Refusing the text is fine; taking it and then going straight to
// the service, past the proxy the user named, is not.
void TestProxySetting::portZeroNeverGoesStraight()
{
    QFETCH(QString, url);
    const auto settings = ProxySettings::fromUrl(url);
    if (!settings)
        return;
    transport->setProxy(*settings);
    const auto out = start(post("GetMsg"));
    QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
    QVERIFY2(server->requestsFor("GetMsg").isEmpty(),
             "the request went straight to the service, not through the proxy named");
}

// A SOCKS5 proxy that takes the connection and never answers the handshake:
// the request cannot have reached the service, and it is the proxy the user
// must be told of, not the usual time-out text.
void TestProxySetting::silentSocksProxyIsTheProxysFault()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            held << s;
    });
    ProxySettings s;
    s.mode = ProxySettings::Mode::Socks5;
    s.host = QStringLiteral("127.0.0.1");
    s.port = silent.serverPort();
    transport->setProxy(s);
    HttpRequest req = post("GetMobileNum", "{\"pid\":\"1001\"}");
    req.sendOnce = true;
    req.connectTimeoutMs = 500;
    req.transferTimeoutMs = 3000;
    const auto out = start(req);
    QTRY_VERIFY_WITH_TIMEOUT(out->done, 8000);
    QVERIFY(!held.isEmpty());
    QVERIFY(server->requestsFor("GetMobileNum").isEmpty());
    QCOMPARE(int(out->result.proxyFault), int(Fault_::Unreachable));
    QCOMPARE(out->result.proxyText,
             NetworkProxy::unreachableText(QStringLiteral("127.0.0.1:%1").arg(s.port)));
    qDeleteAll(held);
}

// The desktop's setting may name a proxy script (PAC) to be fetched; asking
// for it must never hold the thread that starts an exchange (the window's)
// while the script's server is slow to answer.
void TestProxySetting::desktopSettingNeverHoldsTheCaller()
{
    // A script server on a thread of its own (this one may be held): it
    // takes the connection, says nothing for three seconds, then hangs up.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0);
    QVERIFY(::listen(listener, 8) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) == 0);
    const quint16 port = ntohs(addr.sin_port);
    std::atomic<bool> over{false};
    std::thread slowServer([listener, &over] {
        pollfd p{listener, POLLIN, 0};
        const QDeadlineTimer until(15000);
        while (!over && !until.hasExpired() && ::poll(&p, 1, 200) >= 0) {
            if (!(p.revents & POLLIN))
                continue;
            const int c = ::accept(listener, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            ::close(c);
        }
    });
    // How the desktop's proxy library is told of a script; the client itself
    // takes no such value from the environment and asks the desktop.
    qputenv("http_proxy", QStringLiteral("pac+http://127.0.0.1:%1/proxy.pac").arg(port).toUtf8());
    ProxySettings system;
    system.mode = ProxySettings::Mode::System;
    transport->setProxy(system);
    QElapsedTimer clock;
    clock.start();
    const auto out = start(post("GetMsg"));
    const qint64 heldMs = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(out->done, 30000);
    over = true;
    slowServer.join();
    ::close(listener);
    QVERIFY2(heldMs < 1000,
             qPrintable(QStringLiteral("start() held the caller %1 ms").arg(heldMs)));
}

// The proxy took the credentials and passed the request on; the far side
// (the service, or what stands before it) answered 401. The request reached
// it: it must not come back as "no connection" (the callers read that as
// "nothing was sent" and let the user send again), nor blame the proxy's
// credentials.
void TestProxySetting::serviceRefusalIsNoProxyFault()
{
    const auto proxy = startProxy(Kind::Http, QStringLiteral("puser"), QStringLiteral("pw42"));
    QVERIFY2(proxy->ok(), qPrintable(proxy->problem()));
    transport->setProxy(proxy->settings());
    server->setFault("SendSms", Fault{0, 401, Fault::Body::Normal, 1});
    HttpRequest send = post("SendSms", "{\"pid\":\"1005\"}");
    send.sendOnce = true;
    const auto out = start(send);
    QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
    const auto reached = server->requestsFor("SendSms");
    QCOMPARE(reached.size(), 1);
    QVERIFY(cameThrough(reached.first(), Kind::Http));
    QCOMPARE(out->result.httpStatus, 401);
    QVERIFY(out->result.status != HttpResult::Status::ConnectFailed);
    QCOMPARE(int(out->result.proxyFault), int(Fault_::None));
}

void TestProxySetting::proxyFromFileNeverGoesStraight_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::newRow("http, port out of range")
        << QByteArray("Mode=http\nHost=127.0.0.1\nPort=65536\n");
    QTest::newRow("socks5, port 0") << QByteArray("Mode=socks5\nHost=127.0.0.1\nPort=0\n");
    QTest::newRow("http, no host") << QByteArray("Mode=http\nPort=3128\n");
}

// client.cfg asks for a proxy of the user's but names it wrongly (edited by
// hand, or by another version): the client must not go straight to the
// service as if 不使用代理 had been chosen.
void TestProxySetting::proxyFromFileNeverGoesStraight()
{
    QFETCH(QByteArray, section);
    QTemporaryDir dir;
    QFile cfg(dir.filePath(QStringLiteral("client.cfg")));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write("[config]\nfirst=1\n[Proxy]\n" + section);
    cfg.close();
    UserInfo user;
    ClientSettings sys;
    loadSettings(cfg.fileName(), user, sys, [] {});
    QVERIFY(sys.proxy.mode == ProxySettings::Mode::Http ||
            sys.proxy.mode == ProxySettings::Mode::Socks5);
    transport->setProxy(sys.proxy);
    const auto out = start(post("GetMsg"));
    QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
    QVERIFY2(server->requestsFor("GetMsg").isEmpty(),
             "went straight to the service though client.cfg asks for a proxy");
}

void TestProxySetting::hostBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("host"); // empty: refused
    QTest::addColumn<int>("port");
    QTest::newRow("name") << " proxy.example "
                          << "proxy.example" << 0;
    QTest::newRow("name:port") << "proxy.example:8080"
                               << "proxy.example" << 8080;
    QTest::newRow("socks5h url") << "socks5h://10.0.0.1:1080"
                                 << "10.0.0.1" << 1080;
    QTest::newRow("ipv6 bare") << "fd00::1"
                               << "fd00::1" << 0;
    QTest::newRow("ipv6 bracketed, port") << "[::1]:3128"
                                          << "::1" << 3128;
    QTest::newRow("blank inside") << "proxy example"
                                  << "" << 0;
    QTest::newRow("credentials") << "bob:pw@proxy.example"
                                 << "" << 0;
    QTest::newRow("a path") << "http://proxy.example/pac"
                            << "" << 0;
    QTest::newRow("port out of range") << "proxy.example:70000"
                                       << "" << 0;
    QTest::newRow("not an ipv6 address") << "fd00:::zz"
                                         << "" << 0;
    QTest::newRow("bracket not closed") << "[::1"
                                        << "" << 0;
}

void TestProxySetting::hostBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, host);
    QFETCH(int, port);
    QString gotHost;
    int gotPort = -1;
    QCOMPARE(NetworkProxy::splitHostBox(typed, &gotHost, &gotPort), !host.isEmpty());
    QCOMPARE(gotHost, host);
    QCOMPARE(gotPort, port);
}

QTEST_GUILESS_MAIN(TestProxySetting)
#include "tst_proxy.moc"
