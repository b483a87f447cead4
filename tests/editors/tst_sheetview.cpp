// The read-only sheet view of the information panel over the shared sparse sheet model.

#include "editors/SheetModel.h"
#include "editors/SheetView.h"
#include "formats/XlsFormat.h"
#include "formats/XlsWriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

namespace {

// Resident memory of this process in KB. The second field of statm counts pages, taken here as 4
// KB each, so 25600 pages give 102400. Where the file cannot be read the result is 0, and the
// memory check then passes without measuring.
qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4 : 0;
}

} // namespace

// Workbooks are built in memory, written with Xls::write and handed to the view as bytes, so every
// test passes through the file format as well as the view.
class TestSheetView : public QObject
{
    Q_OBJECT

private slots:
    void farCellAndDamagedFile()
    {
        Xls::Workbook book = Xls::Workbook::blank(QStringLiteral("Hoja1"));
        book.sheets[0].cells.insert({65535, 255}, 1.0 / 3);
        // The cell was put straight into the map, so the used area is widened separately to reach
        // it.
        book.sheets[0].extendTo(65535, 255);
        const QByteArray file = Xls::write(book);
        SheetView view;
        view.resize(600, 400);
        view.show();
        // Taken after the window is shown, so the cost of opening it is not counted against the
        // sheet.
        const qint64 before = residentKb();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(view.showBook(file));
        // Lets the pending layout and painting run inside the measured time.
        QCoreApplication::processEvents();
        // The one cell at IV65536 is shown without a table of every row and column behind it.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // 65536 x 256 is 16777216 cells, so the 40 MB limit allows about 2.5 bytes a cell: a full
        // table would exceed it.
        QVERIFY2(residentKb() - before < 40 * 1024, qPrintable(QString::number(residentKb() - before)));
        QCOMPARE(view.count(), 1);
        QCOMPARE(view.sheetModel(0)->rowCount(), 65536);
        QCOMPARE(view.sheetModel(0)->columnCount(), 256);
        QCOMPARE(view.cellText(0, 65535, 255), QLocale().toString(1.0 / 3, 'g', 15));

        // The same file with the cell's column changed to 65535: refused, nothing shown, no crash.
        QByteArray damaged = file;
        const qsizetype at = damaged.indexOf(QByteArray::fromHex("03020e00ffffff00"));
        // Without a match the writes below would land on unrelated bytes, and the refusal would
        // prove nothing about the column.
        QVERIFY(at >= 0);
        // The searched bytes end with row 65535 and column 255, low byte first, so the column lies
        // at offsets 6 and 7.
        damaged[at + 6] = char(0xFF);
        damaged[at + 7] = char(0xFF);
        QVERIFY(!view.showBook(damaged));
        // The sheet shown before is gone too: a failed load does not leave the old one standing.
        QCOMPARE(view.count(), 0);
    }

    void layoutOfTheSheet()
    {
        Xls::Workbook book = Xls::Workbook::blank(QStringLiteral("Uno"));
        Xls::Sheet &s = book.sheets[0];
        s.cells.insert({0, 0}, QStringLiteral("título"));
        s.cells.insert({1, 1}, 2.0);
        s.merges << Xls::Range{0, 0, 0, 2};
        s.columns.insert(3, Xls::ColumnInfo{-1, 15, true});
        s.rows.insert(2, Xls::RowInfo{-1, true});
        s.cells.insert({3, 3}, 4.0);   // the hidden row and column lie inside the used area
        s.showGrid = false;
        s.extendTo(3, 3);
        SheetView view;
        QVERIFY(view.showBook(Xls::write(book)));
        QTableView *table = view.sheetTable(0);
        // The merge covers columns 0 to 2, hence a span of 3.
        QCOMPARE(table->columnSpan(0, 0), 3);
        QVERIFY(table->isColumnHidden(3));
        QVERIFY(table->isRowHidden(2));
        QVERIFY(!table->showGrid());
        QCOMPARE(view.cellText(0, 1, 1), QStringLiteral("2"));
        // Columns 0 to 25 are A to Z and 26 is AA, so 27 is AB, although the used area ends at
        // column 3.
        QCOMPARE(table->model()->headerData(27, Qt::Horizontal).toString(), QStringLiteral("AB"));
    }
    // Checks number formats as shown text, then scrolls a sheet with frozen headers. Its 200 rows
    // in a window 300 pixels high leave room to scroll to 50.
    void frozenHeadersAndNumberFormats()
    {
        Xls::Workbook book = Xls::Workbook::blank(QStringLiteral("Uno"));
        Xls::Sheet &s = book.sheets[0];
        for (int r = 0; r < 200; ++r)
            s.cells.insert({r, 0}, double(r));
        const QList<std::pair<QString, QString>> shown = {
            {QStringLiteral("#,##0.00"), QLocale().toString(1234.5, 'f', 2)},
            {QStringLiteral("0.00%"), QStringLiteral("25.00%")},
            {QStringLiteral("0.000"), QStringLiteral("1234.500")},
            {QStringLiteral("0.00E+00"), QStringLiteral("1.23E+03")},
        };
        for (int i = 0; i < shown.size(); ++i) {
            Xls::CellFormat f;
            // The format text is first given an index in the workbook, then formatWith turns the
            // whole cell format into the index that the sheet stores.
            f.numberFormat = Xls::numberFormatIndex(book, shown.at(i).first);
            s.formats.insert({i, 1}, book.formatWith(f));
            // Row 1 has the percent format and shows 0.25 as 25.00%; the other rows share 1234.5.
            s.cells.insert({i, 1}, i == 1 ? 0.25 : 1234.5);
        }
        s.frozenRows = 1;
        s.frozenColumns = 1;
        s.extendTo(199, 1);
        SheetView view;
        view.resize(500, 300);
        QVERIFY(view.showBook(Xls::write(book)));
        view.show();
        // A scroll bar limits its value to its range, which depends on the window having been laid
        // out.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(view.cellText(0, i, 1), shown.at(i).second);
        QTableView *table = view.sheetTable(0);
        // The panes are table views placed directly inside the main one; searching deeper could
        // count views nested in them.
        const QList<QTableView *> panes = table->findChildren<QTableView *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(panes.size(), 3);   // the top rows, the left columns and their corner
        table->verticalScrollBar()->setValue(50);
        QCoreApplication::processEvents();
        int following = 0, still = 0;
        for (QTableView *pane : panes) {
            if (pane->verticalScrollBar()->value() == 50)
                ++following;
            else if (pane->verticalScrollBar()->value() == 0)
                ++still;
        }
        QCOMPARE(following, 1);   // the left columns scroll with the sheet
        QCOMPARE(still, 2);       // the top rows and the corner stay
    }
};

QTEST_MAIN(TestSheetView)
#include "tst_sheetview.moc"
