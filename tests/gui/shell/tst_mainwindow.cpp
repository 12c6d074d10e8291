#include "../account/LoginFixture.h"
#include "ShownText.h"
#include "core/history/TaskHistory.h"
#include "gui/account/LoginWindow.h"
#include "gui/common/UiColours.h"
#include "gui/funds/AccountPage.h"
#include "gui/funds/RechargePage.h"
#include "gui/funds/TransferDialogs.h"
#include "gui/projects/AddProjectPage.h"
#include "gui/projects/ProjectListPage.h"
#include "gui/records/StatisticsPage.h"
#include "gui/tasks/GetCodePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Every message the client logs while it lives, for a look at what was said.
class LogCapture {
public:
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        lines().append(text);
    }
    QtMessageHandler previous = nullptr;
};

} // namespace

// The main window: pages, user panel, closing, logout.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MessageBoxHook::setAutoAnswer(1); }
    void cleanup();
    void captionAndStartState();
    void navigationItemsWaitForTheirPage();
    void onePagePerKind();
    void balanceColour_data();
    void balanceColour();
    void closeRequest_data();
    void closeRequest();
    void quitFromTrayAsks();
    void restoreKeepsLoginHidden_data();
    void restoreKeepsLoginHidden();
    void logoutAndShowAgain();
    void damagedHistoryToldOnceAfterLogin();
    void statisticsItemShowsTheClientsHistory();
    void userPanelShowsServerTextLiterally_data();
    void userPanelShowsServerTextLiterally();
    void userPanelFitsItsText_data();
    void userPanelFitsItsText();
    void unreadablePasswordIsLogged();
    void unwritableSettingsAreLogged();
    void closingAPageChecksNoField_data();
    void closingAPageChecksNoField();
    void leavingAPageChecksNoField_data();
    void leavingAPageChecksNoField();
    void pagesFollowEachOther();
    void showAgainWithAccountPageOpen();

private:
    void logIn();
    // Logs in, opens the page of `kind` (and its tab `tab` when >= 0) and puts
    // the keyboard in its `field`, a spin box set to 0 or an empty field.
    void focusEmptyField(PageKind kind, int tab, const QByteArray &field, QPointer<QWidget> &page,
                         QWidget *&w);
    template <class T> T *control(const char *name) const
    {
        T *w = fx.control<T>(name);
        if (!w)
            qWarning("the main window has no %s", name);
        return w;
    }
    QTabWidget *tabs() const { return control<QTabWidget>("pageTabs"); }
    QLabel *label(const char *name) const { return control<QLabel>(name); }
    LoginFixture fx;
};

void TestMainWindow::cleanup()
{
    fx.stop();
    MainWindow::forceTrayAvailable(std::nullopt);
    MessageBoxHook::clearAnswers();
}

void TestMainWindow::logIn()
{
    QVERIFY(fx.logInAsDemo());
}

void TestMainWindow::captionAndStartState()
{
    QVERIFY(fx.start());
    // The test executable's own name gives the application name.
    QCOMPARE(fx.main->programName, QStringLiteral("tst_mainwindow"));
    QCOMPARE(fx.main->windowTitle(), QStringLiteral("tst_mainwindow V1.7"));
    QCOMPARE(fx.main->loginWindow->windowTitle(), QStringLiteral("tst_mainwindow 用户登录"));
    // No display name of the application: the platform would append it to
    // every window's title ("提示 — tst_mainwindow V1.7").
    QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
    QVERIFY(!fx.main->isVisible());
    QVERIFY(fx.main->loginWindow->isVisible());
    QVERIFY(fx.main->closeEndsProgram);
    QCOMPARE(serviceBaseUrl, fx.server->baseUrl());
    QCOMPARE(serviceClient->host(), serviceBaseUrl);
    QVERIFY(!control<QPushButton>("logoutButton")->isVisible());
}

// Every page of the program is built in: each navigation item is usable
// from the start (the page walk of the demo run opens each one).
void TestMainWindow::navigationItemsWaitForTheirPage()
{
    QVERIFY(fx.start());
    const QList<QToolButton *> items =
        fx.main->findChildren<QToolButton *>(QRegularExpression(QStringLiteral("NavItem$")));
    QCOMPARE(items.size(), 10);
    for (const QToolButton *item : items)
        QVERIFY2(item->isEnabled(), qPrintable(item->text()));
}

void TestMainWindow::onePagePerKind()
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
    QTabWidget *tabs = this->tabs();

    QWidget *first = fx.main->openPage(PageKind::GetCode);
    fx.main->openPage(PageKind::AddProject);
    QCOMPARE(fx.main->openPage(PageKind::GetCode), first);
    QCOMPARE(tabs->currentWidget(), first);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(loads, 1);
    fx.main->openPage(PageKind::AddProject);
    QCOMPARE(tabs->count(), 3); // each use opens another add-project page
    QCOMPARE(tabs->tabText(0), QStringLiteral("获取验证码"));

    // Closing the tab frees the page; the next use makes a fresh one.
    QPointer<QWidget> gone = first;
    emit tabs->tabCloseRequested(0);
    QTRY_VERIFY(gone.isNull());
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(fx.main->pageOf(PageKind::GetCode), nullptr);
    QVERIFY(fx.main->openPage(PageKind::GetCode) != nullptr);
    QCOMPARE(loads, 2);
    while (tabs->count() > 0)
        emit tabs->tabCloseRequested(tabs->currentIndex());
    QCOMPARE(tabs->count(), 0);
}

void TestMainWindow::balanceColour_data()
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

void TestMainWindow::balanceColour()
{
    QFETCH(QString, money);
    QFETCH(bool, red);
    QVERIFY(fx.start());
    currentUser.money = money;
    fx.main->refreshUserPanel();
    QCOMPARE(label("balanceLabel")->styleSheet(),
             UiColours::textStyle(red ? UiColours::alert() : UiColours::good()));
    QCOMPARE(label("balanceLabel")->text(),
             QStringLiteral("帐户余额:  ") + money + QStringLiteral(" 元"));
}

void TestMainWindow::closeRequest_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<int>("answer"); // to the exit question; 0: none expected
    QTest::addColumn<bool>("ends");
    QTest::newRow("tray: hidden to it") << true << 0 << false;
    // Without a tray a hidden window could never come back: ask instead.
    QTest::newRow("no tray, Cancel") << false << 2 << false;
    QTest::newRow("no tray, OK") << false << 1 << true;
}

void TestMainWindow::closeRequest()
{
    QFETCH(bool, tray);
    QFETCH(int, answer);
    QFETCH(bool, ends);
    MainWindow::forceTrayAvailable(tray);
    QVERIFY(fx.start());
    logIn();
    QVERIFY(!fx.main->closeEndsProgram);
    QSignalSpy ending(fx.main.get(), &MainWindow::programEnding);
    if (answer)
        MessageBoxHook::answerNext(answer);
    fx.main->close();
    const QStringList asked{"提示|确定要退出tst_mainwindow吗？"};
    QCOMPARE(MessageBoxHook::seen(), answer ? asked : QStringList{});
    QCOMPARE(MessageBoxHook::pendingAnswers(), 0);
    QCOMPARE(ending.size(), ends ? 1 : 0);
    // Hidden to the tray, gone with the program, or still there as it was.
    QCOMPARE(fx.main->isVisible(), !tray && !ends);
    QVERIFY(!fx.main->isMinimized());
}

void TestMainWindow::quitFromTrayAsks()
{
    QVERIFY(fx.start());
    logIn();
    MessageBoxHook::answerNext(MessageAnswer::Cancel);
    control<QAction>("exitAction")->trigger();
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|确定要退出tst_mainwindow吗？"});
    QVERIFY(fx.main->isVisible());
    QSignalSpy ending(fx.main.get(), &MainWindow::programEnding);
    MessageBoxHook::answerNext(MessageAnswer::Ok);
    control<QAction>("exitAction")->trigger();
    QVERIFY(!fx.main->isVisible());
    QCOMPARE(ending.size(), 1);
}

void TestMainWindow::restoreKeepsLoginHidden_data()
{
    QTest::addColumn<bool>("byMenu"); // "显示主界面", else a double-click on the icon
    QTest::newRow("显示主界面") << true;
    QTest::newRow("double-click") << false;
}

void TestMainWindow::restoreKeepsLoginHidden()
{
    QFETCH(bool, byMenu);
    MainWindow::forceTrayAvailable(true);
    QVERIFY(fx.start());
    logIn();
    QVERIFY(fx.main->loginWindow); // hidden, not gone
    QVERIFY(!fx.main->loginWindow->isVisible());
    fx.main->close();
    QVERIFY(!fx.main->isVisible());

    QSignalSpy filled(fx.main.get(), &MainWindow::userPanelFilled);
    if (byMenu) {
        auto *menu = control<QMenu>("trayMenu");
        QAction *n8 = menu ? menu->findChild<QAction *>("showAction") : nullptr;
        QVERIFY(n8);
        n8->trigger();
    } else {
        emit control<QSystemTrayIcon>("trayIcon")->activated(QSystemTrayIcon::DoubleClick);
    }
    QVERIFY(fx.main->isVisible());
    QVERIFY(filled.wait(3000));
    QVERIFY2(!fx.main->loginWindow->isVisible(), "the login window came back with the main window");
    QVERIFY(!fx.main->closeEndsProgram);
}

// A history file that is no database is set aside at the first login, the
// user is told once, and the rentals go to a fresh file in the client's
// directory.
void TestMainWindow::damagedHistoryToldOnceAfterLogin()
{
    QVERIFY(fx.start());
    const QString path = fx.appDir.filePath("history.sqlite");
    QFile garbage(path);
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray("no database here\n").repeated(100));
    garbage.close();
    auto told = [] {
        int n = 0;
        for (const QString &text : MessageBoxHook::seen())
            n += text.contains(QStringLiteral("历史记录数据库已损坏"));
        return n;
    };
    QCOMPARE(told(), 0); // not before the login
    auto logInByHand = [this] {
        auto *user = fx.loginControl<QLineEdit>("userEdit");
        auto *pwd = fx.loginControl<QLineEdit>("passwordEdit");
        QVERIFY(user && pwd);
        user->setText(QStringLiteral("demo"));
        pwd->setText(QStringLiteral("demo123"));
        QSignalSpy filled(fx.main.get(), &MainWindow::userPanelFilled);
        QTest::mouseClick(fx.loginControl<QPushButton>("loginButton"), Qt::LeftButton);
        QVERIFY(filled.wait(5000));
    };
    logInByHand();
    QTRY_COMPARE(told(), 1);
    QCOMPARE(TaskHistory::defaultPath(), path);
    QCOMPARE(fx.main->history()->queryNow({}).size(), 0);
    QCOMPARE(QDir(fx.appDir.path()).entryList({"history.sqlite.damaged-*"}).size(), 1);

    QTest::mouseClick(control<QPushButton>("logoutButton"), Qt::LeftButton);
    QVERIFY(fx.main->loginWindow->isVisible());
    MessageBoxHook::clearSeen();
    logInByHand();
    QTest::qWait(100);
    QCOMPARE(told(), 0);
}

// "统计" opens the statistics page on the history the client writes to.
void TestMainWindow::statisticsItemShowsTheClientsHistory()
{
    QVERIFY(fx.start());
    logIn();
    HistoryTask task;
    task.account = QStringLiteral("demo");
    task.pid = QStringLiteral("1001");
    task.project = QStringLiteral("淘宝网");
    task.number = QStringLiteral("13800001234");
    task.price = QStringLiteral("0.5");
    task.rentedAt = QDateTime::currentMSecsSinceEpoch() - 60000;
    fx.main->history()->taskRented(task);
    fx.main->history()->flush();

    QTest::mouseClick(control<QToolButton>("statisticsNavItem"), Qt::LeftButton);
    auto *page = qobject_cast<StatisticsPage *>(tabs()->currentWidget());
    QVERIFY(page);
    QCOMPARE(tabs()->tabText(tabs()->currentIndex()), QStringLiteral("统计"));
    QTRY_COMPARE(page->shownTasks().size(), 1);
    QCOMPARE(page->shownTasks().first().number, task.number);
}

void TestMainWindow::logoutAndShowAgain()
{
    QVERIFY(fx.start("[config]\r\nfirst=1\r\nautologin=1\r\nrepwd=1\r\n"));
    logIn();
    const QByteArray cfg = fx.cfgBytes();
    QVERIFY(currentUser.autoLogin);
    QTest::mouseClick(control<QPushButton>("logoutButton"), Qt::LeftButton);
    QVERIFY(!currentUser.autoLogin);
    QVERIFY(!fx.main->isVisible());
    QVERIFY(fx.main->closeEndsProgram);
    QVERIFY(fx.main->loginWindow->isVisible());
    QVERIFY(!fx.loginControl<QCheckBox>("autoLoginCheck")->isChecked());
    QCOMPARE(fx.cfgBytes(), cfg); // the file keeps its value until the next login

    // Showing the window again runs the show sequence again.
    const int before = fx.server->requestsFor("GetUserInfo").size();
    QSignalSpy filled(fx.main.get(), &MainWindow::userPanelFilled);
    fx.main->showMainWindow();
    QVERIFY(filled.wait(3000));
    QCOMPARE(fx.server->requestsFor("GetUserInfo").size(), before + 1);
}

void TestMainWindow::userPanelShowsServerTextLiterally_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("bold") << "<b>x</b>";
    QTest::newRow("image") << "<img src=\"http://127.0.0.1:9/x.png\">";
    QTest::newRow("entity") << "&lt;1&gt;";
}

void TestMainWindow::userPanelShowsServerTextLiterally()
{
    QFETCH(QString, text);
    QVERIFY(fx.start());
    // Each figure of the account record comes from the service.
    currentUser.userName = text;
    currentUser.vipLevel = text;
    currentUser.vipPoints = text;
    currentUser.money = text;
    currentUser.lockMoney = text;
    currentUser.maxNumbers = text;
    fx.main->refreshUserPanel();
    const QList<QLabel *> labels{label("userLabel"),        label("vipLevelLabel"),
                                 label("pointsLabel"),      label("balanceLabel"),
                                 label("lockedMoneyLabel"), label("maxNumbersLabel")};
    for (const QLabel *l : labels)
        QVERIFY2(shownText(l).contains(text),
                 qPrintable(l->objectName() + " shows \"" + shownText(l) + "\""));
}

void TestMainWindow::userPanelFitsItsText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("money");
    QTest::newRow("short") << "demo"
                           << "100.00";
    QTest::newRow("a card merchant's name") << "kashang"
                                            << "20.00";
    QTest::newRow("the longest name") << "abcdefghijklmnopqrst"
                                      << "1234567.89";
    QTest::newRow("Chinese name") << "短信验证码客户端用户"
                                  << "0.50";
}

// Nothing in the user panel is cut off: the bar widens for a long name
// rather than clipping it behind the logout button.
void TestMainWindow::userPanelFitsItsText()
{
    QFETCH(QString, name);
    QFETCH(QString, money);
    QVERIFY(fx.start());
    logIn();
    currentUser.userName = name;
    currentUser.money = money;
    currentUser.lockMoney = money;
    fx.main->refreshUserPanel();
    QTRY_VERIFY([&] {
        for (const char *n : {"userLabel", "vipLevelLabel", "pointsLabel", "balanceLabel",
                              "lockedMoneyLabel", "maxNumbersLabel"}) {
            const QLabel *l = label(n);
            if (!l || l->width() < l->fontMetrics().horizontalAdvance(l->text()))
                return false;
        }
        const auto *logout = control<QPushButton>("logoutButton");
        // The logout button stays beside the name, not over it.
        return logout && logout->isVisible() &&
               logout->geometry().left() >= label("userLabel")->geometry().right();
    }());
}

void TestMainWindow::closingAPageChecksNoField_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("专属对接: project ID 0")
        << int(PageKind::Integrations) << 1 << QByteArray("projectIdSpinBox");
    QTest::newRow("添加项目: empty name")
        << int(PageKind::AddProject) << -1 << QByteArray("nameEdit");
    QTest::newRow("添加项目: empty address")
        << int(PageKind::AddProject) << -1 << QByteArray("addressEdit");
}

// Closing a page's tab is no leaving of the field that has the keyboard:
// its checks say nothing (and ask nothing) for a page that goes away.
void TestMainWindow::closingAPageChecksNoField()
{
    QFETCH(int, kind);
    QFETCH(int, tab);
    QFETCH(QByteArray, field);
    QPointer<QWidget> page;
    QWidget *w = nullptr;
    focusEmptyField(PageKind(kind), tab, field, page, w);
    if (QTest::currentTestFailed())
        return;
    emit tabs()->tabCloseRequested(tabs()->indexOf(page));
    QTRY_VERIFY(page.isNull());
    QCOMPARE(MessageBoxHook::seen(), QStringList{});
}

void TestMainWindow::focusEmptyField(PageKind kind, int tab, const QByteArray &field,
                                     QPointer<QWidget> &page, QWidget *&w)
{
    MainWindow::forceTrayAvailable(true);
    QVERIFY(fx.start());
    logIn();
    QVERIFY(QTest::qWaitForWindowActive(fx.main.get()));
    page = fx.main->openPage(kind);
    QVERIFY(page);
    if (tab >= 0)
        page->findChild<QTabWidget *>()->setCurrentIndex(tab);
    w = page->findChild<QWidget *>(QLatin1String(field));
    QVERIFY(w);
    w->setFocus(Qt::TabFocusReason);
    if (auto *spin = qobject_cast<QSpinBox *>(w))
        spin->setValue(0);
    QCOMPARE(QApplication::focusWidget(), w);
    MessageBoxHook::clearSeen();
}

void TestMainWindow::leavingAPageChecksNoField_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("to"); // "logout", "nav" (参数设置) or "tab" (the next field)
    QTest::addColumn<QStringList>("said");
    const QByteArray id("projectIdSpinBox"), name("nameEdit");
    const int adj = int(PageKind::Integrations), add = int(PageKind::AddProject);
    QTest::newRow("专属对接 ID 0, 注销") << adj << 1 << id << "logout" << QStringList{};
    QTest::newRow("专属对接 ID 0, navigation") << adj << 1 << id << "nav" << QStringList{};
    QTest::newRow("添加项目 empty name, 注销") << add << -1 << name << "logout" << QStringList{};
    QTest::newRow("添加项目 empty name, navigation") << add << -1 << name << "nav" << QStringList{};
    // Within the page, leaving the field is checked as before.
    QTest::newRow("专属对接 ID 0, next field")
        << adj << 1 << id << "tab" << QStringList{QStringLiteral("提示|项目id不能为空或0！")};
}

// Leaving a field for 注销 or another page is no leaving of the field: its
// checks say (and ask) nothing, and the click does what it was for.
void TestMainWindow::leavingAPageChecksNoField()
{
    QFETCH(int, kind);
    QFETCH(int, tab);
    QFETCH(QByteArray, field);
    QFETCH(QString, to);
    QFETCH(QStringList, said);
    QPointer<QWidget> page;
    QWidget *w = nullptr;
    focusEmptyField(PageKind(kind), tab, field, page, w);
    if (QTest::currentTestFailed())
        return;
    if (to == QLatin1String("logout")) {
        QTest::mouseClick(control<QPushButton>("logoutButton"), Qt::LeftButton);
        QVERIFY(!fx.main->isVisible());
        QVERIFY(fx.main->loginWindow->isVisible());
    } else if (to == QLatin1String("nav")) {
        QTest::mouseClick(control<QToolButton>("settingsNavItem"), Qt::LeftButton);
        QCOMPARE(tabs()->currentWidget(), fx.main->pageOf(PageKind::Settings));
        QVERIFY(!page->isAncestorOf(QApplication::focusWidget()));
    } else {
        QTest::keyClick(w, Qt::Key_Tab);
    }
    QTest::qWait(50);
    QCOMPARE(MessageBoxHook::seen(), said);
}

void TestMainWindow::unreadablePasswordIsLogged()
{
    // A remembered password that is no hex text cannot be read back: the log
    // says so, never with the stored value, and the login window comes up
    // with the box empty.
    LogCapture log;
    LogCapture::lines().clear();
    QVERIFY(fx.start("[config]\r\nfirst=1\r\nuser=demo\r\npwd=NOTHEXQQ\r\nrepwd=1\r\n"));
    const QStringList lines = LogCapture::lines();
    QVERIFY2(lines.filter("remembered password").size() == 1, qPrintable(lines.join('\n')));
    QVERIFY2(lines.filter("NOTHEXQQ").isEmpty(), qPrintable(lines.join('\n')));
    QVERIFY(fx.main->loginWindow->isVisible());
    QCOMPARE(fx.loginControl<QLineEdit>("userEdit")->text(), QStringLiteral("demo"));
    QVERIFY(fx.loginControl<QLineEdit>("passwordEdit")->text().isEmpty());
    QVERIFY(MessageBoxHook::seen().isEmpty());
}

void TestMainWindow::unwritableSettingsAreLogged()
{
    // A folder where client.cfg should be: nothing can be written there.
    // Start-up (its first-run flag) and the login each log it and go on.
    QTemporaryDir home;
    const QString desk = home.filePath("Desktop");
    QVERIFY(QDir().mkpath(desk) && QDir().mkpath(home.filePath("config")));
    QFile dirs(home.filePath("config/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"" + desk.toUtf8() + "\"\n");
    dirs.close();
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    auto restore = qScopeGuard([&] {
        if (hadConfig)
            qputenv("XDG_CONFIG_HOME", oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    });

    fx.server = std::make_unique<sim::SimServer>();
    QVERIFY(fx.server->start());
    QVERIFY(fixture::prepareAppDir(fx.appDir, QByteArray()));
    QVERIFY(QFile::remove(fx.appDir.filePath("client.cfg")));
    QVERIFY(QDir(fx.appDir.path()).mkdir("client.cfg"));
    currentUser = UserInfo{};
    LogCapture log;
    LogCapture::lines().clear();
    fx.main = std::make_unique<MainWindow>(fx.server->host());
    QTRY_VERIFY_WITH_TIMEOUT(!fx.main->hostCheck, 5000);
    QVERIFY(fx.main->loginWindow->isVisible());
    QVERIFY2(LogCapture::lines().filter("could not be written").size() == 1,
             qPrintable(LogCapture::lines().join('\n')));
    // The first run went on to its desktop entry.
    QVERIFY(QFileInfo(desk + "/tst_mainwindow.desktop").isFile());

    logIn();
    QVERIFY(fx.main->isVisible());
    QVERIFY(!fx.main->closeEndsProgram);
    QVERIFY2(LogCapture::lines().filter("settings could not be written").size() == 1,
             qPrintable(LogCapture::lines().join('\n')));
    QVERIFY(LogCapture::lines().filter("demo123").isEmpty());
}

void TestMainWindow::pagesFollowEachOther()
{
    QVERIFY(fx.start());
    logIn();
    auto *code = qobject_cast<GetCodePage *>(fx.main->openPage(PageKind::GetCode));
    QVERIFY(code);
    auto *projects = code->findChild<QComboBox *>("projectCombo");
    QTRY_VERIFY(projects->findText(QStringLiteral("淘宝网")) > 0);
    QCOMPARE(projects->findText(QStringLiteral("美团外卖")), -1);
    projects->setCurrentIndex(projects->findText(QStringLiteral("淘宝网")));

    // Money moved on the service behind a lost reply (a recharge credited,
    // its answer gone): the panel follows in the background, without a wait.
    auto *pay = qobject_cast<RechargePage *>(fx.main->openPage(PageKind::Recharge));
    QVERIFY(pay);
    fx.server->setFault("Recharge", sim::Fault{0, 0, sim::Fault::Body::Drop, 1});
    pay->findChild<QLineEdit *>("orderEdit")
        ->setText(QStringLiteral("2015052800040011100430018085423"));
    QTest::mouseClick(pay->findChild<QPushButton *>("rechargeButton"), Qt::LeftButton);
    QTRY_COMPARE(label("balanceLabel")->text(), QStringLiteral("帐户余额:  150.00 元"));
    const QString points =
        fx.server->db().value("SELECT point FROM users WHERE name = 'demo@1'").toString();
    QCOMPARE(label("pointsLabel")->text(), QStringLiteral("积          分:  ") + points);

    // A project collected on the project list by its tick is offered on the
    // get-code page as soon as that is shown again, with no search, and the
    // project chosen there stays chosen.
    auto *list = qobject_cast<ProjectListPage *>(fx.main->openPage(PageKind::ProjectList));
    QVERIFY(list);
    list->findChild<QLineEdit *>("searchEdit")->setText(QStringLiteral("美团外卖"));
    QTest::mouseClick(list->findChild<QPushButton *>("searchButton"), Qt::LeftButton);
    auto *rows = list->findChild<QTreeWidget *>("projectTree");
    const QList<QTreeWidgetItem *> found =
        rows->findItems(QStringLiteral("美团外卖"), Qt::MatchExactly, 1);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first()->checkState(0), Qt::Unchecked);
    found.first()->setCheckState(0, Qt::Checked);
    QCOMPARE(fx.server->requestsFor("CollePro").size(), 1);
    const int searches = fx.server->requestsFor("GetPros_User").size();
    tabs()->setCurrentWidget(code);
    QTRY_VERIFY(projects->findText(QStringLiteral("美团外卖")) > 0);
    QCOMPARE(projects->currentText(), QStringLiteral("淘宝网"));
    QVERIFY(fx.server->requestsFor("GetPros_User").size() > searches);

    // An application that went through shows on the project list.
    auto *add = qobject_cast<AddProjectPage *>(fx.main->openPage(PageKind::AddProject));
    QVERIFY(add);
    emit add->projectAdded(QStringLiteral("京东商城"));
    QCOMPARE(list->findChild<QLineEdit *>("searchEdit")->text(), QStringLiteral("京东商城"));
    QCOMPARE(rows->topLevelItemCount(), 1);

    // Logged out: the transfer dialog, which lives on, keeps nothing typed.
    QPointer<UserTransferDialog> transfer = new UserTransferDialog(fx.main.get());
    transferDialog = transfer;
    transfer->findChild<QLineEdit *>("recipientEdit")->setText(QStringLiteral("kashang"));
    transfer->findChild<QLineEdit *>("safePasswordEdit")->setText(QStringLiteral("888888"));
    QTest::mouseClick(control<QPushButton>("logoutButton"), Qt::LeftButton);
    QCOMPARE(transfer->recipient(), QString());
    QCOMPARE(transfer->safePassword(), QString());
    delete transfer;
}

void TestMainWindow::showAgainWithAccountPageOpen()
{
    QVERIFY(fx.start());
    logIn();
    QVERIFY(fx.main->openPage(PageKind::UserManagement));
    // Closed to the tray, the window keeps its pages (logging out would
    // close them).
    MainWindow::forceTrayAvailable(true);
    fx.main->close();
    QVERIFY(!fx.main->isVisible());
    QVERIFY(fx.main->findChild<AccountPage *>());
    // Shown again from the tray, the page fetches the account and so does
    // the panel; one must not take the other's place and leave the figures
    // empty.
    fx.server->db().exec("UPDATE users SET money = 90 WHERE name = 'demo@1'");
    const auto fetches = fx.server->requestsFor("GetUserInfo").size();
    QSignalSpy filled(fx.main.get(), &MainWindow::userPanelFilled);
    fx.main->showMainWindow();
    QVERIFY(filled.wait(5000));
    QTRY_COMPARE(fx.server->requestsFor("GetUserInfo").size(), fetches + 2);
    QCOMPARE(currentUser.money, QStringLiteral("90.00"));
    QCOMPARE(label("balanceLabel")->text(), QStringLiteral("帐户余额:  90.00 元"));
    QCOMPARE(label("accountBalanceLabel")->text(), QStringLiteral("帐户余额：90.00 元"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
