/*
 * Works out which proxy, if any, an exchange to a given target goes through, from the user's
 * settings, the environment variables or the desktop's configuration. Explicit settings become a
 * route directly; system mode goes through the exemption list, then the variables, then the
 * desktop. Desktop answers are shared by all threads in a table under a mutex, so a caller can try
 * the quick lookup first and make the slow query on another thread only when that finds nothing.
 * The rest parses typed addresses, mirrors the settings into Qt's own networking and words the
 * proxy errors for the user.
 */
#include "NetworkProxy.h"

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QRegularExpression>

namespace {

// curl's port for a proxy named without one.
constexpr int DefaultProxyPort = 1080;

QByteArray hostForUrl(const QString &host)
{
    // An IPv6 address goes in brackets.
    return host.contains(u':') ? "[" + host.toUtf8() + "]" : host.toUtf8();
}

// The credentials stay out of the URL, so text built from it, as in hostPort(), cannot show them.
ProxyRoute makeRoute(const char *scheme, const QString &host, int port, const QString &user,
                     const QString &password)
{
    ProxyRoute route;
    route.url = QByteArray(scheme) + "://" + hostForUrl(host) + ':' + QByteArray::number(port);
    route.user = user.toUtf8();
    route.password = password.toUtf8();
    return route;
}

// A proxy URL as the environment gives it; empty when it names none the
// transport can use. Its credentials go into the route's own fields.
std::optional<ProxyRoute> routeFromEnvironment(const QString &text)
{
    // Without a scheme, "proxy:3128" would be read as a URL whose scheme is "proxy".
    const QString withScheme = text.contains(QLatin1String("://")) ? text : "http://" + text;
    const QUrl url(withScheme, QUrl::StrictMode);
    static const QStringList schemes = {
        QStringLiteral("http"),    QStringLiteral("https"),  QStringLiteral("socks4"),
        QStringLiteral("socks4a"), QStringLiteral("socks5"), QStringLiteral("socks5h"),
    };
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || !schemes.contains(scheme))
        return std::nullopt;
    return makeRoute(scheme.toLatin1().constData(), url.host(), url.port(DefaultProxyPort),
                     url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
}

// The lower-case variable wins; one that is unset or blank counts as absent and lets the
// upper-case one speak.
QString environmentValue(const char *lower, const char *upper)
{
    const QString value = qEnvironmentVariable(lower).trimmed();
    return value.isEmpty() ? qEnvironmentVariable(upper).trimmed() : value;
}

bool exemptedByEnvironment(const QUrl &target)
{
    return NetworkProxy::exemptedBy(environmentValue("no_proxy", "NO_PROXY"), target.host());
}

// What the desktop's setting answered, by scheme://host:port. Asking may
// be slow (the desktop's configuration, a PAC script), so it is asked once.
QMutex systemAnswersLock;
// Guarded by systemAnswersLock. Entries stay until forgetSystemAnswers(), so a changed desktop
// setting is not noticed before that.
QHash<QString, ProxyRoute> systemAnswers;

// The answer kept for `target`; nothing when the desktop was not asked yet
// or, with `ask`, the desktop's answer now (slow, on any thread).
std::optional<ProxyRoute> desktopRoute(const QUrl &target, bool ask)
{
    const QString key = target.scheme().toLower() + QLatin1String("://") + target.host() + u':' +
                        QString::number(target.port(-1));
    {
        QMutexLocker locker(&systemAnswersLock);
        if (const auto it = systemAnswers.constFind(key); it != systemAnswers.constEnd())
            return *it;
    }
    if (!ask)
        return std::nullopt;
    // Not under the lock: other exchanges go on meanwhile.
    ProxyRoute route;
    // Two threads may ask for the same target at once; each gets its own answer and the later
    // insert replaces the earlier.
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(target));
    // The list is in order of preference and the first usable entry wins. An entry for no proxy
    // ends the search with the route still empty, which means going straight; entries without host
    // or port, or of another type, are passed over.
    for (const QNetworkProxy &p : proxies) {
        if (p.type() == QNetworkProxy::NoProxy || p.type() == QNetworkProxy::DefaultProxy)
            break;
        if (p.hostName().isEmpty() || p.port() == 0)
            continue;
        if (p.type() == QNetworkProxy::HttpProxy || p.type() == QNetworkProxy::HttpCachingProxy) {
            route = makeRoute("http", p.hostName(), p.port(), p.user(), p.password());
            break;
        }
        if (p.type() == QNetworkProxy::Socks5Proxy) {
            // Decides who resolves the target's name: the proxy with "socks5h", this machine with
            // "socks5".
            const bool remote = p.capabilities() & QNetworkProxy::HostNameLookupCapability;
            route = makeRoute(remote ? "socks5h" : "socks5", p.hostName(), p.port(), p.user(),
                              p.password());
            break;
        }
    }
    QMutexLocker locker(&systemAnswersLock);
    // An empty route is stored too, so "no proxy" is remembered and not asked for again.
    systemAnswers.insert(key, route);
    return route;
}

// Empty only when `ask` is false, neither the exemptions nor the variables settle the matter and
// the desktop has no stored answer. An exempted target gets an empty route, not an empty optional:
// that is a final answer.
std::optional<ProxyRoute> systemRoute(const QUrl &target, bool ask)
{
    if (exemptedByEnvironment(target))
        return ProxyRoute();
    const bool https = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // The variable for the target's own scheme comes before the general one; an unusable value
    // falls through to the next source.
    const char *names[][2] = {
        {https ? "https_proxy" : "http_proxy", https ? "HTTPS_PROXY" : "HTTP_PROXY"},
        {"all_proxy", "ALL_PROXY"},
    };
    for (const auto &name : names) {
        const QString value = environmentValue(name[0], name[1]);
        if (value.isEmpty())
            continue;
        if (auto route = routeFromEnvironment(value))
            return *route;
        // The value may hold a password: only the variable is named.
        qWarning("NetworkProxy: %s names no usable proxy; ignored", name[0]);
    }
    return desktopRoute(target, ask);
}

} // namespace

// Stricter about schemes than the environment reader: https and socks4 proxies are refused here.
// `error` may be null; it is cleared on success.
std::optional<ProxySettings> ProxySettings::fromUrl(const QString &text, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<ProxySettings> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString trimmed = text.trimmed();
    const QString withScheme =
        trimmed.contains(QLatin1String("://")) ? trimmed : "http://" + trimmed;
    const QUrl url(withScheme, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return fail(QStringLiteral("not a proxy address (scheme://host:port)"));
    if (!url.path().isEmpty() && url.path() != u"/")
        return fail(QStringLiteral("a proxy address has no path"));
    ProxySettings s;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http") {
        s.mode = Mode::Http;
    } else if (scheme == u"socks5" || scheme == u"socks5h") {
        s.mode = Mode::Socks5;
        s.proxyResolvesNames = scheme == u"socks5h";
    } else {
        return fail(
            QStringLiteral("proxy scheme %1 is not supported (http, socks5, socks5h)").arg(scheme));
    }
    s.host = url.host();
    s.port = url.port(DefaultProxyPort);
    s.user = url.userName(QUrl::FullyDecoded);
    s.password = url.password(QUrl::FullyDecoded);
    if (error)
        error->clear();
    return s;
}

QString ProxyRoute::hostPort() const
{
    const QUrl u = QUrl::fromEncoded(url);
    // QUrl::host() drops the brackets of an IPv6 address, so they are put back before the port is
    // joined on.
    const QString host = QString::fromUtf8(hostForUrl(u.host()));
    return u.port() < 0 ? host : host + u':' + QString::number(u.port());
}

namespace NetworkProxy {

bool exemptedBy(const QString &noProxy, const QString &host)
{
    const QString name = host.toLower();
    // Stays null when the host is a name; the subnet and address entries below can then never
    // match, since no name is resolved here.
    const QHostAddress address(name);
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (QString entry : noProxy.split(separators, Qt::SkipEmptyParts)) {
        entry = entry.toLower();
        if (entry == u"*")
            return true;
        if (entry.contains(u'/')) {
            const auto subnet = QHostAddress::parseSubnet(entry);
            if (!address.isNull() && subnet.second >= 0 && address.isInSubnet(subnet))
                return true;
            continue;
        }
        // Any port is dropped, so an entry exempts its host on every port. "[::1]:8080" becomes
        // "::1"; a bare IPv6 address has more than one colon and is left whole.
        if (entry.startsWith(u'[')) // "[v6]" or "[v6]:port"
            entry = entry.mid(1).section(u']', 0, 0);
        else if (entry.count(u':') == 1) // "name:port"
            entry = entry.section(u':', 0, 0);
        if (const QHostAddress listed(entry); !listed.isNull()) {
            if (!address.isNull() && listed.isEqual(address))
                return true;
            continue;
        }
        // "*.example.com", ".example.com" and "example.com" thus mean the same. The dot added in
        // the suffix test lets "a.example.com" match but not "badexample.com".
        if (entry.startsWith(QLatin1String("*.")))
            entry = entry.mid(2);
        else if (entry.startsWith(u'.'))
            entry = entry.mid(1);
        if (!entry.isEmpty() && (name == entry || name.endsWith(u'.' + entry)))
            return true;
    }
    return false;
}

// In system mode this may block on the desktop's answer; routeAtOnce() is the variant that does
// not wait for it.
ProxyRoute routeFor(const ProxySettings &settings, const QUrl &target)
{
    switch (settings.mode) {
    case ProxySettings::Mode::None:
        return {};
    case ProxySettings::Mode::System:
        // With `ask` true systemRoute() always returns a route, so the dereference needs no check.
        return *systemRoute(target, true);
    case ProxySettings::Mode::Http:
    case ProxySettings::Mode::Socks5:
        break;
    }
    // A proxy of the user's without a host or a usable port: never
    // straight past it.
    if (!settings.isExplicit()) {
        ProxyRoute none;
        none.incomplete = true;
        return none;
    }
    const char *scheme = settings.mode == ProxySettings::Mode::Http ? "http"
                         : settings.proxyResolvesNames              ? "socks5h"
                                                                    : "socks5";
    return makeRoute(scheme, settings.host, settings.port, settings.user, settings.password);
}

bool splitHostBox(const QString &typed, QString *host, int *port)
{
    host->clear();
    *port = 0;
    QString text = typed.trimmed();
    if (const qsizetype scheme = text.indexOf(QLatin1String("://")); scheme >= 0)
        text = text.mid(scheme + 3);
    if (text.endsWith(u'/'))
        text.chop(1);
    QString name = text;
    QString portText;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return false;
        // From "[::1]:1080" the name is "::1" and the rest ":1080"; anything but a colon after the
        // bracket is refused.
        name = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return false;
        portText = rest.mid(1);
    } else if (text.count(u':') == 1) {
        // Only a single colon separates a port; with several, the text stays whole and must pass
        // as an IPv6 address below.
        name = text.section(u':', 0, 0);
        portText = text.section(u':', 1);
    }
    static const QRegularExpression bad(QStringLiteral("[\\s/@\\[\\]?#]"));
    if (name.isEmpty() || name.contains(bad))
        return false;
    if (name.contains(u':') && QHostAddress(name).protocol() != QHostAddress::IPv6Protocol)
        return false;
    // A trailing colon with nothing after it, as in "proxy:", counts as no port.
    if (!portText.isEmpty()) {
        bool ok = false;
        const int n = portText.toInt(&ok);
        if (!ok || n < 1 || n > 65535)
            return false;
        *port = n;
    }
    *host = name;
    return true;
}

// Empty only in system mode, when the desktop would have to be asked first; routeFor() then gets
// the answer and stores it for later calls.
std::optional<ProxyRoute> routeAtOnce(const ProxySettings &settings, const QUrl &target)
{
    if (settings.mode == ProxySettings::Mode::System)
        return systemRoute(target, false);
    return routeFor(settings, target);
}

// Sets the proxy for the whole process, for connections made by Qt's network classes instead of
// along a ProxyRoute. The choice of who resolves names is not carried over.
void applyToApplication(const ProxySettings &settings)
{
    switch (settings.mode) {
    case ProxySettings::Mode::None:
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    case ProxySettings::Mode::System:
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        return;
    case ProxySettings::Mode::Http:
    case ProxySettings::Mode::Socks5:
        break;
    }
    // Incomplete: nothing may go out, as with curl's exchanges; a port
    // nothing listens on stands for it.
    const bool http = settings.mode == ProxySettings::Mode::Http;
    QNetworkProxy proxy(http ? QNetworkProxy::HttpProxy : QNetworkProxy::Socks5Proxy,
                        settings.isExplicit() ? settings.host : QStringLiteral("127.0.0.1"),
                        settings.isExplicit() ? quint16(settings.port) : quint16(9), settings.user,
                        settings.password);
    QNetworkProxy::setApplicationProxy(proxy);
}

// After this, a target that the environment does not settle gets no immediate route until the
// desktop has been asked again.
void forgetSystemAnswers()
{
    QMutexLocker locker(&systemAnswersLock);
    systemAnswers.clear();
}

QString unreachableText(const QString &hostPort)
{
    return QStringLiteral("无法连接代理服务器 %1，请检查网络代理设置！").arg(hostPort);
}

QString incompleteText()
{
    return QStringLiteral("代理设置不完整，请检查网络代理设置！");
}

// Tells a refusal of the credentials that were sent from a demand for ones not given, since the
// user has to correct the first and fill in the second.
QString credentialsText(bool credentialsGiven)
{
    return credentialsGiven
               ? QStringLiteral("代理服务器拒绝了用户名或密码，请检查网络代理设置！")
               : QStringLiteral("代理服务器要求用户名和密码，请在网络代理设置中填写！");
}

} // namespace NetworkProxy
