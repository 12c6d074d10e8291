#pragma once

// Start-up measuring hook for bench_start: with CORVENA_STARTUP_MARK set in
// the environment, one line (StartupMarkLine) goes to stdout as soon as the
// given window has been exposed and painted for the first time, so the bench
// can time the start and read the process's memory at that moment. Without
// the variable nothing is installed. Header-only so that the bare window the
// bench compares against marks its start in exactly the same way.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

inline constexpr char StartupMarkLine[] = "corvena-startup-mark: window shown";

namespace startupmark_detail {

inline void emitMark()
{
    std::fputs(StartupMarkLine, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Watches the native window for its first expose. The widget paints that
// expose right after the filter returns, so the mark is queued behind it.
class FirstExpose : public QObject {
public:
    explicit FirstExpose(QWindow *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        auto *window = qobject_cast<QWindow *>(obj);
        if (e->type() == QEvent::Expose && window && window->isExposed()) {
            window->removeEventFilter(this);
            QTimer::singleShot(0, &emitMark);
            deleteLater();
        }
        return false;
    }
};

} // namespace startupmark_detail

inline void markStartupWhenShown(QWidget *window)
{
    if (!window || !qEnvironmentVariableIsSet("CORVENA_STARTUP_MARK"))
        return;
    window->winId();
    QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    if (handle->isExposed())
        QTimer::singleShot(0, &startupmark_detail::emitMark);
    else
        new startupmark_detail::FirstExpose(handle);
}
