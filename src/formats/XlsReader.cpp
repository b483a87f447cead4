#include "formats/XlsReader.h"

#include <QSet>
#include <QtEndian>

#include <cstring>

namespace Xls {

namespace {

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

    QByteArray stream(const QString &wanted)
    {
        for (qsizetype at = 0; at + 128 <= m_directory.size(); at += 128) {
            const int nameBytes = std::clamp(int(u16(m_directory, at + 64)), 0, 64);
            QString name;
            for (int i = 0; i + 2 < nameBytes; i += 2)
                name += QChar(u16(m_directory, at + i));
            if (m_directory.at(at + 66) != 2 || name.compare(wanted, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 start = u32(m_directory, at + 116);
            const quint32 size = u32(m_directory, at + 120);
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
        const qint64 offset = (qint64(s) + 1) * m_sector;
        if (offset + m_sector > m_file.size())
            return {};
        return m_file.mid(offset, m_sector);
    }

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
    at += qsizetype(runs) * 4 + ext;
    return s;
}

QString unicodeString(const Record &r, qsizetype at, bool shortLength)
{
    const int count = shortLength ? uchar(byteAt(r.data, at)) : u16(r.data, at);
    at += shortLength ? 1 : 2;
    const bool wide = byteAt(r.data, at) & 1;
    ++at;
    return chars(r, at, count, wide);
}

} // namespace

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

bool read(const QByteArray &bytes, Workbook &out, QString *error)
{
    out = {};
    const QByteArray stream = workbookStream(bytes, error);
    if (stream.isEmpty())
        return false;
    // Records, each with its continuations.
    QList<Record> records;
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 type = u16(stream, at);
        const quint16 length = u16(stream, at + 2);
        const QByteArray data = stream.mid(at + 4, length);
        at += 4 + length;
        if (type == 0x3C && !records.isEmpty()) {
            records.last().breaks << records.last().data.size();
            records.last().data += data;
        } else {
            Record record;
            record.type = type;
            record.data = data;
            records.append(record);
        }
    }
    if (records.isEmpty() || records.first().type != 0x809 || u16(records.first().data, 0) != 0x600) {
        if (error)
            *error = QStringLiteral("not an Excel 97 workbook");
        return false;
    }
    QStringList sst, names;
    int substream = -1;     // 0 the workbook globals, then 1, 2 … the sheets in order
    int depth = 0;
    Sheet *sheet = nullptr;
    QPair<int, int> pendingString(-1, -1);
    const auto put = [&](int row, int column, const QVariant &v) {
        if (!sheet || row < 0 || column < 0)
            return;
        sheet->cells.insert({row, column}, v);
        sheet->rowCount = std::max(sheet->rowCount, row + 1);
        sheet->columnCount = std::max(sheet->columnCount, column + 1);
    };
    for (const Record &r : std::as_const(records)) {
        const QByteArray &d = r.data;
        switch (r.type) {
        case 0x809:   // BOF
            if (depth++ == 0 && substream++ >= 0) {
                sheet = nullptr;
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
        case 0x85:    // BOUNDSHEET
            if (substream == 0 && d.size() >= 8 && d.at(5) == 0)
                names << unicodeString(r, 6, true);
            else if (substream == 0)
                names << QString();   // a chart or macro sheet keeps its place in the order
            break;
        case 0xFC: {  // SST
            const quint32 unique = u32(d, 4);
            qsizetype at = 8;
            for (quint32 i = 0; i < unique && at < d.size(); ++i)
                sst << sharedString(r, at);
            break;
        }
        case 0xFD:    // LABELSST
            put(u16(d, 0), u16(d, 2), sst.value(int(u32(d, 6))));
            break;
        case 0x204:   // LABEL
            put(u16(d, 0), u16(d, 2), unicodeString(r, 6, false));
            break;
        case 0x203:   // NUMBER
            if (d.size() >= 14) {
                double v;
                std::memcpy(&v, d.constData() + 6, sizeof v);
                put(u16(d, 0), u16(d, 2), qFromLittleEndian(v));
            }
            break;
        case 0x27E:   // RK
            put(u16(d, 0), u16(d, 2), rkValue(u32(d, 6)));
            break;
        case 0xBD: {  // MULRK
            const int row = u16(d, 0), first = u16(d, 2);
            const int n = int((d.size() - 6) / 6);
            for (int i = 0; i < n; ++i)
                put(row, first + i, rkValue(u32(d, 4 + 6 * i + 2)));
            break;
        }
        case 0x205:   // BOOLERR
            if (d.size() >= 8 && d.at(7) == 0)
                put(u16(d, 0), u16(d, 2), bool(d.at(6)));
            break;
        case 0x06:    // FORMULA: its last value
            if (d.size() >= 14) {
                const int row = u16(d, 0), column = u16(d, 2);
                if (u16(d, 12) == 0xFFFF) {
                    const int kind = uchar(d.at(6));
                    if (kind == 0)
                        pendingString = {row, column};
                    else if (kind == 1)
                        put(row, column, bool(d.at(8)));
                } else {
                    double v;
                    std::memcpy(&v, d.constData() + 6, sizeof v);
                    put(row, column, qFromLittleEndian(v));
                }
            }
            break;
        case 0x207:   // STRING: the text result of the formula before it
            if (pendingString.first >= 0)
                put(pendingString.first, pendingString.second, unicodeString(r, 0, false));
            pendingString = {-1, -1};
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace Xls
