// The spreadsheet editor: typing, formulas that follow inserted rows, undo, files.

#include "editors/SheetModel.h"
#include "editors/TFormEditarHojaCalc.h"
#include "editors/SheetView.h"
#include "formats/OptionsRecord.h"
#include "formats/XlsFormula.h"
#include "formats/XlsReader.h"
#include "support/TestSupport.h"

#include <QPrinter>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// Each editor starts as an empty workbook and is driven through its commands and the table model.
// The constructor's number decides about typing: 0 refuses it, while 1 and 2 take it. Rows and
// columns count from 0, so index(3, 0) is A4. A range is given as first row, first column, last
// row, last column.
class TestSheetEditor : public QObject
{
    Q_OBJECT

private slots:
    // One sheet goes through typing, a row insert, undo, saving and reopening. The formula in A4
    // is the witness: its text must follow the inserted row, and its result of 6 must survive the
    // file.
    void typeInsertUndoSave()
    {
        TFormEditarHojaCalc editor(1);
        editor.loadStored(QByteArray());   // unreadable: an empty workbook, and the message
        QTableView *t = editor.currentTable();
        QAbstractItemModel *m = t->model();
        QVERIFY(m->setData(m->index(0, 0), QStringLiteral("1")));
        QVERIFY(m->setData(m->index(1, 0), QStringLiteral("2")));
        QVERIFY(m->setData(m->index(2, 0), QStringLiteral("3")));
        QVERIFY(m->setData(m->index(3, 0), QStringLiteral("=SUM(A1:A3)")));
        QCOMPARE(m->index(3, 0).data().toString(), QStringLiteral("6"));
        // A formula with an unknown function is refused as a whole: setData returns false and no
        // undo step is added, as the count below shows.
        QVERIFY(!m->setData(m->index(4, 0), QStringLiteral("=NOPE(1)")));
        QVERIFY(editor.modified());
        QVERIFY(editor.caption().endsWith(QStringLiteral("(modified)")));
        t->setCurrentIndex(m->index(0, 0));
        QVERIFY(editor.insertOrDelete(true, 3));   // a row above: the formula follows
        // The model is taken from the table again after an insert or an undo, so that the test
        // does not depend on the earlier pointer still being the current one.
        m = editor.currentTable()->model();
        QCOMPARE(m->index(4, 0).data(Qt::EditRole).toString(), QStringLiteral("=SUM(A2:A4)"));
        editor.undo();
        m = editor.currentTable()->model();
        QCOMPARE(m->index(3, 0).data(Qt::EditRole).toString(), QStringLiteral("=SUM(A1:A3)"));
        // Four typed cells and the insert made five steps, and one has been undone.
        QCOMPARE(editor.undoCount(), 4);
        // Each value differs from the one before, so each is a step of its own: 4 + 120 would be
        // 124, but the history keeps at most 100.
        for (int i = 0; i < 120; ++i)
            m->setData(m->index(10, 1), QString::number(i));
        QCOMPARE(editor.undoCount(), 100);
        QVERIFY(m->setData(m->index(5, 0), QStringLiteral("=")));   // a lone "=" is text, not a formula
        QCOMPARE(m->index(5, 0).data().toString(), QStringLiteral("="));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.xls"));
        QVERIFY(editor.saveFile(path));
        QVERIFY(editor.modified());   // the database is not yet updated
        TFormEditarHojaCalc disk(1);
        QVERIFY(disk.openFile(path));
        QVERIFY(!disk.modified());
        // The row insert was undone before saving, so the sum is back in A4.
        QCOMPARE(disk.currentTable()->model()->index(3, 0).data().toString(), QStringLiteral("6"));
        // A file that cannot be read changes nothing.
        QFile bad(dir.filePath(QStringLiteral("bad.xls")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("garbage");
        bad.close();
        QVERIFY(!disk.openFile(bad.fileName()));
        QCOMPARE(disk.currentTable()->model()->index(3, 0).data().toString(), QStringLiteral("6"));
        // The caption still names the last file that opened, in step with the sheet that is still
        // shown.
        QVERIFY(disk.caption().contains(QStringLiteral("[a.xls]")));

        // Opened to view, the same workbook takes no typing.
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        TFormEditarHojaCalc view(0);
        QVERIFY(view.loadStored(saved.readAll()));
        QAbstractItemModel *v = view.currentTable()->model();
        QVERIFY(!v->setData(v->index(0, 0), QStringLiteral("9")));
        QCOMPARE(v->index(0, 0).data().toString(), QStringLiteral("1"));
        QCOMPARE(v->index(3, 0).data().toString(), QStringLiteral("6"));
        QVERIFY(!view.modified());
    }
    // Each command must add exactly one undo step, and undoing them all must leave the sheet as it
    // was typed. Border commands are checked on the neighbouring cells too, because an edge is
    // stored on both sides.
    void formattingIsUndoneStepByStep()
    {
        RecordingSink messages;
        TFormEditarHojaCalc editor(2);
        editor.loadStored(QByteArray());
        QAbstractItemModel *m = editor.currentTable()->model();
        // The numbers run down from 4 to 1, so the ascending sort later has something to move.
        for (int r = 0; r < 4; ++r)
            QVERIFY(m->setData(m->index(r, 0), QString::number(4 - r)));
        QVERIFY(m->setData(m->index(0, 1), QStringLiteral("texto")));
        const int typed = editor.undoCount();
        // Moving through the cells opens no editor, and a cell left as it was is no change.
        QVERIFY(!(editor.currentTable()->editTriggers() & QAbstractItemView::CurrentChanged));
        // A1 already holds 4: the model accepts the value but records no step.
        QVERIFY(m->setData(m->index(0, 0), QStringLiteral("4")));
        QCOMPARE(editor.undoCount(), typed);
        const Xls::Workbook &b = editor.workbook();
        // Formats are kept once per workbook and cells refer to them by index, hence the double
        // lookup. The reference b follows the editor's workbook, so each call sees the state after
        // the latest command.
        const auto format = [&b](int r, int c) { return b.formats.value(b.sheets.at(0).formatAt(r, c)); };

        // This is B2:C3, which has neighbours on all sides, so the facing edges can be checked.
        editor.select(Xls::Range{1, 1, 2, 2});
        editor.borders(11);
        QCOMPARE(editor.undoNames().last(), QStringLiteral("Borders change"));
        QCOMPARE(format(1, 1).left, 5);
        QCOMPARE(format(1, 0).right, 5);   // the neighbour's facing edge
        QCOMPARE(editor.currentTable()->model()->index(1, 1).data(SheetModel::BordersRole).toList().value(0).toInt(), 5);
        editor.borders(0);                 // "no borders" clears both sides of every outer edge
        QCOMPARE(format(1, 1).left, 0);
        QCOMPARE(format(1, 0).right, 0);
        // B1 lies above the range, so its lower edge is the same line as the top of B2.
        QCOMPARE(format(0, 1).bottom, 0);

        editor.select(Xls::Range{0, 0, 3, 1});
        editor.merge(true);
        QCOMPARE(b.sheets.at(0).merges, (QList<Xls::Range>{Xls::Range{0, 0, 3, 1}}));
        // Rows 0 to 3 make a span of 4.
        QCOMPARE(editor.currentTable()->rowSpan(0, 0), 4);
        editor.merge(false);
        QVERIFY(b.sheets.at(0).merges.isEmpty());
        editor.select(Xls::Range{1, 0, 2, 0});
        // The first two flags choose rows and columns, and the last one hides or shows them.
        editor.hideRowsColumns(true, false, true);
        QVERIFY(editor.currentTable()->isRowHidden(1));
        QVERIFY(editor.currentTable()->isRowHidden(2));
        editor.hideRowsColumns(true, false, false);
        QVERIFY(!editor.currentTable()->isRowHidden(1));
        editor.select(Xls::Range{0, 0, 3, 0});
        // The 1 typed in A4 comes up to A1, which also shows that merging and splitting did not
        // lose the covered values.
        editor.sort(true);
        QCOMPARE(editor.currentTable()->model()->index(0, 0).data().toString(), QStringLiteral("1"));
        // Seven steps: borders set, borders cleared, merge, split, hide, show and sort.
        QCOMPARE(editor.undoCount(), typed + 7);

        // Undo back to the typed sheet: no format, merge or order is left over.
        editor.undo(7);
        QCOMPARE(editor.undoCount(), typed);
        QCOMPARE(editor.currentTable()->model()->index(0, 0).data().toString(), QStringLiteral("4"));
        QCOMPARE(format(1, 0).right, 0);
        QCOMPARE(format(1, 1).left, 0);
        editor.redo(2);
        // The four numbers and the text are still the only cells: borders on empty cells such as
        // C3 add a format but no cell.
        QCOMPARE(editor.workbook().sheets.at(0).cells.size(), 5);
        QCOMPARE(editor.workbook().formats.value(editor.workbook().sheets.at(0).formatAt(1, 0)).right, 0);   // borders, then none
    }

    // Follows a formula that refers to another sheet through renaming, moving and deleting that
    // sheet, then checks the print area, the printed file and the switches kept between editors.
    // The messages sink answers the editor's questions from its answers list, so a reply must be
    // put there before the call that asks.
    void sheetsPrintAreaAndSettings()
    {
        RecordingSink messages;
        OptionsRecord options;
        options.setValue(QStringLiteral("chbParamVentanas"), true);
        TFormEditarHojaCalc editor(1);
        editor.setOptions(&options);
        editor.loadStored(QByteArray());
        QAbstractItemModel *m = editor.currentTable()->model();
        QVERIFY(m->setData(m->index(0, 0), QStringLiteral("5")));
        editor.addSheet();
        QCOMPARE(editor.sheets()->count(), 2);
        QCOMPARE(editor.sheets()->currentIndex(), 1);
        m = editor.currentTable()->model();
        // The formula sits on the second sheet and reads the first: 5 * 2 = 10.
        QVERIFY(m->setData(m->index(0, 0), QStringLiteral("=Sheet1!A1*2")));
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("10"));
        QVERIFY(!editor.renameSheet(0, QStringLiteral("Sheet2")));   // taken
        QVERIFY(editor.renameSheet(0, QStringLiteral("Datos")));
        QCOMPARE(editor.sheets()->tabs()->tabText(0), QStringLiteral("Datos"));
        // Renaming rewrites the sheet name inside formulas on other sheets.
        QCOMPARE(editor.currentTable()->model()->index(0, 0).data(Qt::EditRole).toString(), QStringLiteral("=Datos!A1*2"));
        // The second sheet moves to the front, so Datos is now at index 1 and is the one deleted
        // below.
        editor.moveSheet(1, 0);
        QCOMPARE(editor.workbook().sheets.at(0).name, QStringLiteral("Sheet2"));
        QCOMPARE(editor.sheets()->tabs()->tabText(1), QStringLiteral("Datos"));
        QVERIFY(editor.deleteSheet(1));
        // With the sheet it refers to gone, the formula's value becomes a reference error.
        QCOMPARE(editor.workbook().sheets.at(0).cells.value({0, 0}), QVariant::fromValue(Xls::Error{Xls::Error::Ref}));
        QVERIFY(!editor.deleteSheet(0));   // the last one stays
        // A single undo brings the sheet back, so the refused deletion above left no step, and the
        // formula gives 10 again.
        editor.undo();
        QCOMPARE(editor.sheets()->count(), 2);
        QCOMPARE(editor.workbook().sheets.at(0).cells.value({0, 0}), QVariant(10.0));

        // A single cell asks first; Cancel leaves the area as it was.
        editor.select(Xls::Range{0, 0, 3, 2});
        editor.setPrintArea();
        QVERIFY(editor.printAreaSet());
        QCOMPARE(messages.notices.last(), QStringLiteral("Only the selected print area will be shown in the reports."));
        editor.select(Xls::Range{1, 1, 1, 1});
        // The answer false stands for Cancel.
        messages.answers = {false};
        editor.setPrintArea();
        QVERIFY(messages.questions.last().startsWith(QStringLiteral("You've selected a single cell for print area.")));
        QCOMPARE(editor.workbook().sheets.at(0).printArea, (Xls::Range{0, 0, 3, 2}));
        editor.clearPrintArea();
        QVERIFY(!editor.printAreaSet());
        QVERIFY(!editor.workbook().sheets.at(0).hasPrintArea);

        // The print renders the pages Xls::paginate cuts.
        QTemporaryDir dir;
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("hoja.pdf")));
        editor.printTo(&printer);
        QVERIFY(QFileInfo(printer.outputFileName()).size() > 500);
        QCOMPARE(editor.reportTitle(), QStringLiteral("DB Spreadsheet"));

        // The switches go to the options on close and come back in the next editor.
        editor.setSwitch(TFormEditarHojaCalc::ShowGrid, false);
        editor.setSwitch(TFormEditarHojaCalc::ShowFormulas, true);
        QVERIFY(!editor.currentTable()->showGrid());
        // With formulas shown, the display text is the formula itself instead of its result.
        QCOMPARE(editor.currentTable()->model()->index(0, 0).data().toString(), QStringLiteral("Datos!A1*2").prepend(QLatin1Char('=')));
        editor.show();
        messages.answers = {true};   // discard
        editor.close();
        QCOMPARE(options.byte(10415), 255);
        TFormEditarHojaCalc next(1);
        next.setOptions(&options);
        next.show();
        QVERIFY(!next.switchOn(TFormEditarHojaCalc::ShowGrid));
        QVERIFY(next.switchOn(TFormEditarHojaCalc::ShowFormulas));
        // This switch was not touched in the first editor and is on.
        QVERIFY(next.switchOn(TFormEditarHojaCalc::AutomaticCalculation));
        next.setSwitch(TFormEditarHojaCalc::AutomaticCalculation, false);
        m = next.currentTable()->model();
        m->setData(m->index(0, 0), QStringLiteral("2"));
        m->setData(m->index(1, 0), QStringLiteral("=A1*3"));
        m->setData(m->index(0, 0), QStringLiteral("4"));
        // The formula was entered while calculation was off, so it holds 0, neither 2 * 3 nor 4 *
        // 3.
        QCOMPARE(next.workbook().sheets.at(0).cells.value({1, 0}), QVariant(0.0));   // not recalculated yet
        next.setSwitch(TFormEditarHojaCalc::AutomaticCalculation, true);
        // Turning calculation on works out the waiting formulas at once: 4 * 3 = 12.
        QCOMPARE(next.workbook().sheets.at(0).cells.value({1, 0}), QVariant(12.0));
        messages.answers = {true};
        next.close();
    }
};

QTEST_MAIN(TestSheetEditor)
#include "tst_sheeteditor.moc"
