#pragma once

#include <QString>
#include <QStringList>

class DataSet;

// The text search of the list windows: walks the rows from a starting point
// and tests one field or every field, as the search dialog asks.
struct SearchRequest
{
    QString text;
    QString field;               // empty = every field
    bool exact = false;
    bool caseSensitive = false;
    bool fromStart = false;
    bool repeat = false;
};

namespace TextSearch {

// Fields a list never searches: pictures, keys and those it shows through look-ups.
QStringList excludedFields(int functionCode);
bool matches(const QVariant &value, bool isBoolean, const SearchRequest &request);
// The row found, or -1.
int findRow(const DataSet &ds, const SearchRequest &request, int currentRow, const QStringList &excluded = {});
QString notFoundText(const SearchRequest &request, const QString &fieldLabel);

} // namespace TextSearch
