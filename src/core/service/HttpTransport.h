#pragma once

#include "NetworkProxy.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QTimer;

// One HTTP exchange as the client asks for it.
struct HttpRequest {
    QByteArray url;
    bool post = false;
    QByteArray body;        // POST body, sent as it is
    QByteArray contentType; // of the POST body; none when empty
    QByteArray cookie;      // sent as the "Cookie" header; none when empty
    // Methods that rent, release, send or move money must never reach the
    // service twice. HTTP clients resend a request whose reused keep-alive
    // connection died before the reply; such a request therefore goes out on
    // a connection of its own, which is never resent.
    bool sendOnce = false;
    // http and https targets only; never for a send-once request: a followed
    // request loses the fresh-connection rule, and 307/308 send the body again.
    bool followRedirects = false;
    qint64 maxBytes = 8 * 1024 * 1024;
    int connectTimeoutMs = 5000;
    // Whole exchange, queueing included; 0: no limit; -1: the transport's default.
    int transferTimeoutMs = -1;
    // Called as the body arrives, with the bytes so far and the size the
    // server announced (-1 when it announced none). It runs inside the
    // transport: it must not start or cancel exchanges.
    std::function<void(qint64 received, qint64 total)> progress;
};

// How an exchange ended.
struct HttpResult {
    enum class Status {
        Ok,             // a whole reply arrived (any HTTP status)
        ConnectFailed,  // refused, unreachable, name not resolved
        ConnectTimeout, // no connection within the connect timeout
        TimedOut,       // the transfer time limit ran out
        TooLarge,       // the body grew past the request's limit
        NetworkError,   // the connection broke, a malformed reply...
    };
    Status status = Status::NetworkError;
    int httpStatus = 0;
    QByteArray body;
    QByteArray contentType;
    QList<QByteArray> setCookies; // every "Set-Cookie" value, in order
    QString errorText;            // for logs; never shown as the service's text
    // The proxy, not the service, ended the exchange before the request
    // went on: status is then ConnectFailed or ConnectTimeout.
    enum class ProxyFault {
        None,
        Unreachable, // refused, not resolved or no connection in time
        Credentials, // asked for a user name and password, or refused the ones sent
    };
    ProxyFault proxyFault = ProxyFault::None;
    QString proxyText; // what the user is told of a proxy fault; empty without one
    // The request went out more than once: its kept-alive connection died
    // after it had been sent and it was sent again on a fresh one (or a 307
    // or 308 was followed). The service may have carried out the first as
    // well: a poll then may have taken an SMS whose reply was lost. Never set
    // for a send-once request, which is not sent again.
    bool resent = false;

    // A whole reply with a 2xx status (redirects not followed count as failures).
    bool succeeded() const { return status == Status::Ok && httpStatus >= 200 && httpStatus < 300; }
    // The body as text in its declared charset; empty unless succeeded().
    QString text() const;
    // The first Set-Cookie value, attributes included; empty when none.
    QString firstSetCookie() const
    {
        return setCookies.isEmpty() ? QString() : QString::fromUtf8(setCookies.first());
    }
};

// Every HTTP exchange of the client goes through this one transport: libcurl's
// multi interface driven by the Qt event loop of the thread that owns it (the
// main thread), so completions run there without any thread hand-over and
// requests to one host share a pool of keep-alive connections.
//
// Unlike QNetworkAccessManager (at most six connections per host in Qt 6.4),
// each request goes out when it is started, up to `maxPerHost()` connections
// to one host; only requests beyond that wait, and no request waits for ever
// (transfer time limit).
class HttpTransport : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const HttpResult &)>;
    using Id = quint64;

    // The process-wide transport, created on first use in the calling thread.
    static HttpTransport *instance();
    // Why no exchange can be made at all (libcurl missing or older than the
    // build needs), in words for the user; empty when the transport works.
    // Opens libcurl when it is not open yet.
    static QString unavailableReason();

    explicit HttpTransport(QObject *parent = nullptr);
    ~HttpTransport() override;

    // Starts `request`. `done` runs once, from the event loop, when it has
    // ended, unless `context` is gone by then or the exchange was cancelled.
    // A URL that is not absolute http or https is refused without any
    // exchange: `done` gets ConnectFailed.
    Id start(const HttpRequest &request, QObject *context, Callback done);
    // Drops an exchange: its callback never runs. Unknown ids are ignored.
    void cancel(Id id);
    int runningCount() const { return int(m_transfers.size()); }

    static constexpr int DefaultMaxPerHost = 64;
    static constexpr int DefaultTransferTimeoutMs = 30000;
    // How long an exchange waits for the desktop's proxy setting (a PAC
    // script to fetch) before it goes straight.
    static constexpr int DesktopAnswerMs = 5000;
    void setMaxPerHost(int connections);
    int maxPerHost() const { return m_maxPerHost; }
    void setTransferTimeoutMs(int ms) { m_transferTimeoutMs = ms; }
    int transferTimeoutMs() const { return m_transferTimeoutMs; }
    // The proxy every exchange started from now on goes through (see
    // NetworkProxy::routeFor); exchanges under way keep theirs.
    void setProxy(const ProxySettings &proxy);
    const ProxySettings &proxy() const { return m_proxy; }

private:
    struct Transfer;
    struct Socket;
    static int socketCallback(void *easy, int fd, int what, void *self, void *socketData);
    static int timerCallback(void *multi, long timeoutMs, void *self);
    static size_t writeCallback(char *data, size_t size, size_t count, void *transfer);
    static size_t headerCallback(char *data, size_t size, size_t count, void *transfer);
    // Ends an exchange that never started, from the event loop.
    Id failLater(HttpResult::Status status, const QString &why, QObject *context, Callback done);
    Id failLater(const HttpResult &failed, QObject *context, Callback done);
    void onSocketActivity(int fd, int event);
    void onTimeout();
    void onKick();
    bool ensureMulti();
    void collectFinished();
    void applyProxy(Transfer *t, ProxyRoute route);
    // The route under the desktop's setting, asked off this thread.
    void askDesktop(Transfer *t, const QUrl &target);
    // Hands `t` to curl, or queues it behind the others to its host.
    void enqueue(Transfer *t);
    void addToMulti(Transfer *t);
    void startWaiting(const QString &hostKey);
    void expireWaiting(Id id);
    // How an exchange through a proxy ended: the proxy's own failures
    // become proxy faults.
    void judgeProxy(Transfer *t, int curlCode);
    void release(Transfer *t);

    void *m_multi = nullptr;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_clock;
    qint64 m_timerDue = 0; // m_clock time the timer is set for
    bool m_kickQueued = false;
    QHash<int, Socket *> m_sockets; // by descriptor
    QHash<Id, Transfer *> m_transfers;
    QList<void *> m_idleEasy; // easy handles kept for reuse
    Id m_nextId = 1;
    int m_maxPerHost = DefaultMaxPerHost;
    int m_transferTimeoutMs = DefaultTransferTimeoutMs;
    ProxySettings m_proxy;
    QHash<QString, int> m_runningPerHost;        // by Transfer::hostKey
    QHash<QString, QList<Transfer *>> m_waiting; // beyond the cap, in order
};
