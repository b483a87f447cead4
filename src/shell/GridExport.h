#pragma once

#include <QList>
#include <QString>

class QAbstractItemModel;

// Export of a view's rows: the columns given (all when empty), every row, the texts as shown.
namespace GridExport {

enum class Format { Text, Html, Xml };

bool write(const QAbstractItemModel &model, const QList<int> &columns, Format format, const QString &path,
           const QString &title = {}, QString *error = nullptr);
QString dialogFilter(Format format);   // for the file dialog titled "Select the export file"

} // namespace GridExport
