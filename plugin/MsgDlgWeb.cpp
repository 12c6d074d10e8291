#include "MsgDlgWeb.h"
#include "MsgDlg.h"

#include <QLoggingCategory>
#include <QQuickWindow>
#include <QUrl>
#include <QWebEngineView>

namespace {

QLoggingCategory::CategoryFilter previousLogFilter = nullptr;

// Qt WebEngine 6.4 reports its GL set-up on this category when it starts,
// reading the application's shared GL context without checking that there
// is one; the client makes none, so the report would crash it. Only
// diagnostics are logged there.
void quietEngineContextLog(QLoggingCategory *category)
{
    if (previousLogFilter)
        previousLogFilter(category);
    if (qstrcmp(category->categoryName(), "qt.webenginecontext") == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

// Runs before the first view, while the engine has not started yet. The
// client creates no GL context (Qt::AA_ShareOpenGLContexts would cost every
// start a GL driver, see main.cpp), so the pages are drawn without GL:
// with Qt Quick's software scene graph the engine turns GPU use off and
// composites in software, and the view paints the result with the raster
// painter. Notice pages need nothing more, and a display without GL cannot
// leave them black.
void prepareEngine()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    previousLogFilter = QLoggingCategory::installFilter(quietEngineContextLog);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace

QWidget *msgdlgweb_create(QWidget *)
{
    prepareEngine();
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
    if (!web || !url)
        return;
    web->load(QUrl(QString::fromUtf8(url), QUrl::StrictMode));
}
