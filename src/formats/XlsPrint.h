#pragma once

#include "formats/XlsReader.h"

// Cutting a sheet into printed pages. Sizes are in points; a column's width is taken as the
// screen shows it (7 pixels a character plus 5, at 96 pixels an inch) and a row's height from
// its twips. Hidden rows and columns are not printed. Pages run down first, then across, as
// spreadsheet programs print by default; a column or row larger than a page gets a page of
// its own and is cut at the page's edge.
namespace Xls {

struct PrintPage
{
    QList<int> rows, columns;   // printed in this order
};

// What is printed: the print area when one is set, else the used part of the sheet (A1 at least).
Range printRange(const Sheet &sheet);
double columnPoints(const Sheet &sheet, int column);
double rowPoints(const Sheet &sheet, int row);
// The pages of a sheet on a printable area of width × height points.
QList<PrintPage> paginate(const Sheet &sheet, double width, double height);

} // namespace Xls
