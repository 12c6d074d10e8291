#include "HttpSupport.h"

#include <QNetworkCookie>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>

namespace HttpSupport {

void armConnectTimeout(QNetworkReply *reply, int ms)
{
    auto *timer = new QTimer(reply);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    timer->setInterval(ms);
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, timer,
                     qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::requestSent, timer, &QTimer::stop);
    QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
}

void limitReplySize(QNetworkReply *reply, qint64 limit)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit] {
        bool ok = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && declared > limit)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, limit](qint64 received, qint64) {
                         if (received > limit)
                             reply->abort();
                     });
}

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset=")) {
            // Skips the 8 characters of "charset=" and then one pair of quotes: text/html;
            // charset="gbk" gives gbk. If the parameter is repeated, the last one wins.
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

QString replyText(QNetworkReply *reply)
{
    // Redirects are not followed, so a 3xx is as much a failure as a 4xx.
    if (reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 300)
        return {};
    const QByteArray body = reply->readAll();
    return decodeBody(body, reply->rawHeader("Content-Type"));
}

QString firstSetCookie(QNetworkReply *reply)
{
    // Qt joins repeated Set-Cookie headers with line breaks.
    const QByteArray all = reply->rawHeader("Set-Cookie");
    return QString::fromUtf8(all.split('\n').value(0)).trimmed();
}

QByteArray cookiePairs(const QString &setCookie)
{
    QByteArray out;
    for (const QNetworkCookie &c : QNetworkCookie::parseCookies(setCookie.toUtf8())) {
        if (!out.isEmpty())
            out += "; ";
        out += c.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return out;
}

QString jsonEscape(const QString &value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar ch : value) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"': out += u"\\\""; break;
        case u'\\': out += u"\\\\"; break;
        case u'\b': out += u"\\b"; break;
        case u'\f': out += u"\\f"; break;
        case u'\n': out += u"\\n"; break;
        case u'\r': out += u"\\r"; break;
        case u'\t': out += u"\\t"; break;
        default:
            if (c < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    return out;
}

} // namespace HttpSupport
