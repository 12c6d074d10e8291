/*
 * Sends the same requests to a SimServer in strict and in lenient mode and compares the status and
 * the list of logged violations. Most tests share the server made in init(), and send() turns a
 * verb, path and body into an Answer while the cookie jar keeps the session between calls. The
 * data functions hold the protocol's cases as tables, and a separate test checks that the served
 * methods and the declared contracts are the same set. The last test repeats a selection against
 * the simulator as its own process, where the log is read from standard error.
 */
#include "MethodContract.h"
#include "SimDb.h"
#include "SimServer.h"
#include "TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QProcess>
#include <QtTest>

// Lets the enum be stored in a QVariant, which addColumn and QFETCH rely on. It has to stand
// outside any namespace and before the first use.
Q_DECLARE_METATYPE(sim::SimServer::NotLoggedInForm)

// The stand-in as a strict judge of the protocol: what strays from it is
// answered with HTTP 500 and a log line, the ways a service says "not
// logged in", and an account frozen while it is logged in.
class TestSimStrict : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void requests_data();
    void requests();
    void everyMethodHasItsContract();
    void notLoggedInForms_data();
    void notLoggedInForms();
    void frozenDuringSession();
    void commandLine();

private:
    // A status of 0 means that no HTTP status arrived in time.
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    // `base`: the service's address, this test's stand-in when empty.
    Answer send(const QByteArray &verb, const QString &path, const QByteArray &body,
                const QString &base = {});
    bool logIn();

    std::unique_ptr<sim::SimServer> server;
    std::unique_ptr<QNetworkAccessManager> nam;
};

// Runs before every data row as well, so the violation list, the chosen refusal form and the
// cookies of one row cannot reach the next.
void TestSimStrict::init()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start());
    nam = std::make_unique<QNetworkAccessManager>();
}

void TestSimStrict::cleanup()
{
    // The client is destroyed first, so no reply or connection of its own is left when the server
    // goes.
    nam.reset();
    server.reset();
}

// Any verb other than "GET" is sent as a POST, and for GET the body is ignored. The call waits up
// to five seconds with the event loop running and does not report a timeout itself. The address
// must end in a slash, since the path is simply appended.
TestSimStrict::Answer TestSimStrict::send(const QByteArray &verb, const QString &path,
                                          const QByteArray &body, const QString &base)
{
    QNetworkRequest req(QUrl((base.isEmpty() ? server->baseUrl() : base) + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json;charset=utf-8");
    QNetworkReply *r = verb == "GET" ? nam->get(req) : nam->post(req, body);
    QSignalSpy spy(r, &QNetworkReply::finished);
    if (!r->isFinished())
        spy.wait(5000);
    Answer a{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll()};
    r->deleteLater();
    return a;
}

// Logs in to this test's own server and leaves the session cookie in the jar, so later send()
// calls act as demo@1. The body must match exactly; a timeout or a refusal both give false.
bool TestSimStrict::logIn()
{
    return send("POST", "webservice.asmx/CheckLogin",
                R"({"name":"demo@1","pwd":"demo123","Sign":"0"})")
               .body == R"({"d":1})";
}

void TestSimStrict::requests_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // What the strict stand-in logs; empty: the request keeps the protocol.
    QTest::addColumn<QString>("logged");
    // The status without the strict mode.
    QTest::addColumn<int>("lenientStatus");

    // The first group keeps the protocol and must pass in both modes. It also fixes which spelling
    // of the path goes with which method: CheckName uses webservice.asmx and GetMsg uses
    // WebService.asmx, while CheckLogin is accepted on WebService.asmx here and on webservice.asmx
    // in logIn().
    QTest::newRow("right body") << QByteArray("POST") << "webservice.asmx/CheckName"
                                << QByteArray(R"({"username":"neo@1"})") << "" << 200;
    QTest::newRow("no body where none is sent")
        << QByteArray("POST") << "webservice.asmx/GetUserInfo" << QByteArray() << "" << 200;
    QTest::newRow("task method on the background path")
        << QByteArray("POST") << "WebService.asmx/GetMsg"
        << QByteArray(R"({"o":"1","pid":"1001","mobienum":"13800000000"})") << "" << 200;
    QTest::newRow("login from the background")
        << QByteArray("POST") << "WebService.asmx/CheckLogin"
        << QByteArray(R"({"name":"demo@1","pwd":"x","Sign":"0"})") << "" << 200;
    QTest::newRow("captcha") << QByteArray("GET") << "ashx/imgChar.ashx?t=3" << QByteArray() << ""
                             << 200;
    QTest::newRow("notice page") << QByteArray("GET") << "info/client.html" << QByteArray() << ""
                                 << 200;

    // In this group the path or name differs from the protocol in letter case alone. The expected
    // text leaves out the "strict: " prefix, which requests() adds.
    QTest::newRow("path in capitals")
        << QByteArray("POST") << "WEBSERVICE.ASMX/CheckName"
        << QByteArray(R"({"username":"neo@1"})")
        << R"(CheckName: path "/WEBSERVICE.ASMX/CheckName" is not /webservice.asmx/CheckName)"
        << 200;
    QTest::newRow("blocking method on the background path")
        << QByteArray("POST") << "WebService.asmx/CheckName"
        << QByteArray(R"({"username":"neo@1"})")
        << R"(CheckName: path "/WebService.asmx/CheckName" is not /webservice.asmx/CheckName)"
        << 200;
    QTest::newRow("task method on the blocking path")
        << QByteArray("POST") << "webservice.asmx/GetSendSmsStat"
        << QByteArray(R"({"pid":"1005","mob":"13800000000"})")
        << R"(GetSendSmsStat: path "/webservice.asmx/GetSendSmsStat" is not /WebService.asmx/GetSendSmsStat)"
        << 200;
    // The one row that fails in both modes: lenient mode forgives the case of the path, not that
    // of the method name.
    QTest::newRow("method name in another case")
        << QByteArray("POST") << "webservice.asmx/checkname"
        << QByteArray(R"({"username":"neo@1"})") << "checkname: the protocol has no such method"
        << 500;
    // The message quotes the path without its query, so "?t=3" does not appear in it.
    QTest::newRow("captcha path in another case")
        << QByteArray("GET") << "ashx/imgchar.ashx?t=3" << QByteArray()
        << R"(imgchar.ashx: path "/ashx/imgchar.ashx" is not /ashx/imgChar.ashx)" << 200;
    QTest::newRow("notice path in another case")
        << QByteArray("GET") << "Info/client.html" << QByteArray()
        << R"(client.html: path "/Info/client.html" is not /info/client.html)" << 200;

    // From here on the path is right and the body is wrong. Here "way" is left out of an otherwise
    // complete rental request.
    QTest::newRow("member missing")
        << QByteArray("POST") << "webservice.asmx/GetMobileNum"
        << QByteArray(R"({"o":"0","pid":"1001","block":"0","mobienum":"","cr":"0","pr":"0",)"
                      R"("cy":"0","size":"1"})")
        << R"(GetMobileNum: member "way" missing)" << 200;
    QTest::newRow("member extra") << QByteArray("POST") << "webservice.asmx/CheckName"
                                  << QByteArray(R"({"username":"neo@1","Sign":"0"})")
                                  << R"(CheckName: member "Sign" not expected)" << 200;
    // A misspelled member is reported twice in one line, first as missing under its right name,
    // then as unexpected under the name that was sent.
    QTest::newRow("member misspelled")
        << QByteArray("POST") << "webservice.asmx/BlackList"
        << QByteArray(R"({"PID":"1001","num":"13800000000"})")
        << R"(BlackList: member "Num" missing; member "num" not expected)" << 200;
    QTest::newRow("number instead of text")
        << QByteArray("POST") << "webservice.asmx/GetProvince" << QByteArray(R"({"Pno":1})")
        << R"(GetProvince: member "Pno" is not a string)" << 200;
    QTest::newRow("null instead of text") << QByteArray("POST") << "WebService.asmx/SendEmail"
                                          << QByteArray(R"({"UName":"demo@1","EMail":null})")
                                          << R"(SendEmail: member "EMail" is not a string)" << 200;
    QTest::newRow("body not JSON")
        << QByteArray("POST") << "webservice.asmx/CollePro" << QByteArray("PID=1001")
        << "CollePro: the body is not a JSON object" << 200;
    QTest::newRow("body an array")
        << QByteArray("POST") << "webservice.asmx/CollePro" << QByteArray(R"(["1001"])")
        << "CollePro: the body is not a JSON object" << 200;
    QTest::newRow("body missing") << QByteArray("POST") << "webservice.asmx/CollePro"
                                  << QByteArray() << "CollePro: the body is not a JSON object"
                                  << 200;
    // Even an empty object counts as a body: the contract of GetUserInfo asks for no bytes at all,
    // as the second row of the table sends it.
    QTest::newRow("body where none is sent")
        << QByteArray("POST") << "webservice.asmx/GetUserInfo" << QByteArray("{}")
        << "GetUserInfo: a body where none is sent" << 200;
}

void TestSimStrict::requests()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, logged);
    QFETCH(int, lenientStatus);

    // A new server is strict without being told, and the rest of the test depends on that.
    QVERIFY(server->strict());
    const Answer strict = send(verb, path, body);
    if (logged.isEmpty()) {
        QCOMPARE(strict.status, 200);
        QCOMPARE(server->strictViolations(), QStringList());
    } else {
        QCOMPARE(strict.status, 500);
        // Comparing whole lists also checks that one bad request leaves exactly one line. For the
        // GetProvince row that line is: strict: GetProvince: member "Pno" is not a string.
        QCOMPARE(server->strictViolations(), QStringList{QStringLiteral("strict: ") + logged});
    }

    // Tests of leniency turn it off.
    server->clearStrictViolations();
    server->setStrict(false);
    // The identical request is sent again, now in lenient mode. The list was emptied before, so
    // anything found in it afterwards could come from this request alone.
    QCOMPARE(send(verb, path, body).status, lenientStatus);
    QCOMPARE(server->strictViolations(), QStringList());
}

// Fails when a method is served without a contract or declared without being served. Both lists
// are sorted because their order carries no meaning; a name listed twice on one side would show as
// a difference too.
void TestSimStrict::everyMethodHasItsContract()
{
    QStringList declared;
    for (const sim::MethodContract &c : sim::MethodContract::all())
        declared << c.name;
    QStringList served = server->methodNames();
    declared.sort();
    served.sort();
    QCOMPARE(served, declared);
}

void TestSimStrict::notLoggedInForms_data()
{
    using Form = sim::SimServer::NotLoggedInForm;
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("reply");
    const QString info = "webservice.asmx/GetUserInfo";
    const QString rent = "webservice.asmx/GetMobileNum";
    const QByteArray rentBody = R"({"o":"0","pid":"1001","block":"0","mobienum":"","cr":"0",)"
                                R"("pr":"0","cy":"0","way":"0","size":"1"})";
    const QString poll = "WebService.asmx/GetMsg";
    const QByteArray pollBody = R"({"o":"1","pid":"1001","mobienum":"13800000000"})";
    // Within this function the name hides the member function send(), which is not needed here.
    const QString send = "WebService.asmx/SendSms";
    const QByteArray sendBody =
        R"({"pid":"1005","mob":"13800000000","recvmob":"1069000088","msg":"hi"})";
    const QString black = "webservice.asmx/BlackList";
    const QByteArray blackBody = R"({"PID":"","Num":"13800000000"})";
    const QByteArray zero = R"({"d":"0"})";
    // The answer is an object packed as text into "d", hence the escaped quotes. A bare zero is
    // the text "0", not the number.
    const QByteArray code = R"({"d":"{\"code\":-10}"})";

    // The usual form depends on the method: account info and rental answer with the zero, poll and
    // send with the code. The other two forms make these methods answer alike.
    QTest::newRow("usual, account info") << Form::Usual << info << QByteArray() << zero;
    QTest::newRow("usual, rental") << Form::Usual << rent << rentBody << zero;
    QTest::newRow("usual, poll") << Form::Usual << poll << pollBody << code;
    QTest::newRow("usual, send") << Form::Usual << send << sendBody << code;
    QTest::newRow("code, account info") << Form::CodeMinus10 << info << QByteArray() << code;
    QTest::newRow("code, rental") << Form::CodeMinus10 << rent << rentBody << code;
    QTest::newRow("code, poll") << Form::CodeMinus10 << poll << pollBody << code;
    // BlackList answers with a plain number, and the chosen form does not change that.
    QTest::newRow("code, status method unchanged")
        << Form::CodeMinus10 << black << blackBody << QByteArray(R"({"d":0})");
    QTest::newRow("zero, account info") << Form::BareZero << info << QByteArray() << zero;
    QTest::newRow("zero, poll") << Form::BareZero << poll << pollBody << zero;
    QTest::newRow("zero, send") << Form::BareZero << send << sendBody << zero;
    QTest::newRow("zero, send state")
        << Form::BareZero << "WebService.asmx/GetSendSmsStat"
        << QByteArray(R"({"pid":"1005","mob":"13800000000"})") << zero;
}

void TestSimStrict::notLoggedInForms()
{
    QFETCH(sim::SimServer::NotLoggedInForm, form);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, reply);
    // The form is set before any login, so the request below comes from a visitor without a
    // session. It must still be a well-formed request, since strict mode is on and a violation
    // would give 500 in place of the refusal.
    server->setNotLoggedInForm(form);
    const Answer a = send("POST", path, body);
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body, reply);
    QCOMPARE(server->strictViolations(), QStringList());

    // A session is answered as usual whatever the form.
    QVERIFY(logIn());
    // Sends the same bytes once more; only the login lies between the two, so a different answer
    // shows that the refusal was due to the missing session.
    QVERIFY(send("POST", path, body).body != reply);
}

// The account is changed from outside while the visitor stays logged in. The same session sees
// Type go from 1 to 0 and back to 1 without a new login, so the state is looked up per request and
// not kept from the login.
void TestSimStrict::frozenDuringSession()
{
    QVERIFY(logIn());
    QVERIFY(send("POST", "webservice.asmx/GetUserInfo", {}).body.contains(R"(\"Type\":1)"));
    // The account is named "demo" here, although the login uses "demo@1". The result is true when
    // such an account exists and false for an unknown name, as the last check shows.
    QVERIFY(server->setAccountFrozen(QStringLiteral("demo"), true));
    QVERIFY(send("POST", "webservice.asmx/GetUserInfo", {}).body.contains(R"(\"Type\":0)"));
    // A frozen account rents nothing.
    const QByteArray rentBody = R"({"o":"0","pid":"1001","block":"0","mobienum":"","cr":"0",)"
                                R"("pr":"0","cy":"0","way":"0","size":"1"})";
    QVERIFY(send("POST", "webservice.asmx/GetMobileNum", rentBody).body.contains(R"(-1)"));
    QVERIFY(server->setAccountFrozen(QStringLiteral("demo"), false));
    QVERIFY(send("POST", "webservice.asmx/GetUserInfo", {}).body.contains(R"(\"Type\":1)"));
    QVERIFY(!server->setAccountFrozen(QStringLiteral("nobody"), true));
}

void TestSimStrict::commandLine()
{
    // An unknown form must stop the program with exit code 2 instead of falling back to the usual
    // one.
    QProcess bad;
    bad.start(QStringLiteral(CORVENA_SIM),
              {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--not-logged-in"),
               QStringLiteral("maybe")});
    QVERIFY(bad.waitForFinished(10000));
    QCOMPARE(bad.exitCode(), 2);

    // The port is needed in advance to build the address below.
    const quint16 port = refusedPort();
    QProcess sim;
    sim.start(QStringLiteral(CORVENA_SIM),
              {QStringLiteral("--port"), QString::number(port), QStringLiteral("--strict"),
               QStringLiteral("--admin"), QStringLiteral("--not-logged-in"),
               QStringLiteral("code")});
    QVERIFY(sim.waitForStarted());
    // Reads up to the line about the admin paths. The line about strict mode has to come before
    // it, because the next check looks in the same text.
    const QByteArray said = readOutputUntil(sim, "admin:");
    QVERIFY2(said.contains("strict:"), said.constData());
    // The same requests, to the process.
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    auto ask = [this, &base](const QByteArray &verb, const QString &path, const QByteArray &body) {
        return send(verb, path, body, base);
    };
    // The option value "code" corresponds to Form::CodeMinus10: with the usual form this method
    // would answer with the zero.
    QCOMPARE(ask("POST", "webservice.asmx/GetUserInfo", {}).body,
             QByteArray(R"({"d":"{\"code\":-10}"})"));
    // Besides the 500, this request leaves the log line that the end of the test looks for.
    QCOMPARE(ask("POST", "webservice.asmx/GetProvince", R"({"Pno":1})").status, 500);
    QVERIFY(
        ask("POST", "webservice.asmx/CheckLogin", R"({"name":"demo@1","pwd":"demo123","Sign":"0"})")
            .body == R"({"d":1})");
    // The sim/ addresses do by HTTP what setAccountFrozen() does in the process, with 404 in place
    // of false for an unknown name. The session opened just before must stay valid through both
    // changes.
    QCOMPARE(ask("GET", "sim/freeze?name=demo", {}).status, 200);
    QVERIFY(ask("POST", "webservice.asmx/GetUserInfo", {}).body.contains(R"(\"Type\":0)"));
    QCOMPARE(ask("GET", "sim/thaw?name=demo", {}).status, 200);
    QVERIFY(ask("POST", "webservice.asmx/GetUserInfo", {}).body.contains(R"(\"Type\":1)"));
    QCOMPARE(ask("GET", "sim/freeze?name=nobody", {}).status, 404);
    // Asks the program to end and gives it five seconds. The log is read after the exit, when
    // nothing more can be added to it.
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    const QByteArray log = sim.readAllStandardError();
    QVERIFY2(log.contains(R"(strict: GetProvince: member "Pno" is not a string)"), log.constData());
}

// No window system is needed; the core application provides the event loop for the network and the
// child processes.
QTEST_GUILESS_MAIN(TestSimStrict)
#include "tst_simstrict.moc"
