/*
 * Measures a sheet's rows and columns in points and splits them into pages. paginate bands the
 * columns and the rows separately, each with its own size function. Pairing every column band with
 * every row band then gives the pages.
 */
#include "formats/XlsPrint.h"

#include <algorithm>

namespace Xls {

Range printRange(const Sheet &sheet)
{
    if (sheet.hasPrintArea)
        return sheet.printArea;
    return Range{0, 0, std::max(sheet.rowCount - 1, 0), std::max(sheet.columnCount - 1, 0)};
}

double columnPoints(const Sheet &sheet, int column)
{
    const ColumnInfo info = sheet.columns.value(column);
    if (info.hidden)
        return 0;
    // Stored widths count 1/256 of a character and a negative one means none is set: 2560 gives 70
    // pixels, 52.5 points, while a default of 8 gives 61 pixels, 45.75 points.
    const double pixels = info.width >= 0 ? info.width * 7.0 / 256 : sheet.defaultColumnWidth * 7.0 + 5;
    return pixels * 0.75;
}

double rowPoints(const Sheet &sheet, int row)
{
    const RowInfo info = sheet.rows.value(row);
    if (info.hidden)
        return 0;
    return (info.height >= 0 ? info.height : sheet.defaultRowHeight) / 20.0;
}

namespace {

// Consecutive runs of visible positions, each run no larger than `room` unless one position alone is.
template <typename Size>
QList<QList<int>> bands(int first, int last, double room, Size size)
{
    QList<QList<int>> out;
    QList<int> current;
    double used = 0;
    for (int i = first; i <= last; ++i) {
        const double s = size(i);
        // Hidden positions measure zero, so they join no band; a sheet with nothing visible on one
        // axis gets no pages.
        if (s <= 0)
            continue;
        if (!current.isEmpty() && used + s > room) {
            out << current;
            current.clear();
            used = 0;
        }
        current << i;
        used += s;
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

} // namespace

QList<PrintPage> paginate(const Sheet &sheet, double width, double height)
{
    const Range r = printRange(sheet);
    const auto across = bands(r.firstColumn, r.lastColumn, width, [&](int c) { return columnPoints(sheet, c); });
    const auto down = bands(r.firstRow, r.lastRow, height, [&](int row) { return rowPoints(sheet, row); });
    QList<PrintPage> pages;
    for (const QList<int> &columns : across)
        for (const QList<int> &rows : down)
            pages << PrintPage{rows, columns};
    return pages;
}

} // namespace Xls
