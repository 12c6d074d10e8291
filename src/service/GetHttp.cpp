#include "GetHttp.h"

#include "CodeRecords.h"
#include "HttpSupport.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
QPointer<QNetworkAccessManager> &managerSlot()
{
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}
} // namespace

void TGetHttp::setNetworkManager(QNetworkAccessManager *manager) { managerSlot() = manager; }

QNetworkAccessManager *TGetHttp::networkManager()
{
    auto &slot = managerSlot();
    if (!slot) {
        // Lives as long as the application.
        slot = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return slot;
}

TGetHttp *TGetHttp::Create(const QString &cmd, const QString &surl, const TPostInfo *pinfo,
                           int isleep, int isPost, QObject *owner, Handler handler)
{
    return new TGetHttp(cmd, surl, pinfo, isleep, isPost, owner, std::move(handler));
}

TGetHttp::TGetHttp(const QString &cmd, const QString &surl, const TPostInfo *pinfo, int isleep,
                   int isPost, QObject *owner, Handler handler)
    : QObject(nullptr), APICMD(cmd), _surl(surl), _isleep(isleep), Post(isPost),
      m_owner(owner), m_hadOwner(owner != nullptr), m_handler(std::move(handler))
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

void TGetHttp::detach()
{
    m_handler = nullptr;
    m_owner = nullptr;
}

QNetworkReply *TGetHttp::send(const QString &url, const QByteArray &body, const QByteArray &cookie)
{
    QNetworkRequest req{QUrl(url)};
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!cookie.isEmpty())
        req.setRawHeader("Cookie", cookie);
    QNetworkReply *reply;
    if (Post <= 0) {
        reply = networkManager()->get(req);
    } else {
        req.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/json;charset=utf-8"));
        reply = networkManager()->post(req, body);
    }
    reply->setParent(this);
    HttpSupport::armConnectTimeout(reply);
    HttpSupport::limitReplySize(reply);
    return reply;
}

void TGetHttp::run()
{
    if (Post <= 0) {
        QNetworkReply *reply = send(_surl, {}, {});
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            sRtn = HttpSupport::replyText(reply);
            reply->deleteLater();
            finish();
        });
        return;
    }
    if (Post == 2 && myInfo.cookies.isEmpty()) {
        const QString login = MembersBody(
            {{"name", myInfo.uName}, {"pwd", myInfo.uPwd}, {"Sign", QStringLiteral("0")}});
        QNetworkReply *reply = send(myInfo.mHost + QStringLiteral("WebService.asmx/CheckLogin"),
                                    login.toUtf8(), {});
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            const bool failed = reply->error() != QNetworkReply::NoError;
            sRtn = HttpSupport::replyText(reply);
            if (failed || !sRtn.contains(QLatin1Char('1'))) {
                finish();
                return;
            }
            Cookies = HttpSupport::firstSetCookie(reply);
            // What the session's own HTTP client would keep and send back.
            postMethod(HttpSupport::cookiePairs(Cookies));
        });
        return;
    }
    postMethod(myInfo.cookies.toUtf8());
}

void TGetHttp::postMethod(const QByteArray &cookieHeader)
{
    QNetworkReply *reply = send(myInfo.mHost + QStringLiteral("WebService.asmx/") + APICMD,
                                _surl.toUtf8(), cookieHeader);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() == QNetworkReply::NoError)
            sRtn = HttpSupport::replyText(reply);
        finish();
    });
}

void TGetHttp::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    Handler handler = std::move(m_handler);
    m_handler = nullptr;
    const bool ownerAlive = !m_hadOwner || m_owner;
    if (handler && ownerAlive)
        handler(this);
    deleteLater();
}
