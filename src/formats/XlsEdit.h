#pragma once

#include "formats/XlsReader.h"

// Inserting and deleting cells, rows and columns of a sheet. Formulas of every
// sheet that refer to the moved cells follow them, and so do merges, sizes and
// the print area; a reference to deleted cells becomes #REF!. Nothing is pushed
// past row 65536 or column IV: such an insertion is refused and changes nothing.
namespace Xls {

// The kinds of the insert and delete dialog.
enum class Shift { Horizontal = 0, Vertical = 1, Columns = 2, Rows = 3 };

bool insertCells(Workbook &book, int sheet, const Range &range, Shift kind, QString *error = nullptr);
bool deleteCells(Workbook &book, int sheet, const Range &range, Shift kind, QString *error = nullptr);

} // namespace Xls
