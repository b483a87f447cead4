#include "grid/GridExport.h"

#include "formats/OptionsRecord.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <xlsxwriter.h>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace GridExport {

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

static QString cell(const QAbstractItemModel &m, int row, int column);

// Excel through libxlsxwriter, written beside the target and renamed over it when complete.
static bool writeExcel(const QAbstractItemModel &model, const QList<int> &columns, const QString &path, const QString &title,
                       QString *error)
{
    const QString temp = path + QStringLiteral(".part");
    lxw_workbook *book = workbook_new(QFile::encodeName(temp).constData());
    if (!book) {
        if (error)
            *error = QStringLiteral("Cannot create %1").arg(path);
        return false;
    }
    QByteArray sheetName = title.left(31).toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(book, sheetName.isEmpty() ? nullptr : sheetName.constData());
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    for (int c = 0; c < columns.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), model.headerData(columns.at(c), Qt::Horizontal).toString().toUtf8().constData(), bold);
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < columns.size(); ++c) {
            const QVariant v = model.data(model.index(r, columns.at(c)), Qt::EditRole);
            const auto row = lxw_row_t(r + 1);
            const auto col = lxw_col_t(c);
            if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
                worksheet_write_number(sheet, row, col, v.toDouble(), nullptr);
            else
                worksheet_write_string(sheet, row, col, cell(model, r, columns.at(c)).toUtf8().constData(), nullptr);
        }
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        QFile::remove(temp);
        if (error)
            *error = QString::fromLatin1(lxw_strerror(rc));
        return false;
    }
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    return true;
}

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

bool writePdf(const QAbstractItemModel &model, const QList<int> &columns, const ReportTexts &texts, const QString &path, QString *error)
{
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.setTitle(texts.title);
    QTextDocument doc;
    doc.setHtml(reportHtml(model, columns, texts));
    doc.setPageSize(pdf.pageLayout().paintRectPixels(pdf.resolution()).size());
    doc.print(&pdf);
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    return true;
}

static QString cell(const QAbstractItemModel &m, int row, int column)
{
    const QModelIndex i = m.index(row, column);
    const QVariant check = m.data(i, Qt::CheckStateRole);
    if (check.isValid())
        return check.toInt() == Qt::Checked ? QStringLiteral("True") : QStringLiteral("False");
    return m.data(i, Qt::DisplayRole).toString();
}

bool write(const QAbstractItemModel &model, const QList<int> &requested, Format format, const QString &path,
           const QString &title, QString *error)
{
    QList<int> columns = requested;
    if (columns.isEmpty())
        for (int c = 0; c < model.columnCount(); ++c)
            columns << c;
    if (format == Format::Excel)
        return writeExcel(model, columns, path, title, error);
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
            for (int c : columns)
                line << cell(model, r, c).replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            out += line.join(QLatin1Char('\t')).toUtf8() + "\r\n";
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
            if (out.size() > (1 << 20)) {
                file.write(out.toUtf8());
                out.clear();
            }
        }
        out += QStringLiteral("</table>\n</body></html>\n");
        file.write(out.toUtf8());
    } else {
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
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace GridExport
