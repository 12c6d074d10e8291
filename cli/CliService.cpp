#include "CliService.h"

#include "core/hosts/HostCheck.h"
#include "core/service/HttpTransport.h"
#include "core/service/ServiceClient.h"
#include "core/settings/AppPaths.h"
#include "core/settings/ClientSettings.h"
#include "core/settings/LoginPassword.h"
#include "core/settings/ProxyPassword.h"
#include "core/settings/SecretStore.h"
#include "core/tasks/CodeRules.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <cstring>

CliService::CliService(const QString &command, CliIo &io)
    : m_command(command), m_io(io), m_helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                                 QStringLiteral("Show this help.")),
      m_hostsOption(QStringLiteral("hosts"),
                    QStringLiteral("Server hosts to try, separated by '|' (host or host:port)."),
                    QStringLiteral("LIST")),
      m_appDirOption(QStringLiteral("appdir"),
                     QStringLiteral("Directory of the client's files (client.cfg)."),
                     QStringLiteral("DIR")),
      m_jsonOption(QStringLiteral("json"), QStringLiteral("Print each result as one JSON object.")),
      m_proxyOption(QStringLiteral("proxy"),
                    QStringLiteral("Proxy for every request, in place of client.cfg's: "
                                   "http://, socks5:// or socks5h:// (the proxy resolves names), "
                                   "[user@]host:port. \"none\" goes straight. The proxy "
                                   "password comes from CORVENA_PROXY_PASSWORD (use it: a "
                                   "password in the URL is visible to other users until "
                                   "the command has started)."),
                    QStringLiteral("URL")),
      m_settings(std::make_unique<ClientSettings>()), m_secrets(std::make_unique<SecretStore>())
{
    m_parser.addOptions({m_helpOption, m_hostsOption, m_appDirOption, m_proxyOption, m_jsonOption});
}

CliService::~CliService()
{
    if (serviceClient == m_client.get())
        serviceClient = nullptr;
    if (clientSettings == m_settings.get())
        clientSettings = nullptr;
}

QCommandLineOption projectIdOption()
{
    return QCommandLineOption(QStringLiteral("pid"), QStringLiteral("Project ID."),
                              QStringLiteral("P"));
}

int CliService::parse(const QStringList &args, const QString &description)
{
    m_parser.setApplicationDescription(description);
    if (!m_parser.parse(QStringList{QStringLiteral("corvena-cli ") + m_command} + args))
        return fail(CliUsage, m_parser.errorText());
    if (m_parser.isSet(m_helpOption)) {
        m_io.out << commandHelp(m_parser, m_command);
        return CliOk;
    }
    m_json = m_parser.isSet(m_jsonOption);
    if (m_parser.isSet(m_proxyOption)) {
        const QString url = m_parser.value(m_proxyOption);
        QString why;
        if (url.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
            m_proxy = ProxySettings{};
            m_proxy->mode = ProxySettings::Mode::None;
        } else if (!(m_proxy = ProxySettings::fromUrl(url, &why))) {
            // Not the value itself: it may hold a password.
            return fail(CliUsage, QStringLiteral("--proxy: ") + why);
        }
        if (qEnvironmentVariableIsSet("CORVENA_PROXY_PASSWORD") && m_proxy->password.isEmpty())
            m_proxy->password = qEnvironmentVariable("CORVENA_PROXY_PASSWORD");
    }
    return -1;
}

namespace {

// The password in "[scheme://]user:password@host...", overwritten in place.
void blankUrlPassword(char *url)
{
    char *authority = strstr(url, "://");
    authority = authority ? authority + 3 : url;
    char *end = authority + strcspn(authority, "/?#");
    char *at = nullptr;
    for (char *c = authority; c < end; ++c)
        if (*c == '@')
            at = c;
    if (!at)
        return;
    char *colon = static_cast<char *>(memchr(authority, ':', size_t(at - authority)));
    if (!colon)
        return;
    for (char *c = colon + 1; c < at; ++c)
        *c = 'x';
}

} // namespace

void CliService::hidePasswordsInArguments(int argc, char **argv)
{
    static const char option[] = "--proxy";
    const size_t n = sizeof option - 1;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0)
            return;
        if (strcmp(argv[i], option) == 0 && i + 1 < argc)
            blankUrlPassword(argv[++i]);
        else if (strncmp(argv[i], option, n) == 0 && argv[i][n] == '=')
            blankUrlPassword(argv[i] + n + 1);
    }
}

void CliService::useFiles()
{
    // The same places as the client's: option, then environment, then default.
    useAppDirectory(m_parser.isSet(m_appDirOption) ? m_parser.value(m_appDirOption) : QString());
    // The desktop link is the window client's business: nothing to make here.
    loadSettings(clientCfgPath(), currentUser, *m_settings, [] {});
    clientSettings = m_settings.get();
}

void CliService::connect()
{
    const QString hosts =
        chooseHosts(m_parser.isSet(m_hostsOption) ? m_parser.value(m_hostsOption) : QString());
    useFiles();
    if (!m_proxy && qEnvironmentVariableIsSet("CORVENA_PROXY_PASSWORD")) {
        m_settings->proxy.password = qEnvironmentVariable("CORVENA_PROXY_PASSWORD");
    } else if (!m_proxy && m_settings->proxyPasswordInKeyring &&
               (m_settings->proxy.mode == ProxySettings::Mode::Http ||
                m_settings->proxy.mode == ProxySettings::Mode::Socks5)) {
        // Only a proxy of the user's uses it: no keyring prompt otherwise.
        SecretStore store;
        if (const auto status = ProxyPassword::fetchNow(store, *m_settings);
            status != SecretStore::Status::Ok)
            m_io.err << "corvena-cli " << m_command
                     << ": the proxy password is not to be had from the keyring ("
                     << SecretStore::statusText(status) << "); going on without it\n";
    }
    // Every exchange from the host check on goes through it.
    HttpTransport::instance()->setProxy(m_proxy.value_or(m_settings->proxy));

    HostCheck check(hosts, nullptr, HostCheck::Start::Later);
    QEventLoop loop;
    QObject::connect(&check, &HostCheck::finished, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    serviceBaseUrl = QStringLiteral("http://") + check.host + QStringLiteral("/");
    m_client = std::make_unique<ServiceClient>();
    m_client->setHost(serviceBaseUrl);
    // Nobody is there to cancel a wait: every request ends within the limit
    // client.cfg sets, a host that accepts and never answers included.
    const NetSettings net = loadNetSettings(clientCfgPath());
    m_client->setRequestTimeoutMs(net.requestTimeoutSec * 1000);
    HttpTransport::instance()->setTransferTimeoutMs(net.requestTimeoutSec * 1000);
    serviceClient = m_client.get();
}

QString CliService::readPassword()
{
    if (qEnvironmentVariableIsSet("CORVENA_PASSWORD"))
        return qEnvironmentVariable("CORVENA_PASSWORD");
    QString line = QString::fromUtf8(m_io.in.readLine());
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

int CliService::logIn()
{
    QString password = currentUser.password;
    const bool fromEnvironment = qEnvironmentVariableIsSet("CORVENA_PASSWORD");
    if (passwordAwaitsKeyring(currentUser) && !fromEnvironment && !SecretStore::serviceAvailable())
        return fail(CliUsage,
                    QStringLiteral("the remembered password is kept in the desktop keyring, which "
                                   "is not available now: log in where the keyring runs, or set "
                                   "CORVENA_PASSWORD"));
    if (passwordAwaitsKeyring(currentUser) && SecretStore::serviceAvailable()) {
        const SecretStore::Status status = m_secrets->readNow(
            SecretStore::loginKey(currentUser.userName), &password, KeyringTimeoutMs);
        if (status != SecretStore::Status::Ok && !fromEnvironment)
            return fail(CliUsage,
                        QStringLiteral("the remembered password is not available from the "
                                       "keyring (%1): run \"corvena-cli login --user NAME "
                                       "--remember\" again, or set CORVENA_PASSWORD")
                            .arg(SecretStore::statusText(status)));
    }
    const bool remembered = !password.isEmpty();
    if (!remembered && fromEnvironment)
        password = qEnvironmentVariable("CORVENA_PASSWORD");
    if (currentUser.userName.isEmpty() || password.isEmpty())
        return fail(CliUsage, QStringLiteral("not logged in: run \"corvena-cli login --user NAME "
                                             "--remember\" first, or set CORVENA_PASSWORD"));
    if (!m_client->login(currentUser.userName, password))
        return failed();
    sessionCookie = m_client->loginCookie;
    // A password remembered in the older form moves into the keyring now
    // that it has proved right; the file drops it only once the keyring has it.
    if (remembered && currentUser.rememberPassword && !currentUser.passwordInKeyring &&
        SecretStore::serviceAvailable()) {
        const SecretStore::Status status =
            storeLoginPasswordNow(*m_secrets, currentUser, KeyringTimeoutMs);
        if (takeStoreAnswer(currentUser, status)) {
            if (!saveSettings(clientCfgPath(), currentUser, *m_settings))
                note(QStringLiteral("%1 could not be written").arg(clientCfgPath()));
        } else {
            note(QStringLiteral("the keyring did not take the remembered password (%1); it "
                                "stays in client.cfg")
                     .arg(SecretStore::statusText(status)));
        }
    }
    return CliOk;
}

bool CliService::storeLogin(const UserInfo &before)
{
    const bool keyring = SecretStore::serviceAvailable();
    currentUser.passwordInKeyring =
        keyringTakesPassword(before, currentUser.userName, currentUser.rememberPassword, keyring);
    if (!saveSettings(clientCfgPath(), currentUser, *m_settings))
        return false;
    if (!keyring) {
        if (currentUser.rememberPassword)
            note(obscuredPasswordNotice());
        return true;
    }
    // Not remembered: whatever entry the keyring holds for the account goes.
    const bool inKeyring = currentUser.passwordInKeyring;
    const SecretStore::Status status =
        storeLoginPasswordNow(*m_secrets, currentUser, KeyringTimeoutMs);
    const QString why = SecretStore::statusText(status);
    m_forgetRefused = ::forgetRefused(currentUser, status);
    if (m_forgetRefused)
        note(QStringLiteral("the keyring did not remove the remembered password (%1); it is still "
                            "remembered there")
                 .arg(why));
    if (currentUser.rememberPassword && status == SecretStore::Status::NoService && inKeyring)
        note(obscuredPasswordNotice());
    else if (currentUser.rememberPassword && status != SecretStore::Status::Ok)
        note(inKeyring ? QStringLiteral("the keyring did not take the password (%1); it is not "
                                        "remembered")
                             .arg(why)
                       : QStringLiteral("the keyring did not take the password (%1); it is "
                                        "remembered, only obscured, in client.cfg")
                             .arg(why));
    if (takeStoreAnswer(currentUser, status))
        return saveSettings(clientCfgPath(), currentUser, *m_settings);
    return true;
}

int CliService::failed()
{
    return fail(m_client->replyText.isEmpty() ? CliNetwork : CliRefused, m_client->errorMessage);
}

void CliService::note(const QString &text)
{
    m_io.err << "corvena-cli " << m_command << ": " << text << '\n';
    m_io.err.flush();
}

int CliService::fail(int code, const QString &text)
{
    m_io.err << "corvena-cli " << m_command << ": " << text << '\n';
    m_io.err.flush();
    return code;
}

void CliService::print(const QString &human, const QJsonObject &data)
{
    if (m_json)
        m_io.out << QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)) << '\n';
    else
        m_io.out << human << '\n';
    m_io.out.flush();
}
