/*
 * Checks what the reporter behind tExcepcion::instance() makes of an exception handed to report():
 * the notice shown, the record written to the log file and the questions asked when that file
 * cannot be written. The reporter is one shared object, so init() installs it again and points it
 * at a log in a temporary folder before a test or data row runs. A test creates a RecordingSink
 * first, reports an error, then compares what the sink collected or what readLog() finds on disk.
 */
#include "support/TestSupport.h"
#include "base/tExcepcion.h"
#include "base/EngineError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestErrorReporter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString logPath() const { return m_dir.filePath(QStringLiteral("Documentosvek_Errores.txt")); }
    QString readLog() const
    {
        // A missing log reads as an empty string, the same as an empty one, so a test about the
        // file's absence asks QFile::exists() instead.
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void init()
    {
        // Without the removal lines.at(0) in logRecordLayout could belong to an earlier record,
        // and filterHandlesSilently could not tell that no file was made.
        QFile::remove(logPath());
        tExcepcion::instance().install(true);
        tExcepcion::instance().setLogFilePath(logPath());
    }

    void shownText_data()
    {
        QTest::addColumn<int>("code");
        // The kind travels as a plain int and is cast back at the report call, which saves
        // registering the enum with Qt's meta-type system.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("expected");
        QTest::newRow("duplicate key, no context") << 9729 << 3 << QString()
            << "The following error has occurred:\r\rThere is another record with the same key values";
        QTest::newRow("engine code without a text for engines") << 8709 << 3 << QString()
            << "The following error has occurred:\r\rengine says\r\r with the error code 8709";
        QTest::newRow("context replaces the opening") << 9218 << 3 << "Decrypting data..."
            << "Decrypting data...\r\rAn error has occurred while writing";
        QTest::newRow("database error without native code") << 0 << 2 << QString()
            << "The following error has occurred:\r\rengine says\r\r with the error code 0";
        QTest::newRow("record locked has no database text") << 10258 << 2 << QString()
            << "The following error has occurred:\r\rengine says\r\r with the error code 10258";
    }

    void shownText()
    {
        QFETCH(int, code);
        QFETCH(int, kind);
        QFETCH(QString, context);
        QFETCH(QString, expected);
        RecordingSink sink;
        tExcepcion::instance().report(EngineError(code, QStringLiteral("engine says"), EngineError::Kind(kind)), context);
        QCOMPARE(sink.notices, QStringList{expected});
        // Reporting must leave kind() at 0, so nothing of this error colours the next one.
        QCOMPARE(tExcepcion::instance().kind(), 0);
    }

    void logRecordLayout()
    {
        RecordingSink sink;
        tExcepcion::instance().report(EngineError(9729, QStringLiteral("Duplicate key in BdAutores")), QStringLiteral("Decrypting data..."));
        const QString log = readLog();
        // The context line ends in a lone \r before its \r\n, so the split leaves that \r on
        // lines.at(1). The order is header, context, message, code.
        const QStringList lines = log.split(QStringLiteral("\r\n"));
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("***** ")) && lines.at(0).contains(QStringLiteral("   Pc: "))
                     && lines.at(0).contains(QStringLiteral(", Usuario: ")), qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), QStringLiteral("Mensaje de usuario: Decrypting data...\r"));
        QCOMPARE(lines.at(2), QStringLiteral("Duplicate key in BdAutores"));
        QCOMPARE(lines.at(3), QStringLiteral("Código de Error: 9729"));
    }

    void generalErrorWithoutCodeWritesNoCodeLine()
    {
        RecordingSink sink;
        tExcepcion::instance().report(std::runtime_error("disk gone"));
        QCOMPARE(sink.notices.first(), QStringLiteral("The following error has occurred:\r\rdisk gone"));
        const QString log = readLog();
        // The line breaks on both sides show that the message has a line to itself.
        QVERIFY(log.contains(QStringLiteral("\r\ndisk gone\r\n")));
        QVERIFY(!log.contains(QStringLiteral("Código de Error")));
        QVERIFY(!log.contains(QStringLiteral("Mensaje de usuario")));
    }

    void filterHandlesSilently()
    {
        RecordingSink sink;
        // Returning true claims the exception: no notice, no log. The pointer form of dynamic_cast
        // gives null for other exception types, so those are not claimed.
        tExcepcion::instance().setFilter([](const std::exception &e) {
            auto *db = dynamic_cast<const EngineError *>(&e);
            return db && db->code() == EngineCode::ConnectionLost;
        });
        tExcepcion::instance().report(EngineError(EngineCode::ConnectionLost, QStringLiteral("lost")));
        // Cleared before the checks, because a failed QVERIFY returns at once and the filter would
        // stay in the shared reporter.
        tExcepcion::instance().setFilter({});
        QVERIFY(sink.notices.isEmpty());
        QVERIFY(!QFile::exists(logPath()));
    }

    void unwritableLogAsksAtMostTwice()
    {
        RecordingSink sink;
        tExcepcion::instance().setLogFilePath(m_dir.filePath(QStringLiteral("missing/dir/log.txt")));
        tExcepcion::instance().report(std::runtime_error("x"));
        // With no answer queued the reporter asks a second time and then gives up; a queued false
        // ends it after one question.
        QCOMPARE(sink.systemQuestions.size(), 2);
        sink.systemQuestions.clear();
        sink.systemAnswers = {false};
        tExcepcion::instance().report(std::runtime_error("x"));
        QCOMPARE(sink.systemQuestions.size(), 1);
    }

    void logFileName()
    {
        // The first letter goes to upper case and the rest to lower, accented letters included, so
        // "ÁDMIN" gives "Ádmin".
        QCOMPARE(tExcepcion::logFileName(QStringLiteral("DocumentosVek")), QStringLiteral("Documentosvek_Errores.txt"));
        QCOMPARE(tExcepcion::logFileName(QStringLiteral("ÁDMIN")), QStringLiteral("Ádmin_Errores.txt"));
    }
};

QTEST_GUILESS_MAIN(TestErrorReporter)
#include "tst_errorreporter.moc"
