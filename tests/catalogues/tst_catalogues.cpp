/*
 * Drives the catalogue editors, list windows, address book and location tree the way a user would,
 * then checks the outcome in the database through plain SQL. A test installs a script with
 * script(), calls Ejecutar, Crear_Desde_Lookup or a window action, and the dialog this opens is
 * handed to the script instead of blocking. Results come back three ways: the captions gathered in
 * m_captions, the notices and questions held by a RecordingSink, and the rows read by scalar().
 * init() rebuilds the backend and data module before each test function and each data row, so no
 * test may count on rows another one wrote. Scripts capture test locals by reference, hence
 * cleanup() replaces the script when the test ends.
 */
#include "catalogues/AgendaWindow.h"
#include "catalogues/CatalogueEditors.h"
#include "catalogues/CatalogueWindows.h"
#include "catalogues/LocationWindows.h"
#include "catalogues/RegisterCatalogueEditors.h"
#include "catalogues/TFormEditarAgenda.h"
#include "catalogues/TapiDialer.h"
#include "catalogues/VolumeId.h"
#include "support/TestSupport.h"
#include "ui/Icons.h"
#include "datastore/DataSetModel.h"
#include "datastore/TFormModuloDatos.h"
#include "ui/DataControls.h"
#include "grid/InfoPanel.h"
#include "formats/OptionsRecord.h"
#include "grid/TFormComun.h"
#include "grid/TcxGrid.h"
#include "grid/tFormMdi.h"
#include "ui/Utilidades.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

// Catalogue editors, lookup creation, the address book and the locations, over both engines.
class TestCatalogues : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Declared before m_data so that it is destroyed after it: the data module works on the engine
    // this backend provides.
    std::unique_ptr<TestBackend> m_backend;
    std::unique_ptr<TFormModuloDatos> m_data;
    OptionsRecord m_options;
    QStringList m_captions;        // captions of the dialogs run modally

    // Every modal dialog runs this script instead of waiting for a person.
    void script(std::function<void(QDialog &)> steps)
    {
        // The steps are captured by value because the hook outlives the call to script(). A check
        // that fails inside the steps returns from the lambda only, so the test function itself
        // runs on and its later checks still execute.
        TFormEditarCatalogo::runModal = [this, steps](QDialog &d) {
            // Recorded before the steps run, so a dialog opened from within the steps is appended
            // after its opener, and m_captions.last() then names the inner one.
            m_captions << d.windowTitle();
            steps(d);
            return d.result();
        };
    }
    // First column of the first row, or an invalid QVariant when there is no row. Converted to a
    // number that gives 0, which is why tests look for a created record with "> 0".
    static QVariant scalar(Engine &e, const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q = e.exec(sql, params);
        return q.next() ? q.value(0) : QVariant();
    }
    // Makes the named record current, as editing, copying and deletion act on the current row. A
    // failed lookup is recorded as a failure but returns from this helper only.
    void position(DataSet *ds, const QString &name)
    {
        if (!ds->isOpen())
            ds->open();
        // Rows written by SQL since the dataset was opened are picked up here, before the search.
        ds->refresh();
        QVERIFY(ds->locate(QStringLiteral("sNombre"), name));
    }

private slots:
    // Qt Test calls this before each test function, and again for each row of a data-driven one.
    void init()
    {
        // Set before the data module is created, so that the module and the windows built on it
        // see the temporary folder as their home.
        qputenv("DOCUMENTOSVEK_HOME", m_home.path().toUtf8());
        // The old data module has to go before the backend it was built on is replaced on the next
        // line.
        m_data.reset();
        m_backend = std::make_unique<TestBackend>();
        m_data = dataModuleWithInstallData(*m_backend);
        // On the server the tests act as the user "clerk", whose rights some of them change
        // through BdRedUsuarios.
        if (m_backend->isServer())
            signInAsClerk(*m_data);
        m_options = OptionsRecord::defaults(QDir::tempPath());
        // Deleting shows the record and asks for confirmation unless a test switches these two
        // off, so a test about deletion starts from the most talkative setting.
        m_options.setValue(QStringLiteral("chbVerRegBorrar"), true);
        m_options.setValue(QStringLiteral("chbConfirmarBorrar"), true);
        m_captions.clear();
        // A dialog no test step expects is closed at once: a regression fails, it does not wait.
        script([](QDialog &d) { d.reject(); });
    }
    void cleanup()
    {
        // The last script may hold references to locals of the test that has just ended; putting
        // the real exec() back drops them.
        TFormEditarCatalogo::runModal = [](QDialog &d) { return d.exec(); };
        m_data.reset();
    }

    // One author goes through creation, copy, an edit without changes and an abandoned edit. The
    // phases depend on each other: the copy needs the created row to be current, and both edits
    // work on the copy.
    void addCopyAndEditAnAuthor()
    {
        // Takes the notices and questions that would otherwise be shown, and replies to questions
        // from its answers list.
        RecordingSink sink;
        TFormEditarAutor editor(m_data.get(), m_options);
        DataSet *ds = editor.dataSet();
        script([](QDialog &d) {
            auto &e = static_cast<TFormEditarAutor &>(d);
            QVERIFY(e.BtnAceptar->isEnabled());       // a given name can be accepted at once
            e.edCargo->setText(QStringLiteral("Architect"));
            e.mNotas->setPlainText(QStringLiteral("line 1\nline 2"));
            e.BtnAceptar->click();
        });
        QCOMPARE(editor.Ejecutar(meCrear, QStringLiteral("Ana Ruiz")), int(QDialog::Accepted));
        QCOMPARE(m_captions.last(), QStringLiteral("New Author"));
        QCOMPARE(ds->value("sNombre").toString(), QStringLiteral("Ana Ruiz"));
        // The memo's line breaks are stored as CR LF: the 13 characters typed in the box come back
        // from the dataset as 14.
        QCOMPARE(ds->value("mNotas").toString(), QStringLiteral("line 1\r\nline 2"));
        // No step of the script sets the creation date, so the editor or dataset must have filled
        // it.
        QVERIFY(!ds->value("FechaCreacion").isNull());

        // A copy keeps everything; posting it unchanged hits the unique name and stays open.
        bool stayedOpen = false;
        script([&](QDialog &d) {
            auto &e = static_cast<TFormEditarAutor &>(d);
            QCOMPARE(e.edNombre->text(), QStringLiteral("Ana Ruiz"));
            QCOMPARE(e.edCargo->text(), QStringLiteral("Architect"));
            e.BtnAceptar->click();
            // Taken inside the script, straight after the refused post: the dataset must still be
            // inserting so that the same dialog can be corrected and accepted. Once Ejecutar
            // returns, this state is gone.
            stayedOpen = ds->state() == DataSet::Insert && e.result() != QDialog::Accepted;
            // Spaces are no name, and the spaces around a name are not kept.
            e.edNombre->setText(QStringLiteral("   "));
            QVERIFY(!e.BtnAceptar->isEnabled());
            // Typed with one space before and two after; the query further down finds the record
            // as "Ana Ruiz (2)".
            e.edNombre->setText(QStringLiteral(" Ana Ruiz (2)  "));
            e.BtnAceptar->click();
        });
        // With this flag set, the append done by meCrear starts from the current row instead of an
        // empty one. The editor is called directly here, so the test clears the flag itself; left
        // on, later creations would be copies too.
        ds->copyOnAppend = true;
        QCOMPARE(editor.Ejecutar(meCrear), int(QDialog::Accepted));
        ds->copyOnAppend = false;
        QCOMPARE(m_captions.last(), QStringLiteral("Copy Author"));
        // Starts false, so this also fails if the script never ran.
        QVERIFY(stayedOpen);
        // The name taken is said in words, not as the engine's key violation.
        QCOMPARE(sink.notices, QStringList{"There is already a record named \"Ana Ruiz\" (capital letters and accents aside)."
                                           "\r\rPlease, give it another name."});
        QCOMPARE(scalar(*m_data->engine(), "select sCargo from BdAutores where sNombre = ?", {"Ana Ruiz (2)"}).toString(),
                 QStringLiteral("Architect"));

        // Edit: nothing changed keeps Accept off, and closing asks nothing.
        script([](QDialog &d) {
            auto &e = static_cast<TFormEditarAutor &>(d);
            QVERIFY(!e.BtnAceptar->isEnabled());
            // The hook never shows a dialog by itself. Without this, isVisible() would be false
            // from the start and the check after reject() would prove nothing.
            e.show();
            e.reject();
            QVERIFY(!e.isVisible());
        });
        editor.Ejecutar(meEditar);
        QCOMPARE(m_captions.last(), QStringLiteral("Edit Author"));
        QVERIFY(sink.questions.isEmpty());
        // Leaving the dialog must also end the edit, or the dataset would carry a half-open record
        // into the next phase.
        QCOMPARE(ds->state(), DataSet::Browse);

        // A change asks before it is thrown away; No keeps the dialog open.
        script([&](QDialog &d) {
            auto &e = static_cast<TFormEditarAutor &>(d);
            e.edCargo->setText(QStringLiteral("Chief"));
            QVERIFY(e.BtnAceptar->isEnabled());
            e.show();
            // Answers are used in order: the first reject() gets No and the dialog stays, the
            // second gets Yes and it closes.
            sink.answers = {false, true};
            e.reject();
            QVERIFY(e.isVisible());
            e.reject();
            QVERIFY(!e.isVisible());
        });
        editor.Ejecutar(meEditar);
        // The edit without changes asked nothing, so both questions come from the two reject()
        // calls above.
        QCOMPARE(sink.questions.size(), 2);
        QVERIFY(sink.questions.first().contains("Do you want to CANCEL the modifications made to this record?"));
        // "Chief" was typed and then abandoned, so the stored value must still be the one copied
        // from the first author.
        QCOMPARE(scalar(*m_data->engine(), "select sCargo from BdAutores where sNombre = ?", {"Ana Ruiz (2)"}).toString(),
                 QStringLiteral("Architect"));
    }

    // "answer" is the reply waiting in the sink, whether or not a question comes. In the first row
    // it is No and the record still goes, because nothing is asked. "dialogs" counts editor
    // windows, questions not included.
    void deletionOptions_data()
    {
        QTest::addColumn<bool>("showRecord");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<int>("usedBy");
        QTest::newRow("no dialog, no question") << false << false << false << true << 0 << 0;
        QTest::newRow("shown, answered No") << true << true << false << false << 1 << 0;
        QTest::newRow("shown, answered Yes") << true << true << true << true << 1 << 0;
        QTest::newRow("question only") << false << true << true << true << 0 << 0;
        // In use: asked even with no confirmation asked for, one record being enough.
        QTest::newRow("used by one document, answered No") << false << false << false << false << 0 << 1;
    }
    void deletionOptions()
    {
        QFETCH(bool, showRecord);
        QFETCH(bool, confirm);
        QFETCH(bool, answer);
        QFETCH(bool, deleted);
        QFETCH(int, dialogs);
        QFETCH(int, usedBy);
        RecordingSink sink;
        sink.answers = {answer};
        m_options.setValue(QStringLiteral("chbVerRegBorrar"), showRecord);
        m_options.setValue(QStringLiteral("chbConfirmarBorrar"), confirm);
        // Clears the language of all documents, so that the uses counted for "English" are exactly
        // those the row asks for: none, or the one document with the lowest Id.
        m_data->engine()->exec("update BdDocumentos set pIdioma = null");
        if (usedBy > 0)
            m_data->engine()->exec("update BdDocumentos set pIdioma = (select Id from BdIdiomas where sNombre = 'English') "
                                   "where Id = (select min(Id) from BdDocumentos)");
        // Code 9 is the language editor; the object name confirms that the factory returned the
        // intended class before anything is deleted.
        std::unique_ptr<TFormEditarCatalogo> editor(crearEditorCatalogo(9, m_data.get(), m_options));
        QCOMPARE(editor->objectName(), QStringLiteral("TFormEditarIdioma"));
        position(editor->dataSet(), QStringLiteral("English"));
        // Accepting the shown record is not yet the deletion: in the row "shown, answered No" this
        // click happens and the record must survive.
        script([](QDialog &d) { static_cast<TFormEditarCatalogo &>(d).BtnAceptar->click(); });
        editor->Ejecutar(meEliminar);
        QCOMPARE(m_captions.size(), dialogs);
        // One question at most, even where a confirmation and a use might each call for one. The
        // last row has confirm off and usedBy 1, which gives 1; the first has neither, which gives
        // 0.
        QCOMPARE(sink.questions.size(), confirm || usedBy > 0 ? 1 : 0);
        if (usedBy > 0)
            QVERIFY(sink.questions.first().startsWith("This record is used by another record"));
        else if (confirm)
            QVERIFY(sink.questions.first().endsWith("Do you want to DELETE this record?\r\r\"English\""));
        // Counts the row itself, so a deletion that merely closed its dialog without reaching the
        // database would be noticed.
        QCOMPARE(scalar(*m_data->engine(), "select count(*) from BdIdiomas where sNombre = 'English'").toInt(), deleted ? 0 : 1);
    }

    // A group that documents use is deleted only when the user says so, even with no confirmation asked
    // for; the documents keep its key and show it empty.
    void deletedGroupInUseAsksAndLeavesDocumentsKey()
    {
        m_options.setValue(QStringLiteral("chbVerRegBorrar"), false);
        m_options.setValue(QStringLiteral("chbConfirmarBorrar"), false);
        Engine &e = *m_data->engine();
        const qint64 group = scalar(e, "select min(Id) from BdGruposDoc").toLongLong();
        // Points all documents at the group, so the number of uses quoted in the question must
        // equal the total number of documents.
        e.exec("update BdDocumentos set pGrupo = ?", {group});
        const int documents = scalar(e, "select count(*) from BdDocumentos").toInt();
        std::unique_ptr<TFormEditarCatalogo> editor(crearEditorCatalogo(3, m_data.get(), m_options));
        editor->dataSet()->open();
        // No comes first, because the group has to survive that pass to be found and deleted in
        // the second.
        for (const bool answer : {false, true}) {
            // A new sink in each pass keeps the question count at one and the answers separate.
            RecordingSink sink;
            sink.answers = {answer};
            QVERIFY(editor->dataSet()->locate("Id", group));
            editor->Ejecutar(meEliminar);
            QCOMPARE(sink.questions.size(), 1);
            // The plural wording is expected here, so the sample data must hold more than one
            // document; a single use is worded "used by another record", as deletionOptions()
            // checks.
            QVERIFY2(sink.questions.first().contains(QStringLiteral("used by %1 other records").arg(documents)), qPrintable(sink.questions.first()));
            QCOMPARE(scalar(e, "select count(*) from BdGruposDoc where Id = ?", {group}).toInt(), answer ? 0 : 1);
        }
        // Deleting the group neither clears the key in the documents nor removes them: the count
        // is the same as before.
        QCOMPARE(scalar(e, "select count(*) from BdDocumentos where pGrupo = ?", {group}).toInt(), documents);
        m_data->QryDocumentos->open();
        // The stored key no longer matches a group, so the joined name must come out empty while
        // the document is still listed.
        QVERIFY(m_data->QryDocumentos->value("sGrupo").toString().isEmpty());
    }

    // What a deletion would leave pointing at nothing, counted over every table that refers to the row.
    void referencesToAnEntry()
    {
        Engine &e = *m_data->engine();
        const qint64 author = scalar(e, "select min(Id) from BdAutores").toLongLong();
        // All five columns that may name an author are emptied first, so the zero that follows is
        // a true starting point whatever the sample data holds.
        e.exec("update BdDocumentos set pAutor = null, pRevisado = null, pAprobado = null, pValidado = null, pAceptado = null");
        QCOMPARE(TableUtils::referencesTo(e, "BdAutores", author), 0);
        const qint64 first = scalar(e, "select min(Id) from BdDocumentos").toLongLong();
        e.exec("update BdDocumentos set pAutor = ?, pRevisado = ? where Id = ?", {author, author, first});
        e.exec("update BdDocumentos set pAceptado = ? where Id <> ?", {author, first});
        // Columns are counted, not documents: the first document names the author twice and adds
        // 2, each other one adds 1. With five documents the result would be 2 + 4 = 6. The table
        // name is passed in lower case to show that its case does not matter.
        QCOMPARE(TableUtils::referencesTo(e, "bdautores", author), 2 + scalar(e, "select count(*) from BdDocumentos where Id <> ?", {first}).toInt());
        // A contact of the address book is named by documents, register entries and loans alike.
        const qint64 contact = scalar(e, "select min(Id) from BdAgenda").toLongLong();
        // The three roles a contact can play are cleared in documents and register entries, and
        // the borrower in loans, so that the 2 expected below comes from exactly the two updates
        // that follow.
        e.exec("update BdDocumentos set pEditorial = null, pCentroCompra = null, pPrestadoA = null");
        e.exec("update BdRegistroDoc set pEditorial = null, pCentroCompra = null, pPrestadoA = null");
        e.exec("update BdPrestamos set pPrestadoA = null");
        e.exec("update BdDocumentos set pEditorial = ? where Id = ?", {contact, first});
        e.exec("update BdRegistroDoc set pCentroCompra = ? where Id = (select min(Id) from BdRegistroDoc)", {contact});
        // One use as publisher in a document plus one as purchase centre in a register entry;
        // loans add none.
        QCOMPARE(TableUtils::referencesTo(e, "BdAgenda", contact), 2);
    }

    void fileTypeExtensions()
    {
        TFormEditarTipoFichero editor(m_data.get(), m_options);
        script([](QDialog &d) {
            auto &e = static_cast<TFormEditarTipoFichero &>(d);
            QVERIFY(!e.BtnAceptar->isEnabled());      // not even with a name given: one change first
            e.edNombre->setText(QStringLiteral("Archive"));
            // Spaces and line breaks alone do not count as an extension, so Accept stays off
            // although the name is already given.
            e.mExtensiones->setPlainText(QStringLiteral("  \n "));
            QVERIFY(!e.BtnAceptar->isEnabled());
            e.mExtensiones->setPlainText(QStringLiteral("pdfa"));
            QVERIFY(e.BtnAceptar->isEnabled());
            e.BtnAceptar->click();
        });
        QCOMPARE(editor.Ejecutar(meCrear), int(QDialog::Accepted));
        // The list is stored with a closing CR LF, which the user did not type.
        QCOMPARE(scalar(*m_data->engine(), "select mExtensiones from BdTiposFichero where sNombre = 'Archive'").toString(),
                 QStringLiteral("pdfa\r\n"));
    }

    void projectDates_data()
    {
        // Dates are given as typed in the row's locale: "01/03/2026" in Spanish and "03/01/2026"
        // in English both mean 1 March 2026. Equal dates are allowed and either may be missing;
        // only an end earlier than the start is refused.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("saved");
        QTest::newRow("same day") << "es_ES" << "01/03/2026" << "01/03/2026" << true;
        QTest::newRow("no end") << "es_ES" << "01/03/2026" << "" << true;
        QTest::newRow("no start") << "es_ES" << "" << "01/03/2026" << true;
        QTest::newRow("end before start") << "es_ES" << "02/03/2026" << "01/03/2026" << false;
        // In English the month comes first, in the boxes as in the lists.
        QTest::newRow("English, same day") << "en_US" << "03/01/2026" << "03/01/2026" << true;
        QTest::newRow("English, end before start") << "en_US" << "03/02/2026" << "03/01/2026" << false;
    }
    void projectDates()
    {
        QFETCH(QString, locale);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, saved);
        RecordingSink sink;
        // Applied before the editor is built, so that its date boxes read and show dates in this
        // locale.
        Utilidades::applyDateSettings(QLocale(locale));
        // A failed check returns from the function early; the guard restores the Spanish settings
        // on that path too, so an English row cannot change how later tests read their dates.
        const auto spanishAgain = qScopeGuard([] { Utilidades::applyDateSettings(QLocale(QLocale::Spanish, QLocale::Spain)); });
        TFormEditarProyecto editor(m_data.get(), m_options);
        script([&](QDialog &d) {
            auto &e = static_cast<TFormEditarProyecto &>(d);
            e.edFechaIni->setText(start);
            e.edFechaFin->setText(end);
            e.BtnAceptar->click();
            // A refused pair of dates leaves the dialog open, and the script has to close it as a
            // user would.
            if (e.result() != QDialog::Accepted)
                e.reject();
        });
        editor.Ejecutar(meCrear, QStringLiteral("Bridge"));
        QCOMPARE(scalar(*m_data->engine(), "select count(*) from BdProyectos where sNombre = 'Bridge'").toInt(), saved ? 1 : 0);
        QCOMPARE(sink.notices, saved ? QStringList() : QStringList{"Final date can not be previous to initial date\r\r\"Terminación\""});
        // The rows that are saved with a start all mean 1 March, so day and month swapped by the
        // wrong locale would show up here as 3 January.
        if (saved && !start.isEmpty())
            QCOMPARE(m_data->TblProyectos->value("FechaIni").toDate(), QDate(2026, 3, 1));
    }

    void lookupEditingOption()
    {
        // "Only a value among the existing ones": the client box of the project editor takes no new names.
        m_options.setInt32(8460, 2);
        TFormEditarProyecto editor(m_data.get(), m_options);
        // Starts as the wrong answer, so the test also fails if the dialog never opens.
        bool editable = true;
        script([&](QDialog &d) {
            editable = static_cast<TFormEditarProyecto &>(d).luCliente->isEditable();
            d.reject();
        });
        editor.Ejecutar(meCrear, QStringLiteral("Fixed"));
        QVERIFY(!editable);
    }

    void invalidDateIsReported()
    {
        RecordingSink sink;
        TFormEditarProyecto editor(m_data.get(), m_options);
        script([&](QDialog &d) {
            auto &e = static_cast<TFormEditarProyecto &>(d);
            // The first date is valid and reaches the dataset. The second, 31 February, must not
            // overwrite it or blank it.
            e.edFechaIni->setText(QStringLiteral("01/03/2026"));
            e.edFechaIni->setText(QStringLiteral("31/02/2026"));
            // Setting the text from code does not emit this signal, so it is sent by hand to stand
            // for the user leaving the box.
            emit e.edFechaIni->editingFinished();
            QCOMPARE(e.dataSet()->value("FechaIni").toDate(), QDate(2026, 3, 1));   // the last date that read
            e.reject();
        });
        editor.Ejecutar(meCrear, QStringLiteral("Dates"));
        // Exactly one notice for the whole dialog: the valid date passes silently and the invalid
        // one is not reported twice.
        QCOMPARE(sink.notices, QStringList{"\"31/02/2026\" is not a valid date"});
    }

    // The name is typed twice: the first time the client editor is cancelled and the project must
    // keep its client, the second time it is accepted and the project must take the new one.
    void lookupCreatesTheEntry()
    {
        // The project editor's client box: a typed name opens the client editor with it.
        RecordingSink sink;
        TFormEditarProyecto editor(m_data.get(), m_options);
        // Neither this query nor the matching one at the end names a project, so the first row
        // returned has to be "New headquarters", the project edited here.
        const qint64 before = scalar(*m_data->engine(), "select pCliente from BdProyectos").toLongLong();
        position(editor.dataSet(), QStringLiteral("New headquarters"));
        for (bool accept : {false, true}) {
            // The script runs nested: the project editor's steps open the client editor, which
            // comes back into this same lambda and is told apart by its object name. "accept" is
            // copied because the script stays installed after the loop variable is gone.
            script([&, accept](QDialog &d) {
                if (d.objectName() == QLatin1String("TFormEditarCliente")) {
                    auto &c = static_cast<TFormEditarCatalogo &>(d);
                    QCOMPARE(c.edNombre->text(), QStringLiteral("Talleres Sur"));
                    if (accept)
                        c.BtnAceptar->click();
                    else
                        c.reject();
                    return;
                }
                auto &e = static_cast<TFormEditarProyecto &>(d);
                e.luCliente->setEditText(QStringLiteral("Talleres Sur"));
                // Called directly with the box and its text, in place of the user leaving the box
                // with a name that is not listed.
                e.luCliente->notInList(e.luCliente, e.luCliente->currentText());
                if (accept) {
                    QCOMPARE(e.luCliente->currentText(), QStringLiteral("Talleres Sur"));
                    e.BtnAceptar->click();
                } else {
                    // After the cancelled client editor the box must return to the key it had, not
                    // stay on the typed text.
                    QCOMPARE(e.luCliente->key().toLongLong(), before);
                    e.reject();
                }
            });
            editor.Ejecutar(meEditar);
        }
        QVERIFY(m_captions.contains("New Client"));
        if (m_backend->isServer()) {
            // Without the right to edit the auxiliary tables a typed name creates nothing.
            m_data->engine()->exec("update BdRedUsuarios set fBdsAux = ?", {false});
            // Emptied so that an empty list afterwards proves that no editor was opened at all.
            m_captions.clear();
            LookupBox box(m_data->TblClientes, QStringLiteral("sNombre"));
            Crear_Desde_Lookup(17, &box, QStringLiteral("Nadie"), m_data.get(), m_options);
            QVERIFY(m_captions.isEmpty());
        }
        const qint64 created = scalar(*m_data->engine(), "select Id from BdClientes where sNombre = 'Talleres Sur'").toLongLong();
        QVERIFY(created > 0);
        QCOMPARE(scalar(*m_data->engine(), "select pCliente from BdProyectos").toLongLong(), created);
        // Exactly one: the cancelled pass must not leave a client behind.
        QCOMPARE(scalar(*m_data->engine(), "select count(*) from BdClientes where sNombre = 'Talleres Sur'").toInt(), 1);
    }

    // The box's list need not be the dataset the editor writes through: the new record is found by its key.
    void lookupCreationOverAnotherList()
    {
        // A query of its own over the same table. The editor writes through another dataset, so
        // this list does not contain the new client until it is read again.
        Query list(m_data->engine(), QStringLiteral("QryListaClientes"));
        list.sql = {QStringLiteral("select Id, sNombre from BdClientes"), QStringLiteral("order by sNombre")};
        list.open();
        LookupBox box(&list, QStringLiteral("sNombre"));
        box.reload();
        script([](QDialog &d) { static_cast<TFormEditarCatalogo &>(d).BtnAceptar->click(); });
        Crear_Desde_Lookup(17, &box, QStringLiteral("Ferretería Norte"), m_data.get(), m_options);
        const qint64 created = scalar(*m_data->engine(), "select Id from BdClientes where sNombre = 'Ferretería Norte'").toLongLong();
        QVERIFY(created > 0);
        // The key and the text are checked separately: the box must have selected the real row,
        // not just kept the typed name.
        QCOMPARE(box.key().toLongLong(), created);
        QCOMPARE(box.currentText(), QStringLiteral("Ferretería Norte"));
        // A cancelled editor leaves the box without a choice.
        script([](QDialog &d) { d.reject(); });
        Crear_Desde_Lookup(17, &box, QStringLiteral("Nadie Más"), m_data.get(), m_options);
        QCOMPARE(scalar(*m_data->engine(), "select count(*) from BdClientes where sNombre = 'Nadie Más'").toInt(), 0);
    }

    // Entities and contacts are written through the live twins of their read-only lists.
    void registerEntitiesAndContacts()
    {
        Engine &e = *m_data->engine();
        // Totals further down are compared with this one, so the test does not depend on how many
        // contacts the sample data brings.
        const int contactsBefore = scalar(e, "select count(*) from BdContactosReg").toInt();
        TFormEditarEntidadReg entities(m_data.get(), m_options);
        script([](QDialog &d) {
            auto &ed = static_cast<TFormEditarEntidadReg &>(d);
            QVERIFY(ed.BtnAceptar->isEnabled());   // the given name may be accepted at once
            ed.mDireccion->setPlainText(QStringLiteral("Plaza Mayor 1"));
            ed.BtnAceptar->click();
        });
        QCOMPARE(entities.Ejecutar(meCrear, QStringLiteral("Ayuntamiento de Soria")), int(QDialog::Accepted));
        QCOMPARE(m_captions.last(), QStringLiteral("Add Correspondence entity"));
        const qint64 town = scalar(e, "select Id from BdEntidadesReg where sNombre = 'Ayuntamiento de Soria'").toLongLong();
        QVERIFY(town > 0);
        // The editor hands out the key of the record it posted; lookup creation needs a key,
        // because the list shown is not the dataset written to.
        QCOMPARE(entities.postedKey().toLongLong(), town);
        // A name differing only in case is refused and the dialog stays open with it.
        bool stayed = false;
        script([&](QDialog &d) {
            auto &ed = static_cast<TFormEditarEntidadReg &>(d);
            ed.BtnAceptar->click();
            // Read before reject(), which would make the result Rejected in either case and hide
            // whether Accept had been refused.
            stayed = d.result() != QDialog::Accepted;
            d.reject();
        });
        {
            // The refusal produces a notice; this sink receives it and is dropped with the block,
            // before the steps that follow.
            RecordingSink sink;
            entities.Ejecutar(meCrear, QStringLiteral("AYUNTAMIENTO DE SORIA"));
        }
        QVERIFY(stayed);
        QCOMPARE(scalar(e, "select count(*) from BdEntidadesReg where upper(sNombre) = 'AYUNTAMIENTO DE SORIA'").toInt(), 1);

        // A contact created from a box of an entry: the typed position, the entry's entity, the name filled from the position.
        LookupBox sender(m_data->TblContactosRegEd1, QStringLiteral("sCargo"));
        script([](QDialog &d) {
            auto &ed = static_cast<TFormEditarContactoReg &>(d);
            QCOMPARE(ed.edCargo->text(), QStringLiteral("Secretaría"));
            QCOMPARE(ed.luEntidad->currentText(), QStringLiteral("Ayuntamiento de Soria"));
            ed.BtnAceptar->click();
        });
        // The last argument is the entity the entry names. It is passed in lower case, and the
        // editor must still preselect "Ayuntamiento de Soria".
        Crear_Desde_Lookup(15, &sender, QStringLiteral("Secretaría"), m_data.get(), m_options, QStringLiteral("ayuntamiento de soria"));
        QCOMPARE(m_captions.last(), QStringLiteral("Add Correspondence contact"));
        QSqlQuery q = e.exec("select Id, pEntidad, sNombre from BdContactosReg where sCargo = 'Secretaría'");
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toLongLong(), town);
        // The script never touches the name box, so this value can only have been taken from the
        // position.
        QCOMPARE(q.value(2).toString(), QStringLiteral("Secretaría"));
        QCOMPARE(sender.key().toLongLong(), q.value(0).toLongLong());

        // The same position and name under the same entity are refused; under no entity they are accepted.
        for (const bool sameEntity : {true, false}) {
            // A new editor in each pass, so nothing typed in the refused attempt carries over into
            // the accepted one.
            TFormEditarContactoReg contacts(m_data.get(), m_options);
            script([sameEntity](QDialog &d) {
                auto &ed = static_cast<TFormEditarContactoReg &>(d);
                if (!sameEntity)
                    ed.luEntidad->clearKey();
                // Position and name differ from the stored contact in case alone, which must still
                // count as the same contact.
                ed.edNombre->setText(QStringLiteral("secretaría"));
                ed.BtnAceptar->click();
                if (d.result() != QDialog::Accepted)
                    d.reject();
            });
            // Set before Ejecutar so that the dialog opens with this entity chosen; the second
            // pass clears it again from the script.
            contacts.ownerName = QStringLiteral("Ayuntamiento de Soria");
            RecordingSink sink;
            contacts.Ejecutar(meCrear, QStringLiteral("SECRETARÍA"));
            // A notice is expected exactly when the contact was refused: with the same entity the
            // list is not empty, without an entity it is.
            QCOMPARE(sink.notices.isEmpty(), !sameEntity);
        }
        // Two more than at the start: the one created from the sender box and the one accepted
        // without an entity. The refused one adds nothing.
        QCOMPARE(scalar(e, "select count(*) from BdContactosReg").toInt(), contactsBefore + 2);

        // The contacts list sorted by the entity's name joins the entities.
        std::unique_ptr<tFormMdi> list = CatalogueWindows::create(15, m_data.get(), m_options);
        list->show();
        list->cxGrid->sortInDatabase(QStringLiteral("sEntidad ASC, Id ASC"));
        QVERIFY(m_data->QryContactosReg->isOpen());
        // One of the contacts has no entity, so the total also shows that sorting by the entity's
        // name does not drop such rows through the join.
        QCOMPARE(m_data->QryContactosReg->recordCount(), contactsBefore + 2);
        QStringList entityNames;
        for (int r = 0; r < m_data->QryContactosReg->recordCount(); ++r)
            entityNames << m_data->QryContactosReg->valueAt(r, "sEntidad").toString();
        QVERIFY(entityNames.contains(QStringLiteral("Ayuntamiento de Soria")));
        // Edited from the list through the live twin.
        m_data->QryContactosReg->locate("pEntidad", town);
        script([](QDialog &d) {
            auto &ed = static_cast<TFormEditarContactoReg &>(d);
            ed.mDireccion->setPlainText(QStringLiteral("Calle Real 2"));
            ed.BtnAceptar->click();
        });
        // Code 1 edits the current record, as the caption checked next confirms; the row was made
        // current by its entity just before.
        list->accionRegistro(1);
        QCOMPARE(m_captions.last(), QStringLiteral("Edit Correspondence contact"));
        QCOMPARE(scalar(e, "select mDireccion from BdContactosReg where pEntidad = ?", {town}).toString(), QStringLiteral("Calle Real 2"));
        list->close();
    }

    // On the server a catalogue list follows the user's rights only with the auxiliary-tables right; the
    // document list follows them anyway.
    void catalogueRightsNeedTheAuxiliaryRight()
    {
        if (!m_backend->isServer())
            QSKIP("Rights are the server's");
        // "clerk" is the user init() signed in with, so the change applies to the rights in force.
        m_data->engine()->exec("update BdRedUsuarios set fBdsAux = ? where sUsuario = 'clerk'", {false});
        tFormMdi groups(3, true, m_data.get(), m_options);
        tFormMdi documents(1, false, m_data.get(), m_options);
        QCOMPARE(groups.rights(), 0);
        QCOMPARE(documents.rights(), 4 | 8 | 16);
        // The same window object is asked again, without a new sign-in: rights() must read the
        // current state and not a value kept from construction. It goes from 0 to 2 | 4 | 8 | 16,
        // which is 30.
        m_data->engine()->exec("update BdRedUsuarios set fBdsAux = ? where sUsuario = 'clerk'", {true});
        QCOMPARE(groups.rights(), 2 | 4 | 8 | 16);
    }

    void addressBookDefaults()
    {
        m_options.setValue(QStringLiteral("edPoblacionDef"), QStringLiteral("Burgos"));
        m_options.setValue(QStringLiteral("edProvinciaDef"), QStringLiteral("Castilla"));
        const qint64 spain = scalar(*m_data->engine(), "select min(Id) from BdPaises").toLongLong();
        m_options.setValue(QStringLiteral("luPais"), spain);
        TFormEditarAgenda shops(21, m_data.get(), m_options);
        script([&](QDialog &d) {
            auto &e = static_cast<TFormEditarAgenda &>(d);
            QCOMPARE(e.edPoblacion->text(), QStringLiteral("Burgos"));
            QCOMPARE(e.luPais->key().toLongLong(), spain);
            QVERIFY(!e.luPais->currentText().isEmpty());
            e.edTelefono->setText(QStringLiteral("947 000 111"));
            // Replaces the default town, so that the copy made later can tell a default applied
            // again (Burgos) from a value copied (Soria).
            e.edPoblacion->setText(QStringLiteral("Soria"));
            e.BtnAceptar->click();
        });
        shops.Ejecutar(meCrear, QStringLiteral("Papelería Centro"));
        // A copy keeps name and telephone but takes the defaults again.
        script([&](QDialog &d) {
            auto &e = static_cast<TFormEditarAgenda &>(d);
            QCOMPARE(e.edTelefono->text(), QStringLiteral("947 000 111"));
            QCOMPARE(e.edPoblacion->text(), QStringLiteral("Burgos"));
            e.edNombre->setText(QStringLiteral("Papelería Centro 2"));
            e.BtnAceptar->click();
        });
        // Copies the shop just created, which is still the current row. The telephone has no
        // default and is carried over.
        shops.dataSet()->copyOnAppend = true;
        shops.Ejecutar(meCrear);
        shops.dataSet()->copyOnAppend = false;
        // Original and copy, both stored under function 21, the code the editor was built with.
        QCOMPARE(scalar(*m_data->engine(), "select count(*) from BdAgenda where pFuncion = 21 and sTelefono = '947 000 111'").toInt(), 2);

        // A contact created from a borrower box is stored as a contact and becomes the box's choice.
        LookupBox borrower(m_data->TblContactos, QStringLiteral("sNombre"));
        m_data->TblPrestamos->open();
        // The loan has to be in insert state before the box is bound, so that the chosen borrower
        // has a record to be written to.
        m_data->TblPrestamos->insert();
        borrower.bind(m_data->TblPrestamos, QStringLiteral("pPrestadoA"));
        script([](QDialog &d) { static_cast<TFormEditarCatalogo &>(d).BtnAceptar->click(); });
        Crear_Desde_Lookup(19, &borrower, QStringLiteral("Marta Gil"), m_data.get(), m_options);
        const qint64 marta = scalar(*m_data->engine(), "select Id from BdAgenda where sNombre = 'Marta Gil' and pFuncion = 19").toLongLong();
        QVERIFY(marta > 0);
        // Read from the dataset buffer: choosing the new contact must write its key into the
        // unsaved loan at once.
        QCOMPARE(m_data->TblPrestamos->value("pPrestadoA").toLongLong(), marta);
        // The loan served only as a target for the box and is not stored.
        m_data->TblPrestamos->cancel();
    }

    void dialling()
    {
        RecordingSink sink;
        QList<QUrl> opened;
        bool works = true;
        // Receives the address instead of the system's handler, and lets the test decide through
        // "works" whether the call succeeds.
        TTapiDialer::opener = [&](const QUrl &u) {
            opened << u;
            return works;
        };
        TTapiDialer dialer;
        // With an empty number nothing is opened and, as the single notice at the end shows,
        // nothing is reported either.
        dialer.dial(QStringLiteral("  Ana "), QString());
        QVERIFY(opened.isEmpty());
        dialer.dial(QStringLiteral("  Ana "), QStringLiteral("+34 947 000 111"));
        // The spaces are taken out of the number and the leading plus is kept.
        QCOMPARE(opened.value(0).toString(), QStringLiteral("tel:+34947000111"));
        QCOMPARE(dialer.PartyToCall, QStringLiteral("Ana"));
        works = false;
        dialer.dial(QStringLiteral("Ana"), QStringLiteral("1"));
        QCOMPARE(sink.notices, QStringList{"The phone call has not been successful"});
        // The function refers to locals of this test and must not outlive them.
        TTapiDialer::opener = {};
    }

    void agendaInfoPanel()
    {
        m_data->engine()->exec("insert into BdAgenda (pFuncion, sNombre, sTelefono) values (19, 'Marta Gil', '600 111 222')");
        TFormAgenda window(19, m_data.get(), m_options);
        QCOMPARE(window.objectName(), QStringLiteral("FormAgenda19"));
        // Sized, shown and exposed before measuring, since the panel's height means little until
        // the window has been laid out.
        window.resize(700, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        InfoPanel *panel = window.PanelInfo;
        // Kept to show that hiding the panel and choosing another page brings back the same
        // height.
        const int height = panel->panelHeight();
        QVERIFY(height > 0);
        panel->MenuInfo->actions().last()->trigger();      // "&Ninguna"
        QCOMPARE(panel->currentPage(), window.tsNinguna);
        QVERIFY(panel->isHidden());
        QCOMPARE(panel->panelHeight(), 0);
        panel->MenuInfo->actions().at(1)->trigger();       // "Notas"
        QCOMPARE(panel->currentPage(), window.tsNotas);
        QCOMPARE(panel->panelHeight(), height);
        QVERIFY(panel->MenuInfo->actions().at(1)->isChecked());
        // Moves on to the next page without naming it, so the expected result depends on the notes
        // being the current page.
        panel->AccVentanaInfo->trigger();                  // from the notes to the last page
        QCOMPARE(panel->currentPage(), window.tsNinguna);
        // The record's menu: copy the focused value, a report of the record.
        panel->selectPage(0);
        auto *menu = window.cxVerticalGrid->findChild<QMenu *>(QStringLiteral("MenucxVerticalGrid"));
        QVERIFY(menu);
        QTreeWidgetItem *name = window.cxVerticalGrid->topLevelItem(0)->child(0);
        window.cxVerticalGrid->setCurrentItem(name);
        // The menu is never really opened, so the signal that prepares its entries for the current
        // row is sent by hand; the caption read next depends on it.
        emit menu->aboutToShow();
        QAction *copy = menu->findChild<QAction *>(QStringLiteral("OpcCopiar"));
        QCOMPARE(copy->text(), QStringLiteral("Copy ") + name->text(0));
        copy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Marta Gil"));
        // The report is built from the tree's contents, so the telephone of the record shown must
        // appear in it.
        QVERIFY(InfoPanel::recordReportHtml(window.cxVerticalGrid, "Contact").contains(QStringLiteral("600 111 222")));

        // Another record: the rows stay (and stay folded as the user left them), their values and
        // the buttons that act on a value are the new record's.
        m_data->engine()->exec("insert into BdAgenda (pFuncion, sNombre, sEmail) values (19, 'Luis Paz', 'luis@example.org')");
        DataSet *ds = window.dataSet();
        // The second contact was inserted by SQL, behind the open dataset's back.
        ds->refresh();
        QVERIFY(ds->locate(QStringLiteral("sNombre"), QStringLiteral("Marta Gil")));
        QTreeWidget *tree = window.cxVerticalGrid;
        // Finds a row by the field name stored under Qt::UserRole in its first column, so the
        // checks do not depend on captions or on positions in the tree. Gives null when the field
        // has no row.
        const auto rowOf = [tree](const QString &field) -> QTreeWidgetItem * {
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                if ((*it)->data(0, Qt::UserRole).toString() == field)
                    return *it;
            return nullptr;
        };
        // The pointer itself is kept: finding the same item after moving to another record proves
        // that the rows were reused and not rebuilt.
        QTreeWidgetItem *nameRow = rowOf(QStringLiteral("sNombre"));
        QVERIFY(nameRow);
        tree->topLevelItem(2)->setExpanded(false);
        QVERIFY(ds->locate(QStringLiteral("sNombre"), QStringLiteral("Luis Paz")));
        QCOMPARE(rowOf(QStringLiteral("sNombre")), nameRow);
        QCOMPARE(nameRow->text(1), QStringLiteral("Luis Paz"));
        // The second contact has no telephone; a leftover "600 111 222" would mean that empty
        // values are not written over the previous record's.
        QCOMPARE(rowOf(QStringLiteral("sTelefono"))->text(1), QString());
        QVERIFY(!tree->topLevelItem(2)->isExpanded());
        QList<QUrl> opened;
        Utilidades::opener = [&](const QUrl &u) {
            opened << u;
            return true;
        };
        // The button sits in the third column. It was there for the first contact too, so it must
        // use the address of the record shown now.
        qobject_cast<QToolButton *>(tree->itemWidget(rowOf(QStringLiteral("sEmail")), 2))->click();
        QCOMPARE(opened.value(0).toString(), QStringLiteral("mailto:luis@example.org"));
        Utilidades::opener = {};
        // Emptied elsewhere, the tree is filled again whole.
        tree->clear();
        // Clearing the tree destroyed its items, nameRow among them, so from here on the rows are
        // looked up again and the old pointer is not used.
        QVERIFY(ds->locate(QStringLiteral("sNombre"), QStringLiteral("Marta Gil")));
        QVERIFY(rowOf(QStringLiteral("sNombre")));
        QCOMPARE(rowOf(QStringLiteral("sNombre"))->text(1), QStringLiteral("Marta Gil"));
        panel->selectPage(2);
        window.close();
        // Closing the window for function 19 stores the page, and function 20 reads the same
        // value.
        QCOMPARE(TFormAgenda::remembered(20).page, 2);     // shared by the three lists
    }

    void locations()
    {
        // The full name, and a child created under the current row.
        TFormUbicaciones window(m_data.get(), m_options);
        DataSet *ds = window.dataSet();
        script([](QDialog &d) {
            auto &e = static_cast<TFormEditarUbicacion &>(d);
            e.edNombre->setText(QStringLiteral("Archivo"));
            e.edCodigo->setText(QStringLiteral("A1"));
            e.BtnAceptar->click();
        });
        // Code 0 creates a location; its full name is built from the name and the code.
        window.runEditor(0);
        QCOMPARE(ds->value("sNombreCompleto").toString(), QStringLiteral("Archivo / A1"));
        const QVariant archivo = ds->currentKey();
        QString parentShown;
        script([&](QDialog &d) {
            auto &e = static_cast<TFormEditarUbicacion &>(d);
            parentShown = e.edNivelPadre->text();
            e.edNombre->setText(QStringLiteral("Estante"));
            e.BtnAceptar->click();
        });
        // Code 5 creates a location below the current one, so the row created above must still be
        // current.
        window.runEditor(5);
        QCOMPARE(parentShown, QStringLiteral("Archivo / A1"));
        QCOMPARE(ds->value("pPadre"), archivo);
        // No code was typed, and the separator stays in the full name all the same.
        QCOMPARE(ds->value("sNombreCompleto").toString(), QStringLiteral("Estante / "));
        QTreeWidgetItem *item = LocationTree::itemOfKey(window.cxTreeList, ds->currentKey());
        // The tree must show the new row under its parent, not just hold the right key in the
        // dataset. Items carry their key under Qt::UserRole.
        QVERIFY(item && item->parent() && item->parent()->data(0, Qt::UserRole) == archivo);

        // Typing a letter in the parent box opens the selector; a loop is refused.
        RecordingSink sink;
        QVERIFY(ds->locate("Id", archivo));
        const QVariant estante = scalar(*m_data->engine(), "select Id from BdUbicaciones where sNombre = 'Estante'");
        // Serves two dialogs, one inside the other: the key pressed in the location editor opens
        // the selector, which picks the child of the location being edited. That choice is refused
        // with one notice and the parent box stays empty.
        script([&](QDialog &d) {
            if (auto *sel = qobject_cast<TFormSelecUbicacion *>(&d)) {
                sel->tree->setCurrentItem(LocationTree::itemOfKey(sel->tree, estante));
                sel->accept();
                return;
            }
            auto &e = static_cast<TFormEditarUbicacion &>(d);
            QTest::keyClick(e.edNivelPadre, Qt::Key_E);
            QVERIFY(e.edNivelPadre->text().isEmpty());
            e.reject();
        });
        window.runEditor(1);
        QVERIFY(m_captions.contains("Seleccione una ubicación"));
        QCOMPARE(sink.notices.size(), 1);
        QVERIFY(LocationTree::wouldLoop(*ds, archivo, estante));
        // The arguments are the location to move and its intended parent. "Archivo" under its own
        // child "Estante" closes a loop, while "Estante" under "Archivo" is the arrangement that
        // already exists.
        QVERIFY(!LocationTree::wouldLoop(*ds, estante, archivo));
        QVERIFY(LocationTree::wouldLoop(*ds, archivo, archivo));

        // A location that holds another is refused at once, before any question about its uses.
        m_options.setValue(QStringLiteral("chbVerRegBorrar"), false);
        QVERIFY(ds->locate("Id", archivo));
        // The refused parent above left a notice in this sink, and the checks below need both
        // lists to hold the deletion's messages alone.
        sink.questions.clear();
        sink.notices.clear();
        window.runEditor(3);
        // Confirmation is still switched on from init(), so silence here means the refusal comes
        // before that question as well.
        QVERIFY(sink.questions.isEmpty());
        QCOMPARE(sink.notices, QStringList{TFormModuloDatos::locationHasChildrenText()});
        QCOMPARE(scalar(*m_data->engine(), "select count(*) from BdUbicaciones where Id = ?", {archivo}).toInt(), 1);
    }

    void storageMedia()
    {
        // The additional-location list offers only the texts used with the chosen location.
        Engine &e = *m_data->engine();
        const qint64 first = scalar(e, "select min(Id) from BdUbicaciones").toLongLong();
        // Must differ from the first one, so the table needs at least two locations; otherwise
        // both texts would belong to the same place and both would be offered.
        const qint64 second = scalar(e, "select max(Id) from BdUbicaciones").toLongLong();
        e.exec("insert into BdSoportes (sNombre, pUbicacion, sUbicacionDetallada) values ('CD 1', ?, 'Caja 1')", {first});
        e.exec("insert into BdSoportes (sNombre, pUbicacion, sUbicacionDetallada) values ('CD 2', ?, 'Caja 2')", {second});
        TFormEditarSoporte editor(m_data.get(), m_options);
        QStringList offered;
        script([&](QDialog &d) {
            auto &s = static_cast<TFormEditarSoporte &>(d);
            // The location can be chosen by code or by name; setting one box must move the other
            // to the same key.
            s.luUbicacionCodigo->setKey(first);
            QCOMPARE(s.luUbicacion->key().toLongLong(), first);
            QVERIFY(!s.luUbicacion->currentText().isEmpty());
            s.rebuildAdditionalList();
            for (int i = 0; i < s.cbUbicacion2->count(); ++i)
                offered << s.cbUbicacion2->itemText(i);
            // Two icons with the same cache key share the same contents, which makes this a
            // comparison of the picture and not just a check that the tab has one.
            QCOMPARE(s.PageControl->tabIcon(s.PageControl->indexOf(s.tsUbicacion)).cacheKey(),
                     Icons::standard(QStyle::SP_DialogApplyButton).cacheKey());
            s.BtnAceptar->click();
        });
        editor.Ejecutar(meCrear, QStringLiteral("DVD 7"));
        // "Caja 2" is used with the other location and must be absent.
        QCOMPARE(offered, QStringList{"Caja 1"});
        QCOMPARE(scalar(e, "select pUbicacion from BdSoportes where sNombre = 'DVD 7'").toLongLong(), first);
    }

    void volumeSerial_data()
    {
        // The serial is the first eight hexadecimal digits, in capitals, split four and four:
        // "0f3e9c1a-77d2-..." gives 0F3E-9C1A. With no UUID it is all zeros.
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("serial");
        QTest::newRow("FAT serial") << "1a2b-3C4d" << "1A2B-3C4D";
        QTest::newRow("ext4 UUID") << "0f3e9c1a-77d2-4b8e-9a51-1c2d3e4f5a6b" << "0F3E-9C1A";
        QTest::newRow("NTFS serial") << "5A1B2C3D4E5F6A7B" << "5A1B-2C3D";
        QTest::newRow("none") << "" << "0000-0000";
    }
    void volumeSerial()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, serial);
        QCOMPARE(VolumeId::serialOfUuid(uuid), serial);
        // This part reads the real root volume of the machine running the test, so only the shape
        // of the result can be checked, not its value.
        const VolumeId::Volume root = VolumeId::read(QStringLiteral("/"));
        QCOMPARE(root.root, QStringLiteral("/"));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{4}-[0-9A-F]{4}$")).match(root.serial).hasMatch());
        QVERIFY(!VolumeId::identification(root).isEmpty());
        // A volume without a serial must not carry the all-zero one in its identification.
        QVERIFY(!VolumeId::identification(root).endsWith(QLatin1String("-0000-0000")));
    }

    // What names a volume wherever it is mounted, and the form earlier versions stored, which still finds the medium.
    void volumeIdentification_data()
    {
        // The identification is the label with the serial if there is one. Without a label it is
        // the whole UUID, and without that the mount path, whose closing slash is dropped unless
        // it is the root itself. "earlier" is the label or path, a hyphen and the serial, zeros
        // included; it is left empty in the rows where a single form is expected.
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("identification");
        QTest::addColumn<QString>("earlier");
        const QString ext4 = QStringLiteral("0f3e9c1a-77d2-4b8e-9a51-1c2d3e4f5a6b");
        QTest::newRow("label and serial") << "/media/cd/" << "BACKUP_2026" << "1A2B-3C4D" << false << "BACKUP_2026-1A2B-3C4D" << "";
        QTest::newRow("label, no serial") << "/media/cd/" << "BACKUP_2026" << "" << false << "BACKUP_2026" << "BACKUP_2026-0000-0000";
        QTest::newRow("FAT stick, no label") << "/media/ana/1A2B-3C4D/" << "" << "1A2B-3C4D" << false << "1A2B-3C4D"
                                             << "/media/ana/1A2B-3C4D/-1A2B-3C4D";
        QTest::newRow("ext4, no label") << "/mnt/data/" << "" << ext4 << false << ext4 << "/mnt/data/-0F3E-9C1A";
        QTest::newRow("network share") << "/mnt/nas/" << "nas:/export/docs" << "" << true << "nas:/export/docs" << "nas:/export/docs-0000-0000";
        QTest::newRow("nothing: the root") << "/" << "" << "" << false << "/" << "/-0000-0000";
        QTest::newRow("nothing: a folder") << "/media/cd/" << "" << "" << false << "/media/cd" << "/media/cd/-0000-0000";
        // 45 letters plus the hyphen and the serial make 55 characters, cut to 40. Only letters of
        // the label are left, so both forms would be equal and one is expected.
        QTest::newRow("long label") << "/media/x/" << QString(45, QLatin1Char('L')) << "1A2B-3C4D" << false << QString(40, QLatin1Char('L'))
                                    << "";
    }
    void volumeIdentification()
    {
        QFETCH(QString, root);
        QFETCH(QString, name);
        QFETCH(QString, uuid);
        QFETCH(bool, network);
        QFETCH(QString, identification);
        QFETCH(QString, earlier);
        // The serial is derived from the UUID as in real use, so a row cannot give a pair that
        // contradicts itself.
        const VolumeId::Volume v{root, name, VolumeId::serialOfUuid(uuid), network, uuid};
        QCOMPARE(VolumeId::identification(v), identification);
        const QStringList forms = VolumeId::storedForms(v);
        // The order matters: the current form comes first, which is what makes a search prefer it
        // to the earlier one.
        QStringList expected{identification};
        if (!earlier.isEmpty())
            expected << earlier;
        QCOMPARE(forms, expected);
        for (const QString &form : forms)
            QVERIFY(form.size() <= 40);
    }

    // A medium identified by an earlier version is still the one a folder of its volume is stored against; one
    // identified now is preferred to it.
    void mediumFoundByEitherForm()
    {
        Engine &e = *m_data->engine();
        // No label, network name or UUID, so the forms searched for are "/media/cd" and then
        // "/media/cd/-0000-0000".
        const VolumeId::Volume v{QStringLiteral("/media/cd/"), QString(), QStringLiteral("0000-0000"), false, QString()};
        QVERIFY(m_data->soporteOfIdentification(VolumeId::storedForms(v)).isNull());
        // Stored in capitals on purpose: the medium must be found whatever the case of its
        // identification.
        e.exec("insert into BdSoportes (sNombre, sIdentificacion) values ('CD earlier', '/MEDIA/CD/-0000-0000')");
        const qint64 earlier = scalar(e, "select Id from BdSoportes where sNombre = 'CD earlier'").toLongLong();
        QCOMPARE(m_data->soporteOfIdentification(VolumeId::storedForms(v)).toLongLong(), earlier);
        e.exec("insert into BdSoportes (sNombre, sIdentificacion) values ('CD now', '/media/cd')");
        const qint64 now = scalar(e, "select Id from BdSoportes where sNombre = 'CD now'").toLongLong();
        // Both media now match one of the forms. The second wins by the order of the forms,
        // although the other was stored first.
        QCOMPARE(m_data->soporteOfIdentification(VolumeId::storedForms(v)).toLongLong(), now);
        QVERIFY(m_data->soporteOfIdentification({QStringLiteral("/media/dvd")}).isNull());
    }

    void everyListOpensOverTheSampleData()
    {
        for (int code : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 18, 19, 20, 21}) {
            auto window = CatalogueWindows::create(code, m_data.get(), m_options);
            window->show();
            QVERIFY2(window->openEditor, qPrintable(window->objectName()));
            // Showing a window makes it the active one, and the shared actions checked below take
            // their state from it.
            QCOMPARE(TFormComun::FuncionActiva, window.get());
            QCOMPARE(window->recordCount(), window->dataSet()->recordCount());
            QVERIFY(TFormComun::instance()->action("AccCrear")->isEnabled());
            // Creating is possible in an empty list, while editing needs a record to act on.
            QCOMPARE(TFormComun::instance()->action("AccEditar")->isEnabled(), window->recordCount() > 0);
            // Every column shown has a caption, and not a code name.
            for (const int column : window->cxGrid->visibleColumns()) {
                const QString caption = window->cxGrid->model()->headerData(column, Qt::Horizontal).toString();
                // A field name such as "sNombre" starts with a small letter followed by a capital
                // and is caught by the pattern; "Nombre" is not.
                QVERIFY2(!caption.isEmpty() && !caption.contains(QRegularExpression(QStringLiteral("^[a-z][A-Z]"))),
                         qPrintable(window->objectName() + QLatin1String(": ") + caption + QLatin1Char('/') + QString::number(column)));
            }
            window->close();
            // A closed window must not remain the active one, since window is destroyed at the end
            // of this pass and the pointer would dangle.
            QVERIFY(TFormComun::FuncionActiva != window.get());
        }
    }

    void listWindowCopiesThroughItsEditor()
    {
        auto window = CatalogueWindows::create(8, m_data.get(), m_options);
        DataSet *ds = window->dataSet();
        position(ds, QStringLiteral("Javier Ortega"));
        script([](QDialog &d) {
            auto &e = static_cast<TFormEditarCatalogo &>(d);
            e.edNombre->setText(QStringLiteral("Javier Ortega Jr."));
            e.BtnAceptar->click();
        });
        // Code 2 copies the current record. Here the window sets copyOnAppend itself and has to
        // clear it again, unlike in the tests that call the editor directly.
        window->accionRegistro(2);
        QVERIFY(!ds->copyOnAppend);
        QCOMPARE(m_captions, QStringList{"Copy Author"});
        // The script changed the name alone, so the position can only have come from the copied
        // record.
        QCOMPARE(scalar(*m_data->engine(), "select sCargo from BdAutores where sNombre = 'Javier Ortega Jr.'").toString(),
                 QStringLiteral("Quality engineer"));
    }
};

// Supplies a main() with a full application object, which the widgets created in these tests
// require.
QTEST_MAIN(TestCatalogues)
#include "tst_catalogues.moc"
