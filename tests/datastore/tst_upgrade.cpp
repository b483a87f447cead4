/*
 * Builds databases whose tables stand at chosen older versions, runs the structure upgrade on them
 * and checks what comes out: versions, columns, indexes, rows and messages. A test usually follows
 * one path: build creates the tables, rows go in, the engine is closed, upgrader makes an upgrade
 * that opens its own connections, and a new engine reads the result. Closing first matters because
 * the upgrade works on the same database. RecordingProgress and RecordingSink keep what the user
 * would have been shown, and a forced failure checks that everything returns to its former state.
 */
#include "datastore/InstallData.h"
#include "base/ProgramDir.h"
#include "datastore/Schema.h"
#include "datastore/StructureUpgrade.h"
#include "support/TestSupport.h"
#include "datastore/Engine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <tuple>

namespace {

// Stands in for the progress window and keeps every caption and maximum in order. An empty
// captions list means that no progress was ever shown.
class RecordingProgress : public UpgradeProgress
{
public:
    void start(const QString &caption, const QString &, int maximum) override
    {
        captions << caption;
        maxima << maximum;
        // Counting restarts with each stage, so advances belongs to the latest start and can be
        // compared with maxima.last().
        advances = 0;
    }
    void advance() override { ++advances; }
    QStringList captions;
    QList<int> maxima;
    int advances = 0;
};

// Reduces the files of a folder to one value, so that a single comparison shows whether a file was
// added, removed, renamed or changed. Subfolders are not looked into.
QByteArray directoryDigest(const QString &dir)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Sorted by name because the hash depends on the order of its input; hidden files are included
    // so that a leftover one changes the result as well.
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile f(QDir(dir).filePath(name));
        f.open(QIODevice::ReadOnly);
        hash.addData(name.toUtf8());
        hash.addData(f.readAll());
    }
    return hash.result();
}

} // namespace

class TestUpgrade : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBackend> m_backend;
    QTemporaryDir m_home;

    // Every table at its expected version but those named, at the versions given.
    std::unique_ptr<Engine> build(const QHash<QString, int> &versions)
    {
        // Replaces any earlier backend, so an engine or upgrade made from the old one must not be
        // used after this call.
        m_backend = std::make_unique<TestBackend>();
        auto engine = m_backend->open();
        // A table missing from the hash falls back to its declared version: {{"BdDocumentos", 1}}
        // makes documents at version 1 and the rest up to date.
        for (const TableDef &t : Schema::tables())
            engine->createTable(t, versions.value(t.name, t.version));
        return engine;
    }

    // The upgrade gets a way to open connections instead of an open engine. It holds a plain
    // pointer to the backend, so it must be gone before cleanup or another build. On the server
    // there is no data folder and the path is empty.
    StructureUpgrade upgrader()
    {
        TestBackend *b = m_backend.get();
        return StructureUpgrade([b] { return b->open(); }, b->isServer() ? QString() : b->dataDir());
    }

    // Uses only columns that the older versions of both tables already have. The accented letters,
    // the line break inside the notes and the fixed date are there to show whether copying a row
    // alters its text or values.
    static void insertOldDocument(Engine &e, const QString &table, const QString &name)
    {
        e.insertRow(table, {"sNombre", "mNotas", "sFichero", "FechaCreacion"},
                    {name, QStringLiteral("línea 1\r\nlínea 2"), QStringLiteral("plano.dwg"), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6))});
    }

private slots:
    void init()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_home.path().toUtf8());
    }

    void cleanup()
    {
        m_backend.reset();
    }

    void allExpectedShowsNothing()
    {
        // The engine returned is dropped at once, which closes it before the upgrade looks at the
        // database.
        build({});
        RecordingSink sink;
        RecordingProgress progress;
        StructureUpgrade up = upgrader();
        up.setProgress(&progress);
        bool backupRan = false;
        // The same arguments lead to a question and a backup in
        // documentsFromVersionOneKeepEveryRow; with nothing to change, neither may happen.
        QVERIFY(up.checkDataStructure(true, true, [&] { backupRan = true; }));
        QVERIFY(sink.questions.isEmpty());
        QVERIFY(progress.captions.isEmpty());
        QVERIFY(!backupRan);
    }

    // An index missing from a table at its version is made, and on the local engine one made by an
    // earlier version otherwise than declared is made again as declared; the rows stay.
    void indexesMadeAgainAsDeclared()
    {
        auto engine = build({});
        insertOldDocument(*engine, "BdDocumentos", QStringLiteral("Ñandú"));
        const QString byProject = Engine::physicalIndexName("BdDocumentos", "IndProyectoNombre");
        const QString byName = Engine::physicalIndexName("BdDocumentos", "IndNombre");
        engine->exec(QStringLiteral("drop index %1").arg(byProject));
        // Only the local engine compares an existing index with its declaration, so the altered
        // index is set up there alone.
        if (!m_backend->isServer()) {
            engine->exec(QStringLiteral("drop index %1").arg(byName));
            engine->exec(QStringLiteral("create index %1 on BdDocumentos (lower(sNombre))").arg(byName));
        }
        engine.reset();
        RecordingProgress progress;
        StructureUpgrade up = upgrader();
        up.setProgress(&progress);
        QVERIFY(up.checkDataStructure(false, true, {}));
        QCOMPARE(progress.captions.size(), 1);
        QVERIFY(progress.captions.first().contains(QStringLiteral("indexes")));
        // One step for each index to be made: the dropped one on the server, and on the local
        // engine also the one built on lower(sNombre).
        QCOMPARE(progress.maxima.first(), m_backend->isServer() ? 1 : 2);
        engine = m_backend->open();
        QVERIFY(engine->hasIndex("BdDocumentos", "IndProyectoNombre"));
        const TableDef *docs = Schema::table("BdDocumentos");
        for (const IndexDef &index : docs->indexes) {
            if (!index.presentAt(docs->version))
                continue;
            // An engine may have no stored statement to give, and then the index is not compared.
            // Otherwise only the text after the first " on " counts, that is the table and the
            // columns or expressions, not the wording before it.
            const std::optional<QString> stored = engine->storedIndexStatement("BdDocumentos", index.name);
            if (stored)
                QCOMPARE(stored->section(QStringLiteral(" on "), 1), engine->indexStatement(*docs, index, docs->version).section(QStringLiteral(" on "), 1));
        }
        QCOMPARE(engine->scalar("select count(*) from BdDocumentos where sNombre = ?", {QStringLiteral("Ñandú")}).toInt(), 1);
        // Once as declared, a start finds nothing to do.
        engine.reset();
        RecordingProgress quiet;
        StructureUpgrade again = upgrader();
        again.setProgress(&quiet);
        QVERIFY(again.checkDataStructure(false, true, {}));
        QVERIFY(quiet.captions.isEmpty());
    }

    void documentsFromVersionOneKeepEveryRow()
    {
        auto engine = build({{"BdDocumentos", 1}});
        insertOldDocument(*engine, "BdDocumentos", QStringLiteral("Memoria técnica"));
        insertOldDocument(*engine, "BdDocumentos", QStringLiteral("Pliego"));
        // Noted before the upgrade, as the order of the old columns is compared with the new table
        // further down.
        const QStringList oldColumns = engine->columns("BdDocumentos");
        engine.reset();

        RecordingSink sink;
        RecordingProgress progress;
        StructureUpgrade up = upgrader();
        up.setProgress(&progress);
        bool backupRan = false;
        QVERIFY(up.checkDataStructure(true, true, [&] { backupRan = true; }));
        QVERIFY(backupRan);
        QCOMPARE(sink.questions.size(), 1);
        QVERIFY(sink.questions.first().startsWith("Warning: the structure of the program databases is going to be changed."));
        // The bar moves with each index made (the key's made unique, nine for the list), not only
        // once the table is done.
        QCOMPARE(progress.maxima.last(), 1 + 10);
        // Both figures belong to the last stage: eleven steps announced and eleven made, so the
        // bar ends exactly full.
        QCOMPARE(progress.advances, progress.maxima.last());

        engine = m_backend->open();
        const TableMeta meta = engine->meta("BdDocumentos");
        QCOMPARE(meta.major, 8);
        QCOMPARE(meta.minor, 0);
        for (const char *index : {"IndNombre", "IndFechaCreado", "IndProyectoNombre", "IndPrestado"})
            QVERIFY2(engine->hasIndex("BdDocumentos", index), index);
        const QStringList expectedTail = {"sISBN", "pEditorial", "pCentroCompra", "FechaCompra", "PrecioCompra",
                                          "fPrestado", "pPrestamo", "pPrestadoA", "FechaPrestamo", "FechaLimiteDevolucion",
                                          "VecesPrestado", "FechaCaducidad", "FechaDestruccion", "fConfidencial"};
        const QStringList columns = engine->columns("BdDocumentos");
        // The old columns must come first, with the same names in the same order, and the new ones
        // only after them.
        QCOMPARE(columns.mid(0, oldColumns.size()), oldColumns);
        // Compared in lower case, so the spelling of a column name does not matter here but its
        // place does.
        QStringList tail;
        for (const QString &c : columns.mid(oldColumns.size()))
            tail << c.toLower();
        QStringList expectedLower;
        for (const QString &c : expectedTail)
            expectedLower << c.toLower();
        QCOMPARE(tail, expectedLower);
        QVERIFY(engine->indexIsUnique("BdDocumentos", "IndId"));

        // Ordered by Id, so the rows come in the order they were inserted and the first is the one
        // whose values are checked.
        QSqlQuery q = engine->exec("select sNombre, mNotas, sFichero, FechaCreacion, fPrestado, VecesPrestado, fConfidencial "
                                   "from BdDocumentos order by Id");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Memoria técnica"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("línea 1\r\nlínea 2"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("plano.dwg"));
        // Only the day is compared, as text, which leaves room for engines that write the time
        // differently.
        QVERIFY(q.value(3).toString().startsWith("2001-02-03"));
        // These columns did not exist in version 1. A null would also read as false or 0 here, so
        // the checks allow either a null or a stored default.
        QCOMPARE(q.value(4).toBool(), false);
        QCOMPARE(q.value(5).toInt(), 0);
        QCOMPARE(q.value(6).toBool(), false);
        QVERIFY(q.next());
        // Exactly two rows: the second next succeeds and the third must not.
        QVERIFY(!q.next());
        // The ISBN takes seventeen characters now.
        engine->exec("update BdDocumentos set sISBN = ? where sNombre = ?", {QStringLiteral("978-84-376-0494-7"), QStringLiteral("Pliego")});
    }

    // The lists filtered by a catalogue keep their own order in one index per catalogue: documents
    // from version 8 (by name), register entries from version 9 (by number), in place of the plain
    // indexes on the catalogue's key.
    void filteredListsGetTheirOrderedIndexes()
    {
        // One version before the change in each table, so the upgrade takes just the step that
        // exchanges the indexes.
        auto engine = build({{"BdDocumentos", 7}, {"BdRegistroDoc", 8}});
        // Makes sure the plain indexes are there beforehand; otherwise their absence afterwards
        // would say nothing.
        QVERIFY(engine->hasIndex("BdDocumentos", "IndProyecto"));
        QVERIFY(engine->hasIndex("BdRegistroDoc", "IndGrupo"));
        insertOldDocument(*engine, "BdDocumentos", QStringLiteral("Pliego"));
        insertOldDocument(*engine, "BdRegistroDoc", QStringLiteral("Solicitud"));
        engine.reset();
        StructureUpgrade up = upgrader();
        QVERIFY(up.checkDataStructure(false, true, {}));
        engine = m_backend->open();
        QCOMPARE(engine->meta("BdDocumentos").major, 8);
        QCOMPARE(engine->meta("BdRegistroDoc").major, 9);
        // The last value tells whether the index must exist after the upgrade. The list also names
        // indexes that have to survive, such as IndNombre and IndTipoDocReg, so dropping too many
        // is noticed as well.
        const QList<std::tuple<const char *, const char *, bool>> indexes = {
            {"BdDocumentos", "IndProyecto", false}, {"BdDocumentos", "IndCliente", false}, {"BdDocumentos", "IndGrupo", false},
            {"BdDocumentos", "IndProyectoNombre", true}, {"BdDocumentos", "IndClienteNombre", true},
            {"BdDocumentos", "IndGrupoNombre", true}, {"BdDocumentos", "IndPrestadoNombre", true},
            {"BdDocumentos", "IndNombre", true}, {"BdDocumentos", "IndPrestado", true},
            {"BdRegistroDoc", "IndGrupo", false}, {"BdRegistroDoc", "IndGrupoNumDoc", true},
            {"BdRegistroDoc", "IndTipoDocRegNumDoc", true}, {"BdRegistroDoc", "IndRespuestaNumDoc", true},
            {"BdRegistroDoc", "IndTipoDocReg", true}, {"BdRegistroDoc", "IndRespuesta", true},
        };
        for (const auto &[table, index, present] : indexes)
            QVERIFY2(engine->hasIndex(table, index) == present, index);
        QCOMPARE(engine->scalar("select count(*) from BdDocumentos").toInt(), 1);
        QCOMPARE(engine->scalar("select count(*) from BdRegistroDoc").toInt(), 1);
    }

    void resizeKeepsRowsAndNumbering()
    {
        auto engine = build({{"BdRegistroDoc", 3}});
        engine->insertRow("BdRegistroDoc", {"sNombre", "sISBN"}, {QStringLiteral("Solicitud"), QStringLiteral("84-376-0494-7")});
        engine->insertRow("BdRegistroDoc", {"sNombre"}, {QStringLiteral("Respuesta")});
        // Leaves Id 1 in the table while 2 has already been used. If the upgrade rebuilt the table
        // and lost its counter, the next row would get 2 again and not the 3 expected below.
        engine->exec("delete from BdRegistroDoc where sNombre = ?", {QStringLiteral("Respuesta")});
        engine.reset();
        RecordingSink sink;
        StructureUpgrade up = upgrader();
        QVERIFY(up.checkDataStructure(false, true, {}));
        engine = m_backend->open();
        QCOMPARE(engine->meta("BdRegistroDoc").major, 9);
        QVERIFY(engine->hasIndex("BdRegistroDoc", "IndNumDoc"));
        QCOMPARE(engine->scalar("select sISBN from BdRegistroDoc").toString(), QStringLiteral("84-376-0494-7"));
        // A deleted number is not given out again.
        const qint64 id = engine->insertRow("BdRegistroDoc", {"sNombre", "sISBN"}, {QStringLiteral("Nueva"), QStringLiteral("978-84-376-0494-7")});
        QCOMPARE(id, 3);
        // SQLite does not enforce the length of a varchar, so storing a longer ISBN proves nothing
        // there; the declared size is read from the table's own statement.
        if (!m_backend->isServer())
            QVERIFY(engine->scalar("select sql from sqlite_master where name = 'BdRegistroDoc'").toString().contains("sISBN varchar(17)"));
    }

    void contactsGetTheirUniqueCargoIndex()
    {
        auto engine = build({{"BdContactosReg", 1}});
        engine->insertRow("BdContactosReg", {"sNombre", "sCargo", "pEntidad"}, {QStringLiteral("Ana"), QStringLiteral("Jefa"), 1});
        engine.reset();
        RecordingSink sink;
        StructureUpgrade up = upgrader();
        QVERIFY(up.checkDataStructure(false, true, {}));
        engine = m_backend->open();
        QCOMPARE(engine->meta("BdContactosReg").major, 2);
        QVERIFY(!engine->hasIndex("BdContactosReg", QString()));
        // The same name under another post is allowed now; the same triple is not.
        engine->insertRow("BdContactosReg", {"sNombre", "sCargo", "pEntidad"}, {QStringLiteral("Ana"), QStringLiteral("Secretaria"), 1});
        // Stays 0 when the insert is accepted, so a missing error fails the comparison below just
        // as a wrong one does.
        int code = 0;
        try {
            // Differs from the first contact only in upper and lower case, and must still count as
            // the same name, post and entity.
            engine->insertRow("BdContactosReg", {"sNombre", "sCargo", "pEntidad"}, {QStringLiteral("ANA"), QStringLiteral("jefa"), 1});
        } catch (const EngineError &e) {
            code = e.code();
        }
        QCOMPARE(code, EngineCode::DuplicateKey);
    }

    void failedStepLeavesEverythingAsBefore()
    {
        auto engine = build({{"BdDocumentos", 1}, {"BdRegistroDoc", 2}});
        insertOldDocument(*engine, "BdDocumentos", QStringLiteral("Antes"));
        engine.reset();
        // Taken after the engine is closed, so that the files are at rest. The server has no
        // folder to compare, and there only the versions and rows are checked.
        const QByteArray before = m_backend->isServer() ? QByteArray() : directoryDigest(m_backend->dataDir());

        RecordingSink sink;
        StructureUpgrade up = upgrader();
        // The hook runs before a step and fails for one table only. Nothing goes wrong with
        // BdDocumentos itself, yet it must be back at version 1 afterwards: the upgrade succeeds
        // or is undone as a whole.
        up.beforeStep = [](const QString &table, int) {
            if (table == QLatin1String("BdRegistroDoc"))
                throw EngineError(EngineCode::WriteError, QStringLiteral("disk full"));
        };
        QVERIFY(!up.checkDataStructure(false, true, {}));
        // Names only the table whose step failed, not the others that were undone with it.
        QCOMPARE(up.failedTables(), QStringList{"BdRegistroDoc"});
        QCOMPARE(sink.notices.size(), 1);
        QVERIFY(sink.notices.first().startsWith("Errors have been found while upgrading the following databases:\r\rBdRegistroDoc\r\r"));
        QVERIFY(!QDir(ProgramDir::tempDir()).exists());
        // Compared before the database is opened again, since opening it could touch the files and
        // hide what the upgrade left behind.
        if (!m_backend->isServer())
            QCOMPARE(directoryDigest(m_backend->dataDir()), before);
        engine = m_backend->open();
        QCOMPARE(engine->meta("BdDocumentos").major, 1);
        QCOMPARE(engine->meta("BdRegistroDoc").major, 2);
        QCOMPARE(engine->scalar("select sNombre from BdDocumentos").toString(), QStringLiteral("Antes"));
        engine.reset();

        // The next start tries again and succeeds.
        StructureUpgrade again = upgrader();
        // This upgrade has no beforeStep hook, so it also shows that the failed run left nothing
        // that blocks a new one.
        QVERIFY(again.checkDataStructure(false, true, {}));
        QCOMPARE(m_backend->open()->meta("BdRegistroDoc").major, 9);
    }

    void higherVersionCountedButUntouched_missingTableIgnored()
    {
        auto engine = build({{"BdAutores", 3}});
        engine->dropTable("BdAgenda");
        engine.reset();
        RecordingSink sink;
        RecordingProgress progress;
        StructureUpgrade up = upgrader();
        up.setProgress(&progress);
        QVERIFY(up.checkDataStructure(false, true, {}));
        // The total is 1 for BdAutores alone. The dropped BdAgenda adds nothing to it, and its
        // absence does not make the check fail.
        QCOMPARE(progress.maxima.last(), 1);
        QCOMPARE(m_backend->open()->meta("BdAutores").major, 3);
    }

    void formatAndLocaleUpgrade()
    {
        auto engine = build({});
        TableMeta first = engine->meta("BdAgenda");   // first "Bd*" table in name order
        // Changes the locale in one table and the format in another, so that each difference has
        // to be found on its own while the remaining tables are as built.
        first.locale = QStringLiteral("xx_XX");
        engine->setMeta("BdAgenda", first);
        TableMeta old = engine->meta("BdAutores");
        old.format = QStringLiteral("3.00");
        engine->setMeta("BdAutores", old);
        engine.reset();
        RecordingSink sink;
        StructureUpgrade up = upgrader();
        QVERIFY(up.checkDataVersion(false, {}));
        engine = m_backend->open();
        QCOMPARE(engine->meta("BdAutores").format, QStringLiteral("4.00"));
        // Looks at the table that was given the foreign locale and at one the test never altered;
        // both must end with the system's.
        for (const QString &t : {QStringLiteral("BdAgenda"), QStringLiteral("BdDocumentos")})
            QCOMPARE(engine->meta(t).locale, StructureUpgrade::systemLocale());
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
