#include "FocusOutMute.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

FocusOutMute::FocusOutMute(QWidget *page) : m_page(page)
{
    QCoreApplication::instance()->installEventFilter(this);
}

FocusOutMute::~FocusOutMute()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool FocusOutMute::eventFilter(QObject *obj, QEvent *e)
{
    if (e->type() == QEvent::FocusOut && m_page && obj->isWidgetType()) {
        auto *w = static_cast<QWidget *>(obj);
        if (w == m_page || m_page->isAncestorOf(w))
            return true;
    }
    return QObject::eventFilter(obj, e);
}

bool focusStaysIn(const QWidget *page)
{
    // The widget taking the focus has it already when the one losing it
    // hears of it. With none taking it (the focus was only cleared) the
    // field counts as left, as it always did.
    const QWidget *now = QApplication::focusWidget();
    return !now || now == page || page->isAncestorOf(now);
}
