// After "注销" and a login as another account, nothing on screen belongs to
// the account that logged out: no list, record, SMS, code or typed password.

#include "../funds/FundsFixture.h"
#include "ShownText.h"
#include "core/service/ServiceClient.h"
#include "core/tasks/NumberTask.h"
#include "gui/funds/AccountPage.h"
#include "gui/funds/TransferDialogs.h"
#include "gui/tasks/GetCodePage.h"
#include "gui/tasks/NumberTaskFrame.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkCookieJar>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Every text a widget holds for the user to read or that was typed into it.
QStringList textsOf(QWidget *w)
{
    QStringList out;
    if (auto *l = qobject_cast<QLabel *>(w))
        out << shownText(l);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        out << e->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        out << b->text();
    if (auto *t = qobject_cast<QPlainTextEdit *>(w))
        out << t->toPlainText();
    if (auto *c = qobject_cast<QComboBox *>(w))
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
    if (auto *tree = qobject_cast<QTreeWidget *>(w))
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            for (int c = 0; c < tree->columnCount(); ++c)
                out << tree->topLevelItem(i)->text(c);
    out << shownToolTip(w) << w->windowTitle();
    return out;
}

// The texts of every widget of the process that is on screen or would be
// with its page: the hidden tabs of an open page count.
QStringList everyText()
{
    // Pages closed a moment ago go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    for (QWidget *w : QApplication::allWidgets())
        if (w->window()->isVisible())
            out << textsOf(w);
    return out;
}

QStringList containing(const QStringList &texts, const QString &needle)
{
    QStringList out;
    for (const QString &t : texts)
        if (t.contains(needle))
            out << t;
    return out;
}

} // namespace

class TestLogoutClears : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void nothingOfTheFirstAccountAfterLogout();
    void logoutFromTheUserPageToo();
    void withdrawalDialogForgetsTheAccount_data();
    void withdrawalDialogForgetsTheAccount();
    void logoutUnderAPageBox();
    void clipboardTakenBack_data();
    void clipboardTakenBack();

private:
    bool logInAs(const QString &user, const QString &password);
    // Opens every page of the navigation bar and shows each tab of each.
    void openEveryPage();
    // Rents a number of 淘宝网 on the get-code page and waits for its code.
    void rentAndWaitForCode(QString &number, QString &code);
    // Logs in as demo and rents a number of 淘宝网 until its code is shown.
    void startWithACode(QString &number, QString &code);
    template <class T> T *find(const char *name) const
    {
        return fx.main->findChild<T *>(QLatin1String(name));
    }
    LoginFixture fx;
};

void TestLogoutClears::initTestCase()
{
    MessageBoxHook::setAutoAnswer(1);
    // Polls every 30 ms rather than every few seconds.
    NumberTask::setIntervalScale(0.01);
}

void TestLogoutClears::cleanup()
{
    fx.stop();
    MessageBoxHook::clearAnswers();
    ++funds_test::generation();
}

bool TestLogoutClears::logInAs(const QString &user, const QString &password)
{
    auto *name = fx.loginControl<QLineEdit>("userEdit");
    auto *pwd = fx.loginControl<QLineEdit>("passwordEdit");
    auto *button = fx.loginControl<QPushButton>("loginButton");
    if (!name || !pwd || !button || !fx.main->loginWindow->isVisible())
        return false;
    name->setText(user);
    pwd->setText(password);
    QSignalSpy filled(fx.main.get(), &MainWindow::userPanelFilled);
    QTest::mouseClick(button, Qt::LeftButton);
    return filled.wait(5000);
}

void TestLogoutClears::openEveryPage()
{
    const QList<QToolButton *> items =
        fx.main->findChildren<QToolButton *>(QRegularExpression(QStringLiteral("NavItem$")));
    QVERIFY(items.size() >= 9);
    for (QToolButton *item : items) {
        item->click();
        auto *tabs = find<QTabWidget>("pageTabs");
        for (QTabWidget *inner : tabs->currentWidget()->findChildren<QTabWidget *>())
            for (int i = inner->count() - 1; i >= 0; --i)
                inner->setCurrentIndex(i);
    }
}

void TestLogoutClears::rentAndWaitForCode(QString &number, QString &code)
{
    auto *page = qobject_cast<GetCodePage *>(fx.main->openPage(PageKind::GetCode));
    QVERIFY(page);
    auto *projects = page->findChild<QComboBox *>("projectCombo");
    const int row = projects->findText(QStringLiteral("淘宝网"));
    QVERIFY(row > 0);
    projects->setCurrentIndex(row);
    page->findChild<QPushButton *>("rentButton")->click();
    QTRY_COMPARE(page->frames().size(), 1);
    NumberTaskFrame *frame = page->frames().first();
    QTRY_VERIFY_WITH_TIMEOUT(!frame->codeLabels().isEmpty(), 10000);
    number = frame->number();
    code = frame->codeLabels().first()->text().trimmed();
}

void TestLogoutClears::startWithACode(QString &number, QString &code)
{
    MainWindow::forceTrayAvailable(true);
    QVERIFY(fx.start());
    fx.server->setSmsDelayMs(50);
    QVERIFY(logInAs(QStringLiteral("demo"), QStringLiteral("demo123")));
    rentAndWaitForCode(number, code);
}

void TestLogoutClears::nothingOfTheFirstAccountAfterLogout()
{
    QString number, code;
    startWithACode(number, code);
    if (QTest::currentTestFailed())
        return;
    openEveryPage();
    // Secrets typed but not sent.
    find<QLineEdit>("oldPasswordEdit")->setText(QStringLiteral("typed-old-secret"));
    find<QLineEdit>("safePasswordEdit")->setText(QStringLiteral("typed-safe-secret"));

    // The demo account's own data, as its pages show it.
    const QStringList demoOnly{number,
                               code,
                               QStringLiteral("U6D3M8"),              // the key of its integration
                               QStringLiteral("demo@alipay.example"), // its withdrawal account
                               QStringLiteral("demo@example.com"),    // its e-mail address
                               QStringLiteral("typed-old-secret"),
                               QStringLiteral("typed-safe-secret")};
    const QStringList before = everyText();
    for (const QString &s : demoOnly)
        QVERIFY2(!containing(before, s).isEmpty(),
                 qPrintable(s + " was not on screen to begin with"));

    QTest::mouseClick(find<QPushButton>("logoutButton"), Qt::LeftButton);
    // While the login window waits, nothing of the account is on screen,
    // and nothing of its session would go out with a request.
    for (const QString &s : demoOnly)
        QVERIFY2(containing(everyText(), s).isEmpty(), qPrintable(s + " shown after the logout"));
    QVERIFY(serviceClient);
    QVERIFY(serviceClient->cookieJar->cookiesForUrl(QUrl(serviceBaseUrl)).isEmpty());
    QVERIFY(serviceClient->loginCookie.isEmpty());
    QVERIFY(sessionCookie.isEmpty());

    QVERIFY(logInAs(QStringLiteral("kashang"), QStringLiteral("kashang123")));
    openEveryPage();
    const QStringList after = everyText();
    for (const QString &s : demoOnly)
        QVERIFY2(containing(after, s).isEmpty(),
                 qPrintable(s + " shown to the next account: " + containing(after, s).join(" | ")));
    // The pages are the new account's own.
    QVERIFY(!containing(after, QStringLiteral("U8K2M4")).isEmpty());
    QVERIFY(!containing(after, QStringLiteral("kashang@alipay.example")).isEmpty());
    // The rented number waits in the task store for its own account.
    auto *page = qobject_cast<GetCodePage *>(fx.main->pageOf(PageKind::GetCode));
    QVERIFY(page && page->frames().isEmpty());
    QVERIFY(page->findChild<QPushButton *>("restoreButton")->isHidden());
    MainWindow::forceTrayAvailable(std::nullopt);
}

// A password change logs out from the user page itself: the page that asked
// goes with the others.
void TestLogoutClears::logoutFromTheUserPageToo()
{
    MainWindow::forceTrayAvailable(true);
    QVERIFY(fx.start());
    QVERIFY(logInAs(QStringLiteral("demo"), QStringLiteral("demo123")));
    QPointer<QWidget> page = fx.main->openPage(PageKind::UserManagement);
    find<QLineEdit>("oldPasswordEdit")->setText(QStringLiteral("demo123"));
    find<QLineEdit>("newPasswordEdit")->setText(QStringLiteral("demo456"));
    find<QLineEdit>("repeatPasswordEdit")->setText(QStringLiteral("demo456"));
    find<QPushButton>("changePasswordButton")->click();
    QTRY_VERIFY(fx.main->loginWindow->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(page.isNull());
    QVERIFY(containing(everyText(), QStringLiteral("demo456")).isEmpty());
    QVERIFY(logInAs(QStringLiteral("demo"), QStringLiteral("demo456")));
    QCOMPARE(find<QTabWidget>("pageTabs")->count(), 0);
    MainWindow::forceTrayAvailable(std::nullopt);
}

void TestLogoutClears::withdrawalDialogForgetsTheAccount_data()
{
    QTest::addColumn<bool>("sent"); // false: cancelled
    QTest::newRow("cancelled") << false;
    QTest::newRow("sent and refused") << true;
}

// The withdrawal dialog is made once and kept: the next account to log in
// finds none of the first one's Alipay account or amount in it.
void TestLogoutClears::withdrawalDialogForgetsTheAccount()
{
    QFETCH(bool, sent);
    using funds_test::onModal;
    MainWindow::forceTrayAvailable(true);
    QVERIFY(fx.start());
    fx.server->db().exec("UPDATE users SET kcredit = 500");
    const QString alipay = QStringLiteral("first-account@alipay.example");
    QVERIFY(logInAs(QStringLiteral("kashang"), QStringLiteral("kashang123")));
    QWidget *page = fx.main->openPage(PageKind::UserManagement);
    QVERIFY(page);
    bool typed = false;
    onModal<WithdrawDialog>([&](WithdrawDialog *d) {
        d->findChild<QLineEdit *>("alipayEdit")->setText(alipay);
        auto *amount = d->findChild<QAbstractSpinBox *>("amountSpinBox");
        amount->selectAll();
        QTest::keyClicks(amount, QStringLiteral("234"));
        typed = amount->text() == QStringLiteral("234");
        if (sent) {
            d->findChild<QLineEdit *>("safePasswordEdit")->setText(QStringLiteral("wrong-safe"));
            QTest::mouseClick(d->findChild<QPushButton *>("submitButton"), Qt::LeftButton);
        }
        if (d->isVisible())
            d->reject();
    });
    page->findChild<QPushButton *>("withdrawButton")->click();
    QVERIFY(typed);
    QCOMPARE(fx.server->requestsFor("Add_WithDraw").size(), sent ? 1 : 0);

    QTest::mouseClick(find<QPushButton>("logoutButton"), Qt::LeftButton);
    QVERIFY(logInAs(QStringLiteral("demo"), QStringLiteral("demo123")));
    // No field of the process, shown or hidden, holds the Alipay account.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *w : QApplication::allWidgets())
        if (auto *e = qobject_cast<QLineEdit *>(w))
            QVERIFY2(!e->text().contains(alipay), qPrintable(e->objectName()));
    page = fx.main->openPage(PageKind::UserManagement);
    QVERIFY(page);
    QString shownAlipay = QStringLiteral("(not opened)"), shownAmount;
    onModal<WithdrawDialog>([&](WithdrawDialog *d) {
        shownAlipay = d->findChild<QLineEdit *>("alipayEdit")->text();
        shownAmount = d->findChild<QAbstractSpinBox *>("amountSpinBox")->text();
        d->reject();
    });
    page->findChild<QPushButton *>("withdrawButton")->click();
    QCOMPARE(shownAlipay, QString());
    QVERIFY2(!shownAmount.contains(QStringLiteral("234")), qPrintable(shownAmount));
}

// The session ends while a page's box is up (a poll found it lost): the page
// goes under the box, and what the page meant to do after the box is not
// done for an account that has left.
void TestLogoutClears::logoutUnderAPageBox()
{
    MainWindow::forceTrayAvailable(true);
    QVERIFY(fx.start());
    QVERIFY(logInAs(QStringLiteral("demo"), QStringLiteral("demo123")));
    QPointer<QWidget> page = fx.main->openPage(PageKind::UserManagement);
    QVERIFY(page);
    funds_test::onModal<UserTransferDialog>([](UserTransferDialog *d) {
        funds_test::child<QLineEdit>(d, "recipientEdit")->setText(QStringLiteral("kashang"));
        funds_test::child<QSpinBox>(d, "amountSpinBox")->setValue(2);
        funds_test::child<QLineEdit>(d, "safePasswordEdit")->setText(QStringLiteral("888888"));
        QTest::mouseClick(funds_test::child<QPushButton>(d, "submitButton"), Qt::LeftButton);
    });
    // The success box runs for real; the logout comes while it is up.
    MessageBoxHook::setAutoAnswer(MessageAnswer::None);
    QString boxText;
    funds_test::onModal<QMessageBox>([this, &boxText](QMessageBox *box) {
        boxText = box->text();
        fx.server->clearRequests();
        fx.main->logOut();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        box->accept();
    });
    funds_test::child<QPushButton>(page.data(), "transferButton")->click();
    MessageBoxHook::setAutoAnswer(1);
    QCOMPARE(boxText, QStringLiteral("转帐成功！"));
    QVERIFY(page.isNull());
    QVERIFY(fx.main->loginWindow->isVisible());
    QTest::qWait(50);
    QCOMPARE(fx.server->requestsFor("GetUserInfo").size(), 0);
    MainWindow::forceTrayAvailable(std::nullopt);
}

void TestLogoutClears::clipboardTakenBack_data()
{
    QTest::addColumn<bool>("userCopiedSince");
    QTest::newRow("the code copied last") << false;
    QTest::newRow("something the user copied since") << true;
}

// A code copied for the account that leaves is not pasted after the next
// login; what the user copied since is not ours to drop.
void TestLogoutClears::clipboardTakenBack()
{
    QFETCH(bool, userCopiedSince);
    QString number, code;
    startWithACode(number, code);
    if (QTest::currentTestFailed())
        return;
    auto *page = qobject_cast<GetCodePage *>(fx.main->pageOf(PageKind::GetCode));
    QLabel *label = page->frames().first()->codeLabels().first();
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), code);
    if (userCopiedSince)
        QApplication::clipboard()->setText(QStringLiteral("the user's own text"));
    const QString kept = QApplication::clipboard()->text();
    QTest::mouseClick(find<QPushButton>("logoutButton"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), userCopiedSince ? kept : QString());
    MainWindow::forceTrayAvailable(std::nullopt);
}

QTEST_MAIN(TestLogoutClears)
#include "tst_logoutclears.moc"
