/*
 * Checks the shared helpers for dates, typed entries, paths, document addresses and standard
 * questions. Date texts depend on two settings held for the whole program: Qt's default locale
 * gives the month and weekday names, and the applied date settings give the order of day and
 * month. Both are set once at the start, so a test that changes them has to put them back. Opening
 * a document goes through a replaceable function, which keeps the desktop out of the run.
 */
#include "support/TestSupport.h"
#include "ui/Utilidades.h"

#include <QtTest>

using namespace Utilidades;

class TestUtilidades : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // Spanish settings with an English default locale: the expected texts read 9 March 2026,
        // day first but with English names.
        applyDateSettings(QLocale(QLocale::Spanish, QLocale::Spain));
    }

    void addMonths_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("months");
        QTest::addColumn<QDate>("expected");
        // 31 February does not exist, so the day is cut to the last one of the target month.
        QTest::newRow("end of March back one") << QDate(2026, 3, 31) << -1 << QDate(2026, 2, 28);
        QTest::newRow("leap February") << QDate(2024, 1, 31) << 1 << QDate(2024, 2, 29);
        QTest::newRow("fourteen ahead") << QDate(2026, 1, 15) << 14 << QDate(2027, 3, 15);
        // 26 months are two years and two months: February 2026 goes to February 2024 and then
        // back over the new year to December 2023.
        QTest::newRow("across years back") << QDate(2026, 2, 10) << -26 << QDate(2023, 12, 10);
        QTest::newRow("twelve back") << QDate(2026, 5, 5) << -12 << QDate(2025, 5, 5);
        // Month 1 is the edge of the count: one step further back would change the year.
        QTest::newRow("into January") << QDate(2026, 2, 15) << -1 << QDate(2026, 1, 15);
    }
    void addMonths()
    {
        QFETCH(QDate, from);
        QFETCH(int, months);
        QFETCH(QDate, expected);
        // The namespace is written out because the test method has the same name and would hide
        // the function.
        QCOMPARE(Utilidades::addMonths(from, months), expected);
    }

    void relativeTexts()
    {
        const QDate ref(2026, 12, 13);
        QCOMPARE(relativeDays(ref.addDays(-1), ref, true), QStringLiteral("1 day ago"));
        QCOMPARE(relativeDays(ref, ref, true), QStringLiteral("Today"));
        // Without the third argument the text starts in lower case, to stand inside a sentence.
        QCOMPARE(relativeDays(ref, ref), QStringLiteral("today"));
        QCOMPARE(relativeDays(ref.addDays(5), ref), QStringLiteral("5 days to go"));
        // 90 minutes and 29 seconds round down to 90; two seconds more pass the half minute and
        // give 91.
        QCOMPARE(minutesBetween(QDateTime(ref, QTime(10, 0)), QDateTime(ref, QTime(11, 30, 29))), 90);
        QCOMPARE(minutesBetween(QDateTime(ref, QTime(10, 0)), QDateTime(ref, QTime(11, 30, 31))), 91);   // rounded, not cut
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("url");
        QTest::newRow("bare e-mail") << " ana@example.com " << "mailto:ana@example.com";
        QTest::newRow("already mailto (the scheme in any case)") << "MAILTO:ana@example.com" << "mailto:ana@example.com";
        // An @ alone does not make an e-mail address: a text that brings its own web scheme is
        // kept as it is.
        QTest::newRow("web with @") << "http://user@example.com/x" << "http://user@example.com/x";
        QTest::newRow("web") << "https://example.com" << "https://example.com";
        QTest::newRow("file") << "/srv/docs/a.pdf" << "file:///srv/docs/a.pdf";
    }
    void addresses()
    {
        QFETCH(QString, target);
        QFETCH(QString, url);
        QCOMPARE(documentUrl(target).toString(), url);
        // A blank target gives an empty address, not a link to some folder.
        QVERIFY(documentUrl("  ").isEmpty());
    }

    void joiningPaths()
    {
        // Slashes on both sides of the seam become one, and blanks around the name are dropped.
        QCOMPARE(joinPath("/srv/docs/", "/a.pdf"), QStringLiteral("/srv/docs/a.pdf"));
        QCOMPARE(joinPath("/srv//docs", "a.pdf "), QStringLiteral("/srv/docs/a.pdf"));
        // Doubled slashes are reduced inside a path, but the pair at the start names a network
        // share and must stay.
        QCOMPARE(joinPath("//server/share", "a.pdf"), QStringLiteral("//server/share/a.pdf"));
        QVERIFY(joinPath("", "a.pdf").endsWith("/a.pdf"));
    }

    void dateEntries()
    {
        RecordingSink sink;
        // Starts as a real date, so that the check for an invalid one below proves the empty entry
        // overwrote it.
        QDate d(2000, 1, 1);
        // The flag here means that a date is required, the opposite of the one in
        // FechaBox::valid(), where true lets an empty date pass.
        QVERIFY(!dateEntry("__/__/____", true, d));
        QCOMPARE(sink.notices.last(), QStringLiteral("The date field cannot be empty"));
        QVERIFY(dateEntry("  /  /    ", false, d));
        QVERIFY(!d.isValid());
        QVERIFY(dateEntry("31/12/2026", true, d));
        QCOMPARE(d, QDate(2026, 12, 31));
        QVERIFY(!dateEntry("31/02/2026", true, d));
        QCOMPARE(sink.notices.last(), QStringLiteral("\"31/02/2026\" is not a valid date"));
        qint64 n = 0;
        // The entry is refused as a whole; the leading 12 is not taken.
        QVERIFY(!integerEntry("12a", n));
        QCOMPARE(sink.notices.last(), QStringLiteral("\"12a\" is not a valid integer value"));
    }

    void dateSettingsFollowTheLocale()
    {
        const DateSettings us = dateSettingsFor(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(us.monthFirst);
        QVERIFY(us.twelveHour);
        QCOMPARE(us.shortDateFormat, QStringLiteral("MM/dd/yyyy"));
        // In Qt formats hh goes with a 12-hour clock and HH with a 24-hour one, so the case of the
        // letters matters.
        QVERIFY(us.timeFormat.startsWith("hh"));
        const DateSettings es = dateSettingsFor(QLocale(QLocale::Spanish, QLocale::Spain));
        QVERIFY(!es.monthFirst);
        QCOMPARE(es.shortDateFormat, QStringLiteral("dd/MM/yyyy"));
        QVERIFY(es.timeFormat.startsWith("HH"));
    }

    void dateTexts()
    {
        const QDate d(2026, 3, 9);
        QCOMPARE(longDate(d), QStringLiteral("9 March 2026"));
        QCOMPARE(shortDate(d), QStringLiteral("9-Mar-2026"));
        QCOMPARE(longDateWithWeekday(d), QStringLiteral("Monday, 9 March 2026"));
        // The week is the ISO one: 9 March 2026 is a Monday and day 68 of the year, and
        // (68-1+10)/7 = 11.
        QCOMPARE(shortDate(d, true), QStringLiteral("9-Mar-2026, week 11"));
        applyDateSettings(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(longDate(d), QStringLiteral("March 9, 2026"));
        QCOMPARE(shortDate(d), QStringLiteral("Mar-9-2026"));
        // Puts back the day-first settings of initTestCase() for the tests that follow.
        applyDateSettings(QLocale(QLocale::Spanish, QLocale::Spain));
    }

    void recordQuestions()
    {
        RecordingSink sink;
        // With no answer prepared the sink says No, so nothing is deleted by default; the list set
        // below supplies a Yes.
        QVERIFY(!preguntarBorrar("Informe anual"));
        QCOMPARE(sink.questions.last(), QStringLiteral("Do you want to DELETE this record?\r\r\"Informe anual\""));
        sink.answers = {true};
        QVERIFY(preguntarImprimir());
        QCOMPARE(sink.questions.last(), QStringLiteral("Do you want to print the report?"));
        QCOMPARE(driveKindText(4), QStringLiteral("Network disk"));
        QCOMPARE(driveKindText(9), QStringLiteral("Indeterminate"));
    }

    // A document the desktop cannot open is told to the user, with the file's name; a missing file too.
    void openingWithoutAProgramIsTold()
    {
        RecordingSink sink;
        QTemporaryDir dir;
        const QString file = dir.filePath("plano.dwg");
        QFile f(file);
        // The file only has to exist, empty as it is: a missing one is reported before the desktop
        // is asked.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const auto saved = Utilidades::opener;
        QList<QUrl> opened;
        // Returning false plays a desktop with no program for the file; the list shows what was
        // handed over.
        Utilidades::opener = [&](const QUrl &url) { opened << url; return false; };
        QVERIFY(!Utilidades::abrirDocumento(file));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(file)});
        QCOMPARE(sink.notices.size(), 1);
        QVERIFY(sink.notices.last().contains(QDir::toNativeSeparators(file)));
        QVERIFY(!Utilidades::abrirDocumento(dir.filePath("no/existe.pdf")));
        QCOMPARE(opened.size(), 1);   // nothing to hand to the desktop
        QVERIFY(sink.notices.last().contains(QDir::toNativeSeparators(dir.filePath("no/existe.pdf"))));
        Utilidades::opener = [&](const QUrl &url) { opened << url; return true; };
        QVERIFY(Utilidades::abrirDocumento(file));
        // An e-mail address is no file on disk and still goes through to the opener without a
        // notice.
        QVERIFY(Utilidades::abrirDocumento("info@example.com"));
        QCOMPARE(sink.notices.size(), 2);
        Utilidades::opener = saved;
    }
};

QTEST_MAIN(TestUtilidades)
#include "tst_utilidades.moc"
