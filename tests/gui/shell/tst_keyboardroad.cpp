// The client from the keyboard alone and through the accessibility tree:
// every field is named, Enter works where the user expects it, and the main
// road (log in, choose a project, rent, copy the code, release) needs no
// mouse.

#include "../account/LoginFixture.h"
#include "core/tasks/NumberTask.h"
#include "gui/account/RegisterDialog.h"
#include "gui/common/FieldLabels.h"
#include "gui/projects/IntegrationsPage.h"
#include "gui/tasks/GetCodePage.h"
#include "gui/tasks/NumberTaskFrame.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

namespace {

QString accessibleName(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

// "objectName (class)" for a failure message.
QString describe(const QWidget *w)
{
    return QStringLiteral("%1 (%2) in %3")
        .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()),
             w->window()->objectName());
}

} // namespace

class TestKeyboardRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void everyFieldAndButtonHasAName();
    void mainRoadByKeys();
    void enterActs_data();
    void enterActs();
    void openedPageShowsFocus();

private:
    bool logInAsDemo() { return fx.logInAsDemo(); }
    // Presses Tab until `target` has the keyboard; false when it never does.
    bool tabTo(QWidget *target, int most = 120);
    void pressEnter()
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : QApplication::activeWindow(),
                        Qt::Key_Return);
    }
    template <class T> T *find(const char *name) const
    {
        return fx.main->findChild<T *>(QLatin1String(name));
    }
    LoginFixture fx;
};

void TestKeyboardRoad::initTestCase()
{
    MessageBoxHook::setAutoAnswer(1);
    NumberTask::setIntervalScale(0.01);
}

void TestKeyboardRoad::cleanup()
{
    fx.stop();
    MessageBoxHook::clearAnswers();
    MainWindow::forceTrayAvailable(std::nullopt);
}

bool TestKeyboardRoad::tabTo(QWidget *target, int most)
{
    for (int i = 0; i < most; ++i) {
        if (QApplication::focusWidget() == target)
            return true;
        // Tab walks the window the user works in, whatever else came up.
        if (QApplication::activeWindow() != target->window())
            QApplication::setActiveWindow(target->window());
        QWidget *at = QApplication::focusWidget();
        QTest::keyClick(at ? at : QApplication::activeWindow(), Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

void TestKeyboardRoad::everyFieldAndButtonHasAName()
{
    MainWindow::forceTrayAvailable(true);
    QVERIFY(fx.start());
    QList<QWidget *> windows{fx.main->loginWindow.data()};
    QStringList unnamed;
    auto walk = [&](QWidget *root) {
        for (QWidget *w : root->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(root->window()))
                continue;
            const bool button = qobject_cast<QAbstractButton *>(w) != nullptr;
            if ((isEditableField(w) || button) && accessibleName(w).isEmpty())
                unnamed << describe(w);
        }
    };
    walk(fx.main->loginWindow);
    // The dialogs with fields of their own: registration and the
    // integration editor.
    RegisterDialog reg;
    reg.show();
    walk(&reg);
    EditIntegrationDialog *edit = EditIntegrationDialog::instance();
    edit->show();
    walk(edit);
    edit->hide();
    QVERIFY(logInAsDemo());
    fx.server->setSmsDelayMs(50);
    // Every page, every tab of it; the get-code page with a task frame of a
    // project that receives and sends.
    const QList<QToolButton *> items =
        fx.main->findChildren<QToolButton *>(QRegularExpression(QStringLiteral("NavItem$")));
    int fields = 0;
    for (QToolButton *item : items) {
        item->click();
        QWidget *page = find<QTabWidget>("pageTabs")->currentWidget();
        if (auto *code = qobject_cast<GetCodePage *>(page)) {
            auto *projects = code->findChild<QComboBox *>("projectCombo");
            projects->setCurrentIndex(projects->findText(QStringLiteral("支付宝实名")));
            code->findChild<QPushButton *>("rentButton")->click();
            QTRY_COMPARE(code->frames().size(), 1);
        }
        const QList<QTabWidget *> inner = page->findChildren<QTabWidget *>();
        if (inner.isEmpty())
            walk(page);
        for (QTabWidget *tabs : inner)
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                walk(tabs->widget(i));
            }
        for (QWidget *w : page->findChildren<QWidget *>())
            fields += isEditableField(w) ? 1 : 0;
    }
    // The main window's own buttons: navigation, logout, the tab list.
    for (QWidget *w : fx.main->findChildren<QWidget *>())
        if (qobject_cast<QAbstractButton *>(w) && w->isVisible() &&
            !find<QTabWidget>("pageTabs")->isAncestorOf(w) && accessibleName(w).isEmpty())
            unnamed << describe(w);
    QVERIFY2(fields > 40, qPrintable(QString::number(fields) + " fields only"));
    unnamed.removeDuplicates();
    QVERIFY2(unnamed.isEmpty(), qPrintable("without a name: " + unnamed.join(", ")));
}

void TestKeyboardRoad::mainRoadByKeys()
{
    MainWindow::forceTrayAvailable(true);
    QVERIFY(fx.start());
    fx.server->setSmsDelayMs(50);
    // The login window opens with the keyboard in the name field.
    LoginWindow *login = fx.main->loginWindow;
    login->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(login));
    auto *name = fx.loginControl<QLineEdit>("userEdit");
    QCOMPARE(QApplication::focusWidget(), name);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("demo"));
    QTest::keyClick(name, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), fx.loginControl<QLineEdit>("passwordEdit"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("demo123"));
    QSignalSpy filled(fx.main.get(), &MainWindow::userPanelFilled);
    pressEnter();
    QVERIFY(filled.wait(5000));
    QVERIFY(QTest::qWaitForWindowActive(fx.main.get()));

    // Navigation item by Tab, opened by Enter; the page takes the keyboard.
    QVERIFY(tabTo(find<QToolButton>("getCodeNavItem")));
    pressEnter();
    auto *page = qobject_cast<GetCodePage *>(fx.main->pageOf(PageKind::GetCode));
    QVERIFY(page);
    QVERIFY2(QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()),
             "no widget of the page has the keyboard");

    // The project by the arrow keys, the rental by Enter on "获取号码".
    auto *projects = page->findChild<QComboBox *>("projectCombo");
    QVERIFY(tabTo(projects));
    for (int i = 0; i < 5 && projects->currentText() != QStringLiteral("淘宝网"); ++i)
        QTest::keyClick(projects, Qt::Key_Down);
    QCOMPARE(projects->currentText(), QStringLiteral("淘宝网"));
    QVERIFY(tabTo(page->findChild<QPushButton *>("rentButton")));
    pressEnter();
    QTRY_COMPARE(page->frames().size(), 1);
    NumberTaskFrame *frame = page->frames().first();
    QTRY_VERIFY_WITH_TIMEOUT(!frame->codeLabels().isEmpty(), 10000);

    // The code: reached by Tab, copied by Enter.
    // The labels are built anew as the SMS comes in: any of them will do.
    QLabel *code = nullptr;
    for (int i = 0; i < 120 && !code; ++i) {
        auto *at = qobject_cast<QLabel *>(QApplication::focusWidget());
        if (at && frame->codeLabels().contains(at))
            code = at;
        else
            tabTo(frame->codeLabels().first(), 1); // one Tab
    }
    QVERIFY2(code, "the code never takes the keyboard");
    QApplication::clipboard()->clear();
    pressEnter();
    QCOMPARE(QApplication::clipboard()->text(), code->text().trimmed());

    // Released by Enter on "释放号码".
    const QString number = frame->number();
    QPointer<NumberTaskFrame> gone = frame;
    QVERIFY2(tabTo(frame->findChild<QPushButton *>("releaseLink")),
             "释放号码 never takes the keyboard");
    pressEnter();
    QTRY_VERIFY(gone.isNull());
    QCOMPARE(fx.server->db()
                 .value("SELECT COUNT(*) FROM rentals WHERE mob = ? AND state = 0", {number})
                 .toInt(),
             0);
}

void TestKeyboardRoad::enterActs_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("method");
    QTest::newRow("短信记录: keyword")
        << int(PageKind::SmsRecords) << -1 << QByteArray("keywordEdit") << "GetMsgRecord";
    QTest::newRow("修改密码: old password")
        << int(PageKind::UserManagement) << 1 << QByteArray("oldPasswordEdit") << "ChangePwd";
    QTest::newRow("修改密码: repeated password")
        << int(PageKind::UserManagement) << 1 << QByteArray("repeatPasswordEdit") << "ChangePwd";
    QTest::newRow("获取验证码: 获取号码 focused")
        << int(PageKind::GetCode) << -1 << QByteArray("rentButton") << "GetMobileNum";
    QTest::newRow("项目管理: a focused page button")
        << int(PageKind::ProjectList) << -1 << QByteArray("searchButton") << "GetPros_User";
}

// Enter in a field does what the page's button does; on a focused button it
// presses it.
void TestKeyboardRoad::enterActs()
{
    QFETCH(int, page);
    QFETCH(int, tab);
    QFETCH(QByteArray, field);
    QFETCH(QString, method);
    MainWindow::forceTrayAvailable(true);
    QVERIFY(fx.start());
    QVERIFY(logInAsDemo());
    QVERIFY(QTest::qWaitForWindowActive(fx.main.get()));
    QWidget *form = fx.main->openPage(PageKind(page));
    QVERIFY(form);
    if (tab >= 0)
        form->findChild<QTabWidget *>()->setCurrentIndex(tab);
    if (PageKind(page) == PageKind::GetCode) {
        auto *projects = form->findChild<QComboBox *>("projectCombo");
        projects->setCurrentIndex(projects->findText(QStringLiteral("淘宝网")));
    }
    if (PageKind(page) == PageKind::UserManagement) {
        form->findChild<QLineEdit *>("oldPasswordEdit")->setText(QStringLiteral("demo123"));
        form->findChild<QLineEdit *>("newPasswordEdit")->setText(QStringLiteral("demo456"));
        form->findChild<QLineEdit *>("repeatPasswordEdit")->setText(QStringLiteral("demo456"));
    }
    auto *w = form->findChild<QWidget *>(QLatin1String(field));
    QVERIFY(w);
    w->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), w);
    const qsizetype before = fx.server->requestsFor(method).size();
    QTest::keyClick(w, Qt::Key_Return);
    QTRY_COMPARE(fx.server->requestsFor(method).size(), before + 1);
}

// The page opened from the navigation shows where the keyboard is: its
// project list is drawn otherwise with the focus than without.
void TestKeyboardRoad::openedPageShowsFocus()
{
    MainWindow::forceTrayAvailable(true);
    QVERIFY(fx.start());
    QVERIFY(logInAsDemo());
    QVERIFY(QTest::qWaitForWindowActive(fx.main.get()));
    QTest::mouseClick(find<QToolButton>("getCodeNavItem"), Qt::LeftButton);
    auto *page = qobject_cast<GetCodePage *>(fx.main->pageOf(PageKind::GetCode));
    QVERIFY(page);
    auto *projects = page->findChild<QComboBox *>("projectCombo");
    QCOMPARE(QApplication::focusWidget(), projects);
    const QImage focused = projects->grab().toImage();
    projects->clearFocus();
    QCOMPARE(projects->grab().toImage() == focused, false);
}

QTEST_MAIN(TestKeyboardRoad)
#include "tst_keyboardroad.moc"
