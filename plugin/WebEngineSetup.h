#pragma once

#include <QLoggingCategory>
#include <QQuickWindow>

// Set-up shared by the modules that open Qt WebEngine views (the message
// plug-in's page, the notice pop-up). Runs before the first view, while the
// engine has not started yet. Each module calls it once.
//
// The client creates no GL context (Qt::AA_ShareOpenGLContexts would cost
// every start a GL driver, see main.cpp), so the pages are drawn without GL:
// with Qt Quick's software scene graph the engine turns GPU use off and
// composites in software, and the view paints the result with the raster
// painter. Notice pages need nothing more, and a display without GL cannot
// leave them black.
//
// Qt WebEngine 6.4 also reports its GL set-up on "qt.webenginecontext" when
// it starts, reading the application's shared GL context without checking
// that there is one; the client makes none, so the report would crash it.
// Only diagnostics are logged there, so they are switched off.
inline void prepareWebEngine()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    static QLoggingCategory::CategoryFilter previous = nullptr;
    previous = QLoggingCategory::installFilter([](QLoggingCategory *category) {
        if (previous)
            previous(category);
        if (qstrcmp(category->categoryName(), "qt.webenginecontext") == 0) {
            category->setEnabled(QtDebugMsg, false);
            category->setEnabled(QtInfoMsg, false);
        }
    });
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}
