/*
 * Covers picking dates: the calendar dialog, the rules for a date typed in a box, and the small
 * buttons placed beside such a box. The box holds the date as text in dd/MM/yyyy; picking checks
 * that text, runs the dialog and writes the chosen date back. Notices and questions go to a
 * RecordingSink, so no message window stops the run.
 */
#include "support/TestSupport.h"
#include "ui/TFmCalendario.h"
#include "tools/tBotonFecha.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestFmCalendario : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other tests. The month names they expect are English, whatever the
    // machine's language.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    void navigation()
    {
        TFmCalendario d;
        d.setSelectedDate(QDate(2026, 1, 31));
        // 31 January has no counterpart in February, so the day is cut to the last of the month,
        // 28. Going back a year afterwards keeps 28; the 31 is not remembered.
        d.BtnMesSig->click();
        QCOMPARE(d.selectedDate(), QDate(2026, 2, 28));
        d.BtnAnoAnt->click();
        QCOMPARE(d.selectedDate(), QDate(2025, 2, 28));
        d.BtnAnio->click();
        // The dialog is never shown, so isVisible() would be false here; isVisibleTo() asks
        // whether the list would appear along with it.
        QVERIFY(d.lbAnios->isVisibleTo(&d));
        QCOMPARE(d.lbAnios->currentItem()->text(), QStringLiteral("2025"));
        // The years 1900 to 2099 make 200 entries, the same limits the date box rules below keep.
        QCOMPARE(d.lbAnios->count(), 200);
        d.BtnMesAnt->click();   // any navigation closes an open list
        QVERIFY(!d.lbAnios->isVisibleTo(&d));
        d.setSelectedDate(QDate(2099, 12, 31));
        d.BtnAnoSig->click();
        QCOMPARE(d.selectedDate().year(), 2099);   // the grid ends with 2099
        QCOMPARE(TFmCalendario::dateInWords(QDate(2026, 3, 9), false), QStringLiteral("9 March 2026"));
        QCOMPARE(TFmCalendario::dateInWords(QDate(2026, 3, 9), true), QStringLiteral("March 9, 2026"));
        QCOMPARE(d.lbMeses->item(0)->text(), QStringLiteral("January"));
    }

    void dateBoxRules()
    {
        // The second argument lets an empty date pass. A mask with only underscores or blanks
        // between the slashes counts as empty.
        QVERIFY(FechaBox::valid("__/__/____", true, "dd/MM/yyyy"));
        QVERIFY(!FechaBox::valid("  /  /    ", false, "dd/MM/yyyy"));
        QVERIFY(!FechaBox::valid("01/01/1899", true, "dd/MM/yyyy"));
        QVERIFY(FechaBox::valid("31/12/2099", true, "dd/MM/yyyy"));
        RecordingSink sink;
        QLineEdit box("32/13/2020");
        TFmCalendario dialog;
        // pick() blocks while the dialog is open, so the answer is queued beforehand and fires
        // inside the dialog's own event loop.
        QTimer::singleShot(50, &dialog, [&dialog] {
            dialog.setSelectedDate(QDate(2026, 5, 4));
            dialog.BtnAceptar->click();
        });
        QVERIFY(FechaBox::pick(&box, "Fecha del préstamo", true, "dd/MM/yyyy", &dialog));
        QCOMPARE(sink.notices, QStringList{"\"32/13/2020\" is not a valid date"});
        QCOMPARE(box.text(), QStringLiteral("04/05/2026"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Fecha del préstamo"));
        box.setReadOnly(true);
        // A read-only box is refused before the dialog opens. No timer is waiting now, so an open
        // dialog would block the test.
        QVERIFY(!FechaBox::pick(&box, {}, true, "dd/MM/yyyy", &dialog));
    }

    void dateButtonBesideItsBox()
    {
        RecordingSink sink;
        QWidget form;
        auto *box = new QLineEdit(&form);
        box->setGeometry(10, 20, 100, 18);
        tBotonFecha button(box);
        button.place();
        // The button starts 2 pixels after the box, 10+100+2 = 112, and takes its top and its
        // height of 18.
        QCOMPARE(button.geometry(), QRect(112, 20, 24, 18));
        button.updateEnabled();
        QVERIFY(button.isEnabled());
        box->setReadOnly(true);
        button.updateEnabled();
        QVERIFY(!button.isEnabled());
        box->setReadOnly(false);
        button.today();   // an empty box takes today's date without a question
        QCOMPARE(box->text(), QDate::currentDate().toString("dd/MM/yyyy"));
        box->setText("01/01/2001");
        // The sink has no answer prepared, which counts as No.
        button.today();   // a date there: asked first, No keeps it
        QCOMPARE(box->text(), QStringLiteral("01/01/2001"));
        QCOMPARE(sink.questions, QStringList{"Do you want to get today's date?"});
        tBotonCalculadora calc(box);
        calc.place();
        QCOMPARE(calc.toolTip(), QStringLiteral("Open the calculator"));
    }
};

QTEST_MAIN(TestFmCalendario)
#include "tst_fmcalendario.moc"
