#include "FieldLabels.h"

#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The layouts from the widget's top layout down to the one holding `field`,
// each with the index of the item that holds it (the field itself or the
// layout around it).
bool pathTo(QLayout *layout, const QWidget *field, QList<QPair<QLayout *, int>> &path)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == field) {
            path.append({layout, i});
            return true;
        }
        if (QLayout *inner = item->layout()) {
            path.append({layout, i});
            if (pathTo(inner, field, path))
                return true;
            path.removeLast();
        }
    }
    return false;
}

QLabel *labelAt(QLayoutItem *item)
{
    return item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
}

// The label in front of item `index` of `layout`, or nullptr.
QLabel *labelBefore(QLayout *layout, int index)
{
    if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        int row = -1;
        QFormLayout::ItemRole role{};
        form->getItemPosition(index, &row, &role);
        return role == QFormLayout::FieldRole ? labelAt(form->itemAt(row, QFormLayout::LabelRole))
                                              : nullptr;
    }
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        for (int c = column - 1; c >= 0; --c)
            if (QLayoutItem *item = grid->itemAtPosition(row, c))
                return labelAt(item);
        return nullptr;
    }
    if (qobject_cast<QBoxLayout *>(layout)) {
        for (int i = index - 1; i >= 0; --i) {
            QLayoutItem *item = layout->itemAt(i);
            if (item->spacerItem())
                continue;
            return labelAt(item);
        }
    }
    return nullptr;
}

QLabel *labelInFront(QWidget *field)
{
    QWidget *parent = field->parentWidget();
    QList<QPair<QLayout *, int>> path;
    if (!parent || !parent->layout() || !pathTo(parent->layout(), field, path))
        return nullptr;
    // The nearest label wins: in the field's own row first, then in front
    // of the row that holds it.
    for (auto it = path.crbegin(); it != path.crend(); ++it)
        if (QLabel *label = labelBefore(it->first, it->second))
            return label;
    return nullptr;
}

bool hasBuddyLabel(const QWidget *field, const QList<QLabel *> &labels)
{
    for (const QLabel *l : labels)
        if (l->buddy() == field)
            return true;
    return false;
}

} // namespace

bool isEditableField(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w))
        return !qobject_cast<const QAbstractSpinBox *>(w->parentWidget()) &&
               !qobject_cast<const QComboBox *>(w->parentWidget());
    return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w);
}

void labelFields(QWidget *root)
{
    const QList<QLabel *> labels = root->findChildren<QLabel *>();
    for (QWidget *field : root->findChildren<QWidget *>()) {
        if (!isEditableField(field) || !field->accessibleName().isEmpty() ||
            hasBuddyLabel(field, labels))
            continue;
        QLabel *label = labelInFront(field);
        if (label && !label->buddy() && !label->text().trimmed().isEmpty()) {
            label->setBuddy(field);
            continue;
        }
        QString name;
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            name = edit->placeholderText();
        else if (auto *text = qobject_cast<QPlainTextEdit *>(field))
            name = text->placeholderText();
        if (name.isEmpty())
            name = field->toolTip();
        if (!name.isEmpty())
            field->setAccessibleName(name);
    }
}
