/*
 * Dumps the rows of an item model to a file as tab-separated text, an HTML table or XML. write
 * settles the columns, opens a QSaveFile and runs one branch per format, each taking its texts
 * from cell. The target is replaced only by the commit at the end, so a failure before it leaves
 * an existing file as it was.
 */
#include "shell/GridExport.h"

#include <QAbstractItemModel>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace GridExport {

QString dialogFilter(Format format)
{
    switch (format) {
    case Format::Text: return QStringLiteral("Text files (*.txt);;All files (*.*)");
    case Format::Html: return QStringLiteral("Html files (*.htm *.html);;All files (*.*)");
    case Format::Xml: return QStringLiteral("XML files (*.xml);;All files (*.*)");
    }
    return {};
}

static QString cell(const QAbstractItemModel &m, int row, int column)
{
    const QModelIndex i = m.index(row, column);
    // A cell with a check state is exported as True or False whatever its display text; a partly
    // checked one counts as False.
    const QVariant check = m.data(i, Qt::CheckStateRole);
    if (check.isValid())
        return check.toInt() == Qt::Checked ? QStringLiteral("True") : QStringLiteral("False");
    return m.data(i, Qt::DisplayRole).toString();
}

bool write(const QAbstractItemModel &model, const QList<int> &requested, Format format, const QString &path,
           const QString &title, QString *error)
{
    // A given list keeps its own order in the export; an empty one becomes 0, 1, 2... up to the
    // model's last column.
    QList<int> columns = requested;
    if (columns.isEmpty())
        for (int c = 0; c < model.columnCount(); ++c)
            columns << c;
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
            // A tab or line feed inside a value would read as the end of a column or row, so
            // "a\tb" goes out as "a b".
            for (int c : columns)
                line << cell(model, r, c).replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            out += line.join(QLatin1Char('\t')).toUtf8() + "\r\n";
            // Past 1 MiB (1 << 20 bytes) the block is written out, so memory doesn't grow with the
            // number of rows.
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
            // Here the limit counts UTF-16 units, as out is a QString until it is written.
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
                // The caption goes into an attribute because it may hold spaces, which an element
                // name can't.
                xml.writeAttribute(QStringLiteral("name"), model.headerData(c, Qt::Horizontal).toString());
                xml.writeCharacters(cell(model, r, c));
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndDocument();
    }
    // commit also fails when an earlier write did, so the results of the writes above need no test
    // of their own.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace GridExport
