#include "core/funds/FundsRules.h"

#include <QtTest>

// The checks of the funds pages, without windows.
class TestFundsRules : public QObject {
    Q_OBJECT
private slots:
    void newPassword_data();
    void newPassword();
    void wholeNumber_data();
    void wholeNumber();
    void wholeYuan_data();
    void wholeYuan();
    void conversionAmount_data();
    void conversionAmount();
    void dialogInput_data();
    void dialogInput();
    void orderNumber_data();
    void orderNumber();
    void orderKeys_data();
    void orderKeys();
    void figuresCopied();
};

void TestFundsRules::newPassword_data()
{
    QTest::addColumn<QString>("newPwd");
    QTest::addColumn<QString>("oldPwd");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("message");

    QTest::newRow("5 characters") << "abcde"
                                  << "old123"
                                  << "abcde"
                                  << "密码长度不能少于6位！";
    QTest::newRow("6 with blanks around is 6") << "  abcdef "
                                               << ""
                                               << "abcdef"
                                               << "";
    QTest::newRow("5 padded to 7 by blanks") << " abcde "
                                             << ""
                                             << " abcde "
                                             << "密码长度不能少于6位！";
    QTest::newRow("6 characters") << "abcdef"
                                  << "old123"
                                  << "abcdef"
                                  << "";
    QTest::newRow("same as old after trimming") << "secret1"
                                                << " secret1  "
                                                << "secret1"
                                                << "新密码不能和原始密码相同！";
    QTest::newRow("short wins over same") << "abc"
                                          << "abc"
                                          << "abc"
                                          << "密码长度不能少于6位！";
    QTest::newRow("repeat differs") << "secret1"
                                    << "old123"
                                    << "secret2"
                                    << "重复密码和新密码不一致！";
    QTest::newRow("repeat differs only in blanks") << "secret1"
                                                   << "old123"
                                                   << " secret1 "
                                                   << "";
    QTest::newRow("no old password (first safe password)") << "secret1"
                                                           << ""
                                                           << "secret1"
                                                           << "";
}

void TestFundsRules::newPassword()
{
    QFETCH(QString, newPwd);
    QFETCH(QString, oldPwd);
    QFETCH(QString, repeat);
    QFETCH(QString, message);
    QCOMPARE(funds::passwordProblemText(funds::checkNewPassword(newPwd, oldPwd, repeat)), message);
}

void TestFundsRules::wholeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("value");

    QTest::newRow("plain") << "150" << true << qint64(150);
    QTest::newRow("blanks around") << " 150 " << true << qint64(150);
    QTest::newRow("negative") << "-5" << true << qint64(-5);
    QTest::newRow("plus") << "+7" << true << qint64(7);
    QTest::newRow("decimal") << "150.5" << false << qint64(0);
    QTest::newRow("letters") << "abc" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("sign only") << "-" << false << qint64(0);
    QTest::newRow("grouped") << "1,000" << false << qint64(0);
    QTest::newRow("digits then letters") << "12ab" << false << qint64(0);
    QTest::newRow("too large") << "99999999999999999999" << false << qint64(0);
}

void TestFundsRules::wholeNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, value);
    const auto n = funds::wholeNumber(text);
    QCOMPARE(n.has_value(), valid);
    if (valid)
        QCOMPARE(*n, value);
}

void TestFundsRules::wholeYuan_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<qint64>("yuan");

    QTest::newRow("as the service writes it") << "300.00" << qint64(300);
    QTest::newRow("just under 100") << "99.99" << qint64(99);
    QTest::newRow("100") << "100" << qint64(100);
    QTest::newRow("empty (failed read)") << "" << qint64(0);
    QTest::newRow("not a number") << "abc" << qint64(0);
    QTest::newRow("huge") << "1e300" << qint64(0);
}

void TestFundsRules::wholeYuan()
{
    QFETCH(QString, amount);
    QFETCH(qint64, yuan);
    QCOMPARE(funds::wholeYuan(amount), yuan);
}

void TestFundsRules::conversionAmount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("result");
    using C = funds::ConversionInput;
    QTest::newRow("cancelled: the default 0") << "0" << int(C::TooLow);
    QTest::newRow("99") << "99" << int(C::TooLow);
    QTest::newRow("negative") << "-150" << int(C::TooLow);
    QTest::newRow("100") << "100" << int(C::Send);
    QTest::newRow("150") << "150" << int(C::Send);
    QTest::newRow("letters") << "abc" << int(C::NotWhole);
    QTest::newRow("decimals") << "150.5" << int(C::NotWhole);
    QTest::newRow("full-width digits") << "１００" << int(C::NotWhole);
    QTest::newRow("blanks around") << " 120 " << int(C::Send);
    QTest::newRow("empty") << "" << int(C::Ignore);
    QTest::newRow("blanks only") << "   " << int(C::Ignore);
}

void TestFundsRules::conversionAmount()
{
    QFETCH(QString, typed);
    QFETCH(int, result);
    QCOMPARE(int(funds::checkConversionAmount(typed)), result);
}

void TestFundsRules::dialogInput_data()
{
    QTest::addColumn<QString>("safePwd");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("transferText");
    QTest::addColumn<QString>("withdrawalText");

    QTest::newRow("both empty: the safe password first") << ""
                                                         << ""
                                                         << "安全密码不能为空！！"
                                                         << "安全密码不能为空！！";
    QTest::newRow("only blanks in the other field") << "888888"
                                                    << "   "
                                                    << "收款用户不能为空！！"
                                                    << "支付宝帐号不能为空！！";
    QTest::newRow("complete") << "888888"
                              << "kashang"
                              << ""
                              << "";
    // A safe password of blanks is sent: it is the user's to choose.
    QTest::newRow("blank safe password") << " "
                                         << "kashang"
                                         << ""
                                         << "";
}

void TestFundsRules::dialogInput()
{
    QFETCH(QString, safePwd);
    QFETCH(QString, other);
    QFETCH(QString, transferText);
    QFETCH(QString, withdrawalText);
    QCOMPARE(funds::transferInputProblem(safePwd, other), transferText);
    QCOMPARE(funds::withdrawalInputProblem(safePwd, other), withdrawalText);
}

void TestFundsRules::orderNumber_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("sent");
    QTest::newRow("19 digits") << QString(19, u'1') << false;
    QTest::newRow("20 digits") << QString(20, u'1') << true;
    QTest::newRow("19 digits padded by blanks") << "  " + QString(19, u'1') + "  " << false;
    QTest::newRow("empty") << "" << false;
}

void TestFundsRules::orderNumber()
{
    QFETCH(QString, order);
    QFETCH(bool, sent);
    QCOMPARE(funds::orderNumberLongEnough(order), sent);
    // What is sent is the text as typed, with the chosen option and the site.
    const RechargeParams p = funds::rechargeParam(order, 2);
    QCOMPARE(p.order, order);
    QCOMPARE(p.payType, QStringLiteral("2"));
    QCOMPARE(p.t, QStringLiteral("1"));
}

void TestFundsRules::orderKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("digit 0") << "0" << true;
    QTest::newRow("digit 9") << "9" << true;
    QTest::newRow("dot") << "." << true;
    QTest::newRow("backspace") << QString(QChar(8)) << true;
    QTest::newRow("ctrl+c") << QString(QChar(3)) << true;
    QTest::newRow("ctrl+v") << QString(QChar(22)) << true;
    QTest::newRow("letter") << "a" << false;
    QTest::newRow("minus") << "-" << false;
    QTest::newRow("blank") << " " << false;
    QTest::newRow("full-width digit") << QString(QChar(0xFF11)) << false;
    QTest::newRow("ctrl+a") << QString(QChar(1)) << false;
    // Keys that act come with a key text of their own and must reach the field.
    QTest::newRow("enter") << "\r" << true;
    QTest::newRow("tab") << "\t" << true;
    QTest::newRow("delete") << QString(QChar(0x7f)) << true;
    QTest::newRow("escape") << QString(QChar(0x1b)) << true;
}

void TestFundsRules::orderKeys()
{
    QFETCH(QString, key);
    QFETCH(bool, accepted);
    QCOMPARE(funds::orderKeyAccepted(key.at(0)), accepted);
}

void TestFundsRules::figuresCopied()
{
    UserInfo from;
    from.money = "1.00";
    from.lockMoney = "0.50";
    from.commission = "300.00";
    from.vipLevel = "3";
    from.vipPoints = "120";
    from.maxNumbers = "20";
    from.qq = "10001";
    from.email = "a@b.c";
    from.mobileNumber = "13800000000";
    from.userType = "用户";
    from.userState = "正常使用";
    from.userName = "someone else";
    from.password = "not this one";
    UserInfo to;
    to.userName = "demo";
    to.password = "demo123";
    to.autoLogin = true;
    funds::copyAccountFigures(from, to);
    QCOMPARE(to.money, from.money);
    QCOMPARE(to.lockMoney, from.lockMoney);
    QCOMPARE(to.commission, from.commission);
    QCOMPARE(to.vipLevel, from.vipLevel);
    QCOMPARE(to.vipPoints, from.vipPoints);
    QCOMPARE(to.maxNumbers, from.maxNumbers);
    QCOMPARE(to.qq, from.qq);
    QCOMPARE(to.email, from.email);
    QCOMPARE(to.mobileNumber, from.mobileNumber);
    QCOMPARE(to.userType, from.userType);
    QCOMPARE(to.userState, from.userState);
    // Who is logged in and how stays.
    QCOMPARE(to.userName, QStringLiteral("demo"));
    QCOMPARE(to.password, QStringLiteral("demo123"));
    QVERIFY(to.autoLogin);
    // A failed read empties the figures.
    funds::copyAccountFigures(UserInfo{}, to);
    QVERIFY(to.money.isEmpty() && to.commission.isEmpty() && to.userState.isEmpty());
    QCOMPARE(to.userName, QStringLiteral("demo"));
}

QTEST_GUILESS_MAIN(TestFundsRules)
#include "tst_fundsrules.moc"
