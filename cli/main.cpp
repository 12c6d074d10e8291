#include "CliCommand.h"
#include "CliService.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

// corvena-cli: the client's logic from the command line, one subcommand each.
int main(int argc, char *argv[])
{
    // Taken before a proxy password given on the command line is hidden
    // from other users of the machine, before anything else runs.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    CliService::hidePasswordsInArguments(argc, argv);
    QCoreApplication app(argc, argv);
    // The client's name: an installed copy keeps its files where the installed
    // client does (~/.config/Corvena), so a login remembered by one serves both.
    QCoreApplication::setApplicationName(QStringLiteral("Corvena"));
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return CliUsage;
    QTextStream out(stdout);
    QTextStream err(stderr);
    CliIo io{in, out, err};
    return runCli(args, io);
}
