/*
 * Builds a private database cluster in a temporary directory, stores two users and two documents,
 * and checks what backup and restore do to them. The tests follow one pattern: make an archive,
 * change the live database, restore, then look whether the change is gone or, after a refused
 * restore, still there. Cluster and live database are shared by the tests, so each compares
 * against a state it has set or measured itself. Backup and restore get the superuser's
 * parameters, while the checks open connections of their own.
 */
#include "base/EngineError.h"
#include "datastore/Engine.h"
#include "server/ServerAdmin.h"
#include "server/ServerBackup.h"
#include "server/ServerCluster.h"
#include "datastore/BackupProcedure.h"
#include "formats/TBackupFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "support/ServerFixture.h"

// The server's backup and restore: the same data and logins come back; a damaged archive leaves the
// live database as it was.
class TestServerBackup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Declared after m_home, so it is destroyed before the directory it works in is removed. Null
    // when the tests are skipped.
    std::unique_ptr<ServerCluster> m_cluster;
    ServerParams m_super;

    // Gives a new connection with each call, which closes when the caller lets it go; in
    // db()->exec(...) that is the end of the statement. No connection is kept across a restore.
    std::unique_ptr<Engine> db()
    {
        ServerParams p = m_super;
        p.database = ServerAdmin::databaseName();
        return Engine::openServer(p);
    }
    // A checksum of every row of a table, in key order.
    QString checksum(Engine &e, const QString &table)
    {
        // Each row is turned into text and sorted by that text, so the order in which a restore
        // stores the rows does not matter. An empty table gives null from string_agg, which
        // coalesce turns into a text that can still be hashed.
        return e.scalar(QStringLiteral("select md5(coalesce(string_agg(t::text, '|' order by t::text), '')) from %1 t").arg(table)).toString();
    }
    // The password is a parameter because roundTrip changes it and then tries both the old and the
    // new one.
    ServerParams clerk(const QString &password) const
    {
        ServerParams p;
        p.port = m_super.port;
        p.user = QStringLiteral("clerk");
        p.password = password;
        return p;
    }

private slots:
    void initTestCase()
    {
        if (ServerCluster::toolsDir().isEmpty())
            QSKIP("No database server installed");
        openToServer(m_home.path());
        m_cluster = std::make_unique<ServerCluster>(
            ServerCluster::Settings{m_home.filePath("server"), m_home.filePath("socket"), VEK_PRIVATE_PORT, QStringLiteral("127.0.0.1")});
        // start() is not attempted when initialise() fails, so lastError() belongs to the step
        // that went wrong.
        QVERIFY2(m_cluster->initialise() && m_cluster->start(), qPrintable(m_cluster->lastError()));
        m_super = m_cluster->superuserParams();
        // The database comes ready for use from this call; users and documents are stored in it
        // straight away.
        auto admin = ServerAdmin::openDatabase(m_super);
        ServerAdmin::UserRow boss;
        boss.name = QStringLiteral("jefa");
        boss.rights.admin = true;
        ServerAdmin::saveUser(*admin, boss, true, QStringLiteral("jefa-1234"), QStringLiteral("jefa"));
        ServerAdmin::UserRow c;
        c.name = QStringLiteral("clerk");
        // Creating is the one right given, so roundTrip can expect a delete by this user to be
        // refused.
        c.rights.create = true;
        ServerAdmin::saveUser(*admin, c, true, QStringLiteral("clerk-123"), QStringLiteral("jefa"));
        admin->exec(QStringLiteral("insert into BdDocumentos (sNombre) values ('Contrato'), ('Ñandú y camión')"));
    }
    void cleanupTestCase()
    {
        // Still null when initTestCase skipped before making the cluster.
        if (m_cluster)
            m_cluster->stop();
    }

    void roundTrip()
    {
        const QString archive = m_home.filePath(ServerBackup::fileName(QDate::currentDate()));
        QString error;
        std::unique_ptr<Engine> live = db();
        // Unquoted names are folded to lower case by PostgreSQL, so these are BdDocumentos and the
        // others.
        const QStringList tables = {QStringLiteral("bddocumentos"), QStringLiteral("bdredusuarios"), QStringLiteral("bdgruposdoc")};
        QStringList before;
        for (const QString &t : tables)
            before << checksum(*live, t);
        live.reset();
        QVERIFY2(ServerBackup::backup(m_super, archive, &error), qPrintable(error));
        QVERIFY(QFile::exists(archive));

        // Changes after the backup: data, and the clerk's password.
        {
            // Both changes come after the backup, so each tells the two states apart: no documents
            // instead of two, and a password that the archive does not know. The block closes the
            // connection before restoring.
            auto changed = db();
            changed->exec(QStringLiteral("delete from BdDocumentos"));
            ServerAdmin::setPassword(*changed, QStringLiteral("clerk"), QStringLiteral("new-pass"));
        }
        // A damaged copy of the archive is refused and the live database keeps the changes.
        const QString damaged = m_home.filePath("damaged.bck");
        {
            // The block closes both files, so the copy is completely written before restore reads
            // it.
            QFile in(archive), out(damaged);
            QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
            // Keeps the first half: of 1000 bytes, 500.
            out.write(in.read(in.size() / 2));
        }
        QVERIFY(!ServerBackup::restore(m_super, damaged, QStringLiteral("jefa"), &error));
        // Zero is the state after the delete; had the archive been applied, the documents would be
        // back.
        QCOMPARE(db()->scalar(QStringLiteral("select count(*) from BdDocumentos")).toInt(), 0);

        // The users' idle limit is the server's configuration, not data: a restore keeps the one in force.
        ServerAdmin::setSessionTimeout(*db(), 75);
        // The limit of 75 was set after the backup, so finding it afterwards means that it was
        // carried over and not read from the archive.
        QVERIFY2(ServerBackup::restore(m_super, archive, QStringLiteral("jefa"), &error), qPrintable(error));
        auto restored = db();
        QCOMPARE(ServerAdmin::status(*restored).sessionTimeout, 75);
        for (int i = 0; i < tables.size(); ++i)
            QCOMPARE(checksum(*restored, tables.at(i)), before.at(i));
        // The logins as they were: the old password works again, the rights hold, the database takes users.
        QCOMPARE(Engine::openServer(clerk(QStringLiteral("clerk-123")))->scalar(QStringLiteral("select count(*) from BdDocumentos")).toInt(),
                 restored->scalar(QStringLiteral("select count(*) from BdDocumentos")).toInt());
        QVERIFY(restored->scalar(QStringLiteral("select count(*) from BdDocumentos where sNombre = 'Ñandú y camión'")).toInt() == 1);
        // This password was set after the backup and must have gone with the other changes.
        QVERIFY_THROWS_EXCEPTION(EngineError, Engine::openServer(clerk(QStringLiteral("new-pass"))));
        // The login itself was shown to work just above, so the exception comes from the delete:
        // the clerk's missing right is back in force as well.
        QVERIFY_THROWS_EXCEPTION(EngineError, Engine::openServer(clerk(QStringLiteral("clerk-123")))->exec(QStringLiteral("delete from BdDocumentos")));
        QVERIFY(ServerAdmin::isActive(*restored));
    }

    // Over several volumes (a floppy destination): every volume within its size, the whole read back.
    void volumes()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(ServerBackup::fileName(QDate(2026, 12, 14)));
        QString error;
        int asked = 0;
        // Volumes of at most 20000 bytes. The callback is asked for each further volume; it counts
        // the calls and agrees every time.
        QVERIFY2(ServerBackup::backup(m_super, archive, &error, 20000, [&asked](int) { return ++asked > 0; }), qPrintable(error));
        // Makes sure that the archive really was split; with a single volume the checks below
        // would prove little.
        QVERIFY(QFileInfo::exists(TBackupFile::volumePath(archive, 2)));
        // The first volume is not asked for: five files mean four calls.
        QCOMPARE(asked, int(QDir(dir.path()).entryList(QDir::Files).size()) - 1);
        for (const QFileInfo &f : QDir(dir.path()).entryInfoList(QDir::Files))
            QVERIFY2(f.size() <= 20000, qPrintable(f.fileName()));
        db()->exec(QStringLiteral("insert into BdDocumentos (sNombre) values ('after the backup')"));
        // The callback refuses to supply a volume, so success means that all of them were found
        // beside the first.
        QVERIFY2(ServerBackup::restore(m_super, archive, QStringLiteral("jefa"), &error, [](int) { return false; }), qPrintable(error));
        QCOMPARE(db()->scalar(QStringLiteral("select count(*) from BdDocumentos where sNombre = 'after the backup'")).toInt(), 0);
        // A volume missing and not given: refused, the live database as it was.
        db()->exec(QStringLiteral("insert into BdDocumentos (sNombre) values ('kept')"));
        // With volume 2 gone and the callback answering no, the restore cannot be completed and
        // has to leave the row "kept" in place.
        QVERIFY(QFile::remove(TBackupFile::volumePath(archive, 2)));
        QVERIFY(!ServerBackup::restore(m_super, archive, QStringLiteral("jefa"), &error, [](int) { return false; }));
        QCOMPARE(db()->scalar(QStringLiteral("select count(*) from BdDocumentos where sNombre = 'kept'")).toInt(), 1);
    }

    // Only the server's own archives are restored: by their title, not protected.
    void titles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("token");
        // The kind travels as an int, which needs no registration of the enum with Qt's type
        // system.
        QTest::addColumn<int>("kind");
        QTest::newRow("server") << ServerBackup::fileName(QDate(2026, 1, 2)) << QByteArray() << int(ServerBackup::Archive::Server);
        QTest::newRow("older server name") << "Backup DocumentosVEKMU.bck" << QByteArray() << int(ServerBackup::Archive::Server);
        QTest::newRow("personal") << "Backup VEK Documents 3.00 2026-01-02.bck" << QByteArray() << int(ServerBackup::Archive::Personal);
        // A token takes precedence over the title: the server's own name and a personal one both
        // give Protected.
        QTest::newRow("protected") << ServerBackup::fileName(QDate(2026, 1, 2)) << QByteArray("0123456789abcdef")
                                   << int(ServerBackup::Archive::Protected);
        QTest::newRow("protected personal") << "Backup VEK Documents 3.00 2026-01-02.bck" << QByteArray("0123456789abcdef")
                                            << int(ServerBackup::Archive::Protected);
        QTest::newRow("other") << "copia.bck" << QByteArray() << int(ServerBackup::Archive::NotOurs);
    }
    void titles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, token);
        QFETCH(int, kind);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data")));
        // The content is no database. The kind has to come from the name and the protection alone.
        writeTestFile(dir.filePath("data/BdDocumentosVek.db"), "data");
        const QString archive = dir.filePath(name);
        QVERIFY(BackupProcedure::makeBackup(dir.filePath("data"), archive, token, 0));
        QCOMPARE(int(ServerBackup::kindOf(archive)), kind);
        // An archive of kind Server is not restored here, since this one holds no usable data. The
        // others must be refused with the text that belongs to their kind.
        if (kind != int(ServerBackup::Archive::Server)) {
            QString error;
            QVERIFY(!ServerBackup::restore(m_super, archive, QStringLiteral("jefa"), &error));
            QCOMPARE(error, ServerBackup::refusalText(ServerBackup::Archive(kind)));
        }
        QCOMPARE(ServerBackup::kindOf(dir.filePath("missing.bck")), ServerBackup::Archive::Missing);
    }
};

QTEST_MAIN(TestServerBackup)
#include "tst_serverbackup.moc"
