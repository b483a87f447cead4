/*
 * Writes backup archives and restores them, and also builds archives byte by byte to test layouts
 * and damage that the writer does not produce. A TBackupFile is set up through its fields and
 * handlers, then Backup or Restore is run, and the restored files are compared with the originals.
 * The helpers at the top make the integers and the compressed blocks of hand-built archives. The
 * last test covers BackupProcedure: file names, volume sizes and the password check that comes
 * before a restore.
 */
#include "datastore/BackupProcedure.h"
#include "datastore/Engine.h"
#include "formats/Lzrw1kh.h"
#include "formats/TBackupFile.h"
#include "support/TestSupport.h"
#include "protection/AccessToken.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

namespace {

// Four bytes, low byte first, as the archive holds its lengths and counts: le(5) is 05 00 00 00.
QByteArray le(qint32 v)
{
    const qint32 x = qToLittleEndian(v);
    return QByteArray(reinterpret_cast<const char *>(&x), 4);
}

// An LZRW1/KH compressor as published, to make legacy fixtures: literals,
// copies of 3 to 18 bytes up to 4095 back, runs of 16 or more; stored when it does not pay.
QByteArray lzrwCompress(const QByteArray &src)
{
    const auto *s = reinterpret_cast<const uchar *>(src.constData());
    const int n = int(src.size());
    // Room for the worst case: the flag, the first command word, one literal per byte, two command
    // bytes for every 16 items (n / 8) and some slack. For 500 bytes that is 500 + 3 + 62 + 64 =
    // 629.
    QByteArray d(n + 3 + n / 8 + 64, '\0');
    auto *o = reinterpret_cast<uchar *>(d.data());
    o[0] = Lzrw1kh::FlagCompress;
    // x reads the source and y writes the output. z marks the two bytes kept free for the command
    // word of the current group, and bit counts the items in that group.
    int x = 0, y = 3, z = 1, bit = 0;
    unsigned command = 0;
    while (x < n) {
        // A full group of 16 is closed only when another item follows. Its command word goes to
        // the reserved place, high byte first, and the next two bytes are reserved before more
        // data is written.
        if (bit > 15) {
            o[z] = uchar(command >> 8);
            o[z + 1] = uchar(command);
            z = y;
            bit = 0;
            y += 2;
            command = 0;
        }
        // Runs stop at 4095, so that run - 16 fits in 12 bits.
        int run = 1;
        while (x + run < n && s[x + run] == s[x] && run < 0xfff)
            ++run;
        if (run >= 16) {
            // A run starts with 12 zero bits, which a copy cannot have because its distance is at
            // least 1. A run of 300 is written as 00 01 1C, from 300 - 16 = 284, and then the
            // repeated byte.
            o[y] = 0;
            o[y + 1] = uchar((run - 16) >> 8);
            o[y + 2] = uchar(run - 16);
            o[y + 3] = s[x];
            y += 4;
            x += run;
            command = (command << 1) | 1;
        } else {
            int bestLen = 0, bestPos = 0;
            for (int back = 1; back <= std::min(x, 4095); ++back) {
                int len = 0;
                // The match may run past x into the bytes being coded, so a distance of 1 can
                // still give a length of 18.
                while (len < 18 && x + len < n && s[x + len] == s[x - back + len])
                    ++len;
                // Only a longer match replaces the best one, so among equal lengths the nearest
                // wins.
                if (len > bestLen) {
                    bestLen = len;
                    bestPos = back;
                }
            }
            if (bestLen >= 3) {
                // The distance takes the upper 12 bits and the length less 3 the lower 4, which
                // sets the limits of 4095 and 18. Seven bytes from 5 back give 5 * 16 + 4 = 84,
                // written as 00 54.
                const unsigned key = unsigned(bestPos << 4) | unsigned(bestLen - 3);
                o[y] = uchar(key >> 8);
                o[y + 1] = uchar(key);
                y += 2;
                x += bestLen;
                command = (command << 1) | 1;
            } else {
                o[y++] = s[x++];
                // A literal adds a 0 bit to the command word, where a copy or a run adds a 1.
                command <<= 1;
            }
        }
        ++bit;
    }
    // The last group is moved up so that its first item is in the top bit: 5 items shift by 11,
    // and a full group of 16 by 0.
    command <<= (16 - bit);
    o[z] = uchar(command >> 8);
    o[z + 1] = uchar(command);
    // Output longer than the source is dropped for the flag and the plain bytes. Empty input ends
    // here too, since y starts at 3, and gives the flag alone.
    if (y > n)
        return char(Lzrw1kh::FlagCopied) + src;
    return d.left(y);
}

} // namespace

// The tests use temporary folders of their own for sources, archives and targets; only the home
// folder is common to them all.
class TestBackupFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    // Runs once, before the first test function, and the folder lasts as long as the test object.
    void initTestCase() { qputenv("DOCUMENTOSVEK_HOME", m_home.path().toUtf8()); }

    // The sizes lie around the chunk size of 16384: nothing, one byte, exactly one chunk and one
    // byte more, which needs a second chunk. The random content cannot be compressed, while the
    // repeated text can.
    void roundTrips_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("z");
        QTest::newRow("one chunk") << QByteArray(16384, 'c');
        QTest::newRow("one byte over a chunk") << QByteArray(16385, 'c');
        QTest::newRow("incompressible") << randomBytes(40000, 4);
        QTest::newRow("text") << QByteArray("Acta de la reunión. ").repeated(5000);
    }

    // Each content goes through an archive twice, without a key and with one. Besides the bytes,
    // the file's date and its lower-case name must come back.
    void roundTrips()
    {
        QFETCH(QByteArray, content);
        for (const QByteArray &key : {QByteArray(), AccessToken::tokenOf("Clave segura")}) {
            QTemporaryDir src, dst;
            // The second is even because a DOS date counts in steps of two; an odd one could not
            // come back exactly.
            const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 10));
            writeTestFile(src.filePath("BdDatos.dat"), content, when);
            writeTestFile(src.filePath("otro.txt"), "not listed");
            TBackupFile writer;
            writer.BackupTitle = TBackupFile::makeTitle("Backup VEK Documents 3.00.bck", key);
            writer.accessKey = key;
            const QString archive = src.filePath("copia.bck");
            // The mask is written in capitals and still finds BdDatos.dat, while otro.txt does not
            // match and must be missing from the restored folder.
            QVERIFY(writer.Backup({src.filePath("BD*.*")}, archive));
            TBackupFile reader;
            reader.accessKey = key;
            QVERIFY(reader.Restore(archive, dst.path()));
            QCOMPARE(QDir(dst.path()).entryList(QDir::Files), QStringList{"bddatos.dat"});
            QVERIFY(readTestFile(dst.filePath("bddatos.dat")) == content);
            QCOMPARE(QFileInfo(dst.filePath("bddatos.dat")).lastModified(), when);
        }
    }

    // Reads the chunk lengths straight from the archive bytes. A negative length marks a chunk
    // stored raw, a positive one a compressed chunk, and zero ends the section.
    void chunkLayout()
    {
        QTemporaryDir dir;
        // The first chunk is exactly 16384 random bytes and is stored raw; the 100 equal letters
        // fall into a second chunk, which compresses.
        writeTestFile(dir.filePath("BdRuido.dat"), randomBytes(16384, 8) + QByteArray(100, 'a'));
        auto lengths = [&](const QByteArray &key, QByteArray *firstBytes) -> QList<qint32> {
            TBackupFile w;
            w.BackupTitle = "t.bck";
            w.accessKey = key;
            w.Backup({dir.filePath("Bd*")}, dir.filePath("a.bck"));
            const QByteArray a = readTestFile(dir.filePath("a.bck"));
            // Skips the title's length (4), the title t.bck (5) and the total size (4), which puts
            // the file count at offset 13.
            int at = 4 + 5 + 4;
            if (qFromLittleEndian<qint32>(a.constData() + at) != 1)   // file count
                return {};
            at += 4;
            const qint32 nameLength = qFromLittleEndian<qint32>(a.constData() + at);
            // Past the name's length, the name and the four bytes of its date.
            at += 4 + nameLength + 4;
            if (a.mid(at, 4) != QByteArray("EC2\0", 4))
                return {};
            at += 4;
            QList<qint32> out;
            // Each step passes the four length bytes and as many data bytes as the length says,
            // whatever its sign.
            for (qint32 l; (l = qFromLittleEndian<qint32>(a.constData() + at)) != 0; at += 4 + std::abs(l)) {
                out << l;
                if (firstBytes && out.size() == 1)
                    *firstBytes = a.mid(at + 4, std::abs(l));
            }
            return out;
        };
        QByteArray plainBytes, keyedBytes;
        const QList<qint32> plain = lengths({}, &plainBytes);
        // The lambda returns an empty list when the layout is not the expected one, and first()
        // must not be called on that.
        QVERIFY(!plain.isEmpty());
        QCOMPARE(plain.first(), -16384);   // did not compress: stored raw
        QVERIFY(plain.last() > 0);
        const QList<qint32> keyed = lengths(AccessToken::tokenOf("Clave"), &keyedBytes);
        // A key changes the stored bytes but not their number, so the layout is the same with and
        // without it.
        QCOMPARE(keyed, plain);
        QVERIFY(keyedBytes != plainBytes);
    }

    void wrongKeyFailsWithoutCompressionError()
    {
        QTemporaryDir src, dst;
        // Repeated text gives compressed chunks, the kind that must be unpacked on restore; raw
        // chunks would not touch that path.
        writeTestFile(src.filePath("BdA.dat"), QByteArray("compressible ").repeated(3000));
        TBackupFile w;
        w.BackupTitle = "t.bck";
        w.accessKey = AccessToken::tokenOf("Buena");
        QVERIFY(w.Backup({src.filePath("Bd*")}, src.filePath("a.bck")));
        RecordingSink sink;
        TBackupFile r;
        r.accessKey = AccessToken::tokenOf("Mala1");
        QVERIFY(!r.Restore(src.filePath("a.bck"), dst.path()));
        QVERIFY(!sink.notices.contains("Compression error"));
    }

    // Splits two files over several volumes and joins them again, then refuses the first request
    // for a new volume.
    void volumes()
    {
        QTemporaryDir dir, dst;
        const QDateTime when(QDate(2023, 1, 2), QTime(3, 4, 6));
        // Random bytes do not compress, so the archive stays close to 4000000 bytes and needs
        // three volumes.
        const QByteArray big = randomBytes(4000000, 12);
        writeTestFile(dir.filePath("BdGrande.dat"), big, when);
        writeTestFile(dir.filePath("BdPequeno.dat"), "small");
        TBackupFile w;
        w.BackupTitle = "t.bck";
        w.MaxSize = BackupProcedure::FloppySize;
        QList<int> asked;
        // Called for each volume after the first with its number; go decides whether the backup
        // continues.
        w.OnNeedDisk = [&](int volume, bool &go) { asked << volume; go = true; };
        const QString archive = dir.filePath("copia.bck");
        QVERIFY(w.Backup({dir.filePath("Bd*")}, archive));
        QCOMPARE(asked, (QList<int>{2, 3}));
        for (const QString &v : {archive, TBackupFile::volumePath(archive, 2), TBackupFile::volumePath(archive, 3)})
            QVERIFY2(QFileInfo(v).size() <= BackupProcedure::FloppySize, qPrintable(v));
        // The reader is given no OnNeedDisk handler: with the volumes lying side by side it goes
        // from one to the next by itself.
        TBackupFile r;
        QVERIFY(r.Restore(archive, dst.path()));
        QVERIFY(readTestFile(dst.filePath("bdgrande.dat")) == big);
        QCOMPARE(QFileInfo(dst.filePath("bdgrande.dat")).lastModified(), when);
        QCOMPARE(readTestFile(dst.filePath("bdpequeno.dat")), QByteArray("small"));

        // Cancelling the prompt ends the run with no further prompt.
        asked.clear();
        w.OnNeedDisk = [&](int volume, bool &go) { asked << volume; go = false; };
        QVERIFY(!w.Backup({dir.filePath("Bd*")}, archive));
        QCOMPARE(asked, QList<int>{2});
    }

    // A volume ends once its write position has passed the volume size less a chunk and its
    // record's room (16484 bytes): the chunk that passes the mark is the last one on it.
    void volumeEndsPastItsMargin_data()
    {
        QTest::addColumn<int>("beyondMark");    // the volume size past "head + one chunk + 16484"
        QTest::addColumn<int>("chunksOnFirst");
        // The mark is the volume size less 16484, so here it lies at head + one chunk +
        // beyondMark. With 0 the first chunk ends exactly on it, and that already closes the
        // volume; with 1 it ends a byte short and a second chunk follows. The last two rows do the
        // same one chunk of 16388 bytes further on.
        QTest::newRow("first chunk ends on the mark") << 0 << 1;
        QTest::newRow("first chunk ends a byte short of it") << 1 << 2;
        QTest::newRow("two chunks fit before it") << TBackupFile::ChunkSize + 4 << 2;
        QTest::newRow("a byte more") << TBackupFile::ChunkSize + 5 << 3;
    }

    void volumeEndsPastItsMargin()
    {
        QFETCH(int, beyondMark);
        QFETCH(int, chunksOnFirst);
        QTemporaryDir dir, dst;
        // Five chunks are more than any row fits on the first volume, so there is always a second
        // one.
        const QByteArray data = randomBytes(5 * TBackupFile::ChunkSize, 21);   // stored: chunks of 4 + 16384 bytes
        const QString file = dir.filePath("BdDatos.dat");
        writeTestFile(file, data);
        const qint64 chunk = 4 + TBackupFile::ChunkSize;
        // title, total, count; name, date; the section mark
        const qint64 head = 4 + 5 + 4 + 4 + 4 + file.toLower().toLatin1().size() + 4 + 4;
        const qint64 tail = 4 + 4 + QByteArray("NEXT:DISK002").size();   // end of section, next volume
        TBackupFile w;
        w.BackupTitle = "t.bck";
        w.MaxSize = head + chunk + 16484 + beyondMark;
        w.OnNeedDisk = [](int, bool &go) { go = true; };
        const QString archive = dir.filePath("copia.bck");
        QVERIFY(w.Backup({file}, archive));
        QCOMPARE(QFileInfo(archive).size(), head + chunksOnFirst * chunk + tail);
        // The tightest rows still fit: two chunks and the tail take 2 * 16388 + 20 = 32796 bytes
        // after the head, where the limit allows 16388 + 16484 + 1 = 32873.
        QVERIFY(QFileInfo(archive).size() <= w.MaxSize);
        TBackupFile r;
        QVERIFY(r.Restore(archive, dst.path()));
        QVERIFY(readTestFile(dst.filePath("bddatos.dat")) == data);
    }

    // Builds an archive with the older section mark by hand, one block compressed and one stored
    // as is, and restores it. The same archive with an unknown mark must be refused with a single
    // notice.
    void legacySections()
    {
        QTemporaryDir dir, dst;
        // The repeated words give copies, the spaces a run and the ending some literals, so the
        // block uses all three kinds of item.
        const QByteArray first = QByteArray("Documento antiguo, ").repeated(200) + QByteArray(300, ' ') + "fin";
        const QByteArray second = randomBytes(500, 2);
        QByteArray chunks;
        for (const QByteArray &piece : {first, second}) {
            const QByteArray block = lzrwCompress(piece);
            chunks += le(qint32(block.size())) + block;
        }
        // These two checks guard the fixture itself: without them a change in lzrwCompress could
        // leave one kind of block untested.
        QVERIFY(lzrwCompress(second).at(0) == char(Lzrw1kh::FlagCopied));
        QVERIFY(lzrwCompress(first).size() < first.size() / 4);
        // A full path with a drive and backslashes; the restore uses only its last part, in the
        // target folder.
        const QByteArray name = "c:\\datos\\bdviejo.dat";
        // The total counts the unpacked bytes of both pieces, not the size of the blocks.
        QByteArray archive = le(5) + "t.bck" + le(qint32(first.size() + second.size())) + le(1);
        archive += le(qint32(name.size())) + name + le(qint32(TBackupFile::toDosDateTime(QDateTime(QDate(2005, 6, 7), QTime(8, 0)))));
        // This kind of section gives the byte count of all its chunks up front. The closing zero
        // stands where the length of a next volume's name would be.
        archive += QByteArray("ECS\0", 4) + le(qint32(chunks.size())) + chunks + le(0);
        writeTestFile(dir.filePath("viejo.bck"), archive);
        TBackupFile r;
        QVERIFY(r.Restore(dir.filePath("viejo.bck"), dst.path()));
        QVERIFY(readTestFile(dst.filePath("bdviejo.dat")) == first + second);

        archive.replace(archive.indexOf(QByteArray("ECS\0", 4)), 4, QByteArray("XYZ\0", 4));
        writeTestFile(dir.filePath("malo.bck"), archive);
        RecordingSink sink;
        QVERIFY(!r.Restore(dir.filePath("malo.bck"), dst.path()));
        QCOMPARE(sink.notices, QStringList{"Invalid archive type"});
    }

    // With SaveFileID the archive also carries a list of its files, which ReadHeader returns and
    // Restore has to step over. The title is checked as well: it joins a file name and a token,
    // and splitTitle takes them apart again.
    void identificationListAndHeader()
    {
        QTemporaryDir dir, dst;
        writeTestFile(dir.filePath("BdA.dat"), "uno");
        writeTestFile(dir.filePath("BdB.dat"), "dos!");
        TBackupFile w;
        w.BackupTitle = TBackupFile::makeTitle("Backup VEK Documents 3.00.bck", {});
        w.SaveFileID = true;
        QVERIFY(w.Backup({dir.filePath("Bd*")}, dir.filePath("a.bck")));
        TBackupFile r;
        TBackupFile::Header h;
        QVERIFY(r.ReadHeader(dir.filePath("a.bck"), h));
        // Three bytes and four bytes.
        QCOMPARE(h.totalBytes, 7);
        QCOMPARE(h.fileIds.size(), 2);
        // Each entry ends with the file's size after an equals sign, here the 3 bytes of uno.
        QVERIFY(h.fileIds.first().endsWith("=3"));
        QVERIFY(r.Restore(dir.filePath("a.bck"), dst.path()));
        QCOMPARE(QDir(dst.path()).entryList(QDir::Files), (QStringList{"bda.dat", "bdb.dat"}));
        QString fileName;
        QByteArray token;
        QVERIFY(TBackupFile::splitTitle(h.title, fileName, token));
        QCOMPARE(fileName, QStringLiteral("Backup VEK Documents 3.00.bck"));
        QVERIFY(token.isEmpty());
        QVERIFY(TBackupFile::splitTitle(TBackupFile::makeTitle("x.bck", "TOKEN"), fileName, token));
        QCOMPARE(token, QByteArray("TOKEN"));
    }

    void truncatedArchivesFailCleanly()
    {
        QTemporaryDir dir;
        // Repeated text followed by random bytes puts both compressed and raw chunks into the
        // archive.
        writeTestFile(dir.filePath("BdA.dat"), QByteArray("abc").repeated(20000) + randomBytes(20000, 3));
        TBackupFile w;
        w.BackupTitle = "t.bck";
        QVERIFY(w.Backup({dir.filePath("Bd*")}, dir.filePath("a.bck")));
        const QByteArray whole = readTestFile(dir.filePath("a.bck"));
        RecordingSink sink;
        // The cuts fall in different fields: 0 is an empty file, 3 breaks the title's length, 9
        // ends right after the title, 17 right after the file count, and the last one lacks a
        // single byte.
        for (const int cut : {0, 3, 9, 17, 30, 60, int(whole.size()) / 2, int(whole.size()) - 1}) {
            QTemporaryDir dst;
            writeTestFile(dir.filePath("cut.bck"), whole.left(cut));
            TBackupFile r;
            QVERIFY2(!r.Restore(dir.filePath("cut.bck"), dst.path()), qPrintable(QString::number(cut)));
            QVERIFY(r.lastError() != TBackupFile::NoError);
        }

        // A chunk stored as is holds at most a chunk: one byte more is damage, not data.
        const QByteArray name = "c:\\datos\\bdlargo.dat";
        for (const int size : {TBackupFile::ChunkSize, TBackupFile::ChunkSize + 1}) {
            const QByteArray raw = randomBytes(size, 8);
            QByteArray archive = le(5) + "t.bck" + le(qint32(raw.size())) + le(1);
            archive += le(qint32(name.size())) + name + le(qint32(TBackupFile::toDosDateTime(QDateTime(QDate(2020, 1, 1), QTime(8, 0)))));
            // The minus sign marks the chunk as raw. The first zero ends the section and the
            // second says that no volume follows.
            archive += QByteArray("EC2\0", 4) + le(-qint32(raw.size())) + raw + le(0) + le(0);
            writeTestFile(dir.filePath("largo.bck"), archive);
            QTemporaryDir dst;
            TBackupFile r;
            const bool sound = size == TBackupFile::ChunkSize;
            QCOMPARE(r.Restore(dir.filePath("largo.bck"), dst.path()), sound);
            if (sound)
                QVERIFY(readTestFile(dst.filePath("bdlargo.dat")) == raw);
            else
                QCOMPARE(r.lastError(), int(TBackupFile::InvalidArchive));
        }
    }

    // Sends 50 MB through backup and restore while watching the progress, then stops a second
    // backup from its progress handler.
    void fiftyMegabytesAndCancel()
    {
        QTemporaryDir src, dst;
        QByteArray big;
        big.reserve(50 * 1024 * 1024);
        // A fixed seed gives the same data on every run.
        QRandomGenerator rng(51);
        // About one row in three ends in 40 random bytes and the others in a semicolon, so the
        // data compresses only in part.
        while (big.size() < 50 * 1024 * 1024)
            big += "fila " + QByteArray::number(rng.bounded(1000000)) + (rng.bounded(3) ? ";" : randomBytes(40, rng.generate()));
        writeTestFile(src.filePath("BdGrande.dat"), big);
        TBackupFile w;
        w.BackupTitle = "t.bck";
        QVERIFY(w.Backup({src.filePath("Bd*")}, src.filePath("a.bck")));
        TBackupFile r;
        int last = -1;
        // The percentage may repeat but not fall, and the last report has to be 100.
        r.OnProgress = [&](const QString &, int percent, bool &) { QVERIFY(percent >= last); last = percent; };
        QVERIFY(r.Restore(src.filePath("a.bck"), dst.path()));
        QCOMPARE(last, 100);
        QVERIFY(readTestFile(dst.filePath("bdgrande.dat")) == big);

        // A progress handler that clears the flag stops the run.
        w.OnProgress = [](const QString &, int percent, bool &go) { go = percent < 10; };
        QVERIFY(!w.Backup({src.filePath("Bd*")}, src.filePath("b.bck")));
    }

    // A restore writes no more than it may, whatever the archive holds.
    void restoreStopsAtItsBudget()
    {
        QTemporaryDir src, dst;
        writeTestFile(src.filePath("bda.dat"), randomBytes(40000, 7));
        TBackupFile w;
        QVERIFY(w.Backup({src.filePath("Bd*")}, src.filePath("a.bck")));
        TBackupFile r;
        // A handler of its own takes the expected error message.
        r.OnError = [](int, const QString &) {};
        // The first chunk of 16384 bytes fits, but a second would bring the total to 32768, so the
        // restore has to stop on the way.
        r.ByteBudget = 20000;
        QVERIFY(!r.Restore(src.filePath("a.bck"), dst.path()));
        QCOMPARE(r.lastError(), int(TBackupFile::InvalidArchive));
        QVERIFY(r.restoredBytes() <= 20000);
        // The file on disk is measured too, so the limit does not rest on the reader's own count
        // alone.
        QVERIFY(QFileInfo(dst.filePath("bda.dat")).size() <= 20000);
        r.ByteBudget = -1;   // the archive's own total
        QVERIFY(r.Restore(src.filePath("a.bck"), dst.path()));
        QCOMPARE(r.restoredBytes(), 40000);
    }

    // A positive age makes the target older than the archived file, a negative one newer, and 0
    // gives both the same date, which does not count as newer. Where the target is missing the age
    // is not used.
    void restoreModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<int>("targetAge");     // years the target's date lies before the stored one
        QTest::addColumn<bool>("restored");
        QTest::newRow("all, existing") << int(TBackupFile::rmAll) << true << -1 << true;
        QTest::newRow("no overwrite, existing") << int(TBackupFile::rmNoOverwrite) << true << 1 << false;
        QTest::newRow("no overwrite, missing") << int(TBackupFile::rmNoOverwrite) << false << -1 << true;
        QTest::newRow("newer, target older") << int(TBackupFile::rmNewer) << true << 1 << true;
        QTest::newRow("newer, target newer") << int(TBackupFile::rmNewer) << true << -1 << false;
        QTest::newRow("newer, target of the same date") << int(TBackupFile::rmNewer) << true << 0 << false;
        QTest::newRow("existing, missing") << int(TBackupFile::rmExisting) << false << -1 << false;
        QTest::newRow("existing newer, older") << int(TBackupFile::rmExistingNewer) << true << 1 << true;
        QTest::newRow("existing newer, same date") << int(TBackupFile::rmExistingNewer) << true << 0 << false;
        QTest::newRow("existing newer, missing") << int(TBackupFile::rmExistingNewer) << false << -1 << false;
    }

    void restoreModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, targetExists);
        QFETCH(int, targetAge);
        QFETCH(bool, restored);
        QTemporaryDir src, dst;
        const QDateTime stored(QDate(2020, 1, 1), QTime(12, 0));
        writeTestFile(src.filePath("BdA.dat"), "archived", stored);
        TBackupFile w;
        w.BackupTitle = "t.bck";
        QVERIFY(w.Backup({src.filePath("Bd*")}, src.filePath("a.bck")));
        if (targetExists)
            writeTestFile(dst.filePath("bda.dat"), "present", stored.addYears(-targetAge));
        // The two contents differ, so reading the target afterwards tells whether it was
        // overwritten.
        TBackupFile r;
        r.restoreMode = TBackupFile::RestoreMode(mode);
        // A file left out because of the mode is not a failure: Restore returns true in every row.
        QVERIFY(r.Restore(src.filePath("a.bck"), dst.path()));
        QCOMPARE(readTestFile(dst.filePath("bda.dat")) == "archived", restored);
    }

    void procedureNamesAndChecks()
    {
        QCOMPARE(BackupProcedure::fileName(QDate(2026, 3, 9), true), QStringLiteral("Backup VEK Documents 3.00 2026-03-09.bck"));
        QCOMPARE(BackupProcedure::fileName(QDate(2026, 3, 9), false), QStringLiteral("Backup VEK Documents 3.00.bck"));
        // The leading space and the small letter do not hide the floppy drive, while an ordinary
        // path gives 0.
        QCOMPARE(BackupProcedure::volumeSizeFor(" a:\\copias"), BackupProcedure::FloppySize);
        QCOMPARE(BackupProcedure::volumeSizeFor("/srv/copias"), 0);

        QTemporaryDir dir, dst;
        Engine::openLocal(dir.path())->exec(QStringLiteral("create table BdPrueba (sNombre varchar(10))"));
        // Kept to compare with the restored database, byte for byte.
        const QByteArray database = readTestFile(dir.filePath("BdDocumentosVek.db"));
        const QByteArray token = AccessToken::tokenOf("Clave vieja");
        const QString archive = dir.filePath(BackupProcedure::fileName(QDate::currentDate(), false));
        QVERIFY(BackupProcedure::makeBackup(dir.path(), archive, token, 0));
        QByteArray key;
        int asked = 0;
        // Stands in for the password question: it counts the calls and accepts only the archive's
        // own token.
        auto ask = [&](const QByteArray &t) { ++asked; return t == token; };
        // The same password as the current one asks nothing; another one asks.
        QCOMPARE(BackupProcedure::checkArchive(archive, token, ask, key), BackupProcedure::Check::Ok);
        QCOMPARE(asked, 0);
        // The archive's token is handed back through key, and a restore needs it.
        QCOMPARE(key, token);
        QCOMPARE(BackupProcedure::checkArchive(archive, AccessToken::tokenOf("Otra clave"), ask, key), BackupProcedure::Check::Ok);
        QCOMPARE(asked, 1);
        QCOMPARE(BackupProcedure::checkArchive(archive, {}, [](const QByteArray &) { return false; }, key),
                 BackupProcedure::Check::AccessRefused);
        QCOMPARE(BackupProcedure::checkArchive(dir.filePath("none.bck"), {}, ask, key), BackupProcedure::Check::Missing);
        // A well-formed archive with no files whose title was not made by makeTitle: it can be
        // read but is not recognised as a backup of this program.
        writeTestFile(dir.filePath("ajeno.bck"), le(5) + "x.bck" + le(0) + le(0) + le(0));
        QCOMPARE(BackupProcedure::checkArchive(dir.filePath("ajeno.bck"), {}, ask, key), BackupProcedure::Check::NotOurs);
        QVERIFY(BackupProcedure::restore(archive, dst.path(), token));
        QCOMPARE(readTestFile(dst.filePath("bddocumentosvek.db")), database);
    }
};

// Nothing here opens a window, so the tests run on a core application without a display.
QTEST_GUILESS_MAIN(TestBackupFile)
#include "tst_backupfile.moc"
