// update: installs a client package that the client has downloaded, then
// starts the client again. Started by the client from the application
// directory, normally without arguments.
#include "Installer.h"
#include "core/settings/AppPaths.h"
#include "core/update/UpdatePackage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <string_view>

#ifndef CORVENA_UPDATER_VERSION
#define CORVENA_UPDATER_VERSION "1.1.0.0"
#endif

// The version the client reports in its version query, read from this file.
extern "C" [[gnu::used]] constexpr char corvena_file_version[] =
    "CORVENA-FILEVERSION:" CORVENA_UPDATER_VERSION;
static_assert(std::string_view(corvena_file_version).starts_with(FileVersionPrefix));

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("update"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Corvena updater"));
    parser.addHelpOption();
    QCommandLineOption appDirOption(
        QStringLiteral("appdir"),
        QStringLiteral("Directory holding update.zip and uplog.txt (default: this program's)."),
        QStringLiteral("DIR"));
    parser.addOption(appDirOption);
    QCommandLineOption installDirOption(
        QStringLiteral("installdir"),
        QStringLiteral("Directory of the client's program files (default: this program's)."),
        QStringLiteral("DIR"));
    parser.addOption(installDirOption);
    parser.addPositionalArgument(QStringLiteral("-- ARGS"),
                                 QStringLiteral("Arguments to start the client with again."));
    parser.process(app);

    InstallOptions o;
    // The client's files are replaced where the programs are; its data
    // (the package, the hand-over file, the log) may be elsewhere.
    o.installDir = parser.isSet(installDirOption)
                       ? QDir(parser.value(installDirOption)).absolutePath()
                       : QCoreApplication::applicationDirPath();
    o.appDir =
        parser.isSet(appDirOption) ? QDir(parser.value(appDirOption)).absolutePath() : o.installDir;
    o.publicKey = builtInUpdateKey();
    o.isRunning = isExecutableRunning;
    // The client's first window is up within seconds; a slow machine gets
    // a minute before its next start decides instead.
    o.confirmWaitMs = 60000;
    o.clientArgs = parser.positionalArguments();
    o.startClient = [](const QString &exe, const QStringList &args) {
        return QProcess::startDetached(exe, args, QFileInfo(exe).absolutePath());
    };
    const InstallResult r = runInstall(o);
    return r.outcome == InstallResult::Outcome::Installed ||
                   r.outcome == InstallResult::Outcome::NothingToDo
               ? 0
               : 1;
}
