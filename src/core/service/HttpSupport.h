#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QString>

namespace HttpSupport {

// How long a TCP connect may take before the exchange is given up.
constexpr int ConnectTimeoutMs = 5000;

// Largest reply body any exchange of the client accepts. The biggest real
// reply (a 200-row project page) is far below this; anything larger is a
// broken or hostile server and is treated as a failed exchange.
constexpr qint64 MaxReplyBytes = 8 * 1024 * 1024;

// Decodes a reply body in the charset its Content-Type declares (UTF-8 when
// none is declared or the charset is unknown).
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

// "name=value" pairs of the cookies, joined by "; ": a Cookie header.
QByteArray cookieHeader(const QList<QNetworkCookie> &cookies);

// "name=value" pairs of a Set-Cookie text, joined by "; ", as a browser would
// send them back in a Cookie header.
QByteArray cookiePairs(const QString &setCookie);

// Escapes `value` as the contents of a JSON string (without the quotes).
QString jsonEscape(const QString &value);

} // namespace HttpSupport
