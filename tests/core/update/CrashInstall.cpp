// The updater's install, ended by SIGKILL at the Nth step (0: never), for
// tst_installcrash. Arguments: DIR KEYHEX N. DIR holds the program and its
// data alike; the client is never really started.
#include "Installer.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    InstallOptions o;
    o.appDir = args[1];
    o.installDir = args[1];
    o.publicKey = QByteArray::fromHex(args[2].toLatin1());
    const int killAt = args[3].toInt();
    int steps = 0;
    o.step = [&](const QString &name) {
        if (++steps == killAt) {
            std::printf("killed at %s\n", qPrintable(name));
            std::fflush(stdout);
            ::kill(::getpid(), SIGKILL);
        }
    };
    o.isRunning = [](const QString &) { return false; };
    o.startClient = [](const QString &, const QStringList &) { return true; };
    const InstallResult r = runInstall(o);
    std::printf("outcome %d after %d steps\n", int(r.outcome), steps);
    return 0;
}
