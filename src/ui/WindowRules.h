#pragma once

#include <QRect>
#include <QSize>

// Rules every window of the program follows.
namespace WindowRules {

// Fitting to the screen: on a monitor at least 700 pixels wide, each dimension
// larger than the monitor becomes 90% of it; on a narrower one (not the main
// window) the window is scaled down by the larger excess.
QSize fitToScreen(const QSize &window, const QSize &monitor, bool mainWindow = false);

// Where a dialog opens on a screen's available area: the size and place it had when it last closed
// (remembered, invalid for none), else the size the code gave it (current) grown to its natural size, unless
// that takes most of the screen's width, when it keeps to its natural size; always fitted to the screen and
// pulled inside it.
struct DialogPlace
{
    QSize size;
    bool remembered = false;   // false: the system centres it over its owner
    QPoint position;
};
DialogPlace placeDialog(const QRect &remembered, const QSize &natural, const QSize &current, const QRect &screen);

// Removing global filters of a list: asked only when no filter would remain on 5000 records or more.
bool removingFiltersNeedsQuestion(int records, int activeFilters, bool removingAll);

} // namespace WindowRules
