#pragma once

#include "formats/XlsReader.h"

#include <optional>

// Changing the look and the layout of a workbook: cell formats over a range (fonts, colours,
// number formats, alignment, borders), merges, hidden and sized rows and columns, sorting a
// range, and the sheets themselves. Each call is one whole edit, so the editor records one
// undo step around it.
namespace Xls {

// What to change in every cell of a range; unset parts stay as each cell has them.
struct FormatChange
{
    std::optional<QString> fontName;
    std::optional<int> fontHeight;       // twips
    std::optional<int> fontColour;       // palette index
    std::optional<bool> bold, italic, underline, strikeout;
    std::optional<int> horizontal;       // 0 general, 1 left, 2 centre, 3 right
    std::optional<bool> wrap;
    std::optional<int> numberFormat;     // index, see numberFormatIndex
    std::optional<int> fillColour;       // palette index; -1 no fill
};
void applyFormat(Workbook &book, int sheet, const Range &range, const FormatChange &change);

// The index of a number format code: the built-in one when the code is one of them, else the
// workbook's own, added when missing.
int numberFormatIndex(Workbook &book, const QString &code);
// The code of a number format index ("General" for 0).
QString numberFormatCode(const Workbook &book, int index);

// The border presets of the editor's "Borders" button, by image index 0 … 11. An edge is a
// line style, or Keep to leave it as it is.
constexpr int Keep = -1;
struct BorderPreset
{
    int left, top, right, bottom, inner;
};
constexpr int BorderPresetCount = 12;
BorderPreset borderPreset(int index);
// Draws a preset around and inside a range. An edge is shared by two cells, so both sides are
// written: setting or clearing the range's right edge also sets or clears the left edge of the
// cell beyond it, and likewise for every other edge.
void applyBorders(Workbook &book, int sheet, const Range &range, int preset);

// Merging replaces every merge the range overlaps; splitting removes them.
void mergeCells(Workbook &book, int sheet, const Range &range);
void splitCells(Workbook &book, int sheet, const Range &range);

void setRowsHidden(Workbook &book, int sheet, int first, int last, bool hidden);
void setColumnsHidden(Workbook &book, int sheet, int first, int last, bool hidden);
void setRowHeight(Workbook &book, int sheet, int first, int last, int twips);
void setColumnWidth(Workbook &book, int sheet, int first, int last, int width);   // 1/256 of a character

// Sorts the rows of a range by the values of one of its columns: numbers, then texts (ignoring
// case), then truth values, then errors; empty cells always last. Values, formats and formulas
// move with their row, and a moved formula's relative references follow it as if it were copied.
void sortRange(Workbook &book, int sheet, const Range &range, int keyColumn, bool ascending);

// Sheets. Names are 1 to 31 characters without : \ / ? * [ ], unique ignoring case.
bool validSheetName(const Workbook &book, const QString &name, int except = -1, QString *error = nullptr);
QString newSheetName(const Workbook &book, const QString &base = QStringLiteral("Sheet"));
int addSheet(Workbook &book, const QString &name);   // appended; its index
bool renameSheet(Workbook &book, int sheet, const QString &name, QString *error = nullptr);
// References into a deleted sheet become #REF!; the last sheet is never deleted.
bool deleteSheet(Workbook &book, int sheet, QString *error = nullptr);
void moveSheet(Workbook &book, int from, int to);

} // namespace Xls
