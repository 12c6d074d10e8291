// Corvena desktop client: entry point.
#include "account/frmforget.h"
#include "app/FrmMain.h"
#include "app/Global.h"
#include "service/fmwait.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

int main(int argc, char **argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvena"));
    QApplication::setApplicationVersion(QStringLiteral(CORVENA_VERSION));
    // The main window is shown only after a login; the login window may be
    // the only one on screen and hidden for a moment.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("短信验证码客户端"));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption hostsOpt(QStringLiteral("hosts"),
                                QStringLiteral("Server hosts to try, separated by '|' (host or host:port)."),
                                QStringLiteral("LIST"));
    QCommandLineOption appdirOpt(QStringLiteral("appdir"),
                                 QStringLiteral("Directory for the files the client keeps (settings, plug-in)."),
                                 QStringLiteral("DIR"));
    parser.addOption(hostsOpt);
    parser.addOption(appdirOpt);
    parser.process(app);

    QString hosts = QStringLiteral(CORVENA_DEFAULT_HOSTS);
    if (qEnvironmentVariableIsSet("CORVENA_HOSTS"))
        hosts = qEnvironmentVariable("CORVENA_HOSTS");
    if (parser.isSet(hostsOpt))
        hosts = parser.value(hostsOpt);

    QString appdir = qEnvironmentVariable("CORVENA_APPDIR");
    if (parser.isSet(appdirOpt))
        appdir = parser.value(appdirOpt);
    if (!appdir.isEmpty()) {
        QDir().mkpath(appdir);
        SetAppDir(QDir(appdir).absolutePath());
    }

    installWaitForm();
    TfmMain mainWindow(hosts);
    frmforget = new Tfrmforget(&mainWindow);
    QObject::connect(&mainWindow, &TfmMain::programEnding, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    return app.exec();
}
