/*
 * Draws the register's direction and reply pictures in code, on transparent pixmaps of 16 by 16.
 * Both functions return an empty icon for a value outside their range, and otherwise a copy of an
 * icon that is painted on first need and kept until the program ends.
 */
#include "registry/RegisterImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
QIcon drawn(const std::function<void(QPainter &)> &paint)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return QIcon(pixmap);
}
} // namespace

namespace RegisterImages {

QIcon direction(int direction)
{
    if (direction != 1 && direction != 2)
        return {};
    // A letter with an arrow coming in (green, pointing down) or going out (orange, pointing up).
    const auto letter = [](const QColor &arrow, const QPolygonF &tip) {
        return drawn([arrow, tip](QPainter &p) {
            p.setPen(QPen(QColor(0x20, 0x60, 0xa0), 1.5));
            p.drawRect(QRectF(1.5, 4.5, 13, 9));
            p.drawLine(QPointF(1.5, 4.5), QPointF(8, 10));
            p.drawLine(QPointF(14.5, 4.5), QPointF(8, 10));
            p.setBrush(arrow);
            p.setPen(Qt::NoPen);
            p.drawPolygon(tip);
        });
    };
    // Being local statics, both icons are painted at the first valid call, by when the application
    // object that a QPixmap needs must exist.
    static const QIcon incoming = letter(QColor(0x20, 0x90, 0x30), QPolygonF({QPointF(8, 0), QPointF(12, 0), QPointF(10, 4)}));
    static const QIcon outgoing = letter(QColor(0xc0, 0x50, 0x10), QPolygonF({QPointF(10, 0), QPointF(8, 4), QPointF(12, 4)}));
    return direction == 1 ? incoming : outgoing;
}

QIcon reply(int state)
{
    if (state < 1 || state > 3)
        return {};
    static const QColor colours[] = {QColor(0xa0, 0xa0, 0xa0), QColor(0xe0, 0x90, 0x10), QColor(0x20, 0x90, 0x30)};
    static QIcon icons[3];
    // A slot is painted when its state is first asked for: state 2 fills icons[1] from colours[1]
    // and leaves the others empty.
    if (icons[state - 1].isNull()) {
        const QColor c = colours[state - 1];
        icons[state - 1] = drawn([c, state](QPainter &p) {
            p.setPen(QPen(c.darker(140), 1));
            p.setBrush(c);
            p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
            if (state == 3) {
                p.setPen(QPen(Qt::white, 2));
                p.drawPolyline(QPolygonF({QPointF(5, 8), QPointF(7.5, 10.5), QPointF(11, 5.5)}));
            }
        });
    }
    return icons[state - 1];
}

} // namespace RegisterImages
