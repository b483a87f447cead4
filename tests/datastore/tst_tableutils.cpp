/*
 * Exercises the table maintenance helpers against a data module filled with the install data:
 * deleting sample rows, repairing and compacting, keeping a data set's state and row, resolving
 * names, and handling scratch folders. Each test gets a new backend and module from init, so
 * deletions in one do not reach the next, while the temporary home folder is shared by them all.
 * Where a helper reports to the user, a RecordingSink declared beforehand holds the notices for
 * comparison.
 */
#include "datastore/InstallData.h"
#include "datastore/Schema.h"
#include "support/TestSupport.h"
#include "base/tExcepcion.h"
#include "datastore/TFormModuloDatos.h"
#include "datastore/TableUtils.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestTableUtils : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBackend> m_backend;
    std::unique_ptr<TFormModuloDatos> m_data;
    QTemporaryDir m_home;
    // Usable only between init and cleanup, as the engine belongs to the data module.
    Engine &engine() { return *m_data->engine(); }

private slots:
    void init()
    {
        // Set before the data module is built, so that anything it looks up under the home folder
        // during construction already lands in the temporary one.
        qputenv("DOCUMENTOSVEK_HOME", m_home.path().toUtf8());
        m_backend = std::make_unique<TestBackend>();
        m_data = dataModuleWithInstallData(*m_backend);
    }

    void cleanup()
    {
        // The module goes first because its engine works on the database the backend provides.
        m_data.reset();
        m_backend.reset();
    }

    void deleteSampleRows()
    {
        RecordingSink sink;
        const int documents = engine().scalar("select count(*) from BdDocumentos").toInt();
        // Without sample rows to begin with, the zero counts below would prove nothing.
        QVERIFY(engine().scalar("select count(*) from BdClientes where fPrueba = True").toInt() > 0);
        QVERIFY(TableUtils::deleteWhere(engine(), QStringLiteral("fPrueba = True"), true));
        for (const TableDef &t : Schema::tables())
            if (t.hasColumn("fPrueba"))
                QCOMPARE(engine().scalar(QStringLiteral("select count(*) from %1 where fPrueba = True").arg(t.name)).toInt(), 0);
        QCOMPARE(engine().scalar("select count(*) from BdDocumentos").toInt(), documents);   // no such column: skipped
        QCOMPARE(sink.notices, QStringList{"The selected records have been deleted successfully"});
    }

    // The sample set goes as a whole: its documents and entries with their attachments and loans; rows the
    // user's records use stay (as the user's), and nothing is left pointing at a row that is gone.
    void sampleRecordsGoTogether()
    {
        Engine &e = engine();
        // An hour ahead, so that the modification date is clearly later than anything init has
        // just written, however fast the test runs.
        const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
        const qint64 project = e.scalar("select Id from BdProyectos where fPrueba = True").toLongLong();
        const qint64 cabinet = e.scalar("select Id from BdUbicaciones where sCodigo = 'A1'").toLongLong();
        const qint64 mine = e.insertRow("BdDocumentos", {"sNombre", "pProyecto", "pUbicacion", "FechaCreacion", "FechaModif"},
                                        {QStringLiteral("My own report"), project, cabinet, later, later});
        // A sample document the user has edited is the user's now.
        e.exec("update BdDocumentos set FechaModif = ? where sNombre = ?", {later, QStringLiteral("Quality manual")});
        const qint64 sampleDoc = e.scalar("select Id from BdDocumentos where sNombre = ?", {QStringLiteral("Basic design report")}).toLongLong();
        // The two attachments differ only in the document they belong to, the sample one or the
        // user's. One must go and the other stay, which shows that the deletion follows pRegistro
        // and not just the kind of attachment.
        e.insertRow("BdBlobs", {"TipoBlob", "pFuncion", "pRegistro", "sNombre"}, {2, 1, sampleDoc, QStringLiteral("Hoja")});
        e.insertRow("BdBlobs", {"TipoBlob", "pFuncion", "pRegistro", "sNombre"}, {2, 1, mine, QStringLiteral("Hoja")});
        e.insertRow("BdPrestamos", {"pFuncion", "pRegistro", "sNombre"}, {1, sampleDoc, QStringLiteral("Basic design report")});

        QVERIFY(TableUtils::deleteSampleRecords(e) > 0);

        QCOMPARE(e.scalar("select count(*) from BdDocumentos").toInt(), 2);
        QCOMPARE(e.scalar("select count(*) from BdDocumentos where sNombre in ('My own report', 'Quality manual')").toInt(), 2);
        QCOMPARE(e.scalar("select count(*) from BdRegistroDoc").toInt(), 0);
        QCOMPARE(e.scalar("select count(*) from BdBlobs").toInt(), 1);
        QCOMPARE(e.scalar("select pRegistro from BdBlobs").toLongLong(), mine);
        QCOMPARE(e.scalar("select count(*) from BdPrestamos").toInt(), 0);
        // Only the sample entry used the entity and its contact: they are gone.
        QCOMPARE(e.scalar("select count(*) from BdEntidadesReg").toInt(), 0);
        QCOMPARE(e.scalar("select count(*) from BdContactosReg").toInt(), 0);
        // The user's document keeps its project, the project its client, the cabinet its parent: all now the user's.
        QCOMPARE(e.scalar("select count(*) from BdProyectos where fPrueba = False").toInt(), 1);
        QCOMPARE(e.scalar("select count(*) from BdClientes where fPrueba = False").toInt(), 1);
        // The two are cabinet A1, which the user's document names, and its parent, which is
        // reached only through A1. Keeping rows therefore has to climb the pPadre chain.
        QCOMPARE(e.scalar("select count(*) from BdUbicaciones where fPrueba = False").toInt(), 2);
        // Each entry reads as table, key column and table pointed at. A key of zero or null means
        // no reference and is left out by the > 0 test; any other must match an existing Id.
        const struct { const char *table, *column, *target; } references[] = {
            {"BdDocumentos", "pProyecto", "BdProyectos"}, {"BdDocumentos", "pCliente", "BdClientes"},
            {"BdDocumentos", "pUbicacion", "BdUbicaciones"}, {"BdProyectos", "pCliente", "BdClientes"},
            {"BdUbicaciones", "pPadre", "BdUbicaciones"}};
        for (const auto &r : references)
            QCOMPARE(e.scalar(QStringLiteral("select count(*) from %1 where %2 > 0 and not %2 in (select Id from %3)")
                                  .arg(QString::fromLatin1(r.table), QString::fromLatin1(r.column), QString::fromLatin1(r.target))).toInt(), 0);
        for (const TableDef &t : Schema::tables())
            if (t.hasColumn("fPrueba"))
                QCOMPARE(e.scalar(QStringLiteral("select count(*) from %1 where fPrueba = True").arg(t.name)).toInt(), 0);
        QCOMPARE(TableUtils::deleteSampleRecords(e), 0);   // a second run finds nothing
    }

    // The local database is one file: compacting it is one statement, not one per table.
    void compactingTheFileRunsOnce()
    {
        if (m_backend->isServer())
            QSKIP("the server compacts table by table");
        // The callback's second argument is the total number of steps. Both calls report 1, where
        // compacting table by table would report a larger total.
        QList<int> maxima;
        QVERIFY(TableUtils::compactAll(engine(), QStringLiteral("Bd*"), [&](int, int max) { maxima << max; }));
        QCOMPARE(maxima, (QList<int>{1, 1}));
    }

    void repairAndCompactAll()
    {
        RecordingSink sink;
        QList<int> positions;
        // The mask is written like a file path, yet it selects tables by name. The last position
        // must equal the number of tables in the schema, plus three further steps on the server.
        // The QVERIFY in the callback leaves only the callback, so the repair itself runs on after
        // a failure.
        QVERIFY(TableUtils::repairAll(engine(), QStringLiteral("/data/*.dat"), [&](int pos, int max) {
            positions << pos;
            QVERIFY(pos <= max);
        }));
        QCOMPARE(positions.last(), int(Schema::tables().size()) + (m_backend->isServer() ? 3 : 0));
        QVERIFY(TableUtils::compactAll(engine(), QStringLiteral("Bd*")));
        QVERIFY(!TableUtils::repairAll(engine(), QStringLiteral("/data/Xy*.dat")));
        // The list holds this one notice, so the successful repair and compaction before it
        // reported nothing to the sink.
        QCOMPARE(sink.notices, QStringList{"There are no files associated with the following mask:\r\"/data/Xy*.dat\""});
    }

    void stateSaveAndRestore()
    {
        Table *authors = m_data->TblAutores;
        authors->open();
        authors->next();
        const QVariant key = authors->currentKey();
        const TableUtils::DataSetState state = TableUtils::saveState(*authors);
        // Upsets everything the saved state covers. The filter is one no author is expected to
        // meet, so the old row can be found again only if restoreState takes the filter off as
        // well as reopening the table.
        authors->setFilterText("sCargo = 'nobody'");
        authors->setFiltered(true);
        authors->close();
        TableUtils::restoreState(*authors, state);
        QVERIFY(authors->isOpen());
        QVERIFY(!authors->isFiltered());
        QCOMPARE(authors->currentKey(), key);
        QVERIFY(!authors->controlsDisabled());
    }

    void namesOfDataSets()
    {
        QCOMPARE(TableUtils::tableNameOfDataSet(*m_data->QryRegistroDoc), QStringLiteral("BdRegistroDoc"));
        QCOMPARE(TableUtils::tableNameOfDataSet(*m_data->TblAutores), QStringLiteral("BdAutores"));
        QCOMPARE(TableUtils::twinName("QryDocumentos"), QStringLiteral("QryDocumentosVivo"));
        QCOMPARE(TableUtils::listQueryName("QryDocumentosVivo"), QStringLiteral("QryDocumentos"));
        QCOMPARE(TableUtils::Num_Registros_Fisicos_Bd(*m_data->QryDocumentos), 3);
        // Declared only now, so the single notice counted below comes from the call on QryAux,
        // which has no count to give and returns -1.
        RecordingSink sink;
        QCOMPARE(TableUtils::Num_Registros_Fisicos_Bd(*m_data->QryAux), -1);
        QCOMPARE(sink.notices.size(), 1);
    }

    void refreshKeepsTheRow()
    {
        Table *authors = m_data->TblAutores;
        authors->open();
        authors->next();
        const QVariant key = authors->currentKey();
        // Inserted through a second connection, so the open table learns of the row only by
        // refreshing. A refresh that kept the position instead of the key would then stand on a
        // different author.
        m_backend->open()->insertRow("BdAutores", {"sNombre"}, {QStringLiteral("Aaron Abad")});   // sorts first
        TableUtils::refreshKeepingRow(*authors);
        QCOMPARE(authors->currentKey(), key);
        QCOMPARE(authors->recNo(), 2);
    }

    void obsoleteBackupsAndScratch()
    {
        const QString dir = m_home.filePath("scratch");
        QVERIFY(TableUtils::createScratch(dir));
        // Only files with both a Bd name and a backup extension may go: BdAutores.BBK and
        // BdAutores.DUP are deleted, BdAutores.db stays for its extension and Otro.BBK for its
        // name.
        for (const char *name : {"BdAutores.BBK", "BdAutores.DUP", "BdAutores.db", "Otro.BBK"}) {
            QFile f(QDir(dir).filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        TableUtils::deleteObsoleteBackups(dir);
        QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), (QStringList{"BdAutores.db", "Otro.BBK"}));
        // Called on a folder that already exists and holds two files, createScratch must succeed
        // and leave it empty.
        QVERIFY(TableUtils::createScratch(dir));
        QVERIFY(QDir(dir).entryList(QDir::Files).isEmpty());
        TableUtils::removeScratch(dir);
        QVERIFY(!QDir(dir).exists());
    }
};

QTEST_GUILESS_MAIN(TestTableUtils)
#include "tst_tableutils.moc"
