/*
 * Drives the calculator engine without a window: keys go in one character at a time through
 * typed(), and the tests read back the display, the memory M, the constant K, the pending
 * operation and the hint texts. Each test builds its own calculator, so state is carried only
 * between the steps inside one test, and the order of those steps matters. Failures such as a
 * division by zero come back as notices in a RecordingSink rather than as return values.
 */
#include "support/TestSupport.h"
#include "tools/Calculadora.h"

#include <QtTest>

class TestCalculadora : public QObject
{
    Q_OBJECT

    static void type(Calculadora &c, const QString &keys)
    {
        // The results of typed() are dropped here, so a refused key shows up only as a display
        // that differs from the expected one.
        for (const QChar k : keys)
            c.typed(k);
    }

private slots:
    // Qt runs this before sequences() and then calls that once per row. The column names and types
    // must match its QFETCH lines.
    void sequences_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("display");
        QTest::newRow("add") << "8+2=" << "10";
        // There is no precedence: 8+2 is worked out when * arrives, and 10*3 gives 30.
        QTest::newRow("left to right") << "8+2*3=" << "30";
        // The percent key takes the second number as the rate: 200 * 15 / 100 = 30.
        QTest::newRow("percent") << "200%15=" << "30";
        QTest::newRow("chained shows the running result") << "8+2*" << "10";
        QTest::newRow("operation replaced before the next number") << "9+-4=" << "5";
        // The * already turned 8+2 into 10, and the - only replaces the waiting sign, so the sum
        // is 10-3 = 7.
        QTest::newRow("operation replaced after a pending one") << "8+2*-3=" << "7";
        QTest::newRow("decimals") << "1.5*4=" << "6";
        QTest::newRow("point starts a number") << ".5+.25=" << "0.75";
        QTest::newRow("divide") << "7/2=" << "3.5";
        // A space is the sign key: 5 becomes -5, and -5+2 = -3.
        QTest::newRow("sign") << "5 +2=" << "-3";
        QTest::newRow("twenty-three characters at most") << "123456789012345678901234567" << "12345678901234567890123";
        // The second point is ignored while the digits after it still count, hence 1.25.
        QTest::newRow("one decimal point a number") << "1.2.5=" << "1.25";
        QTest::newRow("equals while a chained sign waits") << "8+2*=" << "10";
        // The minus sign would be a 24th character, so the key has no effect.
        QTest::newRow("no sign on a full display") << "12345678901234567890123 " << "12345678901234567890123";
    }

    void sequences()
    {
        QFETCH(QString, keys);
        QFETCH(QString, display);
        Calculadora c(QLocale::c());
        type(c, keys);
        QCOMPARE(c.display, display);
    }

    void divisionByZeroKeepsRegisters()
    {
        // The sink collects notices from its creation on; nobody hands it to the calculator, so it
        // has to exist before the calls that report.
        RecordingSink sink;
        Calculadora c(QLocale::c());
        type(c, "4");
        c.memoryStore();
        // Storing ends the number being typed: 3 starts a new one instead of making 43, as K shows
        // below.
        type(c, "3");
        c.constantStore();
        type(c, "0");
        c.inverse();
        QCOMPARE(sink.notices, QStringList{"Division by zero"});
        QVERIFY(c.display.isEmpty());
        QCOMPARE(c.M, 4.0);
        QCOMPARE(c.K, 3.0);
        QCOMPARE(c.memoria, QStringLiteral("M"));
        type(c, "6/0=");
        QCOMPARE(sink.notices.size(), 2);
        QCOMPARE(c.op, Calculadora::None);
        // Zero by zero is reported like any other division by zero and never reaches the display
        // as a not-a-number value.
        type(c, "0/0=");
        QCOMPARE(sink.notices.size(), 3);
    }

    void memoryAndConstant()
    {
        RecordingSink sink;
        Calculadora c(QLocale::c());
        type(c, "4");
        c.memoryStore();
        QCOMPARE(c.memoriaHint, QStringLiteral("4|The value of the memory is 4"));
        type(c, "2");
        // The display is divided by the memory, not the other way round: 2 / 4 = 0.5 goes into M.
        c.memoryDivide();
        QCOMPARE(c.M, 0.5);
        type(c, "10");
        c.memoryAdd();
        QCOMPARE(c.M, 10.5);
        c.clearAll();
        QCOMPARE(c.M, 10.5);   // "CA" keeps the memory
        c.memoryRecall();
        QCOMPARE(c.display, QStringLiteral("10.5"));
        c.memoryClear();
        QVERIFY(c.memoria.isEmpty());
        QCOMPARE(c.memoriaHint, QStringLiteral("Empty|The calculator memory is empty"));
        c.memoryDivide();   // M is 0 now
        QCOMPARE(sink.notices, QStringList{"Division by zero"});

        type(c, "5");
        c.constantStore();
        type(c, "7");
        c.constantApply(Calculadora::Multiply);
        QCOMPARE(c.display, QStringLiteral("35"));
        // The constant stays the second operand and the last result the first: 7*5 = 35, then 35-5
        // = 30.
        c.constantApply(Calculadora::Subtract);
        QCOMPARE(c.display, QStringLiteral("30"));
    }

    void inverseRootAndEditing()
    {
        Calculadora c(QLocale::c());
        type(c, "4");
        c.inverse();
        QCOMPARE(c.display, QStringLiteral("0.25"));
        QCOMPARE(c.operacion, QStringLiteral("1/x"));
        // A result on the display is replaced by the next digit, so this is 9 and not 0.259.
        type(c, "9");
        c.squareRoot();
        QCOMPARE(c.display, QStringLiteral("3"));
        type(c, "8+16");
        c.squareRoot();   // the second number
        QCOMPARE(c.display, QStringLiteral("4"));
        type(c, "=");
        QCOMPARE(c.display, QStringLiteral("12"));
        c.clearAll();
        type(c, "123");
        c.backspace();
        QCOMPARE(c.display, QStringLiteral("12"));
        // The sign key makes -12; the two backspaces then take the 2 and the 1.
        type(c, " ");
        c.backspace();
        c.backspace();
        QVERIFY(c.display.isEmpty());   // a lone minus sign does not stay
        type(c, "7+");
        c.clear();        // no number yet: the operation goes, 7 comes back
        QCOMPARE(c.display, QStringLiteral("7"));
        QCOMPARE(c.op, Calculadora::None);
        QVERIFY(!c.typed(QLatin1Char('a')));
    }

    void currencyAndLocale()
    {
        RecordingSink sink;
        Calculadora c(QLocale(QLocale::Spanish, QLocale::Spain));
        // Keys use the point in any case; only the display follows the locale and shows a comma.
        type(c, "1.5*2=");
        QCOMPARE(c.display, QStringLiteral("3"));
        type(c, ".5");
        QCOMPARE(c.display, QStringLiteral("0,5"));
        Calculadora::Currency none;
        c.toForeign(none);   // no currency: nothing happens
        QCOMPARE(c.display, QStringLiteral("0,5"));
        Calculadora::Currency eur{"euro", "dólar", "€", "$", 2.0};
        c.clearAll();
        type(c, "10");
        // To the foreign currency multiplies by the rate, 10 * 2 = 20; toOwn() divides by it,
        // which is why a rate of 0 is reported below.
        c.toForeign(eur);
        QCOMPARE(c.display, QStringLiteral("20"));
        QCOMPARE(c.operacion, QStringLiteral("€"));
        eur.rate = 0;
        c.clearAll();
        type(c, "3");
        c.toOwn(eur);
        QCOMPARE(sink.notices, QStringList{"Division by zero"});
    }
};

QTEST_GUILESS_MAIN(TestCalculadora)
#include "tst_calculadora.moc"
