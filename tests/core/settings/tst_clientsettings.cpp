#include "core/settings/ClientSettings.h"
#include "core/settings/IniFile.h"
#include "core/settings/PasswordCipher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <climits>
#include <stdexcept>

// Loading and saving client.cfg into the account state and the task settings.
class TestClientSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void freshObject();
    void pollInterval_data();
    void pollInterval();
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
    void keyringKeepsPassword_data();
    void keyringKeepsPassword();
    void hostileFiles_data();
    void hostileFiles();
    void unwritableLocation();
    void netSettings_data();
    void netSettings();
    void proxyFromFile_data();
    void proxyFromFile();
    void proxyRoundTrip();

private:
    QString cfg() const { return m_dir->filePath(ClientCfgFileName); }
    void put(const QByteArray &data) const;
    QByteArray contents() const;
    LoadResult load(UserInfo &user, ClientSettings &sys, int *linkCalls = nullptr) const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestClientSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestClientSettings::put(const QByteArray &data) const
{
    QFile f(cfg());
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

QByteArray TestClientSettings::contents() const
{
    QFile f(cfg());
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

LoadResult TestClientSettings::load(UserInfo &user, ClientSettings &sys, int *linkCalls) const
{
    return loadSettings(cfg(), user, sys, [linkCalls] {
        if (linkCalls)
            ++*linkCalls;
    });
}

static void verifyDefaults(const UserInfo &user, const ClientSettings &sys)
{
    QCOMPARE(user.userName, QString());
    QCOMPARE(user.password, QString());
    QCOMPARE(user.rememberPassword, false);
    QCOMPARE(user.autoLogin, false);
    QCOMPARE(sys.stayOnTop, false);
    QCOMPARE(sys.pollInterval(), 3);
    QCOMPARE(sys.codeType, qint8(0));
    QCOMPARE(sys.autoExtractCode, true);
    QCOMPARE(sys.keywordText(), QStringLiteral("验证码,校检码,激活码"));
    QCOMPARE(sys.keys(), (QStringList{"验证码", "校检码", "激活码"}));
    QCOMPARE(sys.smartExtraction, false);
    QCOMPARE(sys.desktopNotification, true);
    QCOMPARE(sys.notificationSound, false);
    QCOMPARE(sys.autoCopyCode, false);
}

void TestClientSettings::defaultsForMissingFile()
{
    UserInfo user;
    user.userName = QStringLiteral("stale");
    user.password = QStringLiteral("stale");
    ClientSettings sys;
    int calls = 0;
    const LoadResult r = load(user, sys, &calls);
    verifyDefaults(user, sys);
    QVERIFY(r.firstRun);
    QVERIFY(!r.pwdDecodeFailed);
    QCOMPARE(calls, 1);
    QCOMPARE(contents(), QByteArray("[config]\nfirst=1\n"));
}

void TestClientSettings::roundTrip()
{
    UserInfo user;
    user.userName = QStringLiteral("张三 user");
    user.password = QStringLiteral("p@ss 密码,1");
    user.rememberPassword = true;
    user.autoLogin = true;
    ClientSettings sys;
    sys.stayOnTop = true;
    sys.autoExtractCode = false;
    sys.codeType = 1;
    sys.setPollInterval(7);
    sys.setKeywordText(QStringLiteral(" 短信，\"a,b\" 验证码"));
    // Each of the code alert's settings away from its default.
    sys.smartExtraction = true;
    sys.desktopNotification = false;
    sys.notificationSound = true;
    sys.autoCopyCode = true;
    QVERIFY(saveSettings(cfg(), user, sys));

    UserInfo user2;
    ClientSettings sys2;
    const LoadResult r = load(user2, sys2);
    QVERIFY(!r.pwdDecodeFailed);
    QCOMPARE(user2.userName, user.userName);
    QCOMPARE(user2.password, user.password);
    QCOMPARE(user2.rememberPassword, true);
    QCOMPARE(user2.autoLogin, true);
    QCOMPARE(sys2.stayOnTop, true);
    QCOMPARE(sys2.autoExtractCode, false);
    QCOMPARE(sys2.codeType, qint8(1));
    QCOMPARE(sys2.pollInterval(), 7);
    // Leading blanks are trimmed on reading, as the profile functions do; the
    // keywords are the same.
    QCOMPARE(sys2.keywordText(), QStringLiteral("短信，\"a,b\" 验证码"));
    QCOMPARE(sys2.keys(), sys.keys());
    QCOMPARE(sys2.keys(), (QStringList{"短信", "a,b", "验证码"}));
    QCOMPARE(sys2.smartExtraction, true);
    QCOMPARE(sys2.desktopNotification, false);
    QCOMPARE(sys2.notificationSound, true);
    QCOMPARE(sys2.autoCopyCode, true);
}

void TestClientSettings::savedFileLayout()
{
    UserInfo user;
    user.userName = QStringLiteral("bob");
    user.password = QStringLiteral("password");
    user.rememberPassword = true;
    ClientSettings sys;
    sys.autoExtractCode = true;
    sys.setKeywordText(QStringLiteral("验证码,校检码,激活码"));
    sys.setPollInterval(3);
    QVERIFY(saveSettings(cfg(), user, sys));
    const QByteArray pwd = desEncryptHex(user.password, passwordKey()).toLatin1();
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

void TestClientSettings::notRememberedPasswordIsEmpty()
{
    UserInfo user;
    user.userName = QStringLiteral("bob");
    user.password = QStringLiteral("password");
    user.rememberPassword = true;
    ClientSettings sys;
    QVERIFY(saveSettings(cfg(), user, sys));
    QVERIFY(!IniFile(cfg()).readString(ClientCfgSection, "pwd", {}).isEmpty());

    user.rememberPassword = false;
    QVERIFY(saveSettings(cfg(), user, sys));
    QVERIFY(contents().contains("\npwd=\n"));
    UserInfo user2;
    ClientSettings sys2;
    load(user2, sys2);
    QCOMPARE(user2.userName, QStringLiteral("bob"));
    QCOMPARE(user2.password, QString());
    QCOMPARE(user2.rememberPassword, false);
}

void TestClientSettings::unprotectablePasswordStillSaves()
{
    UserInfo user;
    user.userName = QStringLiteral("bob");
    user.password = QStringLiteral("abc") + QChar(0);
    user.rememberPassword = true;
    ClientSettings sys;
    sys.setPollInterval(9);
    QVERIFY(saveSettings(cfg(), user, sys));
    const IniFile ini(cfg());
    QCOMPARE(ini.readString(ClientCfgSection, "pwd", "<none>"), QString());
    QCOMPARE(ini.readString(ClientCfgSection, "user", {}), QStringLiteral("bob"));
    QCOMPARE(ini.readInteger(ClientCfgSection, "codetime", 0), 9);
}

void TestClientSettings::saveKeepsOtherLines()
{
    put("[config]\nfirst=1\nCodeTime=5\nmine=kept\n[other]\nuser=x\n");
    UserInfo user;
    user.userName = QStringLiteral("bob");
    ClientSettings sys;
    sys.setPollInterval(4);
    QVERIFY(saveSettings(cfg(), user, sys));
    const QByteArray after = contents();
    QVERIFY2(after.startsWith("[config]\nfirst=1\ncodetime=4\nmine=kept\nuser=bob\n"),
             after.constData());
    QVERIFY2(after.endsWith("autocopy=0\n[other]\nuser=x\n"), after.constData());

    int calls = 0;
    UserInfo user2;
    ClientSettings sys2;
    QVERIFY(!load(user2, sys2, &calls).firstRun);
    QCOMPARE(calls, 0);
    QCOMPARE(user2.userName, QStringLiteral("bob"));
}

void TestClientSettings::firstRunOnce()
{
    int calls = 0;
    {
        UserInfo user;
        ClientSettings sys;
        const LoadResult r = load(user, sys, &calls);
        QVERIFY(r.firstRun);
        QVERIFY(!r.firstFlagUnsaved);
    }
    QCOMPARE(calls, 1);
    QVERIFY(IniFile(cfg()).readBool(ClientCfgSection, "first", false));
    {
        UserInfo user;
        ClientSettings sys;
        QVERIFY(!load(user, sys, &calls).firstRun);
    }
    QCOMPARE(calls, 1);

    // A "first" that is not a number counts as not set.
    put("[config]\nfirst=yes\n");
    UserInfo user;
    ClientSettings sys;
    QVERIFY(load(user, sys, &calls).firstRun);
    QCOMPARE(calls, 2);
}

void TestClientSettings::failingLinkDoesNotStopLoading()
{
    put("[config]\nuser=bob\n");
    UserInfo user;
    ClientSettings sys;
    LoadResult r{false, false};
    try {
        r = loadSettings(cfg(), user, sys, [] { throw std::runtime_error("no desktop"); });
    } catch (...) {
        QFAIL("an exception of the link escaped");
    }
    QVERIFY(r.firstRun);
    QCOMPARE(user.userName, QStringLiteral("bob"));
    QVERIFY(IniFile(cfg()).readBool(ClientCfgSection, "first", false));

    // No callback at all is fine too.
    put("[config]\n");
    r = loadSettings(cfg(), user, sys, {});
    QVERIFY(r.firstRun);
    QVERIFY(IniFile(cfg()).readBool(ClientCfgSection, "first", false));
}

void TestClientSettings::codeTime_data()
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

void TestClientSettings::codeTime()
{
    QFETCH(QByteArray, value);
    QFETCH(int, seconds);
    put("[config]\nfirst=1\ncodetime=" + value + "\n");
    UserInfo user;
    ClientSettings sys;
    load(user, sys);
    QCOMPARE(sys.pollInterval(), seconds);
}

void TestClientSettings::codeType_data()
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

void TestClientSettings::codeType()
{
    QFETCH(QByteArray, value);
    QFETCH(int, codeType);
    put("[config]\nfirst=1\ncodetype=" + value + "\n");
    UserInfo user;
    ClientSettings sys;
    load(user, sys);
    QCOMPARE(int(sys.codeType), codeType);
}

void TestClientSettings::pwdForms_data()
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

void TestClientSettings::pwdForms()
{
    if (passwordKey() != "kmzt8173")
        QSKIP("built with another password key");
    QFETCH(QByteArray, pwd);
    QFETCH(QString, password);
    QFETCH(bool, failed);
    put("[config]\nuser=bob\npwd=" + pwd + "\nrepwd=1\ncodetime=8\nfirst=1\n");
    UserInfo user;
    user.password = QStringLiteral("stale");
    ClientSettings sys;
    const LoadResult r = load(user, sys);
    QCOMPARE(r.pwdDecodeFailed, failed);
    QCOMPARE(user.password, password);
    // The keys around it are read all the same.
    QCOMPARE(user.userName, QStringLiteral("bob"));
    QCOMPARE(user.rememberPassword, true);
    QCOMPARE(sys.pollInterval(), 8);
}

void TestClientSettings::keyringKeepsPassword_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("inKeyring");
    const QByteArray hex = desEncryptHex("secret1", passwordKey()).toLatin1();
    QTest::newRow("older form in the file")
        << "[config]\nuser=bob\nrepwd=1\npwd=" + hex + "\nfirst=1\n"
        << false;
    QTest::newRow("remembered, not in the file")
        << QByteArray("[config]\nuser=bob\nrepwd=1\npwd=\nfirst=1\n") << true;
    QTest::newRow("remembered, no pwd key")
        << QByteArray("[config]\nuser=bob\nrepwd=1\nfirst=1\n") << true;
    QTest::newRow("not remembered")
        << QByteArray("[config]\nuser=bob\nrepwd=0\nfirst=1\n") << false;
    QTest::newRow("undecodable form")
        << QByteArray("[config]\nuser=bob\nrepwd=1\npwd=XYZ\n") << false;
}

// Where the remembered password is: a file without it leaves it to the
// keyring; a password the keyring keeps is never written to the file, and
// reads back as the keyring's.
void TestClientSettings::keyringKeepsPassword()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, inKeyring);
    put(file);
    UserInfo user;
    ClientSettings sys;
    load(user, sys);
    QCOMPARE(user.passwordInKeyring, inKeyring);

    user.password = QStringLiteral("secret1");
    user.rememberPassword = true;
    user.passwordInKeyring = true;
    QVERIFY(saveSettings(cfg(), user, sys));
    QVERIFY2(!contents().contains(desEncryptHex("secret1", passwordKey()).toLatin1()),
             contents().constData());
    QVERIFY(contents().contains("repwd=1"));
    UserInfo back;
    load(back, sys);
    QVERIFY(back.passwordInKeyring && back.rememberPassword);
    QCOMPARE(back.password, QString());

    // Moved out of the keyring again (it refused): the older form comes back.
    user.passwordInKeyring = false;
    QVERIFY(saveSettings(cfg(), user, sys));
    load(back, sys);
    QCOMPARE(back.password, QStringLiteral("secret1"));
    QVERIFY(!back.passwordInKeyring);
}

void TestClientSettings::hostileFiles_data()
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

void TestClientSettings::hostileFiles()
{
    QFETCH(QByteArray, file);
    put(file);
    UserInfo user;
    ClientSettings sys;
    int calls = 0;
    const LoadResult r = load(user, sys, &calls);
    verifyDefaults(user, sys);
    QVERIFY(r.firstRun);
    QCOMPARE(calls, 1);
    // The first-run flag is readable afterwards, whatever the file held.
    QVERIFY(IniFile(cfg()).readBool(ClientCfgSection, "first", false));
}

void TestClientSettings::unwritableLocation()
{
    const QString missing = m_dir->filePath(QStringLiteral("gone/client.cfg"));
    UserInfo user;
    ClientSettings sys;
    int calls = 0;
    const LoadResult r = loadSettings(missing, user, sys, [&calls] { ++calls; });
    QVERIFY(r.firstRun);
    QVERIFY(r.firstFlagUnsaved); // reported, so the caller can say so
    QCOMPARE(calls, 1);
    verifyDefaults(user, sys);
    QVERIFY(!saveSettings(missing, user, sys));
}

void TestClientSettings::netSettings_data()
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

void TestClientSettings::netSettings()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, connections);
    QFETCH(int, timeoutSec);
    put("[config]\r\nuser=demo\r\n" + lines);
    const NetSettings net = loadNetSettings(cfg());
    QCOMPARE(net.hostConnections, connections);
    QCOMPARE(net.requestTimeoutSec, timeoutSec);
}

// A new settings object: the window and alert options off but the desktop
// notification, the interval not yet set.
void TestClientSettings::freshObject()
{
    ClientSettings sys;
    QVERIFY(!sys.stayOnTop);
    QVERIFY(!sys.autoExtractCode);
    QVERIFY(sys.desktopNotification);
    QVERIFY(!sys.notificationSound);
    QVERIFY(!sys.autoCopyCode);
    QCOMPARE(sys.pollInterval(), 0);
}

void TestClientSettings::pollInterval_data()
{
    QTest::addColumn<int>("assigned");
    QTest::addColumn<int>("stored");
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -5 << 1;
    QTest::newRow("most negative") << INT_MIN << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("three") << 3 << 3;
    QTest::newRow("large") << INT_MAX << INT_MAX;
}

void TestClientSettings::pollInterval()
{
    QFETCH(int, assigned);
    QFETCH(int, stored);
    ClientSettings sys;
    sys.setPollInterval(assigned);
    QCOMPARE(sys.pollInterval(), stored);
}

void TestClientSettings::proxyFromFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("inKeyring");
    QTest::addColumn<bool>("decodeFailed");

    using M = ProxySettings::Mode;
    const QByteArray pw = desEncryptHex(QStringLiteral("pw"), passwordKey()).toLatin1();
    QTest::newRow("no section: the system's")
        << QByteArray("[config]\nfirst=1\n") << int(M::System) << "" << 0 << "" << false << false;
    QTest::newRow("socks5, any case")
        << QByteArray("[proxy]\nmode=SOCKS5\nhost= gw.example \nport=1080\npassword=" + pw + "\n")
        << int(M::Socks5) << "gw.example" << 1080 << "pw" << false << false;
    QTest::newRow("unknown mode: the system's")
        << QByteArray("[Proxy]\nMode=ftp\nPort=21\n") << int(M::System) << "" << 21 << "" << false
        << false;
    QTest::newRow("port out of range") << QByteArray("[Proxy]\nMode=http\nHost=h\nPort=65536\n")
                                       << int(M::Http) << "h" << 0 << "" << false << false;
    QTest::newRow("password in the keyring: none from the file")
        << QByteArray("[Proxy]\nMode=http\nHost=h\nPort=8\nPasswordInKeyring=1\n") << int(M::Http)
        << "h" << 8 << "" << true << false;
    QTest::newRow("password not hex") << QByteArray("[Proxy]\nMode=http\nPassword=zz\n")
                                      << int(M::Http) << "" << 0 << "" << false << true;
}

void TestClientSettings::proxyFromFile()
{
    QFETCH(QByteArray, file);
    QFETCH(int, mode);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, password);
    QFETCH(bool, inKeyring);
    QFETCH(bool, decodeFailed);
    put(file);
    UserInfo user;
    ClientSettings sys;
    const LoadResult r = load(user, sys);
    QCOMPARE(int(sys.proxy.mode), mode);
    QCOMPARE(sys.proxy.host, host);
    QCOMPARE(sys.proxy.port, port);
    QCOMPARE(sys.proxy.password, password);
    QCOMPARE(sys.proxyPasswordInKeyring, inKeyring);
    QCOMPARE(r.proxyPwdDecodeFailed, decodeFailed);
    QVERIFY(!r.pwdDecodeFailed);
}

void TestClientSettings::proxyRoundTrip()
{
    UserInfo user;
    ClientSettings sys;
    sys.proxy = *ProxySettings::fromUrl(QStringLiteral("socks5h://al%20ice:s3cret@10.1.2.3:1081"));
    QVERIFY(saveSettings(cfg(), user, sys));
    QByteArray file = contents();
    QVERIFY2(file.contains("[Proxy]\nMode=socks5\nHost=10.1.2.3\nPort=1081\nUser=al ice\n"),
             file.constData());
    QVERIFY(!file.contains("s3cret"));
    UserInfo user2;
    ClientSettings sys2;
    load(user2, sys2);
    QCOMPARE(sys2.proxy, sys.proxy);

    // Kept in the keyring: the file only says so.
    sys.proxyPasswordInKeyring = true;
    QVERIFY(saveSettings(cfg(), user, sys));
    file = contents();
    QVERIFY(file.contains("PasswordInKeyring=1\nPassword=\n"));
    load(user2, sys2);
    QVERIFY(sys2.proxy.password.isEmpty());
    QVERIFY(sys2.proxyPasswordInKeyring);

    // Back to the defaults: the section stays and says so.
    QVERIFY(saveSettings(cfg(), user, ClientSettings()));
    QVERIFY(contents().contains("[Proxy]\nMode=system\nHost=\n"));
    load(user2, sys2);
    QCOMPARE(sys2.proxy, ProxySettings());
    QVERIFY(!sys2.proxyPasswordInKeyring);
}

QTEST_GUILESS_MAIN(TestClientSettings)
#include "tst_clientsettings.moc"
