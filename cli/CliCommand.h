#pragma once

#include <QCommandLineParser>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

// What a command reads and writes.
struct CliIo {
    QIODevice &in;
    QTextStream &out;
    QTextStream &err;
};

// Exit codes every command keeps to.
enum CliExit : int {
    CliOk = 0,
    CliNothing = 1, // ran fine, found or did nothing (no code in the SMS)
    CliUsage = 2,   // wrong arguments, or no login to use
    CliTimeout = 3, // no code came before the time was up
    CliRefused = 4, // the service answered no
    CliNetwork = 5, // no usable reply from the service
    CliLocal = 6,   // a file of the client's could not be read (held locked by another program)
};

// One subcommand of corvena-cli. Adding one: write its run function in a file
// of its own and add a line to the table in CliCommand.cpp.
struct CliCommand {
    QString name;
    QString synopsis; // the arguments, for the usage text
    QString summary;  // one line for the command list
    // `args` are the arguments after the command's name.
    std::function<int(const QStringList &args, CliIo &io)> run;
};

// The commands, in the order the usage text lists them.
const QList<CliCommand> &cliCommands();

// Runs `argv` (without the program name): "help", "--help" or no argument
// print the usage; an unknown command prints it to `err` and returns CliUsage.
int runCli(const QStringList &argv, CliIo &io);

// A command's --help text, its usage line naming the command
// ("Usage: corvena-cli rent [options]") in place of the program's path.
QString commandHelp(const QCommandLineParser &parser, const QString &command);

int runExtract(const QStringList &args, CliIo &io);
int runLogin(const QStringList &args, CliIo &io);
int runBalance(const QStringList &args, CliIo &io);
int runProjects(const QStringList &args, CliIo &io);
int runRent(const QStringList &args, CliIo &io);
int runRelease(const QStringList &args, CliIo &io);
int runBlacklist(const QStringList &args, CliIo &io);
int runWaitCode(const QStringList &args, CliIo &io);
int runSendSms(const QStringList &args, CliIo &io);
int runHistory(const QStringList &args, CliIo &io);
