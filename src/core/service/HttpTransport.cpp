#include "HttpTransport.h"

#include "HttpSupport.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QThreadStorage>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <type_traits>
#include <vector>

namespace {

// libcurl is opened on the first exchange, not linked: its chain of
// libraries (TLS, Kerberos, LDAP, HTTP/2...) and their start-up would
// otherwise be paid before the login window is on screen.
// The oldest libcurl the transport works with (CURLOPT_PROTOCOLS_STR).
constexpr unsigned OldestCurl = 0x075500; // 7.85.0

struct CurlApi {
    bool loaded = false;
    QString problem; // why it is not loaded, for the user
    curl_version_info_data *(*versionInfo)(CURLversion) = nullptr;
    void (*easyCleanup)(CURL *) = nullptr;
    CURLcode (*easyGetInfo)(CURL *, CURLINFO, ...) = nullptr;
    CURL *(*easyInit)() = nullptr;
    CURLcode (*easySetOpt)(CURL *, CURLoption, ...) = nullptr;
    const char *(*easyStrError)(CURLcode) = nullptr;
    CURLcode (*globalInit)(long) = nullptr;
    CURLMcode (*multiAddHandle)(CURLM *, CURL *) = nullptr;
    CURLMcode (*multiCleanup)(CURLM *) = nullptr;
    CURLMsg *(*multiInfoRead)(CURLM *, int *) = nullptr;
    CURLM *(*multiInit)() = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM *, CURL *) = nullptr;
    CURLMcode (*multiSetOpt)(CURLM *, CURLMoption, ...) = nullptr;
    CURLMcode (*multiSocketAction)(CURLM *, curl_socket_t, int, int *) = nullptr;
    curl_slist *(*slistAppend)(curl_slist *, const char *) = nullptr;
    void (*slistFreeAll)(curl_slist *) = nullptr;
};

const CurlApi &curl()
{
    static const CurlApi api = [] {
        CurlApi api;
        // Tests name a library that is not there to see the client without one.
        const QString name = qEnvironmentVariableIsSet("CORVENA_CURL_LIBRARY")
                                 ? qEnvironmentVariable("CORVENA_CURL_LIBRARY")
                                 : QStringLiteral("curl");
        static QLibrary library(name, 4);
        if (!library.load()) {
            qWarning("HttpTransport: cannot open libcurl: %s", qPrintable(library.errorString()));
            api.problem = QStringLiteral("找不到网络组件 libcurl，程序无法连接服务器。"
                                         "请安装 libcurl4（7.85 或更新的版本）后重新启动。");
            return api;
        }
        auto resolve = [](auto &fn, const char *symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(library.resolve(symbol));
            return fn != nullptr;
        };
        bool ok = true;
        ok = ok && resolve(api.easyCleanup, "curl_easy_cleanup");
        ok = ok && resolve(api.easyGetInfo, "curl_easy_getinfo");
        ok = ok && resolve(api.easyInit, "curl_easy_init");
        ok = ok && resolve(api.easySetOpt, "curl_easy_setopt");
        ok = ok && resolve(api.easyStrError, "curl_easy_strerror");
        ok = ok && resolve(api.globalInit, "curl_global_init");
        ok = ok && resolve(api.multiAddHandle, "curl_multi_add_handle");
        ok = ok && resolve(api.multiCleanup, "curl_multi_cleanup");
        ok = ok && resolve(api.multiInfoRead, "curl_multi_info_read");
        ok = ok && resolve(api.multiInit, "curl_multi_init");
        ok = ok && resolve(api.multiRemoveHandle, "curl_multi_remove_handle");
        ok = ok && resolve(api.multiSetOpt, "curl_multi_setopt");
        ok = ok && resolve(api.multiSocketAction, "curl_multi_socket_action");
        ok = ok && resolve(api.slistAppend, "curl_slist_append");
        ok = ok && resolve(api.slistFreeAll, "curl_slist_free_all");
        ok = ok && resolve(api.versionInfo, "curl_version_info");
        const curl_version_info_data *info = ok ? api.versionInfo(CURLVERSION_NOW) : nullptr;
        if (!info || info->version_num < OldestCurl) {
            qWarning("HttpTransport: libcurl %s is older than 7.85.0",
                     info ? info->version : "(unknown)");
            api.problem = QStringLiteral("网络组件 libcurl 的版本太旧（需要 7.85 或更新的版本），"
                                         "程序无法连接服务器。请更新 libcurl4 后重新启动。");
            return api;
        }
        api.loaded = api.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!api.loaded)
            api.problem = QStringLiteral("网络组件 libcurl 无法启动，程序无法连接服务器。");
        return api;
    }();
    return api;
}

CURLM *multiOf(void *m)
{
    return static_cast<CURLM *>(m);
}

bool startsWithNoCase(const char *data, size_t len, const char *prefix)
{
    const size_t n = strlen(prefix);
    return len >= n && qstrnicmp(data, prefix, n) == 0;
}

QByteArray headerValue(const char *data, size_t len, size_t nameLen)
{
    return QByteArray(data + nameLen, qsizetype(len - nameLen)).trimmed();
}

// The body of a POST that may be resent, as curl reads it. curl is given the
// body through a read callback rather than as a block of memory so that it
// has to ask for a rewind before it sends the body a second time: that is how
// a resend on a fresh connection becomes known (refused, should a send-once
// request ever come to it).
struct BodyCursor {
    QByteArray data;
    qsizetype pos = 0;
    bool sendOnce = false;
    bool rewound = false;
};

size_t readBody(char *buffer, size_t size, size_t count, void *cursor)
{
    auto *c = static_cast<BodyCursor *>(cursor);
    const size_t n = qMin(size * count, size_t(c->data.size() - c->pos));
    memcpy(buffer, c->data.constData() + c->pos, n);
    c->pos += qsizetype(n);
    return n;
}

int rewindBody(void *cursor, curl_off_t offset, int origin)
{
    auto *c = static_cast<BodyCursor *>(cursor);
    if (c->sendOnce || origin != SEEK_SET || offset < 0 || offset > c->data.size())
        return CURL_SEEKFUNC_FAIL;
    c->pos = qsizetype(offset);
    c->rewound = true;
    return CURL_SEEKFUNC_OK;
}

// Absolute http or https with a host: anything else never reaches curl (a
// relative "webservice.asmx/..." would be read as a host name).
bool isAbsoluteHttp(const QByteArray &url)
{
    const QUrl u = QUrl::fromEncoded(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == u"http" || scheme == u"https") && !u.host().isEmpty();
}

// A header value as it may go out: cut at the first CR, LF or NUL, so text
// that came from a server can never add a header line of its own.
QByteArray headerSafe(const QByteArray &value)
{
    qsizetype end = 0;
    while (end < value.size() && value[end] != '\r' && value[end] != '\n' && value[end] != '\0')
        ++end;
    return value.left(end);
}

HttpResult::Status statusOf(CURLcode code, bool tooLarge)
{
    if (tooLarge)
        return HttpResult::Status::TooLarge;
    switch (code) {
    case CURLE_OK:
        return HttpResult::Status::Ok;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpResult::Status::ConnectFailed;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpResult::Status::TooLarge;
    default:
        return HttpResult::Status::NetworkError;
    }
}

} // namespace

QString HttpTransport::unavailableReason()
{
    return curl().problem;
}

QString HttpResult::text() const
{
    if (!succeeded())
        return {};
    return HttpSupport::decodeBody(body, contentType);
}

struct HttpTransport::Socket {
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

struct HttpTransport::Transfer {
    Id id = 0;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    BodyCursor body; // must outlive the exchange: curl reads it in place
    QPointer<QObject> context;
    bool hadContext = false;
    Callback done;
    qint64 maxBytes = 0;
    std::function<void(qint64, qint64)> progress;
    qint64 announced = -1; // Content-Length of the current reply
    bool tooLarge = false;
    bool connected = false;
    ProxyRoute proxy;
    QString hostKey;           // scheme://host:port of the service: the cap's unit
    bool added = false;        // handed to curl; else waiting for its turn
    bool routePending = false; // the desktop's proxy setting is being asked
    qint64 startedMs = 0;      // m_clock time of start()
    int limitMs = 0;           // the whole exchange's, queueing included; 0: none
    // What the current reply's headers tell of where it came from.
    struct {
        bool proxyAuthenticate = false; // a Proxy-Authenticate header
        bool proxyServer = false;       // a Server header naming a proxy (tinyproxy)
        bool via = false;               // passed on by a proxy: from beyond it
    } marks;
    HttpResult result;
};

HttpTransport *HttpTransport::instance()
{
    // One per thread that asks; in practice the main thread only.
    static QThreadStorage<QPointer<HttpTransport>> perThread;
    QPointer<HttpTransport> &slot = perThread.localData();
    if (!slot) {
        slot = new HttpTransport;
        if (auto *app = QCoreApplication::instance(); app && app->thread() == slot->thread())
            slot->setParent(app);
    }
    return slot;
}

HttpTransport::HttpTransport(QObject *parent) : QObject(parent)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &HttpTransport::onTimeout);
    m_clock.start();
}

bool HttpTransport::ensureMulti()
{
    // libcurl is opened with the first exchange, not with the transport.
    if (m_multi || !curl().loaded)
        return m_multi != nullptr;
    m_multi = curl().multiInit();
    curl().multiSetOpt(multiOf(m_multi), CURLMOPT_SOCKETFUNCTION, &HttpTransport::socketCallback);
    curl().multiSetOpt(multiOf(m_multi), CURLMOPT_SOCKETDATA, this);
    curl().multiSetOpt(multiOf(m_multi), CURLMOPT_TIMERFUNCTION, &HttpTransport::timerCallback);
    curl().multiSetOpt(multiOf(m_multi), CURLMOPT_TIMERDATA, this);
    setMaxPerHost(m_maxPerHost);
    return true;
}

HttpTransport::~HttpTransport()
{
    if (!m_multi)
        return;
    const auto all = m_transfers.values();
    for (Transfer *t : all)
        release(t);
    for (void *easy : std::as_const(m_idleEasy))
        curl().easyCleanup(easy);
    // Closes the cached connections; their notifiers go with this object.
    curl().multiCleanup(multiOf(m_multi));
    qDeleteAll(m_sockets);
}

void HttpTransport::setMaxPerHost(int connections)
{
    m_maxPerHost = qMax(1, connections);
    if (!m_multi)
        return;
    // The cap is the transport's own, per service host: curl's would count
    // every host behind one HTTP proxy as the proxy's.
    curl().multiSetOpt(multiOf(m_multi), CURLMOPT_MAX_HOST_CONNECTIONS, 0L);
    for (const QString &key : m_waiting.keys())
        startWaiting(key);
    // Keep as many idle connections as may be open, so they are reused
    // instead of being closed and opened again at every burst.
    curl().multiSetOpt(multiOf(m_multi), CURLMOPT_MAXCONNECTS, long(m_maxPerHost + 8));
}

HttpTransport::Id HttpTransport::failLater(HttpResult::Status status, const QString &why,
                                           QObject *context, Callback done)
{
    HttpResult failed;
    failed.status = status;
    failed.errorText = why;
    return failLater(failed, context, std::move(done));
}

HttpTransport::Id HttpTransport::failLater(const HttpResult &failed, QObject *context,
                                           Callback done)
{
    const Id id = m_nextId++;
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    QMetaObject::invokeMethod(
        this,
        [guard, hadContext, failed, done = std::move(done)] {
            if (done && (!hadContext || guard))
                done(failed);
        },
        Qt::QueuedConnection);
    return id;
}

HttpTransport::Id HttpTransport::start(const HttpRequest &request, QObject *context, Callback done)
{
    if (!isAbsoluteHttp(request.url))
        return failLater(HttpResult::Status::ConnectFailed,
                         QStringLiteral("not an absolute http or https URL"), context,
                         std::move(done));
    if (!ensureMulti())
        return failLater(HttpResult::Status::NetworkError,
                         QStringLiteral("libcurl could not be opened"), context, std::move(done));
    const QUrl target = QUrl::fromEncoded(request.url);
    std::optional<ProxyRoute> route = NetworkProxy::routeAtOnce(m_proxy, target);
    if (route && route->incomplete) {
        HttpResult unsent;
        unsent.status = HttpResult::Status::ConnectFailed;
        unsent.errorText = QStringLiteral("the proxy set has no host or no usable port");
        unsent.proxyFault = HttpResult::ProxyFault::Unreachable;
        unsent.proxyText = NetworkProxy::incompleteText();
        return failLater(unsent, context, std::move(done));
    }
    auto *t = new Transfer;
    t->id = m_nextId++;
    t->context = context;
    t->hadContext = context != nullptr;
    t->done = std::move(done);
    t->maxBytes = request.maxBytes;
    t->progress = request.progress;
    t->body.data = request.body;
    t->body.sendOnce = request.sendOnce;
    // A handle kept from an earlier exchange is not reset (that would free
    // and rebuild all its settings): every option an exchange uses is set
    // here, each time, to this request's value.
    const bool reused = !m_idleEasy.isEmpty();
    t->easy = reused ? m_idleEasy.takeLast() : curl().easyInit();
    CURL *e = t->easy;
    if (!reused) {
        curl().easySetOpt(e, CURLOPT_NOSIGNAL, 1L);
        curl().easySetOpt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl().easySetOpt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl().easySetOpt(e, CURLOPT_MAXREDIRS, 10L);
        curl().easySetOpt(e, CURLOPT_WRITEFUNCTION, &HttpTransport::writeCallback);
        curl().easySetOpt(e, CURLOPT_HEADERFUNCTION, &HttpTransport::headerCallback);
        // Credentials go with the first request, unasked: a proxy that had
        // to ask first would need a POST's body twice.
        curl().easySetOpt(e, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        // libcurl would take a no_proxy from the environment even for a
        // proxy of the user's; which hosts are exempt is decided here.
        curl().easySetOpt(e, CURLOPT_NOPROXY, "");
    }
    curl().easySetOpt(e, CURLOPT_URL, request.url.constData());
    curl().easySetOpt(e, CURLOPT_PRIVATE, t);
    curl().easySetOpt(e, CURLOPT_WRITEDATA, t);
    curl().easySetOpt(e, CURLOPT_HEADERDATA, t);
    curl().easySetOpt(e, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
    const int limit =
        request.transferTimeoutMs < 0 ? m_transferTimeoutMs : request.transferTimeoutMs;
    t->limitMs = qMax(0, limit);
    t->startedMs = m_clock.elapsed();
    t->hostKey = target.scheme().toLower() + QLatin1String("://") + target.host().toLower() + u':' +
                 QString::number(target.port(target.scheme().toLower() == u"https" ? 443 : 80));
    curl().easySetOpt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(qMax<qint64>(0, request.maxBytes)));
    curl().easySetOpt(e, CURLOPT_FOLLOWLOCATION,
                      request.followRedirects && !request.sendOnce ? 1L : 0L);
    // A send-once request gets a new connection to the proxy as it would
    // to the service: a kept-alive one through the proxy may die as well.
    curl().easySetOpt(e, CURLOPT_FRESH_CONNECT, request.sendOnce ? 1L : 0L);
    if (request.post) {
        curl().easySetOpt(e, CURLOPT_POST, 1L);
        // A send-once request is never resent (fresh connection, no
        // redirects): its body goes out with the headers, in one write.
        curl().easySetOpt(e, CURLOPT_POSTFIELDS,
                          request.sendOnce ? t->body.data.constData() : nullptr);
        curl().easySetOpt(e, CURLOPT_READFUNCTION, &readBody);
        curl().easySetOpt(e, CURLOPT_READDATA, &t->body);
        curl().easySetOpt(e, CURLOPT_SEEKFUNCTION, &rewindBody);
        curl().easySetOpt(e, CURLOPT_SEEKDATA, &t->body);
        curl().easySetOpt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->body.data.size()));
        // No "Expect: 100-continue": it would cost a round trip on larger bodies.
        t->headers = curl().slistAppend(t->headers, "Expect:");
        if (!request.contentType.isEmpty())
            t->headers = curl().slistAppend(t->headers,
                                            ("Content-Type: " + request.contentType).constData());
    } else {
        curl().easySetOpt(e, CURLOPT_HTTPGET, 1L);
    }
    if (const QByteArray cookie = headerSafe(request.cookie); !cookie.isEmpty())
        t->headers = curl().slistAppend(t->headers, ("Cookie: " + cookie).constData());
    curl().easySetOpt(e, CURLOPT_HTTPHEADER, t->headers);
    m_transfers.insert(t->id, t);
    const Id id = t->id;
    if (route) {
        applyProxy(t, std::move(*route));
        enqueue(t);
    } else {
        askDesktop(t, target);
    }
    return id;
}

void HttpTransport::askDesktop(Transfer *t, const QUrl &target)
{
    // The desktop's setting may need a PAC script fetched (libproxy): asked
    // on a thread of the pool, so the caller is never held; the exchange
    // goes on once the route is known, or straight after DesktopAnswerMs.
    t->routePending = true;
    QPointer<HttpTransport> self(this);
    const Id id = t->id;
    auto settle = [self, id](std::optional<ProxyRoute> route) {
        Transfer *t = self ? self->m_transfers.value(id) : nullptr;
        if (!t || !t->routePending)
            return;
        t->routePending = false;
        if (!route) {
            qWarning("HttpTransport: the desktop's proxy setting gave no answer within %d ms; "
                     "going straight",
                     DesktopAnswerMs);
            route = ProxyRoute();
        }
        self->applyProxy(t, std::move(*route));
        self->enqueue(t);
    };
    QTimer::singleShot(DesktopAnswerMs, this, [settle] { settle(std::nullopt); });
    QObject *home = QCoreApplication::instance();
    if (!home || home->thread() != thread()) {
        settle(NetworkProxy::routeFor(m_proxy, target));
        return;
    }
    QThreadPool::globalInstance()->start([home, settle, settings = m_proxy, target] {
        const ProxyRoute route = NetworkProxy::routeFor(settings, target);
        QMetaObject::invokeMethod(
            home, [settle, route] { settle(route); }, Qt::QueuedConnection);
    });
}

void HttpTransport::enqueue(Transfer *t)
{
    if (m_runningPerHost.value(t->hostKey) < m_maxPerHost) {
        addToMulti(t);
        return;
    }
    // Beyond the cap for its service host: it waits, never beyond its limit.
    m_waiting[t->hostKey].append(t);
    if (t->limitMs > 0) {
        const qint64 left = t->limitMs - (m_clock.elapsed() - t->startedMs);
        QTimer::singleShot(int(qMax<qint64>(0, left)), this,
                           [this, id = t->id] { expireWaiting(id); });
    }
}

void HttpTransport::addToMulti(Transfer *t)
{
    t->added = true;
    ++m_runningPerHost[t->hostKey];
    const qint64 left = t->limitMs - (m_clock.elapsed() - t->startedMs);
    curl().easySetOpt(t->easy, CURLOPT_TIMEOUT_MS,
                      t->limitMs > 0 ? long(qMax<qint64>(1, left)) : 0L);
    curl().multiAddHandle(multiOf(m_multi), t->easy);
}

void HttpTransport::startWaiting(const QString &hostKey)
{
    auto it = m_waiting.find(hostKey);
    while (it != m_waiting.end() && !it->isEmpty() &&
           m_runningPerHost.value(hostKey) < m_maxPerHost)
        addToMulti(it->takeFirst());
    if (it != m_waiting.end() && it->isEmpty())
        m_waiting.erase(it);
}

void HttpTransport::expireWaiting(Id id)
{
    Transfer *t = m_transfers.value(id);
    if (!t || t->added || t->routePending)
        return;
    HttpResult late;
    late.status = HttpResult::Status::TimedOut;
    late.errorText = QStringLiteral("no connection to the host became free in time");
    Callback done = std::move(t->done);
    const QPointer<QObject> context = t->context;
    const bool hadContext = t->hadContext;
    release(t);
    if (done && (!hadContext || context))
        done(late);
}

void HttpTransport::setProxy(const ProxySettings &proxy)
{
    m_proxy = proxy;
    NetworkProxy::forgetSystemAnswers();
    // What goes past curl (the embedded pages: QtWebEngine follows Qt's
    // application proxy) takes the same way.
    NetworkProxy::applyToApplication(proxy);
}

void HttpTransport::applyProxy(Transfer *t, ProxyRoute route)
{
    t->proxy = std::move(route);
    CURL *e = t->easy;
    // "" rather than nothing: libcurl would otherwise take http_proxy from
    // the environment by itself.
    curl().easySetOpt(e, CURLOPT_PROXY, t->proxy.url.constData());
    // Set apart from the address, so they never appear in libcurl's error
    // texts; null clears a reused handle's earlier ones.
    curl().easySetOpt(e, CURLOPT_PROXYUSERNAME,
                      t->proxy.user.isEmpty() ? nullptr : t->proxy.user.constData());
    curl().easySetOpt(e, CURLOPT_PROXYPASSWORD,
                      t->proxy.user.isEmpty() ? nullptr : t->proxy.password.constData());
}

void HttpTransport::cancel(Id id)
{
    if (Transfer *t = m_transfers.value(id))
        release(t);
}

void HttpTransport::release(Transfer *t)
{
    m_transfers.remove(t->id);
    if (t->added) {
        curl().multiRemoveHandle(multiOf(m_multi), t->easy);
        if (--m_runningPerHost[t->hostKey] <= 0)
            m_runningPerHost.remove(t->hostKey);
        // The next one waiting goes once curl is done with this round.
        QMetaObject::invokeMethod(
            this, [this, key = t->hostKey] { startWaiting(key); }, Qt::QueuedConnection);
    } else if (auto it = m_waiting.find(t->hostKey); it != m_waiting.end()) {
        it->removeOne(t);
        if (it->isEmpty())
            m_waiting.erase(it);
    }
    curl().slistFreeAll(t->headers);
    // A handle is kept for the next exchange; a few are enough for bursts.
    if (m_idleEasy.size() < 256)
        m_idleEasy.append(t->easy);
    else
        curl().easyCleanup(t->easy);
    delete t;
}

size_t HttpTransport::writeCallback(char *data, size_t size, size_t count, void *transfer)
{
    auto *t = static_cast<Transfer *>(transfer);
    const size_t len = size * count;
    if (t->maxBytes > 0 && t->result.body.size() + qint64(len) > t->maxBytes) {
        t->tooLarge = true;
        return 0; // ends the exchange with a write error
    }
    t->result.body.append(data, qsizetype(len));
    if (t->progress)
        t->progress(t->result.body.size(), t->announced);
    return len;
}

size_t HttpTransport::headerCallback(char *data, size_t size, size_t count, void *transfer)
{
    auto *t = static_cast<Transfer *>(transfer);
    const size_t len = size * count;
    if (startsWithNoCase(data, len, "HTTP/")) {
        // A new status line (after a redirect or an interim 1xx) starts the
        // headers anew.
        t->result.setCookies.clear();
        t->result.contentType.clear();
        t->announced = -1;
        t->marks = {};
    } else if (startsWithNoCase(data, len, "proxy-authenticate:")) {
        t->marks.proxyAuthenticate = true;
    } else if (startsWithNoCase(data, len, "via:")) {
        t->marks.via = true;
    } else if (startsWithNoCase(data, len, "server:")) {
        t->marks.proxyServer = headerValue(data, len, 7).toLower().startsWith("tinyproxy");
    } else if (startsWithNoCase(data, len, "content-length:")) {
        bool ok = false;
        const qint64 n = headerValue(data, len, 15).trimmed().toLongLong(&ok);
        t->announced = ok && n >= 0 ? n : -1;
    } else if (startsWithNoCase(data, len, "set-cookie:")) {
        t->result.setCookies.append(headerValue(data, len, 11));
    } else if (startsWithNoCase(data, len, "content-type:")) {
        t->result.contentType = headerValue(data, len, 13);
    }
    return len;
}

int HttpTransport::socketCallback(void *, int fd, int what, void *self, void *)
{
    auto *transport = static_cast<HttpTransport *>(self);
    // A kept-alive connection leaves the watch while idle and comes back when
    // reused; its notifiers are kept for it (and for whatever socket gets the
    // same number later) instead of being made anew for every exchange.
    Socket *&s = transport->m_sockets[fd];
    if (!s) {
        if (what == CURL_POLL_REMOVE)
            return 0;
        s = new Socket;
        s->read = new QSocketNotifier(fd, QSocketNotifier::Read, transport);
        s->write = new QSocketNotifier(fd, QSocketNotifier::Write, transport);
        s->read->setEnabled(false);
        s->write->setEnabled(false);
        connect(s->read, &QSocketNotifier::activated, transport,
                [transport, fd] { transport->onSocketActivity(fd, CURL_CSELECT_IN); });
        connect(s->write, &QSocketNotifier::activated, transport,
                [transport, fd] { transport->onSocketActivity(fd, CURL_CSELECT_OUT); });
    }
    const bool read = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool write = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (s->read->isEnabled() != read)
        s->read->setEnabled(read);
    if (s->write->isEnabled() != write)
        s->write->setEnabled(write);
    return 0;
}

int HttpTransport::timerCallback(void *, long timeoutMs, void *self)
{
    auto *transport = static_cast<HttpTransport *>(self);
    if (timeoutMs < 0) {
        transport->m_timer->stop();
        return 0;
    }
    if (timeoutMs == 0) {
        // "At once" comes for every new exchange: one queued call serves them
        // all, cheaper than re-arming a timer among the many of the frames.
        // curl names its next deadline afterwards.
        if (!transport->m_kickQueued) {
            transport->m_kickQueued = true;
            QMetaObject::invokeMethod(transport, &HttpTransport::onKick, Qt::QueuedConnection);
        }
        return 0;
    }
    const qint64 due = transport->m_clock.elapsed() + timeoutMs;
    if (transport->m_timer->isActive() && qAbs(due - transport->m_timerDue) <= 1)
        return 0;
    transport->m_timerDue = due;
    transport->m_timer->start(int(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void HttpTransport::onKick()
{
    m_kickQueued = false;
    onTimeout();
}

void HttpTransport::onSocketActivity(int fd, int event)
{
    int running = 0;
    curl().multiSocketAction(multiOf(m_multi), fd, event, &running);
    collectFinished();
}

void HttpTransport::onTimeout()
{
    int running = 0;
    curl().multiSocketAction(multiOf(m_multi), CURL_SOCKET_TIMEOUT, 0, &running);
    collectFinished();
}

void HttpTransport::judgeProxy(Transfer *t, int curlCode)
{
    const auto code = CURLcode(curlCode);
    HttpResult &r = t->result;
    auto fault = [&](HttpResult::ProxyFault kind, HttpResult::Status status) {
        r.status = status;
        r.proxyFault = kind;
        r.proxyText = kind == HttpResult::ProxyFault::Credentials
                          ? NetworkProxy::credentialsText(!t->proxy.user.isEmpty())
                          : NetworkProxy::unreachableText(t->proxy.hostPort());
        r.body.clear();
        r.contentType.clear();
        r.setCookies.clear();
    };
    long connectCode = 0; // the proxy's answer to CONNECT (an https target)
    curl().easyGetInfo(t->easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    // Sent straight through an HTTP proxy, the proxy's refusal arrives as
    // the reply: a 407, or a 401 bearing the proxy's own marks (tinyproxy
    // answers a wrong password with "401", "Server: tinyproxy" and no Via).
    // A 401 that came from beyond the proxy reached the service, or what
    // stands before it: it is the service's reply, never "not sent".
    const bool proxysOwn401 = !t->marks.via && (t->marks.proxyAuthenticate || t->marks.proxyServer);
    const bool askedForCredentials =
        connectCode == 407 || (connectCode == 401 && !t->proxy.user.isEmpty()) ||
        (t->proxy.isHttp() && connectCode == 0 &&
         (r.httpStatus == 407 || (r.httpStatus == 401 && proxysOwn401)));
    if (askedForCredentials) {
        fault(HttpResult::ProxyFault::Credentials, HttpResult::Status::ConnectFailed);
        return;
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        // Through a proxy the only connection libcurl makes itself is the
        // one to the proxy; a service out of the proxy's reach is reported
        // otherwise (CURLE_PROXY, a CONNECT refused).
        fault(HttpResult::ProxyFault::Unreachable, HttpResult::Status::ConnectFailed);
        return;
    case CURLE_OPERATION_TIMEDOUT: {
        // A SOCKS proxy that took the connection and never finished the
        // handshake: nothing went on to the service (no transfer began).
        curl_off_t pretransferUs = 0;
        curl().easyGetInfo(t->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransferUs);
        if (!t->proxy.isHttp() && pretransferUs == 0) {
            fault(HttpResult::ProxyFault::Unreachable, HttpResult::Status::ConnectTimeout);
            return;
        }
        if (r.status == HttpResult::Status::ConnectTimeout) {
            // No address yet: not even the proxy took the connection.
            char *ip = nullptr;
            curl().easyGetInfo(t->easy, CURLINFO_PRIMARY_IP, &ip);
            if (!ip || !*ip)
                fault(HttpResult::ProxyFault::Unreachable, HttpResult::Status::ConnectTimeout);
        }
        return;
    }
    case CURLE_PROXY: {
        // The SOCKS handshake failed: the request never went on.
        long why = 0;
        curl().easyGetInfo(t->easy, CURLINFO_PROXY_ERROR, &why);
        if (why == CURLPX_NO_AUTH || why == CURLPX_USER_REJECTED)
            fault(HttpResult::ProxyFault::Credentials, HttpResult::Status::ConnectFailed);
        else
            r.status = HttpResult::Status::ConnectFailed;
        return;
    }
    default:
        // A CONNECT the proxy refused (the service out of its reach): the
        // request never went on either.
        if (connectCode != 0 && (connectCode < 200 || connectCode >= 300))
            r.status = HttpResult::Status::ConnectFailed;
        return;
    }
}

void HttpTransport::collectFinished()
{
    struct Done {
        Callback done;
        QPointer<QObject> context;
        bool hadContext;
        HttpResult result;
    };
    std::vector<Done> finished;
    int left = 0;
    while (CURLMsg *msg = curl().multiInfoRead(multiOf(m_multi), &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        Transfer *t = nullptr;
        curl().easyGetInfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        if (!t)
            continue;
        const CURLcode code = msg->data.result;
        long httpStatus = 0;
        curl().easyGetInfo(t->easy, CURLINFO_RESPONSE_CODE, &httpStatus);
        HttpResult &r = t->result;
        r.httpStatus = int(httpStatus);
        r.status = statusOf(code, t->tooLarge);
        if (code == CURLE_OPERATION_TIMEDOUT) {
            // Before the connection stood, the connect timeout struck.
            curl_off_t connectUs = 0;
            curl().easyGetInfo(t->easy, CURLINFO_CONNECT_TIME_T, &connectUs);
            r.status =
                connectUs == 0 ? HttpResult::Status::ConnectTimeout : HttpResult::Status::TimedOut;
        }
        r.resent = t->body.rewound;
        if (code != CURLE_OK)
            r.errorText = QString::fromUtf8(curl().easyStrError(code));
        if (!t->proxy.direct())
            judgeProxy(t, code);
        finished.push_back({std::move(t->done), t->context, t->hadContext, std::move(r)});
        release(t);
    }
    // Handlers run after curl is done with its bookkeeping: they may start or
    // cancel exchanges, or even run a nested event loop.
    for (Done &d : finished) {
        if (d.done && (!d.hadContext || d.context))
            d.done(d.result);
    }
}
