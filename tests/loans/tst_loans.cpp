/*
 * Runs the Loans functions straight against an engine, without windows, and reads the lent
 * document back after each step. A loan lives in two places: its own row in BdPrestamos, and the
 * flag, link, borrower, due date and count kept on the document. The tests check that lend, save,
 * giveBack and remove change both together, or neither. validate and filterText are checked
 * separately with tables of dates.
 */
#include "datastore/InstallData.h"
#include "loans/Loans.h"
#include "support/TestSupport.h"

#include <QtTest>

// Loans and the records they lend, kept in step, on both engines.
class TestLoans : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBackend> m_backend;
    // Opened from m_backend and declared after it, so it is also destroyed before it.
    std::unique_ptr<Engine> m_engine;
    // A fixed day, so the dates derived from it are the same on every run.
    const QDate today{2026, 3, 10};

    // The count starts at 0 and the flag at false, so a later VecesPrestado equals the number of
    // lends made by the test.
    qint64 newDocument(const QString &title)
    {
        return m_engine->insertRow(QStringLiteral("BdDocumentos"), {"sNombre", "VecesPrestado", "fPrestado"},
                                   {title, 0, m_engine->toDb(false)});
    }

    QVariant column(qint64 document, const char *name)
    {
        // A placeholder can bind a value but not a column name, so the name is put into the text
        // and only the Id is bound.
        return m_engine->scalar(QStringLiteral("select %1 from BdDocumentos where Id = ?").arg(QLatin1String(name)), {document});
    }

    // Without a due date the loan gets a null QDate. The borrower is the contact with the lowest
    // Id, so no test relies on a particular one.
    Loans::Loan loanOf(qint64 document, const QDate &due = {})
    {
        Loans::Loan l;
        l.function = 1;
        l.record = document;
        l.borrower = m_engine->scalar(QStringLiteral("select min(Id) from BdAgenda"));
        l.lent = today;
        l.due = due;
        return l;
    }

private slots:
    // QtTest calls this before each test and before each data row, so no loan carries over from
    // one to the next.
    void init()
    {
        m_backend = std::make_unique<TestBackend>();
        m_engine = m_backend->open();
        InstallData::createDataSet(*m_engine);
    }

    void cleanup()
    {
        // The engine goes first, while the backend that opened it still exists.
        m_engine.reset();
        m_backend.reset();
    }

    void lendEditAndReturn()
    {
        const qint64 doc = newDocument(QStringLiteral("Plano de planta"));
        const Loans::Loan loan = loanOf(doc, today.addDays(14));
        // lend returns the Id of the new loan row, and the document must hold that same Id in
        // pPrestamo.
        const qint64 id = Loans::lend(*m_engine, loan);
        QVERIFY(column(doc, "fPrestado").toBool());
        QCOMPARE(column(doc, "pPrestamo").toLongLong(), id);
        QCOMPARE(column(doc, "pPrestadoA").toLongLong(), loan.borrower.toLongLong());
        QCOMPARE(column(doc, "FechaLimiteDevolucion").toDate(), today.addDays(14));
        QCOMPARE(column(doc, "VecesPrestado").toInt(), 1);
        // loanOf leaves the name unset, so the title found here has to come from the document.
        QCOMPARE(Loans::read(*m_engine, id).name, QStringLiteral("Plano de planta"));

        // An open loan's new due date reaches the record; the count stays.
        Loans::Loan edited = Loans::read(*m_engine, id);
        edited.due = today.addDays(30);
        Loans::save(*m_engine, edited);
        QCOMPARE(column(doc, "FechaLimiteDevolucion").toDate(), today.addDays(30));
        QCOMPARE(column(doc, "VecesPrestado").toInt(), 1);

        // A return without its date is refused and changes nothing.
        QVERIFY_THROWS_EXCEPTION(EngineError, Loans::giveBack(*m_engine, id, QDate()));
        // Still lent: the refusal came before anything was written.
        QVERIFY(column(doc, "fPrestado").toBool());
        Loans::giveBack(*m_engine, id, today.addDays(20));
        QVERIFY(!column(doc, "fPrestado").toBool());
        // Returning empties the link and due date on the document, while the count stays at 1 and
        // the loan row keeps the return date.
        QVERIFY(column(doc, "pPrestamo").isNull());
        QVERIFY(column(doc, "FechaLimiteDevolucion").isNull());
        QCOMPARE(column(doc, "VecesPrestado").toInt(), 1);
        QCOMPARE(Loans::read(*m_engine, id).returned, today.addDays(20));

        // A returned loan's notes are edited without touching the record.
        Loans::Loan old = Loans::read(*m_engine, id);
        old.notes = QStringLiteral("Devuelto con una esquina doblada");
        Loans::save(*m_engine, old);
        // Had save copied this loan to the document again, the flag would be back on.
        QVERIFY(!column(doc, "fPrestado").toBool());
    }

    void aLentObjectIsNotLentTwice()
    {
        const qint64 doc = newDocument(QStringLiteral("Memoria"));
        Loans::lend(*m_engine, loanOf(doc));
        // Counted after the first lend, so only a row added by the second one could change the
        // number.
        const int loans = m_engine->scalar(QStringLiteral("select count(*) from BdPrestamos")).toInt();
        try {
            Loans::lend(*m_engine, loanOf(doc));
            QFAIL("a lent object was lent again");
        } catch (const EngineError &e) {
            QCOMPARE(e.code(), EngineCode::RecordLocked);
        }
        QCOMPARE(m_engine->scalar(QStringLiteral("select count(*) from BdPrestamos")).toInt(), loans);
        // The refusal is an exception, so this shows that it did not leave a transaction open
        // behind it.
        QVERIFY(!m_engine->inTransaction());
    }

    // Deleting an old, returned loan leaves the record's current loan alone; deleting the current one frees it.
    void deletingALoan()
    {
        const qint64 doc = newDocument(QStringLiteral("Pliego"));
        // The first loan is given back so that the document can be lent again; from then on
        // pPrestamo names the second.
        const qint64 first = Loans::lend(*m_engine, loanOf(doc));
        Loans::giveBack(*m_engine, first, today);
        const qint64 second = Loans::lend(*m_engine, loanOf(doc));
        // Editing the returned loan, even taking its return date away, leaves the record's current loan alone.
        Loans::Loan old = Loans::read(*m_engine, first);
        // Without its return date the first loan looks open again, so looking open must not be
        // enough for save to write to the document: pPrestamo still names the second.
        old.returned = QDate();
        Loans::save(*m_engine, old);
        QCOMPARE(column(doc, "pPrestamo").toLongLong(), second);
        Loans::remove(*m_engine, first);
        QVERIFY(column(doc, "fPrestado").toBool());
        QCOMPARE(column(doc, "pPrestamo").toLongLong(), second);
        // Two lends make 2, and deleting either loan does not lower it.
        QCOMPARE(column(doc, "VecesPrestado").toInt(), 2);
        Loans::remove(*m_engine, second);
        QVERIFY(!column(doc, "fPrestado").toBool());
        QVERIFY(column(doc, "pPrestamo").isNull());
        QCOMPARE(column(doc, "VecesPrestado").toInt(), 2);
    }

    // The lent document stands in for its own copy, since a copied row would carry the same loan
    // values. Unlike a return, clearCopiedLoan also sets the count back to 0.
    void aCopyOfALentRecordIsNotLent()
    {
        const qint64 doc = newDocument(QStringLiteral("Original"));
        Loans::lend(*m_engine, loanOf(doc));
        Loans::clearCopiedLoan(*m_engine, 1, doc);
        QVERIFY(!column(doc, "fPrestado").toBool());
        QVERIFY(column(doc, "pPrestamo").isNull());
        QCOMPARE(column(doc, "VecesPrestado").toInt(), 0);
    }

    void validation_data()
    {
        QTest::addColumn<QDate>("lent");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QDate>("returned");
        QTest::addColumn<bool>("returning");
        QTest::addColumn<QString>("field");   // empty: accepted
        const QDate d(2026, 3, 10);
        QTest::newRow("open loan") << d << d.addDays(7) << QDate() << false << "";
        QTest::newRow("due the same day") << d << d << QDate() << false << "";
        // The field reported is the missing loan date, not the due date that was given.
        QTest::newRow("due without a loan date") << QDate() << d << QDate() << false << "FechaPrestamo";
        QTest::newRow("due before the loan") << d << d.addDays(-1) << QDate() << false << "FechaLimiteDevolucion";
        QTest::newRow("returned the same day") << d << QDate() << d << true << "";
        QTest::newRow("returned before the loan") << d << QDate() << d.addDays(-1) << true << "FechaDevolucion";
        // The same dates with returning false would describe a plain open loan; it is the act of
        // returning that makes the date compulsory.
        QTest::newRow("a return needs its date") << d << QDate() << QDate() << true << "FechaDevolucion";
        QTest::newRow("a returned loan needs its loan date") << QDate() << QDate() << d << false << "FechaPrestamo";
        // "today" is d + 1 below: a loan or a return is recorded on or before the day it happens.
        QTest::newRow("lent today, due later") << d.addDays(1) << d.addDays(30) << QDate() << false << "";
        // 12 March against a today of 11 March, one day too late to be accepted.
        QTest::newRow("lent tomorrow") << d.addDays(2) << QDate() << QDate() << false << "FechaPrestamo";
        QTest::newRow("returned today") << d << QDate() << d.addDays(1) << true << "";
        QTest::newRow("returned tomorrow") << d << QDate() << d.addDays(2) << true << "FechaDevolucion";
    }

    void validation()
    {
        QFETCH(QDate, lent);
        QFETCH(QDate, due);
        QFETCH(QDate, returned);
        QFETCH(bool, returning);
        QFETCH(QString, field);
        Loans::Loan l;
        l.lent = lent;
        l.due = due;
        l.returned = returned;
        const auto problem = Loans::validate(l, returning, QDate(2026, 3, 11));
        // An accepted loan gives a null QString, which Qt compares as equal to the empty text in
        // the data row.
        QCOMPARE(problem ? problem->field : QString(), field);
    }

    void listFilters()
    {
        // Starts from an empty table, so the expected lists are complete.
        m_engine->exec(QStringLiteral("delete from BdPrestamos"));
        // Inserts rows directly, so five loans can share record 1, which lend would refuse while
        // one is open. Missing dates are stored as NULL.
        const auto add = [&](const char *name, const QDate &due, const QDate &returned) {
            m_engine->insertRow(QStringLiteral("BdPrestamos"), {"pFuncion", "pRegistro", "sNombre", "FechaPrestamo",
                                                                "FechaLimiteDevolucion", "FechaDevolucion"},
                                {1, 1, QString::fromLatin1(name), today.addDays(-30), due.isValid() ? QVariant(due) : QVariant(),
                                 returned.isValid() ? QVariant(returned) : QVariant()});
        };
        add("due today", today, {});
        add("due tomorrow", today.addDays(1), {});
        // Due 5 March and returned 6 March, so late; the next row is returned on the due day
        // itself and is not.
        add("returned late", today.addDays(-5), today.addDays(-4));
        add("returned on time", today.addDays(-5), today.addDays(-5));
        add("returned without due date", {}, today.addDays(-1));
        // Indexed by state: 0 open, 1 open and due today or earlier, 2 returned, 3 returned after
        // the due date.
        const QStringList expected = {"due today;due tomorrow", "due today", "returned late;returned on time;returned without due date",
                                      "returned late"};
        for (int state = 0; state < 4; ++state) {
            QSqlQuery q = m_engine->exec(QStringLiteral("select sNombre from BdPrestamos where %1")
                                             .arg(Loans::filterText(1, state, today)));
            QStringList names;
            while (q.next())
                names << q.value(0).toString();
            // The query has no order of its own, so the names are sorted to match the expected
            // text.
            names.sort();
            QCOMPARE(names.join(QLatin1Char(';')), expected.at(state));
        }
        // State -1 sets no state filter, so the other kind alone must exclude all five rows.
        QCOMPARE(m_engine->scalar(QStringLiteral("select count(*) from BdPrestamos where %1").arg(Loans::filterText(2, -1, today))).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLoans)
#include "tst_loans.moc"
