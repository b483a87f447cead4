/*
 * Drives three windows that accompany long data operations: the progress window, the structure
 * upgrade window and the maintenance dialog. The first is reached through static calls that share
 * one current window, the second is an ordinary object taken through start, advance and finish,
 * and the third runs repair or compaction on an open data module. RecordingSink stands in for
 * message boxes, giving prepared answers and keeping the questions and notices for comparison.
 */
#include "datastore/InstallData.h"
#include "ui/TFormEstructuraBd.h"
#include "support/TestSupport.h"
#include "datastore/TFormModuloDatos.h"
#include "ui/TFormProgreso.h"
#include "shell/TFormReindexarBD.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

class TestDataStoreWindows : public QObject
{
    Q_OBJECT

private slots:
    void progressWindowIsOneAtATime()
    {
        bool cancel = false;
        // The flag is passed by address and has to outlive the window, which sets it when the user
        // confirms the cancellation.
        QVERIFY(TFormProgreso::open(nullptr, "Deleting available records", "Deletion of 3 records", &cancel, {}, 3));
        QVERIFY(!TFormProgreso::open(nullptr, "Another", "x", nullptr, {}, 5));
        TFormProgreso *w = TFormProgreso::current();
        QCOMPARE(w->windowTitle(), QStringLiteral("Deleting available records"));
        QVERIFY(w->BtnCancelar->isEnabled());
        // Five steps of 1 against a maximum of 3: the bar stops at 3 while the text still follows
        // the call.
        for (int i = 0; i < 5; ++i)
            TFormProgreso::step("Deleting available records...", 1);
        QCOMPARE(w->BarraProgreso->value(), 3);   // never past the maximum
        QCOMPARE(w->LblProgreso->text(), QStringLiteral("Deleting available records..."));

        RecordingSink sink;
        // The first click is answered No: the flag stays false and the window stays open. The
        // second is answered Yes, which sets the flag and closes the window.
        sink.answers = {false};
        w->BtnCancelar->click();
        QVERIFY(!cancel);
        QVERIFY(TFormProgreso::current());
        sink.answers = {true};
        w->BtnCancelar->click();
        QVERIFY(cancel);
        QCOMPARE(sink.questions, (QStringList{"Do you want to cancel this process?", "Do you want to cancel this process?"}));
        QVERIFY(!TFormProgreso::current());

        QVERIFY(TFormProgreso::open(nullptr, "No cancel", "x", nullptr, {}, 2));
        // Without a flag to report to, cancelling could not reach the caller, so the button is
        // disabled.
        QVERIFY(!TFormProgreso::current()->BtnCancelar->isEnabled());
        TFormProgreso::closeProgress();
        QVERIFY(!TFormProgreso::current());
    }

    void structureWindowRefusesToCloseWhileBusy()
    {
        TFormEstructuraBd w;
        w.holdMs = 10;
        w.start("VEK Documents, upgrading data structure", "Please, wait a moment...", 3);
        QVERIFY(w.isVisible());
        // The caption fits its title bar with room to spare, the program's name after it: a narrow
        // window had it cut short.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("VEK Documents"));
        w.start("DocumentosVek, upgrading data structure", "Please, wait a moment...", 3);
        // Qt appends the display name to the window title, so the width is measured with it. A
        // caption of 400 pixels needs a window of at least 600.
        const int caption = w.fontMetrics().horizontalAdvance(w.windowTitle() + QStringLiteral(" \u2014 VEK Documents"));
        QVERIFY2(w.width() >= caption * 3 / 2, qPrintable(QStringLiteral("%1 for a caption of %2").arg(w.width()).arg(caption)));
        // The opposite limit: a caption too long for any screen must not widen the window beyond
        // the available area.
        w.start(QString(120, QLatin1Char('W')), "Please, wait a moment...", 3);
        QVERIFY(w.width() <= w.screen()->availableGeometry().width());
        // Between start and finish a request to close is refused; finish is what hides the window.
        QVERIFY(!w.close());
        w.advance();
        w.setPosition(9);
        QCOMPARE(w.BarraProgreso->value(), 3);
        w.holdFull();
        w.finish();
        QVERIFY(!w.isVisible());
        QVERIFY(!QApplication::overrideCursor());
    }

    void maintenanceDialogRepairs()
    {
        qputenv("DOCUMENTOSVEK_HOME", QDir::tempPath().toUtf8());
        QTemporaryDir dir;
        {
            // The block closes this engine before the data module opens the same folder.
            auto engine = Engine::openLocal(dir.path());
            InstallData::createDataSet(*engine);
        }
        TFormModuloDatos data;
        data.Abrir_Base_Datos_Local(dir.path());
        RecordingSink sink;
        // Both runs use the same open data module, so the second depends on the first having
        // reopened the tables.
        for (TFormReindexarBD::Mode mode : {TFormReindexarBD::Reparar, TFormReindexarBD::Compactar}) {
            TFormReindexarBD d(mode, &data);
            // Cancel is the default button, so a stray Enter does not start the maintenance.
            QVERIFY(d.BtnCancelar->isDefault());
            QVERIFY(d.run());
            QCOMPARE(d.ProgressBar->value(), d.ProgressBar->maximum());
            QVERIFY(data.TblBlobs->isOpen());   // the permanent tables are back
        }
        QCOMPARE(sink.notices, (QStringList{"The data repairing has finished successfully",
                                            "The data compression has finished successfully"}));
    }
};

QTEST_MAIN(TestDataStoreWindows)
#include "tst_datastorewindows.moc"
