/*
 * Checks the register's filters in two ways: as the condition of a real query, and as the mark
 * worked out for one due date. Six one-letter entries are stored once before the first test, and
 * each filter row names the entries it should find. The filter tests only read those entries, so
 * the rows don't depend on each other's order. The mark tests need no stored entry and pass their
 * values straight to the function.
 */
#include "datastore/DataSet.h"
#include "datastore/InstallData.h"
#include "registry/RegisterFilters.h"
#include "support/TestSupport.h"

#include <QtTest>

// The register list's filters through its own statement, sorted by looked-up names, on both engines.
class TestRegisterFilters : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBackend> m_backend;
    std::unique_ptr<Engine> m_engine;
    // Fixed so that the results don't change with the clock. The due dates move with it, but the
    // year rows and several registration dates are written out and would have to be changed by
    // hand.
    const QDate today{2026, 3, 10};

    // Direction is stored as 1 for input and 2 for output, while the type filter counts from 0.
    // Reply is 1 for not expected, 2 for pending and 3 for received. Returns the new row's id, so
    // that a later entry can refer to it.
    qint64 add(const QString &name, int direction, int reply, const QDate &due, const QVariant &answers, const QDate &registered)
    {
        return m_engine->insertRow(QStringLiteral("BdRegistroDoc"),
                                   {"sNombre", "pTipoDocReg", "pRespuesta", "FechaRespuesta", "pDocRespuesta", "FechaRegistro"},
                                   {name, direction, reply, due.isValid() ? QVariant(due) : QVariant(), answers, registered});
    }

    QStringList listed(const RegisterFilters::State &state, const QString &sort)
    {
        Query q(m_engine.get(), QStringLiteral("QryRegistroDoc"));
        q.sql = {RegisterFilters::firstLine(sort)};
        const QString where = RegisterFilters::filterText(state, today, 7);
        // An empty filter text means no condition, and a bare "where" would break the statement.
        if (!where.isEmpty())
            q.sql << QStringLiteral("where ") + where;
        q.sql << QStringLiteral("order by ") + sort;
        q.open();
        QStringList names;
        for (int r = 0; r < q.recordCount(); ++r)
            names << q.valueAt(r, QStringLiteral("sNombre")).toString();
        // Sorted by name here, so one expected string serves whatever order the query used.
        names.sort();
        return names;
    }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<TestBackend>();
        m_engine = m_backend->open();
        InstallData::createDataSet(*m_engine);
        // The expected lists name every match, so any entry left by the installation data would
        // break them.
        m_engine->exec(QStringLiteral("delete from BdRegistroDoc"));
        add("a", 1, 2, today.addDays(7), {}, today);
        // The id is kept because "d" answers this entry, which is how "d" gets into "received and
        // their responses".
        const qint64 b = add("b", 1, 2, today, {}, QDate(2026, 3, 1));
        add("c", 2, 3, QDate(2026, 3, 1), {}, QDate(2025, 12, 31));
        add("d", 2, 1, {}, b, QDate(2026, 1, 1));
        add("e", 1, 2, today.addDays(8), 0, QDate(2026, 2, 10));   // an empty reference of older data
        add("f", 2, 1, {}, {}, QDate(1900, 5, 5));                 // the first year of the year filter
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        m_backend.reset();
    }

    void filters_data()
    {
        QTest::addColumn<int>("fecha");
        QTest::addColumn<int>("anio");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<int>("respuesta");
        QTest::addColumn<QString>("expected");
        QTest::newRow("input") << -1 << -1 << 0 << -1 << "a b e";
        QTest::newRow("output") << -1 << -1 << 1 << -1 << "c d f";
        QTest::newRow("not expected") << -1 << -1 << -1 << 0 << "d f";
        QTest::newRow("pending") << -1 << -1 << -1 << 1 << "a b e";
        QTest::newRow("received") << -1 << -1 << -1 << 2 << "c";
        QTest::newRow("received and their responses") << -1 << -1 << -1 << 3 << "c d";
        QTest::newRow("pending and close") << -1 << -1 << -1 << 4 << "a b";
        QTest::newRow("pending and expired") << -1 << -1 << -1 << 5 << "b";
        // The year item counts from 1900, so 126 is 2026, and -1 leaves a filter unset. "d",
        // registered on 1 January, is in, and "c", from the day before, is out.
        QTest::newRow("year 2026 from 1 January") << -1 << 126 << -1 << -1 << "a b d e";
        QTest::newRow("year 2025 to 31 December") << -1 << 125 << -1 << -1 << "c";
        QTest::newRow("year 1900, the first item") << -1 << 0 << -1 << -1 << "f";
        QTest::newRow("today") << 0 << -1 << -1 << -1 << "a";
        // "b" was registered 9 days before today and is found; "e", 28 days before, is not.
        QTest::newRow("last 15 days") << 2 << -1 << -1 << -1 << "a b";
        // Two filters narrow each other: input alone also finds "e", which is due in 8 days, one
        // past the warning.
        QTest::newRow("input pending and close") << -1 << -1 << 0 << 4 << "a b";
    }

    void filters()
    {
        QFETCH(int, fecha);
        QFETCH(int, anio);
        QFETCH(int, tipo);
        QFETCH(int, respuesta);
        QFETCH(QString, expected);
        RegisterFilters::State s;
        s.fecha = fecha;
        s.anio = anio;
        s.tipo = tipo;
        s.respuesta = respuesta;
        // The plain statement and one joined in for a sort by looked-up names find the same rows.
        for (const QString &sort : {QStringLiteral("sNumDoc ASC"), QStringLiteral("sEntidad DESC, sRemitente ASC, sDocRespuesta ASC")})
            QCOMPARE(listed(s, sort).join(QLatin1Char(' ')), expected);
    }

    void replyMarks_data()
    {
        QTest::addColumn<QDate>("due");
        QTest::addColumn<int>("reply");
        QTest::addColumn<int>("warningDays");
        QTest::addColumn<int>("mark");
        const int none = int(RegisterFilters::Mark::None), close = int(RegisterFilters::Mark::Close),
                  due = int(RegisterFilters::Mark::Due);
        QTest::newRow("pending, at the warning's edge") << today.addDays(7) << 2 << 7 << close;
        QTest::newRow("pending, a day past the warning") << today.addDays(8) << 2 << 7 << none;
        QTest::newRow("pending, today") << today << 2 << 7 << due;
        QTest::newRow("pending, overdue") << today.addDays(-3) << 2 << 7 << due;
        QTest::newRow("received, overdue") << today.addDays(-3) << 3 << 7 << none;
        QTest::newRow("not expected, today") << today << 1 << 7 << none;
        // With 0 warning days an entry due tomorrow is still marked close.
        QTest::newRow("no warning days counts as one") << today.addDays(1) << 2 << 0 << close;
        QTest::newRow("no due date") << QDate() << 2 << 7 << none;
    }

    void replyMarks()
    {
        QFETCH(QDate, due);
        QFETCH(int, reply);
        QFETCH(int, warningDays);
        QFETCH(int, mark);
        // An invalid date becomes a null value, the same form in which add() stores a missing due
        // date.
        const QVariant dueValue = due.isValid() ? QVariant(due) : QVariant();
        QCOMPARE(int(RegisterFilters::replyMark(dueValue, reply, today, warningDays)), mark);
    }
};

QTEST_GUILESS_MAIN(TestRegisterFilters)
#include "tst_registerfilters.moc"
