// Corvena desktop client: entry point.
#include "core/settings/AppPaths.h"
#include "core/settings/ClientVersion.h"
#include "core/settings/InterfaceLanguage.h"
#include "gui/account/LoginWindow.h"
#include "gui/account/RecoverPasswordDialog.h"
#include "gui/common/MessageBox.h"
#include "gui/common/StartupMark.h"
#include "gui/common/WaitDialog.h"
#include "gui/funds/TransferDialogs.h"
#include "gui/shell/MainWindow.h"
#include "gui/update/UpdateFlow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTimer>

int main(int argc, char **argv)
{
    // No Qt::AA_ShareOpenGLContexts: it makes QApplication create a GL
    // context before the first window, loading the GL driver (and with a
    // software one, LLVM) into every start. The web module renders without
    // GL instead (plugin/MsgDlgWeb.cpp); the engine's warning on the first
    // page that the attribute is missing is expected.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvena"));
    QApplication::setApplicationVersion(QString::fromLatin1(clientVersion()));
    // Qt's own buttons and the dates speak the interface's language.
    if (useInterfaceLanguage() == 0)
        qWarning("Corvena: Qt's Chinese translations were not found; its own buttons stay in "
                 "English");
    // The icon an installed copy put in the desktop's icon theme.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("corvena")));
    QGuiApplication::setDesktopFileName(QStringLiteral(CORVENA_APP_ID));
    // The main window is shown only after a login; the login window may be
    // the only one on screen and hidden for a moment.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("短信验证码客户端"));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption hostsOption(
        QStringLiteral("hosts"),
        QStringLiteral("Server hosts to try, separated by '|' (host or host:port)."),
        QStringLiteral("LIST"));
    QCommandLineOption appDirOption(
        QStringLiteral("appdir"),
        QStringLiteral("Directory for the files the client keeps (settings, plug-in)."),
        QStringLiteral("DIR"));
    parser.addOption(hostsOption);
    parser.addOption(appDirOption);
    parser.process(app);

    const QString hosts =
        chooseHosts(parser.isSet(hostsOption) ? parser.value(hostsOption) : QString());
    useAppDirectory(parser.isSet(appDirOption) ? parser.value(appDirOption) : QString());
    // An update a crash interrupted is finished or undone before anything runs.
    switch (UpdateFlow::recoverUnfinishedInstall()) {
    case UpdateFlow::StartCheck::Go:
        break;
    case UpdateFlow::StartCheck::Busy:
        // The updater starts the client itself when it is done.
        showMessageBox(QStringLiteral("正在升级，请稍候，升级完成后程序会自动启动。"),
                       QStringLiteral("提示"), MessageKind::Information);
        return 0;
    case UpdateFlow::StartCheck::Restart:
        UpdateFlow::restartRecovered();
        return 0;
    }

    installWaitDialog();
    MainWindow mainWindow(hosts);
    transferDialog = new UserTransferDialog(&mainWindow);
    recoverPasswordDialog = new RecoverPasswordDialog(&mainWindow);
    markStartupWhenShown(mainWindow.loginWindow);
    // A new version that has run a while with its first window up is kept;
    // when that window never shows, a while after the start.
    // A user who quits on purpose once it is up has seen it run: quitting
    // early is no failed start.
    if (UpdateFlow::firstStartPending()) {
        afterFirstPaint(mainWindow.loginWindow, &mainWindow, [&mainWindow, &app] {
            QTimer::singleShot(UpdateFlow::ConfirmAfterPaintMs, &mainWindow,
                               [] { UpdateFlow::confirmStarted(); });
            QObject::connect(&app, &QCoreApplication::aboutToQuit,
                             [] { UpdateFlow::confirmStarted(); });
        });
        QTimer::singleShot(UpdateFlow::ConfirmAtTheLatestMs, &mainWindow,
                           [] { UpdateFlow::confirmStarted(); });
    }
    QObject::connect(&mainWindow, &MainWindow::programEnding, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    return app.exec();
}
