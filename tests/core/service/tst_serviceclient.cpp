#include "SimServer.h"
#include "TestSupport.h"
#include "core/service/JsonReader.h"
#include "core/service/ServiceClient.h"
#include "core/service/ServiceRecords.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QtTest>

using sim::Fault;

// The blocking channel against the in-process stand-in service.
class TestServiceClient : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commandNames();
    void getUserInfoEmptyBody();
    void underscoreMethodInUrl();
    void loginCookieGoesBack();
    void badReplies_data();
    void badReplies();
    void noHostChosen();
    void cancelThenSecondOperation();
    void nestedRequestRefused();
    void captchaTicket();
    void captchaStaleBuffer();
    void connectTimeout();

private:
    std::unique_ptr<sim::SimServer> server;
    std::unique_ptr<ServiceClient> client;
};

void TestServiceClient::init()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start() != 0);
    client = std::make_unique<ServiceClient>();
    client->setHost(server->baseUrl());
}

void TestServiceClient::cleanup()
{
    client.reset();
    server.reset();
}

void TestServiceClient::commandNames()
{
    QCOMPARE(serviceMethodName(CodeCmdType::AddPubAdj), QStringLiteral("AddPubAdj"));
    QCOMPARE(serviceMethodName(CodeCmdType::CheckLogin), QStringLiteral("CheckLogin"));
    QCOMPARE(serviceMethodName(CodeCmdType::GetUserInfo), QStringLiteral("GetUserInfo"));
    QCOMPARE(serviceMethodName(CodeCmdType::GetProvince), QStringLiteral("GetProvince"));
    QCOMPARE(serviceMethodName(CodeCmdType::PayToUsers), QStringLiteral("PayToUsers"));
    QCOMPARE(int(CodeCmdType::PayToUsers), CodeCmdCount - 1);
    QCOMPARE(int(CodeCmdType::UserRegiste), 44);
}

void TestServiceClient::getUserInfoEmptyBody()
{
    QVERIFY(client->request(CodeCmdType::GetUserInfo, QString()));
    QCOMPARE(client->postUrl, server->baseUrl() + "webservice.asmx/GetUserInfo");
    const auto log = server->requestsFor("GetUserInfo");
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].path, QStringLiteral("/webservice.asmx/GetUserInfo"));
    QVERIFY(log[0].body.isEmpty());
    QCOMPARE(client->replyText, QStringLiteral(R"({"d":"0"})")); // nobody logged in yet
}

void TestServiceClient::underscoreMethodInUrl()
{
    client->request(CodeCmdType::Add_AdjPro, recordToJson(IntegrationProjectParams{}));
    const auto log = server->requests();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].path, QStringLiteral("/webservice.asmx/Add_AdjPro"));
    // Nobody is logged in, which the stand-in answers with 0.
    QCOMPARE(client->replyText, QStringLiteral(R"({"d":0})"));
}

void TestServiceClient::loginCookieGoesBack()
{
    const QString body = QStringLiteral(R"({"name":"demo@1","pwd":"demo123","Sign":"0"})");
    QVERIFY(client->request(CodeCmdType::CheckLogin, body));
    QCOMPARE(client->replyText, QStringLiteral(R"({"d":1})"));
    QVERIFY(client->lastSetCookie.startsWith("ASP.NET_SessionId="));
    QVERIFY(client->lastSetCookie.contains("HttpOnly"));

    QVERIFY(client->request(CodeCmdType::GetUserInfo, QString()));
    const auto log = server->requestsFor("GetUserInfo");
    QVERIFY(log.last().header("Cookie").startsWith("ASP.NET_SessionId="));
    const auto d = JsonReader::replyD(client->replyText);
    QVERIFY(d.has_value());
    const auto info = JsonReader::parseObject(JsonReader::text(*d));
    QVERIFY2(info.has_value(), qPrintable(client->replyText));
    QCOMPARE(JsonReader::text(*info, "Money"), QStringLiteral("100.00"));
}

void TestServiceClient::badReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("body");
    QTest::addColumn<bool>("replyEmpty");

    QTest::newRow("http 500") << 500 << int(Fault::Body::Normal) << true;
    QTest::newRow("http 404") << 404 << int(Fault::Body::Normal) << true;
    QTest::newRow("empty") << 0 << int(Fault::Body::Empty) << true;
    QTest::newRow("truncated") << 0 << int(Fault::Body::Truncated) << true;
    QTest::newRow("dropped") << 0 << int(Fault::Body::Drop) << true;
    QTest::newRow("oversized") << 0 << int(Fault::Body::Oversized) << true;
    QTest::newRow("non-json") << 0 << int(Fault::Body::NonJson) << false;
}

void TestServiceClient::badReplies()
{
    QFETCH(int, status);
    QFETCH(int, body);
    QFETCH(bool, replyEmpty);
    Fault f;
    f.status = status;
    f.body = Fault::Body(body);
    server->setFault("CheckName", f);

    // The exchange completes (77) even when it failed; only the reply tells.
    QVERIFY(client->request(CodeCmdType::CheckName, QStringLiteral(R"({"username":"x@1"})")));
    QCOMPARE(client->replyText.isEmpty(), replyEmpty);
    if (!replyEmpty)
        QVERIFY(!JsonReader::replyD(client->replyText).has_value());

    // The channel serves the next request.
    server->clearFaults();
    QVERIFY(client->request(CodeCmdType::CheckName, QStringLiteral(R"({"username":"x@1"})")));
    QCOMPARE(client->replyText, QStringLiteral(R"({"d":1})"));
}

void TestServiceClient::noHostChosen()
{
    client->setHost(QString());
    QElapsedTimer t;
    t.start();
    QVERIFY(client->request(CodeCmdType::GetUserInfo, QString()));
    QVERIFY(client->replyText.isEmpty());
    QVERIFY(t.elapsed() < 2000);
}

void TestServiceClient::nestedRequestRefused()
{
    // Something run by the wait's event loop (a timer, a click) asks for a
    // second blocking request while the first one waits.
    Fault slow;
    slow.delayMs = 300;
    server->setFault("GetUserInfo", slow);
    bool nestedResult = true;
    int nestedCalls = 0;
    QString nestedMsg;
    QTimer::singleShot(50, client.get(), [&] {
        ++nestedCalls;
        nestedResult = client->addFavoriteProject(QStringLiteral("1001"));
        nestedMsg = client->errorMessage;
    });
    const UserInfo info = client->fetchUserInfo();
    QCOMPARE(nestedCalls, 1);
    QVERIFY(!nestedResult);
    QCOMPARE(nestedMsg, DefaultErrText);
    QVERIFY(server->requestsFor("CollePro").isEmpty());
    // The outer request still ends with its own reply.
    QCOMPARE(server->requestsFor("GetUserInfo").size(), 1);
    QVERIFY(!client->isWaiting());
    QVERIFY(!client->replyText.isEmpty());
    Q_UNUSED(info);
}

void TestServiceClient::cancelThenSecondOperation()
{
    Fault slow;
    slow.delayMs = 600;
    slow.times = 1;
    server->setFault("CheckLogin", slow);

    // Cancel the first wait as soon as it shows.
    auto cancel = connect(client.get(), &ServiceClient::waitStarted, client.get(), [this] {
        QTimer::singleShot(50, client.get(), [this] { client->cancelWait(); });
    });
    QVERIFY(!client->request(CodeCmdType::CheckLogin,
                             QStringLiteral(R"({"name":"demo@1","pwd":"demo123","Sign":"0"})")));
    disconnect(cancel);
    QVERIFY(client->replyText.isEmpty());

    // The second one is slower than the first's late reply would be: that
    // reply must neither end this wait nor be read as its reply.
    Fault slower;
    slower.delayMs = 1200;
    slower.times = 1;
    server->setFault("CheckName", slower);
    QElapsedTimer t;
    t.start();
    QVERIFY(client->request(CodeCmdType::CheckName, QStringLiteral(R"({"username":"demo@1"})")));
    QVERIFY2(t.elapsed() >= 1100, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(client->replyText, QStringLiteral(R"({"d":0})"));
}

void TestServiceClient::captchaTicket()
{
    QSet<int> tickets;
    for (int i = 0; i < 6; ++i) {
        QBuffer *img = client->fetchCaptcha();
        QVERIFY(img != nullptr);
        const auto log = server->requestsFor("imgChar.ashx");
        QCOMPARE(log.size(), i + 1);
        QCOMPARE(log.last().path, QStringLiteral("/ashx/imgChar.ashx"));
        const QString q = log.last().query;
        QVERIFY2(q.startsWith("t="), qPrintable(q));
        const int t = q.mid(2).toInt();
        QVERIFY(t >= 1 && t <= 999);
        QCOMPARE(t, client->lastCaptchaTicket());
        tickets.insert(t);
        QImage image;
        QVERIFY(image.loadFromData(img->data(), "GIF"));
    }
    QVERIFY2(tickets.size() >= 2, "the ticket is drawn afresh for each fetch");
}

void TestServiceClient::captchaStaleBuffer()
{
    QBuffer *first = client->fetchCaptcha();
    QVERIFY(first);
    const QByteArray firstImage = first->data();

    // A failed fetch still hands back the earlier image.
    Fault fail;
    fail.status = 500;
    fail.times = 1;
    server->setFault("imgChar.ashx", fail);
    QBuffer *again = client->fetchCaptcha();
    QVERIFY(again);
    QCOMPARE(again->data(), firstImage);
    QCOMPARE(again->pos(), 0);

    // A new image replaces the old one whole: nothing of a longer earlier
    // image is left behind it.
    client->downloadBuffer->buffer() = QByteArray(64 * 1024, 'Z');
    QBuffer *fresh = client->fetchCaptcha();
    QVERIFY(fresh);
    QVERIFY(fresh->data().size() < 8 * 1024);
    QVERIFY(!fresh->data().contains("ZZZZ"));
    QImage image;
    QVERIFY(image.loadFromData(fresh->data(), "GIF"));

    // No image at all: none is returned.
    ServiceClient other;
    other.setHost(QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort()));
    QVERIFY(other.fetchCaptcha() == nullptr);
}

void TestServiceClient::connectTimeout()
{
    BlackholeListener hole;
    QVERIFY(hole.ok());
    client->setHost(QStringLiteral("http://127.0.0.1:%1/").arg(hole.port()));
    QElapsedTimer t;
    t.start();
    QVERIFY(client->request(CodeCmdType::GetUserInfo, QString()));
    const qint64 ms = t.elapsed();
    QVERIFY(client->replyText.isEmpty());
    QVERIFY2(ms >= 4800 && ms < 7000, qPrintable(QStringLiteral("gave up after %1 ms").arg(ms)));

    // And the channel works again afterwards.
    client->setHost(server->baseUrl());
    QVERIFY(client->request(CodeCmdType::GetUserInfo, QString()));
    QCOMPARE(client->replyText, QStringLiteral(R"({"d":"0"})"));
}

QTEST_GUILESS_MAIN(TestServiceClient)
#include "tst_serviceclient.moc"
