#include "CliCommand.h"

#include <QCoreApplication>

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
        {QStringLiteral("history"), QStringLiteral("[--since DATE] [--pid P] [--csv|--json]"),
         QStringLiteral("print the numbers rented on this computer and what became of them"),
         runHistory},
    };
    return all;
}

QString commandHelp(const QCommandLineParser &parser, const QString &command)
{
    // Qt names the program by the path it was started with, and no command.
    const QString program = QCoreApplication::arguments().value(0);
    QString text = parser.helpText();
    const qsizetype at = text.indexOf(program);
    const qsizetype lineEnd = text.indexOf(u'\n');
    if (!program.isEmpty() && at >= 0 && (lineEnd < 0 || at < lineEnd))
        text.replace(at, program.size(), QStringLiteral("corvena-cli ") + command);
    return text;
}

static void printUsage(QTextStream &to)
{
    to << "usage: corvena-cli COMMAND [ARGS]\n\ncommands:\n";
    for (const CliCommand &c : cliCommands())
        to << "  " << c.name << ' ' << c.synopsis << "\n      " << c.summary << '\n';
    to << "\n\"corvena-cli COMMAND --help\" tells more about one command.\n";
}

namespace {

// Options of the commands that take a value ("--pid 1001").
bool takesValue(const QString &option)
{
    static const QStringList withValue = {
        QStringLiteral("--hosts"),    QStringLiteral("--appdir"),   QStringLiteral("--pid"),
        QStringLiteral("--count"),    QStringLiteral("--province"), QStringLiteral("--city"),
        QStringLiteral("--operator"), QStringLiteral("--number"),   QStringLiteral("--timeout"),
        QStringLiteral("--type"),     QStringLiteral("--keys"),     QStringLiteral("--search"),
        QStringLiteral("--to"),       QStringLiteral("--user"),     QStringLiteral("--since"),
    };
    return withValue.contains(option);
}

// Options may stand before the command, as with other command-line tools
// ("--hosts H --json rent --pid 1001"): they go to the command as if they
// followed it.
QStringList commandFirst(const QStringList &argv)
{
    QStringList options;
    qsizetype i = 0;
    while (i < argv.size() && argv[i].startsWith(QLatin1String("--")) && argv[i].size() > 2 &&
           argv[i] != u"--help") {
        options << argv[i];
        if (!argv[i].contains(QLatin1Char('=')) && takesValue(argv[i]) && i + 1 < argv.size())
            options << argv[++i];
        ++i;
    }
    if (options.isEmpty() || i >= argv.size())
        return argv;
    return QStringList{argv[i]} + options + argv.mid(i + 1);
}

} // namespace

int runCli(const QStringList &arguments, CliIo &io)
{
    const QStringList argv = commandFirst(arguments);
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
