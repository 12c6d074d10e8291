#include "MsgDlgWeb.h"
#include "MsgDlg.h"

#include <QUrl>
#include <QWebEngineView>

QWidget *msgdlgweb_create(QWidget *parent) {
    if (!parent)
        return nullptr;
    auto *view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral(MSGDLG_WEB_NAME));
    view->hide();
    return view;
}

void msgdlgweb_load(QWidget *view, const char *url) {
    auto *web = qobject_cast<QWebEngineView *>(view);
    if (!web || !url)
        return;
    web->load(QUrl(QString::fromUtf8(url), QUrl::StrictMode));
}
