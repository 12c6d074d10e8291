#include "LinkButton.h"

#include "UiColours.h"

#include <QPainter>

LinkButton::LinkButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    // Palette and font rather than a style sheet: a sheet is parsed and
    // applied per button, which a page with many frames pays for at creation.
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    QPalette pal = palette();
    pal.setColor(QPalette::Active, QPalette::ButtonText, UiColours::link());
    pal.setColor(QPalette::Inactive, QPalette::ButtonText, UiColours::link());
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::gray);
    setPalette(pal);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
}

void LinkButton::paintEvent(QPaintEvent *e)
{
    QPushButton::paintEvent(e);
    if (!hasFocus())
        return;
    QPainter p(this);
    QPen pen(palette().color(QPalette::ButtonText), 1, Qt::DotLine);
    p.setPen(pen);
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}
