#pragma once

#include <QList>
#include <QString>

class QAbstractItemModel;

// Export of a view's rows: the columns given (all when empty), every row, the texts as shown.
class OptionsRecord;

namespace GridExport {

enum class Format { Text, Html, Xml, Excel };

bool write(const QAbstractItemModel &model, const QList<int> &columns, Format format, const QString &path,
           const QString &title = {}, QString *error = nullptr);
QString dialogFilter(Format format);   // for the file dialog titled "Select the export file"

// The report of the rows as a PDF file (the preview's "Save the report to a file in PDF format").
struct ReportTexts
{
    QString title;
    QString header;    // the options' report header text, empty for none
    QString footer;
};
// The header and footer texts the options put on reports (empty where switched off).
ReportTexts reportTextsOf(const OptionsRecord &options, const QString &title = {});
QString reportHtml(const QAbstractItemModel &model, const QList<int> &columns, const ReportTexts &texts);
bool writePdf(const QAbstractItemModel &model, const QList<int> &columns, const ReportTexts &texts, const QString &path,
              QString *error = nullptr);

} // namespace GridExport
