/*
 * Checks the zoom arithmetic as plain functions of numbers and rectangles, then drives the viewer
 * and memo windows over a small database. Each test function starts on a new backend and data
 * module made by init. The viewer test writes pictures with SQL, steps the viewer through the rows
 * and reads the table back to see what was stored. The memo test opens the same kind of window
 * twice, and the state of the data set decides whether it views or edits.
 */
#include "support/TestSupport.h"
#include "datastore/TFormModuloDatos.h"
#include "documents/DocumentImage.h"
#include "documents/ImageZoom.h"
#include "documents/TFormVerImagenes.h"
#include "editors/TFormVerMemo.h"
#include "formats/OptionsRecord.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

// The image viewer's placement and navigation, and the memo viewer.
class TestViewers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Declared before m_data so that it is destroyed after it: members go in reverse order, and
    // the data module is built on this backend.
    std::unique_ptr<TestBackend> m_backend;
    std::unique_ptr<TFormModuloDatos> m_data;
    OptionsRecord m_options;

    // A picture of one colour in the form the table stores; its 64 x 48 size is what the viewer
    // test expects to see again.
    QByteArray picture(const QColor &colour)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        return DocumentImage::fromImage(image);
    }

private slots:
    void init()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_home.path().toUtf8());
        // The old data module goes first, because the next line replaces the backend it was built
        // on.
        m_data.reset();
        m_backend = std::make_unique<TestBackend>();
        m_data = dataModuleWithInstallData(*m_backend);
        m_options = OptionsRecord::defaults(m_home.path());
    }
    void cleanup() { m_data.reset(); }

    // Index 0 means that no step is set, and the scale decides: from 42 % the next step up is 7
    // and the next one down is 6. With a step set, the index moves by one, 5 to 6 or 4, and stops
    // at 1 and 18.
    void zoomSteps_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("out");
        QTest::newRow("real size") << 0 << 100 << 10 << 8;            // 150 % and 70 %
        QTest::newRow("fitted at 42 %") << 0 << 42 << 7 << 6;         // 50 % and 30 %
        QTest::newRow("tiny") << 0 << 3 << 1 << 1;
        QTest::newRow("huge") << 0 << 20000 << 18 << 18;
        QTest::newRow("a step set") << 5 << 0 << 6 << 4;
        QTest::newRow("last step") << 18 << 0 << 18 << 17;
        QTest::newRow("first step") << 1 << 0 << 2 << 1;
    }
    void zoomSteps()
    {
        QFETCH(int, index);
        QFETCH(int, scale);
        QFETCH(int, in);
        QFETCH(int, out);
        QCOMPARE(ImageZoom::zoomIn(index, scale), in);
        QCOMPARE(ImageZoom::zoomOut(index, scale), out);
    }

    void placement()
    {
        // Real size is centred: (300 - 200) / 2 = 50 across and (300 - 100) / 2 = 100 down.
        const QSize picture(200, 100), panel(300, 300);
        QCOMPARE(ImageZoom::placement(ImageZoom::RealSize, 0, picture, panel), QRect(50, 100, 200, 100));
        QCOMPARE(ImageZoom::placement(ImageZoom::Stretch, 0, picture, panel), QRect(0, 0, 300, 300));
        // Keep proportions: wider than high fills the width, one pixel short of the candidate height.
        QCOMPARE(ImageZoom::placement(ImageZoom::Proportional, 0, picture, panel), QRect(0, 75, 300, 149));
        // Higher than wide turns it round: the width is 300 * 100 / 200 = 150, centred at 75, and
        // the height is again one pixel short.
        QCOMPARE(ImageZoom::placement(ImageZoom::Proportional, 0, QSize(100, 200), panel), QRect(75, 0, 150, 299));
        QCOMPARE(ImageZoom::placement(ImageZoom::RealSize, 11, picture, panel).size(), QSize(400, 200));   // 200 %
        // The scale comes from the placed width: 300 / 200 is 150 %.
        QCOMPARE(ImageZoom::currentScale(ImageZoom::Proportional, QRect(0, 75, 300, 149), picture), 150);
        // A dragged picture leaves no gap where it is larger than the panel.
        QCOMPARE(ImageZoom::clampOffset(QRect(40, -500, 600, 900), panel), QPoint(0, -500));
        // The lowest x is 300 - 600 = -300, so -400 is pulled back; the height of 100 fits the
        // panel, so y stays at 20.
        QCOMPARE(ImageZoom::clampOffset(QRect(-400, 20, 600, 100), panel), QPoint(-300, 20));
        // Printing: proportional sits 3 units down and keeps the ratio.
        QCOMPARE(ImageZoom::printPlacement(2, picture, QRect(0, 0, 400, 403)), QRect(0, 3, 400, 200));
        QCOMPARE(ImageZoom::printPlacement(1, picture, QRect(0, 0, 400, 403)), QRect(0, 3, 400, 400));
        // Too wide for the page, the picture is narrowed to 400 but keeps its height of 100, so
        // the ratio is not kept here.
        QCOMPARE(ImageZoom::printPlacement(0, QSize(800, 100), QRect(0, 0, 400, 400)), QRect(0, 150, 400, 100));
    }

    void viewerWalksAndStoresPictures()
    {
        RecordingSink sink;
        Engine &db = *m_data->engine();
        Query *docs = m_data->QryDocumentos;
        docs->open();
        QCOMPARE(docs->recordCount(), 3);
        const QVariant first = docs->valueAt(0, QStringLiteral("Id")), third = docs->valueAt(2, QStringLiteral("Id"));
        db.exec("update BdDocumentos set Imagen = ? where Id = ?", {picture(Qt::red), first});
        db.exec("update BdDocumentos set Imagen = ? where Id = ?", {picture(Qt::blue), third});
        // The pictures were written with SQL past the query, so its rows are read again before the
        // viewer uses them.
        docs->refresh();
        docs->first();
        TFormVerImagenes viewer(docs, QStringLiteral("[Documents: %1]"), QStringLiteral("sNombre"), true, {}, {}, m_options);
        QVERIFY(viewer.windowTitle().startsWith(QStringLiteral("Image Viewer: [Documents: ")));
        QCOMPARE(viewer.panel->image.size(), QSize(64, 48));
        QVERIFY(viewer.stepToImage(1));
        // Record numbers count from 0, so 2 is the third row.
        QCOMPARE(docs->recNo(), 2);                      // the row without a picture is passed over
        QVERIFY(!viewer.stepToImage(1));
        QCOMPARE(docs->recNo(), 2);
        QCOMPARE(viewer.PanelFormato->text(), QStringLiteral("There are no subsequent records with images"));
        viewer.zoomIn();
        QCOMPARE(viewer.PanelZoom->text(), QStringLiteral("150 %"));

        // The list query is read-only: a picture loaded there goes to the table.
        docs->moveTo(1);
        // This row has no picture yet, so there is nothing to delete.
        viewer.showRecord();
        QVERIFY(!viewer.AccBorrarImagen->isEnabled());
        QImage bmp(30, 20, QImage::Format_RGB32);
        bmp.fill(Qt::green);
        const QString path = m_home.filePath(QStringLiteral("new.bmp"));
        bmp.save(path, "BMP");
        viewer.loadPicture(path);
        const QVariant second = docs->valueAt(1, QStringLiteral("Id"));
        // The file was a BMP, but the table receives a JPEG.
        QVERIFY(DocumentImage::isJpeg(db.scalar("select Imagen from BdDocumentos where Id = ?", {second}).toByteArray()));
        QCOMPARE(viewer.panel->image.size(), QSize(30, 20));
        viewer.deletePicture();
        // Deleting leaves a null in the column, not an empty value.
        QVERIFY(db.scalar("select Imagen from BdDocumentos where Id = ?", {second}).isNull());
        QVERIFY(sink.notices.isEmpty());
    }

    void memoViewer()
    {
        RecordingSink sink;
        DataSet *authors = m_data->TblAutores;
        authors->open();
        QPlainTextEdit memo;
        memo.setPlainText(QStringLiteral("Primera línea\nsegunda LÍNEA"));
        {
            TFormVerMemo view(&memo, authors, QStringLiteral("mNotas"), QStringLiteral("sNombre"), m_options);
            QCOMPARE(view.windowTitle(), QStringLiteral("View field \"Notes\" in \"Authors\""));
            QVERIFY(view.Memo->isReadOnly());
            QCOMPARE(view.edNombre->text(), authors->value("sNombre").toString());
            // The last argument continues from the match before. Case is ignored for accented
            // letters too, so the second call finds LÍNEA; the third does not wrap to the start
            // and gives the notice.
            QVERIFY(view.buscar(QStringLiteral("línea"), false, false, false));
            QVERIFY(view.buscar(QStringLiteral("línea"), false, false, true));    // the second one
            QCOMPARE(view.Memo->textCursor().selectedText(), QStringLiteral("LÍNEA"));
            QVERIFY(!view.buscar(QStringLiteral("línea"), false, false, true));
            QCOMPARE(sink.notices.last(), QStringLiteral("The text \"línea\"\rhas not been found again "));
        }
        // With the row in edit state the same constructor call gives an editing window, where it
        // gave a read-only one above.
        authors->edit();
        {
            TFormVerMemo edit(&memo, authors, QStringLiteral("mNotas"), QStringLiteral("sNombre"), m_options);
            QVERIFY(edit.windowTitle().startsWith(QStringLiteral("Edit field")));
            edit.Memo->setPlainText(QStringLiteral("changed"));
            // Accepting copies the text back into the memo the window was opened on.
            edit.accept();
        }
        QCOMPARE(memo.toPlainText(), QStringLiteral("changed"));
        authors->cancel();
    }
};

QTEST_MAIN(TestViewers)
#include "tst_viewers.moc"
