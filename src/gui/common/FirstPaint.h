#pragma once

// Runs something once a window has been exposed, and so painted, for the
// first time. Header-only so that the bench's bare window can use it as well.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>

namespace firstpaint_detail {

// Watches the native window for its first expose. The widget paints that
// expose right after the filter returns, so the call is queued behind it.
class FirstExpose : public QObject {
public:
    FirstExpose(QWindow *window, QObject *context, std::function<void()> fn)
        : QObject(window), m_context(context), m_fn(std::move(fn))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        auto *window = qobject_cast<QWindow *>(obj);
        if (e->type() == QEvent::Expose && window && window->isExposed()) {
            window->removeEventFilter(this);
            if (m_context)
                QTimer::singleShot(0, m_context, std::move(m_fn));
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_fn;
};

} // namespace firstpaint_detail

// Calls `fn` in `context` right after `window`'s first paint (at once, from
// the event loop, when it is already on screen); never when `context` is gone.
inline void afterFirstPaint(QWidget *window, QObject *context, std::function<void()> fn)
{
    if (!window || !context)
        return;
    window->winId();
    QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    if (handle->isExposed())
        QTimer::singleShot(0, context, std::move(fn));
    else
        new firstpaint_detail::FirstExpose(handle, context, std::move(fn));
}
