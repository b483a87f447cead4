/*
 * Runs the container through its whole life in temporary folders: packing plain data files,
 * deleting them, and unpacking them again. The tests share one token, while each works in a folder
 * of its own. Packing leaves the plain files in place, so tests that need only the container call
 * deletePlainFiles in between; a successful unpack removes the container. One test walks the bytes
 * of the file record by record, and the damage rows rely on the same offsets. The rest provoke
 * failures or questions and check which files survive, with callbacks and a recording sink
 * standing in for the user.
 */
#include "formats/Cipher.h"
#include "formats/Container.h"
#include "formats/Lzw.h"
#include "support/TestSupport.h"
#include "protection/AccessToken.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

namespace {

// The smallest prefix of random data whose encoding has exactly the wanted length.
QByteArray encodingOf(int wanted)
{
    // The search encodes every prefix from one byte upwards until a length fits. An empty result
    // means that none did, so callers should check for it.
    const QByteArray pool = randomBytes(4000, 11);
    for (int n = 1; n < pool.size(); ++n)
        if (Lzw::encode(pool.left(n)).size() == wanted)
            return pool.left(n);
    return {};
}

} // namespace

class TestContainer : public QObject
{
    Q_OBJECT

    QByteArray token = AccessToken::tokenOf(QStringLiteral("Secreto"));

private slots:
    void roundTripKeepsEveryFile()
    {
        QTemporaryDir dir;
        // 777 and 778 lie on both sides of a boundary: a piece whose code has at most 777 bytes is
        // stored as encoded, while a longer one has its first 777 bytes enciphered.
        const QByteArray at777 = encodingOf(777);
        const QByteArray at778 = encodingOf(778);
        QVERIFY(!at777.isEmpty() && !at778.isEmpty());
        // The names vary in case and extension, since all of them must count as data files. The
        // contents cover no piece at all, a one-byte piece, both sides of the 777 boundary, and
        // one byte more than a full piece.
        const QHash<QString, QByteArray> files = {
            {"BdVacio.dat", QByteArray()},
            {"BdUno.dat", QByteArray("x")},
            {"bd777.dat", at777},
            {"BD778.dat", at778},
            {"BdPieza.dat", randomBytes(Lzw::PieceSize + 1, 3)},
            {"BdDocumentosVek.db", QByteArray(300000, 'q') + randomBytes(1000, 5)},
        };
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            writeTestFile(dir.filePath(it.key()), it.value());
        writeTestFile(dir.filePath("notes.txt"), "not data");

        QString error;
        QList<int> steps;
        Container::Callbacks cb;
        // The maximum is the number of data files, so notes.txt is not counted. A failing QCOMPARE
        // returns only from the lambda, but the test is still marked as failed.
        cb.progress = [&](int pos, int max) { steps << pos; QCOMPARE(max, 6); };
        QVERIFY2(Container::pack(dir.path(), token, cb, &error), qPrintable(error));
        QCOMPARE(steps.last(), 6);
        QVERIFY(Container::deletePlainFiles(dir.path()));
        // Sorting by name is case-sensitive here, so the capital V comes before the small n.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), (QStringList{"VEK Documents.pak", "notes.txt"}));

        // Unpacking with false as second argument goes through this callback, which must receive
        // the token that was used for packing.
        cb.askPassword = [&](const QByteArray &expected) { return expected == token; };
        QVERIFY2(Container::unpack(dir.path(), false, cb, &error), qPrintable(error));
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY2(readTestFile(dir.filePath(it.key())) == it.value(), qPrintable(it.key()));
        QVERIFY(!QFile::exists(Container::filePath(dir.path())));
    }

    void layoutOfTheFile()
    {
        QTemporaryDir dir;
        const QByteArray at777 = encodingOf(777);
        const QByteArray big = randomBytes(5000, 9);
        writeTestFile(dir.filePath("BdA.dat"), at777);
        writeTestFile(dir.filePath("BdB.dat"), big);
        QString error;
        QVERIFY(Container::pack(dir.path(), token, {}, &error));
        const QByteArray pak = readTestFile(Container::filePath(dir.path()));
        const QByteArray header = pak.left(Container::HeaderSize);
        // Byte 38 gives a variable distance r and byte 39 the token length; the token itself
        // starts at r + 38. With r at least 2 it starts at byte 40 or later and cannot overwrite
        // those two bytes.
        const int r = uchar(header.at(38));
        QVERIFY(r >= 2 && r <= 255);
        QCOMPARE(int(header.at(39)), token.size());
        QCOMPARE(header.mid(r + 38, token.size()), token);
        int at = Container::HeaderSize;
        // Reads a 32-bit little-endian number and moves the shared position past it, so the calls
        // below must follow the order of the fields in the file.
        auto takeInt = [&] { const qint32 v = qFromLittleEndian<qint32>(pak.constData() + at); at += 4; return v; };
        // The number of records comes first. Each record then holds the name length, the
        // enciphered name, the plain size, and pieces that each carry their own length; a length
        // of 0 closes the list.
        QCOMPARE(takeInt(), 2);
        // First record: a piece of exactly 777 bytes is stored as it was encoded.
        const qint32 nameLength = takeInt();
        QCOMPARE(Cipher::Desencripta(pak.mid(at, nameLength), token), QByteArray("BdA.dat"));
        at += nameLength;
        QCOMPARE(takeInt(), at777.size());
        QCOMPARE(takeInt(), 777);
        QCOMPARE(pak.mid(at, 777), Lzw::encode(at777));
        at += 777;
        QCOMPARE(takeInt(), 0);
        // Second record: the head of a longer piece is enciphered, the rest is not.
        at += takeInt();
        QCOMPARE(takeInt(), big.size());
        const qint32 c = takeInt();
        const QByteArray code = Lzw::encode(big);
        QCOMPARE(c, code.size());
        QVERIFY(pak.mid(at, 777) != code.left(777));
        QCOMPARE(pak.mid(at + 777, c - 777), code.mid(777));
        // The head can be deciphered on its own because the cipher keeps the length and starts
        // afresh with every call.
        QCOMPARE(Cipher::DesencriptaBuffer(pak.mid(at, 777), token), code.left(777));
    }

    void wrongPasswordLeavesTheContainer()
    {
        QTemporaryDir dir;
        writeTestFile(dir.filePath("BdA.dat"), "datos");
        QString error;
        QVERIFY(Container::pack(dir.path(), token, {}, &error));
        QVERIFY(Container::deletePlainFiles(dir.path()));
        const QByteArray before = readTestFile(Container::filePath(dir.path()));
        Container::Callbacks cb;
        int attempts = 0;
        cb.askPassword = [&](const QByteArray &expected) {
            // Both attempts differ from the real password only in case, so matching has to be
            // case-sensitive.
            for (const QString &typed : {QStringLiteral("secreto"), QStringLiteral("SECRETO")}) {
                ++attempts;
                if (AccessToken::matches(typed, expected))
                    return true;
            }
            return false;
        };
        QVERIFY(!Container::unpack(dir.path(), false, cb, &error));
        QCOMPARE(attempts, 2);
        QCOMPARE(readTestFile(Container::filePath(dir.path())), before);
        QVERIFY(!QFile::exists(dir.filePath("BdA.dat")));
    }

    void refusesWithoutToken()
    {
        QTemporaryDir dir;
        writeTestFile(dir.filePath("BdA.dat"), "datos");
        QString error;
        QVERIFY(!Container::pack(dir.path(), QByteArray(), {}, &error));
        QVERIFY(!QFile::exists(Container::filePath(dir.path())));
        // The plain file is the only copy of the data at this point, so a refused pack must not
        // touch it.
        QVERIFY(QFile::exists(dir.filePath("BdA.dat")));
    }

    // The written file is read back before it replaces anything: a file that does not read back
    // as written (another size, another token) is deleted, the container there stays as it was
    // and the plain files stay.
    void packReadBackMismatchChangesNothing_data()
    {
        QTest::addColumn<bool>("changeToken");
        QTest::newRow("another size") << false;
        QTest::newRow("another token") << true;
    }

    void packReadBackMismatchChangesNothing()
    {
        QFETCH(bool, changeToken);
        QTemporaryDir dir;
        const QByteArray data = randomBytes(300000, 5);   // the header is on disk before the last piece
        writeTestFile(dir.filePath("BdA.dat"), data);
        QString error;
        QVERIFY(Container::pack(dir.path(), token, {}, &error));
        const QByteArray before = readTestFile(Container::filePath(dir.path()));
        const QString part = Container::filePath(dir.path()) + QStringLiteral(".part");
        Container::Callbacks cb;
        bool changed = false;
        cb.progress = [&](int position, int maximum) {
            // Waits for the final report, when the last file has been written but the result has
            // not yet been read back. With one data file the maximum is 1, so the report at
            // position 0 is skipped.
            if (position == 0 || position < maximum)
                return;
            QFile f(part);
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (changeToken) {
                const QByteArray header = f.read(Container::HeaderSize);
                // Finds the first token byte through the distance stored at byte 38. XOR with a
                // nonzero value is certain to change it, and the file size stays the same.
                const int at = uchar(header.at(38)) + 38;
                f.seek(at);
                f.write(QByteArray(1, char(header.at(at) ^ 0x55)));
            } else {
                QVERIFY(f.resize(f.size() + 4096));
            }
            changed = true;
        };
        QVERIFY(!Container::pack(dir.path(), token, cb, &error));
        // Without this check, the test could pass although the callback never reached the file,
        // because pack had failed for some other reason.
        QVERIFY(changed);
        QVERIFY(error.contains("The data files have not been encrypted"));
        QVERIFY(readTestFile(Container::filePath(dir.path())) == before);
        QVERIFY(!QFile::exists(part));
        QVERIFY(readTestFile(dir.filePath("BdA.dat")) == data);
    }

    void damagedContainersFailCleanly_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("flip");
        QTest::newRow("header only") << 392 << -1;
        // The count and the name length end at 392 + 4 + 4 = 400, so cutting at 402 leaves two of
        // the seven name bytes.
        QTest::newRow("inside a name") << 402 << -1;
        // The first piece starts at 392 + 4 + 4 + 7 + 4 + 4 = 415, so 285 of its bytes remain.
        QTest::newRow("inside a piece") << 700 << -1;
        // The sum skips the count, the name length, the name and the plain size, and lands on the
        // third byte of the piece length. Flipping that zero byte to 7f adds 127 * 65536, far more
        // than the file holds.
        QTest::newRow("flipped piece length") << 0 << 392 + 4 + 4 + 7 + 4 + 2;
        // The second byte of the name length turns from 0 to 7f, so 7 becomes 32519.
        QTest::newRow("flipped name length") << 0 << 392 + 4 + 1;
    }

    void damagedContainersFailCleanly()
    {
        QFETCH(int, cut);
        QFETCH(int, flip);
        QTemporaryDir dir;
        writeTestFile(dir.filePath("BdA.dat"), QByteArray(20000, 'a') + randomBytes(3000, 1));
        QString error;
        QVERIFY(Container::pack(dir.path(), token, {}, &error));
        QVERIFY(Container::deletePlainFiles(dir.path()));
        QByteArray pak = readTestFile(Container::filePath(dir.path()));
        if (cut > 0)
            pak.truncate(cut);
        if (flip >= 0)
            pak[flip] = char(pak.at(flip) ^ 0x7f);
        writeTestFile(Container::filePath(dir.path()), pak);
        // Passing true skips the password question, so the failure has to come from the damage
        // itself.
        QVERIFY(!Container::unpack(dir.path(), true, {}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFile::exists(Container::filePath(dir.path())));
    }

    void fiftyMegabytes()
    {
        QTemporaryDir dir;
        QByteArray big;
        big.reserve(50 * 1024 * 1024);
        QRandomGenerator rng(50);
        while (big.size() < 50 * 1024 * 1024)
            big += "registro " + QByteArray::number(rng.bounded(100000)) + (rng.bounded(4) ? " texto; " : " otro\n");
        writeTestFile(dir.filePath("BdGrande.dat"), big);
        // Only the digest is kept for the comparison, so the 50 MB original can be released before
        // packing and unpacking need memory.
        const QByteArray digest = QCryptographicHash::hash(big, QCryptographicHash::Sha256);
        big.clear();
        QString error;
        QVERIFY2(Container::pack(dir.path(), token, {}, &error), qPrintable(error));
        QVERIFY(Container::deletePlainFiles(dir.path()));
        QVERIFY2(Container::unpack(dir.path(), true, {}, &error), qPrintable(error));
        QCOMPARE(QCryptographicHash::hash(readTestFile(dir.filePath("BdGrande.dat")), QCryptographicHash::Sha256), digest);
    }

    void startQuestions()
    {
        QTemporaryDir dir;
        writeTestFile(dir.filePath("BdA.dat"), "uno");
        QString error;
        QVERIFY(Container::pack(dir.path(), token, {}, &error));
        // The plain file now differs from the packed one, so its content shows which of the two
        // won.
        writeTestFile(dir.filePath("BdA.dat"), "plain copy");
        RecordingSink sink;
        // Option on, both formats present: the default answer (No) stops the start.
        QVERIFY(!Container::unpackAtStart(dir.path(), true, false, true, {}));
        QCOMPARE(sink.questions.size(), 1);
        QVERIFY(sink.questions.first().startsWith("The information is found in both formats"));
        QCOMPARE(readTestFile(dir.filePath("BdA.dat")), QByteArray("plain copy"));
        // With yes as the answer, the container replaces the plain copy and is then removed. The
        // last call below depends on that removal.
        sink.answers = {true};
        QVERIFY(Container::unpackAtStart(dir.path(), true, false, true, {}));
        QCOMPARE(readTestFile(dir.filePath("BdA.dat")), QByteArray("uno"));
        // Option on and no container: told, and the plain files are used.
        QVERIFY(Container::unpackAtStart(dir.path(), true, false, true, {}));
        QVERIFY(sink.notices.last().startsWith("Encrypted data file not found"));
    }

    // Encryption at close that keeps failing: the first failure retries by itself, then the user
    // is asked before every other attempt; the plain files stay when the user gives up.
    void failedPackAtCloseRetries()
    {
        QTemporaryDir dir;
        writeTestFile(dir.filePath("BdA.dat"), "datos");
        QDir().mkpath(Container::filePath(dir.path()));   // a folder stands where the container goes
        Container::Callbacks cb;
        int attempts = 0;
        // Every attempt reports position 0 once at its start, so counting those reports counts the
        // attempts.
        cb.progress = [&attempts](int position, int) { attempts += position == 0; };
        RecordingSink sink;
        sink.answers = {true};   // again once, then the default: no
        QVERIFY(!Container::packAtClose(dir.path(), token, cb));
        // Attempts one and two fail, the first question is answered yes, attempts three and four
        // fail, and the second question gets the default no: four attempts and two questions.
        QCOMPARE(attempts, 4);
        QCOMPARE(sink.questions.size(), 2);
        QVERIFY(sink.questions.first().startsWith("An error has been found while encrypting program data"));
        QCOMPARE(readTestFile(dir.filePath("BdA.dat")), QByteArray("datos"));
    }
};

// Runs the tests with a QCoreApplication and no GUI. The .moc file has to be included below
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestContainer)
#include "tst_container.moc"
