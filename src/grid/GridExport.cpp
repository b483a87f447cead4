/*
 * Turns the rows of a Qt item model into a text, HTML, XML, Excel or PDF file, and into the HTML
 * report behind the printed pages. write() resolves the column list, hands Excel to writeExcel and
 * streams the other three formats through a QSaveFile. The report path runs separately:
 * reportTextsOf gathers the texts, reportHtml builds the markup, and printReport lays it out on a
 * paged device, which writePdf sets up as a PDF. Cell text comes from the static cell() in every
 * format; only Excel first tries to keep numbers, dates and flags typed. Nothing is shared between
 * calls, and failures come back as false with a reason in the optional error string.
 */
#include "grid/GridExport.h"

#include "base/Messages.h"
#include "formats/OptionsRecord.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QTextDocument>

#include <xlsxwriter.h>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace GridExport {

// Qt separates the entries with ";;" and takes the patterns from the parentheses. There is no
// default case, so a compiler can warn when a Format is added here or in suffixOf without its own
// text.
QString dialogFilter(Format format)
{
    switch (format) {
    case Format::Text: return QStringLiteral("Text files (*.txt);;All files (*.*)");
    case Format::Html: return QStringLiteral("Html files (*.htm *.html);;All files (*.*)");
    case Format::Xml: return QStringLiteral("XML files (*.xml);;All files (*.*)");
    case Format::Excel: return QStringLiteral("Excel files (*.xlsx);;All files (*.*)");
    }
    return {};
}

// Declared ahead because writeExcel and reportHtml need it before its definition.
static QString cell(const QAbstractItemModel &m, int row, int column);

// Spreadsheets count 1900 as a leap year: serial numbers agree with the calendar from March 1900 on;
// earlier dates are written as they are shown.
static const QDate firstSerialDate(1900, 3, 1);

// Days since 30 December 1899 with the time as the fraction, as spreadsheets count them.
static double excelSerial(const QDateTime &when)
{
    // Starting two days before 1 January 1900 makes up for the 29 February 1900 that spreadsheets
    // count. 1 March 1900 gives 61, the number a spreadsheet has for that day, and 18:00 on it
    // gives 61.75.
    static const QDate origin(1899, 12, 30);
    const QTime t = when.time();
    return double(origin.daysTo(when.date())) + t.msecsSinceStartOfDay() / 86400000.0;
}

// Excel through libxlsxwriter, written beside the target and renamed over it when complete.
static bool writeExcel(const QAbstractItemModel &model, const QList<int> &columns, const QString &path, const QString &title,
                       QString *error)
{
    // Kept in the target's own folder, so the final rename stays on one volume: "list.xlsx" is
    // built as "list.xlsx.part".
    const QString temp = path + QStringLiteral(".part");
    lxw_workbook *book = workbook_new(QFile::encodeName(temp).constData());
    if (!book) {
        if (error)
            *error = QStringLiteral("Cannot create %1").arg(path);
        return false;
    }
    // Excel allows 31 characters in a sheet name. With an empty title the library gets a null
    // pointer and picks its default name. The bytes stay in a local variable so that the pointer
    // is still valid during the call.
    QByteArray sheetName = title.left(31).toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(book, sheetName.isEmpty() ? nullptr : sheetName.constData());
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    // Dates and times are Excel serial numbers shown through a date format, so the sheet sorts and sums them.
    lxw_format *dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "dd/mm/yyyy");
    lxw_format *dateTimeFormat = workbook_add_format(book);
    format_set_num_format(dateTimeFormat, "dd/mm/yyyy hh:mm");
    for (int c = 0; c < columns.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), model.headerData(columns.at(c), Qt::Horizontal).toString().toUtf8().constData(), bold);
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < columns.size(); ++c) {
            const QModelIndex index = model.index(r, columns.at(c));
            // Row 0 holds the bold captions, so model row 0 lands in sheet row 1. The sheet column
            // is the position in the requested list, not the model's column number.
            const auto row = lxw_row_t(r + 1);
            const auto col = lxw_col_t(c);
            // Tested before the value: a cell with a check state is a flag whatever its edit value
            // holds, and becomes a real TRUE or FALSE. Partially checked counts as FALSE.
            const QVariant check = model.data(index, Qt::CheckStateRole);
            if (check.isValid()) {
                worksheet_write_boolean(sheet, row, col, check.toInt() == Qt::Checked, nullptr);
                continue;
            }
            // The edit role gives the typed value rather than its display text, and the switch
            // below depends on that type. A null value leaves the cell blank instead of writing 0
            // or an empty text.
            const QVariant v = model.data(index, Qt::EditRole);
            if (v.isNull())
                continue;
            switch (v.typeId()) {
            case QMetaType::Double:
            case QMetaType::Float:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Int:
            case QMetaType::UInt:
                worksheet_write_number(sheet, row, col, v.toDouble(), nullptr);
                break;
            case QMetaType::QDate:
                if (v.toDate() < firstSerialDate)
                    worksheet_write_string(sheet, row, col, cell(model, r, columns.at(c)).toUtf8().constData(), nullptr);
                else
                    worksheet_write_number(sheet, row, col, excelSerial(v.toDate().startOfDay()), dateFormat);
                break;
            case QMetaType::QDateTime:
                if (v.toDateTime().date() < firstSerialDate)
                    worksheet_write_string(sheet, row, col, cell(model, r, columns.at(c)).toUtf8().constData(), nullptr);
                else
                    worksheet_write_number(sheet, row, col, excelSerial(v.toDateTime()), dateTimeFormat);
                break;
            // Any other type is written as the text the view shows.
            default:
                worksheet_write_string(sheet, row, col, cell(model, r, columns.at(c)).toUtf8().constData(), nullptr);
            }
        }
    // Closing is what writes the file, and it frees the book with its sheet and formats whether or
    // not it succeeds, so none of those pointers may be used afterwards.
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        QFile::remove(temp);
        if (error)
            *error = QString::fromLatin1(lxw_strerror(rc));
        return false;
    }
    // QFile::rename refuses to replace an existing file, so the old target has to go first. This
    // is reached only once the new file is complete.
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    return true;
}

// A text whose flag is off stays empty, and reportHtml then leaves out its whole paragraph.
ReportTexts reportTextsOf(const OptionsRecord &options, const QString &title)
{
    ReportTexts texts;
    texts.title = title;
    if (options.flag(2426))
        texts.header = options.value(QStringLiteral("edTextoUsrCabInformes")).toString();
    if (options.flag(2478))
        texts.footer = options.value(QStringLiteral("edTextoUsrPieInformes")).toString();
    return texts;
}

QString reportHtml(const QAbstractItemModel &model, const QList<int> &requested, const ReportTexts &texts)
{
    QList<int> columns = requested;
    if (columns.isEmpty())
        for (int c = 0; c < model.columnCount(); ++c)
            columns << c;
    QString html = QStringLiteral("<html><body>");
    if (!texts.header.isEmpty())
        html += QStringLiteral("<p>%1</p>").arg(texts.header.toHtmlEscaped());
    // The "100%" is left alone by arg(), since a place marker needs a digit after the percent
    // sign. Model and option texts are escaped before insertion, so a "<" in a cell prints as
    // itself.
    html += QStringLiteral("<h3>%1</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\"><tr>").arg(texts.title.toHtmlEscaped());
    for (int c : columns)
        html += QStringLiteral("<th>%1</th>").arg(model.headerData(c, Qt::Horizontal).toString().toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (int r = 0; r < model.rowCount(); ++r) {
        html += QStringLiteral("<tr>");
        for (int c : columns)
            html += QStringLiteral("<td>%1</td>").arg(cell(model, r, c).toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    if (!texts.footer.isEmpty())
        html += QStringLiteral("<p>%1</p>").arg(texts.footer.toHtmlEscaped());
    return html + QStringLiteral("</body></html>");
}

QPageLayout reportPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

void printReport(const QString &html, QPagedPaintDevice &device)
{
    // The document takes the device's page and scales the screen's type to the device's resolution,
    // so the preview, the printer and the PDF file break the rows into the same pages.
    QTextDocument doc;
    doc.setHtml(html);
    doc.print(&device);
}

bool writePdf(const QAbstractItemModel &model, const QList<int> &columns, const ReportTexts &texts, const QString &path, QString *error,
              const QPageLayout &layout, int resolution)
{
    // Same scheme as the Excel export: an existing target stays untouched until the new file is
    // there.
    const QString temp = path + QStringLiteral(".part");
    {
        // The inner block matters: the writer's destructor closes the file, which must happen
        // before the check and the rename below.
        QPdfWriter pdf(temp);
        pdf.setResolution(resolution);
        // An invalid layout falls back to the standard report page. Layout and resolution are set
        // before printing because the page breaks are computed from them.
        pdf.setPageLayout(layout.isValid() ? layout : reportPageLayout());
        pdf.setTitle(texts.title);
        pdf.setCreator(QStringLiteral("DocumentosVek"));
        printReport(reportHtml(model, columns, texts), pdf);
    }
    // printReport returns nothing, so the missing file is the sign that the writer could not
    // create it.
    if (!QFileInfo::exists(temp)) {
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    return true;
}

// Any suffix already there is kept, even one of another format: "list.v2" stays as it is. An empty
// path, as from a cancelled dialog, stays empty. The suffix is passed without its dot.
QString withSuffix(const QString &path, const QString &suffix)
{
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + suffix;
}

QString suffixOf(Format format)
{
    switch (format) {
    case Format::Text: return QStringLiteral("txt");
    case Format::Html: return QStringLiteral("html");
    case Format::Xml: return QStringLiteral("xml");
    case Format::Excel: return QStringLiteral("xlsx");
    }
    return {};
}

// The check state wins over the display text, as in writeExcel, and partially checked reads as
// "No".
static QString cell(const QAbstractItemModel &m, int row, int column)
{
    const QModelIndex i = m.index(row, column);
    const QVariant check = m.data(i, Qt::CheckStateRole);
    // A flag reads as the record pane writes it, in the program's language.
    if (check.isValid())
        return Messages::translated(check.toInt() == Qt::Checked ? QStringLiteral("Yes") : QStringLiteral("No"));
    return m.data(i, Qt::DisplayRole).toString();
}

bool write(const QAbstractItemModel &model, const QList<int> &requested, Format format, const QString &path,
           const QString &title, QString *error)
{
    // Expanded before the Excel branch, because writeExcel takes its list literally and would
    // write no column for an empty one.
    QList<int> columns = requested;
    if (columns.isEmpty())
        for (int c = 0; c < model.columnCount(); ++c)
            columns << c;
    if (format == Format::Excel)
        return writeExcel(model, columns, path, title, error);
    // QSaveFile writes to a temporary file and replaces the target only in commit(); leaving
    // without it keeps the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const int rows = model.rowCount();
    if (format == Format::Text) {
        QByteArray out;
        QStringList header;
        for (int c : columns)
            header << model.headerData(c, Qt::Horizontal).toString();
        out += header.join(QLatin1Char('\t')).toUtf8() + "\r\n";
        for (int r = 0; r < rows; ++r) {
            QStringList line;
            // Tab separates the fields and a line break ends the row, so either one inside a value
            // becomes a space to keep the columns aligned.
            for (int c : columns)
                line << cell(model, r, c).replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            out += line.join(QLatin1Char('\t')).toUtf8() + "\r\n";
            // Flushed after passing 1 MiB (1 << 20 bytes), so a long list is not held in memory as
            // a whole.
            if (out.size() > (1 << 20)) {
                file.write(out);
                out.clear();
            }
        }
        file.write(out);
    } else if (format == Format::Html) {
        QString out = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>\n<table border=\"1\">\n<tr>")
                          .arg(title.toHtmlEscaped());
        for (int c : columns)
            out += QStringLiteral("<th>%1</th>").arg(model.headerData(c, Qt::Horizontal).toString().toHtmlEscaped());
        out += QStringLiteral("</tr>\n");
        for (int r = 0; r < rows; ++r) {
            out += QStringLiteral("<tr>");
            for (int c : columns)
                out += QStringLiteral("<td>%1</td>").arg(cell(model, r, c).toHtmlEscaped());
            out += QStringLiteral("</tr>\n");
            // Here the size counts UTF-16 units, not bytes, as the text is encoded only when
            // written.
            if (out.size() > (1 << 20)) {
                file.write(out.toUtf8());
                out.clear();
            }
        }
        out += QStringLiteral("</table>\n</body></html>\n");
        file.write(out.toUtf8());
    } else {
        // The XML goes straight to the file. Column captions are attribute values rather than
        // element names, because a caption may hold spaces or other characters an element name
        // cannot.
        QXmlStreamWriter xml(&file);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("table"));
        if (!title.isEmpty())
            xml.writeAttribute(QStringLiteral("title"), title);
        for (int r = 0; r < rows; ++r) {
            xml.writeStartElement(QStringLiteral("row"));
            for (int c : columns) {
                xml.writeStartElement(QStringLiteral("field"));
                xml.writeAttribute(QStringLiteral("name"), model.headerData(c, Qt::Horizontal).toString());
                xml.writeCharacters(cell(model, r, c));
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndDocument();
    }
    // The results of the writes above are not tested one by one: commit() fails if an earlier
    // write did, and the target then keeps its former content.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace GridExport
