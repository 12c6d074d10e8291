#include "core/settings/ClientSettings.h"
#include "core/settings/PasswordCipher.h"
#include "core/settings/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

// Loading and saving client.cfg into the account state and the task settings.
class TestClientCfg : public QObject {
    Q_OBJECT
private slots:
    void init();
    void defaultsForMissingFile();
    void roundTrip();
    void savedFileLayout();
    void notRememberedPasswordIsEmpty();
    void unprotectablePasswordStillSaves();
    void saveKeepsOtherLines();
    void firstRunOnce();
    void failingLinkDoesNotStopLoading();
    void codeTime_data();
    void codeTime();
    void codeType_data();
    void codeType();
    void pwdForms_data();
    void pwdForms();
    void hostileFiles_data();
    void hostileFiles();
    void unwritableLocation();
    void netSettings_data();
    void netSettings();

private:
    QString cfg() const { return m_dir->filePath(ClientCfgFileName); }
    void put(const QByteArray &data) const;
    QByteArray contents() const;
    LoadResult load(tUserInfo &user, TSysInfo &sys, int *linkCalls = nullptr) const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestClientCfg::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestClientCfg::put(const QByteArray &data) const
{
    QFile f(cfg());
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

QByteArray TestClientCfg::contents() const
{
    QFile f(cfg());
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

LoadResult TestClientCfg::load(tUserInfo &user, TSysInfo &sys, int *linkCalls) const
{
    return LoadPara(cfg(), user, sys, [linkCalls] {
        if (linkCalls)
            ++*linkCalls;
    });
}

static void verifyDefaults(const tUserInfo &user, const TSysInfo &sys)
{
    QCOMPARE(user.UserName, QString());
    QCOMPARE(user.PassWord, QString());
    QCOMPARE(user.rePwd, false);
    QCOMPARE(user.autoLogin, false);
    QCOMPARE(sys.WinTop, false);
    QCOMPARE(sys.GetCodeTime(), 3);
    QCOMPARE(sys.CodeType, qint8(0));
    QCOMPARE(sys.AutoGetCode, true);
    QCOMPARE(sys.GetKey(), QStringLiteral("验证码,校检码,激活码"));
    QCOMPARE(sys.keys(), (QStringList{"验证码", "校检码", "激活码"}));
    QCOMPARE(sys.SmartCode, false);
    QCOMPARE(sys.NotifyCode, true);
    QCOMPARE(sys.NotifySound, false);
    QCOMPARE(sys.AutoCopyCode, false);
}

void TestClientCfg::defaultsForMissingFile()
{
    tUserInfo user;
    user.UserName = QStringLiteral("stale");
    user.PassWord = QStringLiteral("stale");
    TSysInfo sys;
    int calls = 0;
    const LoadResult r = load(user, sys, &calls);
    verifyDefaults(user, sys);
    QVERIFY(r.firstRun);
    QVERIFY(!r.pwdDecodeFailed);
    QCOMPARE(calls, 1);
    QCOMPARE(contents(), QByteArray("[config]\nfirst=1\n"));
}

void TestClientCfg::roundTrip()
{
    tUserInfo user;
    user.UserName = QStringLiteral("张三 user");
    user.PassWord = QStringLiteral("p@ss 密码,1");
    user.rePwd = true;
    user.autoLogin = true;
    TSysInfo sys;
    sys.WinTop = true;
    sys.AutoGetCode = false;
    sys.CodeType = 1;
    sys.setGetCodeTime(7);
    sys.setGetKey(QStringLiteral(" 短信，\"a,b\" 验证码"));
    // Each of the code alert's settings away from its default.
    sys.SmartCode = true;
    sys.NotifyCode = false;
    sys.NotifySound = true;
    sys.AutoCopyCode = true;
    QVERIFY(SavePara(cfg(), user, sys));

    tUserInfo user2;
    TSysInfo sys2;
    const LoadResult r = load(user2, sys2);
    QVERIFY(!r.pwdDecodeFailed);
    QCOMPARE(user2.UserName, user.UserName);
    QCOMPARE(user2.PassWord, user.PassWord);
    QCOMPARE(user2.rePwd, true);
    QCOMPARE(user2.autoLogin, true);
    QCOMPARE(sys2.WinTop, true);
    QCOMPARE(sys2.AutoGetCode, false);
    QCOMPARE(sys2.CodeType, qint8(1));
    QCOMPARE(sys2.GetCodeTime(), 7);
    // Leading blanks are trimmed on reading, as the profile functions do; the
    // keywords are the same.
    QCOMPARE(sys2.GetKey(), QStringLiteral("短信，\"a,b\" 验证码"));
    QCOMPARE(sys2.keys(), sys.keys());
    QCOMPARE(sys2.keys(), (QStringList{"短信", "a,b", "验证码"}));
    QCOMPARE(sys2.SmartCode, true);
    QCOMPARE(sys2.NotifyCode, false);
    QCOMPARE(sys2.NotifySound, true);
    QCOMPARE(sys2.AutoCopyCode, true);
}

void TestClientCfg::savedFileLayout()
{
    tUserInfo user;
    user.UserName = QStringLiteral("bob");
    user.PassWord = QStringLiteral("password");
    user.rePwd = true;
    TSysInfo sys;
    sys.AutoGetCode = true;
    sys.setGetKey(QStringLiteral("验证码,校检码,激活码"));
    sys.setGetCodeTime(3);
    QVERIFY(SavePara(cfg(), user, sys));
    const QByteArray pwd = DesEncryptHex(user.PassWord, PasswordKey()).toLatin1();
    QCOMPARE(pwd.size(), 16);
    QCOMPARE(contents(), "[config]\n"
                         "user=bob\n"
                         "repwd=1\n"
                         "pwd=" +
                             pwd +
                             "\n"
                             "autologin=0\n"
                             "wintop=0\n"
                             "autogetcode=1\n"
                             "getkey=" +
                             QStringLiteral("验证码,校检码,激活码").toUtf8() +
                             "\n"
                             "codetime=3\n"
                             "codetype=0\n"
                             "smartcode=0\n"
                             "notify=1\n"
                             "notifysound=0\n"
                             "autocopy=0\n");
}

void TestClientCfg::notRememberedPasswordIsEmpty()
{
    tUserInfo user;
    user.UserName = QStringLiteral("bob");
    user.PassWord = QStringLiteral("password");
    user.rePwd = true;
    TSysInfo sys;
    QVERIFY(SavePara(cfg(), user, sys));
    QVERIFY(!IniFile(cfg()).readString(ClientCfgSection, "pwd", {}).isEmpty());

    user.rePwd = false;
    QVERIFY(SavePara(cfg(), user, sys));
    QVERIFY(contents().contains("\npwd=\n"));
    tUserInfo user2;
    TSysInfo sys2;
    load(user2, sys2);
    QCOMPARE(user2.UserName, QStringLiteral("bob"));
    QCOMPARE(user2.PassWord, QString());
    QCOMPARE(user2.rePwd, false);
}

void TestClientCfg::unprotectablePasswordStillSaves()
{
    tUserInfo user;
    user.UserName = QStringLiteral("bob");
    user.PassWord = QStringLiteral("abc") + QChar(0);
    user.rePwd = true;
    TSysInfo sys;
    sys.setGetCodeTime(9);
    QVERIFY(SavePara(cfg(), user, sys));
    const IniFile ini(cfg());
    QCOMPARE(ini.readString(ClientCfgSection, "pwd", "<none>"), QString());
    QCOMPARE(ini.readString(ClientCfgSection, "user", {}), QStringLiteral("bob"));
    QCOMPARE(ini.readInteger(ClientCfgSection, "codetime", 0), 9);
}

void TestClientCfg::saveKeepsOtherLines()
{
    put("[config]\nfirst=1\nCodeTime=5\nmine=kept\n[other]\nuser=x\n");
    tUserInfo user;
    user.UserName = QStringLiteral("bob");
    TSysInfo sys;
    sys.setGetCodeTime(4);
    QVERIFY(SavePara(cfg(), user, sys));
    const QByteArray after = contents();
    QVERIFY2(after.startsWith("[config]\nfirst=1\ncodetime=4\nmine=kept\nuser=bob\n"),
             after.constData());
    QVERIFY2(after.endsWith("autocopy=0\n[other]\nuser=x\n"), after.constData());

    int calls = 0;
    tUserInfo user2;
    TSysInfo sys2;
    QVERIFY(!load(user2, sys2, &calls).firstRun);
    QCOMPARE(calls, 0);
    QCOMPARE(user2.UserName, QStringLiteral("bob"));
}

void TestClientCfg::firstRunOnce()
{
    int calls = 0;
    {
        tUserInfo user;
        TSysInfo sys;
        const LoadResult r = load(user, sys, &calls);
        QVERIFY(r.firstRun);
        QVERIFY(!r.firstFlagUnsaved);
    }
    QCOMPARE(calls, 1);
    QVERIFY(IniFile(cfg()).readBool(ClientCfgSection, "first", false));
    {
        tUserInfo user;
        TSysInfo sys;
        QVERIFY(!load(user, sys, &calls).firstRun);
    }
    QCOMPARE(calls, 1);

    // A "first" that is not a number counts as not set.
    put("[config]\nfirst=yes\n");
    tUserInfo user;
    TSysInfo sys;
    QVERIFY(load(user, sys, &calls).firstRun);
    QCOMPARE(calls, 2);
}

void TestClientCfg::failingLinkDoesNotStopLoading()
{
    put("[config]\nuser=bob\n");
    tUserInfo user;
    TSysInfo sys;
    LoadResult r{false, false};
    try {
        r = LoadPara(cfg(), user, sys, [] { throw std::runtime_error("no desktop"); });
    } catch (...) {
        QFAIL("an exception of the link escaped");
    }
    QVERIFY(r.firstRun);
    QCOMPARE(user.UserName, QStringLiteral("bob"));
    QVERIFY(IniFile(cfg()).readBool(ClientCfgSection, "first", false));

    // No callback at all is fine too.
    put("[config]\n");
    r = LoadPara(cfg(), user, sys, {});
    QVERIFY(r.firstRun);
    QVERIFY(IniFile(cfg()).readBool(ClientCfgSection, "first", false));
}

void TestClientCfg::codeTime_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("seconds");
    QTest::newRow("5") << QByteArray("5") << 5;
    QTest::newRow("0") << QByteArray("0") << 1;
    QTest::newRow("negative") << QByteArray("-10") << 1;
    QTest::newRow("not a number") << QByteArray("fast") << 3;
    QTest::newRow("empty") << QByteArray("") << 3;
    // Beyond what the settings page offers: its largest value, so no value
    // in the file can make the polling interval overflow.
    QTest::newRow("99") << QByteArray("99") << 99;
    QTest::newRow("100") << QByteArray("100") << 99;
    QTest::newRow("2147484") << QByteArray("2147484") << 99;
    QTest::newRow("largest int") << QByteArray("2147483647") << 99;
}

void TestClientCfg::codeTime()
{
    QFETCH(QByteArray, value);
    QFETCH(int, seconds);
    put("[config]\nfirst=1\ncodetime=" + value + "\n");
    tUserInfo user;
    TSysInfo sys;
    load(user, sys);
    QCOMPARE(sys.GetCodeTime(), seconds);
}

void TestClientCfg::codeType_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("codeType");
    QTest::newRow("1") << QByteArray("1") << 1;
    QTest::newRow("0") << QByteArray("0") << 0;
    QTest::newRow("-1") << QByteArray("-1") << -1;
    QTest::newRow("not a number") << QByteArray("abc") << 0;
    QTest::newRow("256 stays non-zero") << QByteArray("256") << 127;
    QTest::newRow("large negative stays non-zero") << QByteArray("-1000") << -128;
}

void TestClientCfg::codeType()
{
    QFETCH(QByteArray, value);
    QFETCH(int, codeType);
    put("[config]\nfirst=1\ncodetype=" + value + "\n");
    tUserInfo user;
    TSysInfo sys;
    load(user, sys);
    QCOMPARE(int(sys.CodeType), codeType);
}

void TestClientCfg::pwdForms_data()
{
    QTest::addColumn<QByteArray>("pwd");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("failed");
    QTest::newRow("upper case") << QByteArray("62AE973E3F0924C6") << "password" << false;
    QTest::newRow("lower case") << QByteArray("62ae973e3f0924c6") << "password" << false;
    QTest::newRow("odd length") << QByteArray("62AE973E3F0924C6A375E93BC6891024F") << "password1"
                                << false;
    QTest::newRow("empty") << QByteArray("") << "" << false;
    QTest::newRow("not hex") << QByteArray("62AE973E3F0924XY") << "" << true;
    QTest::newRow("clear text") << QByteArray("hunter22") << "" << true;
}

void TestClientCfg::pwdForms()
{
    if (PasswordKey() != "kmzt8173")
        QSKIP("built with another password key");
    QFETCH(QByteArray, pwd);
    QFETCH(QString, password);
    QFETCH(bool, failed);
    put("[config]\nuser=bob\npwd=" + pwd + "\nrepwd=1\ncodetime=8\nfirst=1\n");
    tUserInfo user;
    user.PassWord = QStringLiteral("stale");
    TSysInfo sys;
    const LoadResult r = load(user, sys);
    QCOMPARE(r.pwdDecodeFailed, failed);
    QCOMPARE(user.PassWord, password);
    // The keys around it are read all the same.
    QCOMPARE(user.UserName, QStringLiteral("bob"));
    QCOMPARE(user.rePwd, true);
    QCOMPARE(sys.GetCodeTime(), 8);
}

void TestClientCfg::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("garbage lines") << QByteArray("\x01\x02garbage\n[[[\n===\n]\n;\n\xFF\xFE\xFD\n");
    QTest::newRow("non-numbers and bad hex")
        << QByteArray("[config]\npwd=ZZZZ\nrepwd=yes\nautologin=on\nwintop=true\n"
                      "codetime=3s\ncodetype=x\nautogetcode=maybe\n");
    QTest::newRow("nul bytes") << QByteArray("[config]\0\nuser\0=x\n\0\0\0", 20);
    QByteArray huge = "[config]\nuser=early\ncodetime=9\nrepwd=1\n";
    while (huge.size() <= IniFile::MaxReadSize)
        huge += "k=" + QByteArray(1000, 'v') + "\n";
    QTest::newRow("huge") << huge;
    QTest::newRow("one huge line") << QByteArray(2 * IniFile::MaxReadSize, '[');
}

void TestClientCfg::hostileFiles()
{
    QFETCH(QByteArray, file);
    put(file);
    tUserInfo user;
    TSysInfo sys;
    int calls = 0;
    const LoadResult r = load(user, sys, &calls);
    verifyDefaults(user, sys);
    QVERIFY(r.firstRun);
    QCOMPARE(calls, 1);
    // The first-run flag is readable afterwards, whatever the file held.
    QVERIFY(IniFile(cfg()).readBool(ClientCfgSection, "first", false));
}

void TestClientCfg::unwritableLocation()
{
    const QString missing = m_dir->filePath(QStringLiteral("gone/client.cfg"));
    tUserInfo user;
    TSysInfo sys;
    int calls = 0;
    const LoadResult r = LoadPara(missing, user, sys, [&calls] { ++calls; });
    QVERIFY(r.firstRun);
    QVERIFY(r.firstFlagUnsaved); // reported, so the caller can say so
    QCOMPARE(calls, 1);
    verifyDefaults(user, sys);
    QVERIFY(!SavePara(missing, user, sys));
}

void TestClientCfg::netSettings_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("timeoutSec");
    QTest::newRow("absent") << QByteArray() << 64 << 30;
    QTest::newRow("given") << QByteArray("hostconns=16\r\nreqtimeout=90\r\n") << 16 << 90;
    QTest::newRow("not numbers") << QByteArray("hostconns=many\r\nreqtimeout=\r\n") << 64 << 30;
    QTest::newRow("too small") << QByteArray("hostconns=0\r\nreqtimeout=-4\r\n") << 1 << 5;
    QTest::newRow("too big") << QByteArray("hostconns=100000\r\nreqtimeout=99999999999\r\n") << 256
                             << 30;
}

void TestClientCfg::netSettings()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, connections);
    QFETCH(int, timeoutSec);
    put("[config]\r\nuser=demo\r\n" + lines);
    const NetSettings net = LoadNetSettings(cfg());
    QCOMPARE(net.hostConnections, connections);
    QCOMPARE(net.requestTimeoutSec, timeoutSec);
}

QTEST_GUILESS_MAIN(TestClientCfg)
#include "tst_clientsettings.moc"
