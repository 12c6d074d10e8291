#include "WinPopWeb.h"
#include "WebEngineSetup.h"

#include <QUrl>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

QWidget *winpopweb_create(QWidget *parent, WinPopWebEvents events)
{
    if (!parent)
        return nullptr;
    prepareWebEngine();
    auto *view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("wb1"));
    view->setFocusPolicy(Qt::NoFocus);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    QWebEnginePage *page = view->page();
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    QObject::connect(view, &QWebEngineView::loadFinished, view, [events](bool ok) {
        if (events.loaded)
            events.loaded(events.context, ok);
    });
    QObject::connect(page, &QWebEnginePage::newWindowRequested, view,
                     [events](QWebEngineNewWindowRequest &request) {
                         // Not opened here: the pop-up hands it to the browser.
                         if (events.newWindow)
                             events.newWindow(events.context,
                                              request.requestedUrl().toEncoded().constData());
                     });
    return view;
}

void winpopweb_load(QWidget *view, const char *url)
{
    if (auto *web = qobject_cast<QWebEngineView *>(view); web && url)
        web->load(QUrl(QString::fromUtf8(url), QUrl::StrictMode));
}
