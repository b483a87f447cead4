/*
 * Checks the rules of access tokens: which passwords give one, how a token is written into a block
 * of bytes and read back, and how a token held in memory goes before the stored one. Each test
 * builds its own records, so they share nothing and can run in any order.
 */
#include "formats/Cipher.h"
#include "formats/Keys.h"
#include "protection/AccessToken.h"

#include <QtTest>

class TestAccessToken : public QObject
{
    Q_OBJECT

private slots:
    void tokens()
    {
        QCOMPARE(AccessToken::tokenOf("abcd").size(), 4);
        QVERIFY(AccessToken::tokenOf("abc").isEmpty());
        QVERIFY(AccessToken::tokenOf(QString(16, 'a')).isEmpty());
        QCOMPARE(AccessToken::tokenOf(QString(15, 'a')).size(), 15);              // the longest
        QCOMPARE(AccessToken::tokenOf(QStringLiteral("Contraseña")).size(), 10);  // Western letters are one byte
        QVERIFY(AccessToken::matches(QStringLiteral("Contraseña"), AccessToken::tokenOf(QStringLiteral("Contraseña"))));
        QCOMPARE(AccessToken::tokenOf("Clave"), Cipher::Encripta("Clave", Keys::programKey()));
        QVERIFY(AccessToken::tokenOf("Clave") != AccessToken::tokenOf("clave"));
        QVERIFY(AccessToken::matches("Clave", AccessToken::tokenOf("Clave")));
        QVERIFY(!AccessToken::matches("clave", AccessToken::tokenOf("Clave")));
        // No password and a short one never match a missing token.
        QVERIFY(!AccessToken::matches(QString(), QByteArray()));
        QVERIFY(!AccessToken::matches(QStringLiteral("abc"), QByteArray()));
    }

    void storedForm()
    {
        // Fifteen characters, the longest password that gives a token, so the field is tried at
        // its fullest.
        const QByteArray token = AccessToken::tokenOf("Contraseña15car");
        QByteArray first(11180, '\0');
        AccessToken::store(first, token);
        QCOMPARE(first.size(), 11180);
        QCOMPARE(int(first.at(34)), 1);
        QCOMPARE(int(uchar(first.at(35))), 50);
        QCOMPARE(AccessToken::read(first), token);
        // This byte says how far in the token lies: at 2 it starts at byte 44, right behind its
        // length; at 18 it starts at 60 and fifteen bytes end at 74, still inside the field that
        // ends at 85.
        const int r = uchar(first.at(42));
        QVERIFY(r >= 2 && r <= 18);
        QCOMPARE(int(first.at(43)), token.size());
        QCOMPARE(first.mid(35 + r + 7, token.size()), token);
        // The same password stored again gives the same token in a different field, sooner or later.
        bool differs = false;
        // One repeat could match the first field by chance, so up to twenty are made and the loop
        // stops at the first that differs.
        for (int i = 0; i < 20 && !differs; ++i) {
            QByteArray again(11180, '\0');
            AccessToken::store(again, token);
            QCOMPARE(AccessToken::read(again), token);
            differs = again.mid(35, 51) != first.mid(35, 51);
        }
        QVERIFY(differs);

        AccessToken::clear(first);
        QCOMPARE(int(first.at(34)), 0);
        QVERIFY(AccessToken::read(first).isEmpty());
        const QByteArray filler = Cipher::Desencripta(first.mid(36, 50), Keys::programKey());
        QCOMPARE(filler, QByteArray(50, filler.at(0)));
    }

    void heldToken()
    {
        const QByteArray token = AccessToken::tokenOf("Secreta");
        QByteArray record(100, '\0');
        AccessToken::Held held;
        QVERIFY(held.current(record).isEmpty());
        AccessToken::store(record, AccessToken::tokenOf("Otra clave"));
        QCOMPARE(held.current(record), AccessToken::tokenOf("Otra clave"));
        held.keep(token);
        QVERIFY(held.isHeld());
        QCOMPARE(held.current(record), token);
        // Forgetting drops the held token alone; the record was not touched by keep(), so its own
        // token shows again.
        held.forget();
        QCOMPARE(held.current(record), AccessToken::tokenOf("Otra clave"));
    }
};

QTEST_GUILESS_MAIN(TestAccessToken)
#include "tst_accesstoken.moc"
