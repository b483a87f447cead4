#pragma once

#include "formats/XlsReader.h"

// Writing an Excel 97 workbook: the BIFF8 workbook stream (globals, then each
// sheet) inside a compound file, as the reader and other spreadsheet programs read it.
namespace Xls {

// The whole .xls file. Formulas are written with the result currently held in their cell.
QByteArray write(const Workbook &book);

// A compound file holding one stream named "Workbook".
QByteArray compoundFile(const QByteArray &workbookStream);

} // namespace Xls
