/*
 * Checks that LocalTime::readZoneOnce() puts the system's zone file into TZ when the variable is
 * unset, and leaves a zone given by the user as it was.
 */
#include "base/LocalTime.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtTest>

class TestLocalTime : public QObject
{
    Q_OBJECT

private slots:
    // The system's zone is named, not changed: local times keep their offsets, summer and winter.
    void systemZoneNamedOnce()
    {
        qunsetenv("TZ");
        // Built without a time zone, so it is local time; both offsets are read before the call to
        // compare with afterwards.
        const QDateTime summer(QDate(2026, 7, 1), QTime(12, 0));
        const QDateTime winter(QDate(2026, 1, 15), QTime(12, 0));
        const int summerOffset = summer.offsetFromUtc();
        const int winterOffset = winter.offsetFromUtc();
        LocalTime::readZoneOnce();
        // A machine without this file has nothing to name, so TZ must stay unset there.
        if (QFileInfo::exists(QStringLiteral("/etc/localtime")))
            QCOMPARE(qgetenv("TZ"), QByteArray(":/etc/localtime"));
        else
            QVERIFY(!qEnvironmentVariableIsSet("TZ"));
        QCOMPARE(QDateTime(QDate(2026, 7, 1), QTime(12, 0)).offsetFromUtc(), summerOffset);
        QCOMPARE(QDateTime(QDate(2026, 1, 15), QTime(12, 0)).offsetFromUtc(), winterOffset);
    }

    void userZoneKept()
    {
        qputenv("TZ", "Asia/Tokyo");
        LocalTime::readZoneOnce();
        QCOMPARE(qgetenv("TZ"), QByteArray("Asia/Tokyo"));
    }
};

QTEST_GUILESS_MAIN(TestLocalTime)
#include "tst_localtime.moc"
