#include "GetHttp.h"

#include "CodeRecords.h"
#include "CodeUntil.h"
#include "HttpSupport.h"
#include "HttpTransport.h"

#include <QTimer>
#include <QUrl>

TGetHttp *TGetHttp::Create(const QString &cmd, const QString &surl, const TPostInfo *pinfo,
                           int isleep, int isPost, QObject *owner, Handler handler) {
    return new TGetHttp(cmd, surl, pinfo, isleep, isPost, owner, std::move(handler));
}

TGetHttp::TGetHttp(const QString &cmd, const QString &surl, const TPostInfo *pinfo, int isleep,
                   int isPost, QObject *owner, Handler handler)
    : QObject(nullptr), APICMD(cmd), _surl(surl), _isleep(isleep), Post(isPost), m_owner(owner),
      m_hadOwner(owner != nullptr), m_handler(std::move(handler)) {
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

TGetHttp::~TGetHttp() {
    if (m_request)
        HttpTransport::instance()->cancel(m_request);
}

void TGetHttp::detach() {
    m_handler = nullptr;
    m_owner = nullptr;
}

void TGetHttp::send(const QString &url, const QByteArray &body, const QByteArray &cookie,
                    bool sendOnce, std::function<void(const HttpResult &)> done) {
    HttpRequest req;
    req.url = QUrl(url).toEncoded();
    req.post = Post > 0;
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

void TGetHttp::run() {
    if (Post <= 0) {
        send(_surl, {}, {}, false, [this](const HttpResult &reply) {
            sRtn = reply.text();
            finish();
        });
        return;
    }
    if (Post == 2 && myInfo.cookies.isEmpty()) {
        const QString login = MembersBody(
            {{"name", myInfo.uName}, {"pwd", myInfo.uPwd}, {"Sign", QStringLiteral("0")}});
        send(myInfo.mHost + QStringLiteral("WebService.asmx/CheckLogin"), login.toUtf8(), {}, false,
             [this](const HttpResult &reply) {
                 sRtn = reply.text();
                 if (!reply.succeeded() || !sRtn.contains(QLatin1Char('1'))) {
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

void TGetHttp::postMethod(const QByteArray &cookieHeader) {
    send(myInfo.mHost + QStringLiteral("WebService.asmx/") + APICMD, _surl.toUtf8(), cookieHeader,
         !CodeCmdResendSafe(APICMD), [this](const HttpResult &reply) {
             sRtn = reply.text();
             finish();
         });
}

void TGetHttp::finish() {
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
