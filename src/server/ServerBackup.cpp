/*
 * Saves the program's server database and its users' logins in one archive, and puts them back. A
 * backup gathers a pg_dump file and a text of logins in a temporary folder and packs them. A
 * restore unpacks them, loads the dump into a second database, swaps it with the live one by
 * renaming, and then lets ServerAdmin rebuild rights and logins from the restored user list.
 * Foreseen failures return false with a text, while errors of the Engine calls may come out as
 * exceptions.
 */
#include "server/ServerBackup.h"

#include "base/FileSafety.h"
#include "datastore/BackupProcedure.h"
#include "formats/Keys.h"
#include "formats/TBackupFile.h"
#include "server/ServerAccess.h"
#include "server/ServerAdmin.h"
#include "server/ServerCluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace ServerBackup {

namespace {

// backup writes these two names and restore looks for them, so changing one would leave existing
// archives without recognisable data.
const char *const DumpName = "BdServidor.dump";
const char *const LoginsName = "BdServidorUsuarios.txt";

// Returns false so that a caller can report and leave in one statement; a null error just drops
// the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// A tool of the server, with the superuser's connection; its errors come back as text.
bool tool(const QString &name, const ServerParams &p, const QStringList &args, QString *error)
{
    const QString dir = ServerCluster::toolsDir();
    if (dir.isEmpty())
        return fail(error, QStringLiteral("The database server is not installed on this computer (postgresql)."));
    QProcess process;
    // The arguments go as a list, without a shell, so spaces or quotes in a path need no escaping.
    process.start(dir + QLatin1Char('/') + name,
                  QStringList{QStringLiteral("-h"), p.host, QStringLiteral("-p"), QString::number(p.port), QStringLiteral("-U"), p.user} + args);
    // The -1 waits without a limit; the default of 30 seconds would cut off the dump of a large
    // database. The wait also fails when the program could not be started.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(error, QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(process.readAllStandardError()).trimmed()));
    return true;
}

// Expects a name without quotes in it; the callers pass databaseName(), alone or with a fixed
// ending.
QString quoted(const QString &database)
{
    return QStringLiteral("\"%1\"").arg(database);
}

} // namespace

// The year comes first in the date, so names of the same version sort by day. The opening words
// are those kindOf looks for in a title.
QString fileName(const QDate &day)
{
    return QStringLiteral("Backup Admin %1 %2 %3.bck")
        .arg(Keys::productName(), Keys::versionString().left(4), day.toString(QStringLiteral("yyyy-MM-dd")));
}

// Judges by the title in the archive's header, not by the file's name, and unpacks nothing.
Archive kindOf(const QString &archivePath)
{
    if (!QFileInfo(archivePath).isFile())
        return Archive::Missing;
    TBackupFile archive;
    // Errors are dropped on purpose: an unreadable header already shows as a false result and
    // becomes NotOurs.
    archive.OnError = [](int, const QString &) {};
    TBackupFile::Header header;
    QString name;
    QByteArray token;
    if (!archive.ReadHeader(archivePath, header) || !TBackupFile::splitTitle(header.title, name, token))
        return Archive::NotOurs;
    Archive kind = Archive::NotOurs;
    // The server's titles must be tested first, because "Backup DocumentosVEKMU" also contains
    // "Backup Documentos" and would otherwise pass for a Personal backup.
    if (name.contains(QStringLiteral("Backup Admin ") + Keys::productName()) || name.contains(QLatin1String("Backup DocumentosVEKMU")))
        kind = Archive::Server;
    else if (name.contains(QStringLiteral("Backup ") + Keys::productName()) || name.contains(QLatin1String("Backup Documentos")))
        kind = Archive::Personal;
    // A token changes the answer just for archives already recognised; a foreign one stays
    // NotOurs.
    if (kind != Archive::NotOurs && !token.isEmpty())
        return Archive::Protected;
    return kind;
}

QString refusalText(Archive kind)
{
    switch (kind) {
    case Archive::Missing: return QStringLiteral("The backup file does no exist");
    case Archive::NotOurs: return QStringLiteral("The selected file is not a backup of this program");
    case Archive::Protected: return QStringLiteral("Access to the selected backup is not granted");
    case Archive::Personal:
        return QStringLiteral("The selected backup file belongs to the Personal version of this program: it holds the data of one "
                              "computer, not of the server.\r\rTo take those data to the server, restore the backup with the Personal "
                              "version and copy its records from there.");
    case Archive::Server: break;
    }
    return {};
}

bool backup(const ServerParams &superuser, const QString &archivePath, QString *error, qint64 volumeSize,
            const std::function<bool(int volume)> &needDisk)
{
    // The folder is made beside the archive and is removed with its contents when this object goes
    // out of scope, on the early returns too.
    QTemporaryDir staging(QFileInfo(archivePath).absolutePath() + QStringLiteral("/.vekbackup-XXXXXX"));
    if (!staging.isValid())
        return fail(error, QStringLiteral("Cannot create a folder beside %1").arg(archivePath));
    // -Fc writes the custom format, which pg_restore can read; a plain SQL dump it could not.
    if (!tool(QStringLiteral("pg_dump"), superuser,
              {QStringLiteral("-Fc"), QStringLiteral("-f"), staging.filePath(QString::fromLatin1(DumpName)), ServerAdmin::databaseName()}, error))
        return false;
    // The logins of the program's users with their verifiers (never a password): one per line.
    {
        // The braces matter: leaving them closes the file, which writes out what is still
        // buffered, before makeBackup packs the folder.
        ServerParams p = superuser;
        p.database = ServerAdmin::databaseName();
        auto db = Engine::openServer(p);
        // pg_has_role is also true for superusers and for the group itself, so both are excluded.
        // The escaped underscore makes the pattern literal: "vek_crear" is left out, but a user
        // called "vekia" is kept. A login without a password gets an empty second field.
        QSqlQuery q = db->exec(QStringLiteral("select a.rolname, coalesce(a.rolpassword, '') from pg_authid a "
                                              "where pg_has_role(a.oid, 'vek_lectura', 'member') and not a.rolsuper and a.rolname <> 'vek_lectura' "
                                              "and a.rolname not like 'vek\\_%' order by a.rolname"));
        QFile logins(staging.filePath(QString::fromLatin1(LoginsName)));
        if (!logins.open(QIODevice::WriteOnly))
            return fail(error, logins.errorString());
        // Done before the first verifier is written, so the file does not hold one under wider
        // permissions.
        FileSafety::restrictToOwner(logins);
        while (q.next())
            logins.write((q.value(0).toString() + QLatin1Char('\t') + q.value(1).toString() + QLatin1Char('\n')).toUtf8());
    }
    QString failure;
    if (!BackupProcedure::makeBackup(staging.path(), archivePath, {}, volumeSize, {}, needDisk, &failure))
        return fail(error, failure);
    return true;
}

// The archive is checked, unpacked and measured before the server is touched, and the live
// database changes its name only once the new one is loaded.
bool restore(const ServerParams &superuser, const QString &archivePath, const QString &keepUser, QString *error,
             const std::function<bool(int volume)> &needDisk)
{
    if (const Archive kind = kindOf(archivePath); kind != Archive::Server)
        return fail(error, refusalText(kind));
    QTemporaryDir staging(QFileInfo(archivePath).absolutePath() + QStringLiteral("/.vekrestore-XXXXXX"));
    if (!staging.isValid())
        return fail(error, QStringLiteral("Cannot create a folder beside %1").arg(archivePath));
    {
        TBackupFile archive;
        QString failure;
        archive.OnError = [&failure](int, const QString &text) { failure = text; };
        if (needDisk)
            archive.OnNeedDisk = [&needDisk](int volume, bool &go) { go = needDisk(volume); };
        // Just the two expected files are let out of the archive; the comparison uses the last
        // part of the path.
        archive.OnRestoreFile = [](const QString &file, const QDateTime &, bool &go) {
            const QString name = QFileInfo(file).fileName();
            // The archive keeps its names in lower case.
            go = name.compare(QLatin1String(DumpName), Qt::CaseInsensitive) == 0
                 || name.compare(QLatin1String(LoginsName), Qt::CaseInsensitive) == 0;
        };
        TBackupFile::Header header;
        if (!archive.ReadHeader(archivePath, header) || !archive.Restore(archivePath, staging.path()))
            return fail(error, failure.isEmpty() ? TBackupFile::errorText(TBackupFile::InvalidArchive) : failure);
        // Catches an archive that unpacks short: 5000 bytes declared and 4800 restored is refused.
        // A declared total of 2147483647 or more is not compared.
        if (header.totalBytes < std::numeric_limits<qint32>::max() && archive.restoredBytes() != header.totalBytes)
            return fail(error, QStringLiteral("The archive holds %1 bytes where it declares %2").arg(archive.restoredBytes()).arg(header.totalBytes));
    }
    // Looks through the folder because the archive's lower-case names would not be found directly
    // on a file system that tells capitals apart. An empty text means the file is not there.
    const auto found = [&staging](const char *name) {
        for (const QString &f : QDir(staging.path()).entryList(QDir::Files))
            if (f.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return staging.filePath(f);
        return QString();
    };
    const QString dump = found(DumpName), loginsFile = found(LoginsName);
    if (dump.isEmpty() || loginsFile.isEmpty())
        return fail(error, QStringLiteral("The archive holds no data of the server"));

    // The database is built anew beside the live one; the live one is untouched until the new one is whole.
    const QString incoming = ServerAdmin::databaseName() + QStringLiteral("_restaurando");
    const QString previous = ServerAdmin::databaseName() + QStringLiteral("_anterior");
    ServerParams server = superuser;
    // A database cannot be dropped or renamed from a session connected to it, so this work goes
    // through "postgres".
    server.database = QStringLiteral("postgres");
    auto cluster = Engine::openServer(server);
    // Clears what an interrupted restore may have left; "force" ends sessions still connected to
    // it.
    cluster->exec(QStringLiteral("drop database if exists %1 with (force)").arg(quoted(incoming)));
    cluster->exec(QStringLiteral("create database %1 encoding 'UTF8' template template0").arg(quoted(incoming)));
    // The logins first: the restored tables and grants name them.
    {
        QFile logins(loginsFile);
        if (!logins.open(QIODevice::ReadOnly))
            return fail(error, logins.errorString());
        for (const QByteArray &line : logins.readAll().split('\n')) {
            // A line is a name, a tab and a verifier. The empty piece after the last line break
            // has one part and is passed over.
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() != 2)
                continue;
            const QString name = QString::fromUtf8(parts.at(0));
            const QString secret = QString::fromUtf8(parts.at(1));
            // Both fields end up inside SQL text, so a line that fails either check is skipped. An
            // empty verifier is accepted: the login is made and no password is set.
            if (!ServerAccess::validUserName(name) || (!secret.isEmpty() && !ServerAccess::isVerifier(secret)))
                continue;
            if (cluster->scalar(QStringLiteral("select count(*) from pg_roles where rolname = ?"), {name}).toInt() == 0)
                cluster->exec(QStringLiteral("create role %1 login").arg(ServerAdmin::quotedRole(name)));
            if (!secret.isEmpty())
                cluster->exec(QStringLiteral("alter role %1 password '%2'").arg(ServerAdmin::quotedRole(name), secret));
        }
    }
    ServerParams target = superuser;
    target.database = incoming;
    // With --no-owner the objects belong to the connecting superuser. By default pg_restore
    // carries on after an error, so --exit-on-error is needed for a partial load to count as
    // failed; the new database is then dropped.
    if (!tool(QStringLiteral("pg_restore"), superuser, {QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"), QStringLiteral("-d"), incoming, dump}, error)) {
        cluster->exec(QStringLiteral("drop database if exists %1 with (force)").arg(quoted(incoming)));
        return false;
    }
    // The server's settings for the database (the users' idle limit) are its configuration, not data: they stay.
    {
        // PostgreSQL ties these settings to the database itself, not to its name, so renaming
        // would not bring them over. Each row is one "name=value".
        QSqlQuery q = cluster->exec(QStringLiteral("select unnest(d.setconfig) from pg_db_role_setting d join pg_database b on "
                                                   "b.oid = d.setdatabase where b.datname = ? and d.setrole = 0"),
                                    {ServerAdmin::databaseName()});
        static const QRegularExpression settingName(QStringLiteral("^[a-z_]+$"));
        while (q.next()) {
            const QString item = q.value(0).toString();
            // Split at the first equals sign, so a value may contain others: "x=a=b" gives the
            // name x and the value a=b. The name goes into the SQL unquoted, hence the pattern;
            // names with digits or dots are not copied.
            const QString name = item.section(QLatin1Char('='), 0, 0);
            if (settingName.match(name).hasMatch())
                cluster->exec(QStringLiteral("alter database %1 set %2 = %3")
                                  .arg(quoted(incoming), name, Engine::quoteLiteral(item.section(QLatin1Char('='), 1))));
        }
    }
    // The swap: the users' sessions end, the names change places, the old database goes.
    const QString live = quoted(ServerAdmin::databaseName());
    cluster->exec(QStringLiteral("drop database if exists %1 with (force)").arg(quoted(previous)));
    // A database with sessions open cannot be renamed.
    cluster->exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = ? and pid <> pg_backend_pid()"),
                  {ServerAdmin::databaseName()});
    cluster->exec(QStringLiteral("alter database %1 rename to %2").arg(live, quoted(previous)));
    // Between the two renames no database bears the live name. If the second one fails, the old
    // database gets its name back and the error goes on to the caller.
    try {
        cluster->exec(QStringLiteral("alter database %1 rename to %2").arg(quoted(incoming), live));
    } catch (...) {
        cluster->exec(QStringLiteral("alter database %1 rename to %2").arg(quoted(previous), live));
        throw;
    }
    // The old data goes only after the new database bears the live name.
    cluster->exec(QStringLiteral("drop database if exists %1 with (force)").arg(quoted(previous)));
    // The rights and logins as the restored user list says.
    ServerParams restored = superuser;
    restored.database = ServerAdmin::databaseName();
    auto db = Engine::openServer(restored);
    // The groups have to exist before syncUsers grants them. syncUsers also drops logins that the
    // restored list does not name, except keepUser.
    ServerAdmin::prepareRoles(*db);
    ServerAdmin::syncUsers(*db, keepUser);
    return true;
}

} // namespace ServerBackup
