#include "OpsFixture.h"
#include "SimDb.h"
#include "SimServer.h"
#include "TestSupport.h"
#include "core/service/ServiceClient.h"
#include "core/settings/InterfaceLanguage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkCookieJar>
#include <QtTest>

using sim::Fault;

// The account and funds operations of the service client against the
// in-process stand-in: each status the service gives, what the operation
// returns and what it leaves in errorMessage.
class TestAccountOps : public QObject, private OpsFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void login_data();
    void login();
    void failedLoginKeepsEarlierCookie();
    void checkNames_data();
    void checkNames();
    void regUser_data();
    void regUser();
    void changePwds_data();
    void changePwds();
    void changeUserInfo_data();
    void changeUserInfo();
    void getUserInfos_data();
    void getUserInfos();
    void userText_data();
    void userText();
    void getPays_data();
    void getPays();
    void onLinePay_data();
    void onLinePay();
    void payToUser_data();
    void payToUser();
    void getMyMoney_data();
    void getMyMoney();
    void fMoneytoCost_data();
    void fMoneytoCost();
    void recordLists_data();
    void recordLists();
    void recordPagingAndFilters();
    void failedRecordQueryEmptiesList();

private:
    // "" stays logged out; "offline" points the client at a closed port.
    void loginAs(const QString &who);
    double column(const QString &user, const char *name) const;
    void rentFor(const QString &pid, int count, const QString &province = QStringLiteral("0"));

    // The stand-in's clock runs this far ahead of the real one: a test moves
    // time on instead of waiting for SMS to arrive.
    qint64 clockAheadMs = 0;
};

void TestAccountOps::init()
{
    QVERIFY(startService());
    clockAheadMs = 0;
    server->setClock([this] { return QDateTime::currentMSecsSinceEpoch() + clockAheadMs; });
}

void TestAccountOps::cleanup()
{
    stopService();
}

void TestAccountOps::loginAs(const QString &who)
{
    QVERIFY2(logInAs(who, false), qPrintable(who));
}

double TestAccountOps::column(const QString &user, const char *name) const
{
    return server->db()
        .value(QStringLiteral("SELECT %1 FROM users WHERE name = ?").arg(QLatin1String(name)),
               {user + QStringLiteral("@1")})
        .toDouble();
}

void TestAccountOps::rentFor(const QString &pid, int count, const QString &province)
{
    RentParams p{"0", pid, "0", "", "0", province, "0", "0", QString::number(count)};
    const RentResult got = client->rentNumbers(p);
    QVERIFY2(got.rented(), qPrintable(got.error));
}

// ---- login and registration --------------------------------------------------

void TestAccountOps::login_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");

    QTest::newRow("1 logged in") << "demo"
                                 << "demo123" << false << true << "";
    QTest::newRow("wrong password") << "demo"
                                    << "demo12" << false << false << "用户名或密码错误！";
    QTest::newRow("unknown name") << "nobody"
                                  << "x" << false << false << "用户名或密码错误！";
    QTest::newRow("frozen account") << "dongjie"
                                    << "dongjie123" << false << false << "用户名或密码错误！";
    // Nothing is trimmed: the blank makes it another name.
    QTest::newRow("blank kept") << "demo "
                                << "demo123" << false << false << "用户名或密码错误！";
    QTest::newRow("network failure") << "demo"
                                     << "demo123" << true << false << "用户登陆失败！";
}

void TestAccountOps::login()
{
    QFETCH(QString, name);
    QFETCH(QString, pwd);
    QFETCH(bool, offline);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    if (offline)
        loginAs(QStringLiteral("offline"));
    client->loginCookie = QStringLiteral("earlier");

    QCOMPARE(client->login(name, pwd), ok);
    if (!ok) {
        QCOMPARE(client->errorMessage, msg);
        QCOMPARE(client->loginCookie, QStringLiteral("earlier"));
        if (offline)
            return;
    } else {
        // The whole first Set-Cookie header, attributes included.
        QVERIFY2(client->loginCookie.startsWith(QLatin1String("ASP.NET_SessionId=")),
                 qPrintable(client->loginCookie));
        QVERIFY(client->loginCookie.contains(QLatin1String("path=/")));
    }
    const QJsonObject body = lastBody(QStringLiteral("CheckLogin"));
    QCOMPARE(body.value("name").toString(), name + "@1");
    QCOMPARE(body.value("pwd").toString(), pwd);
    QCOMPARE(body.value("Sign").toString(), QStringLiteral("0"));
    QCOMPARE(body.keys().size(), 3);
}

void TestAccountOps::failedLoginKeepsEarlierCookie()
{
    QVERIFY(client->login("demo", "demo123"));
    const QString first = client->loginCookie;
    QVERIFY(!first.isEmpty());
    QVERIFY(!client->login("demo", "wrong"));
    QCOMPARE(client->loginCookie, first);
    QVERIFY(client->login("kashang", "kashang123"));
    QVERIFY(client->loginCookie != first);
}

void TestAccountOps::checkNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("ok");

    QTest::newRow("free") << "brandnew" << 0 << false << true;
    QTest::newRow("taken") << "demo" << 0 << false << false;
    QTest::newRow("http error") << "brandnew" << 500 << false << false;
    QTest::newRow("network failure") << "brandnew" << 0 << true << false;
}

void TestAccountOps::checkNames()
{
    QFETCH(QString, name);
    QFETCH(int, httpStatus);
    QFETCH(bool, offline);
    QFETCH(bool, ok);
    if (offline)
        loginAs(QStringLiteral("offline"));
    if (httpStatus) {
        Fault f;
        f.status = httpStatus;
        server->setFault(QStringLiteral("CheckName"), f);
    }
    QCOMPARE(client->isUserNameFree(name), ok);
    // Every outcome but a free name reads as "taken", a failure included.
    QCOMPARE(client->errorMessage, QStringLiteral("用户已存在！"));
    if (!offline)
        QCOMPARE(lastBody(QStringLiteral("CheckName")).value("username").toString(), name + "@1");
}

void TestAccountOps::regUser_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("captcha"); // "right" or the text typed
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");

    QTest::newRow("1 registered") << "newbie01@1"
                                  << "right" << true << "";
    QTest::newRow("-4 wrong captcha") << "newbie01@1"
                                      << "0000" << false << "验证码错误！";
    QTest::newRow("refused data") << "@1"
                                  << "right" << false << "注册信息错误，请检查并更正！";
}

void TestAccountOps::regUser()
{
    QFETCH(QString, username);
    QFETCH(QString, captcha);
    QFETCH(bool, ok);
    QFETCH(QString, msg);

    // The captcha belongs to the session of the image fetch.
    QVERIFY(client->fetchCaptcha());
    QString sid;
    for (const QNetworkCookie &c : client->cookieJar->cookiesForUrl(QUrl(server->baseUrl())))
        if (c.name() == sim::SimServer::SessionCookieName)
            sid = QString::fromLatin1(c.value());
    QVERIFY(!sid.isEmpty());

    RegistrationParams reg;
    reg.userName = username;
    reg.password = "secret1";
    reg.safePassword = "safe12";
    reg.email = "newbie@example.com";
    reg.captcha = captcha == QLatin1String("right") ? server->sessionCaptcha(sid) : captcha;
    QCOMPARE(client->registerUser(reg), ok);
    if (ok)
        QVERIFY(client->login(username.chopped(2), "secret1"));
    else
        QCOMPARE(client->errorMessage, msg);
}

// ---- passwords and personal data --------------------------------------------

void TestAccountOps::changePwds_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("pwdtype");
    QTest::addColumn<QString>("newPwd");
    QTest::addColumn<QString>("oldPwd");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("sentNew");
    QTest::addColumn<QString>("sentOld");

    QTest::newRow("login true, trimmed") << "demo" << 0 << " \tnewpass1\x01"
                                         << "demo123 \n"
                                         << true << ""
                                         << "ChangePwd"
                                         << "newpass1"
                                         << "demo123";
    QTest::newRow("login -1 old wrong") << "demo" << 0 << "newpass1"
                                        << "nope" << false << "旧密码错误！"
                                        << "ChangePwd"
                                        << "newpass1"
                                        << "nope";
    QTest::newRow("login other: too short") << "demo" << 0 << "abc"
                                            << "demo123" << false << "修改密码失败！"
                                            << "ChangePwd"
                                            << "abc"
                                            << "demo123";
    QTest::newRow("safe true") << "demo" << 1 << " 654321 "
                               << "888888" << true << ""
                               << "Changesp"
                               << "654321"
                               << "888888";
    QTest::newRow("safe -1 old wrong") << "demo" << 1 << "654321"
                                       << "111111" << false << "旧密码错误！"
                                       << "Changesp"
                                       << "654321"
                                       << "111111";
    QTest::newRow("safe other: same as login") << "demo" << 1 << "demo123"
                                               << "888888" << false << "修改密码失败！"
                                               << "Changesp"
                                               << "demo123"
                                               << "888888";
    QTest::newRow("not logged in") << "" << 0 << "newpass1"
                                   << "demo123" << false << "修改密码失败！"
                                   << "ChangePwd"
                                   << "newpass1"
                                   << "demo123";
    QTest::newRow("no reply") << "offline" << 0 << "newpass1"
                              << "demo123" << false << "网络连接超时或服务器忙，请重新再试！"
                              << ""
                              << ""
                              << "";
}

void TestAccountOps::changePwds()
{
    QFETCH(QString, user);
    QFETCH(int, pwdtype);
    QFETCH(QString, newPwd);
    QFETCH(QString, oldPwd);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    QFETCH(QString, method);
    QFETCH(QString, sentNew);
    QFETCH(QString, sentOld);
    loginAs(user);

    QCOMPARE(client->changePassword(newPwd, oldPwd, pwdtype), ok);
    if (!ok)
        QCOMPARE(client->errorMessage, msg);
    if (method.isEmpty())
        return;
    const QJsonObject body = lastBody(method);
    const char *newKey = pwdtype == 0 ? "NewPwd" : "NP";
    const char *oldKey = pwdtype == 0 ? "OldPwd" : "OP";
    QCOMPARE(body.value(newKey).toString(), sentNew);
    QCOMPARE(body.value(oldKey).toString(), sentOld);
    QCOMPARE(body.keys().size(), 2);
    const QString column = pwdtype == 0 ? "pwd" : "safepwd";
    const QString stored =
        server->db().value("SELECT " + column + " FROM users WHERE name = 'demo@1'").toString();
    QCOMPARE(stored == sentNew, ok);
}

void TestAccountOps::changeUserInfo_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("safepwd");
    QTest::addColumn<QString>("imgcode");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");

    QTest::newRow("1 changed") << "demo"
                               << "new@example.com"
                               << "888888"
                               << "" << true << "";
    QTest::newRow("-1 bad e-mail") << "demo"
                                   << "no-at-sign"
                                   << "888888"
                                   << "" << false << "修改失败！";
    QTest::newRow("-3 safe password") << "demo"
                                      << "new@example.com"
                                      << "000000"
                                      << "" << false << "安全密码不正确！";
    QTest::newRow("-4 captcha") << "demo"
                                << "new@example.com"
                                << "888888"
                                << "1234" << false << "验证码不正确！";
    QTest::newRow("not logged in") << ""
                                   << "new@example.com"
                                   << "888888"
                                   << "" << false << "网络连接超时或服务器忙，请重新再试！";
}

void TestAccountOps::changeUserInfo()
{
    QFETCH(QString, user);
    QFETCH(QString, email);
    QFETCH(QString, safepwd);
    QFETCH(QString, imgcode);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    loginAs(user);

    const ChangeUserInfoParams info{"123456", email, "13912345678", safepwd, imgcode};
    QCOMPARE(client->changeUserInfo(info), ok);
    if (ok) {
        const UserInfo now = client->fetchUserInfo();
        QCOMPARE(now.email, email);
        QCOMPARE(now.qq, QStringLiteral("123456"));
        QCOMPARE(now.mobileNumber, QStringLiteral("13912345678"));
    } else {
        QCOMPARE(client->errorMessage, msg);
        QCOMPARE(server->db().value("SELECT email FROM users WHERE name = 'demo@1'").toString(),
                 QString::fromLatin1(sim::SimDb::DemoEmail));
    }
}

// ---- account figures ----------------------------------------------------------

void TestAccountOps::getUserInfos_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("accountGone"); // the session's account no longer exists: "{}"
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("userType");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("msg");

    const QString notLoggedIn = QStringLiteral("用户还没有登陆，请先登陆！");
    QTest::newRow("user") << "demo" << false << "100.00"
                          << "用户"
                          << "正常使用" << notLoggedIn;
    QTest::newRow("merchant") << "kashang" << false << "20.00"
                              << "卡商"
                              << "正常使用" << notLoggedIn;
    QTest::newRow("d is 0") << "" << false << ""
                            << ""
                            << "" << notLoggedIn;
    QTest::newRow("d is {}") << "demo" << true << ""
                             << ""
                             << "" << notLoggedIn;
    QTest::newRow("no reply") << "offline" << false << ""
                              << ""
                              << ""
                              << "网络延时或服务器忙，获取用户信息失败，请重试！";
}

void TestAccountOps::getUserInfos()
{
    QFETCH(QString, user);
    QFETCH(bool, accountGone);
    QFETCH(QString, money);
    QFETCH(QString, userType);
    QFETCH(QString, state);
    QFETCH(QString, msg);
    loginAs(user);
    if (accountGone)
        server->db().exec("DELETE FROM users WHERE name = 'demo@1'");

    const UserInfo info = client->fetchUserInfo();
    QCOMPARE(info.money, money);
    QCOMPARE(info.userType, userType);
    QCOMPARE(info.userState, state);
    QCOMPARE(client->errorMessage, msg);
    QVERIFY(server->requestsFor("GetUserInfo").isEmpty() ||
            server->requestsFor("GetUserInfo").last().body.isEmpty());
    if (user == QLatin1String("demo") && !accountGone) {
        QCOMPARE(info.lockMoney, QStringLiteral("0.00"));
        QCOMPARE(info.vipLevel, QStringLiteral("3"));
        QCOMPARE(info.vipPoints, QStringLiteral("120"));
        QCOMPARE(info.maxNumbers, QStringLiteral("20"));
        QCOMPARE(info.qq, QStringLiteral("10001"));
        QCOMPARE(info.email, QStringLiteral("demo@example.com"));
        QCOMPARE(info.mobileNumber, QStringLiteral("13800000000"));
        QCOMPARE(info.commission, QStringLiteral("0.00"));
    } else if (money.isEmpty()) {
        QVERIFY(info.vipLevel.isEmpty() && info.maxNumbers.isEmpty() && info.email.isEmpty());
    }
    QVERIFY(info.userName.isEmpty() && info.rentedNumbers.isEmpty() && !info.released);
}

void TestAccountOps::userText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("type 0") << 0 << 0 << "用户";
    QTest::newRow("type 1") << 0 << 1 << "卡商";
    QTest::newRow("type 2") << 0 << 2 << "";
    QTest::newRow("state 0") << 1 << 0 << "冻结";
    QTest::newRow("state 1") << 1 << 1 << "正常使用";
    QTest::newRow("state 2") << 1 << 2 << "余额不足";
    QTest::newRow("state -1") << 1 << -1 << "";
    QTest::newRow("kind 2") << 2 << 0 << "";
}

void TestAccountOps::userText()
{
    QFETCH(int, kind);
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(accountCodeText(kind, value), text);
}

// ---- money -------------------------------------------------------------------

void TestAccountOps::getPays_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("isGet");
    QTest::newRow("read") << "demo" << true;
    QTest::newRow("not logged in") << "" << false;
    QTest::newRow("no reply") << "offline" << false;
}

void TestAccountOps::getPays()
{
    QFETCH(QString, user);
    QFETCH(bool, isGet);
    loginAs(user);
    const PayInfo info = client->fetchPayInfo(QStringLiteral("1"));
    QCOMPARE(info.fetched, isGet);
    QCOMPARE(info.alipayAccount.isEmpty(), !isGet);
    QCOMPARE(info.tenpayAccount.isEmpty(), !isGet);
    QCOMPARE(client->errorMessage, DefaultErrText);
    if (user != QLatin1String("offline"))
        QCOMPARE(lastBody("GetPayInfo"), QJsonObject({{"stype", "1"}}));
}

void TestAccountOps::onLinePay_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("paytype");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<double>("credited");

    // The order credited before was credited at 2024-05-28 10:15:30 (service time).
    const QString paidBefore =
        QStringLiteral("该订单号已被充值过：\r\n充值金额：20.00\r\n充值时间：") +
        interfaceLocale().toString(QDate(2024, 5, 28), QLocale::ShortFormat) + QLatin1Char(' ');
    QTest::newRow("1 credited") << "demo"
                                << "2015052800040011100430018085423"
                                << "1" << true << "50.00" << 50.0;
    QTest::newRow("1 before choosing a channel") << "demo"
                                                 << "1214001101201510280143888312"
                                                 << "0" << true << "30.00" << 30.0;
    QTest::newRow("0 unknown order")
        << "demo"
        << "2015052800040011100430000000000"
        << "1" << false << "没有查询到订单号，请点击充值按钮重试！" << 0.0;
    QTest::newRow("-2 credited before") << "demo"
                                        << "2015052800040011100430018080001"
                                        << "1" << false << paidBefore << 0.0;
    QTest::newRow("other: wrong channel") << "demo"
                                          << "1214001101201510280143888312"
                                          << "1" << false << "充值失败！！" << 0.0;
    QTest::newRow("not logged in") << ""
                                   << "2015052800040011100430018085423"
                                   << "1" << false << DefaultErrText << 0.0;
}

void TestAccountOps::onLinePay()
{
    QFETCH(QString, user);
    QFETCH(QString, order);
    QFETCH(QString, paytype);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    QFETCH(double, credited);
    loginAs(user);
    const double before = column("demo", "money");

    QCOMPARE(client->recharge(RechargeParams{order, paytype, "1"}), ok);
    if (QTest::currentDataTag() == QLatin1String("-2 credited before")) {
        QVERIFY2(client->errorMessage.startsWith(msg), qPrintable(client->errorMessage));
        QVERIFY2(client->errorMessage.contains(QLatin1String("10:15:30")),
                 qPrintable(client->errorMessage));
        // The time is shown as it was, without a zone.
        QVERIFY(!client->errorMessage.contains(QLatin1String("UTC")));
    } else {
        QCOMPARE(client->errorMessage, msg);
    }
    QCOMPARE(column("demo", "money"), before + credited);
    if (ok) {
        // Credited once only.
        QVERIFY(!client->recharge(RechargeParams{order, paytype, "1"}));
        QVERIFY(client->errorMessage.startsWith(QStringLiteral("该订单号已被充值过")));
    }
}

void TestAccountOps::payToUser_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("rentFirst"); // numbers of project 1001 rented before
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("safepwd");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");

    QTest::newRow("1 sent") << "demo" << 0 << "kashang"
                            << "12.5"
                            << "888888" << true << "";
    QTest::newRow("-2 not logged in") << "" << 0 << "kashang"
                                      << "1"
                                      << "888888" << false << "未登录";
    QTest::newRow("-3 to oneself") << "demo" << 0 << "demo"
                                   << "1"
                                   << "888888" << false << "不能转给自己";
    QTest::newRow("-4 safe password") << "demo" << 0 << "kashang"
                                      << "1"
                                      << "000000" << false << "安全密码不正确";
    QTest::newRow("-5 zero") << "demo" << 0 << "kashang"
                             << "0"
                             << "888888" << false << "转出金额不能为零";
    QTest::newRow("-6 over the balance") << "demo" << 0 << "kashang"
                                         << "100.01"
                                         << "888888" << false << "余额不足";
    QTest::newRow("-7 no such user") << "demo" << 0 << "nobody"
                                     << "1"
                                     << "888888" << false << "收款用户不存在";
    QTest::newRow("-8 too few points")
        << "xinren" << 0 << "demo"
        << "1"
        << "123456" << false << "当前账号积分小于10，不支持余额互转！";
    QTest::newRow("-9 frozen receiver") << "demo" << 0 << "dongjie"
                                        << "1"
                                        << "888888" << false << "收款用户不存在";
    QTest::newRow("-10 frozen by rentals") << "demo" << 2 << "kashang"
                                           << "99"
                                           << "888888" << false << "余额不足";
    QTest::newRow("no reply") << "offline" << 0 << "kashang"
                              << "1"
                              << "888888" << false << DefaultErrText;
}

void TestAccountOps::payToUser()
{
    QFETCH(QString, user);
    QFETCH(int, rentFirst);
    QFETCH(QString, to);
    QFETCH(QString, amount);
    QFETCH(QString, safepwd);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    loginAs(user);
    if (rentFirst)
        rentFor("1001", rentFirst);
    const QString sender = user.isEmpty() || user == "offline" ? QStringLiteral("demo") : user;
    const double senderBefore = column(sender, "money");
    const double receiverBefore = column(to, "money");

    QCOMPARE(client->transferToUser(TransferParams{to, amount, safepwd}), ok);
    if (!ok)
        QCOMPARE(client->errorMessage, msg);
    const double moved = ok ? amount.toDouble() : 0.0;
    QCOMPARE(column(sender, "money"), senderBefore - moved);
    if (to != sender)
        QCOMPARE(column(to, "money"), receiverBefore + moved);
}

void TestAccountOps::getMyMoney_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("askedToday");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("alipay");
    QTest::addColumn<QString>("safepwd");
    QTest::addColumn<QString>("imgcode");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");

    QTest::newRow("1 submitted") << "kashang" << false << "100"
                                 << "k@alipay.example"
                                 << "666666"
                                 << "" << true << "";
    QTest::newRow("-1 no account") << "kashang" << false << "100"
                                   << " "
                                   << "666666"
                                   << "" << false << "提交失败！";
    QTest::newRow("-2 not a merchant") << "demo" << false << "100"
                                       << "d@alipay.example"
                                       << "888888"
                                       << "" << false << "提交失败!非卡商....";
    QTest::newRow("-3 over the commission") << "kashang" << false << "300.01"
                                            << "k@alipay.example"
                                            << "666666"
                                            << "" << false << "提交失败!余额不足。";
    QTest::newRow("-4 under 100") << "kashang" << false << "99"
                                  << "k@alipay.example"
                                  << "666666"
                                  << "" << false << "最低100起才能提现!";
    QTest::newRow("-5 captcha") << "kashang" << false << "100"
                                << "k@alipay.example"
                                << "666666"
                                << "1234" << false << "验证码不正确！";
    QTest::newRow("-6 safe password") << "kashang" << false << "100"
                                      << "k@alipay.example"
                                      << "000000"
                                      << "" << false << "安全密码不正确！";
    QTest::newRow("-100 once a day") << "kashang" << true << "100"
                                     << "k@alipay.example"
                                     << "666666"
                                     << "" << false << "您今天已经申请过一次提现了..";
    QTest::newRow("not logged in") << "" << false << "100"
                                   << "k@alipay.example"
                                   << "666666"
                                   << "" << false << DefaultErrText;
}

void TestAccountOps::getMyMoney()
{
    QFETCH(QString, user);
    QFETCH(bool, askedToday);
    QFETCH(QString, money);
    QFETCH(QString, alipay);
    QFETCH(QString, safepwd);
    QFETCH(QString, imgcode);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    loginAs(user);
    const QString name = (user.isEmpty() ? QStringLiteral("kashang") : user) + UserSuffix;
    if (askedToday)
        QVERIFY(client->requestWithdrawal(WithdrawalParams{name, "100", alipay, safepwd, ""}));
    const double before = column("kashang", "kcredit");

    QCOMPARE(client->requestWithdrawal(WithdrawalParams{name, money, alipay, safepwd, imgcode}),
             ok);
    if (!ok)
        QCOMPARE(client->errorMessage, msg);
    QCOMPARE(column("kashang", "kcredit"), before - (ok ? money.toDouble() : 0.0));
}

void TestAccountOps::fMoneytoCost_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<bool>("sent");

    QTest::newRow("1 moved") << "kashang"
                             << "120" << true << "" << true;
    QTest::newRow("-1 not a number") << "kashang"
                                     << "abc" << false << "提交失败！" << true;
    QTest::newRow("-2 not a merchant") << "demo"
                                       << "100" << false << "提交失败!非卡商...." << true;
    QTest::newRow("-3 over the commission") << "kashang"
                                            << "301" << false << "提交失败!余额不足。" << true;
    QTest::newRow("-4 under 50") << "kashang"
                                 << "49" << false << "最低50起才能提现！" << true;
    QTest::newRow("empty sends nothing") << "kashang"
                                         << "" << false << DefaultErrText << false;
}

void TestAccountOps::fMoneytoCost()
{
    QFETCH(QString, user);
    QFETCH(QString, amount);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    QFETCH(bool, sent);
    loginAs(user);
    const double credit = column("kashang", "kcredit");
    const double balance = column("kashang", "money");

    QCOMPARE(client->moveCommissionToBalance(amount), ok);
    if (!ok)
        QCOMPARE(client->errorMessage, msg);
    QCOMPARE(server->requestsFor("AddToCost").size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(lastBody("AddToCost"), QJsonObject({{"Money", amount}}));
    const double moved = ok ? amount.toDouble() : 0.0;
    QCOMPARE(column("kashang", "kcredit"), credit - moved);
    QCOMPARE(column("kashang", "money"), balance + moved);
}

// ---- record lists ------------------------------------------------------------

void TestAccountOps::recordLists_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("check"); // "Field=value" of the newest row

    // Activity: demo recharges 50, xinren (demo's downline) rents a number of
    // 广东 (the merchant's) for 淘宝网 and receives its SMS, kashang asks for a
    // withdrawal.
    QTest::newRow("GetMsgRecord") << "xinren" << int(CodeCmdType::GetMsgRecord) << 1
                                  << "ProName=淘宝网";
    QTest::newRow("MySpend") << "xinren" << int(CodeCmdType::MySpend) << 1 << "Price=1.00";
    QTest::newRow("Deposit") << "demo" << int(CodeCmdType::Deposit) << 2 << "Money=50.00";
    QTest::newRow("CarPer") << "kashang" << int(CodeCmdType::CarPer) << 1 << "Credit=0.30";
    QTest::newRow("WithDraw") << "kashang" << int(CodeCmdType::WithDraw) << 3 << "aType=待审核";
    // demo's earlier months hold one cut of its downline already.
    QTest::newRow("GetMyPer") << "demo" << int(CodeCmdType::GetMyPer) << 2 << "Credit=0.10";
    QTest::newRow("not logged in") << "" << int(CodeCmdType::Deposit) << -1 << "";
}

void TestAccountOps::recordLists()
{
    QFETCH(QString, reader);
    QFETCH(int, cmd);
    QFETCH(int, count);
    QFETCH(QString, check);
    server->setSmsDelayMs(30);

    loginAs("demo");
    QVERIFY(client->recharge(RechargeParams{"2015052800040011100430018085423", "1", "1"}));
    loginAs("xinren");
    rentFor("1001", 1, "3");
    clockAheadMs += 60; // its SMS has arrived
    QVERIFY(client->releaseNumber(QString()).released);
    loginAs("kashang");
    QVERIFY(client->requestWithdrawal(
        WithdrawalParams{"kashang@1", "100", "k@alipay.example", "666666", ""}));
    client = std::make_unique<ServiceClient>();
    client->setHost(server->baseUrl());
    loginAs(reader);

    client->moneyRecordList.append(MoneyRecord{}); // rows of an earlier query go
    const PageQueryParams param{"1", "30", "", "", "", ""};
    const auto list = client->fetchMoneyRecords(CodeCmdType(cmd), param);
    QCOMPARE(list.count, count);
    QCOMPARE(lastBody(serviceMethodName(CodeCmdType(cmd))), QJsonObject({{"Pno", "1"},
                                                                         {"size", "30"},
                                                                         {"itype", ""},
                                                                         {"Time", ""},
                                                                         {"endtime", ""},
                                                                         {"keywords", ""}}));
    if (count < 0) {
        QCOMPARE(client->errorMessage, QStringLiteral("用户没有登陆！"));
        QVERIFY(client->moneyRecordList.isEmpty());
        return;
    }
    QVERIFY(list.rows == &client->moneyRecordList);
    QCOMPARE(list.rows->size(), count);
    const MoneyRecord &newest = list.rows->first();
    QString got;
    MoneyRecord::fields(newest, [&](const char *name, const QString &value) {
        if (check.startsWith(QLatin1String(name) + QLatin1Char('=')))
            got = QLatin1String(name) + QLatin1Char('=') + value;
    });
    QCOMPARE(got, check);
    // Every list carries a date of the record, in milliseconds.
    const QString date = newest.addTime + newest.addDate + newest.createDate;
    bool digits = false;
    QVERIFY2(date.toLongLong(&digits) > 1600000000000LL && digits, qPrintable(date));
    if (cmd == int(CodeCmdType::GetMsgRecord)) {
        QVERIFY2(newest.sms.contains(QStringLiteral("验证码")), qPrintable(newest.sms));
        QCOMPARE(newest.number.mid(3, 2), QStringLiteral("03")); // a number of 广东
    }
    if (cmd == int(CodeCmdType::WithDraw)) {
        QCOMPARE(newest.reviewDate, QStringLiteral("未完成"));
        QCOMPARE(list.rows->at(1).reviewState, QStringLiteral("拒绝"));
        QCOMPARE(list.rows->at(2).reviewState, QStringLiteral("已审核"));
    }
}

void TestAccountOps::recordPagingAndFilters()
{
    server->setSmsDelayMs(20);
    loginAs("demo");
    // Three SMS on one number in multi-SMS mode, one on another.
    RentParams multi{"0", "1001", "1", "", "0", "0", "0", "0", "1"};
    QVERIFY(client->rentNumbers(multi).rented());
    RentParams single{"0", "1002", "0", "", "0", "0", "0", "0", "1"};
    QVERIFY(client->rentNumbers(single).rented());
    clockAheadMs += 80; // all four SMS have arrived

    auto query = [&](const QString &pno, const QString &size, const QString &from,
                     const QString &to, const QString &keywords) {
        return client->fetchMoneyRecords(CodeCmdType::GetMsgRecord,
                                         PageQueryParams{pno, size, "", from, to, keywords});
    };
    // Four SMS today and the three of the account's earlier months.
    auto r = query("1", "30", "", "", "");
    QCOMPARE(r.count, 7);
    r = query("3", "3", "", "", "");
    QCOMPARE(r.count, 7);
    QCOMPARE(r.rows->size(), 1);
    r = query("1", "30", "", "", "京东");
    QCOMPARE(r.count, 1);
    QCOMPARE(r.rows->first().smsProjectName, QStringLiteral("京东商城"));
    r = query("1", "30", "", "", "没有这样的短信");
    QCOMPARE(r.count, 0);
    QVERIFY(client->moneyRecordList.isEmpty());

    // A date range in the record page's format: short date, blank, long time.
    const QLocale locale = interfaceLocale();
    auto text = [&locale](const QDateTime &t) {
        return locale.toString(t.date(), QLocale::ShortFormat) + ' ' +
               t.time().toString(QStringLiteral("HH:mm:ss"));
    };
    const QDateTime now = QDateTime::currentDateTime();
    r = query("1", "30", text(now.addSecs(-3600)), text(now.addSecs(3600)), "");
    QCOMPARE(r.count, 4);
    r = query("1", "30", "2020-01-01 00:00:00", "2020-12-31 23:59:59", "");
    QCOMPARE(r.count, 0);
}

void TestAccountOps::failedRecordQueryEmptiesList()
{
    loginAs("kashang");
    const PageQueryParams param{"1", "30", "", "", "", ""};
    QCOMPARE(client->fetchMoneyRecords(CodeCmdType::WithDraw, param).count, 2);
    Fault broken;
    broken.status = 500;
    server->setFault("WithDraw", broken);
    const auto r = client->fetchMoneyRecords(CodeCmdType::WithDraw, param);
    QCOMPARE(r.count, -1);
    QVERIFY(r.rows == nullptr);
    QVERIFY(client->moneyRecordList.isEmpty());
    QCOMPARE(client->errorMessage, DefaultErrText);
}

QTEST_GUILESS_MAIN(TestAccountOps)
#include "tst_accountops.moc"
