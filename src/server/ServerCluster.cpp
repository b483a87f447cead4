/*
 * Runs a PostgreSQL cluster with the server's own command-line tools and writes the files that
 * decide who may log in to it. The constructor settles the socket folder once, and start() and
 * superuserParams() both use that path, so server and client meet there. initdb and pg_ctl are
 * started through run(), which leaves root when needed and puts failures in m_error. initialise()
 * has to come before start(); later access changes go through applyAccess(), which needs a running
 * server. HbaRules only builds text and touches no file.
 */
#include "server/ServerCluster.h"

#include "base/FileSafety.h"
#include "datastore/Engine.h"
#include "server/ServerAccess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
bool runningAsRoot()
{
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}
} // namespace

ServerCluster::ServerCluster(Settings settings) : m_settings(std::move(settings))
{
    // The folder in settings() can therefore differ from the one the caller passed in.
    m_settings.socketDir = socketDirFor(m_settings.socketDir, m_settings.dataDir, m_settings.port);
}

QString ServerCluster::socketDirFor(const QString &wanted, const QString &dataDir, int port)
{
    // With port 12009 the socket's name adds 15 bytes, so a folder of up to 92 bytes fits in the
    // 107. Bytes in the local encoding are counted, not characters.
    const auto fits = [port](const QString &dir) {
        return (dir + QStringLiteral("/.s.PGSQL.%1").arg(port)).toLocal8Bit().size() <= MaxSocketPath;
    };
    if (fits(wanted))
        return wanted;
    // Sixteen hex digits of a hash of the data folder's absolute path: the same cluster gets the
    // same socket folder on each run, and two clusters of one user do not share one.
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(QFileInfo(dataDir).absoluteFilePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    // A root program's server runs as another user, who cannot enter root's runtime folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runningAsRoot() && !runtime.isEmpty() && QFileInfo(runtime).isDir() && fits(runtime + QStringLiteral("/vekdb-") + key))
        return runtime + QStringLiteral("/vekdb-") + key;
#ifdef Q_OS_UNIX
    // The user's number keeps the folders of two users apart in the shared /tmp. For user 1000 the
    // path is 32 bytes long.
    const QString owner = QString::number(getuid());
#else
    const QString owner = systemUser();
#endif
    return QStringLiteral("/tmp/vekdb-%1-%2").arg(owner, key);
}

// Makes the folder, narrows its rights, hands it to the server's user when run as root, then looks
// at it afresh. Only that last look decides, because the folder may have been there before with
// another owner or other rights.
bool ServerCluster::prepareSocketDir()
{
    const QString dir = m_settings.socketDir;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(dir);
    // Made with its final rights in one step, so that nobody can get in between.
    int made = ::mkdir(path.constData(), 0700);
    // ENOENT means that the parent is missing. The parents get ordinary rights; only the last
    // folder is made with 0700.
    if (made != 0 && errno == ENOENT && QDir().mkpath(QFileInfo(dir).absolutePath()))
        made = ::mkdir(path.constData(), 0700);
    if (made != 0 && errno != EEXIST) {
        m_error = QStringLiteral("Cannot create the folder of the server's socket %1").arg(dir);
        return false;
    }
    // lstat looks at the name itself, so a link fails S_ISDIR and its target's rights are left
    // alone.
    struct stat mine {};
    // A folder of this user's own keeps nobody else out, whatever rights it was given before.
    if (::lstat(path.constData(), &mine) == 0 && S_ISDIR(mine.st_mode) && mine.st_uid == geteuid())
        ::chmod(path.constData(), 0700);
    uid_t owner = geteuid();
    if (runningAsRoot()) {
        const passwd *pw = getpwnam(systemUser().toLocal8Bit().constData());
        if (!pw) {
            m_error = QStringLiteral("There is no system user %1 to run the server").arg(systemUser());
            return false;
        }
        owner = pw->pw_uid;
        // Only a folder that still belongs to root is given away. On later runs it already belongs
        // to the server's user and this step is skipped.
        struct stat before {};
        if (::lstat(path.constData(), &before) == 0 && S_ISDIR(before.st_mode) && before.st_uid == geteuid())
            if (::chown(path.constData(), pw->pw_uid, pw->pw_gid) != 0) {
                m_error = QStringLiteral("Cannot give the folder %1 to %2").arg(dir, systemUser());
                return false;
            }
    }
    struct stat st {};
    // The mask 077 picks out the rights of group and others: 0700 leaves 0 and passes, 0750 leaves
    // 050 and is refused.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != owner || (st.st_mode & 077) != 0) {
        m_error = QStringLiteral("The folder of the server's socket %1 is not this program's own: it must be a folder (not a link) "
                                 "of the user %2 that nobody else may enter")
                      .arg(dir, systemUser());
        return false;
    }
    return true;
#else
    return QDir().mkpath(dir);
#endif
}

QString ServerCluster::toolsDir()
{
    QStringList found = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, since as text 9 would sort after 16. A name that is no whole number,
    // such as 9.6, counts as 0; the loop runs from the end, so it is tried last.
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
        if (QFileInfo::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("pg_ctl"));
    return onPath.isEmpty() ? QString() : QFileInfo(onPath).absolutePath();
}

QString ServerCluster::systemUser()
{
    if (runningAsRoot())
        return QStringLiteral("postgres");
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("LOGNAME") : user;
}

// Bearing the system user's name, the superuser can log in by peer from that account; initdb gets
// the same name with -U.
QString ServerCluster::superuser() const
{
    return systemUser();
}

ServerParams ServerCluster::superuserParams(const QString &database) const
{
    ServerParams p;
    p.host = m_settings.socketDir;
    p.port = m_settings.port;
    p.user = superuser();
    p.database = database;
    return p;
}

// initdb writes PG_VERSION, so a data folder that exists but is empty does not count as a cluster.
bool ServerCluster::exists() const
{
    return QFileInfo::exists(m_settings.dataDir + QStringLiteral("/PG_VERSION"));
}

QString ServerCluster::hbaFile() const
{
    return m_settings.dataDir + QStringLiteral("/pg_hba.conf");
}

// Without exitCode a non-zero exit is a failure. With it, the code is handed to the caller and the
// result only tells whether the tool ran to a normal end, which is what isRunning() needs.
bool ServerCluster::run(const QString &tool, const QStringList &args, int *exitCode) const
{
    const QString tools = toolsDir();
    if (tools.isEmpty()) {
        m_error = QStringLiteral("The database server is not installed on this computer (postgresql).");
        return false;
    }
    QProcess p;
    // Never as root: the server refuses it, and its files must belong to an ordinary user.
    if (runningAsRoot())
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), systemUser(), QStringLiteral("--"), tools + QLatin1Char('/') + tool} + args);
    else
        p.start(tools + QLatin1Char('/') + tool, args);
    // A tool that could not be started ends up here too, with the reason in errorString(). The two
    // minutes exceed the 60 seconds pg_ctl is given in start(), so its own report normally comes
    // first.
    if (!p.waitForFinished(120000)) {
        m_error = QStringLiteral("%1 did not finish: %2").arg(tool, p.errorString());
        p.kill();
        return false;
    }
    if (exitCode)
        *exitCode = p.exitCode();
    if (p.exitStatus() != QProcess::NormalExit || (!exitCode && p.exitCode() != 0)) {
        m_error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 failed (%2)").arg(tool).arg(p.exitCode());
        return false;
    }
    return true;
}

// An existing cluster is left untouched, its ident map and access file included.
bool ServerCluster::initialise()
{
    if (exists())
        return true;
    QDir().mkpath(m_settings.dataDir);
    QFile::setPermissions(m_settings.dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // initdb runs as the server's user and could not write into a folder that root has just made.
    if (runningAsRoot())
        QProcess::execute(QStringLiteral("chown"), {systemUser(), m_settings.dataDir});
    // Done before initdb, so a failure here leaves no PG_VERSION and a later call goes through all
    // the steps again.
    if (!prepareSocketDir())
        return false;
    if (!run(QStringLiteral("initdb"), {QStringLiteral("-D"), m_settings.dataDir, QStringLiteral("-U"), superuser(),
                                        QStringLiteral("--auth-local=peer"), QStringLiteral("--auth-host=scram-sha-256"),
                                        QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-instructions")}))
        return false;
    // Until the administrator says otherwise: the superuser on the socket, users from anywhere by password.
    if (!writeIdentMap())
        return false;
    QFile hba(hbaFile());
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = hba.errorString();
        return false;
    }
    hba.write(HbaRules::text(superuser(), QStringLiteral("DocumentosVEKMU"), {QStringLiteral("*")}, {}, {}).toUtf8());
    return true;
}

// Each line reads map, system user, database user. An ordinary user ana gets the single line
// "vekadmin ana ana"; root with USER=ana gets lines for postgres, ana and root, all leading to
// postgres. The file is replaced whole, and a running server takes it in at its next reload or
// start.
bool ServerCluster::writeIdentMap()
{
    // The system user running this program may log in as the superuser on the socket.
    QString me = qEnvironmentVariable("USER");
    if (me.isEmpty())
        me = qEnvironmentVariable("LOGNAME");
    QStringList lines{QStringLiteral("vekadmin %1 %1").arg(superuser())};
    if (!me.isEmpty() && me != superuser())
        lines << QStringLiteral("vekadmin %1 %2").arg(me, superuser());
    if (runningAsRoot() && me != QLatin1String("root"))
        lines << QStringLiteral("vekadmin root %1").arg(superuser());
    QFile ident(m_settings.dataDir + QStringLiteral("/pg_ident.conf"));
    if (!ident.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = ident.errorString();
        return false;
    }
    ident.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return true;
}

// The live rules do not change until pg_reload_conf(), so the new file can be checked on disk and
// taken back while the old rules stay in force. The connection must be allowed to read
// pg_hba_file_rules, by default a superuser's right.
bool ServerCluster::applyAccess(Engine &admin, const QString &hbaText)
{
    QFile current(hbaFile());
    if (!current.open(QIODevice::ReadOnly)) {
        m_error = current.errorString();
        return false;
    }
    const QByteArray old = current.readAll();
    current.close();
    // The bytes are written in full to a file beside the access file and synced before the rename,
    // so a failed write leaves the access file as it was.
    const auto put = [this](const QByteArray &bytes) {
        const QString staged = hbaFile() + QStringLiteral(".part");
        QFile f(staged);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !FileSafety::syncToDisk(f)) {
            m_error = f.errorString();
            QFile::remove(staged);
            return false;
        }
        f.close();
        QString error;
        if (!FileSafety::renameOver(staged, hbaFile(), &error)) {
            m_error = error;
            return false;
        }
        return true;
    };
    if (!put(hbaText.toUtf8()))
        return false;
    // The server reads the file on disk for this view; a reload would report success even when it rejects the file.
    QSqlQuery q = admin.exec(QStringLiteral("select line_number, error from pg_hba_file_rules where error is not null"));
    if (q.next()) {
        m_error = QStringLiteral("Line %1: %2").arg(q.value(0).toInt()).arg(q.value(1).toString());
        put(old);
        return false;
    }
    admin.exec(QStringLiteral("select pg_reload_conf()"));
    return true;
}

// A server already running keeps the options it was started with. With -w the call returns once
// the server is ready, or fails after 60 seconds.
bool ServerCluster::start()
{
    if (isRunning())
        return true;
    if (!prepareSocketDir())
        return false;
    const QString listen = m_settings.listenAddresses.isEmpty() ? QStringLiteral("*") : m_settings.listenAddresses;
    // Folder and addresses go in with one arg() call, so a "%3" within the folder's name is not
    // taken for a placeholder. These options outrank postgresql.conf.
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=%3 -c password_encryption=scram-sha-256")
                                .arg(m_settings.port)
                                .arg(m_settings.socketDir, listen);
    return run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_settings.dataDir, QStringLiteral("-l"),
                                          m_settings.dataDir + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                                          QStringLiteral("60"), QStringLiteral("-o"), options, QStringLiteral("start")});
}

// The fast mode disconnects clients and rolls back their open transactions instead of waiting for
// them to leave.
bool ServerCluster::stop()
{
    if (!isRunning())
        return true;
    return run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_settings.dataDir, QStringLiteral("-m"), QStringLiteral("fast"),
                                          QStringLiteral("-w"), QStringLiteral("stop")});
}

bool ServerCluster::isRunning() const
{
    // pg_ctl status exits with 0 only for a running server. The starting value -1 makes a tool
    // that could not be run count as not running.
    int code = -1;
    run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_settings.dataDir, QStringLiteral("status")}, &code);
    return code == 0;
}

namespace HbaRules {

QStringList invalid(const QStringList &addresses)
{
    QStringList out;
    for (const QString &a : addresses) {
        const QString t = a.trimmed();
        if (!t.isEmpty() && t != QLatin1String("*") && !ServerAccess::validAddress(t))
            out << a;
    }
    return out;
}

QString text(const QString &superuser, const QString &database, const QStringList &authorised, const QStringList &blocked,
             const QList<UserAddress> &fixed)
{
    const QString db = QStringLiteral("\"%1\"").arg(database);
    QStringList lines{QStringLiteral("# Written by the administration program: changes made here are replaced."),
                      QStringLiteral("local all \"%1\" peer map=vekadmin").arg(superuser),
                      QStringLiteral("local %1 all scram-sha-256").arg(db),
                      QStringLiteral("host all \"%1\" all reject").arg(superuser)};
    for (const QString &a : blocked)
        if (const QString p = ServerAccess::plain(a); !p.isEmpty())
            lines << QStringLiteral("host all all %1/32 reject").arg(p);
    for (const UserAddress &u : fixed) {
        if (!ServerAccess::validUserName(u.user))
            continue;
        if (const QString p = ServerAccess::plain(u.address); !p.isEmpty())
            lines << QStringLiteral("host %1 \"%2\" %3/32 scram-sha-256").arg(db, u.user, p);
        lines << QStringLiteral("host all \"%1\" all reject").arg(u.user);
    }
    bool any = false;
    for (const QString &a : authorised) {
        if (a.trimmed() == QLatin1String("*"))
            any = true;
        else if (const QString p = ServerAccess::plain(a); !p.isEmpty())
            lines << QStringLiteral("host %1 all %2/32 scram-sha-256").arg(db, p);
    }
    // An empty list opens the database to all addresses, as "*" does. A list whose entries all
    // yield nothing from plain() is not empty, so it opens none.
    if (any || authorised.isEmpty())
        lines << QStringLiteral("host %1 all 0.0.0.0/0 scram-sha-256").arg(db) << QStringLiteral("host %1 all ::/0 scram-sha-256").arg(db);
    lines << QStringLiteral("host all all all reject");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace HbaRules
