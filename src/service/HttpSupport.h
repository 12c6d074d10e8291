#pragma once

#include <QByteArray>
#include <QString>

class QNetworkReply;

namespace HttpSupport {

// How long a TCP connect may take before the exchange is given up.
constexpr int ConnectTimeoutMs = 5000;

// Largest reply body any exchange of the client accepts. The biggest real
// reply (a 200-row project page) is far below this; anything larger is a
// broken or hostile server and is treated as a failed exchange.
constexpr qint64 MaxReplyBytes = 8 * 1024 * 1024;

// Aborts `reply` when its socket has been connecting for `ms` milliseconds
// without the request having gone out. A reused keep-alive connection never
// starts connecting, so it is never timed.
void armConnectTimeout(QNetworkReply *reply, int ms = ConnectTimeoutMs);

// Aborts `reply` once its body grows past `limit` bytes.
void limitReplySize(QNetworkReply *reply, qint64 limit = MaxReplyBytes);

// Decodes a reply body in the charset its Content-Type declares (UTF-8 when
// none is declared or the charset is unknown).
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

// The reply's body as text, or an empty text when the exchange failed
// (network error, HTTP error status, aborted).
QString replyText(QNetworkReply *reply);

// The first "Set-Cookie" header of the reply, unchanged (attributes included).
QString firstSetCookie(QNetworkReply *reply);

// "name=value" pairs of a Set-Cookie text, joined by "; ", as a browser would
// send them back in a Cookie header.
QByteArray cookiePairs(const QString &setCookie);

// Escapes `value` as the contents of a JSON string (without the quotes).
QString jsonEscape(const QString &value);

} // namespace HttpSupport
