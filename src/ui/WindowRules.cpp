#include "ui/WindowRules.h"

#include <cmath>

namespace WindowRules {

QSize fitToScreen(const QSize &window, const QSize &monitor, bool mainWindow)
{
    if (monitor.width() >= 700) {
        QSize s = window;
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
    const long p = std::lround(std::max(excessW, excessH));
    if (p <= 0)
        return window;
    const double scale = (100.0 - double(p)) / 100.0;
    return QSize(int(window.width() * scale), int(window.height() * scale));
}

bool removingFiltersNeedsQuestion(int records, int activeFilters, bool removingAll)
{
    if (removingAll && records < 5000)
        return false;
    if (activeFilters > 1 && !removingAll)
        return false;
    return records >= 5000;
}

} // namespace WindowRules
