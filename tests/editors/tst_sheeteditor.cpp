// The spreadsheet editor: typing, formulas that follow inserted rows, undo, files.

#include "editors/SheetModel.h"
#include "editors/TFormEditarHojaCalc.h"
#include "formats/XlsReader.h"

#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

class TestSheetEditor : public QObject
{
    Q_OBJECT

private slots:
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
        QVERIFY(!m->setData(m->index(4, 0), QStringLiteral("=NOPE(1)")));
        QVERIFY(editor.modified());
        QVERIFY(editor.caption().endsWith(QStringLiteral("(modified)")));
        t->setCurrentIndex(m->index(0, 0));
        QVERIFY(editor.insertOrDelete(true, 3));   // a row above: the formula follows
        m = editor.currentTable()->model();
        QCOMPARE(m->index(4, 0).data(Qt::EditRole).toString(), QStringLiteral("=SUM(A2:A4)"));
        editor.undo();
        m = editor.currentTable()->model();
        QCOMPARE(m->index(3, 0).data(Qt::EditRole).toString(), QStringLiteral("=SUM(A1:A3)"));
        QCOMPARE(editor.undoCount(), 4);
        for (int i = 0; i < 120; ++i)
            m->setData(m->index(10, 1), QString::number(i));
        QCOMPARE(editor.undoCount(), 100);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.xls"));
        QVERIFY(editor.saveFile(path));
        QVERIFY(editor.modified());   // the database is not yet updated
        TFormEditarHojaCalc disk(1);
        QVERIFY(disk.openFile(path));
        QVERIFY(!disk.modified());
        QCOMPARE(disk.currentTable()->model()->index(3, 0).data().toString(), QStringLiteral("6"));
        // A file that cannot be read changes nothing.
        QFile bad(dir.filePath(QStringLiteral("bad.xls")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("garbage");
        bad.close();
        QVERIFY(!disk.openFile(bad.fileName()));
        QCOMPARE(disk.currentTable()->model()->index(3, 0).data().toString(), QStringLiteral("6"));
        QVERIFY(disk.caption().contains(QStringLiteral("[a.xls]")));
    }
};

QTEST_MAIN(TestSheetEditor)
#include "tst_sheeteditor.moc"
