/*
 * Drives the calculator dialog through button clicks and simulated keys, then reads its displays,
 * button states and result. Each test builds its own dialog, so no sum or memory carries over. The
 * constructor's flag decides whether a result can be sent.
 */
#include "tools/TFmCalculadora.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

class TestFmCalculadora : public QObject
{
    Q_OBJECT

private slots:
    void buttonsAndKeys()
    {
        TFmCalculadora w(true);
        w.calc = Calculadora(QLocale::c());
        for (const char *b : {"Btn8", "BtnSumar", "Btn2", "BtnIgual"})
            w.button(b)->click();
        QCOMPARE(w.PnlDisplay->text(), QStringLiteral("10"));
        QVERIFY(w.BtnEnviar->isEnabled());
        QCOMPARE(w.result(), 10.0);
        // The sum goes on from the 10 on display, so Enter gives 10 x 3 = 30.
        QTest::keyClicks(&w, "*3");
        QCOMPARE(w.PnlOperacion->text(), QStringLiteral("x"));
        QTest::keyClick(&w, Qt::Key_Return);   // a sign waits: Enter is "="
        QCOMPARE(w.PnlDisplay->text(), QStringLiteral("30"));
        QTest::keyClicks(&w, "q");             // swallowed
        QCOMPARE(w.PnlDisplay->text(), QStringLiteral("30"));
        QVERIFY(!w.button("BtnConvMonedaPropia")->isEnabled());
        QCOMPARE(w.button("BtnConvMonedaDivisa")->toolTip(), QStringLiteral("Convert to foreign currency"));
        w.button("BtnMS")->click();
        QCOMPARE(w.PnlMemoria->text(), QStringLiteral("M"));
    }

    void freeModeCannotSend()
    {
        TFmCalculadora w(false);
        // A number is entered first, so an empty entry cannot be why sending is disabled.
        w.button("Btn5")->click();
        QVERIFY(!w.BtnEnviar->isEnabled());
    }

    // Shown as the main window shows it, the keys reach the calculator wherever the focus is:
    // Enter works the sum out and the calculator stays open.
    void enterWorksTheSumOut()
    {
        TFmCalculadora w(false);
        // The C locale makes the typed "." in 12.5 the decimal sign whatever the machine's
        // settings.
        w.calc = Calculadora(QLocale::c());
        w.setModal(false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Looked up again for each use because focus may move between keys; the dialog itself
        // stands in when nothing has focus.
        const auto target = [&w]() -> QWidget * { return w.focusWidget() ? w.focusWidget() : &w; };
        QTest::keyClicks(target(), "12.5*2");
        QTest::keyClick(target(), Qt::Key_Return);
        QVERIFY(w.isVisible());
        QCOMPARE(w.PnlDisplay->text(), QStringLiteral("25"));
    }
};

QTEST_MAIN(TestFmCalculadora)
#include "tst_fmcalculadora.moc"
