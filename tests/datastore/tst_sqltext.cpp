/*
 * Pins down the text handling that the data layer applies to SQL: joining conditions, splitting at
 * top level, finding clauses and the table name, writing dates and matching name masks. The
 * functions work on strings alone, so no database is opened and the tests share no state.
 */
#include "datastore/SqlText.h"

#include <QtTest>

class TestSqlText : public QObject
{
    Q_OBJECT

private slots:
    void joinConditions_data()
    {
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank new keeps existing") << "  " << "a = 1" << "a = 1";
        QTest::newRow("empty existing takes new") << "b = 2" << "" << "b = 2";
        QTest::newRow("both") << "b = 2" << "a = 1" << "(a = 1) and (b = 2)";
        QTest::newRow("enclosed existing not doubled") << "b = 2" << "(a = 1)" << "(a = 1) and (b = 2)";
        // The text begins and ends with a parenthesis, but the two are not a pair. Without an
        // outer pair the new condition would bind to b = 2 only, as and goes before or.
        QTest::newRow("two groups are not one enclosure") << "c = 3" << "(a = 1) or (b = 2)" << "((a = 1) or (b = 2)) and (c = 3)";
    }
    void joinConditions()
    {
        QFETCH(QString, added);
        QFETCH(QString, existing);
        QFETCH(QString, expected);
        QCOMPARE(SqlText::joinConditions(added, existing), expected);
    }

    // Lists and the select list are split only outside parentheses and quotes.
    void topLevelParts()
    {
        QCOMPARE(SqlText::splitTopLevel(QStringLiteral("a.sNombre desc, coalesce(b, c), 'x,y'")),
                 QStringList({"a.sNombre desc", "coalesce(b, c)", "'x,y'"}));
        const QString sql = QStringLiteral("select (select 1 from t) as n, 'from' as f, from_x, x_from from BdDocumentos a");
        // The subquery's from, the quoted one, from_x and x_from must all be passed over; the
        // keyword wanted is the last occurrence in the text.
        QCOMPARE(SqlText::topLevelFrom(sql), sql.lastIndexOf(QStringLiteral("from")));
        QCOMPARE(SqlText::topLevelFrom(QStringLiteral("select 1")), -1);
        // The parenthesis inside the quotes does not count, so the first one closes only at the
        // end.
        QVERIFY(SqlText::isEnclosed(QStringLiteral("(a = ')' and (b))")));
        QVERIFY(!SqlText::isEnclosed(QStringLiteral("(a) or (b)")));
    }

    void linesAndNames()
    {
        const QStringList lines = {"select * from BdDocumentos", "  WHERE (pProyecto = 3)", "Order By sNombre"};
        QCOMPARE(SqlText::whereLine(lines), 1);
        QCOMPARE(SqlText::orderByLine(lines), 2);
        QCOMPARE(SqlText::whereCondition(lines), QStringLiteral("(pProyecto = 3)"));
        QCOMPARE(SqlText::orderByLine({"select 1"}), -1);
        // The name comes back in lower case whatever the statement's spelling, and empty when
        // there is no from.
        QCOMPARE(SqlText::tableNameInSql(lines.join('\n')), QStringLiteral("bddocumentos"));
        QCOMPARE(SqlText::tableNameInSql(QStringLiteral("select 1")), QString());
    }

    void dateAsSql()
    {
        // The year is padded to four digits, which keeps text order equal to date order.
        QCOMPARE(SqlText::dateAsSql(QDate(987, 3, 4)), QStringLiteral("0987-03-04"));
        QCOMPARE(SqlText::dateAsSql(QDate(2026, 12, 13)), QStringLiteral("2026-12-13"));
    }

    void masks()
    {
        QVERIFY(SqlText::matchesMask(QStringLiteral("BdDocumentos"), QStringLiteral("Bd*")));
        QVERIFY(SqlText::matchesMask(QStringLiteral("bddocumentos"), QStringLiteral("BD*")));
        QVERIFY(!SqlText::matchesMask(QStringLiteral("vek_meta"), QStringLiteral("Bd*")));
    }
};

QTEST_GUILESS_MAIN(TestSqlText)
#include "tst_sqltext.moc"
