/*
 * Inserts or deletes a block of cells in one sheet and lets everything that depends on positions
 * follow. A range and a shift kind become one signed move along an axis, and the same mapping then
 * serves cells, formats, formulas, merges, the print area and row or column sizes. Formula tokens
 * in every sheet of the workbook are rewritten in place so that they still point at the same
 * cells. An insertion that would lose used cells is refused before anything changes; otherwise the
 * workbook is altered step by step and recalculated last.
 */
#include "formats/XlsEdit.h"

#include "formats/XlsFormula.h"

#include <QtEndian>

namespace Xls {

namespace {

// One move described along its axis: positions (along) at or after `from` within the band of
// positions across [bandFirst, bandLast] move by `count`; a deletion first removes [from, from - count - 1].
struct Move
{
    bool columns = false;   // along columns (a horizontal shift) rather than rows
    // Positions are zero-based, and count carries the direction: positive inserts, negative
    // deletes.
    int from = 0, count = 0;
    int bandFirst = 0, bandLast = 0;
    int limit() const { return columns ? MaxColumns : MaxRows; }
    bool deleting() const { return count < 0; }

    int along(int row, int column) const { return columns ? column : row; }
    int across(int row, int column) const { return columns ? row : column; }
    bool inBand(int row, int column) const
    {
        const int a = across(row, column);
        return a >= bandFirst && a <= bandLast;
    }
    // The new position along the axis, or -1 when the position is deleted or pushed off the sheet.
    int map(int position) const
    {
        if (position < from)
            return position;
        // With from = 3 and count = -2, positions 3 and 4 are deleted and 5 becomes 3. The test
        // must precede the addition, or 4 would land on 2, a position that stays where it is.
        if (deleting() && position < from - count)
            return -1;
        const int moved = position + count;
        return moved >= 0 && moved < limit() ? moved : -1;
    }
    // A span [first, last] along the axis after the move: grows or shrinks; -1 in first when it disappears.
    std::pair<int, int> mapSpan(int first, int last) const
    {
        // An insertion inside the span widens it: from = 3, count = 2 turns [2, 5] into [2, 7].
        // Only a start past the limit loses the span; an end past it is cut to the last position,
        // so a span reaching the sheet's edge survives.
        if (!deleting()) {
            const int f = first >= from ? first + count : first;
            const int l = last >= from ? last + count : last;
            if (f >= limit())
                return {-1, -1};
            return {f, std::min(l, limit() - 1)};
        }
        const int end = from - count - 1;   // last deleted position
        // Ends that fall within the deleted stretch close up on its borders, the first on from and
        // the last on from - 1. Deleting 3 and 4 turns [4, 6] into [3, 4], while [3, 4] gives 3
        // and 2, and that inverted result marks a span with nothing left.
        const int f = first < from ? first : first > end ? first + count : from;
        const int l = last < from ? last : last > end ? last + count : from - 1;
        if (l < f)
            return {-1, -1};
        return {f, l};
    }
};

// Cells outside the band come back unchanged. When gone is set, the returned cell is still the old
// one and must not be used.
Cell moved(const Move &m, const Cell &c, bool &gone)
{
    gone = false;
    if (!m.inBand(c.first, c.second))
        return c;
    const int p = m.map(m.along(c.first, c.second));
    if (p < 0) {
        gone = true;
        return c;
    }
    return m.columns ? Cell(c.first, p) : Cell(p, c.second);
}

template <typename T>
void moveKeys(QMap<Cell, T> &map, const Move &m)
{
    // A second map is needed because moving keys in place could overwrite neighbours that have not
    // moved yet. Surviving keys never collide, since the mapping keeps distinct positions
    // distinct.
    QMap<Cell, T> out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        bool gone;
        const Cell c = moved(m, it.key(), gone);
        if (!gone)
            out.insert(c, it.value());
    }
    map = out;
}

// A range after the move; false when it disappears. A range that only partly lies in the band stays.
bool movedRange(const Move &m, Range &r)
{
    const int acrossFirst = m.columns ? r.firstRow : r.firstColumn;
    const int acrossLast = m.columns ? r.lastRow : r.lastColumn;
    // True here means "still exists", not "has moved": the range is left as it was.
    if (acrossFirst < m.bandFirst || acrossLast > m.bandLast)
        return true;
    // These are references into r, so the assignments below change the caller's range along the
    // move's axis only.
    int &first = m.columns ? r.firstColumn : r.firstRow;
    int &last = m.columns ? r.lastColumn : r.lastRow;
    const auto [f, l] = m.mapSpan(first, last);
    if (f < 0)
        return false;
    first = f;
    last = l;
    return true;
}

// Does no bounds check: the two bytes at the offset must lie within the array.
quint16 get16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

void set16(QByteArray &b, qsizetype at, int v)
{
    qToLittleEndian<quint16>(quint16(v), b.data() + at);
}

// The references of a formula's tokens that point into the moved sheet follow the move.
void moveReferences(QByteArray &tokens, const Move &m, bool sameSheet, const Workbook &book, int sheet)
{
    for (qsizetype at = 0; at < tokens.size();) {
        const qsizetype n = Tokens::size(tokens, at);
        // Without a size the next token cannot be found, so the walk ends; tokens already
        // rewritten stay so.
        if (n < 0)
            return;
        const quint8 t = quint8(tokens.at(at));
        // Tokens from 0x20 up come in three classes that differ in bits 5 and 6. Folding them onto
        // 0x20 to 0x3F lets one test serve all: 0x44 and 0x64 both become 0x24. The class is kept
        // apart in cls for writing back.
        const quint8 base = t >= 0x20 ? quint8((t & 0x1F) | 0x20) : t;
        const quint8 cls = t & 0x60;
        bool three = base == 0x3A || base == 0x3B;
        bool applies = (base == 0x24 || base == 0x25) && sameSheet;
        if (three) {
            // A reference spanning several sheets is left alone, because only one of them moves.
            // An unknown index yields -1 for both, which cannot match a valid sheet.
            const auto e = book.externSheets.value(get16(tokens, at + 1), qMakePair(-1, -1));
            applies = e.first == sheet && e.second == sheet;
        }
        if (applies) {
            // The operands start after the opcode, or after the opcode and the two-byte sheet
            // index in the three-dimensional forms.
            const qsizetype p = at + (three ? 3 : 1);
            const bool area = base == 0x25 || base == 0x3B;
            Range r;
            if (area)
                r = Range{get16(tokens, p), get16(tokens, p + 4) & 0xFF, get16(tokens, p + 2), get16(tokens, p + 6) & 0xFF};
            else
                r = Range{get16(tokens, p), get16(tokens, p + 2) & 0xFF, get16(tokens, p), get16(tokens, p + 2) & 0xFF};
            if (!movedRange(m, r)) {
                // Deleted cells: the reference becomes its error twin, of the same size.
                const quint8 error = base == 0x24 ? 0x2A : base == 0x25 ? 0x2B : base == 0x3A ? 0x3C : 0x3D;
                // Only the opcode changes, and it keeps its class: 0x44 becomes 0x4A. The operand
                // bytes stay, so n is still the right step to the next token.
                tokens[at] = char((error & 0x1F) | cls);
            } else if (area) {
                set16(tokens, p, r.firstRow);
                set16(tokens, p + 2, r.lastRow);
                // The column word holds the column in its low byte and flags in its top two bits,
                // which must survive: 0xC003 moved by two columns becomes 0xC005.
                set16(tokens, p + 4, (get16(tokens, p + 4) & 0xC000) | r.firstColumn);
                set16(tokens, p + 6, (get16(tokens, p + 6) & 0xC000) | r.lastColumn);
            } else {
                set16(tokens, p, r.firstRow);
                set16(tokens, p + 2, (get16(tokens, p + 2) & 0xC000) | r.firstColumn);
            }
        }
        at += n;
    }
}

bool apply(Workbook &book, int sheetIndex, const Move &m, QString *error)
{
    if (sheetIndex < 0 || sheetIndex >= book.sheets.size())
        return false;
    Sheet &sheet = book.sheets[sheetIndex];
    if (!m.deleting()) {
        // Refused when a used cell would be pushed off the sheet, rather than cut.
        const auto offSheet = [&](const Cell &c) {
            return m.inBand(c.first, c.second) && m.along(c.first, c.second) >= m.from
                   && m.along(c.first, c.second) + m.count >= m.limit();
        };
        bool refused = false;
        // Formats count as well as contents, so a formatted but empty cell at the edge is enough
        // to refuse the insertion.
        for (auto it = sheet.cells.cbegin(); !refused && it != sheet.cells.cend(); ++it)
            refused = offSheet(it.key());
        for (auto it = sheet.formulas.cbegin(); !refused && it != sheet.formulas.cend(); ++it)
            refused = offSheet(it.key());
        for (auto it = sheet.formats.cbegin(); !refused && it != sheet.formats.cend(); ++it)
            refused = offSheet(it.key());
        for (const Range &r : std::as_const(sheet.merges))
            refused = refused || offSheet({r.lastRow, r.lastColumn});
        if (refused) {
            if (error)
                *error = m.columns ? QStringLiteral("The cells cannot be moved: some would be pushed past column IV.")
                                   : QStringLiteral("The cells cannot be moved: some would be pushed past row 65536.");
            return false;
        }
    }
    moveKeys(sheet.cells, m);
    moveKeys(sheet.formats, m);
    moveKeys(sheet.formulas, m);
    // Other sheets are walked too, since their formulas can name this sheet. Tokens without a
    // sheet index are followed only in the moved sheet's own formulas.
    for (int s = 0; s < book.sheets.size(); ++s)
        for (auto it = book.sheets[s].formulas.begin(); it != book.sheets[s].formulas.end(); ++it)
            moveReferences(it.value().tokens, m, s == sheetIndex, book, sheetIndex);
    QList<Range> merges;
    // A merge shrunk to a single cell is dropped: A1:B1 after the deletion of column B would cover
    // A1 alone.
    for (Range r : std::as_const(sheet.merges))
        if (movedRange(m, r) && (r.lastRow > r.firstRow || r.lastColumn > r.firstColumn))
            merges << r;
    sheet.merges = merges;
    if (sheet.hasPrintArea)
        sheet.hasPrintArea = movedRange(m, sheet.printArea);
    // Whole rows or columns carry their sizes along.
    const bool whole = m.bandFirst == 0 && m.bandLast == (m.columns ? MaxRows : MaxColumns) - 1;
    // The band decides, not the shift kind, so a horizontal shift over all rows carries the widths
    // as well. Sizes take no part in the refusal above: those pushed off the edge by an insertion
    // are dropped.
    if (whole && m.columns) {
        QMap<int, ColumnInfo> columns;
        for (auto it = sheet.columns.cbegin(); it != sheet.columns.cend(); ++it)
            if (const int c = m.map(it.key()); c >= 0)
                columns.insert(c, it.value());
        sheet.columns = columns;
    } else if (whole) {
        QMap<int, RowInfo> rows;
        for (auto it = sheet.rows.cbegin(); it != sheet.rows.cend(); ++it)
            if (const int r = m.map(it.key()); r >= 0)
                rows.insert(r, it.value());
        sheet.rows = rows;
    }
    // The used area from what is left.
    sheet.rowCount = sheet.columnCount = 0;
    // The counts restart from zero so that a deletion can shrink the used area; formatted cells
    // without contents still belong to it.
    for (auto it = sheet.cells.cbegin(); it != sheet.cells.cend(); ++it)
        sheet.extendTo(it.key().first, it.key().second);
    for (auto it = sheet.formats.cbegin(); it != sheet.formats.cend(); ++it)
        sheet.extendTo(it.key().first, it.key().second);
    // Must come last, when cells and references both have their new positions.
    recalculate(book);
    return true;
}

// Expects a range with first <= last, as the sign of count alone tells insertion from deletion.
// Deleting columns 1 to 3 gives from = 1 and count = -3, so column 4 becomes 1. The band is the
// range's own extent across the axis, or the full sheet for whole rows and columns.
Move moveFor(const Range &range, Shift kind, bool deleting)
{
    Move m;
    m.columns = kind == Shift::Horizontal || kind == Shift::Columns;
    const int rows = range.lastRow - range.firstRow + 1, columns = range.lastColumn - range.firstColumn + 1;
    m.from = m.columns ? range.firstColumn : range.firstRow;
    m.count = (m.columns ? columns : rows) * (deleting ? -1 : 1);
    switch (kind) {
    case Shift::Horizontal: m.bandFirst = range.firstRow; m.bandLast = range.lastRow; break;
    case Shift::Vertical: m.bandFirst = range.firstColumn; m.bandLast = range.lastColumn; break;
    case Shift::Columns: m.bandFirst = 0; m.bandLast = MaxRows - 1; break;
    case Shift::Rows: m.bandFirst = 0; m.bandLast = MaxColumns - 1; break;
    }
    return m;
}

} // namespace

// Returns false with the workbook untouched when the sheet index is out of range or used cells
// would leave the sheet; only the latter sets the error text.
bool insertCells(Workbook &book, int sheet, const Range &range, Shift kind, QString *error)
{
    return apply(book, sheet, moveFor(range, kind, false), error);
}

// Fails only on a sheet index out of range, and never writes to error, because the refusal check
// is for insertions.
bool deleteCells(Workbook &book, int sheet, const Range &range, Shift kind, QString *error)
{
    return apply(book, sheet, moveFor(range, kind, true), error);
}

} // namespace Xls
