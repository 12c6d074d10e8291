#pragma once

// Typing into a number field as a user does: the whole text selected, then
// the keys; nothing typed clears the field.

#include <QAbstractSpinBox>
#include <QString>
#include <QTest>

inline void typeOver(QAbstractSpinBox *box, const QString &keys)
{
    box->setFocus();
    box->selectAll();
    if (keys.isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    else
        QTest::keyClicks(box, keys);
}
