#include "SmsCorpus.h"
#include "core/tasks/CodeRules.h"
#include "core/tasks/SmartCode.h"

#include <QtTest>

// Smart code extraction: single texts that show each rule, the switch in
// CodeRules with its fall-back to the keyword rule, and the accuracy on the
// SMS corpus in tests/data.
class TestSmartCode : public QObject {
    Q_OBJECT
private slots:
    void finds_data();
    void finds();
    void userKeywordsCount();
    void extractCode_data();
    void extractCode();
    void corpus_data();
    void corpus();
};

static const QString DefaultKeys = QStringLiteral("验证码,校检码,激活码");

void TestSmartCode::finds_data()
{
    QTest::addColumn<QString>("sms");
    QTest::addColumn<int>("codeType");
    QTest::addColumn<QString>("code");

    // Found with or without a keyword, in any of the usual forms.
    QTest::newRow("keyword after bracket")
        << "【测试短信】336054（注册验证码），请在20分钟内\n完成注册。" << 0 << "336054";
    QTest::newRow("no keyword, lead-in") << "请输入472913完成登录，切勿告诉他人。" << 0 << "472913";
    QTest::newRow("traditional") << "您的驗證碼為738190，請勿洩露。" << 0 << "738190";
    QTest::newRow("english passcode") << "Your one-time passcode is 281940." << 0 << "281940";
    QTest::newRow("code first") << "583920 is your login code" << 0 << "583920";
    QTest::newRow("letter prefix") << "G-448271 is your Google verification code." << 0 << "448271";
    QTest::newRow("space group") << "验证码 918 274，5 分钟内有效" << 0 << "918274";
    QTest::newRow("dash group") << "Your WhatsApp code: 590-612" << 0 << "590612";
    QTest::newRow("full-width digits") << "验证码：１２３４５６" << 0 << "123456";
    QTest::newRow("letters and digits") << "Your security code is A9F3K2" << 1 << "A9F3K2";
    QTest::newRow("letters need their type") << "Your security code is A9F3K2" << 0 << "";
    QTest::newRow("nearest of two numbers")
        << "您尾号4418的账户正在支付，金额99.00元，验证码208175。" << 0 << "208175";
    QTest::newRow("sender header skipped") << "[发送号码 95588]验证码：391846" << 0 << "391846";

    // Numbers that are something else.
    QTest::newRow("card tail") << "您尾号3357的储蓄卡支出326.50元" << 0 << "";
    QTest::newRow("amount with separators") << "消费人民币1,288.00元" << 0 << "";
    QTest::newRow("amount by unit") << "本次共计5000元" << 0 << "";
    QTest::newRow("date") << "Your bill is due on 2026-12-20." << 0 << "";
    QTest::newRow("slash date") << "Charged on 12/14/2026." << 0 << "";
    QTest::newRow("year after month") << "Dec 13, 2026 statement ready" << 0 << "";
    QTest::newRow("time") << "开车时间14:25，请准时" << 0 << "";
    QTest::newRow("phone with dashes") << "Call 1-800-555-0199 now" << 0 << "";
    QTest::newRow("hotline") << "如有疑问请致电95533" << 0 << "";
    QTest::newRow("order") << "您的订单2839 已发货" << 0 << "";
    QTest::newRow("url") << "Log in: https://t.me/login/20931" << 0 << "";
    QTest::newRow("sender bracket") << "【12306】您的车票已出，祝旅途愉快" << 0 << "";
    QTest::newRow("bare number, no cue") << "Reply STOP to 89203" << 0 << "";
    QTest::newRow("tracking, letters") << "运单SF1403929201832已签收" << 0 << "";
    QTest::newRow("empty") << "" << 0 << "";
}

void TestSmartCode::finds()
{
    QFETCH(QString, sms);
    QFETCH(int, codeType);
    QFETCH(QString, code);
    QCOMPARE(smartCodeOf(sms, qint8(codeType)), code);
}

void TestSmartCode::userKeywordsCount()
{
    // "取件码" is none of the built-in words: without it the number has no cue.
    const QString sms = QStringLiteral("凭取件码 6284 到驿站取件");
    QCOMPARE(smartCodeOf(sms, 0), QString());
    QCOMPARE(smartCodeOf(sms, 0, {QStringLiteral("取件码")}), QStringLiteral("6284"));
}

void TestSmartCode::extractCode_data()
{
    QTest::addColumn<bool>("smart");
    QTest::addColumn<QString>("sms");
    QTest::addColumn<QString>("code");

    // Off: exactly the keyword rule, also where it is wrong.
    QTest::newRow("off: keyword rule") << false << "您的验证码 406-917，请勿泄露"
                                       << "406";
    QTest::newRow("off: no keyword") << false << "Your verification code is 739261"
                                     << "";
    QTest::newRow("on: smart result") << true << "您的验证码 406-917，请勿泄露"
                                      << "406917";
    QTest::newRow("on: english") << true << "Your verification code is 739261"
                                 << "739261";
    // Nothing qualifies for the smart search: the keyword rule still answers.
    QTest::newRow("on: falls back") << true << "验证码：12，请查收"
                                    << "12";
    QTest::newRow("on: nothing at all") << true << "今日天气晴"
                                        << "";
}

void TestSmartCode::extractCode()
{
    QFETCH(bool, smart);
    QFETCH(QString, sms);
    QFETCH(QString, code);
    CodeRules sys;
    sys.setKeywordText(DefaultKeys);
    sys.smartExtraction = smart;
    QCOMPARE(sys.extractCode(sms), code);
    sys.smartExtraction = false;
    QCOMPARE(sys.extractCode(sms), sys.codeByKeywords(sms));
}

void TestSmartCode::corpus_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("minSize");
    // Smart mode's accuracy, in per mille, as reached; it may only go up.
    QTest::addColumn<int>("smartFloor");

    QTest::newRow("tuning") << "sms-tune.tsv" << 100 << SMART_FLOOR_TUNE;
    QTest::newRow("held-out") << "sms-heldout.tsv" << 50 << SMART_FLOOR_HELDOUT;
}

void TestSmartCode::corpus()
{
    QFETCH(QString, file);
    QFETCH(int, minSize);
    QFETCH(int, smartFloor);
    QString error;
    const QList<CorpusSms> all = readCorpus(QStringLiteral(CORVENA_TEST_DATA "/") + file, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(all.size() >= minSize);

    int keywordRight = 0, smartRight = 0;
    QStringList misses;
    for (const CorpusSms &s : all) {
        CodeRules sys;
        sys.setKeywordText(DefaultKeys);
        sys.codeType = s.codeType;
        if (sys.extractCode(s.text) == s.expected)
            ++keywordRight;
        sys.smartExtraction = true;
        const QString got = sys.extractCode(s.text);
        if (got == s.expected)
            ++smartRight;
        else
            misses << QStringLiteral("  line %1: want \"%2\", got \"%3\"")
                          .arg(s.line)
                          .arg(s.expected, got);
    }
    const auto pct = [&](int n) { return QString::number(100.0 * n / all.size(), 'f', 1); };
    qInfo().noquote() << QStringLiteral("%1: %2 SMS, keyword mode %3 right (%4 %), smart mode %5 "
                                        "right (%6 %)")
                             .arg(file)
                             .arg(all.size())
                             .arg(keywordRight)
                             .arg(pct(keywordRight))
                             .arg(smartRight)
                             .arg(pct(smartRight));
    if (!misses.isEmpty())
        qInfo().noquote() << "smart mode misses:\n" + misses.join(u'\n');
    QVERIFY2(smartRight * 1000 >= smartFloor * all.size(),
             qPrintable(QStringLiteral("smart mode fell below %1 per mille").arg(smartFloor)));
}

QTEST_GUILESS_MAIN(TestSmartCode)
#include "tst_smartcode.moc"
