#include "FieldMark.h"

#include <QPainter>
#include <QPen>

QPixmap markPixmap(bool valid)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(
        QPen(valid ? QColor(30, 150, 60) : QColor(210, 40, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
    if (valid) {
        p.drawLine(QPointF(3, 8.5), QPointF(6.5, 12));
        p.drawLine(QPointF(6.5, 12), QPointF(13, 4));
    } else {
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return pm;
}
