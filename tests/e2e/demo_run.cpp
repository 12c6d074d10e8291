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
// usable item opened a page. The history holds a month of made-up rentals
// then (corvena-sim --seed-history makes the same), besides the road's own.
//
// With --dark the windows get the palette a dark desktop theme gives them.
//
// --restart-road DIR and --failover-road DIR run one of the roads of
// DemoRoads.h instead, each on its own.
//
//   corvena-demorun [--screenshot FILE] [--pages DIR] [--dark] [--sms-delay MS] [--keep SECONDS]
//   corvena-demorun --restart-road DIR | --failover-road DIR [--sms-delay MS]

#include "DemoRoads.h"
#include "DemoSupport.h"
#include "HistorySeed.h"
#include "SimServer.h"
#include "core/service/ServiceClient.h"
#include "core/settings/AppPaths.h"
#include "gui/account/LoginWindow.h"
#include "gui/account/RecoverPasswordDialog.h"
#include "gui/common/MessageBox.h"
#include "gui/common/WaitDialog.h"
#include "gui/shell/MainWindow.h"
#include "gui/tasks/GetCodePage.h"
#include "gui/tasks/NumberTaskFrame.h"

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

using namespace demo;

namespace {

QString fileSafe(QString text)
{
    text.replace(QRegularExpression(QStringLiteral("[\\s/\\\\:*?\"<>|&]+")), QStringLiteral("_"));
    return text;
}

// Opens every usable navigation item of the main window in turn and saves
// what the user sees: one screenshot per page, one per tab of its tab sets.
void walkPages(MainWindow &mainWindow, const QString &dirPath)
{
    QDir dir(dirPath);
    if (!dir.mkpath(QStringLiteral(".")))
        fail(QStringLiteral("cannot make ") + dirPath);
    QFile index(dir.filePath(QStringLiteral("index.txt")));
    if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        fail(QStringLiteral("cannot write ") + index.fileName());

    // Nothing the pages ask may stop the walk; what they said is listed.
    MessageBoxHook::clearSeen();
    MessageBoxHook::setAutoAnswer(MessageAnswer::Cancel);

    auto *tabs = mainWindow.findChild<QTabWidget *>(QStringLiteral("pageTabs"));
    auto *bar = mainWindow.findChild<QWidget *>(QStringLiteral("navBar"));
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
    // The items are "<page>NavItem"; the group headers are not pages.
    const QRegularExpression itemName(QStringLiteral("NavItem$"));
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

    MessageBoxHook::setAutoAnswer(MessageAnswer::None);
    for (const QString &box : MessageBoxHook::seen())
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
    QCommandLineOption restartOpt(QStringLiteral("restart-road"),
                                  QStringLiteral("Folder for the screenshots of a restart."),
                                  QStringLiteral("DIR"));
    QCommandLineOption failoverOpt(QStringLiteral("failover-road"),
                                   QStringLiteral("Folder for the screenshots of a failover."),
                                   QStringLiteral("DIR"));
    parser.addOption(restartOpt);
    parser.addOption(failoverOpt);
    parser.process(app);
    const bool road = parser.isSet(restartOpt) || parser.isSet(failoverOpt);
    if (!parser.isSet(shotOpt) && !parser.isSet(pagesOpt) && !road)
        fail(QStringLiteral("--screenshot FILE, --pages DIR, --restart-road DIR or --failover-road "
                            "DIR is required"));
    if (road && (parser.isSet(shotOpt) || parser.isSet(pagesOpt) ||
                 (parser.isSet(restartOpt) && parser.isSet(failoverOpt))))
        fail(QStringLiteral("a road runs on its own"));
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

    installWaitDialog();
    // The roads set up their own service; they want the SMS late unless told.
    const int roadSmsDelay = parser.isSet(delayOpt) ? parser.value(delayOpt).toInt() : 0;
    if (parser.isSet(restartOpt))
        return runRestartRoad(parser.value(restartOpt), roadSmsDelay);
    if (parser.isSet(failoverOpt))
        return runFailoverRoad(parser.value(failoverOpt), roadSmsDelay);

    // A private application directory with the message plug-in beside the settings.
    QTemporaryDir appDir;
    prepareAppDir(appDir);
    if (parser.isSet(pagesOpt)) {
        // A month of the demo account's rentals, so the statistics page has
        // something to show besides the road's own rental.
        HistorySeed seed;
        seed.count = 3000;
        seed.endMs = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
        TaskHistory history(appDir.filePath(QStringLiteral("history.sqlite")));
        writeHistory(history, seededHistory(seed));
        history.flush();
        step(QStringLiteral("%1 rentals of the last %2 days in the history")
                 .arg(seed.count)
                 .arg(seed.days));
    }

    sim::SimServer server;
    server.setSmsDelayMs(parser.value(delayOpt).toInt());
    if (!server.start())
        fail(QStringLiteral("the stand-in service could not listen"));
    step(QStringLiteral("stand-in service on ") + server.baseUrl());

    MainWindow mainWindow(server.host());
    recoverPasswordDialog = new RecoverPasswordDialog(&mainWindow);
    logInAsDemo(mainWindow);
    GetCodePage *page = openGetCode(mainWindow, QStringLiteral("淘宝网"));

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
    QTest::mouseClick(control<QPushButton>(page, "rentButton"), Qt::LeftButton);
    waitFor([&] { return page->frames().size() == 1; }, 15000, QStringLiteral("the task frame"));
    NumberTaskFrame *frame = page->frames().first();
    step(QStringLiteral("rented ") + frame->number() + QStringLiteral(", waiting for the SMS"));
    waitFor([&] { return !frame->codeLabels().isEmpty(); }, 60000,
            QStringLiteral("the code label"));
    QTest::qWait(300); // let the new label be painted

    // What the service sent, read from its own records.
    const QString expected = codeSentTo(server.db(), frame->number());
    const QString shown = frame->codeLabels().first()->text().trimmed();

    if (!file.isEmpty())
        save(screenshot(mainWindow), file);
    step(QStringLiteral("SMS: ") + frame->findChild<QPlainTextEdit *>("smsText")->toPlainText());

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
