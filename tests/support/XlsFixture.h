/*
 * Builds the bytes of an .xls workbook in memory, in two layers. biff() writes the content as a
 * run of records, with cell() supplying the position and format that open a single-cell payload.
 * workbook() pads that stream to whole sectors and puts header, sector table and directory in
 * front. Several lengths and sector numbers are written by hand, so a change of content has to be
 * carried through to them.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstring>

// A small Excel 97 workbook built by hand: one sheet "Hoja1" with a shared
// string split over a CONTINUE record, a number, RK values, a truth value, a
// formula with a text result and a wide-character label. Cells (row, column):
// (0,0) "Camión grande", (1,0) 12.5, (1,1) 2, (2,0) 1.25, (2,1) -3, (3,0) true,
// (4,0) "total", (5,0) "ñandú".
namespace XlsFixture {

inline void put16(QByteArray &b, int v)
{
    char c[2];
    qToLittleEndian<quint16>(quint16(v), c);
    b.append(c, 2);
}

inline void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian<quint32>(v, c);
    b.append(c, 4);
}

// The length counts the payload alone, without the 4 bytes of type and length.
inline QByteArray record(int type, const QByteArray &data)
{
    QByteArray r;
    put16(r, type);
    put16(r, int(data.size()));
    return r + data;
}

inline QByteArray cell(int row, int column)
{
    QByteArray d;
    put16(d, row);
    put16(d, column);
    put16(d, 15);   // format index
    return d;
}

inline QByteArray biff()
{
    QByteArray s;
    QByteArray bof;
    put16(bof, 0x600);
    put16(bof, 0x5);
    bof.append(12, '\0');
    s += record(0x809, bof);
    QByteArray sheet;
    put32(sheet, 0);
    sheet.append('\0').append('\0');
    // 5 is the length of "Hoja1" and has to change with the name.
    sheet.append(char(5)).append('\0').append("Hoja1");
    s += record(0x85, sheet);
    // The shared string "Camión grande": 8 characters, then a CONTINUE that starts with its flags byte.
    const QString text = QStringLiteral("Camión grande");
    QByteArray sst;
    put32(sst, 1);
    put32(sst, 1);
    // Announces the full 13 characters, though this record holds only "Camión g"; "rande" follows
    // in the CONTINUE.
    put16(sst, int(text.size()));
    sst.append('\0');
    sst += text.left(8).toLatin1();
    s += record(0xFC, sst);
    s += record(0x3C, QByteArray(1, '\0') + text.mid(8).toLatin1());
    s += record(0x0A, {});

    QByteArray wbof;
    put16(wbof, 0x600);
    put16(wbof, 0x10);
    wbof.append(12, '\0');
    s += record(0x809, wbof);
    QByteArray labelSst = cell(0, 0);
    put32(labelSst, 0);
    s += record(0xFD, labelSst);
    QByteArray number = cell(1, 0);
    double v = 12.5;
    char raw[8];
    std::memcpy(raw, &v, 8);
    number.append(raw, 8);
    s += record(0x203, number);
    QByteArray rk = cell(1, 1);
    // An RK value keeps two flags in its low bits: 2 marks an integer, 1 a division by 100. The
    // integer 2 is thus stored as 10.
    put32(rk, (2u << 2) | 2u);
    s += record(0x27E, rk);
    QByteArray mulrk;
    // Row 2, first column 0, then a format and RK pair per column. The closing 1 is the last
    // column and must agree with the number of pairs.
    put16(mulrk, 2);
    put16(mulrk, 0);
    put16(mulrk, 15);
    put32(mulrk, (125u << 2) | 3u);           // 125 / 100
    put16(mulrk, 15);
    // -12 with flag 2 gives 0xFFFFFFF6.
    put32(mulrk, quint32(-3 * 4) | 2u);        // -3
    put16(mulrk, 1);
    s += record(0xBD, mulrk);
    QByteArray boolerr = cell(3, 0);
    boolerr.append(char(1)).append('\0');
    s += record(0x205, boolerr);
    QByteArray formula = cell(4, 0);
    formula.append(6, '\0');                  // result kind 0: text, in the STRING record that follows
    // 0xFFFF in the last two of the eight result bytes marks the result as not a floating-point
    // number.
    formula.append(2, char(0xFF));
    formula.append(8, '\0');
    s += record(0x06, formula);
    QByteArray str;
    put16(str, 5);
    str.append('\0').append("total");
    s += record(0x207, str);
    QByteArray label = cell(5, 0);
    const QString wide = QStringLiteral("ñandú");
    put16(label, int(wide.size()));
    // Flag 1 means two bytes per character, so these 5 characters take 10 bytes.
    label.append(char(1));
    for (QChar c : wide)
        put16(label, c.unicode());
    s += record(0x204, label);
    s += record(0x0A, {});
    return s;
}

// The workbook stream in a compound file of 512-byte sectors: FAT, directory, then the stream.
inline QByteArray workbook()
{
    QByteArray stream = biff();
    // Streams below the 4096 bytes set at 0x38 belong in a mini stream, which this file does not
    // have; padding keeps the stream in ordinary sectors.
    if (stream.size() < 4096)
        stream.append(4096 - stream.size(), '\0');
    const int streamSectors = int((stream.size() + 511) / 512);
    stream.append(streamSectors * 512 - stream.size(), '\0');
    QByteArray header(512, '\0');
    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header.data(), sig, 8);
    auto set16 = [&header](int at, int v) { qToLittleEndian<quint16>(quint16(v), header.data() + at); };
    auto set32 = [&header](int at, quint32 v) { qToLittleEndian<quint32>(v, header.data() + at); };
    set16(0x18, 0x3E);
    set16(0x1A, 3);
    set16(0x1C, 0xFFFE);
    set16(0x1E, 9);
    set16(0x20, 6);
    set32(0x2C, 1);
    set32(0x30, 1);
    set32(0x38, 4096);
    set32(0x3C, 0xFFFFFFFE);
    set32(0x44, 0xFFFFFFFE);
    for (int i = 0; i < 109; ++i)
        set32(0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    // Sector 0 is this table, 1 the directory, and the stream starts at 2. With 8 stream sectors,
    // entries 2 to 8 hold 3 to 9 and entry 9 ends the chain. The single table sector has 128
    // entries, which leaves room for 126 stream sectors.
    QByteArray fat;
    put32(fat, 0xFFFFFFFD);
    put32(fat, 0xFFFFFFFE);
    for (int i = 0; i < streamSectors; ++i)
        put32(fat, i + 1 < streamSectors ? quint32(3 + i) : 0xFFFFFFFE);
    fat.append(512 - fat.size(), char(0xFF));
    QByteArray dir(512, '\0');
    auto entry = [&dir](int index, const QString &name, int type, quint32 start, quint32 size) {
        char *e = dir.data() + index * 128;
        for (int i = 0; i < name.size(); ++i)
            qToLittleEndian<quint16>(name.at(i).unicode(), e + 2 * i);
        // Counted in bytes with the closing zero: "Workbook" gives (8 + 1) * 2 = 18.
        qToLittleEndian<quint16>(quint16((name.size() + 1) * 2), e + 64);
        e[66] = char(type);
        qToLittleEndian<quint32>(0xFFFFFFFF, e + 68);
        qToLittleEndian<quint32>(0xFFFFFFFF, e + 72);
        qToLittleEndian<quint32>(0xFFFFFFFF, e + 76);
        qToLittleEndian<quint32>(start, e + 116);
        qToLittleEndian<quint32>(size, e + 120);
    };
    entry(0, QStringLiteral("Root Entry"), 5, 0xFFFFFFFE, 0);
    entry(1, QStringLiteral("Workbook"), 2, 2, quint32(stream.size()));
    // This order produces the sector numbers used above, which count from 0 after the header.
    return header + fat + dir + stream;
}

} // namespace XlsFixture
