/*
 * Turns the bytes of an Excel 97 file into a Workbook and keeps the workbook's tables and cell
 * names. read passes the bytes to workbookStream, where Compound follows sector chains to rebuild
 * one stream; readRecords then cuts it into records and handles them in file order. That order
 * carries meaning: globals fill the fonts, formats and strings that sheet records refer to by
 * position, and a few variables remember which sheet is open. Damage found on the way is thrown as
 * Damaged, which read turns into false and a reason.
 */
#include "formats/XlsReader.h"
#include "formats/XlsFormula.h"

#include <QSet>
#include <QtEndian>

#include <cstring>

namespace Xls {

namespace {

// Reads out of range give 0 here and in byteAt and u32, so a short record shows zero fields. Where
// zero would be mistaken for data, readRecords calls need first.
quint16 u16(const QByteArray &b, qsizetype at)
{
    return at >= 0 && at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}

char byteAt(const QByteArray &b, qsizetype at)
{
    return at >= 0 && at < b.size() ? b.at(at) : 0;
}

quint32 u32(const QByteArray &b, qsizetype at)
{
    return at >= 0 && at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0;
}

constexpr quint32 EndOfChain = 0xFFFFFFFE;

// A compound file: sectors chained by its allocation table.
class Compound
{
public:
    // Keeps a reference to the bytes, not a copy, so they must outlive this object.
    explicit Compound(const QByteArray &file) : m_file(file) {}

    bool load(QString *error)
    {
        static const char signature[8] = {char(0xD0), char(0xCF), 0x11, char(0xE0), char(0xA1), char(0xB1), 0x1A, char(0xE1)};
        if (m_file.size() < 512 || std::memcmp(m_file.constData(), signature, 8) != 0)
            return fail(error, QStringLiteral("not a compound file"));
        const int shift = u16(m_file, 0x1E);
        const int miniShift = u16(m_file, 0x20);
        if (shift != 9 && shift != 12)
            return fail(error, QStringLiteral("unknown sector size"));
        m_sector = 1 << shift;
        // The clamp keeps small sectors between 64 and 4096 bytes, so a wild header value cannot
        // shift past the width of an int.
        m_mini = 1 << std::clamp(miniShift, 6, 12);
        m_cutoff = u32(m_file, 0x38);
        // The allocation table: its sectors are listed in the header and in the chain of extra list sectors.
        QList<quint32> fatSectors;
        for (int i = 0; i < 109; ++i) {
            const quint32 s = u32(m_file, 0x4C + 4 * i);
            if (s < 0xFFFFFFFA)
                fatSectors << s;
        }
        // A hostile file may loop its lists or name more sectors than it holds: neither is followed.
        const qsizetype fileSectors = m_file.size() / m_sector;
        QSet<quint32> seen;
        quint32 extra = u32(m_file, 0x44);
        while (extra < 0xFFFFFFFA && !seen.contains(extra) && fatSectors.size() <= fileSectors) {
            seen.insert(extra);
            const QByteArray sector = readSector(extra);
            if (sector.isEmpty())
                break;
            // The last four bytes of a list sector hold the number of the next one: a 512-byte
            // sector gives 127 entries and its link at byte 508.
            const int entries = m_sector / 4 - 1;
            for (int i = 0; i < entries; ++i) {
                const quint32 s = u32(sector, 4 * i);
                if (s < 0xFFFFFFFA)
                    fatSectors << s;
            }
            extra = u32(sector, 4 * entries);
        }
        if (fatSectors.size() > fileSectors)
            fatSectors.resize(fileSectors);
        for (quint32 s : std::as_const(fatSectors)) {
            const QByteArray sector = readSector(s);
            for (int i = 0; i + 4 <= sector.size(); i += 4)
                m_fat << u32(sector, i);
        }
        if (m_fat.isEmpty())
            return fail(error, QStringLiteral("no allocation table"));
        // Directory entries are 128 bytes each and the first is the root, so bytes 116 and 120
        // below are the root's start sector and size.
        m_directory = chain(u32(m_file, 0x30));
        if (m_directory.size() < 128)
            return fail(error, QStringLiteral("no directory"));
        // The small streams live in the root entry's stream, chained by the small-sector table.
        m_miniStream = chain(u32(m_directory, 116), u32(m_directory, 120));
        const QByteArray miniFat = chain(u32(m_file, 0x3C));
        for (int i = 0; i + 4 <= miniFat.size(); i += 4)
            m_miniFat << u32(miniFat, i);
        return true;
    }

    // Returns the bytes of the first stream entry with this name, ignoring case, or nothing when
    // there is none. load must have succeeded first, since it fills the tables and the cutoff used
    // here.
    QByteArray stream(const QString &wanted)
    {
        for (qsizetype at = 0; at + 128 <= m_directory.size(); at += 128) {
            const int nameBytes = std::clamp(int(u16(m_directory, at + 64)), 0, 64);
            QString name;
            // The name's byte length counts its closing null, which the bound leaves out: Book has
            // length 10, and i runs 0, 2, 4, 6.
            for (int i = 0; i + 2 < nameBytes; i += 2)
                name += QChar(u16(m_directory, at + i));
            if (m_directory.at(at + 66) != 2 || name.compare(wanted, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 start = u32(m_directory, at + 116);
            const quint32 size = u32(m_directory, at + 120);
            // Streams below the cutoff are stored in small sectors inside the root's stream, so
            // their start number indexes m_miniFat and not m_fat.
            return size < m_cutoff ? miniChain(start, size) : chain(start, size);
        }
        return {};
    }

private:
    static bool fail(QString *error, const QString &why)
    {
        if (error)
            *error = why;
        return false;
    }

    QByteArray readSector(quint32 s) const
    {
        // The header takes up the first sector's room, so sector 0 starts at byte 512 when sectors
        // are 512 bytes. The sum is done in 64 bits because s comes from the file and may be huge.
        const qint64 offset = (qint64(s) + 1) * m_sector;
        if (offset + m_sector > m_file.size())
            return {};
        return m_file.mid(offset, m_sector);
    }

    // Joins sectors along m_fat until size bytes are there or, with size -1, to the end of the
    // chain. End markers are larger than the table and so stop the loop; seen stops a chain that
    // returns to itself. A chain that ends early yields fewer bytes than asked for.
    QByteArray chain(quint32 start, qint64 size = -1) const
    {
        QByteArray out;
        QList<bool> seen(m_fat.size(), false);
        for (quint32 s = start; s < quint32(m_fat.size()) && !seen.at(s); s = m_fat.at(s)) {
            seen[s] = true;
            const QByteArray sector = readSector(s);
            if (sector.isEmpty())
                break;
            out += sector;
            if (size >= 0 && out.size() >= size)
                break;
        }
        return size >= 0 ? out.left(size) : out;
    }

    QByteArray miniChain(quint32 start, qint64 size) const
    {
        QByteArray out;
        QList<bool> seen(m_miniFat.size(), false);
        for (quint32 s = start; s < quint32(m_miniFat.size()) && !seen.at(s) && out.size() < size; s = m_miniFat.at(s)) {
            seen[s] = true;
            const qint64 offset = qint64(s) * m_mini;
            if (offset + m_mini > m_miniStream.size())
                break;
            out += m_miniStream.mid(offset, m_mini);
        }
        return out.left(size);
    }

    const QByteArray &m_file;
    int m_sector = 512, m_mini = 64;
    quint32 m_cutoff = 4096;
    QList<quint32> m_fat, m_miniFat;
    QByteArray m_directory, m_miniStream;
};

// The record payloads, with the payloads of the CONTINUE records that follow joined on.
struct Record
{
    quint16 type = 0;
    QByteArray data;
    QList<qsizetype> breaks;   // where each continuation starts in data
};

// Decodes a number packed in 32 bits. Bit 1 says the upper 30 bits are a signed integer, otherwise
// they are the top bits of a double whose rest is zero; bit 0 asks for division by 100. For
// example 4939 is 1234 * 4 + 3, so it gives 1234 / 100 = 12.34.
double rkValue(quint32 rk)
{
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

// Characters of a string that may run across continuations: each continuation starts with a new flags byte.
QString chars(const Record &r, qsizetype &at, int count, bool wide)
{
    QString out;
    while (count > 0 && at < r.data.size()) {
        qsizetype limit = r.data.size();
        for (qsizetype b : r.breaks)
            if (b > at) {
                limit = b;
                break;
            }
        while (count > 0 && at + (wide ? 2 : 1) <= limit) {
            out += wide ? QChar(u16(r.data, at)) : QChar(uchar(r.data.at(at)));
            at += wide ? 2 : 1;
            --count;
        }
        // The new flags byte may change the width, so one string can start with one byte a
        // character and go on with two. If a piece ends in the middle of a two-byte character, at
        // is short of limit and the text ends there.
        if (count > 0 && at == limit && limit < r.data.size()) {
            wide = r.data.at(at) & 1;
            ++at;
        } else if (count > 0) {
            break;
        }
    }
    return out;
}

// XLUnicodeRichExtendedString of the shared-string table.
QString sharedString(const Record &r, qsizetype &at)
{
    const int count = u16(r.data, at);
    const quint8 flags = at + 2 < r.data.size() ? quint8(r.data.at(at + 2)) : 0;
    at += 3;
    int runs = 0;
    quint32 ext = 0;
    if (flags & 8) {
        runs = u16(r.data, at);
        at += 2;
    }
    if (flags & 4) {
        ext = u32(r.data, at);
        at += 4;
    }
    const QString s = chars(r, at, count, flags & 1);
    // Each formatting run takes 4 bytes. Skipping the runs and the extra data leaves at on the
    // next string, which the loop over the table depends on.
    at += qsizetype(runs) * 4 + ext;
    return s;
}

// Reads a plain string: a length of one or two bytes, a flags byte whose lowest bit means two-byte
// characters, then the text. Text that ends too early comes back shorter, without an error.
QString unicodeString(const Record &r, qsizetype at, bool shortLength)
{
    const int count = shortLength ? uchar(byteAt(r.data, at)) : u16(r.data, at);
    at += shortLength ? 1 : 2;
    const bool wide = byteAt(r.data, at) & 1;
    ++at;
    return chars(r, at, count, wide);
}

// Refusing a damaged file: the reason goes to the caller, who shows the program's message.
struct Damaged
{
    QString why;
};

void need(const QByteArray &d, qsizetype size, const char *what)
{
    if (d.size() < size)
        throw Damaged{QStringLiteral("truncated %1 record").arg(QLatin1String(what))};
}

void checkCell(int row, int column)
{
    if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns)
        throw Damaged{QStringLiteral("cell outside the sheet (row %1, column %2)").arg(row + 1).arg(column + 1)};
}

// Needs eight bytes from at, which the caller must have made sure of with need. The byte order is
// set right on an integer and the bits are then copied into the double.
double float64(const QByteArray &d, qsizetype at)
{
    double v;
    const quint64 bits = qFromLittleEndian<quint64>(d.constData() + at);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

const quint32 DefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080, 0x808000,
    0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99,
    0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

CellFormat readFormat(const QByteArray &d)
{
    CellFormat f;
    // File font numbers leave out 4, so those above it move down one to match positions in
    // Workbook::fonts: 5 becomes 4, 6 becomes 5.
    f.font = u16(d, 0);
    if (f.font > 4)
        --f.font;
    f.numberFormat = u16(d, 2);
    const quint16 flags = u16(d, 4);
    f.locked = flags & 1;
    f.style = flags & 4;
    const quint8 align = quint8(byteAt(d, 6));
    f.horizontal = align & 7;
    f.wrap = align & 8;
    f.vertical = (align >> 4) & 7;
    // b1 holds four 4-bit line styles and then two 7-bit colours; b2 holds two more colours and,
    // in its top six bits, the fill pattern. A b1 ending in 0x21 means left style 1 and right
    // style 2.
    const quint32 b1 = u32(d, 10), b2 = u32(d, 14);
    f.left = b1 & 0xF;
    f.right = (b1 >> 4) & 0xF;
    f.top = (b1 >> 8) & 0xF;
    f.bottom = (b1 >> 12) & 0xF;
    f.leftColour = (b1 >> 16) & 0x7F;
    f.rightColour = (b1 >> 23) & 0x7F;
    f.topColour = b2 & 0x7F;
    f.bottomColour = (b2 >> 7) & 0x7F;
    f.pattern = (b2 >> 26) & 0x3F;
    const quint16 colours = u16(d, 18);
    f.patternColour = colours & 0x7F;
    f.backgroundColour = (colours >> 7) & 0x7F;
    return f;
}

} // namespace

// A code that matches no case, as a damaged file may hold, reads as #VALUE!, the same text as
// Value itself.
QString Error::text() const
{
    switch (code) {
    case Null: return QStringLiteral("#NULL!");
    case Div0: return QStringLiteral("#DIV/0!");
    case Ref: return QStringLiteral("#REF!");
    case Name: return QStringLiteral("#NAME?");
    case Num: return QStringLiteral("#NUM!");
    case NA: return QStringLiteral("#N/A");
    default: return QStringLiteral("#VALUE!");
    }
}

bool Error::fromText(const QString &text, Error &out)
{
    for (quint8 c : {Null, Div0, Value, Ref, Name, Num, NA}) {
        if (Error{c}.text().compare(text, Qt::CaseInsensitive) == 0) {
            out.code = c;
            return true;
        }
    }
    return false;
}

// Letters form a base-26 number without a zero digit, hence the n - 1 in each step. Column 27
// starts with n = 28: 27 % 26 = 1 gives B, then n = 27 / 26 = 1 gives A, so AB. A negative column
// gives an empty name.
QString columnName(int column)
{
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar('A' + (n - 1) % 26));
    return name;
}

// Reverse of columnName: AB gives 1, then 1 * 26 + 2 = 28, and returns 27. Text that is empty,
// longer than three letters or not all letters A to Z gives -1. The result is not held against
// MaxColumns; ZZZ gives 18277.
int columnIndex(const QString &letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        return -1;
    int n = 0;
    for (QChar c : letters) {
        const QChar u = c.toUpper();
        if (u < QLatin1Char('A') || u > QLatin1Char('Z'))
            return -1;
        n = n * 26 + (u.unicode() - 'A' + 1);
    }
    return n - 1;
}

QString cellName(int row, int column)
{
    return columnName(column) + QString::number(row + 1);
}

Workbook Workbook::blank(const QString &sheetName)
{
    Workbook book;
    book.ensureFormatTables();
    Sheet sheet;
    sheet.name = sheetName;
    book.sheets << sheet;
    return book;
}

// Brings the tables to their minimum size, for a new book and after reading a file. Fonts are
// topped up, but a short format list or a palette of other than 56 colours is replaced as a whole.
// Calling it again changes nothing.
void Workbook::ensureFormatTables()
{
    while (fonts.size() < 4)
        fonts << (fonts.isEmpty() ? Font() : fonts.first());
    if (formats.size() < 16) {
        // Fifteen style formats and the default cell format, as every BIFF8 writer sets them out.
        formats.clear();
        for (int i = 0; i < 15; ++i) {
            CellFormat f;
            f.style = true;
            if (i >= 1 && i <= 4)
                f.font = i <= 2 ? 1 : 2;
            formats << f;
        }
        formats << CellFormat();
    }
    if (palette.size() != 56)
        palette = QList<quint32>(std::begin(DefaultPalette), std::end(DefaultPalette));
}

// Indexes 8 to 63 go through the workbook's own palette, so 10 is palette entry 2, red by default.
// 0 to 7 are fixed, 0x41 is white, and whatever is left, negative numbers included, comes out
// black.
quint32 Workbook::colour(int index) const
{
    if (index >= 8 && index < 64 && index - 8 < palette.size())
        return palette.at(index - 8);
    if (index >= 0 && index < 8)
        return DefaultPalette[index];
    return index == 0x41 ? 0xFFFFFF : 0x000000;
}

// Returns the index of an equal cell format, adding one when there is none. The search starts at
// 15 to pass over the style formats. Entries are only appended, so indexes already held by cells
// stay good.
int Workbook::formatWith(const CellFormat &format)
{
    for (int i = 15; i < formats.size(); ++i)
        if (formats.at(i) == format)
            return i;
    formats << format;
    return int(formats.size()) - 1;
}

int Workbook::fontWith(const Font &font)
{
    const int found = int(fonts.indexOf(font));
    if (found >= 0)
        return found;
    fonts << font;
    return int(fonts.size()) - 1;
}

int Workbook::externSheet(int first, int last)
{
    const int found = int(externSheets.indexOf(qMakePair(first, last)));
    if (found >= 0)
        return found;
    externSheets << qMakePair(first, last);
    return int(externSheets.size()) - 1;
}

QByteArray workbookStream(const QByteArray &compoundFile, QString *error)
{
    Compound file(compoundFile);
    if (!file.load(error))
        return {};
    QByteArray stream = file.stream(QStringLiteral("Workbook"));
    if (stream.isEmpty())
        stream = file.stream(QStringLiteral("Book"));
    if (stream.isEmpty() && error)
        *error = QStringLiteral("no workbook stream");
    return stream;
}

namespace {

void readRecords(const QByteArray &stream, Workbook &out)
{
    // Records, each with its continuations.
    QList<Record> records;
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 type = u16(stream, at);
        const quint16 length = u16(stream, at + 2);
        if (at + 4 + length > stream.size()) {
            if (type == 0)
                break;   // the zero padding at the end of a stream
            throw Damaged{QStringLiteral("record runs past the end of the stream")};
        }
        const QByteArray data = stream.mid(at + 4, length);
        at += 4 + length;
        if (type == 0x3C && !records.isEmpty()) {
            // The break is noted before the bytes are added, since it is the offset where they
            // will begin; chars needs it to find the flags byte.
            records.last().breaks << records.last().data.size();
            records.last().data += data;
        } else {
            Record record;
            record.type = type;
            record.data = data;
            records.append(record);
        }
    }
    // The stream has to open with a BOF record of version 0x600; earlier versions lay out their
    // records differently and are refused.
    if (records.isEmpty() || records.first().type != 0x809 || u16(records.first().data, 0) != 0x600)
        throw Damaged{QStringLiteral("not an Excel 97 workbook")};
    QStringList sst, names;
    QList<bool> internalBook;   // per SUPBOOK: whether it is this workbook
    QList<std::tuple<int, int, int>> externRaw;
    struct BuiltinArea { int sheet; Range range; };
    QList<BuiltinArea> printAreas;
    int substream = -1;     // 0 the workbook globals, then 1, 2 … the sheets in order
    // Counts open BOF records, because a chart embedded in a sheet brings its own BOF and EOF,
    // which must not start or end a sheet.
    int depth = 0;
    Sheet *sheet = nullptr;
    // Cell of the formula that awaits its text in a STRING record; row -1 means none.
    Cell pendingString(-1, -1);
    QMap<Cell, QList<Cell>> waitingShared;   // a shared or array formula's anchor -> the cells that use it
    bool palette = false;
    // Stores one cell's value and format. An invalid value leaves a formatted but empty cell, and
    // format 15, the default, is not stored. Outside a worksheet sheet is null and nothing is
    // kept, though a bad position still throws.
    const auto put = [&](int row, int column, int xf, const QVariant &v) {
        checkCell(row, column);
        if (!sheet)
            return;
        if (v.isValid())
            sheet->cells.insert({row, column}, v);
        if (xf != 15)
            sheet->formats.insert({row, column}, xf);
        sheet->extendTo(row, column);
    };
    const auto applyFormula = [&](const Cell &at, const QByteArray &tokens, const QByteArray &extra = {}) {
        sheet->formulas.insert(at, Formula{tokens, extra});
    };
    for (const Record &r : std::as_const(records)) {
        const QByteArray &d = r.data;
        switch (r.type) {
        case 0x809:   // BOF
            // The first BOF raises substream from -1 to 0 and fails the second test, as it opens
            // the globals. The next finds 0, passes and makes it 1, so substream - 1 = 0 picks the
            // first sheet name.
            if (depth++ == 0 && substream++ >= 0) {
                sheet = nullptr;
                waitingShared.clear();
                if (u16(d, 2) == 0x10) {
                    out.sheets.append(Sheet());
                    sheet = &out.sheets.last();
                    sheet->name = names.value(substream - 1);
                    if (sheet->name.isEmpty())
                        sheet->name = QStringLiteral("Sheet%1").arg(out.sheets.size());
                }
            }
            break;
        case 0x0A:    // EOF
            depth = std::max(depth - 1, 0);
            if (depth == 0)
                sheet = nullptr;
            break;
        case 0x2F:    // FILEPASS
            throw Damaged{QStringLiteral("the workbook is encrypted")};
        case 0x22:    // DATEMODE
            if (substream == 0)
                out.dates1904 = u16(d, 0) == 1;
            break;
        case 0x31:    // FONT
            if (substream == 0) {
                need(d, 16, "FONT");
                Font f;
                f.height = u16(d, 0);
                f.italic = u16(d, 2) & 2;
                f.strikeout = u16(d, 2) & 8;
                f.colour = u16(d, 4);
                f.bold = u16(d, 6) >= 700;
                f.underline = byteAt(d, 10) != 0;
                f.name = unicodeString(r, 14, true);
                out.fonts << f;
            }
            break;
        case 0x41E:   // FORMAT
            if (substream == 0) {
                need(d, 5, "FORMAT");
                out.numberFormats.insert(u16(d, 0), unicodeString(r, 2, false));
            }
            break;
        case 0xE0:    // XF
            if (substream == 0) {
                need(d, 20, "XF");
                out.formats << readFormat(d);
            }
            break;
        case 0x92:    // PALETTE
            if (substream == 0) {
                // Colours take four bytes, red, green, blue and one unused, so FF 99 00 becomes
                // 0xFF9900. uchar keeps bytes above 7F from turning negative. A list of fewer than
                // 56 is later replaced whole by ensureFormatTables.
                const int n = std::min<int>(u16(d, 0), 56);
                need(d, 2 + 4 * n, "PALETTE");
                out.palette.clear();
                for (int i = 0; i < n; ++i)
                    out.palette << ((quint32(uchar(d.at(2 + 4 * i))) << 16) | (quint32(uchar(d.at(3 + 4 * i))) << 8)
                                    | uchar(d.at(4 + 4 * i)));
                palette = true;
            }
            break;
        case 0x3D:    // WINDOW1
            if (substream == 0 && d.size() >= 12)
                out.activeSheet = u16(d, 10);
            break;
        case 0x85:    // BOUNDSHEET
            if (substream == 0 && d.size() >= 8 && d.at(5) == 0)
                names << unicodeString(r, 6, true);
            else if (substream == 0)
                names << QString();   // a chart or macro sheet keeps its place in the order
            break;
        case 0x1AE:   // SUPBOOK
            internalBook << (d.size() == 4 && u16(d, 2) == 0x0401);
            break;
        case 0x17: {  // EXTERNSHEET
            // Each entry is a book number and a first and last sheet. The sheets are read as
            // signed so that markers such as 0xFFFF become negative instead of a large index.
            const int n = u16(d, 0);
            need(d, 2 + 6 * n, "EXTERNSHEET");
            for (int i = 0; i < n; ++i)
                externRaw << std::make_tuple(int(u16(d, 2 + 6 * i)), int(qint16(u16(d, 4 + 6 * i))), int(qint16(u16(d, 6 + 6 * i))));
            break;
        }
        case 0x18:    // NAME: only the built-in print area is kept
            // Flag 0x20 means a built-in name, whose text is a single code. The word at 8 is the
            // sheet it belongs to, counted from 1, with 0 for the whole workbook.
            if (substream == 0 && d.size() >= 15 && (u16(d, 0) & 0x20) && u16(d, 8) > 0) {
                const int nameLength = uchar(d.at(3));
                const int tokens = u16(d, 4);
                const bool wide = d.at(14) & 1;
                const qsizetype at = 15 + nameLength * (wide ? 2 : 1);
                const int builtin = wide ? u16(d, 15) : uchar(byteAt(d, 15));
                // Accepts an area reference of 11 bytes: code, sheet entry, first and last row,
                // first and last column. The mask lets its variants 0x3B, 0x5B and 0x7B through,
                // and & 0xFF strips the relative flags from the columns.
                if (builtin == 6 && tokens >= 11 && at + 11 <= d.size() && (uchar(d.at(at)) & 0x1F) == 0x1B)
                    printAreas << BuiltinArea{u16(d, 8) - 1,
                                              Range{u16(d, at + 3), u16(d, at + 7) & 0xFF, u16(d, at + 5), u16(d, at + 9) & 0xFF}};
            }
            break;
        case 0xFC: {  // SST
            const quint32 unique = u32(d, 4);
            qsizetype at = 8;
            for (quint32 i = 0; i < unique && at < d.size(); ++i)
                sst << sharedString(r, at);
            break;
        }
        case 0xFD:    // LABELSST
            need(d, 10, "LABELSST");
            // The string table must have been read already. A position outside it gives an empty
            // text, which is still stored as a value.
            put(u16(d, 0), u16(d, 2), u16(d, 4), sst.value(int(u32(d, 6))));
            break;
        case 0x204:   // LABEL
            need(d, 9, "LABEL");
            put(u16(d, 0), u16(d, 2), u16(d, 4), unicodeString(r, 6, false));
            break;
        case 0xD6:    // RSTRING: a label with formatting runs; the text is kept
            need(d, 9, "RSTRING");
            put(u16(d, 0), u16(d, 2), u16(d, 4), unicodeString(r, 6, false));
            break;
        case 0x203:   // NUMBER
            need(d, 14, "NUMBER");
            put(u16(d, 0), u16(d, 2), u16(d, 4), float64(d, 6));
            break;
        case 0x27E:   // RK
            need(d, 10, "RK");
            put(u16(d, 0), u16(d, 2), u16(d, 4), rkValue(u32(d, 6)));
            break;
        case 0xBD: {  // MULRK
            need(d, 12, "MULRK");
            const int row = u16(d, 0), first = u16(d, 2);
            // Besides row, first and last column, 6 bytes in all, each cell takes 6 bytes of
            // format and number: 18 bytes hold 2 cells.
            const int n = int((d.size() - 6) / 6);
            checkCell(row, first + n - 1);
            for (int i = 0; i < n; ++i)
                put(row, first + i, u16(d, 4 + 6 * i), rkValue(u32(d, 4 + 6 * i + 2)));
            break;
        }
        case 0x201:   // BLANK
            need(d, 6, "BLANK");
            put(u16(d, 0), u16(d, 2), u16(d, 4), QVariant());
            break;
        case 0xBE: {  // MULBLANK
            need(d, 8, "MULBLANK");
            const int row = u16(d, 0), first = u16(d, 2);
            const int n = int((d.size() - 6) / 2);
            checkCell(row, first + n - 1);
            for (int i = 0; i < n; ++i)
                put(row, first + i, u16(d, 4 + 2 * i), QVariant());
            break;
        }
        case 0x205:   // BOOLERR
            need(d, 8, "BOOLERR");
            if (d.at(7) == 0)
                put(u16(d, 0), u16(d, 2), u16(d, 4), bool(d.at(6)));
            else
                put(u16(d, 0), u16(d, 2), u16(d, 4), QVariant::fromValue(Error{quint8(d.at(6))}));
            break;
        case 0x06: {  // FORMULA: its tokens and last value
            need(d, 22, "FORMULA");
            const int row = u16(d, 0), column = u16(d, 2);
            const int length = u16(d, 20);
            need(d, 22 + length, "FORMULA");
            QVariant value;
            // The result fills bytes 6 to 13. 0xFFFF in its top two bytes is a pattern no ordinary
            // number has, and then byte 6 gives the kind: 0 text, 1 truth value, 2 error, 3 empty
            // text.
            if (u16(d, 12) == 0xFFFF) {
                const int kind = uchar(d.at(6));
                // The text comes in a later STRING record, so value stays invalid here and put
                // records only the format and extent.
                if (kind == 0)
                    pendingString = {row, column};
                else if (kind == 1)
                    value = bool(d.at(8));
                else if (kind == 2)
                    value = QVariant::fromValue(Error{quint8(d.at(8))});
                else if (kind == 3)
                    value = QString();
            } else {
                value = float64(d, 6);
            }
            put(row, column, u16(d, 4), value);
            if (!sheet)
                break;
            const QByteArray tokens = d.mid(22, length);
            // Five bytes starting with 0x01 are a pointer, not a formula: they hold the row and
            // column of the anchor cell.
            if (tokens.size() == 5 && tokens.at(0) == 0x01) {
                // Part of a shared or array formula whose tokens come in a later record (or came already).
                const Cell anchor(u16(tokens, 1), u16(tokens, 3));
                waitingShared[anchor] << Cell(row, column);
            } else {
                applyFormula({row, column}, tokens, d.mid(22 + length));
            }
            break;
        }
        case 0x4BC:   // SHRFMLA: tokens shared by a range of formulas, relative to each cell
        case 0x221: { // ARRAY: one formula over a range
            const bool shared = r.type == 0x4BC;
            need(d, shared ? 10 : 14, shared ? "SHRFMLA" : "ARRAY");
            if (!sheet)
                break;
            const Range range{u16(d, 0), uchar(d.at(4)), u16(d, 2), uchar(d.at(5))};
            const int length = u16(d, shared ? 8 : 12);
            const QByteArray tokens = d.mid(shared ? 10 : 14, length);
            // The anchor is the top-left cell of the range; cells that refer to it get its tokens.
            for (auto it = waitingShared.begin(); it != waitingShared.end();) {
                if (!range.contains(it.key().first, it.key().second)) {
                    ++it;
                    continue;
                }
                // Shared tokens are relative and are rewritten for each cell; array tokens are the
                // same for the whole range and go in unchanged.
                for (const Cell &c : std::as_const(it.value()))
                    applyFormula(c, shared ? Tokens::sharedToCell(tokens, c.first, c.second) : tokens,
                                 d.mid((shared ? 10 : 14) + length));
                it = waitingShared.erase(it);
            }
            break;
        }
        case 0x207:   // STRING: the text result of the formula before it
            if (pendingString.first >= 0 && sheet)
                sheet->cells.insert(pendingString, unicodeString(r, 0, false));
            // Cleared even when nothing was stored, so that a stray STRING cannot overwrite an
            // earlier formula's text.
            pendingString = {-1, -1};
            break;
        case 0x7D:    // COLINFO
            if (sheet) {
                need(d, 10, "COLINFO");
                // A last column past the edge is cut to the last valid one; a last below first
                // leaves the loop empty.
                const int first = u16(d, 0), last = std::min<int>(u16(d, 2), MaxColumns - 1);
                if (first >= MaxColumns || last - first > MaxColumns)
                    break;
                for (int c = first; c <= last; ++c)
                    sheet->columns.insert(c, ColumnInfo{u16(d, 4), u16(d, 6), bool(u16(d, 8) & 1)});
            }
            break;
        case 0x208:   // ROW
            if (sheet) {
                need(d, 16, "ROW");
                const quint16 height = u16(d, 6), flags = u16(d, 12);
                // Bit 0x8000 of the height means default, flag 0x40 a height set by hand and 0x20
                // hidden. Plain default rows are not stored. Height 300 with no flags is kept as
                // 300, 15 points; a hidden row with the default bit gets -1, which rowPoints reads
                // as the sheet's default.
                if ((flags & 0x60) || !(height & 0x8000))
                    sheet->rows.insert(u16(d, 0), RowInfo{(flags & 0x40) || !(height & 0x8000) ? (height & 0x7FFF) : -1,
                                                         bool(flags & 0x20)});
            }
            break;
        case 0x225:   // DEFAULTROWHEIGHT
            if (sheet && d.size() >= 4)
                sheet->defaultRowHeight = u16(d, 2);
            break;
        case 0x55:    // DEFCOLWIDTH
            if (sheet && d.size() >= 2)
                sheet->defaultColumnWidth = u16(d, 0);
            break;
        case 0xE5:    // MERGEDCELLS
            if (sheet) {
                const int n = u16(d, 0);
                need(d, 2 + 8 * n, "MERGEDCELLS");
                for (int i = 0; i < n; ++i) {
                    // The file lists both rows before both columns, while Range takes the first
                    // corner and then the last, hence the crossed offsets.
                    const Range m{u16(d, 2 + 8 * i), u16(d, 6 + 8 * i), u16(d, 4 + 8 * i), u16(d, 8 + 8 * i)};
                    checkCell(m.firstRow, m.firstColumn);
                    checkCell(m.lastRow, m.lastColumn);
                    if (m.lastRow >= m.firstRow && m.lastColumn >= m.firstColumn) {
                        sheet->merges << m;
                        sheet->extendTo(m.lastRow, m.lastColumn);
                    }
                }
            }
            break;
        case 0x23E:   // WINDOW2
            if (sheet && d.size() >= 2) {
                const quint16 flags = u16(d, 0);
                sheet->showFormulas = flags & 1;
                sheet->showGrid = flags & 2;
                sheet->showHeaders = flags & 4;
            }
            break;
        case 0x41:    // PANE
            if (sheet && d.size() >= 4) {
                sheet->frozenColumns = std::min<int>(u16(d, 0), MaxColumns - 1);
                sheet->frozenRows = u16(d, 2);
            }
            break;
        case 0x1D:    // SELECTION
            if (sheet && d.size() >= 15 && u16(d, 7) > 0)
                sheet->selection = Range{u16(d, 9), uchar(d.at(13)), u16(d, 11), uchar(d.at(14))};
            break;
        case 0xA1:    // SETUP
            // Flag 4 says the printer fields, orientation included, are not valid, and 2 means
            // portrait, so landscape is changed only when 4 is clear.
            if (sheet && d.size() >= 12 && !(u16(d, 10) & 4))
                sheet->landscape = !(u16(d, 10) & 2);
            break;
        default:
            break;
        }
    }
    // Three-dimensional references name sheets of this workbook only; others read as deleted references.
    for (const auto &[book, first, last] : std::as_const(externRaw))
        out.externSheets << (internalBook.value(book) ? qMakePair(first, last) : qMakePair(-1, -1));
    // Applied only now because the names stand in the globals, before the sheets they belong to
    // have been added.
    for (const BuiltinArea &a : std::as_const(printAreas)) {
        if (a.sheet >= 0 && a.sheet < out.sheets.size() && a.range.lastRow < MaxRows && a.range.lastColumn < MaxColumns) {
            out.sheets[a.sheet].hasPrintArea = true;
            out.sheets[a.sheet].printArea = a.range;
        }
    }
    // Without a PALETTE record the list is emptied, so that ensureFormatTables fills in the
    // default colours.
    if (!palette)
        out.palette.clear();
    out.ensureFormatTables();
    // A book without sheets ends up with 0 as well, so 0 does not prove that a sheet exists.
    if (out.activeSheet >= out.sheets.size())
        out.activeSheet = 0;
}

} // namespace

// Replaces out entirely. On failure it is a fresh Workbook, not a half-read one, and error, when
// given, holds the reason; Damaged does not leave this function.
bool read(const QByteArray &bytes, Workbook &out, QString *error)
{
    out = {};
    const QByteArray stream = workbookStream(bytes, error);
    if (stream.isEmpty())
        return false;
    try {
        readRecords(stream, out);
    } catch (const Damaged &d) {
        out = {};
        if (error)
            *error = d.why;
        return false;
    }
    return true;
}

} // namespace Xls
