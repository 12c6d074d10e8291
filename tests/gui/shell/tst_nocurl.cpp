#include "../account/LoginFixture.h"
#include "core/service/HttpTransport.h"

// A machine without a usable libcurl: the user is told so once, at start,
// in plain words, and every request fails at once instead of hanging.
class TestNoCurl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void toldOnceAtStart();
};

void TestNoCurl::initTestCase()
{
    // Before anything has opened libcurl.
    qputenv("CORVENA_CURL_LIBRARY", "corvena-no-such-curl");
    MessageBoxHook::setAutoAnswer(1);
}

void TestNoCurl::toldOnceAtStart()
{
    QTemporaryDir appDir;
    QVERIFY(fixture::prepareAppDir(appDir, "[config]\r\nfirst=1\r\n"));
    MessageBoxHook::clearSeen();
    auto main = std::make_unique<MainWindow>(QStringLiteral("127.0.0.1:1|127.0.0.1:2"));
    QTRY_VERIFY_WITH_TIMEOUT(!main->hostCheck, 5000);
    QTest::qWait(100);
    const QString why = HttpTransport::unavailableReason();
    QVERIFY(why.contains(QStringLiteral("libcurl")));
    QCOMPARE(MessageBoxHook::seen(), QStringList{QStringLiteral("提示|") + why});

    // Requests end at once as failed; nothing more is said.
    QVERIFY(serviceClient->fetchUserInfo().money.isEmpty());
    QCOMPARE(serviceClient->errorMessage,
             QStringLiteral("网络延时或服务器忙，获取用户信息失败，请重试！"));
    QCOMPARE(MessageBoxHook::seen().size(), 1);
    main.reset();
    delete serviceClient;
    serviceClient = nullptr;
}

QTEST_MAIN(TestNoCurl)
#include "tst_nocurl.moc"
