#pragma once

#include <QByteArray>

class Engine;

// A record's spreadsheet: the BdBlobs row of kind 2 with an empty name, keyed by the
// owner's function code and Id.
namespace SpreadsheetStore {

// The Id of the record's spreadsheet row; 0 when it has none.
qint64 rowOf(Engine &db, int code, qint64 record);

// Writes the workbook in one transaction: into the row of rowId when given, else into a new row.
// False, and nothing written, when the row of rowId is gone or belongs to another record: the
// caller says so instead of adding a second row behind the user's back.
bool save(Engine &db, int code, qint64 record, qint64 rowId, const QByteArray &xls);

// Deletes the record's spreadsheet row; false when there was none.
bool remove(Engine &db, int code, qint64 record);

} // namespace SpreadsheetStore
