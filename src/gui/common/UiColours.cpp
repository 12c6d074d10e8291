#include "UiColours.h"

#include <QApplication>
#include <QPalette>

#include <iterator>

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

QColor chartGrid()
{
    // Halfway between the area and its text reads as a guide, not as data.
    const QColor area = taskArea(), text = taskText();
    const double keep = isDark() ? 0.72 : 0.8;
    auto mix = [keep](int a, int b) { return int(a * keep + b * (1 - keep)); };
    return QColor(mix(area.red(), text.red()), mix(area.green(), text.green()),
                  mix(area.blue(), text.blue()));
}

namespace {
// Blue, green, amber and purple, told apart also by those with a red-green
// weakness by their lightness; the dark forms are the light ones brightened.
const QRgb seriesOnLight[] = {0x1f5fbf, 0x2e7d32, 0xa65200, 0x7b1fa2};
const QRgb seriesOnDark[] = {0x6cb6ff, 0x6fd66f, 0xf0a060, 0xc89cf0};
} // namespace

int chartSeriesCount()
{
    return int(std::size(seriesOnLight));
}

QColor chartSeries(int i)
{
    const int n = chartSeriesCount();
    i = ((i % n) + n) % n;
    return QColor(isDark() ? seriesOnDark[i] : seriesOnLight[i]);
}

QString textStyle(const QColor &colour)
{
    return QStringLiteral("color: %1;").arg(colour.name());
}

} // namespace UiColours
