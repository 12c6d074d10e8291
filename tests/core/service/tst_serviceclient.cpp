#include "SimServer.h"
#include "TestSupport.h"
#include "core/service/ServiceRecords.h"
#include "core/service/ServiceClient.h"
#include "core/service/JsonReader.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QtTest>

using sim::Fault;

// The blocking channel against the in-process stand-in service.
class TestCodeClient : public QObject {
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
    std::unique_ptr<TCode> client;
};

void TestCodeClient::init()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start() != 0);
    client = std::make_unique<TCode>();
    client->setMHost(server->baseUrl());
}

void TestCodeClient::cleanup()
{
    client.reset();
    server.reset();
}

void TestCodeClient::commandNames()
{
    QCOMPARE(CodeCmdName(CodeCmdType::AddPubAdj), QStringLiteral("AddPubAdj"));
    QCOMPARE(CodeCmdName(CodeCmdType::CheckLogin), QStringLiteral("CheckLogin"));
    QCOMPARE(CodeCmdName(CodeCmdType::GetUserInfo), QStringLiteral("GetUserInfo"));
    QCOMPARE(CodeCmdName(CodeCmdType::GetProvince), QStringLiteral("GetProvince"));
    QCOMPARE(CodeCmdName(CodeCmdType::PayToUsers), QStringLiteral("PayToUsers"));
    QCOMPARE(int(CodeCmdType::PayToUsers), CodeCmdCount - 1);
    QCOMPARE(int(CodeCmdType::UserRegiste), 44);
}

void TestCodeClient::getUserInfoEmptyBody()
{
    QVERIFY(client->Get(CodeCmdType::GetUserInfo, QString()));
    QCOMPARE(client->PostUrl, server->baseUrl() + "webservice.asmx/GetUserInfo");
    const auto log = server->requestsFor("GetUserInfo");
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].path, QStringLiteral("/webservice.asmx/GetUserInfo"));
    QVERIFY(log[0].body.isEmpty());
    QCOMPARE(client->recvBuf, QStringLiteral(R"({"d":"0"})")); // nobody logged in yet
}

void TestCodeClient::underscoreMethodInUrl()
{
    client->Get(CodeCmdType::Add_AdjPro, RecordToJson(TAddMyProParam{}));
    const auto log = server->requests();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].path, QStringLiteral("/webservice.asmx/Add_AdjPro"));
    // Nobody is logged in, which the stand-in answers with 0.
    QCOMPARE(client->recvBuf, QStringLiteral(R"({"d":0})"));
}

void TestCodeClient::loginCookieGoesBack()
{
    const QString body = QStringLiteral(R"({"name":"demo@1","pwd":"demo123","Sign":"0"})");
    QVERIFY(client->Get(CodeCmdType::CheckLogin, body));
    QCOMPARE(client->recvBuf, QStringLiteral(R"({"d":1})"));
    QVERIFY(client->lastSetCookie.startsWith("ASP.NET_SessionId="));
    QVERIFY(client->lastSetCookie.contains("HttpOnly"));

    QVERIFY(client->Get(CodeCmdType::GetUserInfo, QString()));
    const auto log = server->requestsFor("GetUserInfo");
    QVERIFY(log.last().header("Cookie").startsWith("ASP.NET_SessionId="));
    const auto d = JsonRead::replyD(client->recvBuf);
    QVERIFY(d.has_value());
    const auto info = JsonRead::parseObject(JsonRead::text(*d));
    QVERIFY2(info.has_value(), qPrintable(client->recvBuf));
    QCOMPARE(JsonRead::text(*info, "Money"), QStringLiteral("100.00"));
}

void TestCodeClient::badReplies_data()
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

void TestCodeClient::badReplies()
{
    QFETCH(int, status);
    QFETCH(int, body);
    QFETCH(bool, replyEmpty);
    Fault f;
    f.status = status;
    f.body = Fault::Body(body);
    server->setFault("CheckName", f);

    // The exchange completes (77) even when it failed; only the reply tells.
    QVERIFY(client->Get(CodeCmdType::CheckName, QStringLiteral(R"({"username":"x@1"})")));
    QCOMPARE(client->recvBuf.isEmpty(), replyEmpty);
    if (!replyEmpty)
        QVERIFY(!JsonRead::replyD(client->recvBuf).has_value());

    // The channel serves the next request.
    server->clearFaults();
    QVERIFY(client->Get(CodeCmdType::CheckName, QStringLiteral(R"({"username":"x@1"})")));
    QCOMPARE(client->recvBuf, QStringLiteral(R"({"d":1})"));
}

void TestCodeClient::noHostChosen()
{
    client->setMHost(QString());
    QElapsedTimer t;
    t.start();
    QVERIFY(client->Get(CodeCmdType::GetUserInfo, QString()));
    QVERIFY(client->recvBuf.isEmpty());
    QVERIFY(t.elapsed() < 2000);
}

void TestCodeClient::nestedRequestRefused()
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
        nestedResult = client->FavPro(QStringLiteral("1001"));
        nestedMsg = client->CodeErrMsg;
    });
    const tUserInfo info = client->GetUserInfos();
    QCOMPARE(nestedCalls, 1);
    QVERIFY(!nestedResult);
    QCOMPARE(nestedMsg, DefaultErrText);
    QVERIFY(server->requestsFor("CollePro").isEmpty());
    // The outer request still ends with its own reply.
    QCOMPARE(server->requestsFor("GetUserInfo").size(), 1);
    QVERIFY(!client->isWaiting());
    QVERIFY(!client->recvBuf.isEmpty());
    Q_UNUSED(info);
}

void TestCodeClient::cancelThenSecondOperation()
{
    Fault slow;
    slow.delayMs = 600;
    slow.times = 1;
    server->setFault("CheckLogin", slow);

    // Cancel the first wait as soon as it shows.
    auto cancel = connect(client.get(), &TCode::waitStarted, client.get(), [this] {
        QTimer::singleShot(50, client.get(), [this] { client->cancelWait(); });
    });
    QVERIFY(!client->Get(CodeCmdType::CheckLogin,
                         QStringLiteral(R"({"name":"demo@1","pwd":"demo123","Sign":"0"})")));
    disconnect(cancel);
    QVERIFY(client->recvBuf.isEmpty());

    // The second one is slower than the first's late reply would be: that
    // reply must neither end this wait nor be read as its reply.
    Fault slower;
    slower.delayMs = 1200;
    slower.times = 1;
    server->setFault("CheckName", slower);
    QElapsedTimer t;
    t.start();
    QVERIFY(client->Get(CodeCmdType::CheckName, QStringLiteral(R"({"username":"demo@1"})")));
    QVERIFY2(t.elapsed() >= 1100, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(client->recvBuf, QStringLiteral(R"({"d":0})"));
}

void TestCodeClient::captchaTicket()
{
    QSet<int> tickets;
    for (int i = 0; i < 6; ++i) {
        QBuffer *img = client->GetVaildCode();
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

void TestCodeClient::captchaStaleBuffer()
{
    QBuffer *first = client->GetVaildCode();
    QVERIFY(first);
    const QByteArray firstImage = first->data();

    // A failed fetch still hands back the earlier image.
    Fault fail;
    fail.status = 500;
    fail.times = 1;
    server->setFault("imgChar.ashx", fail);
    QBuffer *again = client->GetVaildCode();
    QVERIFY(again);
    QCOMPARE(again->data(), firstImage);
    QCOMPARE(again->pos(), 0);

    // A new image replaces the old one whole: nothing of a longer earlier
    // image is left behind it.
    client->GetBuf->buffer() = QByteArray(64 * 1024, 'Z');
    QBuffer *fresh = client->GetVaildCode();
    QVERIFY(fresh);
    QVERIFY(fresh->data().size() < 8 * 1024);
    QVERIFY(!fresh->data().contains("ZZZZ"));
    QImage image;
    QVERIFY(image.loadFromData(fresh->data(), "GIF"));

    // No image at all: none is returned.
    TCode other;
    other.setMHost(QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort()));
    QVERIFY(other.GetVaildCode() == nullptr);
}

void TestCodeClient::connectTimeout()
{
    BlackholeListener hole;
    QVERIFY(hole.ok());
    client->setMHost(QStringLiteral("http://127.0.0.1:%1/").arg(hole.port()));
    QElapsedTimer t;
    t.start();
    QVERIFY(client->Get(CodeCmdType::GetUserInfo, QString()));
    const qint64 ms = t.elapsed();
    QVERIFY(client->recvBuf.isEmpty());
    QVERIFY2(ms >= 4800 && ms < 7000, qPrintable(QStringLiteral("gave up after %1 ms").arg(ms)));

    // And the channel works again afterwards.
    client->setMHost(server->baseUrl());
    QVERIFY(client->Get(CodeCmdType::GetUserInfo, QString()));
    QCOMPARE(client->recvBuf, QStringLiteral(R"({"d":"0"})"));
}

QTEST_GUILESS_MAIN(TestCodeClient)
#include "tst_serviceclient.moc"
