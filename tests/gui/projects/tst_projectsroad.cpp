/*
 * Walks the projects pages of the main window by clicking their navigation buttons, and checks
 * against a simulated server that a change made on one page reaches the others. Before each test a
 * fresh shell is started and the demo account logged in; afterwards the shell is stopped. Tests
 * find widgets by object name, act on them, and compare the message boxes seen, the rows and tabs
 * shown, and the server's requests or database. The pages share one tab widget, so the tab in
 * front after a click is taken as the page opened.
 */
#include "ProjectsFixture.h"
#include "gui/projects/AddProjectPage.h"
#include "gui/projects/IntegrationsPage.h"
#include "gui/projects/ProjectListPage.h"
#include "gui/tasks/GetCodePage.h"

#include <QAction>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

using namespace projtest;
using Kind = IntegrationList::Kind;

// The projects pages in the main window, as a user goes across them: what
// is collected on one page is offered on another, an application shows up in
// the list with its review state, and an integration is created, joined and
// left by a second account, and deleted.
class TestProjectsRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void navigationItems();
    void collectedProjectOfferedForCodes();
    void applicationReviewed();
    void addProjectPageFromEmptySearch();
    void integrationAcrossAccounts();

private:
    QWidget *openFromNav(const char *item);
    // Looked up on each call, because every test has a newly started shell.
    QTabWidget *tabs() const { return shell.control<QTabWidget>("pageTabs"); }
    // Delivers a focus-out straight to the widget, as if the user had tabbed away, so it does not
    // matter whether the window is active. sendEvent() is synchronous: the widget has handled the
    // event on return.
    static void leave(QWidget *w)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }
    // Focuses a list's row of a project and triggers a popup menu item.
    static void act(IntegrationList *list, const QString &pid, const char *item);

    LoginFixture shell;
};

void TestProjectsRoad::initTestCase()
{
    // Message boxes are answered with 1, so that none waits for a user.
    MessageBoxHook::setAutoAnswer(1);
}

void TestProjectsRoad::init()
{
    // Qt Test skips the test function when a check in init() fails, so the tests can rely on a
    // logged-in demo account.
    QVERIFY(shell.start());
    QVERIFY(shell.logInAsDemo());
}

void TestProjectsRoad::cleanup()
{
    MessageBoxHook::clearAnswers();
    shell.stop();
}

// Returns null when the button is missing or disabled. Otherwise it returns whatever tab is in
// front after the click, without checking that it is the wanted page; callers do that with
// qobject_cast, which turns both a null and a page of another class into null.
QWidget *TestProjectsRoad::openFromNav(const char *item)
{
    auto *button = shell.control<QToolButton>(item);
    if (!button || !button->isEnabled())
        return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    return tabs()->currentWidget();
}

// A failed QVERIFY2 here returns from this helper only: the test is marked failed, but its caller
// goes on with the next line.
void TestProjectsRoad::act(IntegrationList *list, const QString &pid, const char *item)
{
    auto *view = list->findChild<QTreeWidget *>("integrationTree");
    QTreeWidgetItem *row = rowWithCaption(view, pid);
    QVERIFY2(row, qPrintable("no row for project " + pid));
    view->setCurrentItem(row);
    // Emitting the signal by hand runs what the list does before its menu appears, without opening
    // a popup. It comes after the row is made current and before the action's enabled state is
    // read.
    emit list->findChild<QMenu *>("contextMenu")->aboutToShow();
    QAction *action = list->findChild<QAction *>(QLatin1String(item));
    QVERIFY2(action->isEnabled(), item);
    action->trigger();
}

void TestProjectsRoad::navigationItems()
{
    // One tab each for the list and the integrations; the add-project page
    // opens again on every use.
    QVERIFY(qobject_cast<ProjectListPage *>(openFromNav("projectListNavItem")));
    QVERIFY(qobject_cast<IntegrationsPage *>(openFromNav("integrationsNavItem")));
    QVERIFY(qobject_cast<ProjectListPage *>(openFromNav("projectListNavItem")));
    QVERIFY(qobject_cast<AddProjectPage *>(openFromNav("addProjectNavItem")));
    QVERIFY(qobject_cast<AddProjectPage *>(openFromNav("addProjectNavItem")));
    // Five clicks give four tabs: the second visit to the list brought its existing tab forward,
    // while both add-project clicks made a new one.
    QStringList captions;
    for (int i = 0; i < tabs()->count(); ++i)
        captions << tabs()->tabText(i);
    QCOMPARE(captions, QStringList({"项目管理", "专属对接", "添加项目", "添加项目"}));
    // The list page loaded once, when it was made.
    QCOMPARE(shell.server->requestsFor("GetPros_User").size(), 1);
}

void TestProjectsRoad::collectedProjectOfferedForCodes()
{
    auto *list = qobject_cast<ProjectListPage *>(openFromNav("projectListNavItem"));
    QVERIFY(list);
    QTreeWidgetItem *meituan =
        rowWithCaption(list->findChild<QTreeWidget *>("projectTree"), "1003");
    QVERIFY(meituan);
    // Changing the check state in code emits the tree's itemChanged just as a click would. An
    // unchanged state emits nothing, so the row has to start unchecked.
    meituan->setCheckState(0, Qt::Checked);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|收藏项目成功！"});

    auto *codes = qobject_cast<GetCodePage *>(openFromNav("getCodeNavItem"));
    QVERIFY(codes);
    QStringList offered;
    auto *projects = codes->findChild<QComboBox *>("projectCombo");
    for (int i = 0; i < projects->count(); ++i)
        offered << projects->itemText(i);
    // The first entry is a caption that counts the rest: five projects make six entries. The page
    // is opened after the tick, so that it can offer the new choice.
    QCOMPARE(offered, QStringList({"共有5个项目", "淘宝网", "京东商城", "美团外卖", "陌陌交友",
                                   "支付宝实名"}));
}

void TestProjectsRoad::applicationReviewed()
{
    // The server reads this variable by reference, so adding to it later moves the server's time.
    // Until then time stands still for the server.
    qint64 now = shell.server->nowMs();
    shell.server->setClock([&now] { return now; });
    shell.server->setReview(24 * 3600 * 1000LL, 1);

    auto *form = qobject_cast<AddProjectPage *>(openFromNav("addProjectNavItem"));
    QVERIFY(form);
    const int tabsWithForm = tabs()->count();
    auto *name = form->findChild<QLineEdit *>("nameEdit");
    auto *web = form->findChild<QLineEdit *>("addressEdit");
    name->setText(QStringLiteral("拍卖行"));
    // setText() alone does not end an edit; the focus-out gives the form what it gets when a user
    // moves on to the next field.
    leave(name);
    web->setText(QStringLiteral("https://paimai.example"));
    leave(web);
    // Becomes null when the page is destroyed. QTRY_VERIFY below keeps the event loop running, so
    // a deferred deletion counts too; `form` must not be used after the click.
    QPointer<AddProjectPage> formAlive(form);
    QTest::mouseClick(form->findChild<QPushButton *>("addButton"), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen().last(),
             QStringLiteral("提示|申请新的项目成功，请等待申核！！"));
    // The page closed itself and its tab went with it.
    QTRY_VERIFY(!formAlive);
    QCOMPARE(tabs()->count(), tabsWithForm - 1);

    auto *list = qobject_cast<ProjectListPage *>(openFromNav("projectListNavItem"));
    QVERIFY(list);
    // Goes through the rows anew on each call, since a search may replace the items. The text for
    // a missing row makes a failed comparison explain itself.
    auto stateOfApplication = [list] {
        auto *view = list->findChild<QTreeWidget *>("projectTree");
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            if (view->topLevelItem(i)->text(1) == QStringLiteral("拍卖行"))
                return view->topLevelItem(i)->text(5);
        return QStringLiteral("(not listed)");
    };
    QCOMPARE(stateOfApplication(), QStringLiteral("审核中"));
    // A day later the review is through.
    now += 24 * 3600 * 1000LL;
    // The server's clock now stands exactly 86,400,000 ms after the application, so this also pins
    // the boundary: the review is over once its full time is reached. The list is queried again to
    // show it.
    QTest::mouseClick(list->findChild<QPushButton *>("searchButton"), Qt::LeftButton);
    QCOMPARE(stateOfApplication(), QStringLiteral("正常"));
}

void TestProjectsRoad::addProjectPageFromEmptySearch()
{
    auto *list = qobject_cast<ProjectListPage *>(openFromNav("projectListNavItem"));
    QVERIFY(list);
    const int before = tabs()->count();
    list->findChild<QLineEdit *>("searchEdit")->setText(QStringLiteral("没有这个项目"));
    // Queued before the click, because the question comes up while the click is being handled.
    MessageBoxHook::answerNext(1);
    QTest::mouseClick(list->findChild<QPushButton *>("searchButton"), Qt::LeftButton);
    QCOMPARE(tabs()->count(), before + 1);
    QVERIFY(qobject_cast<AddProjectPage *>(tabs()->currentWidget()));
}

// One page object serves both accounts. After each login the test changes to another tab before it
// reads or acts, so that the list it uses is the one for the new account.
void TestProjectsRoad::integrationAcrossAccounts()
{
    auto *page = qobject_cast<IntegrationsPage *>(openFromNav("integrationsNavItem"));
    QVERIFY(page);
    auto *pageTabs = page->findChild<QTabWidget *>("tabs");
    // The demo account creates a public integration for 小红书.
    pageTabs->setCurrentIndex(IntegrationsPage::TabCreateNew);
    page->findChild<QSpinBox *>("projectIdSpinBox")->setValue(1004);
    // Entry 1 makes the integration public; the merchant could not find it on the public tab
    // otherwise.
    page->findChild<QComboBox *>("userPublicCombo")->setCurrentIndex(1);
    // Emptied before each action, so that the exact comparison after it covers that action's
    // message alone.
    MessageBoxHook::clearSeen();
    QTest::mouseClick(page->findChild<QPushButton *>("createButton"), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|添加项目成功！"});
    pageTabs->setCurrentIndex(IntegrationsPage::TabMyCreated);
    QVERIFY(rowWithCaption(
        page->listOf(Kind::MyCreated)->findChild<QTreeWidget *>("integrationTree"), "1004"));

    // The card merchant joins it from the public list, then leaves it.
    QVERIFY(logInAs(sim::SimDb::MerchantUser, sim::SimDb::MerchantPassword));
    pageTabs->setCurrentIndex(IntegrationsPage::TabPublic);
    IntegrationList *open = page->listOf(Kind::Public);
    auto *openView = open->findChild<QTreeWidget *>("integrationTree");
    QCOMPARE(rowWithCaption(openView, "1004")->text(5), QStringLiteral("未加入"));
    MessageBoxHook::clearSeen();
    act(open, "1004", "joinAction");
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|加入对接成功！"});
    // The row is looked up again rather than kept from before, as joining may rebuild the list.
    QCOMPARE(rowWithCaption(openView, "1004")->text(5), QStringLiteral("已加入"));
    pageTabs->setCurrentIndex(IntegrationsPage::TabJoined);
    IntegrationList *joined = page->listOf(Kind::MyJoined);
    auto *joinedView = joined->findChild<QTreeWidget *>("integrationTree");
    // Comparing the whole list also shows that the merchant has joined nothing else, which is why
    // leaving must bring the count to 0.
    QCOMPARE(rowsOf(joinedView), QStringList{"1004|小红书|demo|0.70"});
    MessageBoxHook::clearSeen();
    act(joined, "1004", "leaveAction");
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|退出对接成功！"});
    QCOMPARE(joinedView->topLevelItemCount(), 0);

    // Back as the demo account, which deletes it.
    QVERIFY(logInAs(sim::SimDb::DemoUser, sim::SimDb::DemoPassword));
    pageTabs->setCurrentIndex(IntegrationsPage::TabMyCreated);
    MessageBoxHook::clearSeen();
    act(page->listOf(Kind::MyCreated), "1004", "deleteAction");
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|删除对接成功！"});
    QVERIFY(!rowWithCaption(
        page->listOf(Kind::MyCreated)->findChild<QTreeWidget *>("integrationTree"), "1004"));
    // Asks the database itself: the record must be gone from the server, not just from the view.
    QCOMPARE(shell.server->db().value("SELECT COUNT(*) FROM adj WHERE pid = 1004").toInt(), 0);
}

// The moc output is included below because the Q_OBJECT class is defined in a .cpp and not in a
// header.
QTEST_MAIN(TestProjectsRoad)
#include "tst_projectsroad.moc"
