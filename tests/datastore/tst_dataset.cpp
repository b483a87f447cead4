/*
 * Runs the dataset layer against a real database, through the datasets of a data module or through
 * queries built on its engine. Before each test `init` makes a backend and a module filled with
 * the install data, and `cleanup` takes both down. A test changes rows through a dataset, the
 * engine or a second connection from the backend, then checks what the dataset, the grid model or
 * a direct SQL read shows. Questions and notices meant for the user go to a `RecordingSink`, whose
 * `answers` must be filled before the call that asks. Slots ending in `_data` give the rows over
 * which the slot of the same name is run.
 */
#include "datastore/InstallData.h"
#include "support/TestSupport.h"
#include "datastore/DataSetModel.h"
#include "datastore/TFormModuloDatos.h"
#include "datastore/TableUtils.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

class TestDataSet : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBackend> m_backend;
    // Declared after the backend so that it is destroyed first even without `cleanup`, since the
    // module's engine belongs to a database the backend provides.
    std::unique_ptr<TFormModuloDatos> m_data;
    Engine *engine() { return m_data->engine(); }

private slots:
    // Qt Test calls this before each test slot and again for each data row, so a test may delete
    // or rename what it likes without undoing it.
    void init()
    {
        m_backend = std::make_unique<TestBackend>();
        m_data = dataModuleWithInstallData(*m_backend);
        // The blanks around the name are deliberate input: postStampsAndHooks expects the stamp to
        // read "maria" without them. Tests may replace this function later, because the module
        // calls it when it needs the name.
        m_data->osUserName = [] { return QStringLiteral("  maria  "); };
        if (m_backend->isServer())
            m_data->setServerUser(QStringLiteral("maria"), 1);
    }

    void cleanup()
    {
        // The module goes before the backend, as its open datasets still use the connection. The
        // reverse order would pull the database from under them.
        m_data.reset();
        m_backend.reset();
    }

    void modelReadsOnlyWhatIsShown()
    {
        // The install data already holds three documents, which is why the count below is 3003 and
        // other tests write their totals as "24 + 3".
        InstallData::fillDemo(*engine(), 3000, 0);
        Query *docs = m_data->QryDocumentos;
        // Set before `open`, so that the list is paged this way from its first read. With 100 rows
        // a page, row 2999 is the last row of the thirtieth page, far from anything read at the
        // start.
        docs->pageSize = 100;
        docs->open();
        QCOMPARE(docs->recordCount(), 3003);
        DataSetModel model(docs);
        QCOMPARE(model.rowCount(), 3003);
        // The looked-up author shows under its key's label, with the name of the row's own author.
        const int col = model.columnOfField("sAutor");
        QVERIFY(col >= 0);
        QCOMPARE(model.headerData(col, Qt::Horizontal).toString(), QStringLiteral("Creado por"));
        const QString author = model.data(model.index(2999, col)).toString();
        QVERIFY(!author.isEmpty());
        // The expected name comes from a join run straight on the database for the key of that
        // same row, so a lookup that took its author from a neighbouring row would show up here.
        QCOMPARE(author, engine()->scalar("select a.sNombre from BdDocumentos d join BdAutores a on a.Id = d.pAutor where d.Id = ?",
                                          {docs->valueAt(2999, "Id")}).toString());
        QVERIFY(docs->locate("Id", 1500));
        QCOMPARE(docs->value("Id").toInt(), 1500);
        QVERIFY(docs->locate("sCodigo", QStringLiteral("D-002500")));
        QCOMPARE(docs->value("sCodigo").toString(), QStringLiteral("D-002500"));
        // `recNo` and `rowOfKey` count rows alike, so after a `locate` the current position and
        // the row found by key must be the same number.
        QCOMPARE(docs->recNo(), docs->rowOfKey(docs->currentKey()));
        QVERIFY(!docs->locate("sCodigo", QStringLiteral("none")));
    }

    // A name added through another dataset of the catalogue (an editor's box creates it) shows in the list
    // at once; a key that names no row stays empty.
    void lookupFindsANameAddedElsewhere()
    {
        Query *docs = m_data->QryDocumentos;
        docs->open();
        DataSetModel model(docs);
        const int col = model.columnOfField("sAutor");
        (void)model.data(model.index(0, col));   // the authors' names are read now
        // Inserted through the engine and not through the authors' table, after the list has
        // already read its names. A lookup that kept the first set of names for good would show an
        // empty cell for this author.
        engine()->insertRow("BdAutores", {"sNombre"}, {QStringLiteral("Autora recién creada")});
        const QVariant added = engine()->scalar("select Id from BdAutores where sNombre = ?", {QStringLiteral("Autora recién creada")});
        const QVariant first = docs->valueAt(0, "Id");
        engine()->exec("update BdDocumentos set pAutor = ? where Id = ?", {added, first});
        // 987654 is the key of no author. The cell must then come out empty, not with the name of
        // some other row or the bare number.
        engine()->exec("update BdDocumentos set pRevisado = ? where Id = ?", {987654, first});
        docs->refresh();
        // The row is looked up again by key because a refresh reads the list anew, and a row
        // number taken before it need not fit any more.
        const int row = docs->rowOfKey(first);
        QCOMPARE(model.data(model.index(row, col)).toString(), QStringLiteral("Autora recién creada"));
        QVERIFY(model.data(model.index(row, model.columnOfField("sRevisado"))).toString().isEmpty());
    }

    // Rows that carry long notes keep fewer pages: what the pages hold stays within the list's
    // budget, and a page let go is read again whole.
    void pagesKeptWithinTheirBudget()
    {
        // 100 * 1024 characters take 200 KiB in memory, as a QString holds two bytes for each. A
        // page of four such rows is about 800 KiB, so the budget of 1 MiB set below has room for
        // one full page but not for two.
        const QString notes(100 * 1024, QLatin1Char('x'));
        for (int i = 0; i < 24; ++i)
            engine()->insertRow("BdDocumentos", {"sNombre", "mNotas"}, {QStringLiteral("Notes %1").arg(i), notes + QString::number(i)});
        Query *docs = m_data->QryDocumentos;
        docs->pageSize = 4;
        docs->cacheBytes = 1024 * 1024;
        docs->open();
        QCOMPARE(docs->recordCount(), 24 + 3);
        // The second round returns to pages that the first one had to let go. The comparison of
        // the notes inside then proves that they were read again in full.
        for (int round = 0; round < 2; ++round)
            for (int row = 0; row < docs->recordCount(); ++row) {
                const QString stored = docs->valueAt(row, "mNotas").toString();
                // The three installed documents have other names and are passed over. `mid(6)`
                // cuts "Notes " and leaves the number that was added to the end of the stored
                // text, so "Notes 7" must carry the notes ending in 7.
                if (docs->valueAt(row, "sNombre").toString().startsWith(QLatin1String("Notes ")))
                    QCOMPARE(stored, notes + docs->valueAt(row, "sNombre").toString().mid(6));
                // Checked after each row and not once at the end, since the budget must hold at
                // the moment a new page comes in, before older ones could be dropped at leisure.
                QVERIFY2(docs->cachedBytes() <= docs->cacheBytes, qPrintable(QString::number(docs->cachedBytes())));
            }
        // The lower bound keeps the test honest: a list that cached nothing would also stay within
        // the budget. More than the notes of three rows must still be held after the last read.
        QVERIFY(docs->cachedBytes() > 3 * 200 * 1024);
    }

    // Pictures and documents are not read with the list's pages, whatever the list's statement and
    // order: each row's own is read when asked for, a row without one gives none, and an edit of the
    // record writes and shows its own.
    void picturesAndDocumentsReadWhenAsked_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("order");
        // The line break splits the text into two entries of `sql` further down, so this case also
        // covers a statement whose condition stands on a line of its own.
        QTest::newRow("table alone") << "select * from BdDocumentos\nwhere Id > 0" << "";
        QTest::newRow("joined, by a looked-up name") << "select a.*, i.sNombre as sAutor from BdDocumentos as a "
                                                        "left outer join BdAutores as i on (a.pAutor = i.Id)"
                                                     << "sAutor desc";
        QTest::newRow("by a column no index gives") << "select d.* from BdDocumentos d" << "NumPaginas desc, sNombre";
    }
    void picturesAndDocumentsReadWhenAsked()
    {
        QFETCH(QString, select);
        QFETCH(QString, order);
        const QByteArray picture(200 * 1024, 'x');
        // The remainders mix the cases: every third row has no picture and every fourth no
        // document. Row 4 has a picture only, row 3 a document only, row 12 neither and row 5
        // both. The edits at the end of the test rely on rows 3 and 4 being of these kinds.
        for (int i = 0; i < 24; ++i)
            engine()->insertRow("BdDocumentos", {"sNombre", "NumPaginas", "pAutor", "Imagen", "mDocRtf"},
                                {QStringLiteral("Picture %1").arg(i), i % 5, 1 + i % 2, i % 3 ? QVariant(picture + QByteArray::number(i)) : QVariant(),
                                 i % 4 ? QVariant(QStringLiteral("{\\rtf1 text %1}").arg(i)) : QVariant()});
        Query docs(engine(), QStringLiteral("QryPictures"));
        docs.sql = select.split(QLatin1Char('\n'));
        docs.setOrderOverride(order);
        // Needed for the edits at the end of the test, which go through this same query, joined or
        // not.
        docs.requestLive = true;
        docs.pageSize = 4;
        docs.open();
        QCOMPARE(docs.recordCount(), 24 + 3);
        // The picture is left out of the pages, yet the field must still be declared with its
        // type, or callers could not tell that there is something to ask for.
        QCOMPARE(docs.field("Imagen")->type, FieldType::Blob);
        for (int round = 0; round < 2; ++round)
            for (int row = 0; row < docs.recordCount(); ++row) {
                const QString name = docs.valueAt(row, "sNombre").toString();
                // The installed documents get -1, meaning neither picture nor document is
                // expected. The tests of `i < 0` must come first in the conditions below, because
                // in C++ -1 % 4 is -1 and not 0, which would read as a row that has one.
                const int i = name.startsWith(QLatin1String("Picture ")) ? name.mid(8).toInt() : -1;
                const QVariant stored = docs.valueAt(row, "Imagen"), rtf = docs.valueAt(row, "mDocRtf");
                QCOMPARE(stored.isNull(), i < 0 || i % 3 == 0);
                if (!stored.isNull())
                    QCOMPARE(stored.toByteArray(), picture + QByteArray::number(i));
                QCOMPARE(rtf.isNull(), i < 0 || i % 4 == 0);
                if (!rtf.isNull())
                    QCOMPARE(rtf.toString(), QStringLiteral("{\\rtf1 text %1}").arg(i));
            }
        // Whole pages of the list hold no picture, and its statement reads none.
        QVERIFY2(docs.cachedBytes() < 64 * 1024, qPrintable(QString::number(docs.cachedBytes())));
        // Runs the page statement by itself to see what the database is asked for. Whatever stands
        // in the two columns may be a mark of some kind, but not bytes or text, which would be the
        // contents.
        QSqlQuery read = engine()->exec(docs.pageStatement());
        int rowsRead = 0;
        for (; read.next(); ++rowsRead)
            for (const char *column : {"Imagen", "mDocRtf"}) {
                const QVariant v = read.value(read.record().indexOf(QLatin1String(column)));
                QVERIFY2(v.typeId() != QMetaType::QByteArray && v.typeId() != QMetaType::QString, column);
            }
        // Makes sure the loop went over every row: with an empty result the type checks inside it
        // would have passed without testing anything.
        QCOMPARE(rowsRead, docs.recordCount());
        // A grid's cell tells from the page alone whether its row has a document: with the
        // documents taken away under the list, the cells still tell which rows had one.
        DataSetModel model(&docs);
        const int column = model.columnOfField("mDocRtf");
        QVERIFY(column >= 0);
        // The picture has a field in the query but no column in the grid's model, while the
        // document has both.
        QCOMPARE(model.columnOfField("Imagen"), -1);
        // Done behind the list and with no refresh, so the cells can answer only from the pages
        // already held. A cell that went to the database for its text would now find nothing.
        engine()->exec("update BdDocumentos set mDocRtf = null where mDocRtf is not null");
        for (int row = 0; row < docs.recordCount(); ++row) {
            const QString name = docs.valueAt(row, "sNombre").toString();
            const int i = name.startsWith(QLatin1String("Picture ")) ? name.mid(8).toInt() : -1;
            // The label stands for the document and is not its text. The condition groups as `(i
            // >= 0 && i % 4)`, so installed rows and multiples of four must give an empty cell.
            QCOMPARE(model.data(model.index(row, column)).toString(), i >= 0 && i % 4 ? QStringLiteral("Text document") : QString());
        }

        // Row 4 has a picture and no document. The edit turns this round, so clearing one column
        // and filling the other are tested in a single post.
        QVERIFY(docs.locate("sNombre", QStringLiteral("Picture 4")));
        const int row = docs.recNo();
        docs.edit();
        QCOMPARE(docs.value("Imagen").toByteArray(), picture + "4");
        docs.setValue("Imagen", QVariant());
        docs.setValue("mDocRtf", QStringLiteral("{\\rtf1 new}"));
        docs.post();
        // Posting must leave the list on the same row. None of the columns used for sorting was
        // changed, so the record keeps its place in each of the three orders.
        QCOMPARE(docs.recNo(), row);
        QVERIFY(docs.value("Imagen").isNull());
        QCOMPARE(docs.value("mDocRtf").toString(), QStringLiteral("{\\rtf1 new}"));
        // Asks the database itself, because the dataset could show an empty picture from its own
        // copy without having written it.
        QVERIFY(engine()->scalar("select Imagen from BdDocumentos where sNombre = 'Picture 4'").isNull());
        // Now the opposite case, a record without a picture that gets one. The current row moves
        // away from row 4, which lets the lines below read both records side by side.
        QVERIFY(docs.locate("sNombre", QStringLiteral("Picture 3")));
        QVERIFY(docs.value("Imagen").isNull());
        docs.edit();
        docs.setValue("Imagen", QByteArray("new picture"));
        docs.post();
        QCOMPARE(docs.value("Imagen").toByteArray(), QByteArray("new picture"));
        QCOMPARE(docs.valueAt(row, "mDocRtf").toString(), QStringLiteral("{\\rtf1 new}"));
        QVERIFY(docs.valueAt(row, "Imagen").isNull());
        // Repeated on purpose: reading the other row with `valueAt` just above must not replace
        // the picture held for the current record.
        QCOMPARE(docs.value("Imagen").toByteArray(), QByteArray("new picture"));
    }

    void postStampsAndHooks()
    {
        Table *blobs = m_data->TblBlobs;
        blobs->open();
        blobs->insert();
        // Attaches a blob to record 1 of function 1, the documents. Besides the stamps tested
        // here, the end of this test needs the row, since it is what turns on the spreadsheet flag
        // of document 1.
        blobs->setValue("TipoBlob", 2);
        blobs->setValue("pFuncion", 1);
        blobs->setValue("pRegistro", 1);
        blobs->setValue("sNombre", QStringLiteral("Hoja"));
        blobs->post();
        const QDateTime created = blobs->value("FechaCreacion").toDateTime();
        QVERIFY(created.isValid());
        // Stamps are kept in whole seconds. That makes the two dates of a new record equal, and it
        // is also why the wait below is longer than one second.
        QCOMPARE(created.time().msec(), 0);
        QCOMPARE(blobs->value("FechaModif").toDateTime(), created);
        QCOMPARE(blobs->value("sCreadoPor").toString(), QStringLiteral("maria"));

        // With stamps in whole seconds, an edit made at once could get the same second as the
        // insert and `FechaModif` would not be greater. 1100 ms is sure to reach the next one.
        QTest::qWait(1100);
        // Locally an empty user name leaves the author stamps as they were.
        m_data->osUserName = [] { return QString(); };
        blobs->edit();
        blobs->setValue("sNombre", QStringLiteral("Hoja 2"));
        blobs->post();
        QCOMPARE(blobs->value("FechaCreacion").toDateTime(), created);
        QVERIFY(blobs->value("FechaModif").toDateTime() > created);
        QCOMPARE(blobs->value("sModificadoPor").toString(), QStringLiteral("maria"));   // empty user leaves it

        // The spreadsheet flag follows the attachments of the record.
        Query *docs = m_data->QryDocumentosVivo;
        // The live query has to be prepared for its function and mode before it is opened. Other
        // tests follow the same order.
        m_data->Preparar_Query_Vivo(1, meEditar, docs);
        docs->open();
        QVERIFY(docs->locate("Id", 1));
        // Nothing is set between `edit` and `post`: posting alone must work out the flag from the
        // attachments in the database.
        docs->edit();
        docs->post();
        QCOMPARE(docs->value("fHojaCalc").toBool(), true);
    }

    void fileExtensionAndType_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("type");
        QTest::newRow("capitals") << "Informe.PDF" << "pdf" << "PDF document";
        QTest::newRow("last suffix") << "report.tar.gz" << "gz" << "";
        QTest::newRow("no extension") << "README" << "" << "";
        // "doc" is listed by an installed type and also by the "Office" type which the test adds
        // below. The expected name is that of the installed one.
        QTest::newRow("doc in two lists takes the first") << "carta.doc" << "doc" << "Word processor";
        QTest::newRow("docx") << "carta.docx" << "docx" << "Word processor";
        // "oc" is found inside "doc" as plain text. The match must therefore be made on the whole
        // extension, bounded at both ends.
        QTest::newRow("part of an extension is no match") << "x.oc" << "oc" << "";
        QTest::newRow("blank clears") << "   " << "" << "";
    }

    void fileExtensionAndType()
    {
        QFETCH(QString, file);
        QFETCH(QString, extension);
        QFETCH(QString, type);
        Table *types = m_data->TblTiposFichero;
        types->open();
        types->insert();
        types->setValue("sNombre", QStringLiteral("Office"));
        // Entered without a line break at the end. The post adds the missing one and also fills
        // the text of one line, where each extension is followed by a blank, so that the last
        // entry ends like the others.
        types->setValue("mExtensiones", QStringLiteral("docx\r\ndoc"));
        types->post();
        QCOMPARE(types->value("mExtensiones").toString(), QStringLiteral("docx\r\ndoc\r\n"));
        QCOMPARE(types->value("sExtensionesStr").toString(), QStringLiteral("docx doc "));

        Query *live = m_data->QryDocumentosVivo;
        m_data->Preparar_Query_Vivo(1, meCrear, live);
        live->open();
        live->insert();
        live->setValue("sNombre", QStringLiteral("Con fichero"));
        live->setValue("sFichero", file);
        // Given in every case, even with a blank file name. There the post must empty both
        // columns, as a folder means nothing without its file.
        live->setValue("pPath", 1);
        live->post();
        QCOMPARE(live->value("sExtension").toString(), extension);
        QCOMPARE(live->value("sTipoFichero").toString(), type);
        // Here the name is three blanks. It must end up as null and not as stored blanks, and the
        // folder set above must go with it.
        if (file.trimmed().isEmpty()) {
            QVERIFY(live->isNull("sFichero"));
            QVERIFY(live->isNull("pPath"));
        }
    }

    void rowRules()
    {
        Table *loc = m_data->TblUbicaciones;
        loc->open();
        loc->insert();
        loc->setValue("sNombre", QStringLiteral("Archivo"));
        loc->post();
        // The full name is built by the post from the name alone for a location without a parent,
        // and it ends with the separator.
        QCOMPARE(loc->value("sNombreCompleto").toString(), QStringLiteral("Archivo / "));

        Query *contacts = m_data->QryContactosRegVivo;
        contacts->open();
        contacts->insert();
        contacts->setValue("sNombre", QStringLiteral("Pedro"));
        contacts->setValue("pEntidad", 1);
        contacts->post();
        // No `sCargo` was given, so the post copies the contact's name into it.
        QCOMPARE(contacts->value("sCargo").toString(), QStringLiteral("Pedro"));

        Query *reg = m_data->QryRegistroDocVivo;
        m_data->Preparar_Query_Vivo(2, meCrear, reg);
        reg->open();
        reg->insert();
        // For this type the entity is taken from the destination and the contact from the
        // addressee. The three keys 7, 8 and 9 differ so that a value copied from the wrong
        // column, such as the origin's 7, cannot pass.
        reg->setValue("pTipoDocReg", 2);
        reg->setValue("pOrigen", 7);
        reg->setValue("pDestino", 8);
        reg->setValue("pDestinatario", 9);
        reg->post();
        QCOMPARE(reg->value("pEntidad").toInt(), 8);
        QCOMPARE(reg->value("pContacto").toInt(), 9);
    }

    void liveEditsReachTheList()
    {
        // The list is opened first and stays open. The edits below go through another dataset, and
        // the list must follow them without a refresh from the test.
        Query *list = m_data->QryDocumentos;
        list->open();
        const int before = list->recordCount();
        Query *live = m_data->QryDocumentosVivo;
        m_data->Preparar_Query_Vivo(1, meCrear, live);
        live->open();
        live->insert();
        live->setValue("sNombre", QStringLiteral("Nuevo documento"));
        live->post();
        QCOMPARE(list->recordCount(), before + 1);
        // The list has not only gained the row but also moved to it, since `value` reads the
        // current record.
        QCOMPARE(list->value("sNombre").toString(), QStringLiteral("Nuevo documento"));
        // Back at -1, so no record is left waiting to be brought into the list.
        QCOMPARE(m_data->IdRegistroASincronizar, -1);

        live->edit();
        live->setValue("sNombre", QStringLiteral("Documento cambiado"));
        live->post();
        QCOMPARE(list->value("sNombre").toString(), QStringLiteral("Documento cambiado"));

        // The key is kept before the removal, because afterwards the current record is no longer
        // this one.
        const QVariant id = live->currentKey();
        live->remove();
        QCOMPARE(list->recordCount(), before);
        QCOMPARE(list->rowOfKey(id), -1);
    }

    void editConflicts()
    {
        RecordingSink sink;
        Table *authors = m_data->TblAutores;
        authors->open();
        // A second connection plays the other user. Its changes go past the module, which can
        // notice them only by comparing with the database when an edit starts.
        auto other = m_backend->open();
        const QVariant id = authors->currentKey();
        other->exec("update BdAutores set sCargo = ? where Id = ?", {QStringLiteral("changed elsewhere"), id});
        // An isolated conflict re-reads the row and retries without asking.
        m_data->lastEditError = QDateTime::currentDateTime().addSecs(-60);
        authors->edit();
        QVERIFY(sink.questions.isEmpty());
        QCOMPARE(authors->value("sCargo").toString(), QStringLiteral("changed elsewhere"));
        authors->cancel();

        // A second one within six seconds asks; "no" abandons the edit.
        other->exec("update BdAutores set sCargo = ? where Id = ?", {QStringLiteral("again"), id});
        // The test does not move the time this time, so the conflict settled a moment ago still
        // counts as recent. The single "no" answers the one question expected.
        sink.answers = {false};
        QVERIFY_THROWS_EXCEPTION(AbortError, authors->edit());
        QCOMPARE(sink.questions.size(), 1);
        QVERIFY(sink.questions.first().startsWith("The record has been modified or deleted by other user."));
        // Giving up must leave the table ready for use and not half way into an edit.
        QCOMPARE(authors->state(), DataSet::Browse);

        // A row deleted behind the list is told as deleted.
        other->exec("delete from BdAutores where Id = ?", {authors->currentKey()});
        // Set back again so that the deletion is met as an isolated conflict, and the notice comes
        // from the missing row and not from the question about repeated conflicts.
        m_data->lastEditError = QDateTime::currentDateTime().addSecs(-60);
        QVERIFY_THROWS_EXCEPTION(AbortError, authors->edit());
        QVERIFY(sink.notices.contains("The record you are trying to reach has been deleted by another user."));
    }

    void changeWhileEditingKeepsBothChanges()
    {
        RecordingSink sink;
        Table *authors = m_data->TblAutores;
        authors->open();
        const QVariant id = authors->currentKey();
        authors->edit();
        authors->setValue("sNombre", QStringLiteral("Nombre nuevo"));
        // The other user changes a different column of the row after the edit has begun. The check
        // made when an edit starts is already past, so it is the post that must deal with this.
        m_backend->open()->exec("update BdAutores set sCargo = ? where Id = ?", {QStringLiteral("Cargo ajeno"), id});
        m_data->lastEditError = QDateTime::currentDateTime().addSecs(-60);
        authors->post();
        QVERIFY(sink.questions.isEmpty());
        // Reads both columns from the database. A post that wrote back the whole record as first
        // read would have put the old `sCargo` over the other user's.
        QSqlQuery q = engine()->exec("select sNombre, sCargo from BdAutores where Id = ?", {id});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Nombre nuevo"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("Cargo ajeno"));
        QCOMPARE(authors->state(), DataSet::Browse);
    }

    void lockedRecordAsksToRetry()
    {
        if (!m_backend->isServer())
            QSKIP("a local database has one user");
        RecordingSink sink;
        // A whole second module with its own connection, as another running program would have.
        // Both modules' questions end up in the same sink.
        TFormModuloDatos second;
        second.useEngine(m_backend->open());
        // Two short tries keep the refusal quick, so the test does not sit through the normal wait
        // for a lock.
        second.engine()->lockRetryCount = 2;
        second.engine()->lockWaitMs = 10;
        Table *mine = m_data->TblAutores;
        Table *theirs = second.TblAutores;
        mine->open();
        theirs->open();
        mine->edit();
        sink.answers = {false};
        QVERIFY_THROWS_EXCEPTION(AbortError, theirs->edit());
        QCOMPARE(sink.questions, QStringList{"The record you are trying to modify is locked by another user.\r\r"
                                             "Do you want to retry the operation?"});
        // Once the edit is cancelled the record is free at once: no question, no wait.
        mine->cancel();
        QElapsedTimer clock;
        clock.start();
        // Must succeed on a lock just given up. The count of questions stays at the one asked
        // before, and the limit of five seconds leaves room for a slow server while still catching
        // a long wait.
        theirs->edit();
        QCOMPARE(sink.questions.size(), 1);
        QVERIFY(clock.elapsed() < 5000);
        theirs->setValue("sCargo", QStringLiteral("Director"));
        theirs->post();
        // Read through the first user's connection, which proves that the second user's post was
        // really committed.
        QCOMPARE(engine()->scalar("select sCargo from BdAutores where Id = ?", {theirs->currentKey()}).toString(),
                 QStringLiteral("Director"));
    }

    void cancellingAnEditKeepsOtherWork()
    {
        // An author created while a document is being edited survives the document's cancel.
        Query *live = m_data->QryDocumentosVivo;
        m_data->Preparar_Query_Vivo(1, meEditar, live);
        live->open();
        // The document's edit stays open while the author is inserted and posted on the same
        // connection. If that edit held a transaction until its end, the cancel would roll the
        // author back with it.
        live->edit();
        Table *authors = m_data->TblAutores;
        authors->open();
        authors->insert();
        authors->setValue("sNombre", QStringLiteral("Autora nueva"));
        authors->post();
        // This change belongs to the document's edit and is lost with the cancel. The author it
        // points to must not be.
        live->setValue("pAutor", authors->currentKey());
        live->cancel();
        QCOMPARE(engine()->scalar("select count(*) from BdAutores where sNombre = ?", {QStringLiteral("Autora nueva")}).toInt(), 1);
        // No transaction may be left behind, or later writes on this connection would hang on a
        // commit that nobody makes.
        QVERIFY(!engine()->inTransaction());
    }

    void duplicateNameIsSaidInWords()
    {
        RecordingSink sink;
        Table *authors = m_data->TblAutores;
        authors->open();
        authors->insert();
        // Written in capitals and without accents, so that the clash depends on names being
        // compared folded. The notice repeats the name as it was typed.
        authors->setValue("sNombre", QStringLiteral("LUCIA FERNANDEZ"));
        try {
            authors->post();
            QFAIL("a duplicate name was accepted");
        } catch (const AbortError &) {
        }
        // The name is the one unique index of the catalogue: the notice names it, folding aside.
        QCOMPARE(sink.notices.first(), QStringLiteral("There is already a record named \"LUCIA FERNANDEZ\" (capital letters and "
                                                      "accents aside).\r\rPlease, give it another name."));
        QCOMPARE(authors->state(), DataSet::Insert);   // the user can still correct it
        authors->setValue("sNombre", QStringLiteral("Lucía Fernández Ruiz"));
        // Completes the very insert that failed: the refused post must have kept the record and
        // its values, so that changing the name is enough.
        authors->post();
        QCOMPARE(authors->state(), DataSet::Browse);
    }

    void deleteAvailableChecksTheCount()
    {
        RecordingSink sink;
        Table *countries = m_data->TblPaises;
        countries->open();
        // The count as the user saw it. It is handed to the deletion, which compares it with what
        // the database holds at that moment.
        const int shown = countries->recordCount();
        // Someone added a row meanwhile: nothing is deleted.
        m_backend->open()->insertRow("BdPaises", {"sNombre"}, {QStringLiteral("Italia")});
        // The deletion asks twice, so two answers are supplied. Both are "yes" here, which leaves
        // the changed count as the only thing that can stop it.
        sink.answers = {true, true};
        QVERIFY(!m_data->Borrar_Registros_Disponibles(18, shown, QString()));
        QVERIFY(sink.notices.contains("The following database cannot be modified: BdPaises"));
        QCOMPARE(engine()->scalar("select count(*) from BdPaises").toInt(), shown + 1);
        QCOMPARE(sink.questions.size(), 2);

        // After a refresh the count takes in the added country, and the same call with the same
        // answers now goes through.
        countries->refresh();
        sink.answers = {true, true};
        QVERIFY(m_data->Borrar_Registros_Disponibles(18, countries->recordCount(), QString()));
        QCOMPARE(engine()->scalar("select count(*) from BdPaises").toInt(), 0);
    }

    // The rows go in one statement with their attachments; progress is told in steps, not per row.
    void deleteAvailableInOneStatement()
    {
        RecordingSink sink;
        Engine *e = engine();
        for (int i = 0; i < 20; ++i)
            e->insertRow("BdDocumentos", {"sNombre"}, {QStringLiteral("Doc %1").arg(i)});
        // The two attachments below share this record number but belong to different functions. A
        // deletion that looked at the number alone would also take the one of function 2.
        const qint64 first = e->scalar("select min(Id) from BdDocumentos").toLongLong();
        e->insertRow("BdBlobs", {"TipoBlob", "pFuncion", "pRegistro", "sNombre"}, {2, 1, first, QStringLiteral("Hoja")});
        e->insertRow("BdBlobs", {"TipoBlob", "pFuncion", "pRegistro", "sNombre"}, {2, 2, first, QStringLiteral("Hoja")});
        DataSet *docs = m_data->DataSet_Funcion(1);
        docs->open();
        QList<QPair<int, int>> steps;
        sink.answers = {true, true};
        QVERIFY(m_data->Borrar_Registros_Disponibles(1, docs->recordCount(), QString(),
                                                     [&](int pos, int max) { steps << qMakePair(pos, max); }));
        QCOMPARE(e->scalar("select count(*) from BdDocumentos").toInt(), 0);
        QCOMPARE(e->scalar("select count(*) from BdBlobs where pFuncion = 1").toInt(), 0);
        QCOMPARE(e->scalar("select count(*) from BdBlobs where pFuncion = 2").toInt(), 1);   // another function's record
        // More than twenty documents are deleted, yet three calls at most are allowed. The last
        // one must be (2, 2), so the maximum counts the steps of the work and not the rows.
        QVERIFY(steps.size() <= 3);
        QCOMPARE(steps.last(), qMakePair(2, 2));
    }

    // A location that holds others is not deleted, alone or among the available records.
    void locationWithChildrenStays()
    {
        RecordingSink sink;
        Engine *e = engine();
        // Clears the installed locations so that the counts below cover just the parent and its
        // child. A parent key of 0 marks the one at the top.
        e->exec("delete from BdUbicaciones");
        const qint64 office = e->insertRow("BdUbicaciones", {"pPadre", "sCodigo", "sNombre"}, {0, QStringLiteral("OF"), QStringLiteral("Office")});
        e->insertRow("BdUbicaciones", {"pPadre", "sCodigo", "sNombre"}, {office, QStringLiteral("A1"), QStringLiteral("Cabinet A")});
        Table *locations = m_data->TblUbicaciones;
        // Closed and opened again because both rows were inserted through the engine, past this
        // table.
        locations->close();
        locations->open();
        QVERIFY(locations->locate("Id", office));
        QVERIFY_THROWS_EXCEPTION(AbortError, locations->remove());
        QCOMPARE(e->scalar("select count(*) from BdUbicaciones").toInt(), 2);
        QCOMPARE(sink.notices.last(), TFormModuloDatos::locationHasChildrenText());

        const QString parentOnly = QStringLiteral("sCodigo = 'OF'");
        // The filter leaves the parent alone among the available records. Deleting it would strand
        // the cabinet, which the filter hides, so the check has to look beyond the rows shown.
        locations->setGridFilter(parentOnly);
        locations->refresh();
        sink.answers = {true, true};
        QVERIFY(!m_data->Borrar_Registros_Disponibles(10, 1, parentOnly));
        QCOMPARE(e->scalar("select count(*) from BdUbicaciones").toInt(), 2);
        locations->setGridFilter(QString());
        locations->refresh();
        sink.answers = {true, true};
        // Without the filter the child is among the records to be deleted as well, so no location
        // would be left pointing to a missing parent.
        QVERIFY(m_data->Borrar_Registros_Disponibles(10, 2, QString()));   // the whole tree may go
        QCOMPARE(e->scalar("select count(*) from BdUbicaciones").toInt(), 0);
    }

    // The list's filter and the grid's are each a whole condition: an "or" in one does not reach across.
    void deleteAvailableKeepsEachFilterWhole()
    {
        RecordingSink sink;
        engine()->exec("delete from BdPaises");
        for (const char *name : {"Alemania", "Bélgica", "Chipre"})
            engine()->insertRow("BdPaises", {"sNombre"}, {QString::fromUtf8(name)});
        Table *countries = m_data->TblPaises;
        countries->close();
        // Joined without brackets, the grid's condition first, this would read "not Bélgica and
        // Alemania, or Bélgica", and "and" binds tighter than "or": two rows instead of one. Kept
        // whole, the filters leave Alemania alone.
        countries->setFilterText(QStringLiteral("sNombre = 'Alemania' or sNombre = 'Bélgica'"));
        countries->setFiltered(true);
        const QString grid = QStringLiteral("sNombre <> 'Bélgica'");
        countries->setGridFilter(grid);
        countries->open();
        QCOMPARE(countries->recordCount(), 1);
        sink.answers = {true, true};
        QVERIFY(m_data->Borrar_Registros_Disponibles(18, 1, grid));
        // Bélgica, hidden by the grid's filter, and Chipre, outside the list's own, must both
        // still be there. The deletion applies the two filters just as the list did.
        QCOMPARE(engine()->scalar("select count(*) from BdPaises").toInt(), 2);
        QCOMPARE(engine()->scalar("select count(*) from BdPaises where sNombre = 'Alemania'").toInt(), 0);
        countries->close();
        countries->setFiltered(false);
        countries->setGridFilter(QString());
    }

    void functionsAndFixedTables()
    {
        QCOMPARE(m_data->DataSet_Funcion(1), m_data->QryDocumentos);
        // A function number with the bit 0x80 set finds the same dataset as the number without it:
        // 0x88 gives what 8 gives.
        QCOMPARE(m_data->DataSet_Funcion(0x80 | 8), m_data->TblAutores);
        QCOMPARE(m_data->DataSet_Funcion(20), m_data->TblEditoriales);
        QCOMPARE(m_data->DataSet_Funcion(24), nullptr);
        // The live query answers with the same function as its list, though `DataSet_Funcion`
        // gives back the list. A table that belongs to no function gives 0, as the next line
        // shows.
        QCOMPARE(m_data->Funcion_DataSet(m_data->QryDocumentosVivo), 1);
        QCOMPARE(m_data->Funcion_DataSet(m_data->TblPaths), 0);
        QCOMPARE(TFormModuloDatos::Orden_Defecto_Funcion(15), QStringLiteral("SEntidad;SNombre"));
        QCOMPARE(TFormModuloDatos::Campo_Nombre_Funcion(16), QStringLiteral("sNumero"));

        // Spoils a fixed row to see it put back. The count afterwards shows that the row was
        // corrected in place and not added a second time.
        engine()->exec("update BdRespuestas set sNombre = ? where Id = 1", {QStringLiteral("Otro")});
        m_data->Inicializar_Tablas_Fijas();
        QCOMPARE(engine()->scalar("select sNombre from BdRespuestas where Id = 1").toString(), QStringLiteral("Not expected"));
        QCOMPARE(engine()->scalar("select count(*) from BdRespuestas").toInt(), 3);
    }

    // Sorting by a looked-up name joins tables that share column names with the documents: every
    // filter still names the documents' own columns and finds what the plain statement finds.
    void filtersOverJoinedSorts_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("gridFilter");
        QTest::newRow("client") << "pCliente = 1" << "";
        QTest::newRow("name") << "" << "sNombre like '%a%'";
        QTest::newRow("code") << "" << "sCodigo is not null";
        QTest::newRow("modified") << "FechaModif is not null" << "";
        QTest::newRow("both") << "pCliente = 1 or pCliente is null" << "sCodigo is not null and sNombre is not null";
    }

    void filtersOverJoinedSorts()
    {
        QFETCH(QString, filter);
        QFETCH(QString, gridFilter);
        // Gives a client to the documents with an even key, so that the filter on the client has
        // some rows to keep and some to drop.
        engine()->exec("update BdDocumentos set pCliente = 1 where Id % 2 = 0");
        Query plain(engine(), QStringLiteral("QryPlain"));
        plain.sql = {QStringLiteral("select * from BdDocumentos")};
        Query joined(engine(), QStringLiteral("QryJoined"));
        joined.sql = {QStringLiteral("select a.*, o.sNombre as sCliente, i.sNombre as sAutor from BdDocumentos as a "
                                     "left outer join BdClientes as o on (a.pCliente = o.Id) "
                                     "left outer join BdAutores as i on (a.pAutor = i.Id)"),
                      QStringLiteral("order by sCliente desc, sAutor")};
        // Both queries get the same filters through the same calls before opening, so a difference
        // in their counts can come only from the join and the order.
        for (Query *q : {&plain, &joined}) {
            q->setFilterText(filter);
            q->setFiltered(!filter.isEmpty());
            q->setGridFilter(gridFilter);
            q->open();
        }
        // Two empty lists would agree as well, so at least one row must pass each filter.
        QVERIFY(plain.recordCount() > 0);
        QCOMPARE(joined.recordCount(), plain.recordCount());
        QVERIFY(joined.fieldIndex(QStringLiteral("sCliente")) >= 0);
        QVERIFY(joined.moveTo(joined.recordCount() - 1));   // the last page: the ordered statement with its tie-break
        QVERIFY(!joined.value(QStringLiteral("Id")).isNull());
    }

    // Pages read from a neighbour's edge row or from the end, and the row of a key counted by the
    // database, all agree with one plain read of the ordered statement: duplicates, nulls of
    // both engines' placing, both directions, a joined name.
    void pagesAndRowsFollowTheOrder_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("walks");   // reads along the index of its order, passing over the rows that fail
        QTest::newRow("name") << "sNombre" << "" << false;
        QTest::newRow("name desc") << "sNombre desc" << "" << false;
        QTest::newRow("nulls") << "FechaCaducidad" << "" << false;
        QTest::newRow("nulls desc, name") << "FechaCaducidad desc, sNombre" << "" << false;
        QTest::newRow("number, date desc") << "NumPaginas, FechaCaducidad desc" << "" << false;
        QTest::newRow("joined name") << "sAutor desc, NumPaginas" << "" << false;
        QTest::newRow("name, a range of dates") << "sNombre" << "FechaCaducidad >= '2026-03-01' and FechaCaducidad < '2027-01-01'" << true;
        QTest::newRow("name desc, a range of dates") << "sNombre desc" << "FechaCaducidad >= '2026-03-01' and FechaCaducidad < '2026-12-01'" << true;
        // Of the 61 rows inserted by the test, 35 fall in the range from March to the end of the
        // year but only 5 in December. With so few hits, walking the index of the names would pass
        // over far more rows than it keeps, and a walk is not expected.
        QTest::newRow("name, a few dates") << "sNombre" << "FechaCaducidad >= '2026-12-01' and FechaCaducidad < '2027-01-01'" << false;
    }

    void pagesAndRowsFollowTheOrder()
    {
        QFETCH(QString, order);
        QFETCH(QString, filter);
        QFETCH(bool, walks);
        const QStringList names = {"Zacarías", "ñandú", "Sánchez", "Álvarez", "nube", "Oso", "NÚÑEZ", "alvarez", "oso"};
        // The nulls come at different intervals, every 7th name, 4th number, 3rd date and 6th
        // author, so they meet in changing combinations. Nine names over 61 rows give many
        // duplicates, and "Álvarez" and "alvarez" are equal once folded.
        for (int i = 0; i < 61; ++i)
            engine()->insertRow("BdDocumentos", {"sNombre", "NumPaginas", "FechaCaducidad", "pAutor"},
                                {i % 7 == 0 ? QVariant() : names.at(i % names.size()), i % 4 == 0 ? QVariant() : QVariant(i % 5),
                                 i % 3 == 0 ? QVariant() : QVariant(QDate(2026, 1 + i % 12, 1)), i % 6 == 0 ? QVariant() : QVariant(1 + i % 2)});
        // Each call makes a query with no pages read yet. The checks below need this, since what a
        // list has already read decides where it reads the next page from.
        auto query = [&](int pageSize) {
            auto q = std::make_unique<Query>(engine(), QStringLiteral("QryPaged"));
            q->sql = {QStringLiteral("select a.*, i.sNombre as sAutor from BdDocumentos as a "
                                     "left outer join BdAutores as i on (a.pAutor = i.Id)")};
            q->setOrderOverride(order);
            q->setGridFilter(filter);
            q->pageSize = pageSize;
            q->open();
            return q;
        };
        // One page holds the whole list, so this is the reference: a single plain read of the
        // ordered statement. The comparison of the two statements below makes sure that no paging
        // took part in it.
        auto whole = query(100000);
        QVector<int> expected;
        for (int r = 0; r < whole->recordCount(); ++r)
            expected << whole->valueAt(r, "Id").toInt();
        QVERIFY(expected.size() > (filter.isEmpty() ? 61 : 4));
        QCOMPARE(whole->pageStatement(), whole->statement());

        // Three lists over the same rows, each read in its own way: from the start, from the end
        // and in leaps. They are kept apart so that pages read by one cannot help another.
        auto forward = query(4);
        auto backward = query(4);
        auto jumps = query(4);
        for (int r = 0; r < expected.size(); ++r) {
            QCOMPARE(forward->valueAt(r, "Id").toInt(), expected.at(r));
            const int back = expected.size() - 1 - r;
            QCOMPARE(backward->valueAt(back, "Id").toInt(), expected.at(back));
        }
        // Still read along the index once the whole list was read by pages.
        QCOMPARE(forward->pageStatement() != forward->statement(), walks && engine()->isLocal());
        // With four rows a page these lie on pages 9, 0, 15, 4, 10 and 0, so a page is mostly read
        // without a neighbour to start from. Filtered lists are shorter, and rows past their end
        // are left out.
        for (int r : {37, 2, 61, 19, 40, 0})
            if (r < expected.size())
                QCOMPARE(jumps->valueAt(r, "Id").toInt(), expected.at(r));
        // Asks for each position by key without reading the rows themselves. Neighbouring rows
        // with equal names must still get different numbers, which takes the same tie-break as the
        // pages.
        auto located = query(4);
        for (int r = 0; r < expected.size(); ++r)
            QCOMPARE(located->rowOfKey(expected.at(r)), r);
        QCOMPARE(located->rowOfKey(999999), -1);
        // A row placed by its key in a list read afresh, then the rows around it as the list shows them.
        for (int r = 0; r < expected.size(); ++r) {
            auto placed = query(4);
            QCOMPARE(placed->rowOfKey(expected.at(r)), r);
            QCOMPARE(placed->valueAt(r, "Id").toInt(), expected.at(r));
            // Five rows to each side is more than a page of four, so the pages before and after
            // the placed one are read too. The bounds are cut at both ends of the list.
            for (int near = std::max(0, r - 5); near < std::min(int(expected.size()), r + 6); ++near)
                QCOMPARE(placed->valueAt(near, "Id").toInt(), expected.at(near));
        }
    }

    // A list sorted by a looked-up name reads its pages, places its rows and counts them the way a
    // plain sort of the whole list does: rows without a name (no key, a key naming no row, a row
    // without a name) where the engine puts nulls, names folded in Spanish order, ties by key.
    void nameSortedListsFollowAFullSort_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("gridFilter");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<QString>("select");
        const QString aliased = QStringLiteral("select a.*, i.sNombre as sAutor from BdDocumentos as a "
                                               "left outer join BdAutores as i on (a.pAutor = i.Id)");
        QTest::newRow("ascending") << false << "" << "" << 4 << aliased;
        QTest::newRow("descending") << true << "" << "" << 4 << aliased;
        QTest::newRow("filtered") << false << "NumPaginas is not null" << "" << 5 << aliased;
        // A document without a number of pages fails "<> 2" too, as SQL does not count a
        // comparison with null as true. The expected list built below leaves such rows out for the
        // same reason.
        QTest::newRow("filtered desc, shared column names") << true << "NumPaginas <> 2" << "mNotas is null" << 3 << aliased;
        QTest::newRow("filter on the name") << false << "" << "sAutor is not null" << 4 << aliased;
        QTest::newRow("one page") << true << "" << "" << 1000 << aliased;
        // The list's table named by itself, the catalogue's alias without "as", the condition turned round.
        const QString plain = QStringLiteral("select BdDocumentos.*, i.sNombre as sAutor from BdDocumentos "
                                             "left outer join BdAutores i on i.Id = BdDocumentos.pAutor");
        QTest::newRow("no aliases") << false << "" << "" << 4 << plain;
        QTest::newRow("no aliases, filtered desc, shared column names") << true << "NumPaginas <> 2" << "mNotas is null" << 3 << plain;
    }

    void nameSortedListsFollowAFullSort()
    {
        QFETCH(bool, descending);
        QFETCH(QString, filter);
        QFETCH(QString, gridFilter);
        QFETCH(int, pageSize);
        QFETCH(QString, select);
        // Documents and authors start from nothing, because the expected list is worked out in
        // memory from the rows inserted here.
        engine()->exec("delete from BdDocumentos");
        engine()->exec("delete from BdAutores");
        QHash<qint64, QVariant> authors;
        const QStringList names = {"Zapata", "ñandú", "Álvarez", "Nube", "oso", "NÚÑEZ", "alvaro", "Bueno"};
        for (const QString &name : names)
            authors.insert(engine()->insertRow("BdAutores", {"sNombre"}, {name}, "Id"), name);
        authors.insert(engine()->insertRow("BdAutores", {"sCargo"}, {"sin nombre"}, "Id"), QVariant());
        QList<qint64> keys = authors.keys();
        std::sort(keys.begin(), keys.end());
        // A key well above the highest in use, so documents that carry it name no author. The keys
        // are sorted first because a hash gives them in no set order.
        const qint64 dangling = keys.last() + 1000;
        // What the test remembers of each document to filter and sort it by itself. In `pages` the
        // value 0 stands for a null in the database.
        struct Row { qint64 id; QVariant name; int pages; bool notes; };
        QList<Row> rows;
        for (int i = 0; i < 70; ++i) {
            // Every fifth row without an author, every seventh naming one that does not exist.
            const QVariant author = i % 5 == 0 ? QVariant() : i % 7 == 0 ? QVariant(dangling) : QVariant(keys.at((i * 3) % keys.size()));
            const int pages = i % 4;
            const qint64 id = engine()->insertRow("BdDocumentos", {"sNombre", "pAutor", "NumPaginas", "mNotas"},
                                                  {QStringLiteral("d%1").arg(i), author, pages == 0 ? QVariant() : QVariant(pages),
                                                   i % 3 == 0 ? QVariant("nota") : QVariant()}, "Id");
            // `value` gives a null QVariant for a key the hash lacks, so a document with the
            // dangling key has no name, just as the outer join would leave it.
            rows << Row{id, author.isNull() ? QVariant() : authors.value(author.toLongLong()), pages, i % 3 == 0};
        }
        // The expected list: filtered and sorted here, by the folded name ("ñ" after "n").
        QList<Row> kept;
        for (const Row &r : rows) {
            const bool byFilter = filter.isEmpty() || r.pages != 0 && (filter.contains("is not null") || r.pages != 2);
            const bool byGrid = gridFilter.isEmpty() || (gridFilter.contains("mNotas") ? !r.notes : !r.name.isNull());
            if (byFilter && byGrid)
                kept << r;
        }
        // "ñ" is turned into "n" followed by a character that sorts after the letters. "ñandú"
        // thus comes after "nube" and still before "oso", which a comparison by character code
        // would not give.
        const auto folded = [](const QVariant &name) { return Engine::foldText(name.toString()).replace(QChar(0xf1), QStringLiteral("n\x7f")); };
        // `nullsFirst` of the engine tells where nulls go in ascending order. A descending sort
        // turns that round, hence the comparison with `descending`.
        const bool nullsFirst = engine()->nullsFirst() != descending;
        std::sort(kept.begin(), kept.end(), [&](const Row &a, const Row &b) {
            if (a.name.isNull() != b.name.isNull())
                return a.name.isNull() == nullsFirst;
            // Equal names must be ruled out before the result is turned round for a descending
            // sort. Otherwise two equal names would each come before the other, which std::sort
            // does not allow. The key below breaks ties upwards in both directions.
            if (!a.name.isNull() && folded(a.name) != folded(b.name))
                return (folded(a.name) < folded(b.name)) != descending;
            return a.id < b.id;
        });
        QVector<qint64> expected;
        for (const Row &r : kept)
            expected << r.id;
        QVERIFY(expected.size() > 20);

        auto query = [&] {
            auto q = std::make_unique<Query>(engine(), QStringLiteral("QryNamed"));
            q->sql = {select};
            q->setOrderOverride(descending ? QStringLiteral("sAutor desc") : QStringLiteral("sAutor"));
            q->setFilterText(filter);
            q->setFiltered(!filter.isEmpty());
            q->setGridFilter(gridFilter);
            q->pageSize = pageSize;
            q->open();
            return q;
        };
        auto forward = query();
        QCOMPARE(forward->recordCount(), int(expected.size()));
        // On both engines, unless the condition names the looked-up column: then the full sort.
        QCOMPARE(forward->readsByLookedUpName(), !gridFilter.contains("sAutor"));
        auto backward = query();
        for (int r = 0; r < expected.size(); ++r) {
            QCOMPARE(forward->valueAt(r, "Id").toLongLong(), expected.at(r));
            const int back = expected.size() - 1 - r;
            QCOMPARE(backward->valueAt(back, "Id").toLongLong(), expected.at(back));
        }
        QCOMPARE(forward->valueAt(0, "sAutor"), kept.first().name.isNull() ? QVariant() : kept.first().name);
        // The first page, when it holds only named rows, is read without counting them all; rows
        // without a name coming first, or among the first page, need the count.
        const qsizetype namedRows = std::count_if(kept.cbegin(), kept.cend(), [](const Row &r) { return !r.name.isNull(); });
        auto firstPage = query();
        // Reads one row and so one page. Whether the named rows had to be counted for that depends
        // on the placing of nulls: with names first and at least a page of them, the first page
        // can be filled without knowing how many there are.
        firstPage->valueAt(0, "Id");
        if (firstPage->readsByLookedUpName())
            QCOMPARE(firstPage->namedRowsCounted(), nullsFirst || namedRows < pageSize);
        auto jumps = query();
        // The check above that more than 20 rows are expected keeps each of these positions inside
        // the list.
        for (int r : {int(expected.size()) / 2, 1, int(expected.size()) - 1, 7, 0, int(expected.size()) - 6})
            QCOMPARE(jumps->valueAt(r, "Id").toLongLong(), expected.at(r));
        // A row placed by its key, then the rows around it as the list shows them.
        for (int r = 0; r < expected.size(); ++r) {
            auto located = query();
            QCOMPARE(located->rowOfKey(expected.at(r)), r);
            // Reaches one row beyond a whole page on either side, so the neighbouring pages are
            // read starting from the one that the key led to.
            for (int near = std::max(0, r - pageSize - 1); near < std::min(int(expected.size()), r + pageSize + 2); ++near)
                QCOMPARE(located->valueAt(near, "Id").toLongLong(), expected.at(near));
        }
        QCOMPARE(forward->rowOfKey(dangling + 5000), -1);
    }

    // Names sort as a Spanish reader expects: accents and case aside, "ñ" between "n" and "o".
    void namesSortInSpanishOrder()
    {
        engine()->exec("delete from BdDocumentos");
        for (const char *name : {"Zacarías", "ñandú", "Sánchez", "Álvarez", "nube", "Oso", "NÚÑEZ"})
            engine()->insertRow("BdDocumentos", {"sNombre"}, {QString::fromUtf8(name)});
        Query q(engine(), QStringLiteral("QryNames"));
        q.sql = {QStringLiteral("select * from BdDocumentos"), QStringLiteral("order by sNombre")};
        q.open();
        QStringList got;
        for (int r = 0; r < q.recordCount(); ++r)
            got << q.valueAt(r, "sNombre").toString();
        // "nube" comes before "NÚÑEZ" because "b" comes before "ñ" in the third place. "ñandú"
        // follows both, as its first letter is one of its own after "n".
        QCOMPARE(got, QStringList({"Álvarez", "nube", "NÚÑEZ", "ñandú", "Oso", "Sánchez", "Zacarías"}));
    }

    // The statement follows what it is made of, on a closed list too, whose changes reset nothing.
    void statementFollowsItsParts()
    {
        Query q(engine(), QStringLiteral("QryParts"));
        q.sql = {QStringLiteral("select * from BdDocumentos")};
        q.setFiltered(true);
        q.setOrderOverride(QStringLiteral("pProyecto"));
        QVERIFY(q.statement().contains(QLatin1String("order by pProyecto")));
        // The same text moved from the order to the filter is another statement.
        q.setOrderOverride(QString());
        // The parts now hold the same words as before but in another role. Telling statements
        // apart by their joined text alone would give back the one with the order.
        q.setFilterText(QStringLiteral("pProyecto"));
        QVERIFY(q.statement().contains(QLatin1String("where pProyecto")));
        QVERIFY(!q.statement().contains(QLatin1String("order by pProyecto")));
        // `sql` is assigned directly, with no setter that could announce the change, so the
        // statement must notice by itself that its text is out of date.
        q.sql = {QStringLiteral("select * from BdAutores")};
        q.setFilterText(QStringLiteral("Id > 1"));
        QVERIFY(q.statement().contains(QLatin1String("from BdAutores")));
        q.open();
        QCOMPARE(q.recordCount(), engine()->scalar("select count(*) from BdAutores where Id > 1").toInt());
    }

    // Folders of attached files are told apart exactly: this system's file names keep their case.
    void foldersMatchExactly()
    {
        // The first call for a folder adds it and the second must find it again. Four paths that
        // differ by case are asked for, and the count at the end shows that the repeated call
        // added no fifth row.
        const qint64 docs = m_data->idOfPath(QStringLiteral("/data/Docs/"));
        QCOMPARE(m_data->idOfPath(QStringLiteral("/data/Docs/")), docs);
        QVERIFY(m_data->idOfPath(QStringLiteral("/data/docs/")) != docs);
        const qint64 tree = m_data->idOfPath(QStringLiteral("/data/Árbol/"));
        QVERIFY(m_data->idOfPath(QStringLiteral("/data/árbol/")) != tree);
        QCOMPARE(engine()->scalar("select count(*) from BdPaths where sPath like '/data/%'").toInt(), 4);
    }

    void queryFrameJoinsFilters()
    {
        Query *docs = m_data->QryDocumentos;
        m_data->setExternalFilter(docs, QStringLiteral("(pProyecto = 1)"));
        // Stands in for the grid: it fills in the view and returns true to say that there is one.
        // The module then builds the query from these parts and the external filter.
        m_data->gridViewOf = [](Query &, TFormModuloDatos::GridView &view) {
            view.gridMode = true;
            view.firstLine = QStringLiteral("select BdDocumentos.*, a.sNombre as sAutorOrden from BdDocumentos "
                                            "left outer join BdAutores a on a.Id = BdDocumentos.pAutor");
            view.sortClause = QStringLiteral("sAutorOrden desc");
            view.filterSql = QStringLiteral("fPrestado <> True");
            return true;
        };
        docs->open();
        m_data->Callback_Construir_Query(docs);
        // The grid's condition is put in brackets while the external one arrives with its own. The
        // first line of `sql` is the view's, followed by one line for the condition and one for
        // the order.
        QCOMPARE(docs->sql.at(1), QStringLiteral("where (pProyecto = 1) and (fPrestado <> True)"));
        QCOMPARE(docs->sql.at(2), QStringLiteral("order by sAutorOrden desc"));
        // The list was open when its statement was rebuilt, and it must be open again afterwards
        // with the filters in force.
        QVERIFY(docs->isOpen());
        QCOMPARE(docs->recordCount(), 2);
        RecordingSink sink;
        // This query has no grid view to be built from, so the call must end in a notice.
        m_data->Callback_Construir_Query(m_data->QryAux);
        QCOMPARE(sink.notices, QStringList{"Callback_Construir_Query recibió como parámetro un Query equivocado"});
    }
};

// Gives a main function with a QCoreApplication, enough here because the grid model is tested
// without a window. The moc file is included below since the class with Q_OBJECT is defined in
// this source and not in a header.
QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
