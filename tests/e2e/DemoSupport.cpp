#include "DemoSupport.h"

#include "MsgDlg.h"
#include "SimDb.h"
#include "core/service/ServiceClient.h"
#include "core/settings/AppPaths.h"
#include "gui/account/LoginWindow.h"
#include "gui/shell/MainWindow.h"
#include "gui/tasks/GetCodePage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdio>
#include <unistd.h>

namespace demo {

void fail(const QString &why)
{
    std::fprintf(stderr, "demo run FAILED: %s\n", qPrintable(why));
    // _exit runs no destructors and flushes no stdio buffers, so the message is pushed out first.
    std::fflush(stderr);
    ::_exit(1);
}

void step(const QString &what)
{
    std::printf("demo run: %s\n", qPrintable(what));
    std::fflush(stdout);
}

QWidget *noticeView()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(MSGDLG_WEB_NAME) && w->isVisible())
            return w;
    return nullptr;
}

// Tells a painted widget from a blank one by counting the distinct colours in every second pixel
// of every second row; a 100 x 100 image gives 2500 samples. One flat colour counts 1, and 16 are
// needed.
bool drawn(QWidget *w)
{
    const QImage img = w->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            colours.insert(img.pixel(x, y));
    return colours.size() >= 16;
}

QPixmap screenshot(QWidget &mainWindow)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // What the program shows: its windows, not the empty desktop around them.
        QRect shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown |= w->frameGeometry();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Windows may reach past the screen edge, so their union is clipped; if nothing is left,
        // the whole screen is taken.
        shown &= screen;
        if (shown.isEmpty())
            shown = screen;
        return QGuiApplication::primaryScreen()->grabWindow(0, shown.x(), shown.y(), shown.width(),
                                                            shown.height());
    }
    QPixmap shot = mainWindow.grab();
    if (QWidget *view = noticeView()) {
        QPainter painter(&shot);
        // Both positions are global, so their difference is the place inside the picture: a view
        // at (300, 200) over a window at (100, 50) is drawn at (200, 150).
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

void settle(int ms)
{
    QTest::qWait(ms);
    waitFor([] { return !serviceClient || !serviceClient->isWaiting(); }, 30000,
            QStringLiteral("the service to answer"));
    QTest::qWait(200);
}

void prepareAppDir(const QTemporaryDir &dir, const QByteArray &cfg)
{
    if (!dir.isValid())
        fail(QStringLiteral("cannot make an application directory"));
    for (const char *lib : {"libMsgDlg.so", "libMsgDlgWeb.so"})
        QFile::copy(QStringLiteral(MSGDLG_DIR "/") + QLatin1String(lib),
                    dir.filePath(QLatin1String(lib)));
    QFile file(dir.filePath(QStringLiteral("client.cfg")));
    if (!file.open(QIODevice::WriteOnly) || file.write(cfg) != cfg.size())
        fail(QStringLiteral("cannot write client.cfg"));
    setAppDirectory(dir.path());
}

void logInAsDemo(MainWindow &mainWindow)
{
    waitFor([&] { return !mainWindow.hostCheck; }, 15000, QStringLiteral("the host check"));
    step(QStringLiteral("logging in as demo"));
    LoginWindow *login = mainWindow.loginWindow;
    if (!login)
        fail(QStringLiteral("no login window"));
    waitFor([&] { return login->isVisible(); }, 5000, QStringLiteral("the login window"));
    // A later run shows the name the last one used: typed over, not after.
    auto *user = control<QLineEdit>(login, "userEdit");
    auto *password = control<QLineEdit>(login, "passwordEdit");
    user->clear();
    password->clear();
    QTest::keyClicks(user, QStringLiteral("demo"));
    QTest::keyClicks(password, QStringLiteral("demo123"));
    bool filled = false;
    const QMetaObject::Connection c =
        QObject::connect(&mainWindow, &MainWindow::userPanelFilled, [&] { filled = true; });
    QTest::mouseClick(control<QPushButton>(login, "loginButton"), Qt::LeftButton);
    waitFor([&] { return mainWindow.isVisible() && filled; }, 15000,
            QStringLiteral("the main window"));
    QObject::disconnect(c);
}

GetCodePage *openGetCode(MainWindow &mainWindow, const QString &name)
{
    step(QStringLiteral("opening 获取验证码"));
    auto *nav = mainWindow.findChild<QToolButton *>(QStringLiteral("getCodeNavItem"));
    if (!nav || !nav->isEnabled())
        fail(QStringLiteral("the 获取验证码 item is not usable"));
    QTest::mouseClick(nav, Qt::LeftButton);
    auto *page = qobject_cast<GetCodePage *>(mainWindow.pageOf(PageKind::GetCode));
    if (!page)
        fail(QStringLiteral("the get-code page did not open"));
    auto *projects = control<QComboBox>(page, "projectCombo");
    const int row = projects->findText(name);
    if (row < 1)
        fail(QStringLiteral("the demo account has no %1 project").arg(name));
    projects->setCurrentIndex(row);
    return page;
}

QString codeSentTo(sim::SimDb &db, const QString &number)
{
    const QString sms =
        db.value(QStringLiteral("SELECT text FROM sms_records WHERE mob = ? ORDER BY id LIMIT 1"),
                 {number})
            .toString();
    // Takes four to eight digits right after 验证码: 验证码123456 yields 123456, while 验证码123 doesn't
    // match and ends the run.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("验证码(\\d{4,8})")).match(sms);
    if (!m.hasMatch())
        fail(QStringLiteral("the service has no SMS with a code for ") + number);
    return m.captured(1);
}

} // namespace demo
