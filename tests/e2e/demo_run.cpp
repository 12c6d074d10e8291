// The whole road of a user, driven through the real windows: log in with the
// demo account, open "获取验证码", rent a number of a receive-SMS project,
// wait for the SMS and its code, and save a screenshot. Exits 0 only when the
// notice page of the get-code page has been drawn (saved beside FILE as
// NAME-notice.png) and the code label shows the code of the SMS the service
// sent.
//
// With --pages DIR it then walks every usable navigation item, saves one
// screenshot per page (and one per tab of a page with tabs) in DIR, with
// DIR/index.txt naming each file's page and tab. Exits 0 only when every
// usable item opened a page.
//
// With --dark the windows get the palette a dark desktop theme gives them.
//
//   corvena-demorun [--screenshot FILE] [--pages DIR] [--dark] [--sms-delay MS] [--keep SECONDS]

#include "MsgDlg.h"
#include "SimServer.h"
#include "account/frmforget.h"
#include "account/frmlogin.h"
#include "app/FrmMain.h"
#include "app/MsgBox.h"
#include "app/fmwait.h"
#include "core/Global.h"
#include "service/CodeUntil.h"
#include "tasks/framecode.h"
#include "tasks/frmmobtask.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "demo run FAILED: %s\n", qPrintable(why));
    std::fflush(stderr);
    ::_exit(1);
}

void step(const QString &what)
{
    std::printf("demo run: %s\n", qPrintable(what));
    std::fflush(stdout);
}

template <class Pred> void waitFor(Pred pred, int ms, const QString &what)
{
    if (!QTest::qWaitFor(pred, ms))
        fail(QStringLiteral("timed out waiting for ") + what);
}

// A control of a window by its name; the run ends when it is missing.
template <class T> T *control(QWidget *window, const char *name)
{
    T *w = window->findChild<T *>(QLatin1String(name));
    if (!w)
        fail(window->objectName() + QStringLiteral(" has no ") + QLatin1String(name));
    return w;
}

// The web view of the message plug-in, a window of its own.
QWidget *noticeView()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(MSGDLG_WEB_NAME) && w->isVisible())
            return w;
    return nullptr;
}

// A page that was drawn shows text; a blank, white or black area is one or
// two colours.
bool drawn(QWidget *w)
{
    const QImage img = w->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            colours.insert(img.pixel(x, y));
    return colours.size() >= 16;
}

// The screen on a display; offscreen, the main window with the plug-in's
// web view laid over it where it stands.
QPixmap screenshot(QWidget &mainWindow)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // What the program shows: its windows, not the empty desktop around them.
        QRect shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown |= w->frameGeometry();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        shown &= screen;
        if (shown.isEmpty())
            shown = screen;
        return QGuiApplication::primaryScreen()->grabWindow(0, shown.x(), shown.y(), shown.width(),
                                                            shown.height());
    }
    QPixmap shot = mainWindow.grab();
    if (QWidget *view = noticeView()) {
        QPainter painter(&shot);
        painter.drawPixmap(view->geometry().topLeft() - mainWindow.geometry().topLeft(),
                           view->grab());
    }
    return shot;
}

void save(const QPixmap &shot, const QString &file)
{
    if (!shot.save(file, "PNG"))
        fail(QStringLiteral("cannot save ") + file);
    step(QStringLiteral("screenshot saved to ") + QDir(file).absolutePath());
}

// Waits until the page has what it asked the service for on screen: no
// blocking request waits and the loads started by the page have settled.
void settle(int ms = 600)
{
    QTest::qWait(ms);
    waitFor([] { return !CodeClient || !CodeClient->isWaiting(); }, 30000,
            QStringLiteral("the service to answer"));
    QTest::qWait(200);
}

QString fileSafe(QString text)
{
    text.replace(QRegularExpression(QStringLiteral("[\\s/\\\\:*?\"<>|&]+")), QStringLiteral("_"));
    return text;
}

// Opens every usable navigation item of the main window in turn and saves
// what the user sees: one screenshot per page, one per tab of its tab sets.
void walkPages(TfmMain &mainWindow, const QString &dirPath)
{
    QDir dir(dirPath);
    if (!dir.mkpath(QStringLiteral(".")))
        fail(QStringLiteral("cannot make ") + dirPath);
    QFile index(dir.filePath(QStringLiteral("index.txt")));
    if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        fail(QStringLiteral("cannot write ") + index.fileName());

    // Nothing the pages ask may stop the walk; what they said is listed.
    MsgBoxHook::clearSeen();
    MsgBoxHook::setAutoAnswer(MsgAnswer::Cancel);

    auto *tabs = mainWindow.findChild<QTabWidget *>(QStringLiteral("RzPageControl1"));
    auto *bar = mainWindow.findChild<QWidget *>(QStringLiteral("RzGroupBar1"));
    if (!tabs || !bar)
        fail(QStringLiteral("the main window has no page tabs or navigation bar"));

    int shotNo = 0;
    auto shoot = [&](const QString &caption) {
        const QString name = QStringLiteral("%1-%2.png")
                                 .arg(++shotNo, 2, 10, QLatin1Char('0'))
                                 .arg(fileSafe(caption));
        save(screenshot(mainWindow), dir.filePath(name));
        index.write((name + QLatin1Char('\t') + caption + QLatin1Char('\n')).toUtf8());
    };

    int opened = 0, skipped = 0;
    // The items are "RzGroup<N>Items<M>"; the group headers are not pages.
    const QRegularExpression itemName(QStringLiteral("^RzGroup\\d+Items\\d+$"));
    for (QToolButton *item : bar->findChildren<QToolButton *>(itemName)) {
        const QString caption = item->text().trimmed();
        if (!item->isEnabled()) {
            step(QStringLiteral("page %1: not built, skipped").arg(caption));
            ++skipped;
            continue;
        }
        step(QStringLiteral("page ") + caption);
        const int before = tabs->count();
        QWidget *wasCurrent = tabs->currentWidget();
        QTest::mouseClick(item, Qt::LeftButton);
        settle();
        QWidget *page = tabs->currentWidget();
        const bool shown = page && (tabs->count() > before || page != wasCurrent ||
                                    tabs->tabText(tabs->currentIndex()) == caption);
        if (!shown)
            fail(QStringLiteral("the item %1 opened no page").arg(caption));
        ++opened;

        const QList<QTabWidget *> sets = page->findChildren<QTabWidget *>();
        bool shotTabs = false;
        for (QTabWidget *set : sets) {
            if (!set->isVisible() || set->count() < 2)
                continue;
            for (int i = 0; i < set->count(); ++i) {
                set->setCurrentIndex(i);
                settle(400);
                shoot(caption + QLatin1Char('-') + set->tabText(i).remove(QLatin1Char('&')));
            }
            shotTabs = true;
        }
        if (!shotTabs)
            shoot(caption);
    }

    MsgBoxHook::setAutoAnswer(MsgAnswer::None);
    for (const QString &box : MsgBoxHook::seen())
        step(QStringLiteral("box shown on the way: ") + box);
    step(QStringLiteral("%1 pages shown, %2 items not built yet, %3 screenshots in %4")
             .arg(opened)
             .arg(skipped)
             .arg(shotNo)
             .arg(dir.absolutePath()));
}

// The colours of a dark desktop theme, as a platform theme hands them to Qt.
QPalette darkDesktopPalette()
{
    QPalette p;
    const QColor window(0x2d, 0x2d, 0x30), base(0x1e, 0x1e, 0x1e), text(0xe6, 0xe6, 0xe6);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x28));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8a));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x54));
    p.setColor(QPalette::Midlight, QColor(0x44, 0x44, 0x48));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    p.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1c));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x7d, 0xd1));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6c, 0xb6, 0xff));
    p.setColor(QPalette::LinkVisited, QColor(0xb3, 0x9d, 0xf0));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    QCommandLineOption shotOpt(QStringLiteral("screenshot"), QStringLiteral("PNG to save."),
                               QStringLiteral("FILE"));
    QCommandLineOption delayOpt(QStringLiteral("sms-delay"),
                                QStringLiteral("SMS delay of the service (ms)."),
                                QStringLiteral("MS"), QStringLiteral("4000"));
    QCommandLineOption keepOpt(QStringLiteral("keep"),
                               QStringLiteral("Seconds to stay open afterwards."),
                               QStringLiteral("SECONDS"), QStringLiteral("0"));
    parser.addHelpOption();
    parser.addOption(shotOpt);
    parser.addOption(delayOpt);
    QCommandLineOption darkOpt(QStringLiteral("dark"),
                               QStringLiteral("Run with the palette of a dark desktop theme."));
    parser.addOption(darkOpt);
    QCommandLineOption pagesOpt(QStringLiteral("pages"),
                                QStringLiteral("Folder for one screenshot per page."),
                                QStringLiteral("DIR"));
    parser.addOption(keepOpt);
    parser.addOption(pagesOpt);
    parser.process(app);
    if (!parser.isSet(shotOpt) && !parser.isSet(pagesOpt))
        fail(QStringLiteral("--screenshot FILE or --pages DIR is required"));
    if (parser.isSet(darkOpt)) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkDesktopPalette());
    }

    // Nothing may hang a scripted run: a box nobody answers ends it.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    const int limitSeconds = parser.isSet(pagesOpt) ? 300 : 120;
    QObject::connect(&watchdog, &QTimer::timeout, [limitSeconds] {
        fail(QStringLiteral("the run took longer than %1 s").arg(limitSeconds));
    });
    watchdog.start(limitSeconds * 1000);

    // A private application directory with the message plug-in beside the settings.
    QTemporaryDir appDir;
    for (const char *lib : {"libMsgDlg.so", "libMsgDlgWeb.so"})
        QFile::copy(QStringLiteral(MSGDLG_DIR "/") + QLatin1String(lib),
                    appDir.filePath(QLatin1String(lib)));
    {
        QFile cfg(appDir.filePath(QStringLiteral("client.cfg")));
        if (!cfg.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write client.cfg"));
        cfg.write("[config]\r\nfirst=1\r\n");
    }
    SetAppDir(appDir.path());

    sim::SimServer server;
    server.setSmsDelayMs(parser.value(delayOpt).toInt());
    if (!server.start())
        fail(QStringLiteral("the stand-in service could not listen"));
    step(QStringLiteral("stand-in service on ") + server.baseUrl());

    installWaitForm();
    TfmMain mainWindow(server.host());
    frmforget = new Tfrmforget(&mainWindow);
    waitFor([&] { return !mainWindow.objCheckHost; }, 15000, QStringLiteral("the host check"));

    step(QStringLiteral("logging in as demo"));
    Tfmlogin *login = mainWindow.fmlogin;
    if (!login)
        fail(QStringLiteral("no login window"));
    waitFor([&] { return login->isVisible(); }, 5000, QStringLiteral("the login window"));
    QTest::keyClicks(control<QLineEdit>(login, "edtusers"), QStringLiteral("demo"));
    QTest::keyClicks(control<QLineEdit>(login, "edtpwd"), QStringLiteral("demo123"));
    bool filled = false;
    QObject::connect(&mainWindow, &TfmMain::userPanelFilled, [&] { filled = true; });
    QTest::mouseClick(control<QPushButton>(login, "btnlogin"), Qt::LeftButton);
    waitFor([&] { return mainWindow.isVisible() && filled; }, 15000,
            QStringLiteral("the main window"));

    step(QStringLiteral("opening 获取验证码"));
    auto *nav = mainWindow.findChild<QToolButton *>(QStringLiteral("RzGroup2Items0"));
    if (!nav || !nav->isEnabled())
        fail(QStringLiteral("the 获取验证码 item is not usable"));
    QTest::mouseClick(nav, Qt::LeftButton);
    auto *page = qobject_cast<tfrmcode *>(mainWindow.pageOf(PageKind::GetCode));
    if (!page)
        fail(QStringLiteral("the get-code page did not open"));
    auto *projects = control<QComboBox>(page, "cbopro");
    const int row = projects->findText(QStringLiteral("淘宝网"));
    if (row < 1)
        fail(QStringLiteral("the demo account has no 淘宝网 project"));
    projects->setCurrentIndex(row);

    // Until a task is added the task area shows the service's notice page.
    const QString file = parser.value(shotOpt);
    if (!file.isEmpty()) {
        waitFor([] { return noticeView() && drawn(noticeView()); }, 30000,
                QStringLiteral("the notice page of the get-code page to be drawn"));
        QTest::qWait(200);
        const QFileInfo fileInfo(file);
        save(screenshot(mainWindow),
             fileInfo.dir().filePath(fileInfo.completeBaseName() + QStringLiteral("-notice.png")));
    }

    step(QStringLiteral("renting a number"));
    QTest::mouseClick(control<QPushButton>(page, "btnget"), Qt::LeftButton);
    waitFor([&] { return page->frames().size() == 1; }, 15000, QStringLiteral("the task frame"));
    Tframemob *frame = page->frames().first();
    step(QStringLiteral("rented ") + frame->number() + QStringLiteral(", waiting for the SMS"));
    waitFor([&] { return !frame->codeLabels().isEmpty(); }, 60000,
            QStringLiteral("the code label"));
    QTest::qWait(300); // let the new label be painted

    // What the service sent, read from its own records.
    const QString sms =
        server.db()
            .value(QStringLiteral("SELECT text FROM sms_records WHERE mob = ? ORDER BY id LIMIT 1"),
                   {frame->number()})
            .toString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("验证码(\\d{4,8})")).match(sms);
    if (!m.hasMatch())
        fail(QStringLiteral("the service has no SMS with a code for ") + frame->number());
    const QString expected = m.captured(1);
    const QString shown = frame->codeLabels().first()->text().trimmed();

    if (!file.isEmpty())
        save(screenshot(mainWindow), file);
    step(QStringLiteral("SMS: ") + frame->findChild<QPlainTextEdit *>("Memo1")->toPlainText());

    if (shown != expected)
        fail(QStringLiteral("the code label shows \"%1\", the SMS carries \"%2\"")
                 .arg(shown, expected));
    step(QStringLiteral("code %1 shown — OK").arg(shown));

    if (parser.isSet(pagesOpt))
        walkPages(mainWindow, parser.value(pagesOpt));

    const int keep = parser.value(keepOpt).toInt();
    if (keep > 0) {
        watchdog.stop();
        QTest::qWait(keep * 1000);
    }
    return 0;
}
