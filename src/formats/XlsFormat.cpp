/*
 * Edits a workbook in place: cell looks, borders, merges, row and column sizes, sorting and the
 * sheet list. Edits of an existing sheet return early on a bad index and limit the given area to
 * the sheet. Looks are shared: a cell holds only an index into the workbook's format table, so a
 * change builds a new format, asks formatWith for its index and stores that, after
 * ensureFormatTables has run. Deleting or moving a sheet also renumbers externSheets, the table
 * through which formula tokens name sheets.
 */
#include "formats/XlsFormat.h"

#include "formats/XlsFormula.h"

#include <QHash>

#include <algorithm>

namespace Xls {

namespace {

// The number formats every reader knows without a FORMAT record.
const QList<std::pair<int, const char *>> &builtinFormats()
{
    static const QList<std::pair<int, const char *>> list = {
        {0, "General"}, {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"}, {9, "0%"}, {10, "0.00%"},
        {11, "0.00E+00"}, {12, "# ?/?"}, {13, "# ?\?/??"}, {14, "m/d/yy"}, {15, "d-mmm-yy"}, {16, "d-mmm"},
        {17, "mmm-yy"}, {18, "h:mm AM/PM"}, {19, "h:mm:ss AM/PM"}, {20, "h:mm"}, {21, "h:mm:ss"},
        {22, "m/d/yy h:mm"}, {45, "mm:ss"}, {46, "[h]:mm:ss"}, {47, "mm:ss.0"}, {49, "@"},
    };
    return list;
}

// Walks the cells of a range that exist or are asked for, rewriting each one's format through `change`,
// with one lookup per distinct format rather than one per cell.
template <typename Change>
void rewriteFormats(Workbook &book, Sheet &s, const Range &range, Change change)
{
    // Keyed by the old format index. This works because `change` sees nothing but the format, so
    // equal old indices give equal new ones; a change that depended on the row or column would
    // need another key.
    QHash<int, int> done;
    for (int r = range.firstRow; r <= range.lastRow; ++r)
        for (int c = range.firstColumn; c <= range.lastColumn; ++c) {
            const int old = s.formatAt(r, c);
            auto it = done.constFind(old);
            if (it == done.cend()) {
                CellFormat f = book.formats.value(old);
                change(f);
                f.style = false;
                it = done.insert(old, book.formatWith(f));
            }
            // Index 15 is expressed by having no entry, so cells that return to it shrink the map.
            // Other indices are written even where the cell had no entry before, which is how
            // empty cells get a format.
            if (it.value() == 15)
                s.formats.remove({r, c});
            else
                s.formats.insert({r, c}, it.value());
        }
}

// Orders the corners first and limits them afterwards, so the result is ordered and inside the
// sheet for any input. Rows 9 to -3 become -3 to 9 and then 0 to 9. A range wholly outside
// collapses onto the nearest edge and does not become empty.
Range clipped(Range r)
{
    if (r.firstRow > r.lastRow)
        std::swap(r.firstRow, r.lastRow);
    if (r.firstColumn > r.lastColumn)
        std::swap(r.firstColumn, r.lastColumn);
    r.firstRow = std::clamp(r.firstRow, 0, MaxRows - 1);
    r.lastRow = std::clamp(r.lastRow, 0, MaxRows - 1);
    r.firstColumn = std::clamp(r.firstColumn, 0, MaxColumns - 1);
    r.lastColumn = std::clamp(r.lastColumn, 0, MaxColumns - 1);
    return r;
}

bool overlaps(const Range &a, const Range &b)
{
    return a.firstRow <= b.lastRow && b.firstRow <= a.lastRow && a.firstColumn <= b.lastColumn && b.firstColumn <= a.lastColumn;
}

// The order of sorting: numbers, texts, truth values, errors; -1/0/1.
int compareValues(const QVariant &a, const QVariant &b)
{
    const auto rank = [](const QVariant &v) {
        if (v.userType() == qMetaTypeId<Error>())
            return 3;
        if (v.typeId() == QMetaType::Bool)
            return 2;
        if (v.typeId() == QMetaType::QString)
            return 1;
        return 0;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case 1:
        // QString::compare may return any negative or positive number here; the sort looks only at
        // the sign.
        return a.toString().compare(b.toString(), Qt::CaseInsensitive);
    case 2:
        return int(a.toBool()) - int(b.toBool());
    default:
        return int(a.value<Error>().code) - int(b.value<Error>().code);
    }
}

constexpr quint8 PtgRef3d = 0x3A, PtgArea3d = 0x3B, PtgRefErr3d = 0x3C, PtgAreaErr3d = 0x3D;

// Codes from 0x20 up come in three classes that differ in their upper bits; this folds them onto
// the first. 0x5A and 0x7A both give 0x3A, while codes below 0x20 have no class and stay as they
// are.
quint8 baseOf(quint8 t)
{
    return t >= 0x20 ? quint8((t & 0x1F) | 0x20) : t;
}

// Turns the three-dimensional references through the given entries into #REF! references.
void breakReferences(Workbook &book, const QList<int> &entries)
{
    if (entries.isEmpty())
        return;
    for (Sheet &s : book.sheets)
        for (Formula &f : s.formulas) {
            QByteArray &t = f.tokens;
            for (qsizetype at = 0; at < t.size();) {
                const qsizetype n = Tokens::size(t, at);
                if (n < 0)
                    break;
                const quint8 code = quint8(t.at(at));
                const quint8 base = baseOf(code);
                if ((base == PtgRef3d || base == PtgArea3d) && at + 2 < t.size()) {
                    const int entry = quint8(t.at(at + 1)) | (quint8(t.at(at + 2)) << 8);
                    // Both codes move up by two, 0x3A to 0x3C and 0x3B to 0x3D, and adding to code
                    // instead of base keeps the class: 0x5A becomes 0x5C. The error tokens are as
                    // long as the originals, so one byte changes and n still leads to the next
                    // token.
                    if (entries.contains(entry))
                        t[at] = char(code + (PtgRefErr3d - PtgRef3d));
                }
                at += n;
            }
        }
}

} // namespace

void applyFormat(Workbook &book, int sheet, const Range &range, const FormatChange &change)
{
    if (sheet < 0 || sheet >= book.sheets.size())
        return;
    book.ensureFormatTables();
    Sheet &s = book.sheets[sheet];
    // Different formats can share a font, so fonts have an old-to-new map of their own and a
    // shared font is looked up once.
    QHash<int, int> fonts;
    rewriteFormats(book, s, clipped(range), [&](CellFormat &f) {
        const bool fontChange = change.fontName || change.fontHeight || change.fontColour || change.bold || change.italic
                                || change.underline || change.strikeout;
        if (fontChange) {
            auto it = fonts.constFind(f.font);
            if (it == fonts.cend()) {
                Font font = book.fonts.value(f.font);
                font.name = change.fontName.value_or(font.name);
                font.height = change.fontHeight.value_or(font.height);
                font.colour = change.fontColour.value_or(font.colour);
                font.bold = change.bold.value_or(font.bold);
                font.italic = change.italic.value_or(font.italic);
                font.underline = change.underline.value_or(font.underline);
                font.strikeout = change.strikeout.value_or(font.strikeout);
                it = fonts.insert(f.font, book.fontWith(font));
            }
            f.font = it.value();
        }
        f.horizontal = change.horizontal.value_or(f.horizontal);
        f.wrap = change.wrap.value_or(f.wrap);
        f.numberFormat = change.numberFormat.value_or(f.numberFormat);
        if (change.fillColour) {
            f.pattern = *change.fillColour < 0 ? 0 : 1;
            f.patternColour = *change.fillColour < 0 ? 0x40 : *change.fillColour;
            f.backgroundColour = 0x41;
        }
    });
}

int numberFormatIndex(Workbook &book, const QString &code)
{
    // The workbook's own codes come first and must match exactly. A built-in code matches without
    // regard to case, but only while the workbook has no text of its own under that index, since
    // numberFormatCode would return that text instead.
    for (auto it = book.numberFormats.cbegin(); it != book.numberFormats.cend(); ++it)
        if (it.value() == code)
            return it.key();
    for (const auto &[index, text] : builtinFormats())
        if (code.compare(QLatin1String(text), Qt::CaseInsensitive) == 0 && !book.numberFormats.contains(index))
            return index;
    // New codes take 164 or the number after the highest one in use: a last key of 14 gives 164, a
    // last key of 170 gives 171.
    int next = 164;
    if (!book.numberFormats.isEmpty())
        next = std::max(next, book.numberFormats.lastKey() + 1);
    book.numberFormats.insert(next, code);
    return next;
}

QString numberFormatCode(const Workbook &book, int index)
{
    if (book.numberFormats.contains(index))
        return book.numberFormats.value(index);
    for (const auto &[i, text] : builtinFormats())
        if (i == index)
            return QLatin1String(text);
    return QStringLiteral("General");
}

BorderPreset borderPreset(int index)
{
    constexpr int K = Keep, Thin = 1, Thick = 5, Double = 6;
    // The values are left, top, right, bottom and inner. Zero and K differ: 0 erases an edge, K
    // leaves the line that is there.
    static const BorderPreset presets[BorderPresetCount] = {
        {0, 0, 0, 0, K},                  // no borders
        {K, K, K, Double, K},             // double bottom
        {K, Thin, K, Thick, K},           // top and thick bottom
        {K, K, K, Thin, K},               // bottom
        {K, K, K, Thick, K},              // thick bottom
        {Thin, Thin, Thin, Thin, Thin},   // all borders
        {Thin, K, K, K, K},               // left
        {K, Thin, K, Thin, K},            // top and bottom
        {Thin, Thin, Thin, Thin, K},      // outside
        {K, K, Thin, K, K},               // right
        {K, Thin, K, Double, K},          // top and double bottom
        {Thick, Thick, Thick, Thick, K},  // thick outside
    };
    return presets[std::clamp(index, 0, BorderPresetCount - 1)];
}

void applyBorders(Workbook &book, int sheet, const Range &area, int preset)
{
    if (sheet < 0 || sheet >= book.sheets.size())
        return;
    book.ensureFormatTables();
    Sheet &s = book.sheets[sheet];
    const Range r = clipped(area);
    const BorderPreset p = borderPreset(preset);
    enum Side { Left, Top, Right, Bottom };
    // One side of one cell; cells outside the sheet are skipped.
    const auto set = [&](int row, int column, Side side, int style) {
        // Callers need not test the sheet's border: for a range starting in column A, vertical
        // asks for column -1 and that half of the edge is dropped here.
        if (style == Keep || row < 0 || column < 0 || row >= MaxRows || column >= MaxColumns)
            return;
        // The change starts from the cell's current format, so a corner cell that is visited once
        // for its top and once for its left side ends up with both lines.
        rewriteFormats(book, s, Range{row, column, row, column}, [&](CellFormat &f) {
            int &edge = side == Left ? f.left : side == Top ? f.top : side == Right ? f.right : f.bottom;
            int &colour = side == Left ? f.leftColour : side == Top ? f.topColour : side == Right ? f.rightColour : f.bottomColour;
            edge = style;
            colour = style == 0 ? 0x40 : 8;   // black lines
        });
    };
    // An edge between two cells: written on both sides of it.
    const auto vertical = [&](int row, int leftColumn, int style) {   // between leftColumn and leftColumn + 1
        set(row, leftColumn, Right, style);
        set(row, leftColumn + 1, Left, style);
    };
    const auto horizontal = [&](int topRow, int column, int style) {   // between topRow and topRow + 1
        set(topRow, column, Bottom, style);
        set(topRow + 1, column, Top, style);
    };
    // A vertical edge is named by the column on its left. For columns 2 to 4 the calls use 1 for
    // the left edge, 2 and 3 for the inner ones and 4 for the right. A range of one column makes
    // no inner call.
    for (int row = r.firstRow; row <= r.lastRow; ++row) {
        vertical(row, r.firstColumn - 1, p.left);
        for (int c = r.firstColumn; c < r.lastColumn; ++c)
            vertical(row, c, p.inner);
        vertical(row, r.lastColumn, p.right);
    }
    for (int c = r.firstColumn; c <= r.lastColumn; ++c) {
        horizontal(r.firstRow - 1, c, p.top);
        for (int row = r.firstRow; row < r.lastRow; ++row)
            horizontal(row, c, p.inner);
        horizontal(r.lastRow, c, p.bottom);
    }
}

void mergeCells(Workbook &book, int sheet, const Range &area)
{
    if (sheet < 0 || sheet >= book.sheets.size())
        return;
    const Range r = clipped(area);
    Sheet &s = book.sheets[sheet];
    // Old merges go first so that the list never holds two overlapping ones from this call. It
    // runs before the single-cell test, so merging one cell just splits the merge that covers it.
    splitCells(book, sheet, r);
    if (r.firstRow == r.lastRow && r.firstColumn == r.lastColumn)
        return;
    s.merges << r;
    s.extendTo(r.lastRow, r.lastColumn);
}

void splitCells(Workbook &book, int sheet, const Range &area)
{
    if (sheet < 0 || sheet >= book.sheets.size())
        return;
    const Range r = clipped(area);
    book.sheets[sheet].merges.removeIf([&r](const Range &m) { return overlaps(m, r); });
}

void setRowsHidden(Workbook &book, int sheet, int first, int last, bool hidden)
{
    if (sheet < 0 || sheet >= book.sheets.size())
        return;
    Sheet &s = book.sheets[sheet];
    for (int r = std::max(first, 0); r <= std::min(last, MaxRows - 1); ++r) {
        RowInfo info = s.rows.value(r);
        info.hidden = hidden;
        // A negative height means that none was set, so a visible row without one needs no entry.
        // A row with its own height keeps it while hidden and has it again when shown.
        if (info.height < 0 && !info.hidden)
            s.rows.remove(r);
        else
            s.rows.insert(r, info);
    }
}

void setColumnsHidden(Workbook &book, int sheet, int first, int last, bool hidden)
{
    if (sheet < 0 || sheet >= book.sheets.size())
        return;
    Sheet &s = book.sheets[sheet];
    for (int c = std::max(first, 0); c <= std::min(last, MaxColumns - 1); ++c) {
        ColumnInfo info = s.columns.value(c);
        info.hidden = hidden;
        s.columns.insert(c, info);
    }
}

void setRowHeight(Workbook &book, int sheet, int first, int last, int twips)
{
    if (sheet < 0 || sheet >= book.sheets.size())
        return;
    Sheet &s = book.sheets[sheet];
    for (int r = std::max(first, 0); r <= std::min(last, MaxRows - 1); ++r) {
        RowInfo info = s.rows.value(r);
        info.height = std::clamp(twips, 0, 8192);
        s.rows.insert(r, info);
    }
}

void setColumnWidth(Workbook &book, int sheet, int first, int last, int width)
{
    if (sheet < 0 || sheet >= book.sheets.size())
        return;
    Sheet &s = book.sheets[sheet];
    for (int c = std::max(first, 0); c <= std::min(last, MaxColumns - 1); ++c) {
        ColumnInfo info = s.columns.value(c);
        info.width = std::clamp(width, 0, 255 * 256);
        s.columns.insert(c, info);
    }
}

void sortRange(Workbook &book, int sheet, const Range &area, int keyColumn, bool ascending)
{
    if (sheet < 0 || sheet >= book.sheets.size())
        return;
    Sheet &s = book.sheets[sheet];
    Range r = clipped(area);
    // A selection of whole rows or columns sorts only as far as the sheet is used.
    r.lastRow = std::min(r.lastRow, std::max(s.rowCount - 1, r.firstRow));
    // The inner max keeps the range at least one column wide when it starts beyond the used part.
    // Without it lastColumn could fall below firstColumn, and std::clamp in the next step does not
    // allow reversed limits.
    r.lastColumn = std::min(r.lastColumn, std::max(s.columnCount - 1, r.firstColumn));
    keyColumn = std::clamp(keyColumn, r.firstColumn, r.lastColumn);
    QList<int> order;
    for (int row = r.firstRow; row <= r.lastRow; ++row)
        order << row;
    // Only the list of row numbers is sorted here, the sheet is untouched. The stable sort leaves
    // rows with equal keys in their former order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QVariant va = s.cells.value({a, keyColumn}), vb = s.cells.value({b, keyColumn});
        const bool ea = !va.isValid() || (va.typeId() == QMetaType::QString && va.toString().isEmpty());
        const bool eb = !vb.isValid() || (vb.typeId() == QMetaType::QString && vb.toString().isEmpty());
        if (ea || eb)
            return !ea && eb;   // empty cells last either way
        const int c = compareValues(va, vb);
        // Descending tests c > 0 and does not negate c < 0: equal keys must compare false both
        // ways, as std::stable_sort needs a strict order.
        return ascending ? c < 0 : c > 0;
    });
    // The sorted block is built apart from the sheet, because source and target rows are the same
    // cells and writing in place would overwrite rows still to be read.
    QMap<Cell, QVariant> cells;
    QMap<Cell, int> formats;
    QMap<Cell, Formula> formulas;
    for (int i = 0; i < order.size(); ++i) {
        const int from = order.at(i), to = r.firstRow + i;
        for (int c = r.firstColumn; c <= r.lastColumn; ++c) {
            const Cell src(from, c), dst(to, c);
            if (s.cells.contains(src))
                cells.insert(dst, s.cells.value(src));
            if (s.formats.contains(src))
                formats.insert(dst, s.formats.value(src));
            if (s.formulas.contains(src)) {
                Formula f = s.formulas.value(src);
                // A row going from 7 to 2 shifts its formulas by -5, so a relative reference to a
                // cell of the same row still finds that row.
                f.tokens = Tokens::moved(f.tokens, to - from, 0);
                formulas.insert(dst, f);
            }
        }
    }
    // Cells are cleared even where nothing replaces them; otherwise a filled row that receives an
    // emptier one would keep old entries.
    for (int row = r.firstRow; row <= r.lastRow; ++row)
        for (int c = r.firstColumn; c <= r.lastColumn; ++c) {
            s.cells.remove({row, c});
            s.formats.remove({row, c});
            s.formulas.remove({row, c});
        }
    s.cells.insert(cells);
    s.formats.insert(formats);
    s.formulas.insert(formulas);
}

bool validSheetName(const Workbook &book, const QString &name, int except, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (name.trimmed().isEmpty() || name.size() > 31)
        return fail(QStringLiteral("A sheet name has 1 to 31 characters."));
    for (QChar c : name)
        if (QStringLiteral(":\\/?*[]").contains(c) || c.unicode() < 32)
            return fail(QStringLiteral("A sheet name cannot hold any of : \\ / ? * [ ]."));
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return fail(QStringLiteral("A sheet name cannot begin or end with an apostrophe."));
    // The sheet numbered except is left out, so a sheet can be renamed from Data to DATA.
    for (int i = 0; i < book.sheets.size(); ++i)
        if (i != except && book.sheets.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return fail(QStringLiteral("There is already a sheet named \"%1\".").arg(name));
    return true;
}

QString newSheetName(const Workbook &book, const QString &base)
{
    // Counting starts after the number of sheets: with three sheets the first try is Sheet4, and
    // Sheet5 follows if that is taken.
    for (int n = int(book.sheets.size()) + 1;; ++n) {
        const QString name = QStringLiteral("%1%2").arg(base).arg(n);
        if (validSheetName(book, name))
            return name;
    }
}

int addSheet(Workbook &book, const QString &name)
{
    Sheet s;
    // A refused name is replaced without a message, so the new sheet may be called something other
    // than what was asked for.
    s.name = validSheetName(book, name) ? name : newSheetName(book);
    book.sheets << s;
    return int(book.sheets.size()) - 1;
}

bool renameSheet(Workbook &book, int sheet, const QString &name, QString *error)
{
    if (sheet < 0 || sheet >= book.sheets.size() || !validSheetName(book, name, sheet, error))
        return false;
    // Formulas name sheets through their index, so they show the new name by themselves.
    book.sheets[sheet].name = name;
    return true;
}

bool deleteSheet(Workbook &book, int sheet, QString *error)
{
    if (sheet < 0 || sheet >= book.sheets.size())
        return false;
    if (book.sheets.size() == 1) {
        if (error)
            *error = QStringLiteral("A workbook keeps at least one sheet.");
        return false;
    }
    QList<int> lost;
    for (int i = 0; i < book.externSheets.size(); ++i) {
        // Bound by reference, so the steps below edit the table itself. Entries are changed but
        // not erased, because formula tokens refer to them by position.
        auto &[first, last] = book.externSheets[i];
        if (first < 0 || first >= book.sheets.size())
            continue;   // another workbook or a name's own entry
        if (first == sheet && last == sheet) {
            lost << i;
            continue;
        }
        // Deleting sheet 2 turns the span 1 to 3 into 1 to 2, and 0 to 2 into 0 to 1. The span 2
        // to 4 becomes 2 to 3: first stays, since the following sheet slides into that place.
        if (first > sheet)
            --first;
        if (last >= sheet)
            --last;
    }
    breakReferences(book, lost);
    for (int i : std::as_const(lost))
        book.externSheets[i] = qMakePair(-1, -1);
    book.sheets.removeAt(sheet);
    if (book.activeSheet >= sheet)
        book.activeSheet = std::max(book.activeSheet - 1, 0);
    return true;
}

void moveSheet(Workbook &book, int from, int to)
{
    const int n = int(book.sheets.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    // Gives the new position of an old one. Moving 1 to 3 sends 1 to 3, 2 to 1 and 3 to 2, and the
    // rest stay. It has to agree with QList::move, which shifts the sheets themselves at the end.
    const auto place = [from, to](int i) {
        if (i == from)
            return to;
        if (from < to && i > from && i <= to)
            return i - 1;
        if (to < from && i >= to && i < from)
            return i + 1;
        return i;
    };
    for (auto &[first, last] : book.externSheets) {
        if (first < 0 || first >= n || last < 0 || last >= n)
            continue;
        first = place(first);
        last = place(last);
        // The ends follow their own sheets and can change sides; first must remain the smaller,
        // because a reversed entry reads as #REF!.
        if (first > last)
            std::swap(first, last);
    }
    book.activeSheet = place(book.activeSheet);
    book.sheets.move(from, to);
}

} // namespace Xls
