/*
 * Checks user administration on a live PostgreSQL cluster mostly from the outside, by logging in
 * as the users it has made and seeing what the server lets them do. One superuser connection,
 * m_db, is opened at the start and shared; further connections are opened where a test needs them,
 * in this process or in a peer process. Qt Test runs the slots in the order they are declared, and
 * they build on each other: the data function of the first test makes the accounts, later tests
 * log in with them, and the last one empties the user list. A changed password or session setting
 * is therefore put back before its test ends.
 */
#include "base/EngineError.h"
#include "datastore/Engine.h"
#include "datastore/InstallData.h"
#include "datastore/RegisterNumbering.h"
#include "server/ClientConnection.h"
#include "server/ServerAccess.h"
#include "server/ServerAdmin.h"

#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

// The office server: users, their rights as the server enforces them, sessions, activation, on a
// cluster set up as the administration program sets one up (SCRAM logins, no superuser clients).
class TestServerAdmin : public QObject
{
    Q_OBJECT

    ServerParams m_admin;   // the superuser on the local socket
    // Superuser connection to the office database, shared by the tests. It stays null when
    // initTestCase skips; the reset in cleanupTestCase does nothing then.
    std::unique_ptr<Engine> m_db;

    // Goes over TCP to the loopback address, so the "host" authentication rules apply and the
    // password is really checked. m_admin uses the socket directory instead.
    ServerParams asUser(const QString &user, const QString &password) const
    {
        ServerParams p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = m_admin.port;
        p.user = user;
        p.password = password;
        return p;
    }
    // The three steps depend on their order: the list row comes first because syncUsers works from
    // the list, and the password last because it needs the login to exist. The row itself gets an
    // empty sPassword; passwordsAreScramOnly later checks that it stays so.
    void addUser(const QString &name, const ServerAccess::Rights &r, const QString &password)
    {
        m_db->exec(QStringLiteral("insert into BdRedUsuarios (sUsuario, sPassword, fAdmin, fBdsAux, fCrear, fModificar, fEliminar, "
                                  "fImprimir) values (?, '', ?, ?, ?, ?, ?, ?)"),
                   {name, r.admin, r.aux, r.create, r.modify, r.remove, r.print});
        ServerAdmin::syncUsers(*m_db, QString());
        ServerAdmin::setPassword(*m_db, name, password);
    }

    // A client in a process of its own, as another user's program would be.
    std::unique_ptr<QProcess> peer(const QString &user, const QStringList &args)
    {
        // The caller owns the process. Destroying a QProcess that still runs kills it, so a test
        // that fails halfway leaves no peer holding a lock.
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEK_PEER_PORT"), QString::number(m_admin.port));
        env.insert(QStringLiteral("VEK_PEER_USER"), user);
        // Passwords follow a pattern, the first three letters and "-1234": "oficial" gives
        // "ofi-1234". An account meant for a peer must have been added with such a password.
        env.insert(QStringLiteral("VEK_PEER_PASSWORD"), user.left(3) + QStringLiteral("-1234"));
        p->setProcessEnvironment(env);
        // start() returns without waiting for the program, which lets two peers overlap. The
        // callers wait for output or for the end.
        p->start(QStringLiteral(VEK_SERVERPEER), args);
        return p;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all the test functions of the class, so none of them needs
        // to check for the cluster.
        if (qEnvironmentVariableIsEmpty("VEK_SCRAM_DIR"))
            QSKIP("No office-server cluster (VEK_SCRAM_DIR)");
        m_admin.host = qEnvironmentVariable("VEK_SCRAM_DIR");
        m_admin.port = qEnvironmentVariableIntValue("VEK_SCRAM_PORT");
        m_admin.user = QStringLiteral("postgres");
        m_admin.database = QStringLiteral("postgres");
        {
            // A database cannot be dropped or created from a connection to itself, hence this
            // short connection to "postgres". "with (force)" ends sessions left over from an
            // earlier run, and the quotes keep the capitals of the name, which PostgreSQL would
            // otherwise fold to lower case. Logins belong to the cluster and are not removed with
            // the database.
            auto server = Engine::openServer(m_admin);
            server->exec(QStringLiteral("drop database if exists \"DocumentosVEKMU\" with (force)"));
            server->exec(QStringLiteral("create database \"DocumentosVEKMU\""));
        }
        // From here on m_admin names the office database, so the extra superuser connection in
        // sessionsAndActivation goes there too.
        m_admin.database = ServerAdmin::databaseName();
        m_db = Engine::openServer(m_admin);
        InstallData::createDataSet(*m_db);
        ServerAdmin::prepareRoles(*m_db);
    }
    void cleanupTestCase() { m_db.reset(); }

    // Each profile against each class of table and operation, through plain SQL as that user.
    void rightsAreTheServers_data()
    {
        // Besides filling the table, this function creates the four accounts that the later tests
        // use. It runs once, before the first row.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("allowed");
        // reader leaves every flag at its default, and the cases expect that to allow no change
        // except to the user's own settings. boss sets just the first flag and is still expected
        // to delete documents and change the user list.
        const ServerAccess::Rights reader{}, clerk{false, false, true, true, false, true}, keeper{false, true, true, true, true, true},
            boss{true};
        addUser(QStringLiteral("lector"), reader, QStringLiteral("lec-1234"));
        addUser(QStringLiteral("oficial"), clerk, QStringLiteral("ofi-1234"));
        addUser(QStringLiteral("archivero"), keeper, QStringLiteral("arc-1234"));
        addUser(QStringLiteral("jefa"), boss, QStringLiteral("jef-1234"));
        const char *insertDoc = "insert into BdDocumentos (sNombre) values ('x')";
        const char *updateDoc = "update BdDocumentos set sNombre = 'y'";
        // PostgreSQL checks the right to a table even when no row matches, so these deletes test
        // the permission without removing anything.
        const char *deleteDoc = "delete from BdDocumentos where sNombre = 'nothing'";
        // The random suffix, up to nine digits, makes a clash with a group already stored
        // unlikely.
        const char *insertCat = "insert into BdGruposDoc (sNombre) values ('g' || floor(random() * 1e9)::text)";
        const char *deleteCat = "delete from BdGruposDoc where sNombre = 'nothing'";
        const char *ownConfig = "insert into BdConfig (pUsuario, sForm) values (1, 'f')";
        const char *users = "update BdRedUsuarios set sNombreCompleto = 'x'";
        // Being administrator in the office list does not make the login one that may create
        // roles: this is expected to fail even for "jefa".
        const char *roles = "create role intruso";
        const struct
        {
            const char *user, *sql;
            bool allowed;
        } cases[] = {
            {"lector", "select count(*) from BdDocumentos", true}, {"lector", insertDoc, false}, {"lector", updateDoc, false},
            {"lector", deleteDoc, false}, {"lector", insertCat, false}, {"lector", ownConfig, true}, {"lector", users, false},
            {"oficial", insertDoc, true}, {"oficial", updateDoc, true}, {"oficial", deleteDoc, false}, {"oficial", insertCat, false},
            {"oficial", "update BdRegistroDoc set pRespuesta = 3", true},
            {"archivero", deleteDoc, true}, {"archivero", insertCat, true}, {"archivero", deleteCat, true}, {"archivero", users, false},
            {"archivero", "update BdFunciones set sNombre = 'x'", false},
            {"jefa", deleteDoc, true}, {"jefa", users, true}, {"jefa", roles, false},
        };
        // User and statement together form the row name, so a failure shows which right is wrong.
        for (const auto &c : cases)
            QTest::addRow("%s: %s", c.user, c.sql) << QString::fromLatin1(c.user) << QString::fromLatin1(c.sql) << c.allowed;
    }
    void rightsAreTheServers()
    {
        QFETCH(QString, user);
        QFETCH(QString, sql);
        QFETCH(bool, allowed);
        // The same pattern as in peer(): "lector" logs in with "lec-1234".
        const QString password = user.left(3) + QStringLiteral("-1234");
        // Opened outside the try block, so that a failed login is not mistaken for a refused
        // statement.
        auto engine = Engine::openServer(asUser(user, password));
        bool done = true;
        // Any EngineError counts as a refusal. A new case must therefore be valid SQL on existing
        // tables, or a row that expects false would pass for the wrong reason.
        try {
            engine->exec(sql);
        } catch (const EngineError &) {
            done = false;
        }
        QCOMPARE(done, allowed);
    }

    // The server keeps verifiers, never passwords; a wrong password is refused.
    void passwordsAreScramOnly()
    {
        // pg_authid holds the stored passwords and is readable by superusers, which is why this
        // goes through m_db.
        QSqlQuery q = m_db->exec(QStringLiteral("select rolpassword from pg_authid where rolname in ('lector', 'oficial', 'archivero', 'jefa')"));
        int count = 0;
        while (q.next()) {
            // The prefix names the method and its 4096 iterations. An MD5 entry, or a null one,
            // would fail here.
            QVERIFY(q.value(0).toString().startsWith(QLatin1String("SCRAM-SHA-256$4096:")));
            ++count;
        }
        // Without the count, a query that found no logins would pass, as the loop would have
        // checked nothing.
        QCOMPARE(count, 4);
        // coalesce makes null and empty equal: both mean that no password is kept in the list.
        QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from BdRedUsuarios where coalesce(sPassword, '') <> ''")).toInt(), 0);
        QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from pg_hba_file_rules where type = 'host' and auth_method <> 'scram-sha-256'")).toInt(), 0);
        // The login must fail while opening; no statement is needed to find out.
        QVERIFY_THROWS_EXCEPTION(EngineError, Engine::openServer(asUser(QStringLiteral("lector"), QStringLiteral("wrong"))));
        // A verifier made here is the one the server would make: a login with it works.
        ServerAdmin::setPassword(*m_db, QStringLiteral("lector"), QStringLiteral("ñandú y más"));
        // Accented letters and spaces go through the preparation of the password before hashing,
        // where a difference between client and server would show.
        QVERIFY(Engine::openServer(asUser(QStringLiteral("lector"), QStringLiteral("ñandú y más"))) != nullptr);
        // Later tests log in as "lector" with the usual password.
        ServerAdmin::setPassword(*m_db, QStringLiteral("lector"), QStringLiteral("lec-1234"));
    }

    // Two programs numbering the register at once: every entry gets a number of its own, none is skipped.
    void numberingFromTwoPrograms()
    {
        // Both values are taken before the peers start, so the checks below compare differences
        // and do not depend on an empty register.
        const int stored = m_db->scalar(QStringLiteral("select count(*) from BdRegistroDoc")).toInt();
        const int last = RegisterNumbering::lastCounter(*m_db, RegisterNumbering::Incoming, 2026);
        // Both peers are started before either is waited for, so that they number at the same
        // time. They log in as different users; the last argument is the direction, which has to
        // be the one the checks read as Incoming.
        auto first = peer(QStringLiteral("oficial"), {QStringLiteral("number"), QStringLiteral("200"), QStringLiteral("1")});
        auto second = peer(QStringLiteral("archivero"), {QStringLiteral("number"), QStringLiteral("200"), QStringLiteral("1")});
        QStringList numbers;
        for (QProcess *p : {first.get(), second.get()}) {
            // Up to three minutes for each peer. On an exit code other than 0 its error output
            // becomes the failure message.
            QVERIFY(p->waitForFinished(180000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
            numbers += QString::fromUtf8(p->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        // 400 lines show that each entry was reported; 400 again without duplicates shows that no
        // number was given to both.
        QCOMPARE(numbers.size(), 400);
        numbers.removeDuplicates();
        QCOMPARE(numbers.size(), 400);
        // In the register: 400 more entries, numbered one after another from the last one before.
        QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from BdRegistroDoc")).toInt(), stored + 400);
        // Equal counts mean that no incoming number of the year occurs twice in the table,
        // including entries from before this test.
        QCOMPARE(m_db->scalar(QStringLiteral("select count(distinct sNumDoc) from BdRegistroDoc where sNumDoc like '2026-%-I'")).toInt(),
                 m_db->scalar(QStringLiteral("select count(*) from BdRegistroDoc where sNumDoc like '2026-%-I'")).toInt());
        QCOMPARE(RegisterNumbering::lastCounter(*m_db, RegisterNumbering::Incoming, 2026), last + 400);
        // Completes the proof that there are no gaps: 400 different numbers that include each of
        // last + 1 to last + 400 can be no others. With last = 0 that is 1 to 400.
        for (int n = last + 1; n <= last + 400; ++n)
            QVERIFY(numbers.contains(RegisterNumbering::format(2026, n, RegisterNumbering::Incoming)));
    }

    // A record one program edits is refused to the other, which gets it once the first lets it go.
    void recordLockBetweenTwoPrograms()
    {
        const qint64 id = m_db->insertRow(QStringLiteral("BdDocumentos"), {"sNombre"}, {QStringLiteral("Contrato")});
        const QStringList edit{QStringLiteral("edit"), QString::number(id)};
        auto holder = peer(QStringLiteral("oficial"), edit);
        // The peer prints "held" after its edit() has succeeded and then blocks on its input.
        // Reading the line before the second peer starts guarantees that the lock is already
        // taken.
        QVERIFY(holder->waitForReadyRead(30000));
        QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));

        auto other = peer(QStringLiteral("archivero"), edit);
        // This peer ends by itself: when edit() throws, it prints the code and returns 2 instead
        // of waiting for input.
        QVERIFY(other->waitForFinished(30000));
        QCOMPARE(other->exitCode(), 2);
        QCOMPARE(other->readAllStandardOutput().trimmed(), QByteArray("locked ") + QByteArray::number(EngineCode::RecordLocked));

        // The line lets the holder's getline return; it then cancels the edit and ends with 0.
        // Waiting for that exit makes sure the record is free before the next attempt.
        holder->write("\n");
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished(30000));
        QCOMPARE(holder->exitCode(), 0);
        auto again = peer(QStringLiteral("archivero"), edit);
        QVERIFY(again->waitForReadyRead(30000));
        QCOMPARE(again->readLine().trimmed(), QByteArray("held"));
        // End of input releases the peer just as a line does, so nothing is written this time.
        again->closeWriteChannel();
        QVERIFY(again->waitForFinished(30000));
        QCOMPARE(again->exitCode(), 0);
    }

    // Sessions are listed and removed; deactivating ends them and keeps users out until activation.
    void sessionsAndActivation()
    {
        // Kept open in this process so that its removal can be seen from the client's side below.
        auto clerk = Engine::openServer(asUser(QStringLiteral("oficial"), QStringLiteral("ofi-1234")));
        clerk->scalar(QStringLiteral("select 1"));
        QList<ServerAdmin::Session> list = ServerAdmin::sessions(*m_db);
        auto it = std::find_if(list.begin(), list.end(), [](const ServerAdmin::Session &s) { return s.user == QLatin1String("oficial"); });
        QVERIFY(it != list.end());
        QCOMPARE(it->address, QStringLiteral("127.0.0.1"));
        // A process id can be used again by the system, so a session is identified by id and start
        // time together. With a start five seconds earlier the call must return false and leave
        // the session alone; the next call, with the true start, must still find it.
        QVERIFY(!ServerAdmin::removeSession(*m_db, it->pid, it->started.addSecs(-5)));   // not that session any more
        QVERIFY(ServerAdmin::removeSession(*m_db, it->pid, it->started));
        // The client learns that its session has ended when it sends its next statement.
        QVERIFY_THROWS_EXCEPTION(EngineError, clerk->scalar(QStringLiteral("select 1")));

        // Both are opened before deactivation: reader has to be thrown out, superuser has to
        // survive.
        auto reader = Engine::openServer(asUser(QStringLiteral("lector"), QStringLiteral("lec-1234")));
        auto superuser = Engine::openServer(m_admin);
        QVERIFY(ServerAdmin::isActive(*m_db));
        ServerAdmin::deactivate(*m_db);
        QVERIFY(!ServerAdmin::isActive(*m_db));
        QVERIFY_THROWS_EXCEPTION(EngineError, reader->scalar(QStringLiteral("select 1")));
        QVERIFY_THROWS_EXCEPTION(EngineError, Engine::openServer(asUser(QStringLiteral("lector"), QStringLiteral("lec-1234"))));
        // The administrator's own connection and the superuser stay in.
        QVERIFY(Engine::openServer(asUser(QStringLiteral("jefa"), QStringLiteral("jef-1234"))) != nullptr);
        // m_db was also open before deactivation, and it is the connection that must be able to
        // activate again.
        QCOMPARE(m_db->scalar(QStringLiteral("select 1")).toInt(), 1);
        QCOMPARE(superuser->scalar(QStringLiteral("select 1")).toInt(), 1);
        ServerAdmin::activate(*m_db);
        QVERIFY(Engine::openServer(asUser(QStringLiteral("lector"), QStringLiteral("lec-1234"))) != nullptr);

        const ServerAdmin::Status s = ServerAdmin::status(*m_db);
        QVERIFY(s.upSeconds >= 0);
        QVERIFY(s.maxConnections > 0);
        QCOMPARE(s.port, m_admin.port);
        // Integer division leaves the major version: 160004 / 10000 is 16, so the version text
        // must begin with "16".
        QVERIFY(s.version.startsWith(m_db->scalar(QStringLiteral("select current_setting('server_version_num')::int / 10000")).toString()));
        QVERIFY2(s.memoryMB > 1, qPrintable(QString::number(s.memoryMB)));
        ServerAdmin::setSessionTimeout(*m_db, 90);
        QCOMPARE(ServerAdmin::status(*m_db).sessionTimeout, 90);
        // Sessions of programs that are gone: the server's own settings, in force for the next sessions.
        ServerAdmin::setDeadSessions(*m_db, {30, 120, 4});
        // Read back through the same class first; the order of the three values above is interval,
        // idle time, lost probes.
        const ServerAdmin::DeadSessions dead = ServerAdmin::deadSessions(*m_db);
        QCOMPARE(dead.intervalSeconds, 30);
        QCOMPARE(dead.idleSeconds, 120);
        QCOMPARE(dead.lostProbes, 4);
        // A new session, since settings changed on the server apply to sessions opened afterwards.
        // It has to be a TCP one: on a socket connection the keepalive settings read as 0.
        auto later = Engine::openServer(asUser(QStringLiteral("lector"), QStringLiteral("lec-1234")));
        QCOMPARE(later->scalar(QStringLiteral("select setting from pg_settings where name = 'tcp_keepalives_idle'")).toInt(), 120);
        // PostgreSQL shows a time in the largest unit that divides it evenly, so 90 seconds reads
        // "90s", while 120 would read "2min".
        QCOMPARE(later->scalar(QStringLiteral("show idle_session_timeout")).toString(), QStringLiteral("90s"));
        // Back to the defaults, and below to no idle limit, so that the following tests run
        // without these settings.
        ServerAdmin::setDeadSessions(*m_db, {});
        QCOMPARE(ServerAdmin::deadSessions(*m_db).idleSeconds, 0);
        ServerAdmin::setSessionTimeout(*m_db, 0);
    }

    // What the program and the administration refuse before touching the server.
    void refusals()
    {
        // The program of exactly the minimum version may connect; an older one is told which it needs.
        m_db->exec(QStringLiteral("delete from BdRedConfig"));
        // The table was emptied first, so this is the one row from which the minimum can come.
        m_db->exec(QStringLiteral("insert into BdRedConfig (sVersionAdmin, sVersionMinPrograma) values (?, ?)"),
                   {QStringLiteral("3.00"), QStringLiteral("3.10")});
        QVERIFY(!ClientConnection::checkServer(*m_db, QStringLiteral("3.10")).has_value());
        // No value means no objection. value_or turns that into an empty text, so a missing
        // refusal fails the comparison instead of reading an empty optional.
        QVERIFY(ClientConnection::checkServer(*m_db, QStringLiteral("3.09"))
                    .value_or(QString())
                    .startsWith(QLatin1String("To connect to the server you must run at least version 3.10")));
        // The last administrator keeps the right; the connected user is the same whatever the case of its name.
        ServerAdmin::UserRow boss;
        // The admin right is left unset, so saving this row would take it from "jefa", the one
        // administrator in the list.
        boss.name = QStringLiteral("jefa");
        QVERIFY(ServerAdmin::refusalToSave(*m_db, boss, false, QStringLiteral("lector"))
                    .value_or(QString())
                    .startsWith(QLatin1String("This is the last administrator user.")));
        // The name to delete and the connected name differ in case on purpose.
        QCOMPARE(ServerAdmin::refusalToDelete(*m_db, QStringLiteral("LECTOR"), QStringLiteral("lector")).value_or(QString()),
                 QStringLiteral("The user currently connected to the server cannot be deleted."));
    }

    // Users that leave the list lose their login, except the administrator at work; an empty list changes nothing.
    void synchronisation()
    {
        m_db->exec(QStringLiteral("delete from BdRedUsuarios where sUsuario in ('archivero', 'jefa')"));
        // The second argument names the administrator at work. Both users have left the list, but
        // "jefa" must keep her login or she would lock herself out.
        ServerAdmin::syncUsers(*m_db, QStringLiteral("jefa"));
        QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from pg_roles where rolname = 'archivero'")).toInt(), 0);
        QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from pg_roles where rolname = 'jefa'")).toInt(), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("select rolconnlimit from pg_roles where rolname = 'jefa'")).toInt(),
                 ServerAdmin::UserConnectionLimit);
        // Rights changed in the list are the server's at once: the reader may now create.
        m_db->exec(QStringLiteral("update BdRedUsuarios set fCrear = ? where sUsuario = 'lector'"), {true});
        // The flag in the table has no effect on the server until this call turns it into rights.
        // The login below also shows that synchronising keeps the password.
        ServerAdmin::syncUsers(*m_db, QStringLiteral("jefa"));
        auto reader = Engine::openServer(asUser(QStringLiteral("lector"), QStringLiteral("lec-1234")));
        // The same kind of insert was refused to "lector" in rightsAreTheServers, before fCrear
        // was set.
        reader->exec(QStringLiteral("insert into BdDocumentos (sNombre) values ('by the reader')"));
        // A reply marks the entry it answers: who may only create still sets that mark.
        reader->exec(QStringLiteral("update BdRegistroDoc set pRespuesta = pRespuesta"));
        m_db->exec(QStringLiteral("delete from BdRedUsuarios"));
        // Taken literally, an empty list would remove the users' logins. The call has to throw
        // instead, and the next check shows that "lector" still exists.
        QVERIFY_THROWS_EXCEPTION(EngineError, ServerAdmin::syncUsers(*m_db, QStringLiteral("jefa")));
        QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from pg_roles where rolname = 'lector'")).toInt(), 1);
        // A name that is not a login name never reaches the server's SQL.
        QVERIFY_THROWS_EXCEPTION(EngineError, ServerAdmin::quotedRole(QStringLiteral("x\"; drop table BdDocumentos; --")));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc code has to be included after it.
QTEST_MAIN(TestServerAdmin)
#include "tst_serveradmin.moc"
