/*
 * Turns the user list in BdRedUsuarios into PostgreSQL logins and keeps the rights, sessions and
 * settings of the server that go with it. A row's flags become group roles through ServerAccess,
 * syncUsers gives those groups to the login, and prepareRoles decides what each group may do on
 * each table. The groups must therefore exist before syncUsers runs, which is why openDatabase
 * ends with prepareRoles. Whether users may connect is the connect privilege of vek_lectura, which
 * isActive reads and activate and deactivate switch. Nothing is remembered here between calls: the
 * state lives in the server, reached through the Engine passed in.
 */
#include "server/ServerAdmin.h"

#include "base/EngineError.h"
#include "datastore/Engine.h"
#include "datastore/InstallData.h"
#include "datastore/Schema.h"
#include "datastore/StructureUpgrade.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

namespace ServerAdmin {

using ServerAccess::TableClass;

namespace {

// The groups prepareRoles creates and syncUsers grants or revokes; memberships in other roles are
// left as they are. The names go into SQL without quotes, so they have to stay lower case, with
// letters and underscores.
const QStringList groupRoles = {QStringLiteral("vek_lectura"), QStringLiteral("vek_crear"), QStringLiteral("vek_modificar"),
                                QStringLiteral("vek_eliminar"), QStringLiteral("vek_aux"), QStringLiteral("vek_aux_eliminar"),
                                QStringLiteral("vek_admin")};

// The database name has capitals, and PostgreSQL folds an unquoted identifier to lower case, so
// SQL text needs it in quotes. Where the name is bound as a value, as in datname = ?, the bare
// databaseName() is used.
QString quotedDatabase()
{
    return QStringLiteral("\"%1\"").arg(databaseName());
}

// Lower case because the names are compared with pg_tables, which holds unquoted names folded that
// way, and with literals such as "bdpaths" in prepareRoles.
QStringList allTables()
{
    QStringList names;
    for (const QList<TableDef> *list : {&Schema::tables(), &Schema::serverTables()})
        for (const TableDef &t : *list)
            names << t.name.toLower();
    return names;
}

// The memory of the server's processes on this computer: each one's proportional share (shared memory
// counted once over all of them), read from the system; -1 when the server runs elsewhere or the
// system does not say.
double memoryInUse(Engine &admin)
{
    // There is no filter on the kind of process, so background processes that the view lists are
    // counted beside the client sessions.
    QList<qint64> pids;
    QSqlQuery q = admin.exec(QStringLiteral("select pid from pg_stat_activity"));
    while (q.next())
        pids << q.value(0).toLongLong();
    // This session's own server process serves as the probe: if /proc here has no readable status
    // for its pid, the answer is -1. The same file then gives the parent's pid, which
    // pg_stat_activity does not list.
    const qint64 own = admin.scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
    QFile status(QStringLiteral("/proc/%1/status").arg(own));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The server's main process: the parent of this session's process.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("PPid:"))
            pids << line.mid(5).trimmed().toLongLong();
    qint64 kb = 0;
    // Tells "nothing could be read" from a sum of zero. A process that has ended meanwhile, or
    // whose file may not be read, is passed over without spoiling the total.
    bool any = false;
    for (const qint64 pid : std::as_const(pids)) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:")) {
                // A line such as "Pss:     5120 kB" loses its first four characters, is trimmed to
                // "5120 kB", and its first piece adds 5120.
                kb += line.mid(4).trimmed().split(' ').value(0).toLongLong();
                any = true;
            }
    }
    // Kilobytes to megabytes: 51200 gives 50.0.
    return any ? kb / 1024.0 : -1;
}

} // namespace

QString databaseName()
{
    return QStringLiteral("DocumentosVEKMU");
}

// A role name cannot be bound as a parameter, so it goes into the SQL text, and the check is what
// keeps a quote out of it. The group roles are accepted separately because "vek_aux_eliminar" has
// 16 characters, one more than a user name may have.
QString quotedRole(const QString &name)
{
    if (!ServerAccess::validUserName(name) && !groupRoles.contains(name))
        throw EngineError(EngineCode::WriteError, QStringLiteral("\"%1\" is not a valid user name").arg(name), EngineError::Database);
    return QStringLiteral("\"%1\"").arg(name);
}

// Each table's rights are taken away and given again from scratch. This happens inside one
// transaction, so that other sessions do not meet a table between its revoke and its grants.
void prepareRoles(Engine &admin)
{
    Transaction tx(admin);
    for (const QString &role : groupRoles)
        if (admin.scalar(QStringLiteral("select count(*) from pg_roles where rolname = ?"), {role}).toInt() == 0)
            admin.exec(QStringLiteral("create role %1 nologin").arg(role));
    const QString all = groupRoles.join(QStringLiteral(", "));
    // PostgreSQL lets public connect to a new database. Unless that is withdrawn, any login could
    // still enter after deactivate has taken the privilege from vek_lectura.
    admin.exec(QStringLiteral("revoke all on database %1 from public").arg(quotedDatabase()));
    admin.exec(QStringLiteral("grant connect, temporary on database %1 to vek_lectura, vek_admin").arg(quotedDatabase()));
    admin.exec(QStringLiteral("revoke create on schema public from public"));
    admin.exec(QStringLiteral("grant usage on schema public to %1").arg(all));
    // Inserting a row with a generated key needs the sequence behind it. "All sequences" means
    // those that exist at this moment, so tables added later need another run.
    admin.exec(QStringLiteral("grant usage, select on all sequences in schema public to vek_lectura"));
    // The versions of the tables, which every program reads as it opens them.
    admin.exec(QStringLiteral("grant select on %1 to vek_lectura").arg(QLatin1String(Engine::MetaTable)));
    const QString clerks = QStringLiteral("vek_crear, vek_modificar");
    for (const QString &t : allTables()) {
        // Granting on a table that does not exist is an error that would end the whole
        // transaction, so tables not yet created are passed over.
        if (admin.scalar(QStringLiteral("select count(*) from pg_tables where schemaname = 'public' and tablename = ?"), {t}).toInt() == 0)
            continue;
        // Starting from nothing means a table that has changed class keeps no right of its old
        // one. Revoking on the table also withdraws the column rights granted further down.
        admin.exec(QStringLiteral("revoke all on %1 from %2").arg(t, all));
        admin.exec(QStringLiteral("grant all on %1 to vek_admin").arg(t));
        admin.exec(QStringLiteral("grant select on %1 to vek_lectura").arg(t));
        // Everyone already reads through vek_lectura; the cases add writing. On a Main table, a
        // user with create but not modify can insert a row and cannot update it, apart from the
        // columns granted below.
        switch (ServerAccess::classOf(t)) {
        case TableClass::Own:
            // Every user keeps its own window settings.
            admin.exec(QStringLiteral("grant insert, update, delete on %1 to vek_lectura").arg(t));
            break;
        case TableClass::Main:
            admin.exec(QStringLiteral("grant insert on %1 to vek_crear").arg(t));
            admin.exec(QStringLiteral("grant update on %1 to vek_modificar").arg(t));
            admin.exec(QStringLiteral("grant delete on %1 to vek_eliminar").arg(t));
            // vek_crear holds this insert from the grants above; what is added is vek_modificar,
            // so that a user who may change records but not create them can still add a row here.
            if (t == QLatin1String("bdpaths"))
                admin.exec(QStringLiteral("grant insert on %1 to %2").arg(t, clerks));
            if (t == QLatin1String("bdblobs") || t == QLatin1String("bdprestamos"))
                // The text, sheet and loans of a record are part of changing it.
                admin.exec(QStringLiteral("grant insert, update, delete on %1 to vek_modificar").arg(t));
            // A column grant: with create rights alone, an update that sets any other column of
            // this table is refused by the server.
            if (t == QLatin1String("bdregistrodoc"))
                // A reply marks the entry it answers as received.
                admin.exec(QStringLiteral("grant update (pRespuesta, FechaModif) on %1 to vek_crear").arg(t));
            if (t == QLatin1String("bdregistrodoc"))
                // Deleting an entry takes it out of the replies that answer it.
                admin.exec(QStringLiteral("grant update (pDocRespuesta) on %1 to vek_eliminar").arg(t));
            break;
        case TableClass::Catalogue:
            // Deleting has a group of its own, so changing a catalogue and deleting from it can be
            // given separately; ServerAccess::rolesOf makes that choice.
            admin.exec(QStringLiteral("grant insert, update on %1 to vek_aux").arg(t));
            admin.exec(QStringLiteral("grant delete on %1 to vek_aux_eliminar").arg(t));
            break;
        // No writing group gets anything here: users read these tables, and vek_admin alone of the
        // groups can change them.
        case TableClass::Fixed:
        case TableClass::Control:
            break;
        }
    }
    tx.commit();
}

// The rights pass through normalised(), so a row whose flags break the editor's rules still gives
// a consistent set: an administrator row with its other flags off comes back with every right.
QList<User> users(Engine &admin)
{
    QList<User> out;
    QSqlQuery q = admin.exec(QStringLiteral("select sUsuario, fAdmin, fBdsAux, fCrear, fModificar, fEliminar, fImprimir, fImportar, "
                                            "fExportar, fIpConexion, sIpConexion from BdRedUsuarios order by IdRegistro"));
    while (q.next()) {
        User u;
        u.name = q.value(0).toString();
        // The values fill Rights by position, so the columns of the select must keep the order of
        // its fields, with print before import and export.
        u.rights = ServerAccess::normalised({q.value(1).toBool(), q.value(2).toBool(), q.value(3).toBool(), q.value(4).toBool(),
                                             q.value(5).toBool(), q.value(6).toBool(), q.value(7).toBool(), q.value(8).toBool()});
        // An address left in the row while its flag is off is ignored.
        if (q.value(9).toBool())
            u.fixedAddress = ServerAccess::padded(q.value(10).toString());
        out << u;
    }
    return out;
}

// Works by comparison with what the server has: it creates missing logins, corrects group
// memberships, and then removes logins no longer listed. An invalid name in the list makes
// quotedRole throw before the commit, so one bad row stops the whole run.
void syncUsers(Engine &admin, const QString &keep, int connectionLimit)
{
    const QList<User> list = users(admin);
    // With no names to compare against, each login in the read group except keep would count as a
    // former user and be dropped.
    if (list.isEmpty())
        throw EngineError(EngineCode::WriteError, QStringLiteral("The user list is empty: the server keeps its users"), EngineError::Database);
    Transaction tx(admin);
    QStringList names;
    for (const User &u : list) {
        const QString role = quotedRole(u.name);
        names << u.name;
        if (admin.scalar(QStringLiteral("select count(*) from pg_roles where rolname = ?"), {u.name}).toInt() == 0)
            admin.exec(QStringLiteral("create role %1 login").arg(role));
        // Applied to existing logins too, so attributes gained elsewhere are taken back. The limit
        // is held at 1 or more because PostgreSQL reads -1 as no limit and 0 as no sessions.
        admin.exec(QStringLiteral("alter role %1 login nosuperuser nocreatedb nocreaterole noreplication connection limit %2")
                       .arg(role)
                       .arg(std::max(connectionLimit, 1)));
        const QStringList wanted = ServerAccess::rolesOf(u.rights);
        QStringList held;
        QSqlQuery m = admin.exec(QStringLiteral("select g.rolname from pg_auth_members a join pg_roles g on g.oid = a.roleid "
                                                "join pg_roles r on r.oid = a.member where r.rolname = ?"),
                                 {u.name});
        while (m.next())
            held << m.value(0).toString();
        // Just the differences are sent. A login holding vek_lectura and vek_crear whose rights
        // now call for vek_lectura and vek_modificar is granted vek_modificar, loses vek_crear and
        // keeps vek_lectura untouched.
        for (const QString &g : groupRoles) {
            if (wanted.contains(g) && !held.contains(g))
                admin.exec(QStringLiteral("grant %1 to %2").arg(g, role));
            else if (!wanted.contains(g) && held.contains(g))
                admin.exec(QStringLiteral("revoke %1 from %2").arg(g, role));
        }
    }
    // Former users: logins in the read group that the list no longer names.
    QSqlQuery q = admin.exec(QStringLiteral("select r.rolname from pg_roles r join pg_auth_members m on m.member = r.oid "
                                            "join pg_roles g on g.oid = m.roleid where g.rolname = 'vek_lectura'"));
    QStringList former;
    while (q.next())
        if (!names.contains(q.value(0).toString()) && q.value(0).toString() != keep)
            former << q.value(0).toString();
    for (const QString &name : std::as_const(former)) {
        // Skipped here because quotedRole would throw on such a name and end the run before its
        // commit.
        if (!ServerAccess::validUserName(name))
            continue;
        // The order counts: PostgreSQL refuses to drop a role that still owns objects or holds
        // privileges, so "drop owned" clears them first. It reaches the connected database and
        // shared objects, not the contents of other databases.
        admin.exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where usename = ?"), {name});
        admin.exec(QStringLiteral("drop owned by %1").arg(quotedRole(name)));
        admin.exec(QStringLiteral("drop role %1").arg(quotedRole(name)));
    }
    tx.commit();
}

void setPassword(Engine &admin, const QString &user, const QString &password)
{
    // PostgreSQL recognises a password already in SCRAM verifier form and stores it unchanged.
    // This statement takes no bound parameter, so the text is checked before it goes between the
    // quotes.
    const QByteArray verifier = ServerAccess::scramVerifier(password);
    if (!ServerAccess::isVerifier(QString::fromLatin1(verifier)))
        throw EngineError(EngineCode::WriteError, QStringLiteral("Password verifier not made"), EngineError::Database);
    admin.exec(QStringLiteral("alter role %1 password '%2'").arg(quotedRole(user), QString::fromLatin1(verifier)));
}

// Lists client connections to the program's database, without this one. A connection through a
// local socket has no client address and gets an empty text; one with no state change yet shows
// its start as its last activity.
QList<Session> sessions(Engine &admin)
{
    QList<Session> out;
    QSqlQuery q = admin.exec(QStringLiteral("select pid, usename, coalesce(host(client_addr), ''), backend_start, "
                                            "coalesce(state_change, backend_start), state = 'active' from pg_stat_activity "
                                            "where datname = ? and backend_type = 'client backend' and pid <> pg_backend_pid() "
                                            "order by backend_start"),
                             {databaseName()});
    while (q.next())
        out << Session{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toDateTime(), q.value(4).toDateTime(),
                       q.value(5).toBool()};
    return out;
}

// The system reuses process numbers, so the pid alone could hit a newer session. The start times
// may differ by under a millisecond because QDateTime drops microseconds: a start at .123456 s
// comes back as .123, which is 0.000456 away and still matches. The server waits up to 5000 ms for
// the session to end and answers false if it has not.
bool removeSession(Engine &admin, int pid, const QDateTime &started)
{
    return admin
        .scalar(QStringLiteral("select pg_terminate_backend(pid, 5000) from pg_stat_activity where pid = ? "
                               "and abs(extract(epoch from backend_start - ?::timestamptz)) < 0.001"),
                {pid, started})
        .toBool();
}

// The server's answer also counts what public may do, so it depends on prepareRoles having
// withdrawn connect from public.
bool isActive(Engine &admin)
{
    return admin.scalar(QStringLiteral("select has_database_privilege('vek_lectura', ?, 'CONNECT')"), {databaseName()}).toBool();
}

void activate(Engine &admin)
{
    admin.exec(QStringLiteral("grant connect on database %1 to vek_lectura").arg(quotedDatabase()));
}

// The privilege goes first, so that a program whose session is ended cannot come straight back
// through vek_lectura. Revoking alone does not touch open sessions, hence the second statement.
// Superusers have to be excluded by name of attribute, since pg_has_role says yes for them on any
// role.
void deactivate(Engine &admin)
{
    admin.exec(QStringLiteral("revoke connect on database %1 from vek_lectura").arg(quotedDatabase()));
    admin.exec(QStringLiteral("select pg_terminate_backend(a.pid, 5000) from pg_stat_activity a join pg_roles r on r.rolname = a.usename "
                              "where a.datname = ? and a.pid <> pg_backend_pid() and pg_has_role(r.oid, 'vek_lectura', 'member') "
                              "and not r.rolsuper"),
               {databaseName()});
}

Status status(Engine &admin)
{
    Status s;
    s.upSeconds = admin.scalar(QStringLiteral("select extract(epoch from now() - pg_postmaster_start_time())::bigint")).toLongLong();
    s.maxConnections = admin.scalar(QStringLiteral("select current_setting('max_connections')::int")).toInt();
    s.listenAddresses = admin.scalar(QStringLiteral("select current_setting('listen_addresses')")).toString();
    s.port = admin.scalar(QStringLiteral("select current_setting('port')::int")).toInt();
    const QList<Session> list = sessions(admin);
    s.sessions = int(list.size());
    for (const Session &x : list)
        s.activeSessions += x.active ? 1 : 0;
    // Read from the catalogue because the administration's own session sets its timeout to 0, so
    // current_setting would not show the users' value. The row with setrole = 0 holds the settings
    // for the database as a whole.
    const QString settings = admin.scalar(QStringLiteral("select coalesce(array_to_string(d.setconfig, ','), '') from pg_db_role_setting d "
                                                         "join pg_database b on b.oid = d.setdatabase where b.datname = ? and d.setrole = 0"),
                                          {databaseName()})
                                 .toString();
    const QRegularExpressionMatch timeout = QRegularExpression(QStringLiteral("idle_session_timeout=(\\d+)")).match(settings);
    // The stored value is in milliseconds, as setSessionTimeout writes it:
    // "idle_session_timeout=600000" gives 600 seconds.
    s.sessionTimeout = timeout.hasMatch() ? int(timeout.captured(1).toLongLong() / 1000) : 0;
    // A packaged server may add its distribution after a space; what comes before the space is
    // kept.
    s.version = admin.scalar(QStringLiteral("select current_setting('server_version')")).toString().section(QLatin1Char(' '), 0, 0);
    s.memoryMB = memoryInUse(admin);
    return s;
}

DeadSessions deadSessions(Engine &admin)
{
    // Asks the configuration files, not the session: a session shows the system's default when
    // nothing is set, and 0 over a local socket. An entry overridden by a later one is not marked
    // applied, and no row at all gives 0.
    const auto setting = [&admin](const char *name) {
        QSqlQuery q = admin.exec(QStringLiteral("select coalesce(setting, '0') from pg_file_settings where name = ? and applied "
                                                "order by seqno desc limit 1"),
                                 {QString::fromLatin1(name)});
        return q.next() ? q.value(0).toInt() : 0;
    };
    return {setting("tcp_keepalives_interval"), setting("tcp_keepalives_idle"), setting("tcp_keepalives_count")};
}

void setDeadSessions(Engine &admin, const DeadSessions &settings)
{
    // "alter system" cannot run inside a transaction, so these statements go one by one. A value
    // above 65535 is written as 65535; zero or less removes the entry that "alter system" had
    // written.
    const auto put = [&admin](const char *name, int value) {
        // The server's own configuration: every new session of every database follows it.
        if (value > 0)
            admin.exec(QStringLiteral("alter system set %1 = %2").arg(QLatin1String(name)).arg(std::min(value, 65535)));
        else
            admin.exec(QStringLiteral("alter system reset %1").arg(QLatin1String(name)));
    };
    put("tcp_keepalives_interval", settings.intervalSeconds);
    put("tcp_keepalives_idle", settings.idleSeconds);
    put("tcp_keepalives_count", settings.lostProbes);
    // The server reads its files again on this request; until then the new values would just sit
    // there.
    admin.exec(QStringLiteral("select pg_reload_conf()"));
}

void setSessionTimeout(Engine &admin, int seconds)
{
    // Seconds become milliseconds: 600 is written as 600000. Zero or a negative number gives 0,
    // which switches the limit off. Sessions already open keep the value they started with.
    admin.exec(QStringLiteral("alter database %1 set idle_session_timeout = %2").arg(quotedDatabase()).arg(std::max(seconds, 0) * 1000));
}

// Each step is skipped when its result is already there, so this serves both the first start and
// later ones. Roles come last because prepareRoles passes over tables that do not exist yet.
std::unique_ptr<Engine> openDatabase(const ServerParams &superuser)
{
    ServerParams server = superuser;
    // A database cannot be created from inside itself, so the check and the creation go through
    // "postgres". Using template0 allows UTF8 whatever encoding the cluster's default template
    // has.
    server.database = QStringLiteral("postgres");
    {
        auto cluster = Engine::openServer(server);
        if (cluster->scalar(QStringLiteral("select count(*) from pg_database where datname = ?"), {databaseName()}).toInt() == 0)
            cluster->exec(QStringLiteral("create database %1 encoding 'UTF8' template template0").arg(quotedDatabase()));
    }
    server.database = databaseName();
    auto db = Engine::openServer(server);
    // The users' idle limit is not the administration program's: its window may wait for hours.
    db->exec(QStringLiteral("set idle_session_timeout = 0"));
    if (!db->tables().contains(QStringLiteral("bdredconfig"), Qt::CaseInsensitive))
        InstallData::createDataSet(*db);
    // versionOfDatabase reads this row and prepareForVersion updates it without inserting, so one
    // has to exist.
    if (db->scalar(QStringLiteral("select count(*) from BdRedConfig")).toInt() == 0)
        db->exec(QStringLiteral("insert into BdRedConfig (sVersionAdmin, sVersionMinPrograma) values (?, ?)"),
                 {QStringLiteral("3.00"), QStringLiteral("3.00")});
    prepareRoles(*db);
    return db;
}

QString versionOfDatabase(Engine &admin)
{
    return admin.scalar(QStringLiteral("select sVersionAdmin from BdRedConfig order by IdRegistro")).toString();
}

bool prepareForVersion(const ServerParams &superuser, const QString &version, QString *error)
{
    ServerParams p = superuser;
    p.database = databaseName();
    auto admin = Engine::openServer(p);
    // Asked before deactivate, which changes the answer.
    const bool wasActive = isActive(*admin);
    deactivate(*admin);
    // The upgrade opens its own connections through this function. It holds its own copy of the
    // parameters, so they are the superuser's, on the program's database.
    StructureUpgrade upgrade([p] { return Engine::openServer(p); }, QString());
    const bool upgraded = upgrade.checkDataStructure(false, false, {});
    if (upgraded) {
        prepareRoles(*admin);
        // Four characters are kept: "3.00.12" is recorded as "3.00". After a failed upgrade the
        // old version stays on record.
        admin->exec(QStringLiteral("update BdRedConfig set sVersionAdmin = ?"), {version.left(4)});
    } else if (error) {
        *error = QStringLiteral("The data structure could not be upgraded: %1").arg(upgrade.failedTables().join(QStringLiteral(", ")));
    }
    if (wasActive)
        activate(*admin);
    return upgraded;
}

// Counts administrators, not users: a list holding none but ordinary users also gives true.
bool needsFirstAdministrator(Engine &admin)
{
    return admin.scalar(QStringLiteral("select count(*) from BdRedUsuarios where fAdmin = ?"), {true}).toInt() == 0;
}

namespace {
// Administrators other than the one named, whatever its capitals: with "jefe1" and "jefe2" in the
// list, leaving out "JEFE1" gives 1.
int administrators(Engine &admin, const QString &except)
{
    return admin.scalar(QStringLiteral("select count(*) from BdRedUsuarios where fAdmin = ? and lower(sUsuario) <> lower(?)"), {true, except})
        .toInt();
}
} // namespace

// The first rule broken gives the message; no value means the row may be saved. The administrator
// rules are for edits, since adding a row cannot take an administrator away.
std::optional<QString> refusalToSave(Engine &admin, const UserRow &row, bool adding, const QString &connected)
{
    if (!ServerAccess::validUserName(row.name))
        return QStringLiteral("The user name may have up to 15 letters, digits, points, hyphens or underscores.");
    // Updates and deletes find their row by the lower-case name, so two names differing just in
    // capitals would be changed together.
    if (adding && admin.scalar(QStringLiteral("select count(*) from BdRedUsuarios where lower(sUsuario) = lower(?)"), {row.name}).toInt() > 0)
        return QStringLiteral("There is another record with the same key values");
    if (!adding && !row.rights.admin) {
        if (row.name.compare(connected, Qt::CaseInsensitive) == 0)
            return QStringLiteral("The administrator rights cannot be removed from the user currently connected to the server.");
        if (administrators(admin, row.name) == 0)
            return QStringLiteral("This is the last administrator user.\r\rCurrent operation cannot be accomplished because at least "
                                  "there must be one user with administrator rights.");
    }
    if (row.fixedComputer && !ServerAccess::validAddress(row.address))
        return QStringLiteral("If you want this user to always connect from the same computer, you must enter the IP address of this computer.");
    return std::nullopt;
}

// The last administrator is tested before the connected user, so when both apply the first message
// is shown. A name that is not in the list is not refused.
std::optional<QString> refusalToDelete(Engine &admin, const QString &name, const QString &connected)
{
    const bool isAdmin = admin.scalar(QStringLiteral("select count(*) from BdRedUsuarios where fAdmin = ? and lower(sUsuario) = lower(?)"),
                                      {true, name})
                             .toInt() > 0;
    if (isAdmin && administrators(admin, name) == 0)
        return QStringLiteral("This is the last administrator user.\r\rCurrent operation cannot be accomplished because at least "
                              "there must be one user with administrator rights.");
    if (name.compare(connected, Qt::CaseInsensitive) == 0)
        return QStringLiteral("The user currently connected to the server cannot be deleted.");
    return std::nullopt;
}

// The order is fixed: the row is committed, syncUsers reads the list and makes the login, and
// setPassword then alters that login. The transaction closes first because syncUsers opens its
// own.
void saveUser(Engine &admin, const UserRow &row, bool adding, const QString &password, const QString &connected)
{
    if (const auto refused = refusalToSave(admin, row, adding, connected))
        throw EngineError(EngineCode::WriteError, *refused, EngineError::Database);
    const ServerAccess::Rights r = ServerAccess::normalised(row.rights);
    // These follow the placeholders of sets one by one, and the user name is appended last for the
    // where clause. Print comes after import and export here, unlike in Rights.
    const QVariantList values = {row.fullName, row.notes, r.admin, r.aux, r.create, r.modify, r.remove, r.import, r.exports, r.print,
                                 row.profile.isValid() && !row.profile.isNull() ? row.profile : QVariant(), row.fixedComputer,
                                 row.fixedComputer ? ServerAccess::padded(row.address) : QString()};
    const QString sets = QStringLiteral("sNombreCompleto = ?, mNotas = ?, fAdmin = ?, fBdsAux = ?, fCrear = ?, fModificar = ?, "
                                        "fEliminar = ?, fImportar = ?, fExportar = ?, fImprimir = ?, pPrivilegios = ?, fIpConexion = ?, "
                                        "sIpConexion = ?");
    {
        Transaction tx(admin);
        // A new row starts with its key alone, and the update below fills it as it does for an
        // edit. sPassword stays empty because the password belongs to the login.
        if (adding)
            admin.exec(QStringLiteral("insert into BdRedUsuarios (sUsuario, sPassword) values (?, '')"), {row.name});
        admin.exec(QStringLiteral("update BdRedUsuarios set %1 where lower(sUsuario) = lower(?)").arg(sets), values + QVariantList{row.name});
        tx.commit();
    }
    syncUsers(admin, connected);
    if (!password.isEmpty())
        setPassword(admin, row.name, password);
}

void deleteUser(Engine &admin, const QString &name, const QString &connected)
{
    if (const auto refused = refusalToDelete(admin, name, connected))
        throw EngineError(EngineCode::WriteError, *refused, EngineError::Database);
    // The row has to go first: syncUsers drops the login because the list no longer names it.
    admin.exec(QStringLiteral("delete from BdRedUsuarios where lower(sUsuario) = lower(?)"), {name});
    syncUsers(admin, connected);
}

} // namespace ServerAdmin
