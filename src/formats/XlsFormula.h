#pragma once

#include "formats/XlsReader.h"

#include <QDate>

// Formulas of an Excel 97 workbook: the text a user types compiled to the
// format's tokens and back, their evaluation over the workbook's cells, and the
// recalculation of a whole workbook in dependency order.
namespace Xls {

namespace Tokens {
// The length of the token starting at `at` (its code included); -1 when it is not one this program knows.
qsizetype size(const QByteArray &tokens, qsizetype at);
// A shared formula's tokens (relative to their anchor) as the tokens of the cell at (row, column).
QByteArray sharedToCell(const QByteArray &shared, int row, int column);
// A formula's tokens as they read once the formula is moved by (rows, columns): relative references
// follow, absolute ones stay; a reference moved off the sheet becomes #REF!.
QByteArray moved(const QByteArray &tokens, int rows, int columns);
} // namespace Tokens

// Compiles the text after "=" into tokens; false with a reason (the tokens untouched) when it is not a formula.
// Three-dimensional references may add entries to the workbook's list of referenced sheets.
bool compileFormula(const QString &text, Workbook &book, QByteArray &tokens, QString *error = nullptr);

// The text of a formula without its "=", as a user would type it.
QString formulaText(const QByteArray &tokens, const Workbook &book);

// The value of one formula; *known is false when it uses something this program cannot compute
// (a function it does not know, a defined name, an array constant): then the stored result stands.
QVariant evaluateFormula(const Workbook &book, int sheet, int row, int column, const QByteArray &tokens, bool *known = nullptr);

struct Recalculation
{
    QList<std::pair<int, Cell>> cycles;   // (sheet, cell) of formulas that refer to themselves, directly or not
};

// Recomputes every formula of the workbook, each after the formulas it refers to. Formulas in a
// circular chain get #VALUE!; those this program cannot compute keep their stored result.
Recalculation recalculate(Workbook &book);

// Date serial numbers of the workbook's date system.
double dateSerial(const Workbook &book, const QDate &date);
QDate serialDate(const Workbook &book, double serial);

// How a typed text is stored: a number, a truth value, an error, a date (with its display format) or text.
QVariant parseTyped(const QString &text, const Workbook &book, bool *isDate = nullptr);

} // namespace Xls
