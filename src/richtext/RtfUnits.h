#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QtMath>

// Lengths: RTF counts twips (1/1440 inch), the text engine counts pixels at 96 per inch.
namespace Rtf {
inline qreal toPx(int twips) { return twips / 15.0; }
inline int toTwips(qreal px) { return qRound(px * 15.0); }

// The size a picture is shown at: its goal in twips, else its own size (pixels for bitmaps,
// hundredths of a millimetre for metafiles), scaled; `fallback` when the file says nothing.
inline QSizeF pictureSize(const QByteArray &kind, QSize size, QSize goal, QSize scale, QSizeF fallback)
{
    const bool metafile = kind.startsWith("wmetafile") || kind == "emfblip";
    qreal w = goal.width() > 0 ? toPx(goal.width()) : metafile ? size.width() * 96.0 / 2540 : size.width();
    qreal h = goal.height() > 0 ? toPx(goal.height()) : metafile ? size.height() * 96.0 / 2540 : size.height();
    if (w <= 0 || h <= 0) {
        w = fallback.width();
        h = fallback.height();
    }
    return {qBound(1.0, w * scale.width() / 100.0, 20000.0), qBound(1.0, h * scale.height() / 100.0, 20000.0)};
}
} // namespace Rtf
