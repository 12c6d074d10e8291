#include "CliCommand.h"

const QList<CliCommand> &cliCommands()
{
    static const QList<CliCommand> all = {
        {QStringLiteral("extract"),
         QStringLiteral("[--smart] [--type digits|alnum] [--keys K] TEXT|-"),
         QStringLiteral("print the code the client would show for an SMS (\"-\": read stdin)"),
         runExtract},
        {QStringLiteral("login"), QStringLiteral("--user NAME [--remember]"),
         QStringLiteral("log in (password from CORVENA_PASSWORD or stdin)"), runLogin},
        {QStringLiteral("balance"), QString(), QStringLiteral("print the account's figures"),
         runBalance},
        {QStringLiteral("projects"), QStringLiteral("[--collected] [--search TEXT]"),
         QStringLiteral("list the projects"), runProjects},
        {QStringLiteral("rent"),
         QStringLiteral("--pid P [--count N] [--province ID] [--city ID] [--operator N] "
                        "[--number N]"),
         QStringLiteral("rent numbers of a project"), runRent},
        {QStringLiteral("wait-code"), QStringLiteral("--pid P NUMBER [--timeout S] [--smart]"),
         QStringLiteral("wait for the SMS of a rented number and print it and its code"),
         runWaitCode},
        {QStringLiteral("release"), QStringLiteral("NUMBER | --all"),
         QStringLiteral("release a rented number (or all of them)"), runRelease},
        {QStringLiteral("blacklist"), QStringLiteral("--pid P NUMBER"),
         QStringLiteral("put a number on a project's blacklist"), runBlacklist},
        {QStringLiteral("send-sms"),
         QStringLiteral("--pid P NUMBER --to RECEIVER [--timeout S] TEXT"),
         QStringLiteral("send an SMS from a rented number and wait for its delivery"), runSendSms},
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
