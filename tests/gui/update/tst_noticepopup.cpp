#include "../../core/update/UpdateFixture.h"
#include "../account/LoginFixture.h"
#include "SimServer.h"
#include "TestProxy.h"
#include "TestSupport.h"
#include "core/service/HttpTransport.h"
#include "gui/common/WebOpen.h"
#include "gui/update/NoticePopup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLineEdit>
#include <QScreen>
#include <QtTest>

// Addresses the desktop would have been asked to open, by scheme.
class SchemeCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// The notice pop-up: placement, focus, new windows, failing pages.
class TestNoticePopup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pageLoadsIntoTheCornerWithoutTakingFocus();
    void failingPageClosesSilently();
    void placedOnceForFrames();
    void newWindowsGoToTheBrowser_data();
    void newWindowsGoToTheBrowser();
    void latestIsCurrent();
    void staysOnItsHost_data();
    void staysOnItsHost();
    void mainWindowOpensOneEachTimeItIsShown();
    void userClosesItByItsTitleBar();
    void logoutClosesEveryPopUp();
    void pageComesThroughTheProxy();
    void cleanupTestCase();

private:
    static QPoint expectedCorner(QWidget *w);
    sim::SimServer server;
    sim::SimServer other; // another host
    SchemeCatcher schemes;
};

void TestNoticePopup::initTestCase()
{
    QVERIFY(server.start());
    QVERIFY(other.start());
    NoticePopup::setWebModuleDir(QStringLiteral(WINPOPWEB_DIR));
    setWebOpenHook(recordOpenedAddress);
    // Notice pages that try to leave: /pop/NAME.html, with OTHER standing
    // for the other host's address.
    server.addGetRoute([this](const sim::LoggedRequest &req) -> std::optional<sim::GetReply> {
        static const QHash<QString, QByteArray> pages{
            {"script", "<script>location.href='OTHERgone.html'</script>"},
            {"frame", "<iframe src='OTHERframe.html'></iframe>"},
            {"open", "<script>window.open('http://example.com/popup')</script>"},
            {"mailto", "<a id=l href='mailto:someone@example.com'>x</a>"},
            {"custom", "<a id=l href='corvena-x:run?it'>x</a>"},
            {"blank", "<a id=l href='OTHERclicked.html' target=_blank>x</a>"},
            {"blankmail", "<a id=l href='mailto:someone@example.com' target=_blank>x</a>"},
        };
        if (!req.path.startsWith("/pop/"))
            return std::nullopt;
        sim::GetReply page;
        page.contentType = "text/html; charset=utf-8";
        page.body = "<!DOCTYPE html><html><head><style>#l{display:block;position:fixed;left:0;"
                    "top:0;width:100%;height:100%}</style></head><body>" +
                    pages.value(req.path.mid(5).chopped(5)) + "</body></html>";
        page.body.replace("OTHER", other.baseUrl().toUtf8());
        return page;
    });
    for (const char *scheme : {"mailto", "corvena-x"})
        QDesktopServices::setUrlHandler(scheme, &schemes, "open");
}

QPoint TestNoticePopup::expectedCorner(QWidget *w)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    return QPoint(area.right() + 1 - frame.width(), area.bottom() + 1 - frame.height()) +
           (w->pos() - frame.topLeft());
}

void TestNoticePopup::pageLoadsIntoTheCornerWithoutTakingFocus()
{
    QWidget main;
    auto *edit = new QLineEdit(&main);
    main.show();
    main.activateWindow();
    edit->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&main));

    QPointer<NoticePopup> pop = showNoticePopup(server.baseUrl() + "info/client.html");
    QVERIFY(pop);
    QVERIFY(pop->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(pop->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    QVERIFY(pop->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(pop->size(), QSize(396, 227));
    // Off screen until the page is there.
    QVERIFY(pop->x() < 0);
    QVERIFY2(pop->webView(), "the web module was not found");
    QTRY_VERIFY_WITH_TIMEOUT(pop && pop->isPlaced(), 30000);
    QCOMPARE(pop->pos(), expectedCorner(pop));
    QVERIFY(pop->isVisible());
    QCOMPARE(QApplication::activeWindow(), &main);
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(server.requestsFor("client.html").size(), 1);
    pop->close();
    QTRY_VERIFY(pop.isNull());
}

void TestNoticePopup::failingPageClosesSilently()
{
    QPointer<NoticePopup> pop =
        showNoticePopup(QStringLiteral("http://127.0.0.1:%1/info/client.html").arg(refusedPort()));
    QTRY_VERIFY_WITH_TIMEOUT(pop.isNull(), 30000);
    QVERIFY(!currentNoticePopup());
}

void TestNoticePopup::placedOnceForFrames()
{
    NoticePopup pop;
    pop.show();
    pop.onDocumentComplete(true);
    QVERIFY(pop.isPlaced());
    QCOMPARE(pop.pos(), expectedCorner(&pop));
    // A second document (a frame) leaves the window where it is.
    pop.move(10, 10);
    pop.onDocumentComplete(true);
    QCOMPARE(pop.pos(), QPoint(10, 10));
}

void TestNoticePopup::newWindowsGoToTheBrowser_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << "http://example.com/a?b=1" << true;
    QTest::newRow("https") << "https://example.com/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
}

void TestNoticePopup::newWindowsGoToTheBrowser()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    openedAddresses().clear();
    NoticePopup pop;
    pop.onNewWindow(QUrl(address));
    QCOMPARE(openedAddresses().size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(openedAddresses().first(), QUrl(address));
}

void TestNoticePopup::latestIsCurrent()
{
    QPointer<NoticePopup> first = showNoticePopup(server.baseUrl() + "info/client.html");
    QPointer<NoticePopup> second = showNoticePopup(server.baseUrl() + "info/client.html");
    QCOMPARE(currentNoticePopup(), second.data());
    first->close();
    QCOMPARE(currentNoticePopup(), second.data());
    second->close();
    QTRY_VERIFY(!currentNoticePopup());
}

void TestNoticePopup::mainWindowOpensOneEachTimeItIsShown()
{
    MainWindow::forceTrayAvailable(true);
    LoginFixture shell;
    QVERIFY(shell.start());
    QVERIFY(shell.logInAsDemo());
    QTRY_COMPARE_WITH_TIMEOUT(shell.server->requestsFor("client.html").size(), 1, 30000);
    QPointer<NoticePopup> first = currentNoticePopup();
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(first->isPlaced(), 30000);
    // Hidden to the tray and shown again: another pop-up, the latest current.
    shell.main->hide();
    shell.main->showMainWindow();
    QTRY_COMPARE_WITH_TIMEOUT(shell.server->requestsFor("client.html").size(), 2, 30000);
    QVERIFY(currentNoticePopup() && currentNoticePopup() != first);
    first->close();
    currentNoticePopup()->close();
    shell.stop();
    MainWindow::forceTrayAvailable(std::nullopt);
}

// A dialog border: a title bar with a close box, so the notice does not sit
// over the corner of the screen for the whole session.
void TestNoticePopup::userClosesItByItsTitleBar()
{
    QPointer<NoticePopup> pop = showNoticePopup(server.baseUrl() + "info/client.html");
    const Qt::WindowFlags flags = pop->windowFlags();
    QVERIFY(!(flags & Qt::FramelessWindowHint));
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QTRY_VERIFY_WITH_TIMEOUT(pop && pop->isPlaced(), 30000);
    // The close box asks the window to close, as the window manager does.
    QCloseEvent close;
    QApplication::sendEvent(pop->windowHandle(), &close);
    QTRY_VERIFY(pop.isNull());
    QVERIFY(!currentNoticePopup());
}

void TestNoticePopup::logoutClosesEveryPopUp()
{
    MainWindow::forceTrayAvailable(true);
    LoginFixture shell;
    QVERIFY(shell.start());
    QVERIFY(shell.logInAsDemo());
    QPointer<NoticePopup> first = currentNoticePopup();
    QVERIFY(first);
    shell.main->hide();
    shell.main->showMainWindow();
    QPointer<NoticePopup> second = currentNoticePopup();
    QVERIFY(second && second != first);
    shell.main->logOut();
    QTRY_VERIFY(first.isNull() && second.isNull());
    QVERIFY(!currentNoticePopup());
    shell.stop();
    MainWindow::forceTrayAvailable(std::nullopt);
}

void TestNoticePopup::staysOnItsHost_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("click");
    QTest::addColumn<bool>("toBrowser"); // the other host's page goes to the browser
    QTest::newRow("script moves the page to another host") << "script" << false << false;
    QTest::newRow("frame of another host") << "frame" << false << false;
    QTest::newRow("script opens a window") << "open" << false << false;
    QTest::newRow("mailto: link clicked") << "mailto" << true << false;
    QTest::newRow("custom scheme clicked") << "custom" << true << false;
    QTest::newRow("mailto: new window clicked") << "blankmail" << true << false;
    QTest::newRow("new-window link clicked") << "blank" << true << true;
}

void TestNoticePopup::staysOnItsHost()
{
    QFETCH(QString, page);
    QFETCH(bool, click);
    QFETCH(bool, toBrowser);
    openedAddresses().clear();
    schemes.opened.clear();
    other.clearRequests();
    QPointer<NoticePopup> pop = showNoticePopup(server.baseUrl() + "pop/" + page + ".html");
    QVERIFY2(pop->webView(), "the web module was not found");
    // A page whose own navigation is refused counts as one that failed to
    // load: the pop-up may close.
    QTRY_VERIFY_WITH_TIMEOUT(!pop || pop->isPlaced(), 30000);
    QVERIFY(pop || page == "script");
    if (click) {
        QWidget *view = pop->webView();
        QWidget *input = view->focusProxy() ? view->focusProxy() : view;
        QTest::qWait(200);
        QTest::mouseClick(input, Qt::LeftButton, {}, input->rect().center());
    }
    if (toBrowser)
        QTRY_COMPARE_WITH_TIMEOUT(openedAddresses().size(), 1, 10000);
    else
        QTest::qWait(1500);
    QCOMPARE(openedAddresses(),
             toBrowser ? QList<QUrl>{QUrl(other.baseUrl() + "clicked.html")} : QList<QUrl>{});
    QCOMPARE(schemes.opened, QList<QUrl>{});
    QCOMPARE(other.requests().size(), 0);
    if (pop)
        pop->close();
    QTRY_VERIFY(pop.isNull());
}

void TestNoticePopup::cleanupTestCase()
{
    for (const char *scheme : {"mailto", "corvena-x"})
        QDesktopServices::unsetUrlHandler(scheme);
    // Closed pop-ups go now, before the web engine shuts down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!currentNoticePopup());
}

// The notice page is an exchange with the service like any other: with a
// proxy of the user's set it comes through that proxy, not straight (a
// network that only reaches out through the proxy would never show it, and
// the straight connection gives away what the proxy was meant to hide).
void TestNoticePopup::pageComesThroughTheProxy()
{
    TestProxy proxy(TestProxy::Kind::Http);
    QVERIFY2(proxy.ok(), qPrintable(proxy.problem()));
    // As the settings page and the start-up leave it.
    HttpTransport::instance()->setProxy(proxy.settings());
    const qsizetype before = server.requestsFor("client.html").size();
    QPointer<NoticePopup> pop = showNoticePopup(server.baseUrl() + "info/client.html");
    QVERIFY(pop);
    QVERIFY2(pop->webView(), "the web module was not found");
    QTRY_VERIFY_WITH_TIMEOUT(server.requestsFor("client.html").size() > before || !pop, 30000);
    const auto got = server.requestsFor("client.html");
    HttpTransport::instance()->setProxy(ProxySettings{});
    if (pop)
        pop->close();
    QVERIFY(got.size() > before);
    // Known and open: the web engine's Chromium goes straight to a loopback
    // address whatever proxy it is given, and the stand-in here is on
    // loopback; the client now hands its proxy to Qt (the application proxy),
    // which a page of a real host should follow, but nothing here shows it.
    // An unexpected pass fails, so the day this holds is seen.
    QEXPECT_FAIL("", "the web engine bypasses proxies for loopback pages", Abort);
    QVERIFY2(got.last().header("Via").contains(TestProxy::ViaName),
             qPrintable("came from " + got.last().peerAddress.toString() + " without Via"));
}

QTEST_MAIN(TestNoticePopup)
#include "tst_noticepopup.moc"
