/*
 * Runs the loan editor, the loans list and the loan commands without a person at the screen, then
 * checks the result in the widgets, in the data sets and by direct SQL. A modal dialog goes
 * through the static hook TFormEditarCatalogo::runModal, which the tests replace with a script
 * that works the widgets, so a script's code runs inside Ejecutar or inside a triggered action.
 * Set-up builds a new backend, data module and options for each test or data row, and cleanup puts
 * back the shared hooks that would otherwise outlive it. Loans that a test only needs as
 * background are written through the Loans module, not through the editor.
 */
#include "catalogues/TFormEditarCatalogo.h"
#include "datastore/DataSetModel.h"
#include "datastore/TFormModuloDatos.h"
#include "formats/OptionsRecord.h"
#include "grid/TFormComun.h"
#include "grid/TcxGrid.h"
#include "loans/LoanWindows.h"
#include "loans/Loans.h"
#include "loans/TFormEditarPrestamo.h"
#include "loans/TFormPrestamos.h"
#include "support/TestSupport.h"
#include "tools/tBotonFecha.h"
#include "ui/DataControls.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

// The loan editor, the loans list and the loan commands of the lists, over both engines.
class TestLoanWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Declared before m_data, so it is destroyed after it: the data module is built on this
    // backend and must go first.
    std::unique_ptr<TestBackend> m_backend;
    std::unique_ptr<TFormModuloDatos> m_data;
    // Windows and editors are built on this object, and deleteLoans changes it after its editor
    // exists and expects the change to count.
    OptionsRecord m_options;
    QStringList m_captions;     // captions of the dialogs run modally
    // Id of the contact "Ana Ruiz", inserted again by init because each test has its own database.
    qint64 m_contact = 0;
    // Read once, when the test object is built, so the dates a test writes and the ones it
    // compares count from the same day.
    const QDate today = QDate::currentDate();

    // Usable only between init and cleanup, since m_data is null outside them.
    Engine &engine() { return *m_data->engine(); }

    // Every modal dialog runs this script instead of waiting for a person.
    void script(std::function<void(TFormEditarPrestamo &)> steps)
    {
        // The steps are copied into the hook, which stays installed after this call. What the
        // steps capture by reference must still live when the dialog runs, so scripts are set in
        // the test that calls Ejecutar or triggers the action.
        TFormEditarCatalogo::runModal = [this, steps](QDialog &d) {
            m_captions << d.windowTitle();
            // The cast is unchecked: use script only where the loan editor is the one dialog that
            // opens. A QVERIFY or QCOMPARE that fails in the steps records the failure and leaves
            // the steps, not the test function, which goes on after the dialog returns.
            steps(static_cast<TFormEditarPrestamo &>(d));
            // The dialog is never executed, so its result is what the steps left through accept or
            // reject. An accept that the editor refuses leaves it other than Accepted.
            return d.result();
        };
    }

    // Inserts a document that has never been lent: count 0 and the flag off. The flag goes through
    // toDb because the same statement serves both engines.
    qint64 newDocument(const QString &title)
    {
        return engine().insertRow(QStringLiteral("BdDocumentos"), {"sNombre", "VecesPrestado", "fPrestado"},
                                  {title, 0, engine().toDb(false)});
    }

    // Reads one column of the document from the database itself, past any data set that may hold
    // older values. The column name is put into the text because a placeholder can only stand for
    // a value.
    QVariant column(qint64 document, const char *name)
    {
        return engine().scalar(QStringLiteral("select %1 from BdDocumentos where Id = ?").arg(QLatin1String(name)), {document});
    }

    // The documents list on the document.
    DataSet *onDocument(qint64 document)
    {
        DataSet *docs = m_data->QryDocumentos;
        if (!docs->isOpen())
            docs->open();
        // A document inserted by newDocument went straight to the table, so an already open list
        // needs this to see it.
        docs->refresh();
        // Null when the document is not in the list; callers check this before they go on. On
        // success the document is the current record, which is the one the editor takes.
        if (!docs->locate(QStringLiteral("Id"), document))
            return nullptr;
        return docs;
    }

    // Makes a loan of a document to the contact without the editor. An invalid due date means no
    // due date, and a valid return date gives the loan back at once: lend(doc, today - 20, {},
    // today - 10) leaves a returned loan without a due date and the document free.
    qint64 lend(qint64 document, const QDate &lent, const QDate &due, const QDate &returned = {})
    {
        Loans::Loan l;
        // Kind 1 is documents, the same number the kind filter and the document windows use below.
        l.function = 1;
        l.record = document;
        l.borrower = m_contact;
        l.lent = lent;
        l.due = due;
        const qint64 id = Loans::lend(engine(), l);
        if (returned.isValid())
            Loans::giveBack(engine(), id, returned);
        return id;
    }

    // Writes a date as the editor's boxes take and show it: 10 March 2026 becomes "10/03/2026".
    static QString shown(const QDate &d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

private slots:
    void init()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_home.path().toUtf8());
        // The old data module goes before the next line replaces the backend it was built on.
        m_data.reset();
        m_backend = std::make_unique<TestBackend>();
        m_data = dataModuleWithInstallData(*m_backend);
        // Only the server engine has users. The clerk's right to modify is what loansMenu takes
        // away and gives back.
        if (m_backend->isServer())
            signInAsClerk(*m_data);
        // pFuncion 19 is also the value borrowerBox expects on the contact that the editor
        // creates.
        m_contact = engine().insertRow(QStringLiteral("BdAgenda"), {"sNombre", "pFuncion"}, {QStringLiteral("Ana Ruiz"), 19});
        m_options = OptionsRecord::defaults(m_home.path());
        // Deleting starts out with both the record shown and a question asked; deleteLoans turns
        // the two off for its second half.
        m_options.setValue(QStringLiteral("chbVerRegBorrar"), true);
        m_options.setValue(QStringLiteral("chbConfirmarBorrar"), true);
        m_captions.clear();
    }

    // Runs after a failed test too, so no later test meets a hook that captured locals of this
    // one.
    void cleanup()
    {
        TFormEditarCatalogo::runModal = [](QDialog &d) { return d.exec(); };
        LoanWindows::runList = [](TFormPrestamos &w) { return w.exec(); };
        TFormComun::instance()->loanCommand = nullptr;
        // The shared instance outlives the test, while the window it was told about was a local of
        // the test function.
        TFormComun::instance()->setFuncionActiva(nullptr);
        m_data.reset();
    }

    // Lend, change the due date and return, each through the editor over the documents list.
    void lendEditAndReturn()
    {
        RecordingSink sink;
        const qint64 doc = newDocument(QStringLiteral("Plano de planta"));
        DataSet *docs = onDocument(doc);
        QVERIFY(docs);
        int scrolls = 0;
        // The counter is a local caught by reference in a data set that lives longer, so the hook
        // is removed at the end of the test.
        docs->afterScroll = [&scrolls](DataSet &) { ++scrolls; };
        // The same editor serves all four runs of this test, so boxes locked or opened for one
        // mode must be set again for the next.
        TFormEditarPrestamo editor(m_data.get(), m_options);

        // A new loan: the name comes from the current document and is locked, the return date
        // cannot be given yet, and a loan date is what Accept waits for.
        script([&](TFormEditarPrestamo &e) {
            QCOMPARE(e.edNombre->text(), QStringLiteral("Plano de planta"));
            QVERIFY(e.edNombre->isReadOnly());
            QVERIFY(e.edFechaDevolucion->isReadOnly());
            QVERIFY(!e.BtnFechaDevolucion->isEnabled());
            QVERIFY(e.BtnFechaPrestamo->isEnabled());
            QVERIFY(!e.BtnAceptar->isEnabled());     // no loan date yet
            e.edFechaPrestamo->setText(shown(today));
            QVERIFY(e.BtnAceptar->isEnabled());
            e.edFechaLimiteDevolucion->setText(shown(today.addDays(14)));
            e.luPrestadoA->setKey(m_contact);
            e.mNotas->setPlainText(QStringLiteral("first\nsecond"));
            e.BtnAceptar->click();
        });
        // The second argument chooses the return: with true the caption below is "Return Loan",
        // with false "Edit Loan". The third is 1 when the record is the current document and 0
        // when it is the current row of TblPrestamos.
        QCOMPARE(editor.Ejecutar(meCrear, false, 1), int(QDialog::Accepted));
        QCOMPARE(m_captions.last(), QStringLiteral("New Loan"));
        const qint64 loan = editor.loan().id;
        QVERIFY(loan > 0);
        // Lending writes to two tables: besides the loan row, the document carries the flag, the
        // count, the loan's id, the borrower and the due date. The checks below cover each of
        // these.
        QVERIFY(column(doc, "fPrestado").toBool());
        QCOMPARE(column(doc, "VecesPrestado").toInt(), 1);
        QCOMPARE(column(doc, "pPrestamo").toLongLong(), loan);
        QCOMPARE(column(doc, "pPrestadoA").toLongLong(), m_contact);
        QCOMPARE(column(doc, "FechaLimiteDevolucion").toDate(), today.addDays(14));
        // The box holds plain "\n" line ends; the stored text has "\r\n".
        QCOMPARE(Loans::read(engine(), loan).notes, QStringLiteral("first\r\nsecond"));
        // The list is read again on the same document, and its panels follow.
        QCOMPARE(docs->value("Id").toLongLong(), doc);
        QVERIFY(docs->value("fPrestado").toBool());
        QVERIFY(scrolls > 0);

        // A new due date reaches the document; the count stays.
        script([&](TFormEditarPrestamo &e) {
            // Accept is on from the start here, because the loan already has its date.
            QVERIFY(e.BtnAceptar->isEnabled());
            QCOMPARE(e.luPrestadoA->currentText(), QStringLiteral("Ana Ruiz"));
            QVERIFY(e.edFechaDevolucion->isReadOnly());
            e.edFechaLimiteDevolucion->setText(shown(today.addDays(30)));
            e.BtnAceptar->click();
        });
        QCOMPARE(editor.Ejecutar(meEditar, false, 1), int(QDialog::Accepted));
        QCOMPARE(m_captions.last(), QStringLiteral("Edit Loan"));
        QCOMPARE(column(doc, "FechaLimiteDevolucion").toDate(), today.addDays(30));
        QCOMPARE(column(doc, "VecesPrestado").toInt(), 1);

        // The return: only its date is written; none, or one before the loan, is refused with the dialog open.
        QStringList refusals;
        // Starts true and is and-ed in the loop, so one refusal that closes the dialog or frees
        // the document is enough to turn it false.
        bool stayedOpen = true;
        script([&](TFormEditarPrestamo &e) {
            QVERIFY(!e.luPrestadoA->isEnabled());
            QVERIFY(e.edFechaPrestamo->isReadOnly());
            QVERIFY(e.edFechaLimiteDevolucion->isReadOnly());
            QVERIFY(!e.edFechaDevolucion->isReadOnly());
            QVERIFY(e.BtnFechaDevolucion->isEnabled());
            QVERIFY(!e.BtnPrestadoA->isEnabled());
            QCOMPARE(e.edFechaDevolucion->text(), shown(today));        // a return is proposed for today
            // The loan began today, so an empty text tests the missing date and yesterday tests a
            // return before the loan.
            for (const QString &date : {QString(), shown(today.addDays(-1))}) {
                e.edFechaDevolucion->setText(date);
                e.BtnAceptar->click();
                // With no notices the index is -1, for which value gives an empty string; a
                // missing refusal then shows up in the comparison below instead of stopping the
                // run.
                refusals << sink.notices.value(sink.notices.size() - 1);
                stayedOpen = stayedOpen && e.result() != QDialog::Accepted && column(doc, "fPrestado").toBool();
            }
            e.edFechaDevolucion->setText(shown(today));
            e.BtnAceptar->click();
        });
        QCOMPARE(editor.Ejecutar(meEditar, true, 1), int(QDialog::Accepted));
        QCOMPARE(m_captions.last(), QStringLiteral("Return Loan"));
        QVERIFY(stayedOpen);
        // Each refusal names the box it is about.
        QCOMPARE(refusals, (QStringList{QStringLiteral("This field can not be empty\r\r\"Fecha devolución\""),
                                        QStringLiteral("Final date can not be previous to initial date\r\r\"Fecha devolución\"")}));
        // The return clears the loan's columns on the document but not the count, and the loan row
        // stays with its return date as history.
        QVERIFY(!column(doc, "fPrestado").toBool());
        QVERIFY(column(doc, "pPrestamo").isNull());
        QVERIFY(column(doc, "FechaPrestamo").isNull());
        QCOMPARE(column(doc, "VecesPrestado").toInt(), 1);
        QCOMPARE(Loans::read(engine(), loan).returned, today);
        QVERIFY(!docs->value("fPrestado").toBool());

        // A returned loan keeps its return date: clearing it is refused.
        script([&](TFormEditarPrestamo &e) {
            QVERIFY(!e.edFechaDevolucion->isReadOnly());
            QVERIFY(!e.edFechaPrestamo->isReadOnly());
            e.edFechaDevolucion->setText(QString());
            e.BtnAceptar->click();
            QVERIFY(e.result() != QDialog::Accepted);
            // The refused accept left the dialog open, so the script has to close it itself for
            // Ejecutar to end with Rejected.
            e.reject();
        });
        // The document no longer points to the loan, so it is reached through its own table, with
        // 0 as the third argument.
        m_data->TblPrestamos->open();
        QVERIFY(m_data->TblPrestamos->locate(QStringLiteral("Id"), loan));
        QCOMPARE(editor.Ejecutar(meEditar, false, 0), int(QDialog::Rejected));
        QCOMPARE(sink.notices.last(), QStringLiteral("This field can not be empty\r\r\"Fecha devolución\""));
        QCOMPARE(Loans::read(engine(), loan).returned, today);
        // The data set lives until cleanup, but the counter the hook refers to ends with this
        // function.
        docs->afterScroll = nullptr;
    }

    // The borrower's box: the contacts button keeps the choice; a name not in the contacts creates the contact.
    void borrowerBox()
    {
        RecordingSink sink;
        const qint64 doc = newDocument(QStringLiteral("Atlas"));
        QVERIFY(onDocument(doc));
        QStringList mainActions;
        // Records the name of the main window's action that the contacts button asks for, as there
        // is no main window here.
        TFormEditarCatalogo::runMainAction = [&mainActions](const QString &name) { mainActions << name; };
        const auto lendWithNewContact = [&](TFormEditarPrestamo &e) {
            e.edFechaPrestamo->setText(shown(today));
            e.luPrestadoA->setKey(m_contact);
            e.BtnPrestadoA->click();
            // Asking for the contacts window must not disturb the borrower already chosen.
            QCOMPARE(e.luPrestadoA->key().toLongLong(), m_contact);
            e.BtnLimpiarPrestadoA->click();
            QVERIFY(e.luPrestadoA->key().isNull());
            e.luPrestadoA->setEditText(QStringLiteral("Luis Gómez"));
            // Return on a name that is not among the contacts opens the contact editor, so
            // runModal is entered a second time from within this script.
            QTest::keyClick(e.luPrestadoA, Qt::Key_Return);
            QCOMPARE(e.luPrestadoA->currentText(), QStringLiteral("Luis Gómez"));
            e.BtnAceptar->click();
        };
        // Not set through script, whose cast fits only the loan editor: here two kinds of dialog
        // open, one inside the other. The loan editor is tried first, so that only other catalogue
        // editors reach the second branch, where the new contact is accepted as proposed.
        TFormEditarCatalogo::runModal = [&](QDialog &d) {
            m_captions << d.windowTitle();
            if (auto *loan = qobject_cast<TFormEditarPrestamo *>(&d))
                lendWithNewContact(*loan);
            else if (auto *contact = qobject_cast<TFormEditarCatalogo *>(&d))
                contact->BtnAceptar->click();
            return d.result();
        };
        TFormEditarPrestamo editor(m_data.get(), m_options);
        const int result = editor.Ejecutar(meCrear, false, 1);
        // Cleanup does not reset this hook, and it refers to a local list. It is cleared before
        // the first check, since a failing check would leave the function at once.
        TFormEditarCatalogo::runMainAction = nullptr;
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(mainActions, QStringList{QStringLiteral("AccContactos")});
        // Two captions: the loan editor's and that of the contact editor opened inside it.
        QCOMPARE(m_captions.size(), 2);
        const QVariant created = engine().scalar(QStringLiteral("select Id from BdAgenda where sNombre = ? and pFuncion = 19"),
                                                 {QStringLiteral("Luis Gómez")});
        QVERIFY(created.isValid());
        // The loan went to the contact created a moment before, not to the one chosen first and
        // then cleared.
        QCOMPARE(column(doc, "pPrestadoA").toLongLong(), created.toLongLong());
    }

    // A save that fails is rolled back, reported with the loans message, and the dialog stays open.
    void failedLendKeepsDialogOpen()
    {
        RecordingSink sink;
        const qint64 doc = newDocument(QStringLiteral("Maqueta"));
        QVERIFY(onDocument(doc));
        TFormEditarPrestamo editor(m_data.get(), m_options);
        bool stayedOpen = false;
        script([&](TFormEditarPrestamo &e) {
            // Another user lends it while the dialog is open.
            engine().exec(QStringLiteral("update BdDocumentos set fPrestado = ? where Id = ?"), {engine().toDb(true), doc});
            e.edFechaPrestamo->setText(shown(today));
            e.BtnAceptar->click();
            stayedOpen = e.result() != QDialog::Accepted;
            // Ends the script's dialog after the failed save, which left it open.
            e.reject();
        });
        QCOMPARE(editor.Ejecutar(meCrear, false, 1), int(QDialog::Rejected));
        QVERIFY(stayedOpen);
        QCOMPARE(sink.notices.size(), 1);
        QVERIFY(sink.notices.first().startsWith(TFormEditarPrestamo::errorContext()));
        // The notice must be more than two characters longer than its opening, so the opening with
        // a short separator after it does not pass.
        QVERIFY(sink.notices.first().size() > TFormEditarPrestamo::errorContext().size() + 2);   // and the error itself
        // No loan row and a count still at 0 show that nothing of the failed save remained in
        // either table.
        QCOMPARE(engine().scalar(QStringLiteral("select count(*) from BdPrestamos")).toInt(), 0);
        QCOMPARE(column(doc, "VecesPrestado").toInt(), 0);
    }

    // Deleting an older, returned loan leaves the record on its new loan; deleting that one frees it.
    void deleteLoans()
    {
        RecordingSink sink;
        const qint64 doc = newDocument(QStringLiteral("Catálogo"));
        // The order matters: a document that is on loan cannot be lent again, so the older loan
        // has to be returned before the current one is made.
        const qint64 older = lend(doc, today.addDays(-20), {}, today.addDays(-10));
        const qint64 current = lend(doc, today.addDays(-5), today.addDays(5));
        DataSet *loans = m_data->TblPrestamos;
        loans->open();
        QVERIFY(loans->locate(QStringLiteral("Id"), older));
        TFormEditarPrestamo editor(m_data.get(), m_options);
        script([&](TFormEditarPrestamo &e) {
            // The record is only shown before it is deleted, so its panel is off while Accept
            // stays on.
            QVERIFY(!e.PanelDatos->isEnabled());
            QVERIFY(e.BtnAceptar->isEnabled());
            QCOMPARE(e.edNombre->text(), QStringLiteral("Catálogo"));
            // Set before the click, because the question is asked and answered while the click is
            // being handled.
            sink.answers = {true};
            e.BtnAceptar->click();
        });
        QCOMPARE(editor.Ejecutar(meEliminar, false, 0), int(QDialog::Accepted));
        QCOMPARE(m_captions.last(), QStringLiteral("Delete Loan"));
        QVERIFY(sink.questions.last().contains(QStringLiteral("Catálogo")));
        QVERIFY(!engine().scalar(QStringLiteral("select Id from BdPrestamos where Id = ?"), {older}).isValid());
        // The document points to the current loan, not to the deleted one, so its flag and loan id
        // must not change.
        QVERIFY(column(doc, "fPrestado").toBool());
        QCOMPARE(column(doc, "pPrestamo").toLongLong(), current);
        QCOMPARE(loans->recordCount(), 1);

        // Without showing the record and without confirmation: deleted at once, the record is free.
        m_options.setValue(QStringLiteral("chbVerRegBorrar"), false);
        m_options.setValue(QStringLiteral("chbConfirmarBorrar"), false);
        QVERIFY(loans->locate(QStringLiteral("Id"), current));
        const int dialogs = m_captions.size();
        QCOMPARE(editor.Ejecutar(meEliminar, false, 0), int(QDialog::Accepted));
        // No new caption means runModal was not called at all.
        QCOMPARE(m_captions.size(), dialogs);
        QCOMPARE(loans->recordCount(), 0);
        QVERIFY(!column(doc, "fPrestado").toBool());
        // Deleting loans does not lower the count: the document was lent twice and still says 2.
        QCOMPARE(column(doc, "VecesPrestado").toInt(), 2);
    }

    // Each row gives a kind, a state and the names expected. A kind or state of -1 means that
    // filter is not chosen; otherwise the state is the item's position in cbEstado. The names tell
    // each loan's dates, as the test function sets them.
    void listFiltersByState_data()
    {
        QTest::addColumn<qint64>("kind");
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("names");
        const QStringList documents{"due later", "due today", "expired", "returned in time", "returned late"};
        QTest::newRow("no filter") << qint64(-1) << -1 << documents + QStringList{"register entry"};
        QTest::newRow("on loan") << qint64(-1) << 0 << QStringList{"due later", "due today", "expired", "register entry"};
        // For an open loan the due day itself already counts as expired. The register entry has no
        // due date, so it is on loan but never in this row.
        QTest::newRow("on loan and expired") << qint64(-1) << 1 << QStringList{"due today", "expired"};
        QTest::newRow("returned") << qint64(-1) << 2 << QStringList{"returned in time", "returned late"};
        QTest::newRow("returned and expired") << qint64(-1) << 3 << QStringList{"returned late"};
        QTest::newRow("documents") << qint64(1) << -1 << documents;
        QTest::newRow("register, on loan") << qint64(2) << 0 << QStringList{"register entry"};
        // The one register loan is never returned, so this pair of filters must give an empty
        // list.
        QTest::newRow("register, returned") << qint64(2) << 2 << QStringList{};
    }

    // The state and kind filters, and the colours of the due and return dates.
    void listFiltersByState()
    {
        QFETCH(qint64, kind);
        QFETCH(int, state);
        QFETCH(QStringList, names);
        lend(newDocument(QStringLiteral("due later")), today.addDays(-3), today.addDays(30));
        lend(newDocument(QStringLiteral("due today")), today.addDays(-3), today);
        lend(newDocument(QStringLiteral("expired")), today.addDays(-3), today.addDays(-1));
        // Due five days ago and returned six days ago, so in time; the next one came back four
        // days ago, a day late.
        lend(newDocument(QStringLiteral("returned in time")), today.addDays(-9), today.addDays(-5), today.addDays(-6));
        lend(newDocument(QStringLiteral("returned late")), today.addDays(-9), today.addDays(-5), today.addDays(-4));
        // Written out by hand because the helper lends documents only. This loan is of the other
        // kind and has neither a due date nor a borrower.
        Loans::Loan entry;
        entry.function = 2;
        entry.record = engine().insertRow(QStringLiteral("BdRegistroDoc"), {"sNombre", "VecesPrestado", "fPrestado"},
                                          {QStringLiteral("register entry"), 0, engine().toDb(false)});
        entry.lent = today;
        Loans::lend(engine(), entry);

        TFormPrestamos list(m_data.get(), m_options);
        // Set before a filter is chosen, so the list works from the same day as the dates above.
        list.today = today;
        // Only the kinds that can be lent are offered.
        QCOMPARE(list.luFuncion->count(), 2);
        // The kind is found by its value, as its position in the box may differ; the state below
        // is the position itself.
        if (kind >= 0)
            list.chooseFilter(list.luFuncion, list.luFuncion->findData(kind));
        if (state >= 0)
            list.chooseFilter(list.cbEstado, state);
        QCOMPARE(list.BtnSupFiltroEstado->isEnabled(), state >= 0);
        DataSet *ds = list.dataSet();
        QStringList rows;
        for (int r = 0; r < ds->recordCount(); ++r)
            rows << ds->valueAt(r, QStringLiteral("sNombre")).toString();
        // Both sides are sorted because the order of the list is not what is tested.
        rows.sort();
        names.sort();
        QCOMPARE(rows, names);

        // The marks as the grid shows them: due today red, expired red, a late return red.
        DataSetModel *model = list.cxGrid->model();
        // Finds the cell as a user would, by the name in the row and the heading of the column,
        // which is the field's label. The text "missing" keeps a row or column that was not found
        // apart from a cell without a colour.
        const auto colourOf = [&](const QString &name, const QString &field) {
            for (int r = 0; r < ds->recordCount(); ++r)
                if (ds->valueAt(r, QStringLiteral("sNombre")).toString() == name)
                    for (int c = 0; c < model->columnCount(); ++c)
                        if (model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == ds->field(field)->label())
                            return model->data(model->index(r, c), Qt::ForegroundRole);
            return QVariant(QStringLiteral("missing"));
        };
        // Only the rows whose filter surely lists the loan look at its colour; the limits between
        // colours are tested in marks.
        if (state == 1)
            QCOMPARE(colourOf(QStringLiteral("due today"), QStringLiteral("FechaLimiteDevolucion")), QVariant(QColor(Qt::red)));
        if (state == 3)
            QCOMPARE(colourOf(QStringLiteral("returned late"), QStringLiteral("FechaDevolucion")), QVariant(QColor(Qt::red)));

        // Suppressing a filter lists everything again.
        if (state >= 0) {
            QVERIFY(list.suppressFilter(list.cbEstado));
            QCOMPARE(list.cbEstado->currentIndex(), -1);
            // Only the state filter is dropped, so a chosen kind still counts: 1 loan of the
            // register, 5 of documents, 6 in all.
            QCOMPARE(ds->recordCount(), kind == 2 ? 1 : kind == 1 ? 5 : 6);
        }
    }

    // The rows sit on both sides of each limit: 7 and 8 days ahead, due today and tomorrow,
    // returned on the due day and one day after it.
    void marks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("dueIn");        // days from today; 99 none
        QTest::addColumn<int>("returnedIn");   // days from today; 99 none
        QTest::addColumn<QVariant>("colour");
        // An invalid QVariant stands for no mark at all, which is not the same as a black one.
        const QVariant none, maroon = QColor(0x80, 0, 0), red = QColor(Qt::red);
        QTest::newRow("due tomorrow, open") << "FechaLimiteDevolucion" << 1 << 99 << maroon;
        QTest::newRow("due in 7 days, open") << "FechaLimiteDevolucion" << 7 << 99 << maroon;
        QTest::newRow("due in 8 days, open") << "FechaLimiteDevolucion" << 8 << 99 << none;
        QTest::newRow("due today, open") << "FechaLimiteDevolucion" << 0 << 99 << red;
        QTest::newRow("overdue, open") << "FechaLimiteDevolucion" << -3 << 99 << red;
        // Once the loan is returned, the due date is no longer marked, even though it has passed;
        // a late return is marked on the return date instead.
        QTest::newRow("overdue, returned") << "FechaLimiteDevolucion" << -3 << -1 << none;
        QTest::newRow("no due date") << "FechaLimiteDevolucion" << 99 << 99 << none;
        // Due three days ago and back two days ago, which makes it one day late.
        QTest::newRow("returned a day late") << "FechaDevolucion" << -3 << -2 << red;
        QTest::newRow("returned on the due day") << "FechaDevolucion" << -3 << -3 << none;
        QTest::newRow("returned, no due date") << "FechaDevolucion" << 99 << -2 << none;
    }

    void marks()
    {
        QFETCH(QString, field);
        QFETCH(int, dueIn);
        QFETCH(int, returnedIn);
        QFETCH(QVariant, colour);
        // A fixed day keeps this test apart from the clock. With it, an offset of -3 is 7 March
        // 2026 and 99 is an invalid date.
        const QDate day(2026, 3, 10);
        const auto at = [&](int in) { return in == 99 ? QDate() : day.addDays(in); };
        // The 7 is how many days ahead a due date starts to be marked: from 10 March, a loan due
        // on the 17th is maroon and one due on the 18th has no mark.
        QCOMPARE(TFormPrestamos::markOf(field, at(dueIn), at(returnedIn), day, 7, Qt::ForegroundRole), colour);
        // The mark is a colour only; asking for a font gives nothing, whatever the dates.
        QVERIFY(!TFormPrestamos::markOf(field, at(dueIn), at(returnedIn), day, 7, Qt::FontRole).isValid());
    }

    // Loans are made from the lent record's list: adding and copying do nothing in the loans list;
    // editing opens the editor on the current loan.
    void addAndCopyDoNothing()
    {
        const qint64 doc = newDocument(QStringLiteral("Informe"));
        const qint64 loan = lend(doc, today, {});
        TFormPrestamos list(m_data.get(), m_options);
        list.show();
        list.dataSet()->first();
        // Loans are made from the lent record: the list offers no add or copy, only edit.
        TFormComun::instance()->setFuncionActiva(&list);
        QVERIFY(!TFormComun::instance()->action("AccCrear")->isEnabled());
        QVERIFY(!TFormComun::instance()->action("AccCopiar")->isEnabled());
        QVERIFY(TFormComun::instance()->action("AccEditar")->isEnabled());
        // The return command follows the current loan: on for an open one, off once it is returned.
        QAction *giveBack = TFormComun::instance()->action("AccDevolverPrestamo");
        QVERIFY(giveBack->isEnabled());
        // The loan commands reach the editor through what install sets up; cleanup clears that
        // hook again.
        LoanWindows::install(m_data.get(), m_options, nullptr, {});
        script([this](TFormEditarPrestamo &e) {
            e.edFechaDevolucion->setText(shown(today));
            e.BtnAceptar->click();
        });
        giveBack->trigger();
        QCOMPARE(m_captions, QStringList{QStringLiteral("Return Loan")});
        QCOMPARE(Loans::read(engine(), loan).returned, today);
        QVERIFY(!column(doc, "fPrestado").toBool());
        // The command must turn off by itself: the test neither moves in the list nor activates it
        // again after the return.
        QVERIFY(!giveBack->isEnabled());
        m_captions.clear();
        // If one of the next calls did open a dialog, it would be closed without saving and its
        // caption would give it away.
        script([](TFormEditarPrestamo &e) { e.reject(); });
        // 0 is add and 2 is copy, both without effect here; 1, further down, is edit.
        list.accionRegistro(0);
        list.accionRegistro(2);
        QVERIFY(m_captions.isEmpty());
        QCOMPARE(engine().scalar(QStringLiteral("select count(*) from BdPrestamos")).toInt(), 1);
        list.accionRegistro(1);
        QCOMPARE(m_captions, QStringList{QStringLiteral("Edit Loan")});
    }

    // The loans menu of a list follows the current record's loan flag; its commands reach the loans module.
    void loansMenu()
    {
        RecordingSink sink;
        const qint64 free = newDocument(QStringLiteral("Free"));
        const qint64 lent = newDocument(QStringLiteral("Lent"));
        lend(lent, today, {});
        m_data->QryDocumentos->open();
        tFormMdi window(1, true, m_data.get(), m_options);
        window.show();
        // Showing the window is enough to make it the active one; the test does not set it by
        // hand.
        QCOMPARE(TFormComun::FuncionActiva, &window);
        TFormComun *shared = TFormComun::instance();
        QMenu *menu = shared->menuPrestamos();
        QStringList order;
        for (QAction *a : menu->actions())
            order << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        QCOMPARE(order, (QStringList{"AccCrearPrestamo", "AccModificarPrestamo", "-", "AccDevolverPrestamo", "-", "AccPrestamosObjeto",
                                     "-", "AccPrestamosTodos"}));
        // Moves to the document and gives the state of lend, modify and return, in that order. The
        // menu is never opened, so aboutToShow, on which it sets its commands, is emitted by hand.
        // A document that is not found gives an empty list, which fails the comparison.
        const auto enabled = [&](qint64 doc) {
            if (!window.dataSet()->locate(QStringLiteral("Id"), doc))
                return QList<bool>{};
            emit menu->aboutToShow();
            return QList<bool>{shared->action("AccCrearPrestamo")->isEnabled(), shared->action("AccModificarPrestamo")->isEnabled(),
                               shared->action("AccDevolverPrestamo")->isEnabled()};
        };
        QCOMPARE(enabled(free), (QList<bool>{true, false, false}));
        QCOMPARE(enabled(lent), (QList<bool>{false, true, true}));
        if (m_backend->isServer()) {
            // Without the right to modify, none.
            engine().exec(QStringLiteral("update BdRedUsuarios set fModificar = ? where sUsuario = 'clerk'"), {false});
            QCOMPARE(enabled(lent), (QList<bool>{false, false, false}));
            engine().exec(QStringLiteral("update BdRedUsuarios set fModificar = ? where sUsuario = 'clerk'"), {true});
        }

        // The commands through the hook: lend the free document, then list its loans.
        bool allLoans = false;
        LoanWindows::install(m_data.get(), m_options, nullptr, [&allLoans] { allLoans = true; });
        QVERIFY(window.dataSet()->locate(QStringLiteral("Id"), free));
        // The commands were last set for the lent document, where lending is off; this sets them
        // for the free one before the command is triggered.
        emit menu->aboutToShow();
        script([&](TFormEditarPrestamo &e) {
            e.edFechaPrestamo->setText(shown(today));
            e.BtnAceptar->click();
        });
        shared->action("AccCrearPrestamo")->trigger();
        QCOMPARE(m_captions, QStringList{QStringLiteral("New Loan")});
        QVERIFY(column(free, "fPrestado").toBool());
        QCOMPARE(window.dataSet()->value("Id").toLongLong(), free);

        QString caption;
        // Stays at -1 if the list never runs, so the check below cannot pass by chance.
        int rows = -1;
        LoanWindows::runList = [&](TFormPrestamos &list) {
            caption = list.windowTitle();
            // Both documents are on loan by now, so this filter alone would give 2 rows; a single
            // row shows that the object's filter still holds.
            list.chooseFilter(list.cbEstado, 0);     // the object's filter stays under the window's own
            rows = list.recordCount();
            return int(QDialog::Rejected);
        };
        shared->action("AccPrestamosObjeto")->trigger();
        QCOMPARE(caption, QStringLiteral("Loans - Document: Free"));
        QCOMPARE(rows, 1);
        // The loans table is shared through the data module, so the object's filter must not stay
        // on it after the list closes.
        QVERIFY(!m_data->TblPrestamos->isFiltered() || m_data->TblPrestamos->filterText().isEmpty());
        shared->action("AccPrestamosTodos")->trigger();
        QVERIFY(allLoans);
    }

    // A record marked as lent whose loan row is gone: the return sets it free and says so, with no dialog.
    void returnWithoutLoanRow()
    {
        RecordingSink sink;
        const qint64 doc = newDocument(QStringLiteral("Huérfano"));
        const qint64 loan = lend(doc, today, {});
        // Removed directly, past the Loans module, so the document keeps its flag and the id of a
        // loan that no longer exists.
        engine().exec(QStringLiteral("delete from BdPrestamos where Id = ?"), {loan});
        m_data->QryDocumentos->open();
        tFormMdi window(1, true, m_data.get(), m_options);
        window.show();
        QVERIFY(window.dataSet()->locate(QStringLiteral("Id"), doc));
        LoanWindows::install(m_data.get(), m_options, nullptr, {});
        // No dialog is expected; if one opened, this would close it and leave its caption behind.
        script([](TFormEditarPrestamo &e) { e.reject(); });
        emit TFormComun::instance()->menuPrestamos()->aboutToShow();
        TFormComun::instance()->action("AccDevolverPrestamo")->trigger();
        QVERIFY(m_captions.isEmpty());
        QCOMPARE(sink.notices, QStringList{QStringLiteral("The loan has been returned, but no annotation has been made in the Loans "
                                                          "database because the lent object has been deleted.")});
        QVERIFY(!column(doc, "fPrestado").toBool());
        QVERIFY(column(doc, "pPrestamo").isNull());
        // Freeing the document does not undo the loan in the count.
        QCOMPARE(column(doc, "VecesPrestado").toInt(), 1);
        QVERIFY(!window.dataSet()->value("fPrestado").toBool());
    }

    // The filters chosen in the list come back in the next list of the run when windows remember their parameters.
    void rememberedFilters()
    {
        // The remembered filters are static and cleanup does not touch them, so this test clears
        // them before it starts and again at the end.
        TFormPrestamos::remembered = {};
        m_options.setValue(QStringLiteral("chbParamVentanas"), true);
        {
            TFormPrestamos list(m_data.get(), m_options);
            // The spin button steps from no item to the first, then on.
            auto *down = list.findChild<QToolButton *>(QStringLiteral("cbEstadoDown"));
            QVERIFY(down);
            // With no item chosen the index is -1, so three clicks lead through 0 and 1 to 2, the
            // state for returned loans.
            for (int i = 0; i < 3; ++i)
                down->click();
            QCOMPARE(list.cbEstado->currentIndex(), 2);
            // The list closes with Rejected, and the choice has to be remembered all the same.
            list.done(QDialog::Rejected);
        }
        {
            TFormPrestamos list(m_data.get(), m_options);
            QCOMPARE(list.cbEstado->currentIndex(), 2);
            QVERIFY(list.BtnSupFiltroEstado->isEnabled());
            // The remembered choice must also be at work on the rows, not just shown in the box.
            QVERIFY(list.dataSet()->filterText().contains(QStringLiteral("FechaDevolucion is not null")));
            list.done(QDialog::Rejected);
        }
        // The choice is still stored at this point; with the option off, a new list must ignore
        // it.
        m_options.setValue(QStringLiteral("chbParamVentanas"), false);
        TFormPrestamos list(m_data.get(), m_options);
        QCOMPARE(list.cbEstado->currentIndex(), -1);
        TFormPrestamos::remembered = {};
    }
};

// Supplies main with the application object that the widgets need. The include after it is there
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestLoanWindows)
#include "tst_loanwindows.moc"
