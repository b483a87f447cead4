/*
 * Exercises the cipher, the key derivation and the LZW coder directly on byte arrays, with no
 * files involved. The cipher tests build up in layers: known block results, then the byte-wise
 * feedback mode rebuilt from single blocks, then round trips and refused key sizes. The LZW tests
 * compare encoder output with fixed bytes or a fixed hash, decode it again, and feed the decoder
 * hand-built streams it must accept or refuse. Slots ending in _data fill the table whose rows Qt
 * Test passes to the slot of the same name. The key constants are shared state, so the test that
 * overrides them also restores them.
 */
#include "formats/Cipher.h"
#include "formats/Keys.h"
#include "formats/Lzw.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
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
        // The register starts as the encryption of sixteen FF bytes, so the first key stream byte
        // depends on the key alone and not on the data.
        const QByteArray iv = Cipher::twofishBlock(padded, QByteArray(16, '\xff'));
        const QByteArray first = Cipher::twofishBlock(padded, iv);
        const QByteArray out = Cipher::Encripta(QByteArray("XY"), key);
        // XOR promotes its operands to int; the casts bring both sides back to one type in the
        // range 0 to 255.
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
        // The content differs on every run, which is fine here because nothing is compared with a
        // stored result.
        QByteArray data(size, Qt::Uninitialized);
        for (char &c : data)
            c = char(QRandomGenerator::global()->generate());
        const QByteArray key(keySize, 'k');
        const QByteArray enc = Cipher::EncriptaBuffer(data, key);
        QCOMPARE(enc.size(), size);
        QCOMPARE(Cipher::EncriptaBuffer(data, key), enc);   // every call starts afresh
        QCOMPARE(Cipher::DesencriptaBuffer(enc, key), data);
        // Empty input encrypts to itself, so the inequality needs at least one byte. The one-byte
        // row is not left to chance: its cipher byte is the input XOR a byte fixed by the key, so
        // it differs either for every input or for none.
        if (size > 0)
            QVERIFY(enc != data);
    }

    // With the sizes 2, 14 and 16 that roundTrips accepts, these rows pin both ends of the range:
    // 2 is the shortest key taken and 16 the longest.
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
        // One notice per call is expected, so both directions must check the key for themselves.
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
        // Restoring the defaults does two jobs: it shows that the key follows the constants and
        // nothing else, and it leaves the shared constants as the other tests expect them.
        Keys::overrideConstants(Keys::defaults());
        QCOMPARE(Keys::programKey(), before);
    }

    void lzwBitStream()
    {
        // Escape, reset, "A", escape, end and two zero codes, nine bits each, low bits first.
        QCOMPARE(Lzw::encode(QByteArray("A")).toHex(), QByteArray("00050401380000"));
        // 300 bytes whose pairs are new until the 257th: the dictionary passes code 511, so
        // escape and widen follow and the codes after them are ten bits wide.
        QByteArray steps;
        // 37 is odd, so i * 37 % 256 runs through all 256 byte values before it repeats. That is
        // why no pair comes back earlier.
        for (int i = 0; i < 300; ++i)
            steps.append(char(i * 37 % 256));
        const QByteArray expected = QByteArray::fromHex(
            "00050028a1e40da55cde06a06822e712af70065640a9a3e917b9042ea6e0e924ec1c831856f6802aa6ee018d2c7e46216b27e106"
            "9740a696c1aba0e30ba154cee661e821e610ab68f6360029a3e815b57c1e86a06924eb1abf1046d640aaa5ed1f89246e26e1ea26"
            "e00493389676812ba0e2099d4cbec6216821e50ea760e616c0a8a2e713b1740e6660e923ea18bb0836b6002aa5ec1d851c5e06a1"
            "6a26ef028f30865641aba7e1079944aea6e1eb20e40ca358d6f68128a2e611ad6cfe46206923e916b7002696c0a9a4eb1b81144e"
            "e660ea25ee008b287636012ba7e005953c9e86a16b20e30a9f50c6d641a8a1e50fa964ee26e0e822e814b37816768029a4ea19bd"
            "0c3ec6206a25ed1e87206616c1aaa6ef0391348e6661eb27e2089b48b60006d826a0810a3a28a1851a7a28a2892aba28a38d3afa"
            "28a4914a3a29a595001a000000");
        QCOMPARE(Lzw::encode(steps).toHex(), expected.toHex());
        QByteArray back;
        QVERIFY(Lzw::decode(expected.constData(), expected.size(), back));
        QVERIFY(back == steps);
    }

    void lzwThroughEveryWidthAndReset()
    {
        // Random bytes make a new code of nearly every byte: 9 to 12 bits, then a reset, twice.
        QByteArray data(9000, Qt::Uninitialized);
        // The fixed seed yields the same 9000 bytes on every run, which lets the encoded stream be
        // pinned by its hash.
        QRandomGenerator rng(12);
        for (char &c : data)
            c = char(rng.generate());
        const QByteArray code = Lzw::encode(data);
        QCOMPARE(QCryptographicHash::hash(code, QCryptographicHash::Sha256).toHex(), QByteArray("0fdf02a7ba1b3d43e1f002076314c0780eacd95b22514b7ba71f3c9ada4ac4d2"));
        // Decoding appends to the output and must not clear it, so the text already there has to
        // survive in front of the data.
        QByteArray back("kept");
        QVERIFY(Lzw::decode(code.constData(), code.size(), back));
        QVERIFY(back == "kept" + data);
    }

    void lzwRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("data");
        QByteArray random(Lzw::PieceSize, Qt::Uninitialized);
        QRandomGenerator rng(7);
        for (char &c : random)
            c = char(rng.generate());
        QByteArray text;
        // The changing number keeps the sentences from being identical. The loop overshoots, and
        // the truncation afterwards brings the text to exactly one full piece.
        while (text.size() < Lzw::PieceSize)
            text += "El documento número " + QByteArray::number(text.size() % 977) + " del expediente. ";
        text.truncate(Lzw::PieceSize);
        QTest::newRow("one byte") << QByteArray("x");
        QTest::newRow("a repeated byte (code not yet defined)") << QByteArray(5000, 'a');
        QTest::newRow("text through widening and resets") << text;
        QTest::newRow("random piece") << random;
        QTest::newRow("two letters at random (long runs, codes used as they are defined)") << [] {
            QByteArray b(Lzw::PieceSize, Qt::Uninitialized);
            QRandomGenerator letters(3);
            for (char &c : b)
                c = letters.bounded(2) ? 'a' : 'b';
            return b;
        }();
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
        // MaxEncoded is an upper bound for the code of one piece. The random row is the hard case,
        // as such data gains almost nothing from a dictionary and its codes are wider than a byte.
        QVERIFY(code.size() <= Lzw::MaxEncoded);
        QByteArray back;
        QVERIFY(Lzw::decode(code.constData(), code.size(), back));
        QCOMPARE(back.size(), data.size());
        QVERIFY(back == data);
    }

    // Nine-bit codes, least significant bit first, as a stream to decode.
    static QByteArray nineBitCodes(const QList<int> &codes)
    {
        // Each code must be below 512, or its upper bits would run into the next one. Qt Test runs
        // only slots without parameters that return void, so this helper is not taken for a test.
        QByteArray out;
        quint32 acc = 0;
        int bits = 0;
        for (int code : codes) {
            acc |= quint32(code) << bits;
            bits += 9;
            // Fewer than eight bits remain after this loop. For 256 then 2: the first code emits
            // 00 and leaves a single 1 bit, then 2 shifted up by one joins it and emits 05.
            for (; bits >= 8; bits -= 8, acc >>= 8)
                out.append(char(acc & 0xff));
        }
        // The last partial byte goes out with zeros in its upper bits.
        if (bits > 0)
            out.append(char(acc & 0xff));
        return out;
    }

    void lzwRefusesDamage_data()
    {
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QByteArray>("decoded");   // empty: the stream must be refused
        // escape 256, then 1 widen, 2 reset, 3 end
        QTest::newRow("sound: a b, then the pair's code") << QList<int>{256, 2, 'a', 'b', 257, 256, 3, 0} << QByteArray("abab");
        // After a reset the first new code is 257. It arrives here before the decoder has finished
        // defining it, so it must mean the previous string plus its own first byte: "a" followed
        // by "aa".
        QTest::newRow("sound: the code being defined") << QList<int>{256, 2, 'a', 257, 256, 3, 0} << QByteArray("aaa");
        QTest::newRow("unknown control code") << QList<int>{256, 2, 'a', 256, 4, 256, 3, 0} << QByteArray();
        // After a single literal only 257 can be under construction, so 258 refers to nothing.
        QTest::newRow("code beyond the next free one") << QList<int>{256, 2, 'a', 258, 256, 3, 0} << QByteArray();
        // A reset empties the dictionary, and with no previous string there is nothing from which
        // 257 could be built.
        QTest::newRow("dictionary code first after a reset") << QList<int>{256, 2, 257, 256, 3, 0} << QByteArray();
        QTest::newRow("no end mark") << QList<int>{256, 2, 'a', 'b'} << QByteArray();
    }

    void lzwRefusesDamage()
    {
        QFETCH(QList<int>, codes);
        QFETCH(QByteArray, decoded);
        const QByteArray stream = nineBitCodes(codes);
        QByteArray out;
        // The expected return value comes from the row: an empty expected text stands for refusal,
        // so no sound row may decode to nothing.
        QCOMPARE(Lzw::decode(stream.constData(), stream.size(), out), !decoded.isEmpty());
        if (!decoded.isEmpty())
            QCOMPARE(out, decoded);
    }

    void lzwRefusesLongOutputAndWideCodes()
    {
        const QByteArray code = Lzw::encode(QByteArray(3000, 'z'));
        QByteArray out;
        QVERIFY(!Lzw::decode(code.constData(), code.size() / 2, out));   // cut: no end mark
        out.clear();
        // The last argument caps the output. Refusing 2999 and accepting 3000 shows that the limit
        // is inclusive.
        QVERIFY(!Lzw::decode(code.constData(), code.size(), out, 2999)); // more than the piece may hold
        out.clear();
        QVERIFY(Lzw::decode(code.constData(), code.size(), out, 3000));
        QCOMPARE(out, QByteArray(3000, 'z'));
        // Widening past twelve bits: 9 -> 10 -> 11 -> 12 -> refused.
        QByteArray wide;
        quint64 acc = 0;
        int bits = 0;
        // Escape and widen are both written at the old width, and the codes after them at the new
        // one. The fourth widening would lead to 13 bits; a literal and an end mark follow, so the
        // stream does not simply stop at that point.
        for (const auto &[value, width] : std::initializer_list<std::pair<int, int>>{{256, 9}, {1, 9}, {256, 10}, {1, 10}, {256, 11}, {1, 11}, {256, 12}, {1, 12},
                                           {'a', 13}, {256, 13}, {3, 13}, {0, 13}}) {
            acc |= quint64(value) << bits;
            bits += width;
            for (; bits >= 8; bits -= 8, acc >>= 8)
                wide.append(char(acc & 0xff));
        }
        // The widths add up to 136 bits, exactly 17 bytes, so this appends one extra zero byte.
        wide.append(char(acc & 0xff));
        out.clear();
        QVERIFY(!Lzw::decode(wide.constData(), wide.size(), out));
    }
};

QTEST_GUILESS_MAIN(TestCipher)
#include "tst_cipher.moc"
