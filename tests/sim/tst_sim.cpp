/*
 * Runs a sim::SimServer inside the test process and talks to it over real HTTP, comparing status
 * codes, reply bodies and cookies with fixed expected values. Requests to that server go through
 * post() or get(), both of which end in finish(), where the test waits for the reply and copies it
 * into an Answer. The network manager's cookie jar carries the session from one request to the
 * next, so the order of calls within a test matters. Some tests work below HTTP, on the database,
 * the captcha picture or the fault text, and the last one starts the simulator as a separate
 * program.
 */
#include "FaultOption.h"
#include "GifWriter.h"
#include "SimServer.h"
#include "TestSupport.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The stand-in service as a plain HTTP client sees it.
class TestSim : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void checkFile();
    void methodPathsAndErrors_data();
    void methodPathsAndErrors();
    void loginSetsSessionCookie();
    void registrationNeedsTheCaptcha();
    void recovery_data();
    void recovery();
    void captchaIsAGif();
    void stateSurvivesRestart();
    void hostsOfOneServiceShareSessions();
    void faultOptions_data();
    void faultOptions();
    void commandLineFaults();

private:
    // A copy of what the tests look at in a reply, so that the reply itself can be disposed of. A
    // status of 0 means that no HTTP status came back, as after a timeout or a dropped connection.
    struct Answer {
        int status = 0;
        QByteArray body;
        QByteArray setCookie;
    };
    Answer post(const QString &path, const QByteArray &body);
    Answer get(const QString &path);
    Answer finish(QNetworkReply *r);

    std::unique_ptr<sim::SimServer> server;
    std::unique_ptr<QNetworkAccessManager> nam;
};

// Qt Test runs this before each test function and again before each data row, so every row starts
// with its own server and an empty cookie jar. A failed start ends the row here, before a request
// is made.
void TestSim::init()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start());
    nam = std::make_unique<QNetworkAccessManager>();
}

void TestSim::cleanup()
{
    // The client goes before the server, so its replies and open connections are gone by the time
    // the server is destroyed.
    nam.reset();
    server.reset();
}

// Blocks the test, not the event loop: spy.wait() keeps events running until finished is emitted
// or five seconds pass. A timeout is not reported here; it shows up in the caller as a status of
// 0. The reply must not be used after this call, since it is handed to deleteLater().
TestSim::Answer TestSim::finish(QNetworkReply *r)
{
    QSignalSpy spy(r, &QNetworkReply::finished);
    if (!r->isFinished())
        spy.wait(5000);
    Answer a;
    a.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = r->readAll();
    // Empty when the reply has no such header, which the tests use to tell a new session from a
    // continued one. The network manager has stored the cookie in its jar by itself; this copy is
    // for checking.
    a.setCookie = r->rawHeader("Set-Cookie");
    r->deleteLater();
    return a;
}

TestSim::Answer TestSim::post(const QString &path, const QByteArray &body)
{
    // The base address ends in a slash, so paths are written without a leading one.
    QNetworkRequest req(QUrl(server->baseUrl() + path));
    // Without an explicit content type Qt warns and labels the body as a web form.
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json;charset=utf-8");
    return finish(nam->post(req, body));
}

TestSim::Answer TestSim::get(const QString &path)
{
    return finish(nam->get(QNetworkRequest(QUrl(server->baseUrl() + path))));
}

void TestSim::checkFile()
{
    const Answer a = get("check.txt");
    QCOMPARE(a.status, 200);
    QVERIFY(a.body.startsWith("OK"));
}

void TestSim::methodPathsAndErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("lower case") << "webservice.asmx/CheckName" << 200 << QByteArray(R"({"d":0})");
    QTest::newRow("capitals") << "WebService.asmx/CheckName" << 200 << QByteArray(R"({"d":0})");
    QTest::newRow("unknown method") << "webservice.asmx/NoSuchMethod" << 500 << QByteArray();
    QTest::newRow("unknown path") << "nothing/here" << 404 << QByteArray();
}

// Leniency matters for the "capitals" row: in strict mode CheckName is refused with 500 on the
// WebService.asmx path. The unknown method gets 500 and the unknown path 404 even with strict mode
// off.
void TestSim::methodPathsAndErrors()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // The forgiving stand-in; the strict one has its own test.
    server->setStrict(false);
    const Answer a = post(path, R"({"username":"demo@1"})");
    QCOMPARE(a.status, status);
    // An empty expected body means that the row checks the status alone.
    if (!body.isEmpty())
        QCOMPARE(a.body, body);
}

void TestSim::loginSetsSessionCookie()
{
    Answer a =
        post("webservice.asmx/CheckLogin", R"({"name":"demo@1","pwd":"demo123","Sign":"0"})");
    QCOMPARE(a.body, QByteArray(R"({"d":1})"));
    QVERIFY2(a.setCookie.startsWith("ASP.NET_SessionId="), a.setCookie.constData());

    // The jar sends it back: the account figures are now readable.
    a = post("webservice.asmx/GetUserInfo", "");
    // The value of "d" is itself JSON packed into a string, so its inner quotes arrive with
    // backslashes. The raw literal in the next check looks for exactly those characters.
    QVERIFY2(a.body.contains("Money"), a.body.constData());
    QVERIFY(a.body.contains(R"(\"Type\":1)"));

    // This request already carries the session cookie from the first login, so besides the refusal
    // the test expects no second cookie.
    a = post("webservice.asmx/CheckLogin", R"({"name":"demo@1","pwd":"bad","Sign":"0"})");
    QCOMPARE(a.body, QByteArray(R"({"d":0})"));
    QVERIFY(a.setCookie.isEmpty());
}

void TestSim::registrationNeedsTheCaptcha()
{
    // The text is a template: each use copies it and puts a code in place of %1. The copy is
    // needed because replace() changes the array it is called on.
    const QByteArray reg =
        R"({"usertype":"0","username":"neo@1","pwd":"p1","safepwd":"s1",)"
        R"("email":"neo@example.com","qq":"","phone":"","regcode":"%1","puid":""})";
    // No captcha shown to this visitor yet.
    QCOMPARE(post("webservice.asmx/UserRegiste", QByteArray(reg).replace("%1", "1234")).body,
             QByteArray(R"({"d":-4})"));

    const Answer img = get("ashx/imgChar.ashx?t=5");
    QVERIFY(img.setCookie.startsWith("ASP.NET_SessionId="));
    // "ASP.NET_SessionId=" is 18 characters long, so the id starts at offset 18 and runs up to the
    // first semicolon. For "ASP.NET_SessionId=abc; path=/" the semicolon is at 21 and mid(18, 3)
    // gives "abc".
    const QString sid = QString::fromLatin1(img.setCookie.mid(18, img.setCookie.indexOf(';') - 18));
    const QString code = server->sessionCaptcha(sid);
    QCOMPARE(code.size(), 4);

    QCOMPARE(post("webservice.asmx/UserRegiste", QByteArray(reg).replace("%1", "0000")).body,
             QByteArray(R"({"d":-4})"));
    get("ashx/imgChar.ashx?t=6");
    // The session id is still the one from the first picture, because the jar sent the cookie
    // along with the second request. The code is read again since a new picture has been asked
    // for.
    const QString code2 = server->sessionCaptcha(sid);
    QCOMPARE(
        post("webservice.asmx/UserRegiste", QByteArray(reg).replace("%1", code2.toLatin1())).body,
        QByteArray(R"({"d":1})"));
    // 0 is also what CheckName answers for the existing demo@1, so the new name now counts as
    // taken. The login after it shows that the stored password works.
    QCOMPARE(post("webservice.asmx/CheckName", R"({"username":"neo@1"})").body,
             QByteArray(R"({"d":0})"));
    QCOMPARE(post("webservice.asmx/CheckLogin", R"({"name":"neo@1","pwd":"p1","Sign":"0"})").body,
             QByteArray(R"({"d":1})"));
}

void TestSim::recovery_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("unknown user") << QByteArray(R"({"UName":"ghost@1","EMail":"a@b.c"})")
                                  << QByteArray(R"({"d":"0"})");
    QTest::newRow("wrong mail") << QByteArray(R"({"UName":"demo@1","EMail":"x@y.z"})")
                                << QByteArray(R"({"d":"1"})");
    // The address is sent in capitals and comes back in small letters, so the comparison ignores
    // case and the reply is not an echo of the request.
    QTest::newRow("mailed") << QByteArray(R"({"UName":"demo@1","EMail":"DEMO@example.com"})")
                            << QByteArray(R"({"d":"demo@example.com"})");
}

void TestSim::recovery()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, reply);
    QCOMPARE(post("WebService.asmx/SendEmail", body).body, reply);
}

void TestSim::captchaIsAGif()
{
    const QByteArray gif = sim::captchaGif("4821", 7);
    QVERIFY(gif.startsWith("GIF89a"));
    QImage img;
    QVERIFY(img.loadFromData(gif, "GIF"));
    // Four digits of 18 pixels plus 8 give a width of 80; the height is 21 plus 8, or 29. A change
    // to the digit size or the margin in the drawing code has to be matched here.
    QCOMPARE(img.width(), 8 + 4 * 18);
    QCOMPARE(img.height(), 8 + 21);
    // Digits are drawn in the dark colour, and there is some of it.
    int dark = 0;
    // Each comparison adds 0 or 1, so the sum is the number of pixels with a grey value below 80,
    // out of 80 * 29 = 2320.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            dark += qGray(img.pixel(x, y)) < 80;
    QVERIFY2(dark > 100, qPrintable(QString::number(dark)));
}

void TestSim::stateSurvivesRestart()
{
    QTemporaryDir dir;
    int seededUsers = 0;
    {
        // The inner block ends the first server before the second opens the same directory, which
        // stands for a restart. Neither is started, as the database can be used without listening.
        sim::SimServer first(dir.path());
        first.db().exec("UPDATE users SET money = 42.5 WHERE name = 'demo@1'");
        seededUsers = first.db().value("SELECT COUNT(*) FROM users").toInt();
    }
    sim::SimServer second(dir.path());
    QCOMPARE(second.db().value("SELECT money FROM users WHERE name = 'demo@1'").toDouble(), 42.5);
    QCOMPARE(second.db().value("SELECT COUNT(*) FROM users").toInt(), seededUsers); // seeded once
}

void TestSim::hostsOfOneServiceShareSessions()
{
    QTemporaryDir dir;
    // All three use one directory and therefore one state. Locals are destroyed in reverse order,
    // so the second server goes before the first, whose sessions it shares, and the directory goes
    // last.
    sim::SimServer first(dir.path()), second(dir.path()), apart(dir.path());
    second.shareSessionsWith(first);
    QVERIFY(first.start() && second.start() && apart.start());
    // The jar keeps cookies by host name, not port: each host gets the same one.
    auto call = [this](const sim::SimServer &host, const char *method, const QByteArray &body) {
        QNetworkRequest req(QUrl(host.baseUrl() + "webservice.asmx/" + method));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json;charset=utf-8");
        return finish(nam->post(req, body)).body;
    };
    QCOMPARE(call(first, "CheckLogin", R"({"name":"demo@1","pwd":"demo123","Sign":"0"})"),
             QByteArray(R"({"d":1})"));
    first.db().exec("UPDATE users SET money = 42.5 WHERE name = 'demo@1'");

    // The login and the change of money both went through the first server. The second needs the
    // shared session to know the visitor and the shared state to show 42.5, written with two
    // decimals as 42.50.
    const QByteArray info = call(second, "GetUserInfo", "");
    QVERIFY2(info.contains(R"(\"Money\":\"42.50\")"), info.constData());
    // One that does not share them knows the state, not the visitor.
    QCOMPARE(call(apart, "GetUserInfo", ""), QByteArray(R"({"d":"0"})"));
}

void TestSim::faultOptions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("method"); // empty: refused
    QTest::addColumn<int>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("described"); // what describe writes back
    using B = sim::Fault::Body;
    QTest::newRow("status") << "GetMsg=status:500"
                            << "GetMsg" << int(B::Normal) << 500 << 0 << -1 << "GetMsg=status:500";
    // Input is taken in any case and order, while describe() writes small letters with the body
    // first, then the delay, then the times. Parts not given keep their defaults: status 0, delay
    // 0 and times -1, as the other accepted rows show.
    QTest::newRow("body, delay, times, any case")
        << "PayToUsers=Delay:3000,DROP,times:2"
        << "PayToUsers" << int(B::Drop) << 0 << 3000 << 2 << "PayToUsers=drop,delay:3000,times:2";
    QTest::newRow("every body") << "check.txt=dropnext"
                                << "check.txt" << int(B::DropNextOnConnection) << 0 << 0 << -1
                                << "check.txt=dropnext";
    QTest::newRow("json cut") << "GetUserInfo=truncatedjson"
                              << "GetUserInfo" << int(B::TruncatedJson) << 0 << 0 << -1
                              << "GetUserInfo=truncatedjson";
    // From here on the rows are refused. Their zeros only fill the columns, because the test
    // returns before comparing them.
    QTest::newRow("no method") << "=drop"
                               << "" << 0 << 0 << 0 << 0 << "";
    QTest::newRow("no kind") << "GetMsg="
                             << "" << 0 << 0 << 0 << 0 << "";
    QTest::newRow("no equals") << "GetMsg"
                               << "" << 0 << 0 << 0 << 0 << "";
    QTest::newRow("unknown kind") << "GetMsg=slow"
                                  << "" << 0 << 0 << 0 << 0 << "";
    QTest::newRow("status out of range") << "GetMsg=status:99"
                                         << "" << 0 << 0 << 0 << 0 << "";
    QTest::newRow("negative delay") << "GetMsg=delay:-5"
                                    << "" << 0 << 0 << 0 << 0 << "";
    QTest::newRow("zero times") << "GetMsg=drop,times:0"
                                << "" << 0 << 0 << 0 << 0 << "";
    QTest::newRow("delay not a number") << "GetMsg=delay:x"
                                        << "" << 0 << 0 << 0 << 0 << "";
}

// The text form of a fault, as corvena-sim --fault reads it and the chaos
// road prints it.
void TestSim::faultOptions()
{
    QFETCH(QString, text);
    QFETCH(QString, method);
    const sim::FaultOption option = sim::FaultOption::parse(text);
    if (method.isEmpty()) {
        QVERIFY2(!option.ok(), "a bad fault text was taken");
        return;
    }
    QVERIFY2(option.ok(), qPrintable(option.error));
    QCOMPARE(option.method, method);
    // QTEST compares with the column of that name and needs the same type on both sides, hence the
    // cast of the enum to the column's int.
    QTEST(int(option.fault.body), "body");
    QTEST(option.fault.status, "status");
    QTEST(option.fault.delayMs, "delay");
    QTEST(option.fault.times, "times");
    const QString described = sim::FaultOption::describe(option.method, option.fault);
    QTEST(described, "described");
    // What describe writes reads back as the same fault.
    const sim::FaultOption again = sim::FaultOption::parse(described);
    QVERIFY(again.ok());
    QCOMPARE(int(again.fault.body), int(option.fault.body));
    QCOMPARE(again.fault.times, option.fault.times);
}

// corvena-sim --fault: the fault given meets the requests it names, as many
// times as it says; a bad one stops the program with exit code 2.
void TestSim::commandLineFaults()
{
    // The unknown kind must end the program on its own; the error text has to name the offending
    // word so that the user can find it.
    QProcess bad;
    bad.start(QStringLiteral(CORVENA_SIM),
              {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--fault"),
               QStringLiteral("GetMsg=slow")});
    QVERIFY(bad.waitForFinished(10000));
    QCOMPARE(bad.exitCode(), 2);
    QVERIFY(bad.readAllStandardError().contains("slow"));

    // The port is chosen beforehand because the test builds the address itself and does not read
    // it from the program.
    const quint16 port = refusedPort();
    QProcess sim;
    sim.start(QStringLiteral(CORVENA_SIM),
              {QStringLiteral("--port"), QString::number(port), QStringLiteral("--fault"),
               QStringLiteral("check.txt=status:503,times:1"), QStringLiteral("--fault"),
               QStringLiteral("imgChar.ashx=nonjson")});
    QVERIFY(sim.waitForStarted());
    // Waits for the line of the fault given last. By then the line of the first fault must have
    // been printed too, so one read serves both checks.
    const QByteArray said = readOutputUntil(sim, "imgChar.ashx=nonjson\n");
    QVERIFY2(said.contains("imgChar.ashx=nonjson\n"), said.constData());
    QVERIFY2(said.contains("fault: check.txt=status:503,times:1"), said.constData());
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    auto fetch = [this, &base](const QString &path) {
        return finish(nam->get(QNetworkRequest(QUrl(base + path))));
    };
    // With times:1 the first request uses up the fault and the second gets the ordinary file.
    QCOMPARE(fetch(QStringLiteral("check.txt")).status, 503);
    const Answer second = fetch(QStringLiteral("check.txt"));
    QCOMPARE(second.status, 200);
    QVERIFY(second.body.startsWith("OK"));
    // This fault has no times part, so it is still in force on the second request. Its name has no
    // directory or query, yet it matches the full captcha path.
    QVERIFY(fetch(QStringLiteral("ashx/imgChar.ashx?t=1")).body.contains("<html"));
    QVERIFY(fetch(QStringLiteral("ashx/imgChar.ashx?t=2")).body.contains("<html"));
    sim.kill();
    sim.waitForFinished();
}

// A core application is enough: it supplies the event loop for the network, and QImage needs no
// display.
QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
