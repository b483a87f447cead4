#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

// An Excel 97 workbook (.xls, BIFF8 in a compound file) as the program keeps it:
// sparse cells per sheet (values, cell formats, formula tokens), the format
// tables of the globals, column and row sizes, merges, frozen panes and the
// print area. The reader refuses what the format cannot hold (columns past IV,
// truncated records, encrypted files) instead of guessing.
namespace Xls {

constexpr int MaxRows = 65536;
constexpr int MaxColumns = 256;

// A cell holding an error value; codes as the format stores them.
struct Error
{
    quint8 code = 0x0F;   // #VALUE!
    bool operator==(const Error &o) const { return code == o.code; }
    static constexpr quint8 Null = 0x00, Div0 = 0x07, Value = 0x0F, Ref = 0x17, Name = 0x1D, Num = 0x24, NA = 0x2A;
    QString text() const;
    static bool fromText(const QString &text, Error &out);
};

using Cell = QPair<int, int>;   // (row, column), both 0-based

struct Range
{
    int firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
    bool contains(int row, int column) const
    {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
    bool operator==(const Range &o) const = default;
};

struct Font
{
    QString name = QStringLiteral("Arial");
    int height = 200;        // twips
    bool bold = false, italic = false, underline = false, strikeout = false;
    int colour = 0x7FFF;     // palette index; 0x7FFF the window text colour
    bool operator==(const Font &o) const = default;
};

// A cell format (XF). Line styles as the format stores them: 0 none, 1 thin, 5 thick, 6 double …
struct CellFormat
{
    int font = 0;            // index into Workbook::fonts (the format's gap at 4 is hidden)
    int numberFormat = 0;
    bool style = false;      // a style format rather than a cell format
    bool locked = true;
    int horizontal = 0;      // 0 general, 1 left, 2 centre, 3 right …
    int vertical = 2;        // 0 top, 1 centre, 2 bottom
    bool wrap = false;
    int left = 0, right = 0, top = 0, bottom = 0;
    int leftColour = 0x40, rightColour = 0x40, topColour = 0x40, bottomColour = 0x40;
    int pattern = 0;         // 0 none, 1 solid
    int patternColour = 0x40, backgroundColour = 0x41;
    bool operator==(const CellFormat &o) const = default;
};

// A formula: its tokens as the format stores them (reverse Polish), with the
// last computed result in Sheet::cells.
struct Formula
{
    QByteArray tokens;
    QByteArray extra;        // the constants of array tokens, stored after the tokens
    bool operator==(const Formula &o) const = default;
};

struct ColumnInfo
{
    int width = -1;          // 1/256 of a character; -1 the sheet's default
    int format = 15;
    bool hidden = false;
};

struct RowInfo
{
    int height = -1;         // twips; -1 the sheet's default
    bool hidden = false;
};

struct Sheet
{
    QString name;
    QMap<Cell, QVariant> cells;          // values; for a formula its last result
    QMap<Cell, int> formats;             // cell format indexes where not 15
    QMap<Cell, Formula> formulas;
    QMap<int, ColumnInfo> columns;
    QMap<int, RowInfo> rows;
    QList<Range> merges;
    int rowCount = 0, columnCount = 0;   // one past the last used row and column
    int defaultRowHeight = 255;          // twips
    int defaultColumnWidth = 8;          // characters
    int frozenRows = 0, frozenColumns = 0;
    bool showGrid = true, showHeaders = true, showFormulas = false;
    bool hasPrintArea = false;
    Range printArea;
    Range selection;
    bool landscape = false;

    void extendTo(int row, int column)
    {
        rowCount = std::max(rowCount, row + 1);
        columnCount = std::max(columnCount, column + 1);
    }
    int formatAt(int row, int column) const { return formats.value({row, column}, 15); }
};

struct Workbook
{
    QList<Sheet> sheets;
    QList<Font> fonts;                   // in file order; a format's font index 4 and above counts one less
    QMap<int, QString> numberFormats;    // the workbook's own number formats (164 and up, or redefined)
    QList<CellFormat> formats;
    QList<quint32> palette;              // 56 colours 0xRRGGBB for the indexes 8 … 63
    bool dates1904 = false;
    int activeSheet = 0;
    // Sheets a three-dimensional reference names: first and last sheet of each entry.
    QList<QPair<int, int>> externSheets;

    // A workbook with one empty sheet named as given and the default format tables.
    static Workbook blank(const QString &sheetName = QStringLiteral("Sheet1"));
    void ensureFormatTables();           // fills the default tables of a workbook read without them
    quint32 colour(int index) const;     // 0xRRGGBB of a palette index (0 … 63)
    int formatWith(const CellFormat &format);   // the index of an equal cell format, added when missing
    int fontWith(const Font &font);
    int externSheet(int first, int last);      // the index of the entry naming those sheets, added when missing
};

// False with a reason when the bytes are not a workbook this reader understands.
bool read(const QByteArray &bytes, Workbook &out, QString *error = nullptr);

// The workbook stream inside a compound file ("Workbook" or "Book"); empty when there is none.
QByteArray workbookStream(const QByteArray &compoundFile, QString *error = nullptr);

// Column letters: 0 → "A", 26 → "AA"; and back (-1 when not letters of a column).
QString columnName(int column);
int columnIndex(const QString &letters);
QString cellName(int row, int column);

} // namespace Xls

Q_DECLARE_METATYPE(Xls::Error)
