#pragma once

#include <QNetworkCookieJar>

// The cookies of one service. Its hosts share one session store, so the
// session is the service's, not a host's: a cookie set by any of its hosts
// goes with the requests to whichever host is in use, whatever its name.
class ServiceCookieJar : public QNetworkCookieJar {
    Q_OBJECT
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override;

private:
    // Every host of the service under one name; scheme and path stay.
    static QUrl serviceUrl(const QUrl &url);
};
