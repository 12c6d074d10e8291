#include "CheckHost.h"

#include "service/HttpSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

TCheckHost::TCheckHost(const QString &hostList, QObject *parent) : QObject(parent)
{
    http = new QNetworkAccessManager(this);
    http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Empty entries ("a||b", a trailing "|") name no host and are left out.
    SLHost = hostList.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (QString &h : SLHost)
        h = h.trimmed();
    SLHost.removeAll(QString());
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_count = int(SLHost.size());
            tryHost(0);
        },
        Qt::QueuedConnection);
}

void TCheckHost::tryHost(int index)
{
    if (index >= m_count) {
        m_finished = true;
        emit finished();
        return;
    }
    SLData.clear();
    UseHost = SLHost.at(index);
    QNetworkReply *reply =
        http->get(QNetworkRequest(QUrl(QStringLiteral("http://") + UseHost + QStringLiteral("/check.txt"))));
    HttpSupport::armConnectTimeout(reply);
    HttpSupport::limitReplySize(reply, 64 * 1024);
    // A host that accepts the connection and then never answers must not hold
    // the start-up forever.
    auto *attempt = new QTimer(reply);
    attempt->setSingleShot(true);
    attempt->setTimerType(Qt::PreciseTimer);
    connect(attempt, &QTimer::timeout, reply, &QNetworkReply::abort);
    attempt->start(m_attemptMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply, index] {
        reply->deleteLater();
        const QString body = HttpSupport::replyText(reply);
        if (!body.isEmpty()) {
            static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
            SLData = body.split(lineBreak);
            if (SLData.last().isEmpty())
                SLData.removeLast();
            if (!SLData.isEmpty() && SLData.first() == QLatin1String("OK")) {
                m_finished = true;
                emit finished();
                return;
            }
        }
        tryHost(index + 1);
    });
}
