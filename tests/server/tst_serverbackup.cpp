#include "base/EngineError.h"
#include "datastore/Engine.h"
#include "server/ServerAdmin.h"
#include "server/ServerBackup.h"
#include "server/ServerCluster.h"

#include <QFile>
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
    std::unique_ptr<ServerCluster> m_cluster;
    ServerParams m_super;

    std::unique_ptr<Engine> db()
    {
        ServerParams p = m_super;
        p.database = ServerAdmin::databaseName();
        return Engine::openServer(p);
    }
    // A checksum of every row of a table, in key order.
    QString checksum(Engine &e, const QString &table)
    {
        return e.scalar(QStringLiteral("select md5(coalesce(string_agg(t::text, '|' order by t::text), '')) from %1 t").arg(table)).toString();
    }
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
            ServerCluster::Settings{m_home.filePath("server"), m_home.filePath("socket"), 55483, QStringLiteral("127.0.0.1")});
        QVERIFY2(m_cluster->initialise() && m_cluster->start(), qPrintable(m_cluster->lastError()));
        m_super = m_cluster->superuserParams();
        auto admin = ServerAdmin::openDatabase(m_super);
        ServerAdmin::UserRow boss;
        boss.name = QStringLiteral("jefa");
        boss.rights.admin = true;
        ServerAdmin::saveUser(*admin, boss, true, QStringLiteral("jefa-1234"), QStringLiteral("jefa"));
        ServerAdmin::UserRow c;
        c.name = QStringLiteral("clerk");
        c.rights.create = true;
        ServerAdmin::saveUser(*admin, c, true, QStringLiteral("clerk-123"), QStringLiteral("jefa"));
        admin->exec(QStringLiteral("insert into BdDocumentos (sNombre) values ('Contrato'), ('Ñandú y camión')"));
    }
    void cleanupTestCase()
    {
        if (m_cluster)
            m_cluster->stop();
    }

    void roundTrip()
    {
        const QString archive = m_home.filePath("server.bck");
        QString error;
        std::unique_ptr<Engine> live = db();
        const QStringList tables = {QStringLiteral("bddocumentos"), QStringLiteral("bdredusuarios"), QStringLiteral("bdgruposdoc")};
        QStringList before;
        for (const QString &t : tables)
            before << checksum(*live, t);
        live.reset();
        QVERIFY2(ServerBackup::backup(m_super, archive, &error), qPrintable(error));
        QVERIFY(QFile::exists(archive));

        // Changes after the backup: data, and the clerk's password.
        {
            auto changed = db();
            changed->exec(QStringLiteral("delete from BdDocumentos"));
            ServerAdmin::setPassword(*changed, QStringLiteral("clerk"), QStringLiteral("new-pass"));
        }
        // A damaged copy of the archive is refused and the live database keeps the changes.
        const QString damaged = m_home.filePath("damaged.bck");
        {
            QFile in(archive), out(damaged);
            QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
            out.write(in.read(in.size() / 2));
        }
        QVERIFY(!ServerBackup::restore(m_super, damaged, QStringLiteral("jefa"), &error));
        QCOMPARE(db()->scalar(QStringLiteral("select count(*) from BdDocumentos")).toInt(), 0);

        QVERIFY2(ServerBackup::restore(m_super, archive, QStringLiteral("jefa"), &error), qPrintable(error));
        auto restored = db();
        for (int i = 0; i < tables.size(); ++i)
            QCOMPARE(checksum(*restored, tables.at(i)), before.at(i));
        // The logins as they were: the old password works again, the rights hold, the database takes users.
        QCOMPARE(Engine::openServer(clerk(QStringLiteral("clerk-123")))->scalar(QStringLiteral("select count(*) from BdDocumentos")).toInt(),
                 restored->scalar(QStringLiteral("select count(*) from BdDocumentos")).toInt());
        QVERIFY(restored->scalar(QStringLiteral("select count(*) from BdDocumentos where sNombre = 'Ñandú y camión'")).toInt() == 1);
        QVERIFY_THROWS_EXCEPTION(EngineError, Engine::openServer(clerk(QStringLiteral("new-pass"))));
        QVERIFY_THROWS_EXCEPTION(EngineError, Engine::openServer(clerk(QStringLiteral("clerk-123")))->exec(QStringLiteral("delete from BdDocumentos")));
        QVERIFY(ServerAdmin::isActive(*restored));
    }
};

QTEST_MAIN(TestServerBackup)
#include "tst_serverbackup.moc"
