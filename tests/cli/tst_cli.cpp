#include "CliRun.h"

#include <QtTest>

// corvena-cli as a user runs it: arguments and standard input in, code and
// exit code out.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls a _data slot first, then runs the slot of the same name once for each row it
    // added.
    void extract_data();
    void extract();
    void usage_data();
    void usage();

private:
    using Run = CliRun;
    static Run run(const QStringList &args, const QByteArray &input = {})
    {
        return runCliProgram(args, input);
    }
};

void TestCli::extract_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("out");
    QTest::addColumn<int>("exitCode");

    const QString english = QStringLiteral("G-448271 is your Google verification code.");
    const QString letters = QStringLiteral("[发送号码 95555]您的激活码：AB12cd，勿告诉他人");
    QTest::newRow("keyword rule") << QStringList{"extract", "您的验证码是：8642，5分钟内有效"}
                                  << QByteArray() << "8642\n"
                                  << 0;
    // Finding nothing ends with 1 and no output, apart from the 2 that wrong arguments give.
    QTest::newRow("keyword rule finds no keyword")
        << QStringList{"extract", english} << QByteArray() << "" << 1;
    QTest::newRow("smart") << QStringList{"extract", "--smart", english} << QByteArray()
                           << "448271\n"
                           << 0;
    // The expected 12 comes out of AB12cd, not from the 95555 earlier in the text; the alnum row
    // takes the whole AB12cd.
    QTest::newRow("digits") << QStringList{"extract", letters} << QByteArray() << "12\n" << 0;
    QTest::newRow("alnum") << QStringList{"extract", "--type", "alnum", letters} << QByteArray()
                           << "AB12cd\n"
                           << 0;
    QTest::newRow("own keywords") << QStringList{"extract", "--keys", "登录码", "您的登录码为 7788"}
                                  << QByteArray() << "7788\n"
                                  << 0;
    // The same text as the row above but without --keys, which shows that the option made the
    // difference.
    QTest::newRow("default keywords miss it")
        << QStringList{"extract", "您的登录码为 7788"} << QByteArray() << "" << 1;
    // A lone "-" stands for the text on standard input. The expected code loses its hyphen:
    // 590-612 becomes 590612.
    QTest::newRow("stdin") << QStringList{"extract", "--smart", "-"}
                           << QByteArray("Your WhatsApp code: 590-612\nDon't share this code\n")
                           << "590612\n"
                           << 0;
    // The text holds the numbers 3357 and 326.50, yet neither may be reported as a code.
    QTest::newRow("stdin, nothing in it")
        << QStringList{"extract", "--smart", "-"}
        << QByteArray("【建设银行】您尾号3357的储蓄卡支出人民币326.50元。\n") << "" << 1;
    QTest::newRow("options after the text")
        << QStringList{"extract", english, "--smart"} << QByteArray() << "448271\n"
        << 0;
}

void TestCli::extract()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QString, out);
    QFETCH(int, exitCode);
    const Run r = run(args, input);
    QCOMPARE(r.out, out);
    QCOMPARE(r.exitCode, exitCode);
    // This holds for exit code 1 too: finding no code is a result, not an error to print.
    QCOMPARE(r.err, QString());
}

void TestCli::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stream"); // where the text goes
    QTest::addColumn<QString>("says");

    QTest::newRow("no command") << QStringList{} << 2 << "err"
                                << "extract";
    QTest::newRow("help") << QStringList{"help"} << 0 << "out"
                          << "extract";
    QTest::newRow("unknown command") << QStringList{"fly"} << 2 << "err"
                                     << "unknown command";
    QTest::newRow("extract help") << QStringList{"extract", "--help"} << 0 << "out"
                                  << "--smart";
    // A command's help names the command, not the path the program was started by.
    QTest::newRow("extract help usage") << QStringList{"extract", "--help"} << 0 << "out"
                                        << "Usage: corvena-cli extract [options] TEXT\n";
    QTest::newRow("service command help usage") << QStringList{"rent", "--help"} << 0 << "out"
                                                << "Usage: corvena-cli rent [options]\n";
    QTest::newRow("bad type") << QStringList{"extract", "--type", "hex", "x"} << 2 << "err"
                              << "digits or alnum";
    QTest::newRow("no text") << QStringList{"extract", "--smart"} << 2 << "err"
                             << "one argument";
    QTest::newRow("two texts") << QStringList{"extract", "a", "b"} << 2 << "err"
                               << "one argument";
    QTest::newRow("unknown option") << QStringList{"extract", "--fast", "x"} << 2 << "err"
                                    << "fast";
}

void TestCli::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, stream);
    QFETCH(QString, says);
    const Run r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    const QString &text = stream == u"out" ? r.out : r.err;
    QVERIFY2(text.contains(says), qPrintable(r.out + r.err));
    // The other stream has to stay empty, so a script reading stdout never gets error text mixed
    // in.
    QCOMPARE((stream == u"out" ? r.err : r.out), QString());
}

// Uses a core application without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
