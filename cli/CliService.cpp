#include "CliService.h"

#include "core/settings/ClientSettings.h"
#include "core/settings/AppPaths.h"
#include "core/service/ServiceClient.h"
#include "core/service/HttpTransport.h"
#include "core/tasks/CodeRules.h"
#include "core/hosts/HostCheck.h"

#include <QEventLoop>
#include <QJsonDocument>

CliService::CliService(const QString &command, CliIo &io)
    : m_command(command), m_io(io),
      m_help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")),
      m_hosts(QStringLiteral("hosts"),
              QStringLiteral("Server hosts to try, separated by '|' (host or host:port)."),
              QStringLiteral("LIST")),
      m_appdir(QStringLiteral("appdir"),
               QStringLiteral("Directory of the client's files (client.cfg)."),
               QStringLiteral("DIR")),
      m_jsonOpt(QStringLiteral("json"), QStringLiteral("Print each result as one JSON object.")),
      m_sys(std::make_unique<TSysInfo>())
{
    m_parser.addOptions({m_help, m_hosts, m_appdir, m_jsonOpt});
}

CliService::~CliService()
{
    if (CodeClient == m_client.get())
        CodeClient = nullptr;
    if (SysInfo == m_sys.get())
        SysInfo = nullptr;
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
    if (m_parser.isSet(m_help)) {
        m_io.out << m_parser.helpText();
        return CliOk;
    }
    m_json = m_parser.isSet(m_jsonOpt);
    return -1;
}

void CliService::connect()
{
    // The same places as the client's: option, then environment, then default.
    const QString hosts =
        ChooseHosts(m_parser.isSet(m_hosts) ? m_parser.value(m_hosts) : QString());
    UseAppDir(m_parser.isSet(m_appdir) ? m_parser.value(m_appdir) : QString());

    // The desktop link is the window client's business: nothing to make here.
    LoadPara(ClientCfgPath(), UserInfo, *m_sys, [] {});
    SysInfo = m_sys.get();

    TCheckHost check(hosts, nullptr, TCheckHost::Start::Later);
    QEventLoop loop;
    QObject::connect(&check, &TCheckHost::finished, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    HostUrl = QStringLiteral("http://") + check.UseHost + QStringLiteral("/");
    m_client = std::make_unique<TCode>();
    m_client->setMHost(HostUrl);
    // Nobody is there to cancel a wait: every request ends within the limit
    // client.cfg sets, a host that accepts and never answers included.
    const NetSettings net = LoadNetSettings(ClientCfgPath());
    m_client->setRequestTimeoutMs(net.requestTimeoutSec * 1000);
    HttpTransport::instance()->setTransferTimeoutMs(net.requestTimeoutSec * 1000);
    CodeClient = m_client.get();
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
    QString password = UserInfo.PassWord;
    if (password.isEmpty() && qEnvironmentVariableIsSet("CORVENA_PASSWORD"))
        password = qEnvironmentVariable("CORVENA_PASSWORD");
    if (UserInfo.UserName.isEmpty() || password.isEmpty())
        return fail(CliUsage, QStringLiteral("not logged in: run \"corvena-cli login --user NAME "
                                             "--remember\" first, or set CORVENA_PASSWORD"));
    if (!m_client->Login(UserInfo.UserName, password))
        return failed();
    SessionCookie = m_client->aCookie;
    return CliOk;
}

int CliService::failed()
{
    return fail(m_client->recvBuf.isEmpty() ? CliNetwork : CliRefused, m_client->CodeErrMsg);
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
