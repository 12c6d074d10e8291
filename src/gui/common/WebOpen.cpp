#include "WebOpen.h"

#include <QDesktopServices>

namespace {
bool (*openHook)(const QUrl &) = nullptr;
}

bool IsSafeWebAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool OpenWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!IsSafeWebAddress(url))
        return false;
    if (openHook)
        return openHook(url);
    return QDesktopServices::openUrl(url);
}

void SetWebOpenHook(bool (*hook)(const QUrl &))
{
    openHook = hook;
}
