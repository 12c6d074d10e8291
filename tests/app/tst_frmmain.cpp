#include "../account/LoginFixture.h"
#include "account/frmlogin.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

// The main window: pages, user panel, closing, logout.
class TestFrmMain : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MsgBoxHook::setAutoAnswer(1); }
    void cleanup();
    void captionAndStartState();
    void navigationItemsWaitForTheirPage();
    void onePagePerKind();
    void balanceColour_data();
    void balanceColour();
    void closeHidesAndQuitAsks();
    void logoutAndShowAgain();

private:
    void logIn();
    LoginFixture fx;
};

void TestFrmMain::cleanup() { fx.stop(); }

void TestFrmMain::logIn() { QVERIFY(fx.logInAsDemo()); }

void TestFrmMain::captionAndStartState()
{
    QVERIFY(fx.start());
    // The test executable's own name gives the application name.
    QCOMPARE(fx.main->MyExeAppName, QStringLiteral("tst_frmmain"));
    QCOMPARE(fx.main->windowTitle(), QStringLiteral("tst_frmmain V1.7"));
    QCOMPARE(fx.main->fmlogin->windowTitle(), QStringLiteral("tst_frmmain 用户登录"));
    QVERIFY(!fx.main->isVisible());
    QVERIFY(fx.main->fmlogin->isVisible());
    QVERIFY(fx.main->bclose);
    QCOMPARE(HostUrl, fx.server->baseUrl());
    QCOMPARE(CodeClient->mHost(), HostUrl);
    QVERIFY(!fx.main->btnLogout->isVisible());
}

void TestFrmMain::navigationItemsWaitForTheirPage()
{
    QVERIFY(fx.start());
    auto *item = fx.main->findChild<QToolButton *>("RzGroup3Items1");
    QVERIFY(item);
    QVERIFY(!item->isEnabled());
    QCOMPARE(fx.main->OpenPage(PageKind::Recharge), nullptr);
    fx.main->registerPage(PageKind::Recharge, {[] { return new QLabel("recharge"); }, {}});
    QVERIFY(item->isEnabled());
    QTest::mouseClick(item, Qt::LeftButton);
    QCOMPARE(fx.main->RzPageControl1->count(), 1);
}

void TestFrmMain::onePagePerKind()
{
    QVERIFY(fx.start());
    int loads = 0;
    auto make = [](const QString &title) {
        return [title] {
            auto *w = new QWidget;
            w->setWindowTitle(title);
            return w;
        };
    };
    fx.main->registerPage(PageKind::GetCode, {make("获取验证码"), [&](QWidget *) { ++loads; }});
    fx.main->registerPage(PageKind::AddProject, {make("添加项目"), {}});
    QTabWidget *tabs = fx.main->RzPageControl1;

    QWidget *first = fx.main->OpenPage(PageKind::GetCode);
    fx.main->OpenPage(PageKind::AddProject);
    QCOMPARE(fx.main->OpenPage(PageKind::GetCode), first);
    QCOMPARE(tabs->currentWidget(), first);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(loads, 1);
    fx.main->OpenPage(PageKind::AddProject);
    QCOMPARE(tabs->count(), 3); // each use opens another add-project page
    QCOMPARE(tabs->tabText(0), QStringLiteral("获取验证码"));

    // Closing the tab frees the page; the next use makes a fresh one.
    QPointer<QWidget> gone = first;
    emit tabs->tabCloseRequested(0);
    QTRY_VERIFY(gone.isNull());
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(fx.main->pageOf(PageKind::GetCode), nullptr);
    QVERIFY(fx.main->OpenPage(PageKind::GetCode) != nullptr);
    QCOMPARE(loads, 2);
    while (tabs->count() > 0)
        emit tabs->tabCloseRequested(tabs->currentIndex());
    QCOMPARE(tabs->count(), 0);
}

void TestFrmMain::balanceColour_data()
{
    QTest::addColumn<QString>("money");
    QTest::addColumn<bool>("red");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("2") << "2" << false;
    QTest::newRow("1.99") << "1.99" << true;
    QTest::newRow("100.00") << "100.00" << false;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("text") << "abc" << true;
}

void TestFrmMain::balanceColour()
{
    QFETCH(QString, money);
    QFETCH(bool, red);
    QVERIFY(fx.start());
    UserInfo.Money = money;
    fx.main->FreshUser();
    QCOMPARE(fx.main->lbMoney->styleSheet().contains("red"), red);
    QCOMPARE(fx.main->lbMoney->text(), QStringLiteral("帐户余额:  ") + money + QStringLiteral(" 元"));
}

void TestFrmMain::closeHidesAndQuitAsks()
{
    QVERIFY(fx.start());
    logIn();
    QVERIFY(!fx.main->bclose);
    fx.main->close();
    // Offscreen there is no tray: the window is minimised, never lost.
    QVERIFY(fx.main->isVisible());
    QVERIFY(fx.main->isMinimized());

    MsgBoxHook::clearSeen();
    MsgBoxHook::answerNext(2); // Cancel
    fx.main->N10Click();
    QCOMPARE(MsgBoxHook::seen(), QStringList{"提示|确定要退出tst_frmmain吗？"});
    QVERIFY(fx.main->isVisible());
    QSignalSpy ending(fx.main.get(), &TfmMain::programEnding);
    MsgBoxHook::answerNext(1);
    fx.main->N10Click();
    QVERIFY(!fx.main->isVisible());
    QCOMPARE(ending.size(), 1);
}

void TestFrmMain::logoutAndShowAgain()
{
    QVERIFY(fx.start("[config]\r\nfirst=1\r\nautologin=1\r\nrepwd=1\r\n"));
    logIn();
    const QByteArray cfg = fx.cfgBytes();
    QVERIFY(UserInfo.autoLogin);
    QTest::mouseClick(fx.main->btnLogout, Qt::LeftButton);
    QVERIFY(!UserInfo.autoLogin);
    QVERIFY(!fx.main->isVisible());
    QVERIFY(fx.main->bclose);
    QVERIFY(fx.main->fmlogin->isVisible());
    QVERIFY(!fx.main->fmlogin->chkauto->isChecked());
    QCOMPARE(fx.cfgBytes(), cfg); // the file keeps its value until the next login

    // Showing the window again runs the show sequence again.
    const int before = fx.server->requestsFor("GetUserInfo").size();
    QSignalSpy filled(fx.main.get(), &TfmMain::userPanelFilled);
    fx.main->ShowMainWin();
    QVERIFY(filled.wait(3000));
    QCOMPARE(fx.server->requestsFor("GetUserInfo").size(), before + 1);
}

QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
