#include "CliService.h"

#include "core/hosts/HostCheck.h"
#include "core/service/HttpTransport.h"
#include "core/service/ServiceClient.h"
#include "core/settings/AppPaths.h"
#include "core/settings/ClientSettings.h"
#include "core/tasks/CodeRules.h"

#include <QEventLoop>
#include <QJsonDocument>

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
      m_settings(std::make_unique<ClientSettings>())
{
    m_parser.addOptions({m_helpOption, m_hostsOption, m_appDirOption, m_jsonOption});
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
        m_io.out << m_parser.helpText();
        return CliOk;
    }
    m_json = m_parser.isSet(m_jsonOption);
    return -1;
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
    if (password.isEmpty() && qEnvironmentVariableIsSet("CORVENA_PASSWORD"))
        password = qEnvironmentVariable("CORVENA_PASSWORD");
    if (currentUser.userName.isEmpty() || password.isEmpty())
        return fail(CliUsage, QStringLiteral("not logged in: run \"corvena-cli login --user NAME "
                                             "--remember\" first, or set CORVENA_PASSWORD"));
    if (!m_client->login(currentUser.userName, password))
        return failed();
    sessionCookie = m_client->loginCookie;
    return CliOk;
}

int CliService::failed()
{
    return fail(m_client->replyText.isEmpty() ? CliNetwork : CliRefused, m_client->errorMessage);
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
