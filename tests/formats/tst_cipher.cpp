#include "formats/Cipher.h"
#include "formats/Keys.h"
#include "formats/Lzw.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>
#include <QtTest>

class TestCipher : public QObject
{
    Q_OBJECT

private slots:
    void twofishKnownAnswers_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        // The published 128-bit chain: each result becomes the next plaintext, the previous one the key.
        QTest::newRow("I=1") << QByteArray(16, '\0') << QByteArray(16, '\0')
                             << QByteArray::fromHex("9F589F5CF6122C32B6BFEC2F2AE8C35A");
        QTest::newRow("I=2") << QByteArray(16, '\0') << QByteArray::fromHex("9F589F5CF6122C32B6BFEC2F2AE8C35A")
                             << QByteArray::fromHex("D491DB16E7B1C39E86CB086B789F5419");
        QTest::newRow("I=3") << QByteArray::fromHex("9F589F5CF6122C32B6BFEC2F2AE8C35A")
                             << QByteArray::fromHex("D491DB16E7B1C39E86CB086B789F5419")
                             << QByteArray::fromHex("019F9809DE1711858FAAC3A3BA20FBC3");
    }

    void twofishKnownAnswers()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        QCOMPARE(Cipher::twofishBlock(key, plain).toHex(), cipher.toHex().toLower());
    }

    void cfb8FollowsTheRegister()
    {
        // First byte: the input XOR the first byte of E(E(FF..FF)); a short key is zero-padded.
        const QByteArray key("ab");
        const QByteArray padded = key + QByteArray(14, '\0');
        const QByteArray iv = Cipher::twofishBlock(padded, QByteArray(16, '\xff'));
        const QByteArray first = Cipher::twofishBlock(padded, iv);
        const QByteArray out = Cipher::Encripta(QByteArray("XY"), key);
        QCOMPARE(uchar(out.at(0)), uchar('X' ^ first.at(0)));
        // Second byte: the register moved one byte and took the cipher byte.
        const QByteArray second = Cipher::twofishBlock(padded, iv.mid(1) + out.left(1));
        QCOMPARE(uchar(out.at(1)), uchar('Y' ^ second.at(0)));
    }

    void roundTrips_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("keySize");
        QTest::newRow("empty") << 0 << 2;
        QTest::newRow("one byte") << 1 << 16;
        QTest::newRow("a chunk") << 16384 << 14;
    }

    void roundTrips()
    {
        QFETCH(int, size);
        QFETCH(int, keySize);
        QByteArray data(size, Qt::Uninitialized);
        for (char &c : data)
            c = char(QRandomGenerator::global()->generate());
        const QByteArray key(keySize, 'k');
        const QByteArray enc = Cipher::EncriptaBuffer(data, key);
        QCOMPARE(enc.size(), size);
        QCOMPARE(Cipher::EncriptaBuffer(data, key), enc);   // every call starts afresh
        QCOMPARE(Cipher::DesencriptaBuffer(enc, key), data);
        if (size > 0)
            QVERIFY(enc != data);
    }

    void wrongKeySizeIsRefused_data()
    {
        QTest::addColumn<int>("keySize");
        QTest::newRow("one") << 1;
        QTest::newRow("seventeen") << 17;
    }

    void wrongKeySizeIsRefused()
    {
        QFETCH(int, keySize);
        RecordingSink sink;
        QVERIFY(Cipher::Encripta("text", QByteArray(keySize, 'k')).isEmpty());
        QVERIFY(Cipher::DesencriptaBuffer("text", QByteArray(keySize, 'k')).isEmpty());
        QCOMPARE(sink.notices, (QStringList{"El tamaño de la clave encriptadora no es correcto",
                                            "El tamaño de la clave encriptadora no es correcto"}));
    }

    void keysAreDerivedFromTheirSettings()
    {
        QCOMPARE(Keys::programKey().size(), 14);
        QCOMPARE(Keys::headerKey().size(), 10);
        QCOMPARE(Keys::tablePassword().size(), 9);
        const QByteArray before = Keys::programKey();
        Keys::Constants c = Keys::defaults();
        c.programa = "OtraConstante1";
        Keys::overrideConstants(c);
        QVERIFY(Keys::programKey() != before);
        Keys::overrideConstants(Keys::defaults());
        QCOMPARE(Keys::programKey(), before);
    }

    void lzwBitStream()
    {
        // Escape, reset, "A", escape, end and two zero codes, nine bits each, low bits first.
        QCOMPARE(Lzw::encode(QByteArray("A")).toHex(), QByteArray("00050401380000"));
    }

    void lzwRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("data");
        QByteArray random(Lzw::PieceSize, Qt::Uninitialized);
        QRandomGenerator rng(7);
        for (char &c : random)
            c = char(rng.generate());
        QByteArray text;
        while (text.size() < Lzw::PieceSize)
            text += "El documento número " + QByteArray::number(text.size() % 977) + " del expediente. ";
        text.truncate(Lzw::PieceSize);
        QTest::newRow("one byte") << QByteArray("x");
        QTest::newRow("a repeated byte (code not yet defined)") << QByteArray(5000, 'a');
        QTest::newRow("text through widening and resets") << text;
        QTest::newRow("random piece") << random;
        QTest::newRow("all byte values") << [] {
            QByteArray b;
            for (int i = 0; i < 256; ++i)
                b.append(char(i));
            return b;
        }();
    }

    void lzwRoundTrips()
    {
        QFETCH(QByteArray, data);
        const QByteArray code = Lzw::encode(data);
        QVERIFY(code.size() <= Lzw::MaxEncoded);
        QByteArray back;
        QVERIFY(Lzw::decode(code.constData(), code.size(), back));
        QCOMPARE(back.size(), data.size());
        QVERIFY(back == data);
    }

    void lzwRefusesDamage()
    {
        const QByteArray code = Lzw::encode(QByteArray(3000, 'z'));
        QByteArray out;
        QVERIFY(!Lzw::decode(code.constData(), code.size() / 2, out));   // no end mark
        QByteArray bad = code;
        bad[2] = char(0xff);
        bad[3] = char(0xff);
        out.clear();
        QVERIFY(!Lzw::decode(bad.constData(), bad.size(), out) || out != QByteArray(3000, 'z'));
    }
};

QTEST_GUILESS_MAIN(TestCipher)
#include "tst_cipher.moc"
