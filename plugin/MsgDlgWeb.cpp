/*
 * Makes the web view for the message plug-in and loads pages into it, in that order.
 */
#include "MsgDlgWeb.h"
#include "MsgDlg.h"
#include "WebEngineSetup.h"

#include <QUrl>
#include <QWebEngineView>

QWidget *msgdlgweb_create(QWidget *)
{
    prepareWebEngine();
    // A window of its own, laid over its owner by the plug-in.
    auto *view = new QWebEngineView;
    view->setObjectName(QStringLiteral(MSGDLG_WEB_NAME));
    view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    view->setAttribute(Qt::WA_ShowWithoutActivating);
    view->setAttribute(Qt::WA_QuitOnClose, false);
    view->hide();
    return view;
}

void msgdlgweb_load(QWidget *view, const char *url)
{
    auto *web = qobject_cast<QWebEngineView *>(view);
    // qobject_cast gives null for a null pointer as well as for a widget of another type, so both
    // are ignored.
    if (!web || !url)
        return;
    web->load(QUrl(QString::fromUtf8(url), QUrl::StrictMode));
}
