#include "WebOpen.h"

#include <QDesktopServices>

namespace {
bool (*openHook)(const QUrl &) = nullptr;
}

bool isSafeWebAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool openWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!isSafeWebAddress(url))
        return false;
    if (openHook)
        return openHook(url);
    return QDesktopServices::openUrl(url);
}

void setWebOpenHook(bool (*hook)(const QUrl &))
{
    openHook = hook;
}
