#include "../account/LoginFixture.h"
#include "core/hosts/HostFailover.h"
#include "gui/tasks/GetCodePage.h"
#include "gui/tasks/NumberTaskFrame.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>

// The main window moves to the next host when the one in use stops
// answering: the status bar tells so, the task frames poll on at the new
// host, and a request that failed is left failed.
class TestMainFailover : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MessageBoxHook::setAutoAnswer(1); }
    void cleanup();
    void firstHostStopsWhileTasksPoll();
    void sessionGoesToAHostOfAnotherName();
    void statusBarFollowsTheCheck();
    // Last: it changes demo's password in the shared state.
    void refusedLoginAgainBringsTheLoginBack_data();
    void refusedLoginAgainBringsTheLoginBack();

private:
    // Two stand-ins of one service; the second is reached as `secondName`.
    void startServices(int smsDelayMs, const QString &secondName);
    // Logs in as demo on the main window for `hosts`, opens the get-code
    // page and rents `count` numbers of 淘宝网.
    GetCodePage *logInAndRent(const QString &hosts, int count);
    // Stops the first host and waits until the main window has moved on.
    void stopFirstAndWaitForSwitch();

    // Two hosts of one service: one state file, one session store.
    QTemporaryDir data;
    std::unique_ptr<sim::SimServer> first, second;
    QString secondHost;
    QTemporaryDir appDir;
    std::unique_ptr<MainWindow> main;
};

void TestMainFailover::cleanup()
{
    MainWindow::forceTrayAvailable(std::nullopt);
    main.reset();
    delete serviceClient;
    serviceClient = nullptr;
    serviceBaseUrl.clear();
    sessionCookie.clear();
    first.reset();
    second.reset();
    MessageBoxHook::clearAnswers();
}

void TestMainFailover::startServices(int smsDelayMs, const QString &secondName)
{
    QVERIFY(data.isValid());
    first = std::make_unique<sim::SimServer>(data.path());
    second = std::make_unique<sim::SimServer>(data.path());
    second->shareSessionsWith(*first);
    for (sim::SimServer *s : {first.get(), second.get()}) {
        s->setSmsDelayMs(smsDelayMs);
        QVERIFY(s->start());
    }
    secondHost = secondName + u':' + QString::number(second->port());
}

GetCodePage *TestMainFailover::logInAndRent(const QString &hosts, int count)
{
    if (!fixture::prepareAppDir(appDir, "[config]\r\nfirst=1\r\ncodetime=1\r\n"))
        return nullptr;
    currentUser = UserInfo{};
    main = std::make_unique<MainWindow>(hosts);
    if (!QTest::qWaitFor([this] { return !main->hostCheck; }, 5000) || !main->hostFailover())
        return nullptr;
    main->hostFailover()->setPauses(50, 400);
    main->hostFailover()->setAttemptLimit(1000);

    auto *loginWindow = main->loginWindow.data();
    loginWindow->findChild<QLineEdit *>("userEdit")->setText("demo");
    loginWindow->findChild<QLineEdit *>("passwordEdit")->setText("demo123");
    QSignalSpy filled(main.get(), &MainWindow::userPanelFilled);
    QTest::mouseClick(loginWindow->findChild<QPushButton *>("loginButton"), Qt::LeftButton);
    if (!filled.wait(5000))
        return nullptr;

    auto *page = qobject_cast<GetCodePage *>(main->openPage(PageKind::GetCode));
    if (!page)
        return nullptr;
    auto *projects = page->findChild<QComboBox *>("projectCombo");
    projects->setCurrentIndex(projects->findText(QStringLiteral("淘宝网")));
    page->findChild<QSpinBox *>("countSpin")->setValue(count);
    QTest::mouseClick(page->findChild<QPushButton *>("rentButton"), Qt::LeftButton);
    return page->frames().size() == count ? page : nullptr;
}

void TestMainFailover::firstHostStopsWhileTasksPoll()
{
    // The SMS comes well after the switch, so only the second host can give it.
    startServices(8000, QStringLiteral("127.0.0.1"));
    const QString firstHost = first->host();
    GetCodePage *page = logInAndRent(firstHost + u'|' + secondHost, 3);
    QVERIFY(page);
    auto *hostLabel = main->findChild<QLabel *>("hostLabel");
    QVERIFY(hostLabel);
    QCOMPARE(second->requestsFor("CheckLogin").size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(first->requestsFor("GetMsg").size() >= 3, 5000);

    // Everything the status bar says from here on.
    QStringList said;
    connect(main->statusBar(), &QStatusBar::messageChanged, this, [&said](const QString &text) {
        if (!text.isEmpty())
            said << text;
    });
    QSignalSpy changed(main->hostFailover(), &HostFailover::hostChanged);

    // The first host goes away while the three tasks poll; a rental asked for
    // meanwhile fails there.
    first.reset();
    for (NumberTaskFrame *frame : page->frames())
        QVERIFY(frame->codeLabels().isEmpty());
    MessageBoxHook::clearSeen();
    page->findChild<QSpinBox *>("countSpin")->setValue(1);
    QTest::mouseClick(page->findChild<QPushButton *>("rentButton"), Qt::LeftButton);
    QCOMPARE(page->frames().size(), 3);
    QVERIFY(!MessageBoxHook::seen().isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 10000);
    QCOMPARE(changed[0], (QVariantList{firstHost, secondHost}));
    QCOMPARE(hostLabel->text(), QStringLiteral("服务器：") + secondHost);
    QCOMPARE(said.size(), 2);
    QCOMPARE(said[0], QStringLiteral("服务器无响应，正在检测其他服务器..."));
    QCOMPARE(said[1], QStringLiteral("服务器 %1 无响应，已切换到 %2").arg(firstHost, secondHost));
    QCOMPARE(main->statusBar()->currentMessage(), said[1]);
    QCOMPARE(serviceBaseUrl, second->baseUrl());

    // The tasks poll on at the second host, in the same session, and each
    // gets the SMS that host hands out.
    for (NumberTaskFrame *frame : page->frames()) {
        QTRY_VERIFY_WITH_TIMEOUT(!frame->codeLabels().isEmpty(), 15000);
        const QString sms = frame->findChild<QPlainTextEdit *>("smsText")->toPlainText();
        QVERIFY2(sms.contains(frame->codeLabels().first()->text().trimmed()), qPrintable(sms));
    }
    QVERIFY(second->requestsFor("GetMsg").size() >= 3);
    QCOMPARE(second->db()
                 .value("SELECT COUNT(*) FROM sms_records WHERE user = 'demo@1' AND rental > 0")
                 .toInt(),
             3);

    // The rental that failed was not sent again: nothing more was rented.
    QCOMPARE(second->requestsFor("GetMobileNum").size(), 0);
    QCOMPARE(second->db().value("SELECT COUNT(*) FROM rentals WHERE user = 'demo@1'").toInt(), 3);
    QCOMPARE(changed.size(), 1);
}

void TestMainFailover::stopFirstAndWaitForSwitch()
{
    QSignalSpy changed(main->hostFailover(), &HostFailover::hostChanged);
    first.reset();
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 10000);
    QCOMPARE(serviceBaseUrl, QStringLiteral("http://") + secondHost + u'/');
}

void TestMainFailover::sessionGoesToAHostOfAnotherName()
{
    // Hosts of one service under different names ("127.0.0.1" and
    // "localhost"): the session set by the first goes to the second as well.
    startServices(60000, QStringLiteral("localhost"));
    GetCodePage *page = logInAndRent(first->host() + u'|' + secondHost, 3);
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(first->requestsFor("GetMsg").size() >= 3, 5000);
    stopFirstAndWaitForSwitch();

    // A release and a rental on the new host, in the same session.
    const char *active = "SELECT COUNT(*) FROM rentals WHERE user = 'demo@1' AND state = 0";
    const int rentedBefore = second->db().value(active).toInt();
    MessageBoxHook::clearSeen();
    NumberTaskFrame *frame = page->frames().first();
    const QString number = frame->findChild<QLineEdit *>("numberEdit")->text();
    QTest::mouseClick(frame->findChild<QPushButton *>("releaseLink"), Qt::LeftButton);
    QTRY_COMPARE(page->frames().size(), 2);
    QCOMPARE(second->requestsFor("DisposeNum").size(), 1);
    QCOMPARE(second->db()
                 .value("SELECT COUNT(*) FROM rentals WHERE user = 'demo@1' AND mob = ? AND "
                        "state = 0",
                        {number})
                 .toInt(),
             0);

    QCOMPARE(MessageBoxHook::seen(), QStringList{QStringLiteral("提示|释放号码成功！")});
    MessageBoxHook::clearSeen();
    page->findChild<QSpinBox *>("countSpin")->setValue(1);
    QTest::mouseClick(page->findChild<QPushButton *>("rentButton"), Qt::LeftButton);
    QCOMPARE(page->frames().size(), 3);
    QVERIFY2(MessageBoxHook::seen().isEmpty(), qPrintable(MessageBoxHook::seen().join(u'|')));
    const auto rentals = second->requestsFor("GetMobileNum");
    QCOMPARE(rentals.size(), 1);
    QVERIFY(rentals[0].header("Cookie").contains(sim::SimServer::SessionCookieName));
    QCOMPARE(second->db().value(active).toInt(), rentedBefore);
}

void TestMainFailover::refusedLoginAgainBringsTheLoginBack_data()
{
    // Who meets the lost session first: a task's poll in the background, the
    // account page's fetch (which only shows a passing tip of its own) or a
    // rental (which shows the request's error in a box).
    QTest::addColumn<QString>("meets");
    QTest::newRow("a task's poll") << QString();
    QTest::newRow("a task's poll, the window in the tray") << QStringLiteral("tray");
    QTest::newRow("个人信息 fetched") << QStringLiteral("account");
    QTest::newRow("a rental") << QStringLiteral("rent");
}

void TestMainFailover::refusedLoginAgainBringsTheLoginBack()
{
    QFETCH(QString, meets);
    startServices(60000, QStringLiteral("127.0.0.1"));
    // One service's data for all rows: the row before changed the password.
    QVERIFY(first->db().exec("UPDATE users SET pwd = 'demo123' WHERE name = 'demo@1'"));
    const quint16 port = first->port();
    GetCodePage *page = logInAndRent(first->host(), 1);
    QVERIFY(page);
    QVERIFY(main->isVisible());
    if (meets == QLatin1String("tray")) {
        MainWindow::forceTrayAvailable(true);
        main->close();
        QVERIFY(!main->isVisible());
    }
    // The service restarts, and the password was changed meanwhile: the
    // request is answered "not logged in" and the login again refused.
    QVERIFY(first->db().exec("UPDATE users SET pwd = 'changed9' WHERE name = 'demo@1'"));
    MessageBoxHook::clearSeen();
    first.reset();
    first = std::make_unique<sim::SimServer>(data.path());
    QCOMPARE(first->start(port), port);
    if (meets == QLatin1String("account")) {
        main->openPage(PageKind::UserManagement);
    } else if (meets == QLatin1String("rent")) {
        page->findChild<QSpinBox *>("countSpin")->setValue(1);
        QTest::mouseClick(page->findChild<QPushButton *>("rentButton"), Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(main->loginWindow && main->loginWindow->isVisible(), 10000);
    QVERIFY(!main->isVisible());
    QCOMPARE(first->requestsFor("CheckLogin").size(), 1);
    QVERIFY(main->loginWindow && main->loginWindow->isVisible());
    QCOMPARE(main->loginWindow->findChild<QLineEdit *>("userEdit")->text(), QStringLiteral("demo"));
    // Told once, in a box, whichever request met it.
    QCOMPARE(MessageBoxHook::seen(), QStringList{QStringLiteral("提示|登录已失效")});
    // Nothing more tries to log in behind the user's back.
    QTest::qWait(300);
    QCOMPARE(first->requestsFor("CheckLogin").size(), 1);
    QCOMPARE(first->requestsFor("GetMobileNum").size(), meets == QLatin1String("rent") ? 1 : 0);
}

// The status bar says what the check found, and the message goes when the
// host answers again or the user logs out.
void TestMainFailover::statusBarFollowsTheCheck()
{
    startServices(60000, QStringLiteral("127.0.0.1"));
    const quint16 port = first->port();
    QVERIFY(logInAndRent(first->host(), 1));
    QStatusBar *bar = main->statusBar();
    const QString checking = QStringLiteral("服务器无响应，正在检测其他服务器...");

    // Everything the status bar says from here on.
    QStringList said;
    QObject listening;
    connect(bar, &QStatusBar::messageChanged, &listening,
            [&said](const QString &text) { said << text; });

    // The only host stops: the check runs and finds none.
    first.reset();
    QTRY_VERIFY_WITH_TIMEOUT(said.contains(checking), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!said.filter(QStringLiteral("没有服务器响应，")).isEmpty(), 5000);
    QVERIFY(said.indexOf(checking) <
            said.indexOf(said.filter(QStringLiteral("没有服务器响应，"))[0]));
    // It is back on the same port: nothing to switch to, and nothing more to say.
    first = std::make_unique<sim::SimServer>(data.path());
    QCOMPARE(first->start(port), port);
    QTRY_COMPARE_WITH_TIMEOUT(bar->currentMessage(), QString(), 10000);
    QVERIFY(main->isVisible());

    // It stops again and the user logs out meanwhile.
    first.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!bar->currentMessage().isEmpty(), 10000);
    QTest::mouseClick(main->findChild<QPushButton *>("logoutButton"), Qt::LeftButton);
    QVERIFY(!main->isVisible());
    QCOMPARE(bar->currentMessage(), QString());
}

QTEST_MAIN(TestMainFailover)
#include "tst_mainfailover.moc"
