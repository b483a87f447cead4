/*
 * Pure calculations on sizes, rectangles and counts: nothing is shown or stored here, and the
 * caller applies the result. placeDialog chooses a size, passes it through fitToScreen and only
 * then corrects the position, since the correction depends on the final size.
 */
#include "ui/WindowRules.h"

#include <algorithm>
#include <cmath>

namespace WindowRules {

QSize fitToScreen(const QSize &window, const QSize &monitor, bool mainWindow)
{
    if (monitor.width() >= 700) {
        QSize s = window;
        // Each side is judged alone: 1200x700 on a 1000x800 monitor becomes 900x700, so
        // proportions may change.
        if (s.width() > monitor.width())
            s.setWidth(int(monitor.width() * 0.9));
        if (s.height() > monitor.height())
            s.setHeight(int(monitor.height() * 0.9));
        return s;
    }
    if (mainWindow)
        return window;
    const double excessW = (double(window.width()) / monitor.width() - 1.0) * 100.0;
    const double excessH = (double(window.height()) / monitor.height() - 1.0) * 100.0;
    // For 660x400 on 600x480 the width exceeds by 10% and the height by nothing, so p is 10 and
    // both sides shrink to 594x360.
    const long p = std::lround(std::max(excessW, excessH));
    if (p <= 0)
        return window;
    const double scale = (100.0 - double(p)) / 100.0;
    return QSize(int(window.width() * scale), int(window.height() * scale));
}

DialogPlace placeDialog(const QRect &remembered, const QSize &natural, const QSize &current, const QRect &screen)
{
    DialogPlace place;
    QSize size = remembered.isValid() ? remembered.size() : current;
    // Never smaller than its contents ask for, where the screen has room.
    if (!remembered.isValid() && natural.isValid())
        size = size.expandedTo(natural);
    // On a 1000-wide screen, 900x500 with natural size 600x400 passes the 800 limit and becomes
    // 600x400.
    if (!remembered.isValid() && natural.isValid() && size.width() > screen.width() * 4 / 5)
        size = QSize(std::min(natural.width(), size.width()), std::min(std::max(natural.height(), 1), size.height()));
    place.size = fitToScreen(size, screen.size());
    if (!remembered.isValid())
        return place;
    // Pulled inside the screen: a monitor that went away leaves no dialog out of sight.
    QRect r(remembered.topLeft(), place.size);
    // Right and bottom come first so that the left and top corrections have the last word, keeping
    // the top left corner in view.
    if (r.right() > screen.right())
        r.moveRight(screen.right());
    if (r.bottom() > screen.bottom())
        r.moveBottom(screen.bottom());
    if (r.left() < screen.left())
        r.moveLeft(screen.left());
    if (r.top() < screen.top())
        r.moveTop(screen.top());
    place.remembered = true;
    place.position = r.topLeft();
    return place;
}

bool removingFiltersNeedsQuestion(int records, int activeFilters, bool removingAll)
{
    if (removingAll && records < 5000)
        return false;
    // Taking one of several filters away still leaves the list filtered.
    if (activeFilters > 1 && !removingAll)
        return false;
    return records >= 5000;
}

} // namespace WindowRules
