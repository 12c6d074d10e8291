#include "HostCheck.h"

#include "core/service/HttpTransport.h"

#include <QRegularExpression>
#include <QUrl>

TCheckHost::TCheckHost(const QString &hostList, QObject *parent, Start when) : QObject(parent)
{
    // Empty entries ("a||b", a trailing "|") name no host and are left out.
    SLHost = hostList.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (QString &h : SLHost)
        h = h.trimmed();
    SLHost.removeAll(QString());
    if (when == Start::Now)
        start();
}

void TCheckHost::start()
{
    if (m_started)
        return;
    m_started = true;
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
    HttpRequest req;
    req.url = QUrl(QStringLiteral("http://") + UseHost + QStringLiteral("/check.txt")).toEncoded();
    req.maxBytes = 64 * 1024;
    // A host that accepts the connection and then never answers must not hold
    // the start-up forever.
    req.transferTimeoutMs = m_attemptMs;
    HttpTransport::instance()->start(req, this, [this, index](const HttpResult &reply) {
        const QString body = reply.text();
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
