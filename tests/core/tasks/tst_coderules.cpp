#include "core/tasks/CodeRules.h"

#include <QtTest>

// The keyword list and the search for the code beside a keyword.
class TestCodeRules : public QObject {
    Q_OBJECT
private slots:
    void freshObject();
    void keywordSplit_data();
    void keywordSplit();
    void getKeyKeepsAssignedText();
    void extraction_data();
    void extraction();
    void extractionChangesNothing();
};

static const QString DefaultKeys = QStringLiteral("验证码,校检码,激活码");

void TestCodeRules::freshObject()
{
    CodeRules sys;
    QCOMPARE(sys.codeType, qint8(0));
    QVERIFY(sys.keys().isEmpty());
    QCOMPARE(sys.keywordText(), QString());
    QCOMPARE(sys.codeByKeywords(QStringLiteral("您的验证码是1234")), QString());
}

void TestCodeRules::keywordSplit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("six items") << " a, b c,,x," << QStringList{"a", "b", "c", "", "x", ""};
    QTest::newRow("default keywords") << DefaultKeys << QStringList{"验证码", "校检码", "激活码"};
    QTest::newRow("full-width comma") << "验证码，校验码" << QStringList{"验证码", "校验码"};
    QTest::newRow("space splits") << "短信 验证码" << QStringList{"短信", "验证码"};
    QTest::newRow("control characters split") << "a\tb\r\nc" << QStringList{"a", "b", "c"};
    QTest::newRow("blanks after comma") << "a,   b" << QStringList{"a", "b"};
    QTest::newRow("blanks before comma") << "a   ,b" << QStringList{"a", "b"};
    QTest::newRow("quoted with comma and space") << R"("a,b c",d)" << QStringList{"a,b c", "d"};
    QTest::newRow("doubled quote") << R"("say ""hi""",x)" << QStringList{R"(say "hi")", "x"};
    QTest::newRow("quoted empty") << R"("",x)" << QStringList{"", "x"};
    QTest::newRow("unclosed quote takes the rest") << R"(x,"ab, c)" << QStringList{"x", "ab, c"};
    QTest::newRow("text right after closing quote") << R"("ab"cd)" << QStringList{"ab", "cd"};
    QTest::newRow("quote inside an item is plain") << R"(a"b,c)" << QStringList{R"(a"b)", "c"};
    QTest::newRow("full-width comma inside quotes") << "\"a，b\",c" << QStringList{"a,b", "c"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks only") << "  \t " << QStringList{};
    QTest::newRow("lone comma") << "," << QStringList{"", ""};
    QTest::newRow("leading comma") << ",a" << QStringList{"", "a"};
    QTest::newRow("comma then blanks at the end") << "a, " << QStringList{"a"};
    QTest::newRow("comma at the very end") << "a," << QStringList{"a", ""};
}

void TestCodeRules::keywordSplit()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    CodeRules sys;
    sys.setKeywordText(QStringLiteral("old,list,here"));
    sys.setKeywordText(text);
    QCOMPARE(sys.keys(), keys);
}

void TestCodeRules::getKeyKeepsAssignedText()
{
    CodeRules sys;
    const QString text = QStringLiteral(" 验证码，校验码 ");
    sys.setKeywordText(text);
    QCOMPARE(sys.keywordText(), text);
    QCOMPARE(sys.keys(), (QStringList{"验证码", "校验码"}));
}

void TestCodeRules::extraction_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("codeType");
    QTest::addColumn<QString>("sms");
    QTest::addColumn<QString>("code");

    const QString testSms = QStringLiteral("【测试短信】336054（注册验证码），请在20分钟内\r\n"
                                           "完成注册。如非本人操作，请忽略。");
    const QString header = QStringLiteral("[发送号码 95555]您的激活码：AB12cd，勿告诉他人");

    // The worked examples.
    QTest::newRow("test sms, digits") << DefaultKeys << 0 << testSms << "336054";
    QTest::newRow("test sms, letters") << DefaultKeys << 1 << testSms << "336054";
    QTest::newRow("code after keyword") << DefaultKeys << 0 << "您的验证码是：8642，5分钟内有效"
                                        << "8642";
    QTest::newRow("equal distance: after wins") << DefaultKeys << 0 << "1234的验证码为5678"
                                                << "5678";
    QTest::newRow("after nearer") << DefaultKeys << 0 << "1234您的验证码为5678"
                                  << "5678";
    QTest::newRow("short code beside first keyword") << DefaultKeys << 0 << "验证码：12，序列号3456"
                                                     << "12";
    QTest::newRow("sender header, letters") << DefaultKeys << 1 << header << "AB12cd";
    QTest::newRow("sender header, digits") << DefaultKeys << 0 << header << "12";
    QTest::newRow("no keyword") << DefaultKeys << 0 << "您的登录码为 7788"
                                << "";

    // Nearness, length and position.
    QTest::newRow("before strictly nearer") << DefaultKeys << 0 << "5678验证码：1234"
                                            << "5678";
    QTest::newRow("keyword at the start") << DefaultKeys << 0 << "验证码123456，请勿泄露"
                                          << "123456";
    QTest::newRow("keyword at the end") << DefaultKeys << 0 << "123456是您的验证码"
                                        << "123456";
    QTest::newRow("keyword at the end, short") << DefaultKeys << 0 << "12是您的验证码"
                                               << "12";
    QTest::newRow("long skip after keyword")
        << DefaultKeys << 0 << "验证码已经发送到您的手机上了请查收再输入4321"
        << "4321";
    QTest::newRow("nine digits alone") << DefaultKeys << 0 << "验证码123456789"
                                       << "123456789";
    QTest::newRow("nine digits after, valid before") << DefaultKeys << 0 << "1234，验证码123456789"
                                                     << "1234";
    QTest::newRow("both too long: after") << DefaultKeys << 0 << "123456789验证码1234567890"
                                          << "1234567890";
    QTest::newRow("too short after, too long before") << DefaultKeys << 0 << "123456789验证码12"
                                                      << "12";
    QTest::newRow("eight digits valid") << DefaultKeys << 0 << "验证码12345678"
                                        << "12345678";
    QTest::newRow("three digits not valid, before valid") << DefaultKeys << 0 << "4444验证码123"
                                                          << "4444";
    QTest::newRow("only first occurrence") << DefaultKeys << 0 << "验证码稍后发送12。验证码654321"
                                           << "12";
    QTest::newRow("no code characters") << DefaultKeys << 0 << "验证码已发送，激活码请查收"
                                        << "";
    QTest::newRow("empty sms") << DefaultKeys << 0 << ""
                               << "";

    // The keyword list decides first.
    QTest::newRow("list order, not text order") << "激活码,验证码" << 0 << "验证码5555，激活码6666"
                                                << "6666";
    QTest::newRow("absent keyword passes on") << "校检码,验证码" << 0 << "验证码：2468"
                                              << "2468";
    QTest::newRow("empty items skipped") << ",,验证码," << 0 << "验证码：2468"
                                         << "2468";
    QTest::newRow("empty keyword list") << "" << 0 << "验证码：2468"
                                        << "";
    QTest::newRow("keyword is case-sensitive") << "code" << 1 << "Your CODE is 1234"
                                               << "";
    QTest::newRow("latin keyword") << "code" << 0 << "your code: 9753."
                                   << "9753";

    // Which characters make a code.
    QTest::newRow("letters, type 1") << DefaultKeys << 1 << "验证码：ab12"
                                     << "ab12";
    QTest::newRow("letters, type 0") << DefaultKeys << 0 << "验证码：ab12"
                                     << "12";
    QTest::newRow("any non-zero type allows letters") << DefaultKeys << -3 << "验证码：Xy9z"
                                                      << "Xy9z";
    QTest::newRow("full-width digits only") << DefaultKeys << 0 << "验证码：１２３４５６"
                                            << "";
    QTest::newRow("full-width digits skipped") << DefaultKeys << 0 << "验证码：１２３４ 789"
                                               << "789";
    QTest::newRow("accented letters end a code") << DefaultKeys << 1 << "验证码：abé12"
                                                 << "ab";
    QTest::newRow("emoji counts as one character") << DefaultKeys << 0 << "1234😀验证码ab5678"
                                                   << "1234";

    // The sender header.
    QTest::newRow("header digits not taken") << DefaultKeys << 0 << "[发送号码 95555]您的验证码"
                                             << "";
    QTest::newRow("header without bracket is searched whole")
        << DefaultKeys << 0 << "[发送号码 95555，您的验证码"
        << "95555";
    QTest::newRow("bracket without header is kept") << DefaultKeys << 0 << "[通知]1234验证码"
                                                    << "1234";
}

void TestCodeRules::extraction()
{
    QFETCH(QString, keys);
    QFETCH(int, codeType);
    QFETCH(QString, sms);
    QFETCH(QString, code);
    CodeRules sys;
    sys.setKeywordText(keys);
    sys.codeType = static_cast<qint8>(codeType);
    QCOMPARE(sys.codeByKeywords(sms), code);
}

void TestCodeRules::extractionChangesNothing()
{
    CodeRules sys;
    sys.setKeywordText(DefaultKeys);
    sys.codeType = 1;
    const QString sms = QStringLiteral("您的验证码是：8642");
    QCOMPARE(sys.codeByKeywords(sms), QStringLiteral("8642"));
    QCOMPARE(sys.codeByKeywords(sms), QStringLiteral("8642"));
    QCOMPARE(sys.keywordText(), DefaultKeys);
    QCOMPARE(sys.keys().size(), 3);
    QCOMPARE(sys.codeType, qint8(1));
}

QTEST_GUILESS_MAIN(TestCodeRules)
#include "tst_coderules.moc"
