/*
 * Checks the options record, a block of 11180 bytes whose settings sit at fixed byte offsets,
 * against literal offsets and values. The tests start from the default record, change or cut its
 * bytes, put it on disk and load it back, so creation, resizing, version upgrades and the typed
 * getters and setters are seen both in memory and in the file. They share one temporary directory
 * and one file path, and init removes the file so that a test starts without it.
 */
#include "support/TestSupport.h"
#include "protection/AccessToken.h"
#include "formats/OptionsRecord.h"

#include <QtEndian>
#include <QDir>
#include <QtTest>

class TestOptionsRecord : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath("DocumentosVek.opc"); }

private slots:
    // Qt Test calls this before each test function and each data row. Without it firstRun could
    // find a file left by another test, and its start counter would not begin at 1.
    void init() { QFile::remove(path()); }

    void defaultsSitAtTheirOffsets_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("size");
        QTest::addColumn<qint64>("value");
        QTest::newRow("port") << 1618 << 4 << qint64(12009);
        QTest::newRow("seDiasBackup") << 711 << 4 << qint64(10);
        QTest::newRow("rgVentanaIni") << 5721 << 4 << qint64(2);
        QTest::newRow("chbBarraModulosAbiertos") << 11179 << 1 << qint64(1);
        QTest::newRow("cbPosBotonera") << 715 << 1 << qint64(1);
        QTest::newRow("chbConfirmarBorrar") << 973 << 1 << qint64(1);
        // Colours keep red in the low byte, so 0x800000 is blue 128 with no red or green. The next
        // row packs 244, 240 and 247 the same way into 0xF7F0F4.
        QTest::newRow("highlighted text navy") << 3042 << 4 << qint64(0x800000);
        QTest::newRow("special grid colour") << 3050 << 4 << qint64(244 | 240 << 8 | 247 << 16);
        QTest::newRow("incoming counter unknown") << 7924 << 4 << qint64(-1);
        QTest::newRow("rgEdicionLookup") << 8460 << 4 << qint64(1);
        QTest::newRow("reply days") << 8565 << 4 << qint64(7);
        QTest::newRow("loan days") << 9079 << 4 << qint64(7);
        QTest::newRow("chbIconizarInicio off") << 708 << 1 << qint64(0);
        // A font is a block of its own, with its size 52 bytes, its style 56 bytes and its colour
        // 60 bytes from the block's start. The sum is taken before <<, so 3614 is streamed as one
        // offset.
        QTest::newRow("general font size") << 3562 + 52 << 4 << qint64(8);
        QTest::newRow("edit font bold") << 3910 + 56 << 1 << qint64(1);
        QTest::newRow("info font navy") << 4026 + 60 << 4 << qint64(0x800000);
        QTest::newRow("enlarged memo font 9") << 5538 + 52 << 4 << qint64(9);
    }

    void defaultsSitAtTheirOffsets()
    {
        QFETCH(int, offset);
        QFETCH(int, size);
        QFETCH(qint64, value);
        const QByteArray b = OptionsRecord::defaults("/opt/vek").bytes();
        QCOMPARE(b.size(), 11180);
        // Four-byte values are read as signed, which the unknown counter's -1 needs. A single byte
        // goes through uchar so that a value over 127 would not turn negative.
        const qint64 stored = size == 4 ? qFromLittleEndian<qint32>(b.constData() + offset) : qint64(uchar(b.at(offset)));
        QCOMPARE(stored, value);
        const OptionsRecord r = OptionsRecord::defaults("/opt/vek");
        QCOMPARE(r.string(717, 255), QStringLiteral("/opt/vek/Datos"));
#ifdef Q_OS_WIN
        QCOMPARE(r.string(4258, 255), QStringLiteral("A:\\"));
#else
        QVERIFY(!r.string(4258, 255).contains(QLatin1Char(':')));
        QVERIFY(r.string(4258, 255).startsWith(QDir::homePath()));
#endif
        QCOMPARE(r.font(3562).name, QStringLiteral("Arial"));
        QCOMPARE(r.string(0, 4), QStringLiteral("0.00"));
    }

    void monitorDependentDefaults()
    {
        // The limit lies just above 800: that value leaves the flag at 700 off, and 801 turns it
        // on.
        QCOMPARE(OptionsRecord::defaults({}, 800).flag(700), false);
        QCOMPARE(OptionsRecord::defaults({}, 801).flag(700), true);
        QCOMPARE(OptionsRecord::defaults({}, 640).flag(716), false);
        QCOMPARE(OptionsRecord::defaults({}, 800).font(4026).style & 1, 0);
    }

    void firstRun()
    {
        OptionsRecord r;
        const OptionsRecord::LoadResult result = r.load(path(), "3.00", m_dir.path());
        QVERIFY(result.olderVersion);
        QCOMPARE(QFileInfo(path()).size(), 11180);
        QCOMPARE(r.int32(OptionsRecord::NumArranques), 1);
        QCOMPARE(r.int32(OptionsRecord::EstadoDocumentos), -1);
        QCOMPARE(r.int32(OptionsRecord::EstadoRegistro), -1);
        QCOMPARE(r.string(0, 4), QStringLiteral("3.00"));
        // Loading counted one start in memory; saving puts that 1 in the file, from which the
        // second load makes 2. The version now reads 3.00, so the record no longer counts as
        // older.
        r.save(path());
        OptionsRecord again;
        QVERIFY(!again.load(path(), "3.00", m_dir.path()).olderVersion);
        QCOMPARE(again.int32(OptionsRecord::NumArranques), 2);
    }

    void shorterFileKeepsItsLeadingBytes()
    {
        OptionsRecord old = OptionsRecord::defaults(m_dir.path());
        old.setString(0, 4, "2.50");
        old.setInt32(711, 33);
        old.setInt32(OptionsRecord::EstadoDocumentos, 4);
        // The cut keeps bytes 0 to 999, so the version at 0 and the integer at 711 survive, while
        // the port at 1618 has to come from the defaults.
        writeTestFile(path(), old.bytes().left(1000));
        OptionsRecord r;
        const OptionsRecord::LoadResult result = r.load(path(), "3.00", m_dir.path());
        QVERIFY(result.rewritten);
        QVERIFY(result.olderVersion);
        QCOMPARE(QFileInfo(path()).size(), 11180);
        QCOMPARE(r.int32(711), 33);
        QCOMPARE(r.int32(1618), 12009);      // beyond the old file: the default
        QCOMPARE(r.int32(OptionsRecord::EstadoDocumentos), 0);   // 2.50 is not below 1.80
    }

    // A record one byte too long is read and written back at its own size.
    void longerFileIsCutToTheRecord()
    {
        OptionsRecord old = OptionsRecord::defaults(m_dir.path());
        old.setInt32(711, 44);
        writeTestFile(path(), old.bytes() + QByteArray(1, 'x'));
        QCOMPARE(QFileInfo(path()).size(), 11181);
        OptionsRecord r;
        QVERIFY(r.load(path(), "3.00", m_dir.path()).rewritten);
        QCOMPARE(QFileInfo(path()).size(), 11180);
        QCOMPARE(r.int32(711), 44);
    }

    void versionBelowOneEightyResetsStateFilters()
    {
        OptionsRecord old = OptionsRecord::defaults(m_dir.path());
        old.setString(0, 4, "1.70");
        old.setInt32(OptionsRecord::EstadoDocumentos, 3);
        old.setInt32(OptionsRecord::EstadoRegistro, 2);
        old.save(path());
        OptionsRecord r;
        r.load(path(), "3.00", m_dir.path());
        QCOMPARE(r.int32(OptionsRecord::EstadoDocumentos), -1);
        QCOMPARE(r.int32(OptionsRecord::EstadoRegistro), -1);
        // 1.80 itself keeps them.
        old.setString(0, 4, "1.80");
        old.save(path());
        // The same object is loaded again, so load has to replace the -1 values left by the first
        // pass with the 3 and the 2 in the file.
        r.load(path(), "3.00", m_dir.path());
        QCOMPARE(r.int32(OptionsRecord::EstadoDocumentos), 3);
        QCOMPARE(r.int32(OptionsRecord::EstadoRegistro), 2);
    }

    void defaultsKeepTheSecurityBlock()
    {
        OptionsRecord r = OptionsRecord::defaults(m_dir.path());
        AccessToken::store(r.bytes(), AccessToken::tokenOf("Secreto"));
        r.setFlag(OptionsRecord::EmpaquetarDatos, true);
        r.setFlag(OptionsRecord::PasswordGeneral, true);
        // Both settings are moved off their defaults, so the reset is seen to bring back 12009 and
        // the set flag while the token and the two security flags stay.
        r.setInt32(1618, 5555);
        r.setFlag(11179, false);
        r.resetKeepingSecurity(m_dir.path());
        QCOMPARE(AccessToken::read(r.bytes()), AccessToken::tokenOf("Secreto"));
        QVERIFY(r.flag(OptionsRecord::EmpaquetarDatos));
        QVERIFY(r.flag(OptionsRecord::PasswordGeneral));
        QCOMPARE(r.int32(1618), 12009);
        QVERIFY(r.flag(11179));
    }

    void typedValues()
    {
        OptionsRecord r = OptionsRecord::defaults(m_dir.path());
        // 18:00 is exactly 0.75 of a day, which a double holds without rounding, so the round trip
        // can be compared exactly. Day 0 is 30 December 1899, which is why noon on 1 January 1900
        // gives 2.5.
        const QDateTime when(QDate(2026, 12, 13), QTime(18, 0));
        r.setDate(OptionsRecord::UltimoBackup, OptionsRecord::toDayCount(when));
        QCOMPARE(OptionsRecord::fromDayCount(r.date(OptionsRecord::UltimoBackup)), when);
        QCOMPARE(OptionsRecord::toDayCount(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
        r.setValue("edColorGrids", QColor(1, 2, 3));
        QCOMPARE(r.int32(3046), 1 | 2 << 8 | 3 << 16);
        // Printed without QtGui: the same "#rrggbb" as Qt's own name of the colour, byte order and
        // padding included.
        r.setInt32(3046, 0x0a | 0xb0 << 8 | 0xff << 16);
        const OptionsRecord::FieldDef &grids = *OptionsRecord::fieldDef("edColorGrids");
        QCOMPARE(r.text(grids), QStringLiteral("#0ab0ff"));
        QCOMPARE(r.value("edColorGrids").value<QColor>(), QColor(0x0a, 0xb0, 0xff));
        QCOMPARE(OptionsRecord::colorName(0x800000), OptionsRecord::toColor(0x800000).name());
        QVERIFY(r.plainValue(grids).isNull());
        QCOMPARE(r.text(*OptionsRecord::fieldDef("edPuerto")), r.value("edPuerto").toString());
        // The field is a length byte at 1622 followed by room for 15 characters, so 20 are cut to
        // 15 and the length byte says 15.
        r.setValue("edUsuario", QString(20, 'u'));
        QCOMPARE(r.string(1622, 15), QString(15, 'u'));
        QCOMPARE(r.byte(1622), 15);
        QFont f("Courier", 11);
        f.setItalic(true);
        r.setValue("edFontGrids", f);
        // Style is a set of bits, 1 for bold and 2 for italic, so an italic font that is not bold
        // gives 2.
        QCOMPARE(r.font(3794).style, 2);
        QCOMPARE(r.font(3794).size, 11);
        QCOMPARE(r.text(*OptionsRecord::fieldDef("edFontGrids")), QStringLiteral("Courier,11,style=2,color=#000000,charset=1"));
    }
};

QTEST_GUILESS_MAIN(TestOptionsRecord)
#include "tst_optionsrecord.moc"
