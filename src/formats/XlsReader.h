#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// Reading the cell values of an Excel 97 workbook (.xls, BIFF8 in a compound
// file): sheet names and each cell's number, text or truth value. Formatting,
// formulas and charts are not read.
namespace Xls {

struct Sheet
{
    QString name;
    QMap<QPair<int, int>, QVariant> cells;   // (row, column) -> value, both 0-based
    int rowCount = 0, columnCount = 0;
};

struct Workbook
{
    QList<Sheet> sheets;
};

// False with a reason when the bytes are not a workbook this reader understands.
bool read(const QByteArray &bytes, Workbook &out, QString *error = nullptr);

// The workbook stream inside a compound file ("Workbook" or "Book"); empty when there is none.
QByteArray workbookStream(const QByteArray &compoundFile, QString *error = nullptr);

} // namespace Xls
