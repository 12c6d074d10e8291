#include "NoticePopup.h"

#include "gui/common/WebOpen.h"
#include "NoticePopupWeb.h"
#include "core/settings/AppPaths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QScreen>

namespace {

QPointer<Tfmwinpop> current;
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
        dirs << AddSlash(moduleDirOverride);
    dirs << GetAppPath() << AddSlash(QCoreApplication::applicationDirPath());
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

void Tfmwinpop::setWebModuleDir(const QString &dir)
{
    moduleDirOverride = dir;
}

Tfmwinpop::Tfmwinpop(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmwinpop"));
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

Tfmwinpop::~Tfmwinpop()
{
    if (current == this)
        current = nullptr;
}

void Tfmwinpop::navigate(const QString &url)
{
    const WebModule &module = webModule();
    if (!wb1 && module.create) {
        WinPopWebEvents events;
        events.context = this;
        events.loaded = [](void *self, bool ok) {
            static_cast<Tfmwinpop *>(self)->onDocumentComplete(ok);
        };
        events.newWindow = [](void *self, const char *address) {
            static_cast<Tfmwinpop *>(self)->onNewWindow(
                QUrl(QString::fromUtf8(address), QUrl::StrictMode));
        };
        wb1 = module.create(this, events);
        if (wb1)
            wb1->setGeometry(rect());
    }
    m_previousActive = QApplication::activeWindow();
    show();
    if (!wb1) {
        // No web engine here: nothing can be shown, so the pop-up goes.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    module.load(wb1, url.toUtf8().constData());
}

void Tfmwinpop::onDocumentComplete(bool ok)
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
    PlaceAboveTray();
}

void Tfmwinpop::PlaceAboveTray()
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

void Tfmwinpop::onNewWindow(const QUrl &url)
{
    OpenWebAddress(url.toString(QUrl::FullyEncoded));
}

void Tfmwinpop::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // A window manager (or platform) that activates it all the same: the
    // keyboard goes straight back to where the user was typing.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && m_previousActive &&
        m_previousActive != this && m_previousActive->isVisible())
        m_previousActive->activateWindow();
}

void Tfmwinpop::closeEvent(QCloseEvent *e)
{
    QWidget::closeEvent(e);
    if (current == this)
        current = nullptr;
    emit closed();
}

Tfmwinpop *ShowWinPop(const QString &url)
{
    auto *pop = new Tfmwinpop;
    current = pop;
    pop->navigate(url);
    return pop;
}

Tfmwinpop *currentWinPop()
{
    return current;
}

void closeWinPops()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *pop = qobject_cast<Tfmwinpop *>(w))
            pop->close();
}
