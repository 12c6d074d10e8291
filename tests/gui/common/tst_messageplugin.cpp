#include "gui/common/MessageBox.h"
#include "gui/common/MessagePlugin.h"

#include "ShownText.h"
#include "SimServer.h"
#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

bool mapped(const char *fragment)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(fragment);
}

QList<QWidget *> visibleTopLevels(const QString &name)
{
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible())
            found.append(w);
    }
    return found;
}

QWidget *notice()
{
    const QList<QWidget *> n = visibleTopLevels(QStringLiteral(MSGDLG_INFO_NAME));
    return n.size() == 1 ? n.first() : nullptr;
}

QString noticeText(QWidget *w)
{
    auto *label = w ? w->findChild<QLabel *>(QStringLiteral("text")) : nullptr;
    return label ? label->text() : QString();
}

// Distinct colours of a widget's picture, every other pixel: a blank, white
// or black area has one or two, a page with text many.
int coloursOf(QWidget *w)
{
    const QImage img = w->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            colours.insert(img.pixel(x, y));
    return int(colours.size());
}

QVariant partial(const char *key)
{
    return qApp->property((QByteArray("partial.") + key).constData());
}

} // namespace

class TestMessagePlugin : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loadsRealLibraryWithoutWebEngine();
    void missingLibraryFallsBackToMessageBox();
    void libraryLackingExports();
    void showTipRoutes();

    void showMsgKinds_data();
    void showMsgKinds();
    void showMsgRealBox_data();
    void showMsgRealBox();
    void boxShowsTextLiterally_data();
    void boxShowsTextLiterally();

    void noticePlacement_data();
    void noticePlacement();
    void noticeFadesAwayAndIsReplaced();
    void noticeIgnoresEmptyText();
    void noticeShowsTextLiterally();

    void guidePointsAtControl();

    void webPageLoadsEngineOnFirstUse();
    void webPageDrawnWithoutSharedGl();

private:
    QString realDir = QStringLiteral(MSGDLG_DIR);
};

void TestMessagePlugin::init()
{
    MessageBoxHook::clearSeen();
    messagePlugin = nullptr;
}

void TestMessagePlugin::cleanup()
{
    // A box left unanswered would change the next case's results.
    QCOMPARE(MessageBoxHook::pendingAnswers(), 0);
    messagePlugin = nullptr;
}

void TestMessagePlugin::loadsRealLibraryWithoutWebEngine()
{
    MessagePlugin p(0, realDir);
    QVERIFY(p.isLoaded());
    QVERIFY(p.showNoticeEntry && p.showGuideEntry && p.closeGuideEntry);
    QVERIFY(p.showWebPageEntry && p.setWebPageVisibleEntry && p.deleteWebPageEntry);
    QVERIFY2(!mapped("libQt6WebEngine"), "the web engine was loaded along with the plug-in");
    QVERIFY(!mapped("libMsgDlgWeb.so"));
}

void TestMessagePlugin::missingLibraryFallsBackToMessageBox()
{
    QTemporaryDir empty;
    QWidget owner;
    MessagePlugin p(owner.winId(), empty.path());
    QVERIFY(!p.isLoaded());
    QCOMPARE(p.owner, owner.winId());
    QVERIFY(!p.showNoticeEntry && !p.showGuideEntry && !p.closeGuideEntry && !p.showWebPageEntry &&
            !p.setWebPageVisibleEntry && !p.deleteWebPageEntry);

    MessageBoxHook::answerNext(MessageAnswer::None);
    p.showNotice(QStringLiteral("号码已复制"), 10, true);
    QCOMPARE(MessageBoxHook::seen(), QStringList{QStringLiteral("提示|号码已复制")});
    QCOMPARE(MessageBoxHook::pendingAnswers(),
             0); // the box took the answer: it was a showMessageBox

    // Everything else does nothing at all.
    p.showGuide(owner.winId(), QStringLiteral("x"));
    p.closeGuide();
    p.showWebPage(owner.winId(), QStringLiteral("http://127.0.0.1/"));
    p.setWebPageVisible(true);
    p.deleteWebPage();
    QCOMPARE(MessageBoxHook::seen().size(), 1);
    QVERIFY(owner.children().isEmpty());
}

void TestMessagePlugin::libraryLackingExports()
{
    QWidget owner;
    MessagePlugin p(owner.winId(), QStringLiteral(PARTIAL_MSGDLG_DIR));
    QVERIFY(p.isLoaded());
    QVERIFY(p.showNoticeEntry);
    QVERIFY(!p.showGuideEntry && !p.closeGuideEntry && !p.showWebPageEntry &&
            !p.setWebPageVisibleEntry && !p.deleteWebPageEntry);

    qApp->setProperty("partial.calls", 0);
    p.showNotice(QStringLiteral("验证码 123456 已复制"), 1500, true);
    QCOMPARE(partial("calls").toInt(), 1);
    QCOMPARE(QString::fromUtf8(partial("sinfo").toByteArray()),
             QStringLiteral("验证码 123456 已复制"));
    QCOMPARE(partial("center").toBool(), true);
    QCOMPARE(partial("owner").value<quint64>(), quint64(owner.winId()));
    QCOMPARE(partial("itime").toInt(), 1500);
    QCOMPARE(MessageBoxHook::seen(), QStringList{QStringLiteral("提示|验证码 123456 已复制")});

    // An empty text travels as a null pointer.
    p.showNotice(QString(), 10, false);
    QCOMPARE(partial("calls").toInt(), 2);
    QCOMPARE(partial("null").toBool(), true);
    QCOMPARE(partial("center").toBool(), false);

    // The missing entry points are never called (a call would crash) and
    // nothing falls back to a box.
    p.showGuide(owner.winId(), QStringLiteral("x"));
    p.closeGuide();
    p.showWebPage(owner.winId(), QStringLiteral("http://127.0.0.1/"));
    p.setWebPageVisible(false);
    p.deleteWebPage();
    QCOMPARE(partial("calls").toInt(), 2);
    QCOMPARE(MessageBoxHook::seen().size(), 2);
}

void TestMessagePlugin::showTipRoutes()
{
    QWidget owner;
    MessagePlugin p(owner.winId(), QStringLiteral(PARTIAL_MSGDLG_DIR));
    qApp->setProperty("partial.calls", 0);
    messagePlugin = &p;
    showTip(QStringLiteral("发送成功"), true, 1500);
    QCOMPARE(partial("calls").toInt(), 1);
    QCOMPARE(QString::fromUtf8(partial("sinfo").toByteArray()), QStringLiteral("发送成功"));
    QCOMPARE(partial("itime").toInt(), 1500);
    QCOMPARE(partial("center").toBool(), true);

    // Without the wrapper a tip is an information box.
    messagePlugin = nullptr;
    MessageBoxHook::answerNext(MessageAnswer::None);
    showTip(QStringLiteral("号码不正确!"), true, 1000);
    QCOMPARE(partial("calls").toInt(), 1);
    QCOMPARE(MessageBoxHook::seen(),
             (QStringList{QStringLiteral("提示|发送成功"), QStringLiteral("提示|号码不正确!")}));
}

void TestMessagePlugin::showMsgKinds_data()
{
    // Kinds and answers keep the numbers the rest of the system knows.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("shown");
    QTest::newRow("information") << 1 << 1 << 0 << true;
    QTest::newRow("warning") << 2 << 1 << 0 << true;
    QTest::newRow("error") << 3 << 2 << 0 << true;
    QTest::newRow("question OK") << 4 << 1 << 1 << true;
    QTest::newRow("question Cancel") << 4 << 2 << 2 << true;
    QTest::newRow("kind 0 shows nothing") << 0 << 1 << 0 << false;
    QTest::newRow("kind 5 shows nothing") << 5 << 1 << 0 << false;
}

void TestMessagePlugin::showMsgKinds()
{
    QFETCH(int, kind);
    QFETCH(int, answer);
    QFETCH(int, result);
    QFETCH(bool, shown);
    static_assert(int(MessageKind::Information) == 1 && int(MessageKind::Warning) == 2 &&
                  int(MessageKind::Error) == 3 && int(MessageKind::Question) == 4);
    static_assert(int(MessageAnswer::None) == 0 && int(MessageAnswer::Ok) == 1 &&
                  int(MessageAnswer::Cancel) == 2);
    MessageBoxHook::answerNext(MessageAnswer(answer));
    QCOMPARE(int(showMessageBox(QStringLiteral("确定要退出Corvena吗？"), QStringLiteral("提示"),
                                MessageKind(kind))),
             result);
    QCOMPARE(MessageBoxHook::seen().size(), shown ? 1 : 0);
    QCOMPARE(MessageBoxHook::pendingAnswers(), shown ? 0 : 1);
    if (shown)
        QCOMPARE(MessageBoxHook::seen().first(), QStringLiteral("提示|确定要退出Corvena吗？"));
    MessageBoxHook::clearAnswers();
}

void TestMessagePlugin::showMsgRealBox_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("icon");
    QTest::newRow("question, Enter is OK")
        << 4 << int(Qt::Key_Return) << 1 << int(QMessageBox::Question);
    QTest::newRow("question, Escape is Cancel")
        << 4 << int(Qt::Key_Escape) << 2 << int(QMessageBox::Question);
    QTest::newRow("warning") << 2 << int(Qt::Key_Escape) << 0 << int(QMessageBox::Warning);
    QTest::newRow("error") << 3 << int(Qt::Key_Return) << 0 << int(QMessageBox::Critical);
    QTest::newRow("application box")
        << -1 << int(Qt::Key_Return) << 1 << int(QMessageBox::Information);
}

void TestMessagePlugin::showMsgRealBox()
{
    QFETCH(int, kind);
    QFETCH(int, key);
    QFETCH(int, result);
    QFETCH(int, icon);
    // Nothing queued: the real box comes up; look at it and answer it.
    bool looked = false;
    QTimer::singleShot(0, this, [&] {
        auto box = [] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); };
        if (!QTest::qWaitFor([&] { return box() != nullptr; }, 5000))
            return;
        looked =
            box()->parentWidget() == nullptr && (box()->windowFlags() & Qt::WindowStaysOnTopHint) &&
            box()->windowTitle() == QStringLiteral("标题") &&
            box()->text() == QStringLiteral("正文") && box()->icon() == QMessageBox::Icon(icon);
        QTest::keyClick(box(), Qt::Key(key));
    });
    const MessageAnswer got =
        kind < 0
            ? showInformationBox(QStringLiteral("正文"), QStringLiteral("标题"))
            : showMessageBox(QStringLiteral("正文"), QStringLiteral("标题"), MessageKind(kind));
    QVERIFY2(looked, "the box has an owner, is not on top or shows the wrong text");
    QCOMPARE(int(got), result);
    QCOMPARE(MessageBoxHook::seen(), QStringList{QStringLiteral("标题|正文")});
}

void TestMessagePlugin::boxShowsTextLiterally_data()
{
    QTest::addColumn<int>(
        "kind"); // of showMessageBox; -1 the application box, -2 the yes/no question
    QTest::addColumn<QString>("text");
    const QString bold = QStringLiteral("用户<b>x</b>");
    const QString image = QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\">余额不足");
    QTest::newRow("information, bold") << 1 << bold;
    QTest::newRow("question, image") << 4 << image;
    QTest::newRow("application box, bold") << -1 << bold;
    QTest::newRow("application box, entity") << -1 << QStringLiteral("&lt;b&gt;");
    QTest::newRow("yes/no question, image") << -2 << image;
}

void TestMessagePlugin::boxShowsTextLiterally()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    // Server text reaches the boxes as it is: it must be read, not rendered.
    QString shown;
    QTimer::singleShot(0, this, [&] {
        auto box = [] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); };
        if (!QTest::qWaitFor([&] { return box() != nullptr; }, 5000))
            return;
        if (auto *label = box()->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            shown = shownText(label);
        QTest::keyClick(box(), Qt::Key_Escape);
    });
    if (kind == -1)
        showInformationBox(text);
    else if (kind == -2)
        askYesNo(text, QStringLiteral("邮箱验证成功"));
    else
        showMessageBox(text, QStringLiteral("提示"), MessageKind(kind));
    QCOMPARE(shown, text);
}

void TestMessagePlugin::noticePlacement_data()
{
    QTest::addColumn<bool>("center");
    QTest::addColumn<bool>("ownerShown");
    QTest::addColumn<bool>("overOwner");
    QTest::newRow("centred over the owner") << true << true << true;
    QTest::newRow("not centred: screen") << false << true << false;
    QTest::newRow("hidden owner: screen") << true << false << false;
}

void TestMessagePlugin::noticePlacement()
{
    QFETCH(bool, center);
    QFETCH(bool, ownerShown);
    QFETCH(bool, overOwner);
    QWidget owner;
    owner.setGeometry(40, 60, 500, 300);
    if (ownerShown) {
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
    }
    MessagePlugin p(owner.winId(), realDir);
    QVERIFY(p.isLoaded());
    p.showNotice(QStringLiteral("项目已收藏"), 1000, center);
    QWidget *n = notice();
    QVERIFY2(n, "no notice on screen right after the call");
    QCOMPARE(noticeText(n), QStringLiteral("项目已收藏"));
    QVERIFY(n->windowFlags() & Qt::WindowStaysOnTopHint);

    const QRect area = overOwner ? owner.frameGeometry() : owner.screen()->availableGeometry();
    const QPoint delta = n->frameGeometry().center() - area.center();
    QVERIFY2(
        delta.manhattanLength() <= 2,
        qPrintable(QStringLiteral("notice centre off by %1,%2").arg(delta.x()).arg(delta.y())));
    n->close();
}

void TestMessagePlugin::noticeFadesAwayAndIsReplaced()
{
    MessagePlugin p(0, realDir);
    p.showNotice(QStringLiteral("第一条"), 1000, true);
    QPointer<QWidget> first = notice();
    QVERIFY(first);
    p.showNotice(QStringLiteral("号码已复制"), 10, true);
    QWidget *second = notice();
    QVERIFY2(second, "expected exactly one notice on screen");
    QCOMPARE(noticeText(second), QStringLiteral("号码已复制"));
    QVERIFY(first.isNull() || !first->isVisible());

    // A copy confirmation is gone by itself soon after.
    QPointer<QWidget> gone = second;
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 5000);
    QVERIFY(visibleTopLevels(QStringLiteral(MSGDLG_INFO_NAME)).isEmpty());
}

void TestMessagePlugin::noticeIgnoresEmptyText()
{
    MessagePlugin p(0, realDir);
    p.showNotice(QString(), 1000, true);
    QVERIFY(visibleTopLevels(QStringLiteral(MSGDLG_INFO_NAME)).isEmpty());
    QVERIFY(MessageBoxHook::seen() == QStringList{QStringLiteral("提示|")});
}

void TestMessagePlugin::noticeShowsTextLiterally()
{
    MessagePlugin p(0, realDir);
    const QString text = QStringLiteral("<b>x</b> 号码已复制");
    p.showNotice(text, 10, true);
    QWidget *n = notice();
    QVERIFY(n);
    auto *label = n->findChild<QLabel *>(QStringLiteral("text"));
    QVERIFY(label);
    QCOMPARE(shownText(label), text);
    n->close();
}

void TestMessagePlugin::guidePointsAtControl()
{
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    auto *button = new QPushButton(QStringLiteral("获取号码"), &window);
    button->setGeometry(50, 40, 120, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MessagePlugin p(window.winId(), realDir);

    p.showGuide(button->winId(), QStringLiteral("点这里获取号码"));
    QList<QWidget *> tips = visibleTopLevels(QStringLiteral(MSGDLG_GUIDE_NAME));
    QCOMPARE(tips.size(), 1);
    QPointer<QWidget> tip = tips.first();
    QCOMPARE(noticeText(tip), QStringLiteral("点这里获取号码"));
    const QRect control(button->mapToGlobal(QPoint(0, 0)), button->size());
    QCOMPARE(tip->frameGeometry().top(), control.bottom() + 1);
    QVERIFY(tip->frameGeometry().left() <= control.center().x());
    QVERIFY(tip->frameGeometry().right() >= control.center().x());

    // It follows the window.
    window.move(200, 150);
    QTRY_COMPARE(tip->frameGeometry().top(), button->mapToGlobal(QPoint(0, button->height())).y());

    p.closeGuide();
    QTRY_VERIFY(tip.isNull());

    // It goes with the control, and a new one replaces the old.
    p.showGuide(button->winId(), QStringLiteral("一"));
    p.showGuide(button->winId(), QStringLiteral("二"));
    tips = visibleTopLevels(QStringLiteral(MSGDLG_GUIDE_NAME));
    QCOMPARE(tips.size(), 1);
    QCOMPARE(noticeText(tips.first()), QStringLiteral("二"));
    tip = tips.first();
    delete button;
    QTRY_VERIFY(tip.isNull());

    // Nothing for an unknown handle or an empty text.
    p.showGuide(WId(0x7fffffff), QStringLiteral("x"));
    p.showGuide(window.winId(), QString());
    QVERIFY(visibleTopLevels(QStringLiteral(MSGDLG_GUIDE_NAME)).isEmpty());
}

void TestMessagePlugin::webPageLoadsEngineOnFirstUse()
{
    QWidget owner;
    owner.resize(500, 300);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    MessagePlugin p(0, realDir);
    QVERIFY(p.isLoaded());

    // Only web addresses are opened; anything else does not even load the engine.
    p.showWebPage(owner.winId(), QStringLiteral("file:///etc/passwd"));
    p.showWebPage(owner.winId(), QStringLiteral("javascript:alert(1)"));
    p.showWebPage(owner.winId(), QString());
    p.setWebPageVisible(true);
    QVERIFY(owner.findChildren<QWidget *>().isEmpty());
    QVERIFY2(!mapped("libMsgDlgWeb.so"), "the web module was loaded for an address it refuses");

    // As root the plug-in turns the engine's sandbox off by itself.
    const bool root = ::geteuid() == 0;
    if (root)
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");

    const QString url = QStringLiteral("http://127.0.0.1:%1/info/info.html").arg(refusedPort());
    p.showWebPage(owner.winId(), url);
    QVERIFY(mapped("libMsgDlgWeb.so"));
    QVERIFY(mapped("libQt6WebEngineWidgets"));
    if (root)
        QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));

    // The page is a window of its own laid over its owner, so the owner's
    // window never needs GPU composition.
    const auto findView = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(MSGDLG_WEB_NAME))
                return w;
        return static_cast<QWidget *>(nullptr);
    };
    const auto over = [](QWidget &w) { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()); };
    QWidget *view = findView();
    QVERIFY(view);
    QVERIFY(view->inherits("QWebEngineView"));
    QVERIFY(view->isWindow());
    QVERIFY(owner.findChildren<QWidget *>().isEmpty());
    QVERIFY(view->isVisible());
    QCOMPARE(view->geometry(), over(owner));

    owner.resize(640, 420);
    QTRY_COMPARE(view->geometry(), over(owner));
    owner.move(owner.pos() + QPoint(30, 20));
    QTRY_COMPARE(view->geometry(), over(owner));

    // Task panels take the window and give it back.
    p.setWebPageVisible(false);
    QVERIFY(!view->isVisible());
    p.setWebPageVisible(true);
    QVERIFY(view->isVisible());

    // Hidden with its owner, back with it.
    owner.hide();
    QTRY_VERIFY(!view->isVisible());
    owner.show();
    QTRY_VERIFY(view->isVisible());

    // A second page reuses the view; a new owner takes it over.
    QWidget other;
    other.resize(300, 200);
    other.move(400, 300);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    p.showWebPage(other.winId(), url);
    QCOMPARE(findView(), view);
    QCOMPARE(view->geometry(), over(other));
    owner.resize(200, 100); // the old owner no longer moves it
    other.resize(320, 240);
    QTRY_COMPARE(view->geometry(), over(other));

    QPointer<QWidget> gone = view;
    p.deleteWebPage();
    QTRY_VERIFY(gone.isNull());
    p.setWebPageVisible(true); // no page: nothing happens
    QVERIFY(!findView());
}

void TestMessagePlugin::webPageDrawnWithoutSharedGl()
{
    // Like the client, this application never made a shared GL context:
    // one would cost every start a GL driver.
    QVERIFY2(!QOpenGLContext::globalShareContext(), "the test must run without shared GL");
    sim::SimServer server;
    QVERIFY(server.start());
    QWidget owner;
    owner.resize(500, 300);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    MessagePlugin p(0, realDir);

    p.showWebPage(owner.winId(), server.baseUrl() + QStringLiteral("info/info.html"));
    QWidget *view = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(MSGDLG_WEB_NAME))
            view = w;
    QVERIFY(view);
    QVERIFY(view->isVisible());
    // The page's text is drawn, not a blank or black area.
    QTRY_VERIFY_WITH_TIMEOUT(coloursOf(view) >= 16, 30000);
    QVERIFY2(!QOpenGLContext::globalShareContext(), "the engine was given a GL context");
    p.deleteWebPage();
}

int main(int argc, char **argv)
{
    // No Qt::AA_ShareOpenGLContexts, as in the client: the plug-in's pages
    // must be drawn without it.
    QApplication app(argc, argv);
    TestMessagePlugin t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_messageplugin.moc"
