#include "BackgroundRequest.h"

#include "ServiceRecords.h"
#include "ServiceClient.h"
#include "HttpSupport.h"
#include "HttpTransport.h"

#include <QTimer>
#include <QUrl>

TGetHttp *TGetHttp::Create(const QString &cmd, const QString &surl, const TPostInfo *pinfo,
                           int isleep, Mode mode, QObject *owner, Handler handler)
{
    return new TGetHttp(cmd, surl, pinfo, isleep, mode, owner, std::move(handler));
}

TGetHttp::TGetHttp(const QString &cmd, const QString &surl, const TPostInfo *pinfo, int isleep,
                   Mode mode, QObject *owner, Handler handler)
    : QObject(nullptr), APICMD(cmd), _surl(surl), _isleep(isleep), Post(mode), m_owner(owner),
      m_hadOwner(owner != nullptr), m_handler(std::move(handler))
{
    if (pinfo)
        myInfo = *pinfo;
    // The handler is in place before anything can end, so no completion is
    // ever lost; the run starts from the event loop.
    if (_isleep > 0) {
        auto *delay = new QTimer(this);
        delay->setSingleShot(true);
        delay->setTimerType(Qt::PreciseTimer);
        connect(delay, &QTimer::timeout, this, &TGetHttp::run);
        delay->start(_isleep);
    } else {
        QMetaObject::invokeMethod(this, &TGetHttp::run, Qt::QueuedConnection);
    }
}

TGetHttp::~TGetHttp()
{
    if (m_request)
        HttpTransport::instance()->cancel(m_request);
}

void TGetHttp::detach()
{
    m_handler = nullptr;
    m_owner = nullptr;
}

void TGetHttp::send(const QString &url, const QByteArray &body, const QByteArray &cookie,
                    bool sendOnce, std::function<void(const HttpResult &)> done)
{
    HttpRequest req;
    req.url = QUrl(url).toEncoded();
    req.post = Post != Mode::Get;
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

void TGetHttp::take(const HttpResult &reply)
{
    httpStatus = reply.httpStatus;
    sRtn = reply.text();
    resent = resent || reply.resent;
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

void TGetHttp::run()
{
    if (Post == Mode::Get) {
        send(_surl, {}, {}, false, [this](const HttpResult &reply) {
            take(reply);
            finish();
        });
        return;
    }
    if (Post == Mode::PostWithLogin && myInfo.cookies.isEmpty()) {
        const QString login = MembersBody(
            {{"name", myInfo.uName}, {"pwd", myInfo.uPwd}, {"Sign", QStringLiteral("0")}});
        send(myInfo.mHost + QStringLiteral("WebService.asmx/CheckLogin"), login.toUtf8(), {}, false,
             [this](const HttpResult &reply) {
                 take(reply);
                 if (!succeeded()) {
                     finish();
                     return;
                 }
                 if (!sRtn.contains(QLatin1Char('1'))) {
                     status = Status::LoginRefused;
                     finish();
                     return;
                 }
                 Cookies = reply.firstSetCookie();
                 // What the session's own HTTP client would keep and send back.
                 postMethod(HttpSupport::cookiePairs(Cookies));
             });
        return;
    }
    postMethod(myInfo.cookies.toUtf8());
}

void TGetHttp::postMethod(const QByteArray &cookieHeader)
{
    send(myInfo.mHost + QStringLiteral("WebService.asmx/") + APICMD, _surl.toUtf8(), cookieHeader,
         !CodeCmdResendSafe(APICMD), [this](const HttpResult &reply) {
             take(reply);
             finish();
         });
}

void TGetHttp::finish()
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
