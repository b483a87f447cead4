/*
 * Turns one sheet of a shared workbook into a table that views can show, edit and print.
 * displayText and editText make a cell's two texts, and data() serves them together with the
 * fonts, colours and edges of the cell's format. Typed text enters through setData, which writes a
 * formula or a value to the workbook, recalculates if that is switched on, and then calls refresh.
 * The row and column counts are cached and change only in refresh, so code that alters the sheet's
 * size elsewhere must call it afterwards.
 */
#include "editors/SheetModel.h"

#include "formats/XlsFormula.h"

#include <QColor>
#include <QDateTime>
#include <QRegularExpression>
#include <QFont>
#include <QLocale>

#include <cmath>

namespace {

// Two ranges of built-in numbers count as dates or times; other formats are judged by the letters
// in their code. That takes a d, y, h or double m, so a single m alone is not enough.
bool isDateFormat(const Xls::Workbook &book, int numberFormat)
{
    if ((numberFormat >= 14 && numberFormat <= 22) || (numberFormat >= 45 && numberFormat <= 47))
        return true;
    const QString f = book.numberFormats.value(numberFormat);
    if (f.isEmpty())
        return false;
    // Quoted text and bracketed tags are dropped before the search, since their letters are no
    // date codes: the d in [Red]0.00 would otherwise make it a date.
    QString plain;
    bool quoted = false;
    for (QChar c : f) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted)
            plain += c.toLower();
    }
    plain.remove(QRegularExpression(QStringLiteral("\\[[^\\]]*\\]")));
    return plain.contains(QLatin1Char('d')) || plain.contains(QLatin1Char('y')) || plain.contains(QStringLiteral("mm"))
           || plain.contains(QLatin1Char('h'));
}

// A number shown through its format's digits: decimals, thousands separators, percent and
// scientific notation; other formats show the number as it is.
QString numberText(const Xls::Workbook &book, int numberFormat, double d)
{
    QString code = book.numberFormats.value(numberFormat);
    if (code.isEmpty()) {
        static const QMap<int, QString> builtin = {{1, QStringLiteral("0")},      {2, QStringLiteral("0.00")},
                                                   {3, QStringLiteral("#,##0")},  {4, QStringLiteral("#,##0.00")},
                                                   {9, QStringLiteral("0%")},     {10, QStringLiteral("0.00%")},
                                                   {11, QStringLiteral("0.00E+00")}};
        code = builtin.value(numberFormat);
    }
    // Only the first section is used, whatever the number's sign, and its tags and quoted texts
    // are dropped.
    code = code.section(QLatin1Char(';'), 0, 0);
    code.remove(QRegularExpression(QStringLiteral("\\[[^\\]]*\\]|\"[^\"]*\"")));
    const QLocale locale;
    if (code.isEmpty() || !code.contains(QRegularExpression(QStringLiteral("[0#]"))))
        return locale.toString(d, 'g', 15);
    // Counts the digit places right after the point: #,##0.00 has its point at index 5 and gives
    // 2. Without a point the index is -1, the loop never starts and decimals stay 0.
    const int point = int(code.indexOf(QLatin1Char('.')));
    int decimals = 0;
    for (int i = point + 1; point >= 0 && i < code.size() && (code.at(i) == QLatin1Char('0') || code.at(i) == QLatin1Char('#')); ++i)
        ++decimals;
    if (code.contains(QLatin1Char('E'), Qt::CaseInsensitive))
        return QString::number(d, 'E', decimals);   // two exponent digits, as "0.00E+00" shows them
    // Scaling comes before rounding: 0.256 under 0% becomes 25.6 and shows as 26%.
    const bool percent = code.contains(QLatin1Char('%'));
    const double shown = percent ? d * 100 : d;
    QString text;
    if (code.contains(QLatin1Char(','))) {
        text = locale.toString(shown, 'f', decimals);
    } else {
        // Where the locale groups digits, 1234 under the code 0 would get a separator unless that
        // is turned off here.
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        text = plain.toString(shown, 'f', decimals);
    }
    return percent ? text + QLatin1Char('%') : text;
}

} // namespace

SheetModel::SheetModel(std::shared_ptr<Xls::Workbook> book, int sheet, QObject *parent)
    : QAbstractTableModel(parent), m_book(std::move(book)), m_sheet(sheet)
{
    refresh();
}

void SheetModel::setMargin(int rows, int columns)
{
    m_marginRows = rows;
    m_marginColumns = columns;
    refresh();
}

// Brings the counts in line with the used area plus the margin, then reports every cell as
// changed, because a recalculation can alter cells far from the one typed in.
void SheetModel::refresh()
{
    const Xls::Sheet &s = sheet();
    // At least one row and one column remain, so an empty sheet still has the valid index 0, 0
    // that dataChanged needs. With 10 used rows and a margin of 50 there are 60.
    const int rows = std::clamp(std::max(s.rowCount, 1) + m_marginRows, 1, Xls::MaxRows);
    const int columns = std::clamp(std::max(s.columnCount, 1) + m_marginColumns, 1, Xls::MaxColumns);
    // Rows and columns come and go at the end, so a view keeps its current cell and scroll position.
    if (rows > m_rows) {
        // Qt wants the count changed between the begin and end calls. Growing from 40 to 60 rows
        // announces rows 40 to 59.
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    if (columns > m_columns) {
        beginInsertColumns({}, m_columns, columns - 1);
        m_columns = columns;
        endInsertColumns();
    } else if (columns < m_columns) {
        beginRemoveColumns({}, columns, m_columns - 1);
        m_columns = columns;
        endRemoveColumns();
    }
    emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
}

int SheetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int SheetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QString SheetModel::displayText(const Xls::Workbook &book, const Xls::Sheet &sheet, int row, int column)
{
    const auto found = sheet.cells.constFind({row, column});
    if (found == sheet.cells.cend())
        return QString();
    const QVariant &v = found.value();
    if (v.userType() == qMetaTypeId<Xls::Error>())
        return v.value<Xls::Error>().text();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    const double d = v.toDouble();
    const int format = sheet.formatAt(row, column);
    const int numberFormat = book.formats.value(format).numberFormat;
    // Numbers outside this range are shown as plain numbers even under a date format. The whole
    // part gives the day and the fraction the time: 45000.5 shows its date with 12:00, 0.75 is
    // 64800000 ms and shows just 18:00, and a whole number shows just the date.
    if (isDateFormat(book, numberFormat) && d >= 0 && d < 2958466) {
        const QDate date = Xls::serialDate(book, d);
        const double fraction = d - std::floor(d);
        if (fraction > 0 && d >= 1)
            return QLocale().toString(QDateTime(date, QTime(0, 0).addMSecs(qRound64(fraction * 86400000.0))), QLocale::ShortFormat);
        if (d < 1 && fraction > 0)
            return QLocale().toString(QTime(0, 0).addMSecs(qRound64(fraction * 86400000.0)), QLocale::ShortFormat);
        return QLocale().toString(date, QLocale::ShortFormat);
    }
    return numberText(book, numberFormat, d);
}

QString SheetModel::editText(const Xls::Workbook &book, const Xls::Sheet &sheet, int row, int column)
{
    // A formula cell also has its result in cells, so the formula must be looked up first.
    const auto formula = sheet.formulas.constFind({row, column});
    if (formula != sheet.formulas.cend())
        return QLatin1Char('=') + Xls::formulaText(formula.value().tokens, book);
    const QVariant v = sheet.cells.value({row, column});
    if (!v.isValid())
        return QString();
    // The editor gets up to 15 digits instead of the rounded display: 0.256 under 0% is edited as
    // 0.256. Dates keep their display text, so the user never has to edit a serial number.
    if (v.typeId() == QMetaType::Double) {
        const int numberFormat = book.formats.value(sheet.formatAt(row, column)).numberFormat;
        if (isDateFormat(book, numberFormat))
            return displayText(book, sheet, row, column);
        return QString::number(v.toDouble(), 'g', 15);
    }
    return displayText(book, sheet, row, column);
}

QVariant SheetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Xls::Sheet &s = sheet();
    const int row = index.row(), column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (s.showFormulas && s.formulas.contains({row, column}))
            return editText(*m_book, s, row, column);
        return displayText(*m_book, s, row, column);
    case Qt::EditRole:
        return editText(*m_book, s, row, column);
    case Qt::TextAlignmentRole: {
        const int h = m_book->formats.value(s.formatAt(row, column)).horizontal;
        Qt::Alignment a = Qt::AlignVCenter;
        if (h == 1)
            a |= Qt::AlignLeft;
        else if (h == 2)
            a |= Qt::AlignHCenter;
        else if (h == 3)
            a |= Qt::AlignRight;
        else {
            // Without a set alignment the value decides, and for a formula that is its result:
            // text and empty cells go left, truth values and errors to the centre, numbers right.
            const QVariant v = s.cells.value({row, column});
            const bool text = v.typeId() == QMetaType::QString;
            const bool logical = v.typeId() == QMetaType::Bool || v.userType() == qMetaTypeId<Xls::Error>();
            a |= text || !v.isValid() ? Qt::AlignLeft : logical ? Qt::AlignHCenter : Qt::AlignRight;
        }
        return int(a);
    }
    case Qt::FontRole: {
        const int xf = s.formatAt(row, column);
        if (xf == 15 && !s.formats.contains({row, column}))
            return {};
        const Xls::Font f = m_book->fonts.value(m_book->formats.value(xf).font);
        QFont font(f.name);
        // The height is in twentieths of a point, so 200 gives 10 points.
        font.setPointSizeF(f.height / 20.0);
        font.setBold(f.bold);
        font.setItalic(f.italic);
        font.setUnderline(f.underline);
        font.setStrikeOut(f.strikeout);
        return font;
    }
    case Qt::ForegroundRole: {
        const Xls::Font f = m_book->fonts.value(m_book->formats.value(s.formatAt(row, column)).font);
        if (f.colour == 0x7FFF || f.colour == 0x40 || f.colour == 8)
            return {};
        return QColor(QRgb(m_book->colour(f.colour)));
    }
    case BordersRole: {
        const Xls::CellFormat &f = m_book->formats.value(s.formatAt(row, column));
        // An invalid value tells the painting code to skip the cell. Otherwise the order left,
        // top, right, bottom must stay, as drawEdges goes by position.
        if (f.left == 0 && f.top == 0 && f.right == 0 && f.bottom == 0)
            return {};
        return QVariantList{f.left, f.top, f.right, f.bottom};
    }
    case Qt::BackgroundRole: {
        const Xls::CellFormat &f = m_book->formats.value(s.formatAt(row, column));
        if (f.pattern == 0)
            return {};
        return QColor(QRgb(m_book->colour(f.patternColour)));
    }
    default:
        return {};
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return orientation == Qt::Horizontal ? Xls::columnName(section) : QString::number(section + 1);
}

Qt::ItemFlags SheetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!m_readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

bool SheetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (m_readOnly || role != Qt::EditRole || !index.isValid())
        return false;
    Xls::Workbook &book = *m_book;
    Xls::Sheet &s = book.sheets[m_sheet];
    const Xls::Cell at(index.row(), index.column());
    const QString text = value.toString();
    // Leaving a cell as it was is no change: nothing to recalculate, nothing to undo.
    if (text == editText(book, s, at.first, at.second))
        return true;
    if (text.startsWith(QLatin1Char('=')) && text.size() > 1) {
        QByteArray tokens;
        QString why;
        // Compiling comes before any write, so a refused formula leaves the cell's old formula and
        // value in place.
        if (!Xls::compileFormula(text.mid(1), book, tokens, &why)) {
            emit formulaRefused(text, why);
            return false;
        }
        s.formulas.insert(at, Xls::Formula{tokens, {}});
        s.cells.insert(at, 0.0);
    } else {
        // A leftover formula would still win in editText, so it is removed before the value is
        // stored. Input that parses to nothing empties the cell.
        s.formulas.remove(at);
        bool isDate = false;
        const QVariant typed = Xls::parseTyped(text, book, &isDate);
        if (typed.isValid())
            s.cells.insert(at, typed);
        else
            s.cells.remove(at);
        // Under a format such as 0.00 a typed date would show as a number, so the cell gets number
        // format 14, which isDateFormat accepts, and keeps the rest of its format. A cell that
        // already has a date format is left alone.
        if (isDate && !isDateFormat(book, book.formats.value(s.formatAt(at.first, at.second)).numberFormat)) {
            Xls::CellFormat f = book.formats.value(s.formatAt(at.first, at.second));
            f.style = false;
            f.numberFormat = 14;
            s.formats.insert(at, book.formatWith(f));
        }
    }
    // The used area has to grow before refresh reads it. The edited signal comes last, so its
    // receivers find the model's size already up to date.
    s.extendTo(at.first, at.second);
    if (m_automatic)
        Xls::recalculate(book);
    refresh();
    emit edited();
    return true;
}
