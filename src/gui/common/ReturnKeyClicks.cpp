#include "ReturnKeyClicks.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

ReturnKeyClicks::ReturnKeyClicks(QObject *parent) : QObject(parent) {}

bool ReturnKeyClicks::eventFilter(QObject *obj, QEvent *e)
{
    if (e->type() != QEvent::KeyPress || !obj->isWidgetType())
        return QObject::eventFilter(obj, e);
    const auto *key = static_cast<QKeyEvent *>(e);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QObject::eventFilter(obj, e);
    // A push button that is a dialog's default already takes Enter itself.
    if (auto *push = qobject_cast<QPushButton *>(obj);
        push && !push->autoDefault() && !push->isDefault() && push->isEnabled()) {
        push->click();
        return true;
    }
    if (auto *tool = qobject_cast<QToolButton *>(obj); tool && tool->isEnabled()) {
        tool->click();
        return true;
    }
    return QObject::eventFilter(obj, e);
}
