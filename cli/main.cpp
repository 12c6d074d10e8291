#include "CliCommand.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

// corvena-cli: the client's logic from the command line, one subcommand each.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return CliUsage;
    QTextStream out(stdout);
    QTextStream err(stderr);
    CliIo io{in, out, err};
    return runCli(app.arguments().mid(1), io);
}
