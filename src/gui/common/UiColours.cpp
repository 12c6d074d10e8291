#include "UiColours.h"

#include <QApplication>
#include <QPalette>

namespace UiColours {

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

bool isDark()
{
    return isDark(QApplication::palette());
}

// Each accent in its light-desktop form and its dark-desktop form.
static QColor pick(QColor onLight, QColor onDark)
{
    return isDark() ? onDark : onLight;
}

QColor link()
{
    // A dark theme's own link colour is made to be read on it.
    return isDark() ? QApplication::palette().color(QPalette::Link) : QColor(Qt::blue);
}

QColor alert()
{
    return pick(QColor(Qt::red), QColor(0xff, 0x6b, 0x6b));
}

QColor good()
{
    return pick(QColor(0x00, 0x80, 0x00), QColor(0x6f, 0xd6, 0x6f));
}

QColor note()
{
    return pick(QColor(0x80, 0x00, 0x00), QColor(0xe0, 0x9a, 0x7a));
}

QColor navBar()
{
    return pick(QColor(0xee, 0xf3, 0xfa), QColor(0x24, 0x2b, 0x36));
}

QColor taskArea()
{
    return isDark() ? QApplication::palette().color(QPalette::Base) : QColor(Qt::white);
}

QColor taskText()
{
    // Paired with taskArea(): a light desktop's white area gets black text,
    // a dark one keeps the palette's text colour made for its base colour.
    return isDark() ? QApplication::palette().color(QPalette::Text) : QColor(Qt::black);
}

QString textStyle(const QColor &colour)
{
    return QStringLiteral("color: %1;").arg(colour.name());
}

} // namespace UiColours
