/*
 * Stateless text conversions for HTTP exchanges: reply bytes become a QString, cookies become a
 * request header, with cookiePairs parsing its text and leaving the joining to cookieHeader, and
 * plain text becomes JSON string contents.
 */
#include "HttpSupport.h"

#include <QNetworkCookie>
#include <QStringDecoder>

namespace HttpSupport {

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset=")) {
            charset = p.mid(8).trimmed();
            // A quoted "utf-8" yields utf-8; the size check keeps a lone quote from counting as
            // both ends.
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

QByteArray cookieHeader(const QList<QNetworkCookie> &cookies)
{
    QByteArray out;
    for (const QNetworkCookie &c : cookies) {
        if (!out.isEmpty())
            out += "; ";
        // Path, expiry and the other attributes are dropped, since a Cookie header carries just
        // the pairs.
        out += c.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return out;
}

QByteArray cookiePairs(const QString &setCookie)
{
    return cookieHeader(QNetworkCookie::parseCookies(setCookie.toUtf8()));
}

QString jsonEscape(const QString &value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar ch : value) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'\b':
            out += u"\\b";
            break;
        case u'\f':
            out += u"\\f";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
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
