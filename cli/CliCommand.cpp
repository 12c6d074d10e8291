#include "CliCommand.h"

const QList<CliCommand> &cliCommands()
{
    static const QList<CliCommand> all = {
        {QStringLiteral("extract"),
         QStringLiteral("[--smart] [--type digits|alnum] [--keys K] TEXT|-"),
         QStringLiteral("print the code the client would show for an SMS (\"-\": read stdin)"),
         runExtract},
    };
    return all;
}

static void printUsage(QTextStream &to)
{
    to << "usage: corvena-cli COMMAND [ARGS]\n\ncommands:\n";
    for (const CliCommand &c : cliCommands())
        to << "  " << c.name << ' ' << c.synopsis << "\n      " << c.summary << '\n';
    to << "\n\"corvena-cli COMMAND --help\" tells more about one command.\n";
}

int runCli(const QStringList &argv, CliIo &io)
{
    if (argv.isEmpty() || argv[0] == u"help" || argv[0] == u"--help" || argv[0] == u"-h") {
        printUsage(argv.isEmpty() ? io.err : io.out);
        return argv.isEmpty() ? CliUsage : CliOk;
    }
    for (const CliCommand &c : cliCommands())
        if (c.name == argv[0])
            return c.run(argv.mid(1), io);
    io.err << "corvena-cli: unknown command \"" << argv[0] << "\"\n\n";
    printUsage(io.err);
    return CliUsage;
}
