/*
 * Checks the address, rights and access-rule helpers as plain functions, then drives a real
 * PostgreSQL cluster from creation to shutdown. The helpers feed each other's formats: zero-padded
 * addresses and rights go in, and come out as access lines, role names or masks that the server
 * side uses. The last two tests need the server's programs and are skipped without them. They
 * depend on one order of calls: initialise, start, connect as the superuser, apply access rules,
 * stop. A cluster reports failure by returning false and leaving the reason in lastError, which
 * the checks print.
 */
#include "datastore/Engine.h"
#include "formats/OptionsRecord.h"
#include "server/ClientConnection.h"
#include "server/ServerAccess.h"
#include "server/ServerCluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "support/ServerFixture.h"

// The cluster the administration program runs, and the rules it writes for where users connect from.
class TestServerCluster : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives one typed address and the two forms expected from it: three digits per group,
    // and no leading zeros. Text that is no usable address gives an empty string in both forms.
    void addressesAndRights_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("padded");
        QTest::addColumn<QString>("plain");
        QTest::newRow("short") << "192.168.1.7" << "192.168.001.007" << "192.168.1.7";
        QTest::newRow("padded") << "192.168.001.007" << "192.168.001.007" << "192.168.1.7";
        // A leading zero must not switch the group to octal, as some address parsers do: read that
        // way, 010 would become 8 and the plain form 8.0.0.8.
        QTest::newRow("leading zero is decimal") << "010.000.000.010" << "010.000.000.010" << "10.0.0.10";
        QTest::newRow("all zero is empty") << "000.000.000.000" << "" << "";
        // 255 is the largest value a group may hold; the next row goes one over, to 256, and is
        // refused.
        QTest::newRow("group of 255") << "192.168.1.255" << "192.168.001.255" << "192.168.1.255";
        QTest::newRow("out of range") << "256.1.1.1" << "" << "";
        QTest::newRow("not an address") << "192.168.1" << "" << "";
    }
    void addressesAndRights()
    {
        QFETCH(QString, typed);
        QFETCH(QString, padded);
        QFETCH(QString, plain);
        // Both functions get the same typed text, so each has to accept either form. Padding a
        // padded address again changes nothing, as the second row shows.
        QCOMPARE(ServerAccess::padded(typed), padded);
        QCOMPARE(ServerAccess::plain(typed), plain);
    }

    void rightsRules()
    {
        using R = ServerAccess::Rights;
        // The administrator flag by itself fills all eight bits, although the other flags are left
        // false here.
        QCOMPARE(ServerAccess::mask(R{true}), 0xff);
        // Flags two, three, four and six give 2 + 4 + 8 + 128 = 142. The bit is not simply the
        // flag's position, which would have put 32 in place of 128, so reordering the fields or
        // the bits breaks this value.
        QCOMPARE(ServerAccess::mask(R{false, true, true, true, false, true}), 2 | 4 | 8 | 128);
        QCOMPARE(ServerAccess::rightsText(R{true}), QStringLiteral("Administrator (all rights granted)"));
        QCOMPARE(ServerAccess::rightsText(R{false, true, true, true, true, true}), QStringLiteral("All rights granted"));
        QCOMPARE(ServerAccess::rightsText(R{false, false, true, false, true, true}), QStringLiteral("Read-Create-Delete-Print"));
        // Reading is the floor: with no flag set the text is still "Read", and the other words are
        // joined after it.
        QCOMPARE(ServerAccess::rightsText(R{}), QStringLiteral("Read"));
        // The auxiliary tables go only with create and modify; an administrator has everything.
        QVERIFY(!ServerAccess::normalised(R{false, true, true, false}).aux);
        QVERIFY(ServerAccess::normalised(R{false, true, true, true}).aux);
        QVERIFY(ServerAccess::normalised(R{true}).exports);
        // The last two flags set with no other right do not leave import switched on: normalised
        // drops it.
        QVERIFY(!ServerAccess::normalised(R{false, false, false, false, false, false, true, true}).import);
        // The reading role comes first whatever the flags say, and the others follow in a fixed
        // order, which the list comparison also checks.
        QCOMPARE(ServerAccess::rolesOf(R{false, false, true, true, false}),
                 (QStringList{"vek_lectura", "vek_crear", "vek_modificar"}));
        // Catalogue rows are deleted only with the right to delete.
        QCOMPARE(ServerAccess::rolesOf(R{false, true, true, true, false}),
                 (QStringList{"vek_lectura", "vek_crear", "vek_modificar", "vek_aux"}));
        // This name has 15 characters and the next one 16, with the same kinds of character, so
        // the pair pins the length limit at 15.
        QVERIFY(ServerAccess::validUserName(QStringLiteral("a.b_c-123456789")));
        QVERIFY(!ServerAccess::validUserName(QStringLiteral("a.b_c-1234567890")));
    }

    void accessRules()
    {
        const QString text = HbaRules::text(QStringLiteral("postgres"), QStringLiteral("DocumentosVEKMU"), {QStringLiteral("192.168.001.020")},
                                            {QStringLiteral("010.0.0.5")}, {{QStringLiteral("ana"), QStringLiteral("192.168.001.007")}});
        // PostgreSQL takes the first access line that matches a connection and looks no further,
        // so the position of a line matters as much as its text. Splitting lets the checks compare
        // positions.
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Refusals first, the superuser never over the network, a closing refusal for everything else.
        QVERIFY(lines.contains(QStringLiteral("host all \"postgres\" all reject")));
        QVERIFY(lines.indexOf(QStringLiteral("host all all 10.0.0.5/32 reject"))
                < lines.indexOf(QStringLiteral("host \"DocumentosVEKMU\" all 192.168.1.20/32 scram-sha-256")));
        // The user tied to an address is let in from there first and refused from everywhere else
        // afterwards. The other way round, the refusal would match first and shut her out of her
        // own address too.
        QVERIFY(lines.indexOf(QStringLiteral("host \"DocumentosVEKMU\" \"ana\" 192.168.1.7/32 scram-sha-256"))
                < lines.indexOf(QStringLiteral("host all \"ana\" all reject")));
        QCOMPARE(lines.last(), QStringLiteral("host all all all reject"));
        QVERIFY(!text.contains(QLatin1String("0.0.0.0/0")));
        // The open range appears when "*" is among the allowed addresses; the list of single
        // addresses above must not produce it.
        QVERIFY(HbaRules::text(QStringLiteral("postgres"), QStringLiteral("D"), {QStringLiteral("*")}, {}, {}).contains(QLatin1String("0.0.0.0/0")));
        // The star and the empty entry pass as valid, and 1.2.3 is returned because it has three
        // groups instead of four.
        QCOMPARE(HbaRules::invalid({QStringLiteral("*"), QString(), QStringLiteral("1.2.3.4"), QStringLiteral("1.2.3")}),
                 QStringList{QStringLiteral("1.2.3")});
    }

    // The connection's settings as the options keep them, and what it takes to try one.
    void clientSettings()
    {
        OptionsRecord options = OptionsRecord::defaults(QString());
        options.setValue(QStringLiteral("edPuerto"), 65535);
        // 65535 is the highest port TCP has. One more falls back to 12009 instead of being cut to
        // 16 bits, which would give 0.
        QCOMPARE(ClientConnection::fromOptions(options).port, 65535);
        options.setValue(QStringLiteral("edPuerto"), 65536);
        QCOMPARE(ClientConnection::fromOptions(options).port, 12009);
        ClientConnection::Settings s;
        s.user = QStringLiteral("jefa");
        s.address = QStringLiteral("192.168.001.007");
        // The two calls differ in the password alone, so an empty password is enough to refuse the
        // attempt. The padded address is accepted as it is.
        QVERIFY(ClientConnection::canConnect(s, QStringLiteral("x")));
        QVERIFY(!ClientConnection::canConnect(s, QString()));
    }

    // A socket path of the longest length the system takes stays where it was asked for.
    void socketPathAtTheLimit()
    {
        // This is the name PostgreSQL gives its socket file inside the folder. It counts towards
        // the system's limit on the whole path, so the folder has to leave room for it.
        const QString suffix = QStringLiteral("/.s.PGSQL.%1").arg(VEK_PRIVATE_PORT);
        // "/tmp/" takes 5 characters, so 5 + (MaxSocketPath - 5 - suffix) + suffix comes to
        // exactly MaxSocketPath. One more letter, as in the last check, must give another folder.
        const QString longest = QStringLiteral("/tmp/") + QString(ServerCluster::MaxSocketPath - 5 - suffix.size(), QLatin1Char('s'));
        QCOMPARE(ServerCluster::socketDirFor(longest, QStringLiteral("/srv/Datos"), VEK_PRIVATE_PORT), longest);
        QVERIFY(ServerCluster::socketDirFor(longest + QLatin1Char('s'), QStringLiteral("/srv/Datos"), VEK_PRIVATE_PORT) != longest + QLatin1Char('s'));
    }

    // First run: made, started, its access file replaced only with one the server accepts, stopped.
    void lifecycle()
    {
        if (ServerCluster::toolsDir().isEmpty())
            QSKIP("No database server installed");
        QTemporaryDir home;
        openToServer(home.path());
        ServerCluster cluster({home.filePath(QStringLiteral("Datos")), home.filePath(QStringLiteral("socket")), VEK_PRIVATE_PORT,
                               QStringLiteral("127.0.0.1")});
        // The server goes down with the test, whatever becomes of it.
        struct Stop
        {
            // A failing QVERIFY returns from the test at once, and this destructor still runs.
            // Being declared after the cluster and the temporary folder, it runs before either is
            // destroyed. On the normal path it is a second stop, so stop has to accept a cluster
            // that is already down.
            ServerCluster &c;
            ~Stop() { c.stop(); }
        } stopAtEnd{cluster};
        QVERIFY2(cluster.initialise(), qPrintable(cluster.lastError()));
        QVERIFY(cluster.exists());
        QVERIFY2(cluster.start(), qPrintable(cluster.lastError()));
        QVERIFY(cluster.isRunning());
        {
            // The inner block ends the administrator's connection before the server is stopped
            // below.
            const ServerParams p = cluster.superuserParams(QStringLiteral("postgres"));
            auto admin = Engine::openServer(p);
            QFile hba(cluster.hbaFile());
            QVERIFY(hba.open(QIODevice::ReadOnly));
            // Kept to compare byte for byte: a refused set of rules must leave the access file
            // exactly as it was.
            const QByteArray before = hba.readAll();
            hba.close();
            // "hots" is not a record type the server knows, so applyAccess has to return false and
            // give a reason.
            QVERIFY(!cluster.applyAccess(*admin, QStringLiteral("hots all all all scram-sha-256\n")));
            QVERIFY(!cluster.lastError().isEmpty());
            QVERIFY(hba.open(QIODevice::ReadOnly));
            QCOMPARE(hba.readAll(), before);
            hba.close();
            const QString rules = HbaRules::text(cluster.superuser(), QStringLiteral("DocumentosVEKMU"), {QStringLiteral("*")},
                                                 {QStringLiteral("10.1.2.3")}, {});
            QVERIFY2(cluster.applyAccess(*admin, rules), qPrintable(cluster.lastError()));
            // This PostgreSQL view parses the access file as it is on disk, so a count of 1 shows
            // that the new file was written and holds the refused address once.
            QCOMPARE(admin->scalar(QStringLiteral("select count(*) from pg_hba_file_rules where address = '10.1.2.3'")).toInt(), 1);
            // Still reachable through the socket after the reload.
            QCOMPARE(Engine::openServer(p)->scalar(QStringLiteral("select 1")).toInt(), 1);
        }
        QVERIFY2(cluster.stop(), qPrintable(cluster.lastError()));
        QVERIFY(!cluster.isRunning());
    }

    // A program folder too deep for a socket's address: the socket goes to a short folder of this
    // user's own, which a planted link cannot take over.
    void deepProgramFolder()
    {
        if (ServerCluster::toolsDir().isEmpty())
            QSKIP("No database server installed");
        QTemporaryDir home;
        openToServer(home.path());
        QString deep = home.path();
        // Each pass adds about 26 characters, so a 20-character temporary path reaches 150 after
        // five levels. Folders are created and opened level by level, because the server must be
        // able to pass through each of them.
        for (int i = 0; deep.size() < 140; ++i) {
            deep += QStringLiteral("/Programas de la oficina %1").arg(i);
            QVERIFY(QDir().mkpath(deep));
            openToServer(deep);
        }
        const QString wanted = deep + QStringLiteral("/DbServer/socket");
        // The counterpart first: a path that is short enough is returned unchanged.
        QCOMPARE(ServerCluster::socketDirFor(home.filePath("socket"), home.filePath("Datos"), VEK_PRIVATE_PORT), home.filePath("socket"));
        ServerCluster cluster({deep + QStringLiteral("/DbServer/Datos"), wanted, VEK_PRIVATE_PORT, QStringLiteral("127.0.0.1")});
        // The replacement folder is already settled when the cluster is constructed, so it can be
        // examined before initialise.
        const QString socketDir = cluster.settings().socketDir;
        QVERIFY(socketDir != wanted);
        // The limit is in bytes, so the path is measured in its local encoding and not in
        // characters.
        QVERIFY((socketDir + QStringLiteral("/.s.PGSQL.") + QString::number(VEK_PRIVATE_PORT)).toLocal8Bit().size() <= ServerCluster::MaxSocketPath);
        // Another program folder gets another socket folder.
        QVERIFY(ServerCluster::socketDirFor(wanted, deep + QStringLiteral("/Otro/Datos"), VEK_PRIVATE_PORT) != socketDir);

        // The name must be free before a link can be made there. The link points at the temporary
        // folder, and initialise has to refuse it and name the path in its error.
        QDir(socketDir).removeRecursively();
        QVERIFY(QFile::link(home.path(), socketDir));
        QVERIFY(!cluster.initialise());
        QVERIFY(cluster.lastError().contains(socketDir));
        // Removes the link itself and not the folder it points to, so that the real run below can
        // create the socket folder.
        QFile::remove(socketDir);

        struct Stop
        {
            // The order matters: the server stops first, as its socket lives in the folder that is
            // then removed.
            ServerCluster &c;
            ~Stop()
            {
                c.stop();
                QDir(c.settings().socketDir).removeRecursively();
            }
        } stopAtEnd{cluster};
        // start is tried only if initialise succeeded, so lastError belongs to the step that
        // failed.
        QVERIFY2(cluster.initialise() && cluster.start(), qPrintable(cluster.lastError()));
        // Masking with these three bits must leave nothing: the group cannot list the folder, and
        // others can neither list nor enter it.
        QCOMPARE(QFileInfo(socketDir).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther), QFileDevice::Permissions());
        QCOMPARE(Engine::openServer(cluster.superuserParams(QStringLiteral("postgres")))->scalar(QStringLiteral("select 1")).toInt(), 1);
        // Emptied by the system in between (a reboot): made again on the next start.
        QVERIFY(cluster.stop());
        // With the folder gone the server would have nowhere to put its socket, so start, and not
        // just initialise, has to create it.
        QDir(socketDir).removeRecursively();
        QVERIFY2(cluster.start(), qPrintable(cluster.lastError()));
        QCOMPARE(Engine::openServer(cluster.superuserParams(QStringLiteral("postgres")))->scalar(QStringLiteral("select 1")).toInt(), 1);
    }
};

// Supplies main with the Qt application object. The include after it is needed because the
// Q_OBJECT class is defined in a source file: without the generated code the program does not
// link.
QTEST_MAIN(TestServerCluster)
#include "tst_servercluster.moc"
