#pragma once

#include "CliCommand.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QJsonObject>
#include <memory>

class ServiceClient;
class ClientSettings;

// The --pid option of the commands that work on one project.
QCommandLineOption projectIdOption();

// What every command that talks to the service shares: the options --hosts,
// --appdir, --json and --help, the host check, the login and the way results
// and errors are printed.
class CliService {
public:
    CliService(const QString &command, CliIo &io);
    ~CliService();

    QCommandLineParser &parser() { return m_parser; }

    // Parses `args`. Returns -1 to go on, else the exit code to end with
    // (after --help, or on a usage error, which it has reported).
    int parse(const QStringList &args, const QString &description);
    bool json() const { return m_json; }

    // Sets the application directory and reads client.cfg; no network.
    void useFiles();
    // useFiles(), then checks the hosts and makes the client.
    void connect();
    // Logs in with the password client.cfg remembers, or, for the user it
    // names, with CORVENA_PASSWORD. CliOk or the exit code to end with.
    int logIn();
    // The settings read from client.cfg (valid after connect()).
    ClientSettings &settings() { return *m_settings; }
    ServiceClient &client() { return *m_client; }

    // The exit code for a failed operation of the client: no reply at all is
    // a network failure, anything else a refusal. Reports the client's text.
    int failed();
    // Reports `text` on standard error; returns `code`.
    int fail(int code, const QString &text);
    // Prints one result: `human` as it is, or `data` as one line of JSON.
    void print(const QString &human, const QJsonObject &data);
    CliIo &io() { return m_io; }

    // The password for a login: CORVENA_PASSWORD, else the first line of
    // standard input.
    QString readPassword();

private:
    QString m_command;
    CliIo &m_io;
    QCommandLineParser m_parser;
    QCommandLineOption m_helpOption, m_hostsOption, m_appDirOption, m_jsonOption;
    bool m_json = false;
    std::unique_ptr<ServiceClient> m_client;
    std::unique_ptr<ClientSettings> m_settings;
};
