#pragma once

#include <QRect>
#include <QSize>

// Rules every window of the program follows.
namespace WindowRules {

// Fitting to the screen: on a monitor at least 700 pixels wide, each dimension
// larger than the monitor becomes 90% of it; on a narrower one (not the main
// window) the window is scaled down by the larger excess.
QSize fitToScreen(const QSize &window, const QSize &monitor, bool mainWindow = false);

// Removing global filters of a list: asked only when no filter would remain on 5000 records or more.
bool removingFiltersNeedsQuestion(int records, int activeFilters, bool removingAll);

} // namespace WindowRules
