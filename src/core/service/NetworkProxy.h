#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// How the client reaches the service: straight, through the proxy the
// environment or the desktop names, or through one the user set.
struct ProxySettings {
    enum class Mode {
        None,   // 不使用代理: straight to the service, whatever the environment says
        System, // 使用系统代理: http_proxy & co. (either case), else the desktop's setting
        Http,   // an HTTP proxy of the user's
        Socks5, // a SOCKS5 proxy of the user's
    };
    Mode mode = Mode::System;
    QString host;
    int port = 0;
    QString user;
    QString password;
    // SOCKS5: the proxy resolves the service's host name (socks5h://), as a
    // network that only reaches out through the proxy needs; false for
    // socks5://, where the client resolves it.
    bool proxyResolvesNames = true;

    bool operator==(const ProxySettings &) const = default;

    // A proxy of the user's with a host and a port.
    bool isExplicit() const
    {
        return (mode == Mode::Http || mode == Mode::Socks5) && !host.isEmpty() && port > 0 &&
               port <= 65535;
    }
    // A proxy of the user's is asked for but not fully named (no host, no
    // usable port): nothing may go out, straight or otherwise.
    bool isIncomplete() const
    {
        return (mode == Mode::Http || mode == Mode::Socks5) && !isExplicit();
    }

    // "http://[user:password@]host[:port]", "socks5://..." or "socks5h://...";
    // without a scheme it is an HTTP proxy. Empty, with `error` set, when
    // the text names no such proxy.
    static std::optional<ProxySettings> fromUrl(const QString &url, QString *error = nullptr);
};

// The proxy one exchange goes through.
struct ProxyRoute {
    QByteArray url; // "scheme://host:port", never with credentials; empty: straight
    QByteArray user;
    QByteArray password;
    // The user's proxy is not fully named: the exchange fails unsent.
    bool incomplete = false;
    bool direct() const { return url.isEmpty(); }
    // An HTTP (or HTTPS) proxy rather than a SOCKS one.
    bool isHttp() const { return url.startsWith("http"); }
    // "host:port" of the proxy, for messages.
    QString hostPort() const;
};

namespace NetworkProxy {

// The route to `target` under `settings`. For Mode::System the environment
// comes first (http_proxy or https_proxy by the target's scheme, then
// all_proxy, each in lower case and then in upper case; no_proxy or
// NO_PROXY exempts hosts), then the desktop's setting as Qt reports it.
// An environment value naming no usable proxy is ignored, with a warning.
ProxyRoute routeFor(const ProxySettings &settings, const QUrl &target);

// routeFor without waiting: nothing when the desktop's setting has to be
// asked first (routeFor then may take long: a PAC script to fetch).
std::optional<ProxyRoute> routeAtOnce(const ProxySettings &settings, const QUrl &target);

// Whether a no_proxy list exempts `host`: entries separated by commas or
// blanks, "*" for all, a name for itself and its subdomains (a leading "."
// or "*." changes nothing), an address or an address/prefix for a subnet.
// Ports in entries are ignored.
bool exemptedBy(const QString &noProxy, const QString &host);

// The proxy host as typed into a box: blanks, a scheme ("http://"),
// brackets around an IPv6 address and a ":port" are taken off. `port` gets
// the port named there, else 0. False, with host empty, when what is left
// names no host (blanks, "/", "@" or a bad address inside).
bool splitHostBox(const QString &typed, QString *host, int *port);

// Qt's application proxy (QNetworkProxy, which QtWebEngine follows) set to
// `settings`: none, the system's, or the proxy of the user's.
void applyToApplication(const ProxySettings &settings);

// Drops what the desktop setting answered, so the next routeFor asks again.
void forgetSystemAnswers();

// The texts the user is shown when the proxy is at fault.
QString unreachableText(const QString &hostPort);
QString credentialsText(bool credentialsGiven);
QString incompleteText();

} // namespace NetworkProxy
