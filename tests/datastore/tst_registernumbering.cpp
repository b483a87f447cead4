/*
 * Checks how register numbers such as 2026-00017-I are written, read back, worked out and handed
 * out, on whichever engine the test backend opens. Before each test init builds a fresh backend
 * and empties the register, and the add helper stores entries directly, so a test decides exactly
 * what the numbering sees. The first tests use parse, format and next alone; the later ones go
 * through assign, which hands its number to a write callback. The two tests that need several
 * clients are skipped on the local engine.
 */
#include "datastore/InstallData.h"
#include "datastore/RegisterNumbering.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QtTest>

// The register's automatic numbers, over both engines.
class TestRegisterNumbering : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBackend> m_backend;
    std::unique_ptr<Engine> m_engine;

    // Stores the number as given, so malformed ones can be put in too. The engine is a parameter
    // because the threads of twoClientsNeverShareANumber write through connections of their own.
    void add(Engine &engine, const QString &number, int direction)
    {
        engine.insertRow(QStringLiteral("BdRegistroDoc"), {"pTipoDocReg", "sNumDoc", "sNombre", "FechaRegistro"},
                         {direction, number, QStringLiteral("Entrada"), QDate(2026, 3, 2)});
    }

    int entries(const QString &number)
    {
        return m_engine->scalar(QStringLiteral("select count(*) from BdRegistroDoc where sNumDoc = ?"), {number}).toInt();
    }

private slots:
    void init()
    {
        m_backend = std::make_unique<TestBackend>();
        m_engine = m_backend->open();
        InstallData::createDataSet(*m_engine);
        // Any entry left from the install data would shift the first number and the row counts the
        // tests expect.
        m_engine->exec(QStringLiteral("delete from BdRegistroDoc"));
    }

    void cleanup()
    {
        m_engine.reset();
        m_backend.reset();
    }

    void formatAndParse_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("counter");
        QTest::addColumn<int>("direction");
        QTest::newRow("incoming") << "2024-00017-I" << true << 2024 << 17 << 1;
        QTest::newRow("outgoing") << "2026-99999-O" << true << 2026 << 99999 << 2;
        QTest::newRow("old sample") << "E-2026/0001" << false << 0 << 0 << 0;
        QTest::newRow("old demo") << "E-000001" << false << 0 << 0 << 0;
        QTest::newRow("four digits") << "2026-0001-I" << false << 0 << 0 << 0;
        QTest::newRow("letter among digits") << "2026-00a01-I" << false << 0 << 0 << 0;
        QTest::newRow("lower-case side") << "2026-00001-i" << false << 0 << 0 << 0;
        QTest::newRow("trailing text") << "2026-00001-IX" << false << 0 << 0 << 0;
    }

    void formatAndParse()
    {
        QFETCH(QString, number);
        QFETCH(bool, wellFormed);
        QFETCH(int, year);
        QFETCH(int, counter);
        QFETCH(int, direction);
        int y = 0, c = 0, d = 0;
        QCOMPARE(RegisterNumbering::parse(number, &y, &c, &d), wellFormed);
        // For a malformed number only the refusal counts: the zeros in those data rows are never
        // compared, so the outputs of a failed parse stay unspecified here.
        if (!wellFormed)
            return;
        QCOMPARE(QList<int>({y, c, d}), QList<int>({year, counter, direction}));
        QCOMPARE(RegisterNumbering::format(year, counter, direction), number);
    }

    // The next number from what the register holds: the year, the direction and the form all count.
    void nextNumber_data()
    {
        QTest::addColumn<QStringList>("stored");   // "number/direction"
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty register") << QStringList{} << 1 << "2026-00001-I";
        QTest::newRow("first of the year") << QStringList{"2025-00412-I/1"} << 1 << "2026-00001-I";
        QTest::newRow("next in the year") << QStringList{"2026-00009-I/1", "2026-00010-I/1"} << 1 << "2026-00011-I";
        QTest::newRow("other direction apart") << QStringList{"2026-00007-O/2"} << 1 << "2026-00001-I";
        QTest::newRow("outgoing") << QStringList{"2026-00007-O/2", "2026-00030-I/1"} << 2 << "2026-00008-O";
        // Compared as text, 2026-9999x-I comes out above 2026-00003-I, so taking the highest
        // string is not enough. The only well-formed counter here is 3, which makes the answer 4.
        QTest::newRow("malformed passed over")
            << QStringList{"2026-00003-I/1", "E-2026/0001/1", "E-000001/1", "2026-9999x-I/1", "2026-00a07-I/1"} << 1
            << "2026-00004-I";
        QTest::newRow("a later year passed over") << QStringList{"2027-00005-I/1", "2026-00002-I/1"} << 1 << "2026-00003-I";
    }

    void nextNumber()
    {
        QFETCH(QStringList, stored);
        QFETCH(int, direction);
        QFETCH(QString, expected);
        // Splits at the last slash because a number may hold one itself: E-2026/0001/1 gives the
        // number E-2026/0001 and the direction 1.
        for (const QString &s : stored)
            add(*m_engine, s.section(QLatin1Char('/'), 0, -2), s.section(QLatin1Char('/'), -1).toInt());
        QCOMPARE(RegisterNumbering::next(*m_engine, direction, 2026), expected);
    }

    void aFullYearIsRefused()
    {
        // 99999 is the last counter that five digits can hold, so a further outgoing number is an
        // error. Incoming numbers have their own count and still start at 1.
        add(*m_engine, QStringLiteral("2026-99999-O"), 2);
        QVERIFY_THROWS_EXCEPTION(EngineError, RegisterNumbering::next(*m_engine, 2, 2026));
        QCOMPARE(RegisterNumbering::next(*m_engine, 1, 2026), QStringLiteral("2026-00001-I"));
    }

    // Numbers come from the register itself: a deleted last entry's number is given again, and a
    // write that fails consumes nothing.
    void numbersFollowTheRegister()
    {
        // Builds the callback that assign runs with the number it has chosen. The entry is stored
        // inside that call, which is how the following assign finds the number taken.
        auto write = [this](int direction) {
            return [this, direction](const QString &number) { add(*m_engine, number, direction); };
        };
        QCOMPARE(RegisterNumbering::assign(*m_engine, 2, 2026, write(2)), QStringLiteral("2026-00001-O"));
        QCOMPARE(RegisterNumbering::assign(*m_engine, 2, 2026, write(2)), QStringLiteral("2026-00002-O"));
        m_engine->exec(QStringLiteral("delete from BdRegistroDoc where sNumDoc = ?"), {QStringLiteral("2026-00002-O")});
        QCOMPARE(RegisterNumbering::assign(*m_engine, 2, 2026, write(2)), QStringLiteral("2026-00002-O"));
        try {
            // The row is inserted before the throw, so the checks below pass only if assign undoes
            // the insert, passes the error on and leaves no transaction open. Number 3 is then
            // still free.
            RegisterNumbering::assign(*m_engine, 2, 2026, [&](const QString &number) {
                add(*m_engine, number, 2);
                throw EngineError(EngineCode::WriteError, QStringLiteral("disk full"));
            });
            QFAIL("the failed write was not reported");
        } catch (const EngineError &) {
        }
        QCOMPARE(entries(QStringLiteral("2026-00003-O")), 0);
        QVERIFY(!m_engine->inTransaction());
        QCOMPARE(RegisterNumbering::assign(*m_engine, 2, 2026, write(2)), QStringLiteral("2026-00003-O"));
    }

    // On the server the numbering lock belongs to a transaction: a client that gives up waiting writes nothing.
    void givingUpTheWaitWritesNothing()
    {
        if (!m_backend->isServer())
            QSKIP("the local database has one user at a time");
        std::unique_ptr<Engine> other = m_backend->open();
        other->begin();
        QVERIFY(other->tryTransactionLock(1));
        int asked = 0;
        // The other client's open transaction holds the lock, so assign has to ask whether to go
        // on waiting. The answers are true, true and false: the third ends the wait with an empty
        // number and no row.
        const QString number = RegisterNumbering::assign(*m_engine, 1, 2026, [this](const QString &n) { add(*m_engine, n, 1); },
                                                         [&asked] { return ++asked < 3; });
        QVERIFY(number.isEmpty());
        QCOMPARE(asked, 3);
        QCOMPARE(m_engine->scalar(QStringLiteral("select count(*) from BdRegistroDoc")).toInt(), 0);
        other->rollback();   // the lock ends with the other client's transaction
        QCOMPARE(RegisterNumbering::assign(*m_engine, 1, 2026, [this](const QString &n) { add(*m_engine, n, 1); }),
                 QStringLiteral("2026-00001-I"));
    }

    void twoClientsNeverShareANumber()
    {
        if (!m_backend->isServer())
            QSKIP("the local database has one user at a time");
        constexpr int perClient = 100;
        QStringList failures;
        QMutex failuresLock;
        // Runs in both threads. Each opens its own engine, since a Qt SQL connection may only be
        // used in the thread that made it, and exceptions stop here because one leaving the
        // thread's function would end the program.
        auto client = [&] {
            try {
                std::unique_ptr<Engine> engine = m_backend->open();
                for (int i = 0; i < perClient; ++i)
                    RegisterNumbering::assign(*engine, 1, 2026, [&](const QString &n) { add(*engine, n, 1); },
                                              [] { return true; });
            } catch (const std::exception &e) {
                QMutexLocker locked(&failuresLock);
                failures << QString::fromLocal8Bit(e.what());
            }
        };
        std::unique_ptr<QThread> a(QThread::create(client));
        std::unique_ptr<QThread> b(QThread::create(client));
        a->start();
        b->start();
        QVERIFY(a->wait(120000) && b->wait(120000));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
        // 200 distinct numbers with 00200 as the highest leave no room for a gap. The text maximum
        // is also the numeric one because the counter has a fixed width.
        QCOMPARE(m_engine->scalar(QStringLiteral("select count(distinct sNumDoc) from BdRegistroDoc")).toInt(), 2 * perClient);
        QCOMPARE(m_engine->scalar(QStringLiteral("select max(sNumDoc) from BdRegistroDoc")).toString(), QStringLiteral("2026-00200-I"));
    }
};

QTEST_GUILESS_MAIN(TestRegisterNumbering)
#include "tst_registernumbering.moc"
