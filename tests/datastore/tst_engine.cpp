/*
 * Runs the datastore engine through schema, uniqueness, transaction, statement reuse, locking and
 * maintenance checks, against either the local or the server backend. One backend and one open
 * engine are created before the first test and shared by the rest, so rows that one test leaves
 * behind are seen by those after it. Qt Test runs the slots in declaration order. Checks that need
 * a rival open a second connection from the same backend, and checks that suit one kind of backend
 * skip themselves by asking isServer().
 */
#include "datastore/InstallData.h"
#include "datastore/Schema.h"
#include "support/TestSupport.h"
#include "datastore/Engine.h"

#include <QDir>
#include <QSqlRecord>
#include <QtTest>

#include <sqlite3.h>

class TestEngine : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBackend> m_backend;
    // Opened from m_backend, so it is declared after it: members are destroyed in reverse order,
    // and the engine goes first even if cleanupTestCase() never ran.
    std::unique_ptr<Engine> m_engine;

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<TestBackend>();
        m_engine = m_backend->open();
        // Creates the tables and starting rows that the later tests read, so it has to follow
        // open() and precede every other slot.
        InstallData::createDataSet(*m_engine);
    }

    void cleanupTestCase()
    {
        // The engine is dropped before the backend that opened it.
        m_engine.reset();
        m_backend.reset();
    }

    void everyTableAndColumn()
    {
        const QStringList present = m_engine->tables();
        for (const TableDef &t : Schema::tables()) {
            QVERIFY2(m_engine->hasTable(t.name), qPrintable(t.name));
            const QStringList cols = m_engine->columns(t.name);
            // A failed QCOMPARE returns from the slot, so equal sizes here keep t.columns.at(i) in
            // range below. Columns are then matched by position, not just by presence, with letter
            // case ignored.
            QCOMPARE(cols.size(), t.columns.size());
            for (int i = 0; i < cols.size(); ++i)
                QCOMPARE(cols.at(i).toLower(), t.columns.at(i).name.toLower());
            // The version recorded in the database has to agree with the one in the schema
            // definition.
            QCOMPARE(m_engine->meta(t.name).major, t.version);
        }
        // This table is expected on the server backend and expected to be absent on the local one.
        QCOMPARE(m_engine->hasTable(QStringLiteral("BdRedUsuarios")), m_backend->isServer());
        QCOMPARE(m_engine->scalar(QStringLiteral("select count(*) from BdFunciones")).toInt(), 23);
    }

    // Rows for the test of the same name: insert "first", then "second" in the same column, and
    // "refused" says whether the unique index must reject the second. The inserts are not undone,
    // so a new row must not fold to a name already stored in its table, or its first insert
    // throws.
    void nameIndexesFoldCaseAndAccents_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("refused");
        QTest::newRow("case") << "BdAutores" << "Autor" << "autor" << true;
        QTest::newRow("accent") << "BdAutores" << "Árbol" << "arbol" << true;
        QTest::newRow("accent and case") << "BdIdiomas" << "ÉUSKARA" << "euskara" << true;
        // The tilde of ñ is not an accent to strip: "Año" and "Ano" are two names, while "ñandú"
        // and "ÑANDÚ" are one.
        QTest::newRow("eñe is a letter") << "BdPaises" << "Año" << "Ano" << false;
        QTest::newRow("eñe folds its case") << "BdPaises" << "ñandú" << "ÑANDÚ" << true;
        QTest::newRow("capital eñe inside a word") << "BdIdiomas" << "año" << "AÑO" << true;
        QTest::newRow("different names") << "BdTiposDocDoc" << "Plano" << "Planos" << false;
        // Paths get no folding at all, so a difference in case or accent is enough to make two
        // entries.
        QTest::newRow("paths are told apart exactly") << "BdPaths" << "/srv/Docs" << "/SRV/docs" << false;
        QTest::newRow("paths with accents") << "BdPaths" << "/srv/Árbol" << "/srv/árbol" << false;
        QTest::newRow("the same path") << "BdPaths" << "/srv/Mismo" << "/srv/Mismo" << true;
    }

    void nameIndexesFoldCaseAndAccents()
    {
        QFETCH(QString, table);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, refused);
        const TableDef *def = Schema::table(table);
        // The path table keeps its unique text in sPath; the other tables used here keep it in
        // sNombre.
        const QString col = def->hasColumn(QStringLiteral("sPath")) ? QStringLiteral("sPath") : QStringLiteral("sNombre");
        // Left outside the try on purpose of the check: only the second insert may fail, and an
        // error here fails the test.
        m_engine->insertRow(table, {col}, {first});
        int code = 0;
        try {
            m_engine->insertRow(table, {col}, {second});
        } catch (const EngineError &e) {
            code = e.code();
        }
        // Zero means that no exception came, so an accepted second value and a refused one are
        // both checked by this line.
        QCOMPARE(code, refused ? EngineCode::DuplicateKey : 0);
        // Each value is kept as typed, once; a refused one is not there at all.
        const QString countSql = QStringLiteral("select count(*) from %1 where %2 = ?").arg(table, col);
        // Equality stays exact although the index folds: after "Autor" is stored and "autor"
        // refused, counting "Autor" gives 1 and counting "autor" gives 0.
        QCOMPARE(m_engine->scalar(countSql, {first}).toInt(), 1);
        // With identical values the second count would find the first row and give 1 where a
        // refusal expects 0, so that case is left out.
        if (first != second)
            QCOMPARE(m_engine->scalar(countSql, {second}).toInt(), refused ? 0 : 1);
        // LIKE still works on a column with a folding index.
        QVERIFY(m_engine->scalar(QStringLiteral("select count(*) from %1 where %2 like ?").arg(table, col), {first.left(2) + '%'}).toInt() >= 1);
    }

    // A writer blocked by another connection's exclusive lock is told the table is locked.
    void lockedDatabaseIsTableLocked()
    {
        if (m_backend->isServer())
            QSKIP("an exclusive database lock is the local engine's");
        std::unique_ptr<Engine> other = m_backend->open();
        // Sent as plain SQL on the second connection, which then holds the whole file until its
        // rollback.
        other->exec(QStringLiteral("begin exclusive"));
        int code = 0;
        try {
            m_engine->insertRow(QStringLiteral("BdPaises"), {"sNombre"}, {QStringLiteral("Malta")});
        } catch (const EngineError &e) {
            code = e.code();
        }
        // The lock is released before the comparison, because a failed QCOMPARE leaves the slot at
        // once.
        other->exec(QStringLiteral("rollback"));
        QCOMPARE(code, EngineCode::TableLocked);
    }

    void transactionsRollBackAndNest()
    {
        const int before = m_engine->scalar(QStringLiteral("select count(*) from BdGruposDoc")).toInt();
        try {
            // Neither row may survive: the inner commit does not make "tx two" permanent, since
            // the outer scope is left by the exception without a commit and takes both inserts
            // with it.
            Transaction outer(*m_engine);
            m_engine->insertRow(QStringLiteral("BdGruposDoc"), {QStringLiteral("sNombre")}, {QStringLiteral("tx one")});
            {
                Transaction inner(*m_engine);
                m_engine->insertRow(QStringLiteral("BdGruposDoc"), {QStringLiteral("sNombre")}, {QStringLiteral("tx two")});
                inner.commit();
            }
            throw std::runtime_error("abandon");
        } catch (const std::runtime_error &) {
        }
        QCOMPARE(m_engine->scalar(QStringLiteral("select count(*) from BdGruposDoc")).toInt(), before);
        QVERIFY(!m_engine->inTransaction());

        // An inner scope that failed spoils the outer one: its commit rolls everything back and says so.
        {
            Transaction outer(*m_engine);
            m_engine->insertRow(QStringLiteral("BdGruposDoc"), {QStringLiteral("sNombre")}, {QStringLiteral("tx three")});
            {
                // Leaving this block without commit() is what counts as the inner failure; no
                // statement has to go wrong.
                Transaction inner(*m_engine);
                m_engine->insertRow(QStringLiteral("BdGruposDoc"), {QStringLiteral("sNombre")}, {QStringLiteral("tx four")});
            }
            QVERIFY_THROWS_EXCEPTION(EngineError, outer.commit());
        }
        // "tx three" was inserted before the inner scope opened, yet it is gone too, so the count
        // is back to its starting value.
        QCOMPARE(m_engine->scalar(QStringLiteral("select count(*) from BdGruposDoc")).toInt(), before);
        QVERIFY(!m_engine->inTransaction());
    }

    void valuesAreBoundNotPasted()
    {
        // Pasted into the SQL text, the quote would close the literal and the rest would drop the
        // table. Bound, it is stored and found again as an ordinary name.
        const QString evil = QStringLiteral("x'); drop table BdAutores; --");
        m_engine->insertRow(QStringLiteral("BdAutores"), {QStringLiteral("sNombre")}, {evil});
        QCOMPARE(m_engine->scalar(QStringLiteral("select sNombre from BdAutores where sNombre = ?"), {evil}).toString(), evil);
        QVERIFY(m_engine->hasTable(QStringLiteral("BdAutores")));
    }

    void repeatedStatementsStayCorrect()
    {
        Engine &e = *m_engine;
        e.exec(QStringLiteral("create table vek_kept (Id integer primary key, sNombre varchar(40))"));
        // Reuse goes by statement text, so the same strings are run again and again with different
        // values throughout this test.
        const QString insert = QStringLiteral("insert into vek_kept (Id, sNombre) values (?, ?)");
        for (int i = 1; i <= 3; ++i)
            e.exec(insert, {i, QStringLiteral("n%1").arg(i)});
        // A failed run (a repeated key) leaves the text usable.
        QVERIFY_THROWS_EXCEPTION(EngineError, e.exec(insert, {2, QStringLiteral("again")}));
        e.exec(insert, {4, QStringLiteral("n4")});

        // Rows returned by one run are not disturbed by the next run of the same text (read in turn
        // on the local engine; the server's driver reads one result at a time on a connection).
        const QString from = QStringLiteral("select sNombre from vek_kept where Id >= ? order by Id");
        QStringList a, b;
        QSqlQuery first = e.exec(from, {1});
        QVERIFY(first.next());
        a << first.value(0).toString();
        // The server rows are drained before the second run starts. Locally only n1 has been read
        // at that point, and the remaining n2 to n4 must still come from the first query after the
        // second has started at 3.
        if (m_backend->isServer())
            while (first.next())
                a << first.value(0).toString();
        QSqlQuery second = e.exec(from, {3});
        while (first.next())
            a << first.value(0).toString();
        while (second.next())
            b << second.value(0).toString();
        QCOMPARE(a, (QStringList{"n1", "n2", "n3", "n4"}));
        QCOMPARE(b, (QStringList{"n3", "n4"}));

        // Rows read and handed back: the statement runs again with other values, from its start
        // even when it was handed back half read.
        const auto readAll = [&](int from_, bool giveBack) {
            QSqlQuery q = e.exec(from, {from_});
            QStringList names;
            while (q.next())
                names << q.value(0).toString();
            // The query is moved away, so it must not be touched after this; the names were copied
            // out beforehand.
            if (giveBack)
                e.giveBack(from, std::move(q));
            return names;
        };
        QCOMPARE(readAll(2, true), (QStringList{"n2", "n3", "n4"}));
        QCOMPARE(readAll(4, true), (QStringList{"n4"}));
        QSqlQuery half = e.exec(from, {1});
        QVERIFY(half.next());
        e.giveBack(from, std::move(half));
        // One row was read before the statement went back. Had it resumed instead of restarting,
        // the list would begin at n2.
        QCOMPARE(readAll(1, false), (QStringList{"n1", "n2", "n3", "n4"}));
        QCOMPARE(readAll(3, true), (QStringList{"n3", "n4"}));

        // Prepared inside a transaction that rolls back, still sound afterwards.
        const QString name = QStringLiteral("select sNombre from vek_kept where Id = ?");
        {
            // No commit follows, so the scope's end undoes the update and Id 1 reads "n1" again,
            // through a statement first run inside the transaction.
            Transaction tx(e);
            QCOMPARE(e.scalar(name, {1}).toString(), QStringLiteral("n1"));
            e.exec(QStringLiteral("update vek_kept set sNombre = ? where Id = ?"), {QStringLiteral("changed"), 1});
        }
        QCOMPARE(e.scalar(name, {1}).toString(), QStringLiteral("n1"));
        QCOMPARE(e.scalar(name, {4}).toString(), QStringLiteral("n4"));

        // A change of structure: the same text afterwards sees the table as it now is.
        const QString all = QStringLiteral("select * from vek_kept where Id = ?");
        // Runs the "select *" text while the table has two columns; scalar() yields the first one,
        // the Id.
        QCOMPARE(e.scalar(all, {1}).toInt(), 1);
        e.exec(QStringLiteral("alter table vek_kept add column nExtra integer"));
        e.exec(QStringLiteral("update vek_kept set nExtra = ? where Id = ?"), {7, 1});
        QSqlQuery widened = e.exec(all, {1});
        QVERIFY(widened.next());
        // Id, sNombre and nExtra make three. A statement still shaped by the old table would
        // report two.
        QCOMPARE(widened.record().count(), 3);
        QCOMPARE(widened.value(2).toInt(), 7);
        // Ends the read before the drop, since SQLite will not drop a table that a running select
        // still uses.
        widened.finish();
        e.exec(QStringLiteral("drop table vek_kept"));
        e.exec(QStringLiteral("create table vek_kept (Id integer primary key, sNombre varchar(40))"));
        // The recreated table is empty, so the old text must find no row, which scalar() reports
        // as an invalid value, rather than the former "n1".
        QVERIFY(!e.scalar(name, {1}).isValid());
        e.exec(insert, {1, QStringLiteral("fresh")});
        QCOMPARE(e.scalar(name, {1}).toString(), QStringLiteral("fresh"));
        e.exec(QStringLiteral("drop table vek_kept"));
    }

    // The local library is set up before the first local file opens: it keeps no memory statistics
    // (nor the lock around every allocation that keeping them takes).
    void localLibrarySetUpFirst()
    {
        if (m_backend->isServer())
            QSKIP("the local engine's library");
        // Makes the library do real work first, so that a zero below means memory is not being
        // counted, not that none was taken.
        QVERIFY(m_engine->scalar(QStringLiteral("select count(*) from BdAutores")).isValid());
        QCOMPARE(sqlite3_memory_used(), 0);
    }

    void recordLocksConflictAcrossConnections()
    {
        if (!m_backend->isServer())
            QSKIP("a local database has one user");
        // A refused row lock leaves no statement the server could not free.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Unable to free statement")));
        auto other = m_backend->open();
        // Few and short retries make the expected refusals come quickly.
        other->lockRetryCount = 2;
        other->lockWaitMs = 10;
        const QVariant id = m_engine->scalar(QStringLiteral("select min(Id) from BdAutores"));
        // Turns the outcome of a call into a number to compare: the engine's code if it throws
        // EngineError, 0 if it succeeds.
        auto codeOf = [](const std::function<void()> &work) {
            try {
                work();
            } catch (const EngineError &e) {
                return e.code();
            }
            return 0;
        };
        // The record lock of an edit, held without a transaction.
        m_engine->lockRecord(QStringLiteral("BdAutores"), id);
        QVERIFY(!m_engine->inTransaction());
        QCOMPARE(codeOf([&] { other->lockRecord(QStringLiteral("BdAutores"), id); }), EngineCode::RecordLocked);
        m_engine->unlockRecord(QStringLiteral("BdAutores"), id);
        // The same request succeeds once the holder lets go, which shows that the earlier refusal
        // came from the lock itself.
        QCOMPARE(codeOf([&] { other->lockRecord(QStringLiteral("BdAutores"), id); }), 0);
        other->unlockRecord(QStringLiteral("BdAutores"), id);

        // The row lock of a write.
        m_engine->begin();
        // This lock lasts as long as its transaction, hence the begin() before it and the
        // rollback() that frees it.
        m_engine->lockRowForWrite(QStringLiteral("BdAutores"), QStringLiteral("Id"), id);
        other->begin();
        const int code = codeOf([&] { other->lockRowForWrite(QStringLiteral("BdAutores"), QStringLiteral("Id"), id); });
        // Both transactions end before the code is compared, so a failed comparison does not leave
        // the shared engine inside one.
        other->rollback();
        m_engine->rollback();
        QCOMPARE(code, EngineCode::RecordLocked);

        QVERIFY(m_engine->lockSemaphore(1));
        // A semaphore already taken is reported by a false return, not by an exception as with the
        // record and row locks.
        QVERIFY(!other->lockSemaphore(1));
        m_engine->unlockSemaphore(1);
        QVERIFY(other->lockSemaphore(1));
        other->unlockSemaphore(1);
        // The second connection is still open here and counts as one; other users of the server
        // may raise the number.
        QVERIFY(m_engine->otherSessions() >= 1);
    }

    void connectionFailuresMapToEngineCodes()
    {
        if (!m_backend->isServer())
            QSKIP("connection codes belong to the server engine");
        // A copy, so changing the port does not affect the backend's own parameters.
        ServerParams p = m_backend->params();
        p.port = 1;   // nothing listens there
        int code = 0;
        try {
            Engine::openServer(p);
        } catch (const EngineError &e) {
            code = e.code();
        }
        QCOMPARE(code, EngineCode::ConnectionRefused);
    }

    void maintenanceAndTempTables()
    {
        m_engine->repairTable(QStringLiteral("BdAutores"));
        m_engine->compactTable(QStringLiteral("BdAutores"));
        // The value for the placeholder is passed along with the select that fills the table, here
        // Id > 0.
        m_engine->createTempTable(QStringLiteral("BdTmpAutores"), QStringLiteral("select Id, sNombre from BdAutores where Id > ?"), {0});
        QVERIFY(m_engine->scalar(QStringLiteral("select count(*) from BdTmpAutores")).toInt() > 0);
        QCOMPARE(m_engine->physicalRecordCount(QStringLiteral("BdRespuestas")), 3);
    }

    void closedLocalDatabaseIsOneFile()
    {
        if (m_backend->isServer())
            QSKIP("files belong to the local engine");
        // Writes something in this session before closing, so the listing follows real changes to
        // the database.
        m_engine->insertRow(QStringLiteral("BdGruposReg"), {QStringLiteral("sNombre")}, {QStringLiteral("one file")});
        m_engine->close();
        // Listed while the engine is closed, hidden files included, so a journal or other side
        // file left beside the database would show up as an extra name.
        const QStringList files = QDir(m_backend->dataDir()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files, QStringList{QStringLiteral("BdDocumentosVek.db")});
        // Reopens the shared engine, which is the same object the other slots use.
        m_engine->open();
    }
};

// Supplies main() with a QCoreApplication and no GUI. The moc output is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
