/*
 * Turns a Workbook into the bytes of an .xls file. Data is gathered as little-endian records: the
 * put helpers fill a byte array, and record wraps it with its type and length. write builds the
 * sheet streams first, because storing their text cells fills the shared StringTable, and then the
 * globals, which hold that table and the position of each sheet. Since the positions depend on the
 * finished length of the globals, they are patched in last. compoundFile then wraps the joined
 * stream in 512-byte sectors with a directory and an allocation table.
 */
#include "formats/XlsWriter.h"

#include <QHash>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace Xls {

namespace {

// Counts the data of one record without the four bytes of type and length before it.
constexpr int MaxRecordData = 8224;

void put8(QByteArray &b, int v)
{
    b.append(char(quint8(v)));
}

// Keeps the low 16 bits, so values up to 0xFFFF passed as int, such as row 65535, arrive intact;
// anything larger loses its upper bits without notice.
void put16(QByteArray &b, int v)
{
    char c[2];
    qToLittleEndian<quint16>(quint16(v), c);
    b.append(c, 2);
}

void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian<quint32>(v, c);
    b.append(c, 4);
}

void putDouble(QByteArray &b, double v)
{
    // The bits go through an integer so that the byte order can be fixed on hosts of either
    // endianness.
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char c[8];
    qToLittleEndian<quint64>(bits, c);
    b.append(c, 8);
}

// Overwrites in place and never grows the array: the four bytes at the position must exist
// already.
void set32(QByteArray &b, qsizetype at, quint32 v)
{
    qToLittleEndian<quint32>(v, b.data() + at);
}

bool isLatin1(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// Works on UTF-16 units, so a character outside the basic plane counts as two. Narrow output drops
// the high byte, which is why callers test with isLatin1 first.
void putChars(QByteArray &b, const QString &s, bool wide)
{
    for (QChar c : s) {
        if (wide)
            put16(b, c.unicode());
        else
            put8(b, c.unicode());
    }
}

// A string with a one-byte (short) or two-byte length, its flags byte and its characters.
void putString(QByteArray &b, const QString &text, bool shortLength)
{
    // Cutting comes before the width test, so a wide character beyond the cut does not double the
    // size of what is kept.
    const QString s = text.left(shortLength ? 255 : 32767);
    const bool wide = !isLatin1(s);
    if (shortLength)
        put8(b, int(s.size()));
    else
        put16(b, int(s.size()));
    put8(b, wide ? 1 : 0);
    putChars(b, s, wide);
}

void record(QByteArray &out, int type, const QByteArray &data)
{
    // Records longer than the format allows go on in CONTINUE records.
    qsizetype at = 0;
    bool first = true;
    // The body runs once even for empty data, which is how the end-of-stream record gets written
    // with length 0. With 10000 bytes the first record carries 8224 and one continuation the other
    // 1776.
    do {
        const qsizetype n = std::min<qsizetype>(data.size() - at, MaxRecordData);
        put16(out, first ? type : 0x3C);
        put16(out, int(n));
        out.append(data.constData() + at, n);
        at += n;
        first = false;
    } while (at < data.size());
}

// A record of one 16-bit value.
void record16(QByteArray &out, int type, int value)
{
    QByteArray d;
    put16(d, value);
    record(out, type, d);
}

// The BOF that opens a stream: 5 = workbook globals, 0x10 = worksheet.
void beginStream(QByteArray &out, int streamType)
{
    QByteArray bof;
    put16(bof, 0x600);
    put16(bof, streamType);
    put16(bof, 0x0DBB);
    put16(bof, 0x07CC);
    put32(bof, 0);
    put32(bof, 6);
    record(out, 0x809, bof);
}

// A number as an RK value when that holds it exactly.
bool rkOf(double v, quint32 &rk)
{
    // Reads an RK value back: bit 1 marks a 30-bit integer, otherwise the upper 30 bits are the
    // top of a double; bit 0 means the result is divided by 100. The shift is done on a signed
    // value to keep negative numbers negative.
    const auto decode = [](quint32 x) {
        double d;
        if (x & 2) {
            d = double(qint32(x) >> 2);
        } else {
            const quint64 bits = quint64(x & 0xFFFFFFFC) << 32;
            std::memcpy(&d, &bits, sizeof d);
        }
        return (x & 1) ? d / 100 : d;
    };
    // The limits are those of a signed 30-bit integer, as two bits go to the flags. 5 becomes 5 *
    // 4 + 2 = 22.
    if (v == std::floor(v) && v >= -536870912.0 && v <= 536870911.0) {
        rk = (quint32(qint32(v)) << 2) | 2;
        return true;
    }
    // 1.25 becomes 125, stored as 125 * 4 + 3 = 503. The multiplication can round, so the value is
    // accepted only if decoding gives back exactly the same double.
    const double hundred = v * 100;
    if (hundred == std::floor(hundred) && hundred >= -536870912.0 && hundred <= 536870911.0) {
        rk = (quint32(qint32(hundred)) << 2) | 3;
        if (decode(rk) == v)
            return true;
    }
    for (const auto &[value, flag] : {std::pair{v, 0u}, std::pair{hundred, 1u}}) {
        quint64 bits;
        std::memcpy(&bits, &value, 8);
        // The low 34 bits must be zero: 32 are dropped and two make room for the flags. 0.125 has
        // the bits 0x3FC0000000000000 and becomes 0x3FC00000.
        if ((bits & 0x3FFFFFFFFull) == 0) {
            rk = quint32(bits >> 32) | flag;
            if (decode(rk) == v)
                return true;
        }
    }
    return false;
}

QByteArray font(const Font &f)
{
    QByteArray d;
    put16(d, f.height);
    // Bold is stated twice in the record, as bit 0 here and as the weight 700 below.
    put16(d, (f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.strikeout ? 8 : 0));
    put16(d, f.colour);
    put16(d, f.bold ? 700 : 400);
    put16(d, 0);
    put8(d, f.underline ? 1 : 0);
    put8(d, 0);
    put8(d, 0);
    put8(d, 0);
    putString(d, f.name, true);
    return d;
}

QByteArray cellFormat(const CellFormat &f)
{
    QByteArray d;
    // Undoes the hidden gap: font 3 is written as 3, font 4 as 5, so index 4 never appears in the
    // file.
    put16(d, f.font >= 4 ? f.font + 1 : f.font);
    put16(d, f.numberFormat);
    // Bit 0 is the lock, bit 2 marks a style format, and the upper 12 bits name the parent: 0xFFF
    // for a style, which has none, and format 0 for a cell format.
    put16(d, f.style ? 0xFFF5 : (f.locked ? 1 : 0));
    put8(d, (f.horizontal & 7) | (f.wrap ? 8 : 0) | ((f.vertical & 7) << 4));
    put8(d, 0);
    put8(d, 0);
    put8(d, f.style ? 0 : 0xF8);   // a cell format states every attribute itself
    // Four line styles of 4 bits each fill the low half; the left and right colours follow with 7
    // bits each, from bits 16 and 23.
    put32(d, quint32(f.left & 0xF) | (quint32(f.right & 0xF) << 4) | (quint32(f.top & 0xF) << 8) | (quint32(f.bottom & 0xF) << 12)
                 | (quint32(f.leftColour & 0x7F) << 16) | (quint32(f.rightColour & 0x7F) << 23));
    put32(d, quint32(f.topColour & 0x7F) | (quint32(f.bottomColour & 0x7F) << 7) | (quint32(0x40) << 14) | (quint32(f.pattern & 0x3F) << 26));
    put16(d, (f.patternColour & 0x7F) | ((f.backgroundColour & 0x7F) << 7));
    return d;
}

// The shared-string table, split over CONTINUE records as the format wants: a string's header never
// splits, and a continuation in the middle of its characters starts with a fresh flags byte.
class StringTable
{
public:
    // Gives the index that a text cell stores. Entries are never removed or moved, so an index
    // stays valid. Adding "a", "b", "a" returns 0, 1, 0 and leaves a total of 3 uses over 2
    // strings.
    int add(const QString &s)
    {
        ++m_total;
        const auto it = m_index.constFind(s);
        if (it != m_index.cend())
            return it.value();
        const int i = int(m_strings.size());
        m_index.insert(s, i);
        m_strings << s;
        return i;
    }

    // Appends SST and EXTSST to the stream at its current end.
    void write(QByteArray &stream) const
    {
        QList<QByteArray> parts{QByteArray()};
        // Both counts are final only once the cells of all sheets have been written, so this must
        // run after the last add.
        put32(parts.last(), quint32(m_total));
        put32(parts.last(), quint32(m_strings.size()));
        // The bucket size grows with the table to keep the index at 127 buckets or fewer: 10000
        // strings give 10000 / 127 + 1 = 79 per bucket. At 8 bytes a bucket plus 2, EXTSST then
        // always fits one record.
        const int bucket = std::max(8, int(m_strings.size() / 127) + 1);
        QList<std::pair<int, qsizetype>> buckets;   // (part, offset in it) of each bucket's first string
        for (int i = 0; i < m_strings.size(); ++i) {
            const QString s = m_strings.at(i).left(32767);
            const bool wide = !isLatin1(s);
            // Three bytes of header and at least one of text must fit, or the string starts in a
            // new part.
            if (parts.last().size() + 4 > MaxRecordData)
                parts << QByteArray();
            // Noted after the possible change of part, so that the offset belongs to the part the
            // string really starts in.
            if (i % bucket == 0)
                buckets.append({int(parts.size()) - 1, parts.last().size()});
            put16(parts.last(), int(s.size()));
            put8(parts.last(), wide ? 1 : 0);
            const int unit = wide ? 2 : 1;
            qsizetype done = 0;
            while (done < s.size()) {
                // Whole characters only: with 5 bytes left a wide string places 2 characters and
                // leaves the odd byte unused.
                qsizetype room = (MaxRecordData - parts.last().size()) / unit;
                if (room <= 0) {
                    parts << QByteArray();
                    put8(parts.last(), wide ? 1 : 0);
                    // The repeated flags byte takes one byte of the part, leaving 8223 narrow or
                    // 4111 wide characters.
                    room = (MaxRecordData - 1) / unit;
                }
                const qsizetype n = std::min(room, s.size() - done);
                putChars(parts.last(), s.mid(done, n), wide);
                done += n;
            }
        }
        QList<qsizetype> starts;
        for (int p = 0; p < parts.size(); ++p) {
            starts << stream.size();
            // The headers are written here rather than by record, which would split at fixed
            // lengths and without the flags byte.
            put16(stream, p == 0 ? 0xFC : 0x3C);
            put16(stream, int(parts.at(p).size()));
            stream += parts.at(p);
        }
        QByteArray ext;
        put16(ext, bucket);
        for (const auto &[part, offset] : std::as_const(buckets)) {
            // The first number is a position in the whole stream, the second is relative to the
            // record's header; the 4 accounts for type and length. The first string, at offset 8
            // behind the two counts, gets 12 as its second number. The stream must therefore be
            // the globals, which start at position 0.
            put32(ext, quint32(starts.at(part) + 4 + offset));
            put16(ext, int(offset + 4));
            put16(ext, 0);
        }
        record(stream, 0xFF, ext);
    }

private:
    QHash<QString, int> m_index;
    QStringList m_strings;
    int m_total = 0;
};

QByteArray cellHeader(int row, int column, int xf)
{
    QByteArray d;
    put16(d, row);
    put16(d, column);
    put16(d, xf);
    return d;
}

// Walks the three sorted maps side by side and writes one cell for each position found in at least
// one of them. Both row limits are inclusive. Neighbouring numbers in RK form are held back to
// share a record, and text cells add their strings to the table.
void writeCells(QByteArray &out, const Sheet &sheet, StringTable &sst, int rowFrom, int rowTo)
{
    // Every position with a value, a format or a formula, in order.
    auto value = sheet.cells.lowerBound({rowFrom, 0});
    auto format = sheet.formats.lowerBound({rowFrom, 0});
    auto formula = sheet.formulas.lowerBound({rowFrom, 0});
    const Cell end(rowTo + 1, 0);
    // A run of adjacent RK numbers in one row, not written yet; row -1 means there is none.
    struct PendingRk { int row = -1, first = 0; QList<std::pair<int, quint32>> items; } rks;
    // One number becomes an RK record, several become a MULRK. Numbers in C5 to E5 give row 4,
    // first column 2, three pairs and last column 4. With nothing held back it writes nothing, so
    // it can be called freely.
    const auto flushRk = [&]() {
        if (rks.items.size() == 1) {
            QByteArray d = cellHeader(rks.row, rks.first, rks.items.first().first);
            put32(d, rks.items.first().second);
            record(out, 0x27E, d);
        } else if (rks.items.size() > 1) {
            QByteArray d;
            put16(d, rks.row);
            put16(d, rks.first);
            for (const auto &[xf, rk] : std::as_const(rks.items)) {
                put16(d, xf);
                put32(d, rk);
            }
            put16(d, rks.first + int(rks.items.size()) - 1);
            record(out, 0xBD, d);
        }
        rks.items.clear();
        rks.row = -1;
    };
    for (;;) {
        // Starting from the end position, the smallest key of the three wins; if none lies before
        // the end, the range is done.
        Cell at = end;
        if (value != sheet.cells.cend() && value.key() < at)
            at = value.key();
        if (format != sheet.formats.cend() && format.key() < at)
            at = format.key();
        if (formula != sheet.formulas.cend() && formula.key() < at)
            at = formula.key();
        if (!(at < end))
            break;
        const bool hasValue = value != sheet.cells.cend() && value.key() == at;
        const bool hasFormula = formula != sheet.formulas.cend() && formula.key() == at;
        int xf = 15;
        if (format != sheet.formats.cend() && format.key() == at) {
            xf = format.value();
            ++format;
        }
        const QVariant v = hasValue ? value.value() : QVariant();
        if (hasValue)
            ++value;
        quint32 rk = 0;
        // Whatever is valid but not an error, boolean or text counts as a number, integers as well
        // as doubles.
        const bool number = v.isValid() && v.userType() != qMetaTypeId<Error>() && v.typeId() != QMetaType::Bool
                            && v.typeId() != QMetaType::QString;
        if (!hasFormula && number && rkOf(v.toDouble(), rk)) {
            // The run continues only in the same row and at the column right after its last item;
            // a gap or a new row closes it.
            if (rks.row != at.first || rks.first + rks.items.size() != at.second)
                flushRk();
            if (rks.row < 0) {
                rks.row = at.first;
                rks.first = at.second;
            }
            rks.items.append({xf, rk});
            // The formula iterator needs no step here, since positions with a formula do not enter
            // this branch.
            continue;
        }
        // Held-back numbers lie before this cell and must be written first to keep the cells in
        // order.
        flushRk();
        QByteArray d = cellHeader(at.first, at.second, xf);
        if (hasFormula) {
            const Formula &f = formula.value();
            ++formula;
            QString text;
            bool stringResult = false;
            if (v.userType() == qMetaTypeId<Error>()) {
                // A result that is no number still fills the eight bytes of a double: a kind, a
                // value, zeros, and 0xFFFF at the end as the mark that it is none.
                d.append(char(2)).append(char(0)).append(char(v.value<Error>().code)).append(3, '\0');
                put16(d, 0xFFFF);
            } else if (v.typeId() == QMetaType::Bool) {
                d.append(char(1)).append(char(0)).append(char(v.toBool())).append(3, '\0');
                put16(d, 0xFFFF);
            } else if (v.typeId() == QMetaType::QString) {
                text = v.toString();
                // Empty text has its own kind, 3, and no further record; kind 0 announces a STRING
                // record directly after the formula.
                stringResult = !text.isEmpty();
                d.append(char(stringResult ? 0 : 3)).append(5, '\0');
                put16(d, 0xFFFF);
            } else {
                // A formula without a stored result also comes here and gets 0.
                putDouble(d, v.toDouble());
            }
            put16(d, 0x0002);   // computed again when opened
            put32(d, 0);
            // The length counts the tokens alone; the array constants follow without being
            // included in it.
            put16(d, int(f.tokens.size()));
            d += f.tokens;
            d += f.extra;
            record(out, 0x06, d);
            if (stringResult) {
                QByteArray s;
                // Leaves at most 4108 characters, or 8216 bytes when wide; with the 3 bytes of
                // header the record stays within 8224 and is not split.
                putString(s, text.left(MaxRecordData / 2 - 4), false);
                record(out, 0x207, s);
            }
        } else if (!v.isValid()) {
            record(out, 0x201, d);
        } else if (v.userType() == qMetaTypeId<Error>()) {
            // The second byte tells the two uses of this record apart: 1 for an error code, 0 for
            // a boolean.
            d.append(char(v.value<Error>().code)).append(char(1));
            record(out, 0x205, d);
        } else if (v.typeId() == QMetaType::Bool) {
            d.append(char(v.toBool())).append(char(0));
            record(out, 0x205, d);
        } else if (v.typeId() == QMetaType::QString) {
            put32(d, quint32(sst.add(v.toString())));
            record(out, 0xFD, d);
        } else {
            putDouble(d, v.toDouble());
            record(out, 0x203, d);
        }
    }
    // The last run has no later cell to close it.
    flushRk();
}

// Builds one complete worksheet stream, from BOF to EOF, and adds its texts to the shared table.
// The result holds no absolute positions, so it can be placed anywhere behind the globals.
QByteArray sheetStream(const Sheet &sheet, bool active, StringTable &sst)
{
    QByteArray out;
    beginStream(out, 0x10);
    const auto simple = [&out](int type, int v) { record16(out, type, v); };
    simple(0x0D, 1);       // CALCMODE automatic
    simple(0x0C, 100);     // CALCCOUNT
    simple(0x0F, 1);       // REFMODE A1
    simple(0x11, 0);       // ITERATION off
    QByteArray delta;
    putDouble(delta, 0.001);
    record(out, 0x10, delta);
    simple(0x5F, 1);       // SAVERECALC
    simple(0x2A, 0);       // PRINTHEADERS
    simple(0x2B, 0);       // PRINTGRIDLINES
    simple(0x82, 1);       // GRIDSET
    QByteArray guts(8, '\0');
    record(out, 0x80, guts);
    QByteArray rowHeight;
    put16(rowHeight, 0);
    put16(rowHeight, sheet.defaultRowHeight);
    record(out, 0x225, rowHeight);
    simple(0x81, 0x04C1);  // WSBOOL
    simple(0x83, 0);       // HCENTER
    simple(0x84, 0);       // VCENTER
    QByteArray setup;
    put16(setup, 9);       // A4
    put16(setup, 100);
    put16(setup, 1);
    put16(setup, 1);
    put16(setup, 1);
    put16(setup, sheet.landscape ? 0 : 2);
    put16(setup, 300);
    put16(setup, 300);
    putDouble(setup, 0.5);
    putDouble(setup, 0.5);
    put16(setup, 1);
    record(out, 0xA1, setup);
    simple(0x55, sheet.defaultColumnWidth);
    // Column information in runs of equal columns.
    for (auto it = sheet.columns.cbegin(); it != sheet.columns.cend();) {
        const int first = it.key();
        const ColumnInfo info = it.value();
        int last = first;
        auto next = std::next(it);
        // The keys are sorted, so a missing column ends a run: equal columns 0, 1, 2 and 4 give
        // the runs 0 to 2 and 4 to 4.
        while (next != sheet.columns.cend() && next.key() == last + 1 && next.value().width == info.width
               && next.value().format == info.format && next.value().hidden == info.hidden) {
            ++last;
            ++next;
        }
        QByteArray d;
        put16(d, first);
        put16(d, last);
        // Turns characters into 1/256 units with 182 units added: the default of 8 gives 2230.
        put16(d, info.width >= 0 ? info.width : sheet.defaultColumnWidth * 256 + 182);
        put16(d, info.format);
        put16(d, info.hidden ? 1 : 0);
        put16(d, 0);
        record(out, 0x7D, d);
        it = next;
    }
    // Used area from the stored cells, not from what the sheet was once shown with.
    int firstRow = MaxRows, lastRow = -1, firstColumn = MaxColumns, lastColumn = -1;
    const auto span = [&](const Cell &c) {
        firstRow = std::min(firstRow, c.first);
        lastRow = std::max(lastRow, c.first);
        firstColumn = std::min(firstColumn, c.second);
        lastColumn = std::max(lastColumn, c.second);
    };
    // Decides which rows get a ROW record, and through the blocks below also which rows writeCells
    // visits. Each position of the three cell maps must be entered here or its cell would not be
    // written.
    QMap<int, std::pair<int, int>> rowSpans;   // row -> first and last column
    const auto addRow = [&](const Cell &c) {
        span(c);
        auto it = rowSpans.find(c.first);
        if (it == rowSpans.end())
            rowSpans.insert(c.first, {c.second, c.second});
        else
            it.value() = {std::min(it.value().first, c.second), std::max(it.value().second, c.second)};
    };
    for (auto it = sheet.cells.cbegin(); it != sheet.cells.cend(); ++it)
        addRow(it.key());
    for (auto it = sheet.formats.cbegin(); it != sheet.formats.cend(); ++it)
        addRow(it.key());
    for (auto it = sheet.formulas.cbegin(); it != sheet.formulas.cend(); ++it)
        addRow(it.key());
    // Rows with only a height or hidden flag get the empty span 0 to -1. They receive a ROW record
    // but do not widen the used area, as they bypass span.
    for (auto it = sheet.rows.cbegin(); it != sheet.rows.cend(); ++it)
        if (!rowSpans.contains(it.key()))
            rowSpans.insert(it.key(), {0, -1});
    QByteArray dimensions;
    // The ends are one past the last used row and column; a sheet without cells is written as all
    // zeros.
    put32(dimensions, lastRow < 0 ? 0 : quint32(firstRow));
    put32(dimensions, lastRow < 0 ? 0 : quint32(lastRow + 1));
    put16(dimensions, lastRow < 0 ? 0 : firstColumn);
    put16(dimensions, lastRow < 0 ? 0 : lastColumn + 1);
    put16(dimensions, 0);
    record(out, 0x200, dimensions);
    // Rows in blocks of 32, each block's ROW records before its cells.
    for (auto it = rowSpans.cbegin(); it != rowSpans.cend();) {
        // Rows 3, 40 and 45 fall into blocks 0, 1 and 1. Rows without an entry are skipped, so a
        // block may hold fewer than 32.
        const int block = it.key() / 32;
        auto blockEnd = it;
        while (blockEnd != rowSpans.cend() && blockEnd.key() / 32 == block) {
            const RowInfo info = sheet.rows.value(blockEnd.key());
            QByteArray d;
            put16(d, blockEnd.key());
            put16(d, std::max(blockEnd.value().first, 0));
            put16(d, blockEnd.value().second + 1);
            put16(d, info.height >= 0 ? info.height : sheet.defaultRowHeight);
            put16(d, 0);
            put16(d, 0);
            // 0x40 marks a height set for this row; without it the default height above is merely
            // stated.
            put16(d, 0x100 | (info.hidden ? 0x20 : 0) | (info.height >= 0 ? 0x40 : 0));
            put16(d, 0x0F);
            record(out, 0x208, d);
            ++blockEnd;
        }
        // The rows from the first to the last of the block may include some without an entry;
        // these have no cells either, so nothing is written for them.
        writeCells(out, sheet, sst, it.key(), std::prev(blockEnd).key());
        it = blockEnd;
    }
    QByteArray window;
    const bool frozen = sheet.frozenRows > 0 || sheet.frozenColumns > 0;
    put16(window, (sheet.showFormulas ? 1 : 0) | (sheet.showGrid ? 2 : 0) | (sheet.showHeaders ? 4 : 0) | (frozen ? 0x108 : 0)
                      | 0x10 | 0x20 | 0x80 | (active ? 0x600 : 0));
    put16(window, 0);
    put16(window, 0);
    put32(window, 0x40);
    put16(window, 0);
    put16(window, 0);
    put32(window, 0);
    record(out, 0x23E, window);
    int pane = 3;
    if (frozen) {
        QByteArray d;
        put16(d, sheet.frozenColumns);
        put16(d, sheet.frozenRows);
        put16(d, sheet.frozenRows);
        put16(d, sheet.frozenColumns);
        // Picks the pane that scrolls: 0 lower right when both are frozen, 2 lower left for rows
        // only, 1 upper right for columns only. Without frozen panes the 3 from above stays.
        pane = sheet.frozenRows > 0 && sheet.frozenColumns > 0 ? 0 : sheet.frozenRows > 0 ? 2 : 1;
        put8(d, pane);
        put8(d, 0);
        record(out, 0x41, d);
    }
    QByteArray selection;
    const Range &s = sheet.selection;
    put8(selection, pane);
    // The active cell is the top left corner of the selection.
    put16(selection, s.firstRow);
    put16(selection, s.firstColumn);
    put16(selection, 0);
    put16(selection, 1);
    put16(selection, s.firstRow);
    put16(selection, s.lastRow);
    put8(selection, s.firstColumn);
    put8(selection, s.lastColumn);
    record(out, 0x1D, selection);
    // 1026 ranges of 8 bytes plus the count make 8210 bytes, so record never has to split one.
    // 3000 merges give records of 1026, 1026 and 948.
    for (qsizetype i = 0; i < sheet.merges.size(); i += 1026) {
        const qsizetype n = std::min<qsizetype>(1026, sheet.merges.size() - i);
        QByteArray d;
        put16(d, int(n));
        for (qsizetype k = i; k < i + n; ++k) {
            const Range &m = sheet.merges.at(k);
            put16(d, m.firstRow);
            put16(d, m.lastRow);
            put16(d, m.firstColumn);
            put16(d, m.lastColumn);
        }
        record(out, 0xE5, d);
    }
    record(out, 0x0A, {});
    return out;
}

} // namespace

QByteArray write(const Workbook &source)
{
    // A copy, because filling the tables and adding sheet references changes the workbook, while
    // the caller's stays as it was.
    Workbook book = source;
    book.ensureFormatTables();
    if (book.sheets.isEmpty())
        book.sheets << Sheet{QStringLiteral("Sheet1")};
    // Print areas are names whose references need an entry for their sheet.
    QList<std::pair<int, int>> printAreas;   // (sheet, entry)
    // Has to happen before the sheet references are written below, as externSheet may add entries
    // to that list.
    for (int i = 0; i < book.sheets.size(); ++i)
        if (book.sheets.at(i).hasPrintArea)
            printAreas.append({i, book.externSheet(i, i)});

    StringTable sst;
    QList<QByteArray> sheets;
    // Goes in sheet order, which the positions below rely on, and before the globals, so that the
    // string table is complete when they are written.
    for (int i = 0; i < book.sheets.size(); ++i)
        sheets << sheetStream(book.sheets.at(i), i == book.activeSheet, sst);

    QByteArray g;
    beginStream(g, 0x5);
    const auto simple = [&g](int type, int v) { record16(g, type, v); };
    simple(0x42, 1200);   // CODEPAGE: UTF-16
    QByteArray window;
    put16(window, 0x0168);
    put16(window, 0x001E);
    put16(window, 0x3A5C);
    put16(window, 0x2328);
    put16(window, 0x0038);
    put16(window, std::clamp(book.activeSheet, 0, int(book.sheets.size()) - 1));
    put16(window, 0);
    put16(window, 1);
    put16(window, 0x0258);
    record(g, 0x3D, window);
    simple(0x22, book.dates1904 ? 1 : 0);   // DATEMODE
    simple(0x0E, 1);                        // PRECISION
    simple(0xDA, 0);                        // BOOKBOOL
    // Fonts carry no number of their own: their order is the index the cell formats use. The same
    // holds for the cell formats below and the indexes in the cells.
    for (const Font &f : std::as_const(book.fonts))
        record(g, 0x31, font(f));
    for (auto it = book.numberFormats.cbegin(); it != book.numberFormats.cend(); ++it) {
        QByteArray d;
        put16(d, it.key());
        putString(d, it.value(), false);
        record(g, 0x41E, d);
    }
    for (const CellFormat &f : std::as_const(book.formats))
        record(g, 0xE0, cellFormat(f));
    QByteArray style;
    put16(style, 0x8000);
    put8(style, 0);
    put8(style, 0xFF);
    record(g, 0x293, style);
    QByteArray palette;
    put16(palette, int(book.palette.size()));
    for (quint32 c : std::as_const(book.palette)) {
        put8(palette, int((c >> 16) & 0xFF));
        put8(palette, int((c >> 8) & 0xFF));
        put8(palette, int(c & 0xFF));
        put8(palette, 0);
    }
    record(g, 0x92, palette);
    QList<qsizetype> positions;
    for (const Sheet &s : std::as_const(book.sheets)) {
        QByteArray d;
        // Holds the place of the sheet's position, which is not known before the globals are
        // complete.
        put32(d, 0);
        put8(d, 0);
        put8(d, 0);
        putString(d, s.name.left(31), true);
        // Taken before the record is appended; the 4 skips its type and length, so the position
        // points at the zero written above.
        positions << g.size() + 4;
        record(g, 0x85, d);
    }
    if (!book.externSheets.isEmpty()) {
        QByteArray supbook;
        put16(supbook, int(book.sheets.size()));
        put16(supbook, 0x0401);
        record(g, 0x1AE, supbook);
        QByteArray extern_;
        put16(extern_, int(book.externSheets.size()));
        for (const auto &[first, last] : std::as_const(book.externSheets)) {
            put16(extern_, 0);
            // A negative sheet number, standing for no particular sheet, is written as 0xFFFE.
            put16(extern_, first < 0 ? 0xFFFE : first);
            put16(extern_, last < 0 ? 0xFFFE : last);
        }
        record(g, 0x17, extern_);
    }
    for (const auto &[sheet, entry] : std::as_const(printAreas)) {
        const Range &r = book.sheets.at(sheet).printArea;
        QByteArray d;
        put16(d, 0x20);
        put8(d, 0);
        put8(d, 1);
        // The length of the reference below: one byte of token, two for the entry and eight for
        // the four limits.
        put16(d, 11);
        put16(d, 0);
        // Sheets are counted from 1 here, as 0 would make the name valid for the whole workbook.
        put16(d, sheet + 1);
        put32(d, 0);
        put8(d, 0);
        put8(d, 0x06);
        put8(d, 0x3B);
        put16(d, entry);
        put16(d, r.firstRow);
        put16(d, r.lastRow);
        put16(d, r.firstColumn);
        put16(d, r.lastColumn);
        record(g, 0x18, d);
    }
    sst.write(g);
    record(g, 0x0A, {});

    // The sheets follow the globals without gaps. With 3000 bytes of globals and sheets of 500 and
    // 700 bytes, the positions are 3000 and 3500. Patching does not change the length, so the
    // positions in EXTSST stay right too.
    qsizetype at = g.size();
    for (int i = 0; i < sheets.size(); ++i) {
        set32(g, positions.at(i), quint32(at));
        at += sheets.at(i).size();
    }
    QByteArray stream = g;
    for (const QByteArray &s : std::as_const(sheets))
        stream += s;
    return compoundFile(stream);
}

// Lays out the file as header, stream, directory, allocation table and its extension list. Sector
// numbers start at 0 behind the 512-byte header, so sector n begins at byte (n + 1) * 512.
QByteArray compoundFile(const QByteArray &workbookStream)
{
    constexpr quint32 Free = 0xFFFFFFFF, EndOfChain = 0xFFFFFFFE, FatSector = 0xFFFFFFFD, DifatSector = 0xFFFFFFFC;
    QByteArray stream = workbookStream;
    // A stream under the cutoff would belong in the small-sector stream: padding keeps it in big sectors.
    if (stream.size() < 4096)
        stream.append(4096 - stream.size(), '\0');
    // Rounds up to whole sectors: 5000 bytes take 10 sectors, with 120 bytes of padding.
    const qsizetype streamSectors = (stream.size() + 511) / 512;
    stream.append(streamSectors * 512 - stream.size(), '\0');
    const qsizetype directorySectors = 1;
    // The allocation table covers every sector, its own and those of its extension list included.
    qsizetype fatSectors = 1, difatSectors = 0;
    // Adding table sectors can itself call for more, so the counts are repeated until they agree.
    // With 127 stream sectors the total is 129, which needs 2 table sectors; the new total of 130
    // still needs 2.
    for (;;) {
        const qsizetype total = streamSectors + directorySectors + fatSectors + difatSectors;
        const qsizetype needFat = (total + 127) / 128;
        // The header lists the first 109 table sectors; each extension sector lists 127 more and
        // uses its last slot as a link.
        const qsizetype needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const quint32 directoryStart = quint32(streamSectors);
    const quint32 fatStart = directoryStart + quint32(directorySectors);
    const quint32 difatStart = fatStart + quint32(fatSectors);
    QByteArray fat;
    // Each entry names the sector after it, so the stream is one unbroken chain from sector 0. The
    // entries must be added in the order in which the sectors lie in the file.
    for (qsizetype i = 0; i < streamSectors; ++i)
        put32(fat, i + 1 < streamSectors ? quint32(i + 1) : EndOfChain);
    put32(fat, EndOfChain);   // the directory
    for (qsizetype i = 0; i < fatSectors; ++i)
        put32(fat, FatSector);
    for (qsizetype i = 0; i < difatSectors; ++i)
        put32(fat, DifatSector);
    while (fat.size() < fatSectors * 512)
        put32(fat, Free);

    QByteArray header(512, '\0');
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header.data(), signature, 8);
    qToLittleEndian<quint16>(0x3E, header.data() + 0x18);
    qToLittleEndian<quint16>(3, header.data() + 0x1A);
    qToLittleEndian<quint16>(0xFFFE, header.data() + 0x1C);
    qToLittleEndian<quint16>(9, header.data() + 0x1E);
    qToLittleEndian<quint16>(6, header.data() + 0x20);
    set32(header, 0x2C, quint32(fatSectors));
    set32(header, 0x30, directoryStart);
    set32(header, 0x38, 4096);
    set32(header, 0x3C, EndOfChain);
    set32(header, 0x40, 0);
    set32(header, 0x44, difatSectors ? difatStart : EndOfChain);
    set32(header, 0x48, quint32(difatSectors));
    // Unused slots must say free, since 0 would name a real sector.
    for (int i = 0; i < 109; ++i)
        set32(header, 0x4C + 4 * i, i < fatSectors ? fatStart + quint32(i) : Free);
    QByteArray difat;
    for (qsizetype d = 0; d < difatSectors; ++d) {
        for (int i = 0; i < 127; ++i) {
            // Continues the count where the header and the earlier extension sectors stop: the
            // first slot of the second one is 109 + 127 = 236.
            const qsizetype f = 109 + d * 127 + i;
            put32(difat, f < fatSectors ? fatStart + quint32(f) : Free);
        }
        put32(difat, d + 1 < difatSectors ? difatStart + quint32(d + 1) : EndOfChain);
    }

    QByteArray directory(512, '\0');
    const auto entry = [&directory](int index, const QString &name, int type, quint32 child, quint32 start, quint32 size) {
        char *e = directory.data() + index * 128;
        for (int i = 0; i < name.size(); ++i)
            qToLittleEndian<quint16>(name.at(i).unicode(), e + 2 * i);
        // The length is in bytes and includes the closing zero: "Workbook" gives (8 + 1) * 2 = 18.
        qToLittleEndian<quint16>(quint16((name.size() + 1) * 2), e + 64);
        e[66] = char(type);
        e[67] = 1;   // black in the directory's red-black tree
        qToLittleEndian<quint32>(0xFFFFFFFF, e + 68);
        qToLittleEndian<quint32>(0xFFFFFFFF, e + 72);
        qToLittleEndian<quint32>(child, e + 76);
        qToLittleEndian<quint32>(start, e + 116);
        qToLittleEndian<quint32>(size, e + 120);
    };
    entry(0, QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    // States the length without the sector padding, but at least 4096: a smaller size would make
    // readers look for the stream among the small sectors.
    entry(1, QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 0, quint32(std::max<qsizetype>(workbookStream.size(), 4096)));
    // The sector holds four entries. The two unused ones still need their links set to none,
    // because 0 would point to the root entry.
    for (int i = 2; i < 4; ++i) {
        char *e = directory.data() + i * 128;
        qToLittleEndian<quint32>(0xFFFFFFFF, e + 68);
        qToLittleEndian<quint32>(0xFFFFFFFF, e + 72);
        qToLittleEndian<quint32>(0xFFFFFFFF, e + 76);
    }
    // The order must match the start sectors computed above.
    return header + stream + directory + fat + difat;
}

} // namespace Xls
