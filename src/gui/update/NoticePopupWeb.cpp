#include "NoticePopupWeb.h"
#include "WebEngineSetup.h"

#include <QUrl>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// The pop-up has no address bar and stays on top: it shows pages of the host
// its notice came from and nothing else. Another host, a redirect there or
// another scheme is refused in place; links for a new window go to the
// browser (the pop-up checks them) only when the user clicked.
class NoticePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    void setHome(const QUrl &url) { m_home = url; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // Empty frames a page makes for itself show nothing from elsewhere.
        if (!isMainFrame && url.scheme() == QLatin1String("about"))
            return true;
        return isHomeHost(url);
    }

private:
    bool isHomeHost(const QUrl &url) const
    {
        const QString scheme = url.scheme().toLower();
        return m_home.isValid() &&
               (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
               scheme == m_home.scheme().toLower() &&
               url.host().compare(m_home.host(), Qt::CaseInsensitive) == 0 &&
               url.port(scheme == QLatin1String("https") ? 443 : 80) ==
                   m_home.port(scheme == QLatin1String("https") ? 443 : 80);
    }

    QUrl m_home;
};

} // namespace

QWidget *winpopweb_create(QWidget *parent, NoticePopupWebEvents events)
{
    if (!parent)
        return nullptr;
    prepareWebEngine();
    auto *view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("webView"));
    view->setFocusPolicy(Qt::NoFocus);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    auto *page = new NoticePage(view);
    view->setPage(page);
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // No window without a click, and no scheme handed to the desktop.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    QObject::connect(view, &QWebEngineView::loadFinished, view, [events](bool ok) {
        if (events.loaded)
            events.loaded(events.context, ok);
    });
    QObject::connect(page, &QWebEnginePage::newWindowRequested, view,
                     [events](QWebEngineNewWindowRequest &request) {
                         // Not opened here: the pop-up hands it to the browser,
                         // and only what the user asked for.
                         if (events.newWindow && request.isUserInitiated())
                             events.newWindow(events.context,
                                              request.requestedUrl().toEncoded().constData());
                     });
    return view;
}

void winpopweb_load(QWidget *view, const char *url)
{
    auto *web = qobject_cast<QWebEngineView *>(view);
    if (!web || !url)
        return;
    const QUrl address(QString::fromUtf8(url), QUrl::StrictMode);
    if (auto *page = dynamic_cast<NoticePage *>(web->page()))
        page->setHome(address);
    web->load(address);
}
