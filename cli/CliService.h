#pragma once

#include "CliCommand.h"
#include "core/service/NetworkProxy.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QJsonObject>
#include <memory>
#include <optional>

class ServiceClient;
class ClientSettings;
class SecretStore;
struct UserInfo;

// The --pid option of the commands that work on one project.
QCommandLineOption projectIdOption();

// What every command that talks to the service shares: the options --hosts,
// --appdir, --proxy, --json and --help, the host check, the login and the way results
// and errors are printed.
class CliService {
public:
    CliService(const QString &command, CliIo &io);
    ~CliService();

    QCommandLineParser &parser() { return m_parser; }

    // Overwrites the password of a --proxy URL in the process's own
    // arguments (what /proc/PID/cmdline and ps show); the caller keeps a
    // copy of the arguments taken before.
    static void hidePasswordsInArguments(int argc, char **argv);

    // Parses `args`. Returns -1 to go on, else the exit code to end with
    // (after --help, or on a usage error, which it has reported).
    int parse(const QStringList &args, const QString &description);
    bool json() const { return m_json; }

    // Sets the application directory and reads client.cfg; no network.
    void useFiles();
    // useFiles(), then checks the hosts and makes the client.
    void connect();
    // Logs in with the remembered password (from the keyring, or from
    // client.cfg in its older form, which is then moved into the keyring),
    // or, for the user client.cfg names, with CORVENA_PASSWORD. CliOk or
    // the exit code to end with.
    int logIn();
    // After the login command's successful login (currentUser holds the new
    // account and options; `before` the state client.cfg gave): keeps the
    // password where the client does and writes client.cfg. False when
    // client.cfg could not be written. Whether the keyring has the password
    // is in currentUser.passwordInKeyring.
    bool storeLogin(const UserInfo &before);
    // Whether storeLogin was to forget the password and the keyring kept it.
    bool forgetRefused() const { return m_forgetRefused; }
    // The settings read from client.cfg (valid after connect()).
    ClientSettings &settings() { return *m_settings; }
    ServiceClient &client() { return *m_client; }

    // The exit code for a failed operation of the client: no reply at all is
    // a network failure, anything else a refusal. Reports the client's text.
    int failed();
    // Reports `text` on standard error; returns `code`.
    int fail(int code, const QString &text);
    // Reports `text` on standard error, for a command that goes on.
    void note(const QString &text);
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
    QCommandLineOption m_helpOption, m_hostsOption, m_appDirOption, m_jsonOption, m_proxyOption;
    std::optional<ProxySettings> m_proxy; // --proxy, over client.cfg's
    bool m_json = false;
    std::unique_ptr<ServiceClient> m_client;
    std::unique_ptr<ClientSettings> m_settings;
    std::unique_ptr<SecretStore> m_secrets;
    bool m_forgetRefused = false;
    // A locked keyring puts up its prompt: time for the user to answer it.
    static constexpr int KeyringTimeoutMs = 120000;
};
