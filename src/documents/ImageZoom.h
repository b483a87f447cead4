#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// How the image viewer places a picture: fitting modes, zoom steps, and the
// placement on a printed page.
namespace ImageZoom {

enum Fit { RealSize = 0, Stretch = 1, Proportional = 2 };
constexpr int Steps = 18;
int stepPercent(int index);                      // index 1..18; 0 = none

// The zoom index after "zoom in" / "zoom out"; scale is the shown percent when no step is set.
int zoomIn(int index, int scale);
int zoomOut(int index, int scale);
// The shown percent without a zoom step: 100 in real size, else shown width over picture width.
int currentScale(Fit fit, const QRect &shown, const QSize &picture);

// Where the picture goes in the panel for a fitting mode, or for a zoom step when one is set.
QRect placement(Fit fit, int zoomIndex, const QSize &picture, const QSize &panel);
// A dragged picture larger than the panel leaves no gap on that side.
QPoint clampOffset(const QRect &shown, const QSize &panel);

// Printing: 0 real size (centred, not stretched), 1 whole area from 3 units down, 2 proportional.
QRect printPlacement(int sizeChoice, const QSize &picture, const QRect &area);

} // namespace ImageZoom
