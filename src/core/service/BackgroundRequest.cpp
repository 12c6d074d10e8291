#include "BackgroundRequest.h"

#include "HttpSupport.h"
#include "HttpTransport.h"
#include "ServiceClient.h"
#include "ServiceRecords.h"

#include <QTimer>
#include <QUrl>

BackgroundRequest *BackgroundRequest::create(const QString &cmd, const QString &urlOrBody,
                                             const SessionInfo *session, int delayMs, Mode mode,
                                             QObject *owner, Handler handler)
{
    return new BackgroundRequest(cmd, urlOrBody, session, delayMs, mode, owner, std::move(handler));
}

BackgroundRequest::BackgroundRequest(const QString &cmd, const QString &urlOrBody,
                                     const SessionInfo *session, int delayMs, Mode mode,
                                     QObject *owner, Handler handler)
    : QObject(nullptr), method(cmd), m_urlOrBody(urlOrBody), m_delayMs(delayMs), m_mode(mode),
      m_owner(owner), m_hadOwner(owner != nullptr), m_handler(std::move(handler))
{
    if (session)
        m_session = *session;
    // The handler is in place before anything can end, so no completion is
    // ever lost; the run starts from the event loop.
    if (m_delayMs > 0) {
        auto *delay = new QTimer(this);
        delay->setSingleShot(true);
        delay->setTimerType(Qt::PreciseTimer);
        connect(delay, &QTimer::timeout, this, &BackgroundRequest::run);
        delay->start(m_delayMs);
    } else {
        QMetaObject::invokeMethod(this, &BackgroundRequest::run, Qt::QueuedConnection);
    }
}

BackgroundRequest::~BackgroundRequest()
{
    if (m_request)
        HttpTransport::instance()->cancel(m_request);
}

void BackgroundRequest::detach()
{
    m_handler = nullptr;
    m_owner = nullptr;
}

void BackgroundRequest::send(const QString &url, const QByteArray &body, const QByteArray &cookie,
                             bool sendOnce, std::function<void(const HttpResult &)> done)
{
    HttpRequest req;
    req.url = QUrl(url).toEncoded();
    req.post = m_mode != Mode::Get;
    req.body = body;
    if (req.post)
        req.contentType = QByteArrayLiteral("application/json;charset=utf-8");
    req.cookie = cookie;
    req.sendOnce = sendOnce;
    req.followRedirects = true;
    req.maxBytes = HttpSupport::MaxReplyBytes;
    req.connectTimeoutMs = HttpSupport::ConnectTimeoutMs;
    m_request = HttpTransport::instance()->start(req, this, std::move(done));
}

void BackgroundRequest::take(const HttpResult &reply)
{
    httpStatus = reply.httpStatus;
    replyText = reply.text();
    resent = resent || reply.resent;
    proxyText = reply.proxyText;
    switch (reply.status) {
    case HttpResult::Status::Ok:
        status = reply.succeeded() ? Status::Ok : Status::HttpError;
        break;
    case HttpResult::Status::ConnectFailed:
        status = Status::ConnectFailed;
        break;
    case HttpResult::Status::ConnectTimeout:
        status = Status::ConnectTimeout;
        break;
    case HttpResult::Status::TimedOut:
        status = Status::TimedOut;
        break;
    case HttpResult::Status::TooLarge:
        status = Status::TooLarge;
        break;
    case HttpResult::Status::NetworkError:
        status = Status::NetworkError;
        break;
    }
}

void BackgroundRequest::run()
{
    if (m_mode == Mode::Get) {
        send(m_urlOrBody, {}, {}, false, [this](const HttpResult &reply) {
            take(reply);
            finish();
        });
        return;
    }
    if (m_mode == Mode::PostWithLogin && m_session.cookies.isEmpty()) {
        const QString login = membersBody({{"name", m_session.userName},
                                           {"pwd", m_session.password},
                                           {"Sign", QStringLiteral("0")}});
        send(m_session.host + QStringLiteral("WebService.asmx/CheckLogin"), login.toUtf8(), {},
             false, [this](const HttpResult &reply) {
                 take(reply);
                 if (!succeeded()) {
                     finish();
                     return;
                 }
                 if (!replyText.contains(QLatin1Char('1'))) {
                     status = Status::LoginRefused;
                     finish();
                     return;
                 }
                 loginCookie = reply.firstSetCookie();
                 // What the session's own HTTP client would keep and send back.
                 postMethod(HttpSupport::cookiePairs(loginCookie));
             });
        return;
    }
    postMethod(m_session.cookies.toUtf8());
}

void BackgroundRequest::postMethod(const QByteArray &cookieHeader)
{
    send(m_session.host + QStringLiteral("WebService.asmx/") + method, m_urlOrBody.toUtf8(),
         cookieHeader, !isResendSafe(method), [this](const HttpResult &reply) {
             take(reply);
             finish();
         });
}

void BackgroundRequest::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_request = 0;
    Handler handler = std::move(m_handler);
    m_handler = nullptr;
    const bool ownerAlive = !m_hadOwner || m_owner;
    if (handler && ownerAlive)
        handler(this);
    deleteLater();
}
