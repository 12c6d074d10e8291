#include "CliRun.h"
#include "SimDb.h"
#include "SimServer.h"
#include "TestProxy.h"
#include "TestSupport.h"
#include "core/service/NetworkProxy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// corvena-cli's service commands against the in-process stand-in: what they
// print, with and without --json, and the exit code of each way to end.
class TestCliCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void login_data();
    void login();
    void rememberedLoginServesLaterCommands();
    void commands_data();
    void commands();
    void rentSendsTheFilters();
    void rentWaitRelease();
    void waitCodeEnds_data();
    void waitCodeEnds();
    void blacklist();
    void serviceGoneMidway_data();
    void serviceGoneMidway();
    void serviceNeverAnswers_data();
    void serviceNeverAnswers();
    void optionsBeforeTheCommand();
    void sendSms_data();
    void sendSms();
    void usage_data();
    void usage();
    void proxy_data();
    void proxy();
    void proxyPasswordNotInTheProcessList();

private:
    using Run = CliRun;
    // Runs the command while this event loop serves the stand-in.
    // The common options follow `args`, or come first with `optionsFirst`.
    Run run(QStringList args, const QByteArray &input = {}, const QString &password = {},
            const QString &hosts = {}, bool optionsFirst = false);
    bool logInRemembered();
    QString rent(const QString &pid);

    std::unique_ptr<sim::SimServer> server;
    std::unique_ptr<QTemporaryDir> appdir;
    // Set in the command's environment, after the proxy variables of the
    // one running the tests are taken out.
    QHash<QString, QString> extraEnv;
};

// Qt Test calls this before each data row as well as each plain test, so money spent, numbers
// rented and logins saved in one case cannot affect the next.
void TestCliCommands::init()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start() != 0);
    // Makes an SMS due almost at once. Tests that need a late SMS, or none, set a longer delay
    // before they rent.
    server->setSmsDelayMs(1);
    appdir = std::make_unique<QTemporaryDir>();
    // Polls once a second, so a wait for a late SMS stays short.
    QFile cfg(appdir->filePath(QStringLiteral("client.cfg")));
    // The file is flushed and closed when cfg goes out of scope, before any command reads it.
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write("[config]\nfirst=1\ncodetime=1\n");
}

void TestCliCommands::cleanup()
{
    extraEnv.clear();
    server.reset();
    appdir.reset();
}

TestCliCommands::Run TestCliCommands::run(QStringList args, const QByteArray &input,
                                          const QString &password, const QString &hosts,
                                          bool optionsFirst)
{
    const QStringList common{QStringLiteral("--hosts"),
                             hosts.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(server->port())
                                             : hosts,
                             QStringLiteral("--appdir"), appdir->path()};
    return runCli(optionsFirst ? common + args : args + common, input, password, extraEnv);
}

// Saves the login in appdir, where each later run() of the same test finds it. The password goes
// in as a line on standard input.
bool TestCliCommands::logInRemembered()
{
    return run({"login", "--user", "demo", "--remember"}, "demo123\n").exitCode == 0;
}

// Rents one number and returns it without the line break, or an empty string if the command
// failed. Callers check for the empty string first, as it would otherwise reach the next command
// as its number.
QString TestCliCommands::rent(const QString &pid)
{
    const Run r = run({"rent", "--pid", pid});
    return r.exitCode == 0 ? r.out.trimmed() : QString();
}

void TestCliCommands::login_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("envPassword");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says"); // on stdout when 0, else on stderr

    // The base arguments of most rows; where the password comes from is what varies.
    const QStringList demo{"login", "--user", "demo"};
    QTest::newRow("password from stdin")
        << demo << QByteArray("demo123\n") << "" << false << 0 << "已登录 demo";
    QTest::newRow("password from the environment")
        << demo << QByteArray() << "demo123" << false << 0 << "已登录 demo";
    QTest::newRow("json") << demo + QStringList{"--json"} << QByteArray("demo123\n") << "" << false
                          << 0 << "\"user\":\"demo\"";
    QTest::newRow("wrong password")
        << demo << QByteArray("nope\n") << "" << false << 4 << "用户名或密码错误！";
    QTest::newRow("frozen account") << QStringList{"login", "--user", "dongjie"}
                                    << QByteArray("dongjie123\n") << "" << false << 4 << "错误";
    QTest::newRow("no service") << demo << QByteArray("demo123\n") << "" << true << 5
                                << "用户登陆失败！";
    // Neither standard input nor the environment holds a password, so the command has to stop with
    // 2.
    QTest::newRow("no password") << demo << QByteArray() << "" << false << 2 << "password";
    // The right password is on standard input as well, so only the extra argument can be the cause
    // of the refusal.
    QTest::newRow("password as an argument is refused")
        << demo + QStringList{"demo123"} << QByteArray("demo123\n") << "" << false << 2
        << "not from the arguments";
    QTest::newRow("no user") << QStringList{"login"} << QByteArray("demo123\n") << "" << false << 2
                             << "--user";
}

void TestCliCommands::login()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QString, envPassword);
    QFETCH(bool, offline);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    // An offline row gets a local port from refusedPort() in place of the test server's, so the
    // login cannot reach the server.
    const Run r = run(args, input, envPassword,
                      offline ? QStringLiteral("127.0.0.1:%1").arg(refusedPort()) : QString());
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2((exitCode == 0 ? r.out : r.err).contains(says), qPrintable(r.out + r.err));
    if (exitCode != 0)
        QCOMPARE(r.out, QString());
    // Without --remember no password is kept: the next command has no login.
    const Run after = run({"balance"});
    // run() leaves the password out of the environment here, so only something saved by the login
    // could serve this command. Rows whose login failed have to end the same way.
    QCOMPARE(after.exitCode, 2);
    QVERIFY(after.err.contains("login"));
}

void TestCliCommands::rememberedLoginServesLaterCommands()
{
    QVERIFY(logInRemembered());
    QFile cfg(appdir->filePath(QStringLiteral("client.cfg")));
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    const QByteArray text = cfg.readAll();
    QVERIFY(text.contains("repwd=1"));
    QVERIFY2(!text.contains("demo123"), "the password is kept protected, never in clear");
    // The client's own settings stay as they were.
    QVERIFY(text.contains("codetime=1"));

    const Run r = run({"balance"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("余额 100.00"), qPrintable(r.out + r.err));
    // One login comes from logInRemembered() and one from balance: a saved login spares the user
    // the typing, not the service the request.
    QCOMPARE(server->requestsFor(QStringLiteral("CheckLogin")).size(), 2);

    // Logging in again without --remember forgets the password.
    QCOMPARE(run({"login", "--user", "demo"}, "demo123\n").exitCode, 0);
    // Both commands use the same directory, so this also shows that the second login removed what
    // the first had saved.
    QCOMPARE(run({"balance"}).exitCode, 2);
    // The name is still known: the environment's password serves it.
    QCOMPARE(run({"balance"}, {}, QStringLiteral("demo123")).exitCode, 0);
}

void TestCliCommands::commands_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");      // text on stdout (human) or stderr (failure)
    QTest::addColumn<QString>("jsonKey");   // with --json: a member of the object
    QTest::addColumn<QString>("jsonValue"); // and its value as text ("" to skip)

    // The demo account starts each case with 100.00 and nothing frozen, because its server is new.
    QTest::newRow("balance") << QStringList{"balance"} << 0 << "余额 100.00\n冻结 0.00"
                             << "money"
                             << "100.00";
    QTest::newRow("projects, all") << QStringList{"projects"} << 0 << "1003\t美团外卖\t0\t0.50"
                                   << "total"
                                   << "8";
    QTest::newRow("projects, collected")
        << QStringList{"projects", "--collected"} << 0 << "1006\t支付宝实名\t2\t2.00"
        << "total"
        << "4";
    QTest::newRow("projects, search")
        << QStringList{"projects", "--search", "京东"} << 0 << "1002\t京东商城"
        << "total"
        << "1";
    // An empty list ends with 1, but --json still prints an object, with a total of 0.
    QTest::newRow("projects, none found")
        << QStringList{"projects", "--search", "无此项目"} << 1 << ""
        << "total"
        << "0";
    // Rows with an empty jsonKey are refusals, for which no JSON is expected.
    QTest::newRow("rent refused: stopped project")
        << QStringList{"rent", "--pid", "1007"} << 4 << "此项目不存在或未审核!"
        << ""
        << "";
    QTest::newRow("rent refused: no such number")
        << QStringList{"rent", "--pid", "1001", "--number", "12345"} << 4 << "指定的号码不存在"
        << ""
        << "";
    QTest::newRow("release refused: not rented")
        << QStringList{"release", "13801010001"} << 4 << "释放号码失败！"
        << ""
        << "";
    QTest::newRow("blacklist refused: not rented")
        << QStringList{"blacklist", "--pid", "1001", "13801010001"} << 4 << "用户权限不够！"
        << ""
        << "";
    QTest::newRow("wait-code refused: no such task")
        << QStringList{"wait-code", "--pid", "1001", "13801010001"} << 4 << "任务不存在"
        << ""
        << "";
}

// Runs each row twice against the same server, once for people and once with --json. A row
// therefore has to be a query or a refusal: a command that changed the account could give another
// result the second time.
void TestCliCommands::commands()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QFETCH(QString, jsonKey);
    QFETCH(QString, jsonValue);
    QVERIFY(logInRemembered());

    const Run human = run(args);
    QCOMPARE(human.exitCode, exitCode);
    // Exit code 1 still counts as a result, so its text is looked for on stdout. An empty says
    // matches any text.
    QVERIFY2((exitCode <= 1 ? human.out : human.err).contains(says),
             qPrintable(human.out + human.err));
    if (exitCode > 1) {
        QCOMPARE(human.out, QString());
        // Errors start with the program and the command, as in "corvena-cli rent: ".
        QVERIFY(human.err.startsWith("corvena-cli " + args[0] + ": "));
    }

    const Run json = run(args + QStringList{"--json"});
    QCOMPARE(json.exitCode, exitCode);
    // With --json a refusal prints nothing on stdout and the same error text as before, so a
    // script has to look at the exit code before it parses.
    if (jsonKey.isEmpty()) {
        QCOMPARE(json.out, QString());
        QCOMPARE(json.err, human.err);
        return;
    }
    // The whole object is on one line, ended by the single line break.
    QCOMPARE(json.out.count(u'\n'), 1);
    const QJsonObject o = json.json();
    QVERIFY2(o.contains(jsonKey), qPrintable(json.out));
    // Going through QVariant compares by text, so a JSON number 8 and a JSON string "8" both match
    // "8".
    QCOMPARE(o.value(jsonKey).toVariant().toString(), jsonValue);
}

void TestCliCommands::rentSendsTheFilters()
{
    QVERIFY(logInRemembered());
    const Run r = run({"rent", "--pid", "1002", "--count", "2", "--province", "3", "--city", "301",
                       "--operator", "1", "--json"});
    QCOMPARE(r.exitCode, 0);
    // Looks at what the command sent, not only at the reply: a filter lost on the way could still
    // bring back two numbers.
    const QJsonObject body =
        QJsonDocument::fromJson(server->requestsFor(QStringLiteral("GetMobileNum")).last().body)
            .object();
    // toString() gives an empty string for a JSON number, so these checks also require each value
    // to be sent as a JSON string.
    QCOMPARE(body.value("pid").toString(), QStringLiteral("1002"));
    QCOMPARE(body.value("size").toString(), QStringLiteral("2"));
    QCOMPARE(body.value("pr").toString(), QStringLiteral("3"));
    QCOMPARE(body.value("cy").toString(), QStringLiteral("301"));
    QCOMPARE(body.value("cr").toString(), QStringLiteral("1"));
    const QJsonArray numbers = r.json().value("numbers").toArray();
    QCOMPARE(numbers.size(), 2);
    // 广州's 电信 numbers: prefix 133, city 0301.
    for (const QJsonValue &n : numbers)
        QVERIFY2(n.toString().startsWith("1330301"), qPrintable(n.toString()));
    // Two rented numbers freeze 1.60 together, which is 0.80 each.
    QCOMPARE(r.json().value("lockmoney").toString(), QStringLiteral("1.60"));
}

void TestCliCommands::rentWaitRelease()
{
    QVERIFY(logInRemembered());
    server->setSmsDelayMs(1500); // the first poll finds nothing; a later one the SMS
    const QString number = rent(QStringLiteral("1001"));
    QVERIFY(!number.isEmpty());
    // rent() trims only the ends, so a line break left inside would mean more than one number.
    QVERIFY(!number.contains(u'\n'));

    // With a poll each second and the SMS due after 1.5 seconds, the 20-second limit leaves ample
    // room.
    const Run wait = run({"wait-code", "--pid", "1001", number, "--timeout", "20"});
    QCOMPARE(wait.exitCode, 0);
    const QStringList lines = wait.out.split(u'\n', Qt::SkipEmptyParts);
    // The plain output is two lines, the SMS text and then the code alone, so a script can take
    // the last line.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("【淘宝网】验证码"), qPrintable(wait.out));
    QVERIFY(QRegularExpression("^\\d{6}$").match(lines[1]).hasMatch());
    QVERIFY(lines[0].contains(lines[1]));
    // At least two requests show that the command kept polling after an empty reply.
    QVERIFY(server->requestsFor(QStringLiteral("GetMsg")).size() >= 2);

    // The SMS is paid; releasing afterwards frees nothing but ends the rental.
    const Run release = run({"release", number, "--json"});
    QCOMPARE(release.exitCode, 0);
    QCOMPARE(release.json().value("released").toString(), number);
    // The SMS cost 1.00 of the 100.00 at the start, and the release leaves nothing frozen.
    QCOMPARE(release.json().value("money").toString(), QStringLiteral("99.00"));
    QCOMPARE(release.json().value("lockmoney").toString(), QStringLiteral("0.00"));
    // The number is no task any more.
    QCOMPARE(run({"wait-code", "--pid", "1001", number}).exitCode, 4);
}

void TestCliCommands::waitCodeEnds_data()
{
    QTest::addColumn<QString>("pid");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("smsDelayMs");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("jsonCode");

    QTest::newRow("code, json") << "1001" << QStringList{"--json"} << 1 << 0 << "nonempty";
    // The SMS would come after 60 seconds, far beyond the 2-second limit, so the timeout has to
    // end the wait.
    QTest::newRow("no SMS before the timeout")
        << "1001" << QStringList{"--timeout", "2"} << 60000 << 3 << "";
    QTest::newRow("no SMS before the timeout, json")
        << "1001" << QStringList{"--timeout", "2", "--json"} << 60000 << 3 << "";
}

void TestCliCommands::waitCodeEnds()
{
    QFETCH(QString, pid);
    QFETCH(QStringList, extra);
    QFETCH(int, smsDelayMs);
    QFETCH(int, exitCode);
    QFETCH(QString, jsonCode);
    QVERIFY(logInRemembered());
    server->setSmsDelayMs(smsDelayMs);
    const QString number = rent(pid);
    QVERIFY(!number.isEmpty());
    // Started after the login and the rental, so their time does not count towards the 2 seconds.
    QElapsedTimer took;
    took.start();
    const Run r = run(QStringList{"wait-code", "--pid", pid, number} + extra);
    QCOMPARE(r.exitCode, exitCode);
    if (exitCode == 3) {
        // The message repeats the limit, so the "2 s" here has to match the --timeout value of the
        // rows that expect 3.
        QVERIFY2(r.err.contains("no SMS within 2 s"), qPrintable(r.err));
        // This covers the --json row too: a timeout prints no object.
        QCOMPARE(r.out, QString());
        QVERIFY(took.elapsed() >= 2000);
        return;
    }
    const QJsonObject o = r.json();
    QCOMPARE(o.value("number").toString(), number);
    QVERIFY(!o.value("code").toString().isEmpty());
    // The code has to come from the very SMS that is printed beside it.
    QVERIFY(o.value("sms").toString().contains(o.value("code").toString()));
}

void TestCliCommands::blacklist()
{
    QVERIFY(logInRemembered());
    // Two numbers are needed because blacklisting ends the rental: one goes to the plain run, the
    // other to the --json run.
    const QString first = rent(QStringLiteral("1002"));
    const QString second = rent(QStringLiteral("1002"));
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    const Run human = run({"blacklist", "--pid", "1002", first});
    QCOMPARE(human.exitCode, 0);
    QCOMPARE(human.out, "已加入黑名单：" + first + "\n");
    const Run json = run({"blacklist", "--pid", "1002", second, "--json"});
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(json.json().value("blacklisted").toString(), second);
    // The rentals ended with it: nothing stays frozen.
    QCOMPARE(run({"balance", "--json"}).json().value("lockmoney").toString(),
             QStringLiteral("0.00"));

    // A repeat is refused with 4 instead of passing as done, so a script that retries has to
    // expect it.
    const Run again = run({"blacklist", "--pid", "1002", first});
    QCOMPARE(again.exitCode, 4);
    QVERIFY2(again.err.contains("该号码已经加入黑名单！"), qPrintable(again.err));
    // A blacklisted number is not handed out again for that project.
    const Run rentAgain = run({"rent", "--pid", "1002", "--number", first});
    QCOMPARE(rentAgain.exitCode, 4);
}

// The login went through; the command's own request gets no reply.
void TestCliCommands::serviceGoneMidway_data()
{
    // Names the one request that gets no reply. It has to be the command's own request, since a
    // failed login would end the command before the part under test.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("needsNumber");

    QTest::newRow("balance") << "GetUserInfo" << QStringList{"balance"} << false;
    QTest::newRow("projects") << "GetPros_User" << QStringList{"projects"} << false;
    QTest::newRow("rent") << "GetMobileNum" << QStringList{"rent", "--pid", "1001"} << false;
    QTest::newRow("wait-code") << "GetMsg" << QStringList{"wait-code", "--pid", "1001"} << true;
    QTest::newRow("release") << "DisposeNum" << QStringList{"release"} << true;
    QTest::newRow("blacklist") << "BlackList" << QStringList{"blacklist", "--pid", "1001"} << true;
}

void TestCliCommands::serviceGoneMidway()
{
    QFETCH(QString, method);
    QFETCH(QStringList, args);
    QFETCH(bool, needsNumber);
    QVERIFY(logInRemembered());
    // Keeps the SMS from arriving while the case runs, so that wait-code has nothing to find.
    server->setSmsDelayMs(60000);
    // The number is rented before the fault is set, so this step is still answered normally.
    if (needsNumber) {
        const QString number = rent(QStringLiteral("1001"));
        QVERIFY(!number.isEmpty());
        args << number;
    }
    sim::Fault drop;
    drop.body = sim::Fault::Body::Drop;
    // The fault covers this method alone; the login request is answered as usual.
    server->setFault(method, drop);
    const Run r = run(args);
    // No reply gives 5, while a refusal by the service gives 4, so a script can tell the two
    // apart.
    QCOMPARE(r.exitCode, 5);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith("corvena-cli " + args[0] + ": "), qPrintable(r.err));
    // The prefix takes 14 characters plus the command's name, 18 for "rent". A size above 19 means
    // that some text follows, not just a line break.
    QVERIFY(r.err.size() > args[0].size() + 15);
}

void TestCliCommands::serviceNeverAnswers_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("balance") << "GetUserInfo" << QStringList{"balance"};
    QTest::newRow("rent") << "GetMobileNum" << QStringList{"rent", "--pid", "1001"};
}

void TestCliCommands::serviceNeverAnswers()
{
    QFETCH(QString, method);
    QFETCH(QStringList, args);
    QVERIFY(logInRemembered());
    // The host answers the host check and the login, then never again.
    QFile cfg(appdir->filePath(QStringLiteral("client.cfg")));
    // Appending keeps the login that has just been saved; writing the file anew would lose it.
    QVERIFY(cfg.open(QIODevice::Append));
    cfg.write("reqtimeout=5\n");
    // cfg stays in scope while the command runs, so without this the new line could still sit in
    // its buffer.
    cfg.close();
    sim::Fault hang;
    hang.body = sim::Fault::Body::Hang;
    server->setFault(method, hang);
    QElapsedTimer clock;
    clock.start();
    const Run r = run(args);
    QCOMPARE(r.exitCode, 5);
    // One 5-second timeout plus the start and the login fits into 9 seconds; a second attempt
    // would bring the wait to 10.
    QVERIFY2(clock.elapsed() < 9000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(r.err.startsWith("corvena-cli " + args[0] + ": "), qPrintable(r.err));
    // The unanswered request is not sent again. For rent this matters, as the service may have
    // acted on a request whose reply never came.
    QCOMPARE(server->requestsFor(method).size(), 1);
}

void TestCliCommands::optionsBeforeTheCommand()
{
    QVERIFY(logInRemembered());
    // The last argument puts --hosts and --appdir in front as well, so the command's name follows
    // several options and their values.
    const Run before = run({"--json", "rent", "--pid", "1001"}, {}, {}, {}, true);
    const Run after = run({"rent", "--pid", "1001", "--json"});
    for (const Run &r : {before, after}) {
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(!r.json().value("numbers").toArray().isEmpty(), qPrintable(r.out + r.err));
    }
    // Both orders have to reach the service as a rental, one request each.
    QCOMPARE(server->requestsFor("GetMobileNum").size(), 2);
    // A value option before the command keeps its value.
    const Run pidFirst = run({"--pid", "1007", "rent"}, {}, {}, {}, true);
    // 1007 is a project the service refuses, so this refusal shows that 1007 was read as the value
    // of --pid and rent as the command.
    QCOMPARE(pidFirst.exitCode, 4);
    QVERIFY2(pidFirst.err.contains("此项目不存在或未审核!"), qPrintable(pidFirst.err));
}

void TestCliCommands::sendSms_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");

    QTest::newRow("delivered") << "1069000088" << false << 0 << "发送成功";
    QTest::newRow("delivered, json") << "1069000099" << true << 0 << "\"delivered\":true";
    // The command line itself is valid, so the refusal has to come from the service, with 4 rather
    // than 2.
    QTest::newRow("receiver not the project's")
        << "10086" << false << 4 << "接收号码不存在于项目指定的号码列表中！";
}

void TestCliCommands::sendSms()
{
    QFETCH(QString, receiver);
    QFETCH(bool, json);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QVERIFY(logInRemembered());
    server->setSmsDelayMs(300);
    const QString number = rent(QStringLiteral("1005"));
    QVERIFY(!number.isEmpty());
    // The number and the text are told apart only by their order, number first.
    QStringList args{"send-sms", "--pid", "1005", "--to", receiver, number, "你好"};
    if (json)
        args << "--json";
    const Run r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2((exitCode == 0 ? r.out : r.err).contains(says), qPrintable(r.out + r.err));
    const auto sent = server->requestsFor(QStringLiteral("SendSms"));
    // One request in each row: the refused receiver is sent to the service too, and a delivered
    // SMS is not sent twice.
    QCOMPARE(sent.size(), 1);
    QVERIFY(QString::fromUtf8(sent[0].body).contains(receiver));
}

void TestCliCommands::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says"); // stdout on 0, else stderr

    for (const char *c :
         {"login", "balance", "projects", "rent", "wait-code", "release", "blacklist", "send-sms"})
        QTest::addRow("%s --help", c) << QStringList{c, "--help"} << 0 << "--json";
    QTest::newRow("rent without pid") << QStringList{"rent"} << 2 << "--pid";
    QTest::newRow("rent, count 0")
        << QStringList{"rent", "--pid", "1001", "--count", "0"} << 2 << "--count";
    QTest::newRow("wait-code without number")
        << QStringList{"wait-code", "--pid", "1001"} << 2 << "NUMBER";
    QTest::newRow("wait-code, bad timeout")
        << QStringList{"wait-code", "--pid", "1001", "13800000000", "--timeout", "x"} << 2
        << "--timeout";
    QTest::newRow("release without number") << QStringList{"release"} << 2 << "--all";
    QTest::newRow("release, number and --all")
        << QStringList{"release", "--all", "13800000000"} << 2 << "--all";
    QTest::newRow("blacklist without pid")
        << QStringList{"blacklist", "13800000000"} << 2 << "--pid";
    QTest::newRow("send-sms without text")
        << QStringList{"send-sms", "--pid", "1005", "--to", "1069000088", "13800000000"} << 2
        << "TEXT";
    QTest::newRow("unknown option") << QStringList{"balance", "--fast"} << 2 << "fast";
    QTest::newRow("not logged in") << QStringList{"balance"} << 2 << "login";
    QTest::newRow("--proxy in the help") << QStringList{"balance", "--help"} << 0 << "socks5h://";
    QTest::newRow("--proxy, unknown scheme")
        << QStringList{"balance", "--proxy", "ftp://u:secret@127.0.0.1:21"} << 2 << "--proxy";
}

void TestCliCommands::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    const Run r = run(args);
    // Wrong arguments and a missing login share exit code 2, so only the text below tells them
    // apart.
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2((exitCode == 0 ? r.out : r.err).contains(says), qPrintable(r.out + r.err));
    // Nothing reaches the service before the arguments are sound.
    if (exitCode == 2 && args.last() != u"balance")
        QCOMPARE(server->requests().size(), 0);
}

void TestCliCommands::proxy_data()
{
    QTest::addColumn<int>("kind");         // TestProxy::Kind
    QTest::addColumn<QString>("how");      // "option", "HTTP_PROXY", "option none"
    QTest::addColumn<QString>("password"); // the one sent; the proxy wants "pw42"
    QTest::addColumn<bool>("proxyDown");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::addColumn<bool>("through");

    const int http = int(TestProxy::Kind::Http);
    const int socks = int(TestProxy::Kind::Socks5);
    QTest::newRow("--proxy http") << http << "option"
                                  << "pw42" << false << 0 << "已登录 demo" << true;
    QTest::newRow("--proxy socks5") << socks << "option"
                                    << "pw42" << false << 0 << "已登录 demo" << true;
    QTest::newRow("--proxy, password from CORVENA_PROXY_PASSWORD")
        << http << "option, password in environment"
        << "pw42" << false << 0 << "已登录 demo" << true;
    QTest::newRow("socks5, wrong CORVENA_PROXY_PASSWORD")
        << socks << "option, password in environment"
        << "nope" << false << 5 << NetworkProxy::credentialsText(true) << false;
    QTest::newRow("HTTP_PROXY, system setting") << http << "HTTP_PROXY"
                                                << "pw42" << false << 0 << "已登录 demo" << true;
    QTest::newRow("--proxy none over HTTP_PROXY") << http << "option none"
                                                  << "pw42" << false << 0 << "已登录 demo" << false;
    QTest::newRow("wrong proxy password")
        << http << "option"
        << "nope" << false << 5 << NetworkProxy::credentialsText(true) << false;
    QTest::newRow("socks5, wrong proxy password")
        << socks << "option"
        << "nope" << false << 5 << NetworkProxy::credentialsText(true) << false;
    QTest::newRow("proxy down") << socks << "option"
                                << "pw42" << true << 5 << "无法连接代理服务器 127.0.0.1:" << false;
}

void TestCliCommands::proxy()
{
    QFETCH(int, kind);
    QFETCH(QString, how);
    QFETCH(QString, password);
    QFETCH(bool, proxyDown);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QFETCH(bool, through);

    // A SOCKS5 proxy connects out from another address, so the stand-in can tell.
    TestProxy proxy(TestProxy::Kind(kind), QStringLiteral("puser"), QStringLiteral("pw42"),
                    kind == int(TestProxy::Kind::Socks5) ? QStringLiteral("127.0.0.2") : QString());
    QVERIFY2(proxy.ok(), qPrintable(proxy.problem()));
    if (proxyDown)
        proxy.stop();
    const bool passwordInEnvironment = how == u"option, password in environment";
    const QString url = proxy.url(QStringLiteral("puser"), passwordInEnvironment ? "" : password);
    QStringList args{"login", "--user", "demo"};
    if (how == u"option" || passwordInEnvironment)
        args << "--proxy" << url;
    if (passwordInEnvironment)
        extraEnv.insert(QStringLiteral("CORVENA_PROXY_PASSWORD"), password);
    if (how == u"option none")
        args << "--proxy"
             << "none";
    if (how == u"HTTP_PROXY" || how == u"option none")
        extraEnv.insert(QStringLiteral("HTTP_PROXY"), url);

    const Run r = run(args, "demo123\n");
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2((exitCode == 0 ? r.out : r.err).contains(says), qPrintable(r.out + r.err));
    QVERIFY(!r.err.contains(password));
    const auto logins = server->requestsFor(QStringLiteral("CheckLogin"));
    QCOMPARE(logins.size(), exitCode == 0 ? 1 : 0);
    for (const auto &login : logins)
        QCOMPARE(login.hasHeader("Via") || !login.peerAddress.isEqual(QHostAddress::LocalHost),
                 through);
}

// The proxy password given with --proxy must not stay readable by every
// user of the machine in /proc/PID/cmdline (ps, top) while the command
// runs: the login password is refused as an argument for that reason.
void TestCliCommands::proxyPasswordNotInTheProcessList()
{
    // A proxy that takes connections and never answers: the command waits.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *c = silent.nextPendingConnection())
            held << c;
    });
    const QString secret = QStringLiteral("Pr0xySecret77");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVENA_PASSWORD"), QStringLiteral("demo123"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CORVENA_CLI),
            {"login", "--user", "demo", "--proxy",
             QStringLiteral("http://puser:%1@127.0.0.1:%2").arg(secret).arg(silent.serverPort()),
             "--hosts", QStringLiteral("127.0.0.1:%1").arg(server->port()), "--appdir",
             appdir->path()});
    QVERIFY(p.waitForStarted());
    // By the time it reaches the proxy its arguments are long parsed.
    QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 10000);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QByteArray args = cmdline.readAll();
    p.kill();
    p.waitForFinished();
    qDeleteAll(held);
    QVERIFY(!args.isEmpty());
    QVERIFY2(!args.contains(secret.toUtf8()), QByteArray(args).replace('\0', ' ').constData());
}

// Provides the core application that the event loop in run() and the server's sockets depend on.
QTEST_GUILESS_MAIN(TestCliCommands)
#include "tst_clicommands.moc"
