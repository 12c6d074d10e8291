#include "HostCheck.h"

#include "core/service/HttpTransport.h"

#include <QRegularExpression>
#include <QUrl>

HostCheck::HostCheck(const QString &hostList, QObject *parent, Start when) : QObject(parent)
{
    // Empty entries ("a||b", a trailing "|") name no host and are left out.
    candidates = hostList.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (QString &h : candidates)
        h = h.trimmed();
    candidates.removeAll(QString());
    if (when == Start::Now)
        start();
}

void HostCheck::start()
{
    if (m_started)
        return;
    m_started = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_count = int(candidates.size());
            tryHost(0);
        },
        Qt::QueuedConnection);
}

void HostCheck::tryHost(int index)
{
    if (index >= m_count) {
        m_finished = true;
        emit finished();
        return;
    }
    replyLines.clear();
    host = candidates.at(index);
    HttpRequest req;
    req.url = QUrl(QStringLiteral("http://") + host + QStringLiteral("/check.txt")).toEncoded();
    req.maxBytes = 64 * 1024;
    // A host that accepts the connection and then never answers must not hold
    // the start-up forever.
    req.transferTimeoutMs = m_attemptMs;
    HttpTransport::instance()->start(req, this, [this, index](const HttpResult &reply) {
        const QString body = reply.text();
        if (!body.isEmpty()) {
            static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
            replyLines = body.split(lineBreak);
            if (replyLines.last().isEmpty())
                replyLines.removeLast();
            if (!replyLines.isEmpty() && replyLines.first() == QLatin1String("OK")) {
                m_finished = true;
                emit finished();
                return;
            }
        }
        tryHost(index + 1);
    });
}
