#include "ServiceCookieJar.h"

#include <QNetworkCookie>
#include <QUrl>

QUrl ServiceCookieJar::serviceUrl(const QUrl &url)
{
    QUrl out = url;
    out.setHost(QStringLiteral("service.invalid"));
    out.setPort(-1);
    return out;
}

QList<QNetworkCookie> ServiceCookieJar::cookiesForUrl(const QUrl &url) const
{
    return QNetworkCookieJar::cookiesForUrl(serviceUrl(url));
}

bool ServiceCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url)
{
    // A Domain attribute names one host of the service; the cookie is kept
    // for all of them.
    QList<QNetworkCookie> forService = cookies;
    for (QNetworkCookie &c : forService)
        c.setDomain(QString());
    return QNetworkCookieJar::setCookiesFromUrl(forService, serviceUrl(url));
}
