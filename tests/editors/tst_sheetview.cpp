// The read-only sheet view of the information panel over the shared sparse sheet model.

#include "editors/SheetModel.h"
#include "editors/SheetView.h"
#include "formats/XlsWriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QtTest>

namespace {

qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4 : 0;
}

} // namespace

class TestSheetView : public QObject
{
    Q_OBJECT

private slots:
    void farCellAndDamagedFile()
    {
        Xls::Workbook book = Xls::Workbook::blank(QStringLiteral("Hoja1"));
        book.sheets[0].cells.insert({65535, 255}, 1.0 / 3);
        book.sheets[0].extendTo(65535, 255);
        const QByteArray file = Xls::write(book);
        SheetView view;
        view.resize(600, 400);
        view.show();
        const qint64 before = residentKb();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(view.showBook(file));
        QCoreApplication::processEvents();
        // The one cell at IV65536 is shown without a table of every row and column behind it.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(residentKb() - before < 40 * 1024, qPrintable(QString::number(residentKb() - before)));
        QCOMPARE(view.count(), 1);
        QCOMPARE(view.sheetModel(0)->rowCount(), 65536);
        QCOMPARE(view.sheetModel(0)->columnCount(), 256);
        QCOMPARE(view.cellText(0, 65535, 255), QLocale().toString(1.0 / 3, 'g', 15));

        // The same file with the cell's column changed to 65535: refused, nothing shown, no crash.
        QByteArray damaged = file;
        const qsizetype at = damaged.indexOf(QByteArray::fromHex("03020e00ffffff00"));
        QVERIFY(at >= 0);
        damaged[at + 6] = char(0xFF);
        damaged[at + 7] = char(0xFF);
        QVERIFY(!view.showBook(damaged));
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
        QCOMPARE(table->columnSpan(0, 0), 3);
        QVERIFY(table->isColumnHidden(3));
        QVERIFY(table->isRowHidden(2));
        QVERIFY(!table->showGrid());
        QCOMPARE(view.cellText(0, 1, 1), QStringLiteral("2"));
        QCOMPARE(table->model()->headerData(27, Qt::Horizontal).toString(), QStringLiteral("AB"));
    }
};

QTEST_MAIN(TestSheetView)
#include "tst_sheetview.moc"
