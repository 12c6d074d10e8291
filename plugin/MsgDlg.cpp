#include "MsgDlg.h"
#include "MsgDlgWeb.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibrary>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>
#include <QWindow>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr int NoticeMinMs = 1200;
constexpr int NoticePerCharMs = 50;
constexpr int NoticeMaxMs = 10000;
constexpr int NoticeFadeMs = 400;
constexpr int NoticeTextWidth = 420;

// The plug-in draws widgets, so it needs the client's QApplication; a call
// from a program without one (or from another thread) does nothing.
bool haveGui()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    return app && app->thread() == QThread::currentThread();
}

QString textOf(const char *s)
{
    return s ? QString::fromLocal8Bit(s) : QString();
}

// Keeps a rectangle of the given size inside area.
QPoint clampInto(QPoint topLeft, QSize size, const QRect &area)
{
    const int x = std::clamp(topLeft.x(), area.left(),
                             std::max(area.left(), area.right() - size.width() + 1));
    const int y = std::clamp(topLeft.y(), area.top(),
                             std::max(area.top(), area.bottom() - size.height() + 1));
    return {x, y};
}

QRect screenArea(const QWidget *near)
{
    QScreen *screen = near ? near->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Common setup of the plug-in's own top-level windows: frameless, above
// everything, never taking the focus and never ending the application.
void setupFloating(QWidget *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setAttribute(Qt::WA_QuitOnClose, false);
}

// Clips the window to its painted shape as well, so that without a
// compositor the transparent corners are not drawn black.
void maskTo(QWidget *w, const QPainterPath &shape)
{
    w->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

QLabel *addTextLabel(QWidget *w, const QString &text, const QMargins &margins)
{
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(margins);
    auto *label = new QLabel(w);
    label->setObjectName(QStringLiteral("text"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setText(text);
    // A word-wrapped label has no natural width; give it the width the text
    // needs, up to a comfortable line length.
    const QRect r = label->fontMetrics().boundingRect(QRect(0, 0, NoticeTextWidth, 100000),
                                                      Qt::TextWordWrap | Qt::AlignCenter, text);
    label->setFixedSize(r.size() + QSize(2, 2));
    layout->addWidget(label);
    return label;
}

// ---- notice -------------------------------------------------------------

// Fades by drawing itself more transparent rather than through the window's
// opacity, which several platforms (Wayland among them) do not offer.
class Notice : public QWidget {
public:
    explicit Notice(const QString &text)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setupFloating(this, MSGDLG_INFO_NAME);
        m_label = addTextLabel(this, text, QMargins(20, 14, 20, 14));
        setFade(1.0);
        adjustSize();
    }

    void setFade(qreal fade)
    {
        m_fade = fade;
        QPalette pal = m_label->palette();
        pal.setColor(QPalette::WindowText, QColor(255, 255, 255, int(255 * fade)));
        m_label->setPalette(pal);
        update();
    }

    void fadeOut()
    {
        auto *fade = new QVariantAnimation(this);
        fade->setDuration(NoticeFadeMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { setFade(v.toReal()); });
        connect(fade, &QVariantAnimation::finished, this, &QWidget::close);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(36, 36, 36, int(230 * m_fade)));
        p.drawPath(shape());
    }
    void resizeEvent(QResizeEvent *) override { maskTo(this, shape()); }
    void mousePressEvent(QMouseEvent *) override { close(); }

private:
    QPainterPath shape() const
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        return path;
    }

    QLabel *m_label = nullptr;
    qreal m_fade = 1.0;
};

QPointer<Notice> currentNotice;

// ---- guide tip ----------------------------------------------------------

class GuideTip : public QWidget {
public:
    GuideTip(QWidget *target, const QString &text)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          m_target(target)
    {
        setupFloating(this, MSGDLG_GUIDE_NAME);
        // Room for the arrow on both sides; only one is drawn.
        QLabel *label =
            addTextLabel(this, text, QMargins(10, 6 + ArrowHeight, 10, 6 + ArrowHeight));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(pal);
        adjustSize();
        m_target->installEventFilter(this);
        m_target->window()->installEventFilter(this);
        connect(m_target, &QObject::destroyed, this, &QWidget::close);
        place();
    }

protected:
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        if (m_target) {
            switch (e->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                place();
                break;
            case QEvent::Hide:
                if (obj == m_target || obj == m_target->window())
                    close();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(obj, e);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(118, 118, 118));
        p.setBrush(QColor(255, 255, 225));
        p.drawPath(shape());
    }

private:
    static constexpr int ArrowHeight = 8;

    // The bubble with its arrow on the side of the control.
    QPainterPath shape() const
    {
        const QRectF body =
            QRectF(rect()).adjusted(0.5, ArrowHeight + 0.5, -0.5, -ArrowHeight - 0.5);
        QPainterPath path;
        path.addRoundedRect(body, 5, 5);
        QPainterPath arrow;
        const qreal x = m_tip.x();
        if (m_below) {
            arrow.moveTo(x, 0.5);
            arrow.lineTo(x - ArrowHeight, body.top() + 1);
            arrow.lineTo(x + ArrowHeight, body.top() + 1);
        } else {
            arrow.moveTo(x, height() - 0.5);
            arrow.lineTo(x - ArrowHeight, body.bottom() - 1);
            arrow.lineTo(x + ArrowHeight, body.bottom() - 1);
        }
        arrow.closeSubpath();
        return path.united(arrow);
    }

    // Below the control with the arrow up; above it when there is no room.
    void place()
    {
        if (!m_target)
            return;
        const QRect area = screenArea(m_target);
        const QPoint bottom =
            m_target->mapToGlobal(QPoint(m_target->width() / 2, m_target->height()));
        const QPoint top = m_target->mapToGlobal(QPoint(m_target->width() / 2, 0));
        m_below = bottom.y() + height() <= area.bottom() + 1 || top.y() - height() < area.top();
        const QPoint anchor = m_below ? bottom : top;
        QPoint pos(anchor.x() - width() / 2, m_below ? anchor.y() : anchor.y() - height());
        pos.setX(clampInto(pos, size(), area).x());
        move(pos);
        const int tipX = std::clamp(anchor.x() - pos.x(), ArrowHeight + 4,
                                    std::max(ArrowHeight + 4, width() - ArrowHeight - 4));
        m_tip = QPoint(tipX, m_below ? 0 : height() - 1);
        maskTo(this, shape());
        update();
    }

    QPointer<QWidget> m_target;
    QPoint m_tip;
    bool m_below = true;
};

QPointer<GuideTip> currentGuide;

// ---- web page -----------------------------------------------------------

using WebCreateFn = QWidget *(*)(QWidget *);
using WebLoadFn = void (*)(QWidget *, const char *);

WebCreateFn webCreate = nullptr;
WebLoadFn webLoad = nullptr;
QPointer<QWidget> webView;

// Keeps the page window laid exactly over its owner, shown only while the
// owner is on screen and the page is wanted.
class ViewFitter : public QObject {
public:
    explicit ViewFitter(QWidget *view) : QObject(view), m_view(view) {}

    QWidget *owner() const { return m_owner; }

    void setOwner(QWidget *owner)
    {
        for (QWidget *w : {m_owner.data(), m_top.data()})
            if (w)
                w->removeEventFilter(this);
        m_owner = owner;
        m_top = owner ? owner->window() : nullptr;
        for (QWidget *w : {m_owner.data(), m_top.data()})
            if (w) {
                w->installEventFilter(this);
                connect(w, &QObject::destroyed, this, &ViewFitter::followLater,
                        Qt::UniqueConnection);
            }
        // Kept above the window it covers.
        if (m_top && m_top->windowHandle()) {
            m_view->winId();
            m_view->windowHandle()->setTransientParent(m_top->windowHandle());
        }
        follow();
    }

    void setWanted(bool wanted)
    {
        m_wanted = wanted;
        follow();
    }

    void follow()
    {
        if (!m_view)
            return;
        const bool onScreen =
            m_wanted && m_owner && m_owner->isVisible() && m_top && !m_top->isMinimized();
        if (!onScreen) {
            m_view->hide();
            return;
        }
        m_view->setGeometry(QRect(m_owner->mapToGlobal(QPoint(0, 0)), m_owner->size()));
        m_view->show();
        m_view->raise();
    }

protected:
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::ParentChange:
            followLater();
            break;
        default:
            break;
        }
        return QObject::eventFilter(obj, e);
    }

private:
    void followLater()
    {
        QMetaObject::invokeMethod(this, &ViewFitter::follow, Qt::QueuedConnection);
    }

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_top;
    bool m_wanted = false;
};

// Owned by the view, so it goes with it.
QPointer<ViewFitter> webFitter;

QString ownDirectory()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&showdlgInfo), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

// Loads the web module once; later calls report whether that worked.
bool loadWebModule()
{
    static bool tried = false;
    if (tried)
        return webCreate && webLoad;
    tried = true;
    // The engine refuses to start as root with its sandbox on; a caller that
    // wants the sandbox anyway can set the variable itself.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Deliberately never unloaded: the engine cannot be torn down and
    // started again in one process.
    auto *lib = new QLibrary(ownDirectory() + QStringLiteral("/libMsgDlgWeb.so"));
    if (!lib->load()) {
        qWarning("MsgDlg: web page unavailable: %s", qPrintable(lib->errorString()));
        return false;
    }
    webCreate = reinterpret_cast<WebCreateFn>(lib->resolve("msgdlgweb_create"));
    webLoad = reinterpret_cast<WebLoadFn>(lib->resolve("msgdlgweb_load"));
    return webCreate && webLoad;
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

extern "C" {

void showdlgInfo(const char *message, bool centreOnOwner, std::uintptr_t ownerHandle,
                 std::int32_t displayMs)
{
    if (!haveGui())
        return;
    const QString text = textOf(message);
    if (text.isEmpty())
        return;
    if (currentNotice)
        currentNotice->close();

    auto *notice = new Notice(text);
    currentNotice = notice;

    QWidget *owner = (centreOnOwner && ownerHandle) ? QWidget::find(ownerHandle) : nullptr;
    if (owner)
        owner = owner->window();
    const QRect screen = screenArea(owner);
    QRect area = screen;
    if (owner && owner->isVisible() && !owner->isMinimized())
        area = owner->frameGeometry();
    const QPoint centred = area.center() - QPoint(notice->width() / 2, notice->height() / 2);
    notice->move(clampInto(centred, notice->size(), screen));
    notice->show();

    const qint64 wanted =
        std::max<qint64>(NoticeMinMs, qint64(displayMs) + qint64(text.size()) * NoticePerCharMs);
    const int hold = int(std::min<qint64>(wanted, NoticeMaxMs));
    QTimer::singleShot(hold, notice, [notice] { notice->fadeOut(); });
}

void GuideInfo(std::uintptr_t ownerHandle, const char *message)
{
    if (!haveGui())
        return;
    CloseGuide();
    const QString text = textOf(message);
    QWidget *target = ownerHandle ? QWidget::find(ownerHandle) : nullptr;
    if (!target || !target->isVisible() || text.isEmpty())
        return;
    currentGuide = new GuideTip(target, text);
    currentGuide->show();
}

void CloseGuide()
{
    if (currentGuide)
        currentGuide->close();
}

void ShowWebUrl(std::uintptr_t ownerHandle, const char *address)
{
    if (!haveGui())
        return;
    QWidget *owner = ownerHandle ? QWidget::find(ownerHandle) : nullptr;
    const QUrl url(textOf(address).trimmed(), QUrl::StrictMode);
    if (!owner || !isWebAddress(url) || !loadWebModule())
        return;

    if (!webView) {
        webView = webCreate(owner);
        if (!webView)
            return;
        webFitter = new ViewFitter(webView);
    }
    webLoad(webView, url.toString(QUrl::FullyEncoded).toUtf8().constData());
    webFitter->setOwner(owner);
    webFitter->setWanted(true);
}

void HideWebUrl(bool visible)
{
    if (!haveGui() || !webView || !webFitter)
        return;
    webFitter->setWanted(visible);
}

void DelWebUrl()
{
    if (!haveGui() || !webView)
        return;
    // At once rather than later: called as the client ends, after its
    // event loop, and a page must not outlive the web engine's profile,
    // which goes with the application object.
    QWidget *view = webView;
    webView = nullptr;
    view->hide();
    delete view;
}
}
