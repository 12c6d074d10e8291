#include "NoticePopup.h"

#include "NoticePopupWeb.h"
#include "core/settings/AppPaths.h"
#include "gui/common/WebOpen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QScreen>

namespace {

QPointer<NoticePopup> current;
QString moduleDirOverride;

using CreateFn = decltype(&winpopweb_create);
using LoadFn = decltype(&winpopweb_load);

struct WebModule {
    CreateFn create = nullptr;
    LoadFn load = nullptr;
};

// Opened on the first pop-up and kept until the process ends.
const WebModule &webModule()
{
    static WebModule module;
    static bool tried = false;
    if (tried)
        return module;
    tried = true;
    QStringList dirs;
    if (!moduleDirOverride.isEmpty())
        dirs << withTrailingSlash(moduleDirOverride);
    dirs << appDirectory() << withTrailingSlash(QCoreApplication::applicationDirPath());
    for (const QString &dir : std::as_const(dirs)) {
        const QString file = dir + QStringLiteral("libWinPopWeb.so");
        if (!QFile::exists(file))
            continue;
        auto *lib = new QLibrary(file);
        if (!lib->load()) {
            delete lib;
            continue;
        }
        module.create = reinterpret_cast<CreateFn>(lib->resolve("winpopweb_create"));
        module.load = reinterpret_cast<LoadFn>(lib->resolve("winpopweb_load"));
        if (module.create && module.load)
            break;
        module = {};
    }
    return module;
}

} // namespace

void NoticePopup::setWebModuleDir(const QString &dir)
{
    moduleDirOverride = dir;
}

NoticePopup::NoticePopup(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("noticePopup"));
    setWindowTitle(QString());
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(396, 227);
    // A pop-up has no owner; it goes before the application, so its web
    // page never outlives the web engine's profile.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QObject::deleteLater);
    // Off screen until the page has loaded, so a slow page shows nothing.
    move(-1000, 0);
}

NoticePopup::~NoticePopup()
{
    if (current == this)
        current = nullptr;
}

void NoticePopup::navigate(const QString &url)
{
    const WebModule &module = webModule();
    if (!m_webView && module.create) {
        NoticePopupWebEvents events;
        events.context = this;
        events.loaded = [](void *self, bool ok) {
            static_cast<NoticePopup *>(self)->onDocumentComplete(ok);
        };
        events.newWindow = [](void *self, const char *address) {
            static_cast<NoticePopup *>(self)->onNewWindow(
                QUrl(QString::fromUtf8(address), QUrl::StrictMode));
        };
        m_webView = module.create(this, events);
        if (m_webView)
            m_webView->setGeometry(rect());
    }
    m_previousActive = QApplication::activeWindow();
    show();
    if (!m_webView) {
        // No web engine here: nothing can be shown, so the pop-up goes.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    module.load(m_webView, url.toUtf8().constData());
}

void NoticePopup::onDocumentComplete(bool ok)
{
    if (!ok) {
        hide();
        close();
        return;
    }
    // Pages with frames complete more than once: placed the first time only.
    if (m_placed)
        return;
    m_placed = true;
    placeAboveTray();
}

void NoticePopup::placeAboveTray()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    const QPoint frameOffset = pos() - frame.topLeft();
    move(QPoint(area.right() + 1 - frame.width(), area.bottom() + 1 - frame.height()) +
         frameOffset);
}

void NoticePopup::onNewWindow(const QUrl &url)
{
    openWebAddress(url.toString(QUrl::FullyEncoded));
}

void NoticePopup::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // A window manager (or platform) that activates it all the same: the
    // keyboard goes straight back to where the user was typing.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && m_previousActive &&
        m_previousActive != this && m_previousActive->isVisible())
        m_previousActive->activateWindow();
}

void NoticePopup::closeEvent(QCloseEvent *e)
{
    QWidget::closeEvent(e);
    if (current == this)
        current = nullptr;
    emit closed();
}

NoticePopup *showNoticePopup(const QString &url)
{
    auto *pop = new NoticePopup;
    current = pop;
    pop->navigate(url);
    return pop;
}

NoticePopup *currentNoticePopup()
{
    return current;
}

void closeNoticePopups()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *pop = qobject_cast<NoticePopup *>(w))
            pop->close();
}
