#include "TestProxy.h"

#include "TestSupport.h"

#include <QFile>
#include <QTcpSocket>
#include <QTest>

TestProxy::TestProxy(Kind kind, const QString &user, const QString &password,
                     const QString &outgoingAddress)
    : m_kind(kind), m_user(user), m_password(password), m_outgoing(outgoingAddress)
{
    // A free port is only free until someone takes it: a few tries.
    for (int attempt = 0; attempt < 3 && !m_port; ++attempt)
        if (startOn(refusedPort()))
            return;
}

TestProxy::~TestProxy()
{
    stop();
}

bool TestProxy::startOn(quint16 port)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QStringList args;
    QString program;
    if (m_kind == Kind::Http) {
        program = QStringLiteral("tinyproxy");
        const QString config = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_problem = QStringLiteral("cannot write ") + config;
            return false;
        }
        QByteArray text = "Port " + QByteArray::number(port) +
                          "\nListen 127.0.0.1\nTimeout 60\nMaxClients 300\n"
                          "Allow 127.0.0.1\nLogLevel Critical\nViaProxyName \"" +
                          ViaName + "\"\n";
        if (!m_user.isEmpty())
            text += "BasicAuth " + m_user.toUtf8() + ' ' + m_password.toUtf8() + '\n';
        if (!m_outgoing.isEmpty())
            text += "Bind " + m_outgoing.toUtf8() + '\n';
        file.write(text);
        file.close();
        args << QStringLiteral("-d") << QStringLiteral("-c") << config;
    } else {
        program = QStringLiteral("microsocks");
        args << QStringLiteral("-i") << QStringLiteral("127.0.0.1") << QStringLiteral("-p")
             << QString::number(port);
        if (!m_user.isEmpty())
            args << QStringLiteral("-u") << m_user << QStringLiteral("-P") << m_password;
        if (!m_outgoing.isEmpty())
            args << QStringLiteral("-b") << m_outgoing;
    }
    m_process->start(program, args);
    if (!m_process->waitForStarted(5000)) {
        m_problem = program + QStringLiteral(" does not start (scripts/setup-deps installs it)");
        return false;
    }
    const bool listening = QTest::qWaitFor(
        [this, port] {
            if (m_process->state() != QProcess::Running)
                return true;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(100);
        },
        5000);
    if (!listening || m_process->state() != QProcess::Running) {
        m_problem = program + QStringLiteral(" did not listen: ") +
                    QString::fromLocal8Bit(m_process->readAll());
        stop();
        return false;
    }
    m_port = port;
    return true;
}

void TestProxy::stop()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
}

ProxySettings TestProxy::settings(const QString &user, const QString &password) const
{
    ProxySettings s;
    s.mode = m_kind == Kind::Http ? ProxySettings::Mode::Http : ProxySettings::Mode::Socks5;
    s.host = QStringLiteral("127.0.0.1");
    s.port = m_port;
    s.user = user;
    s.password = password;
    return s;
}

QString TestProxy::url(const QString &user, const QString &password) const
{
    QUrl u;
    u.setScheme(m_kind == Kind::Http ? QStringLiteral("http") : QStringLiteral("socks5"));
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(m_port);
    u.setUserName(user);
    u.setPassword(password);
    return u.toString();
}
