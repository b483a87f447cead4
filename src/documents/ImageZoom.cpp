/*
 * Computes where a picture goes in the viewer's panel or on a printed page, and which zoom step
 * comes next. A zoom index above 0 overrides the fitting mode; at 0 the mode decides, and
 * currentScale gives the percent from which zoomIn and zoomOut find the nearest step.
 */
#include "documents/ImageZoom.h"

#include <algorithm>
#include <cmath>

namespace ImageZoom {

namespace {
// Must stay in ascending order, since the searches in zoomIn and zoomOut stop at the first match.
const int percents[Steps] = {5, 7, 10, 15, 20, 30, 50, 70, 100, 150, 200, 300, 500, 700, 1000, 2000, 5000, 10000};

QRect centred(const QSize &size, const QSize &panel)
{
    return QRect(QPoint((panel.width() - size.width()) / 2, (panel.height() - size.height()) / 2), size);
}
} // namespace

int stepPercent(int index)
{
    return index >= 1 && index <= Steps ? percents[index - 1] : 0;
}

// With no step set, the first step above the shown scale is taken: 83 percent goes to index 9
// (100), while zoomOut goes to index 8 (70).
int zoomIn(int index, int scale)
{
    if (index > 0)
        return std::min(index + 1, Steps);
    for (int i = 1; i <= Steps; ++i)
        if (stepPercent(i) > scale)
            return i;
    return Steps;
}

int zoomOut(int index, int scale)
{
    if (index > 0)
        return std::max(index - 1, 1);
    for (int i = Steps; i >= 1; --i)
        if (stepPercent(i) < scale)
            return i;
    return 1;
}

int currentScale(Fit fit, const QRect &shown, const QSize &picture)
{
    if (fit == RealSize || picture.width() <= 0)
        return 100;
    return int(std::lround(double(shown.width()) / picture.width() * 100));
}

QRect placement(Fit fit, int zoomIndex, const QSize &picture, const QSize &panel)
{
    if (picture.isEmpty())
        return {};
    if (zoomIndex > 0) {
        const double f = stepPercent(zoomIndex) / 100.0;
        return centred(QSize(int(std::lround(picture.width() * f)), int(std::lround(picture.height() * f))), panel);
    }
    switch (fit) {
    case Stretch:
        return QRect(QPoint(0, 0), panel);
    // A 400x200 picture in a 300x300 panel has ratio 2 and candidate height 150, so it is drawn
    // 300x149 at (0, 75).
    case Proportional: {
        const double ratio = double(picture.width()) / picture.height();
        const int candidate = int(panel.width() / ratio);
        QSize size = panel.height() < candidate ? QSize(int(ratio * panel.height()), panel.height() - 1)
                                                : QSize(panel.width(), candidate - 1);
        return centred(size, panel);
    }
    case RealSize:
    default:
        return centred(picture, panel);
    }
}

// A picture 500 wide in a panel 300 wide may have its left edge from -200 to 0. On a side that
// fits, the position is left alone.
QPoint clampOffset(const QRect &shown, const QSize &panel)
{
    QPoint p = shown.topLeft();
    if (shown.width() > panel.width())
        p.setX(std::clamp(p.x(), panel.width() - shown.width(), 0));
    if (shown.height() > panel.height())
        p.setY(std::clamp(p.y(), panel.height() - shown.height(), 0));
    return p;
}

QRect printPlacement(int sizeChoice, const QSize &picture, const QRect &area)
{
    if (picture.isEmpty())
        return {};
    switch (sizeChoice) {
    case 0: {
        const QRect r(QPoint(area.left() + (area.width() - picture.width()) / 2, area.top() + (area.height() - picture.height()) / 2), picture);
        // A picture larger than the area is cut to it around its centre, not shrunk.
        return r.intersected(area);
    }
    case 1:
        return QRect(area.left(), area.top() + 3, area.width(), area.height() - 3);
    default: {
        const QSize room(area.width(), area.height() - 3);
        const QSize size = picture.scaled(room, Qt::KeepAspectRatio);
        return QRect(QPoint(area.left() + (area.width() - size.width()) / 2, area.top() + 3), size);
    }
    }
}

} // namespace ImageZoom
