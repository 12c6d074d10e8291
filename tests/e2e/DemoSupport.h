#pragma once

// What the scripted demo roads share: how they report, wait, find controls,
// take screenshots, and the first steps every road takes through the real
// windows.

#include <QPixmap>
#include <QString>
#include <QTest>
#include <QWidget>

class QTemporaryDir;
class MainWindow;
class GetCodePage;
namespace sim {
class SimDb;
}

namespace demo {

// Ends the run with exit code 1 and the reason on standard error.
[[noreturn]] void fail(const QString &why);
// One line of what the run does or saw, on standard output.
void step(const QString &what);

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
QWidget *noticeView();
// A page that was drawn shows text; a blank, white or black area is one or
// two colours.
bool drawn(QWidget *w);
// The screen on a display; offscreen, the main window with the plug-in's
// web view laid over it where it stands.
QPixmap screenshot(QWidget &mainWindow);
void save(const QPixmap &shot, const QString &file);
// Waits until the page has what it asked the service for on screen: no
// blocking request waits and the loads started by the page have settled.
void settle(int ms = 600);

// A private application directory with the message plug-in beside a
// client.cfg holding `cfg`, made the application directory.
void prepareAppDir(const QTemporaryDir &dir, const QByteArray &cfg = "[config]\r\nfirst=1\r\n");
// Waits for the host check, logs in as demo through the login window and
// waits until the main window shows the account figures.
void logInAsDemo(MainWindow &mainWindow);
// Opens "获取验证码" by its navigation item and chooses the project `name`.
GetCodePage *openGetCode(MainWindow &mainWindow, const QString &name);
// The code in the first SMS the service sent to `number`, from its own
// records; the run ends when there is none.
QString codeSentTo(sim::SimDb &db, const QString &number);

} // namespace demo
