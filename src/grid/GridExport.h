#pragma once

#include <QList>
#include <QPageLayout>
#include <QString>

class QAbstractItemModel;
class QPagedPaintDevice;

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
// A4 landscape with 10 mm margins: the page a report starts with.
QPageLayout reportPageLayout();
// Lays the report out on the device's pages; the preview, the printer and the PDF file all go through it.
void printReport(const QString &html, QPagedPaintDevice &device);
// The PDF is the preview's pages: the same page layout and resolution give the same pagination.
bool writePdf(const QAbstractItemModel &model, const QList<int> &columns, const ReportTexts &texts, const QString &path,
              QString *error = nullptr, const QPageLayout &layout = reportPageLayout(), int resolution = 1200);

// The file name with the format's extension when the user typed none ("list" -> "list.xlsx").
QString withSuffix(const QString &path, const QString &suffix);
QString suffixOf(Format format);

} // namespace GridExport
