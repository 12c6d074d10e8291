#pragma once

#include "core/service/NetworkProxy.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A real proxy on a loopback port of its own, run for a test: tinyproxy for
// HTTP (it adds "Via: 1.1 corvena-test-proxy" to what it forwards) or
// microsocks for SOCKS5. Optional credentials; a SOCKS5 proxy may connect
// out from another loopback address, so the stand-in sees it as the peer.
class TestProxy {
public:
    enum class Kind { Http, Socks5 };
    static inline const QByteArray ViaName = "corvena-test-proxy";

    explicit TestProxy(Kind kind, const QString &user = {}, const QString &password = {},
                       const QString &outgoingAddress = {});
    ~TestProxy();
    TestProxy(const TestProxy &) = delete;
    TestProxy &operator=(const TestProxy &) = delete;

    // Whether it runs and listens; else why not.
    bool ok() const { return m_port != 0; }
    QString problem() const { return m_problem; }
    quint16 port() const { return m_port; }
    // The settings that lead through it, with the given credentials.
    ProxySettings settings(const QString &user, const QString &password) const;
    ProxySettings settings() const { return settings(m_user, m_password); }
    // "http://127.0.0.1:port" or "socks5://..." with the given credentials.
    QString url(const QString &user, const QString &password) const;
    QString url() const { return url(m_user, m_password); }
    // Ends the proxy: the port refuses connections from now on.
    void stop();

private:
    bool startOn(quint16 port);

    Kind m_kind;
    QString m_user, m_password, m_outgoing;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_problem;
};
