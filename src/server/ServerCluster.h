#pragma once

#include <QString>
#include <QStringList>

#include "datastore/Engine.h"

// The database cluster the administration program runs: made on the first run in its data folder,
// started and stopped with the server's own tools, always as an ordinary system user.
class ServerCluster
{
public:
    struct Settings
    {
        QString dataDir;            // the cluster's folder
        QString socketDir;          // where the administration program reaches it without the network; a folder
                                    // too deep for a socket's address is replaced by a short private one
        int port = 12009;
        QString listenAddresses;    // empty: every address of the computer
    };

    explicit ServerCluster(Settings settings);

    // The longest path a socket's address may hold on this system.
    static constexpr int MaxSocketPath = 107;
    // The socket folder for a cluster: the wanted one when the socket's path fits, else a folder of
    // this user's own (under XDG_RUNTIME_DIR, or the temporary folder) named after the data folder.
    static QString socketDirFor(const QString &wanted, const QString &dataDir, int port);

    // The folder of the server's tools (initdb, pg_ctl); empty when the server is not installed.
    static QString toolsDir();
    // The system user the cluster runs as: the current one, or "postgres" when the program runs as root.
    static QString systemUser();
    // The superuser login the administration program uses on the local socket, and its connection to a database.
    QString superuser() const;
    ServerParams superuserParams(const QString &database = QStringLiteral("DocumentosVEKMU")) const;

    bool exists() const;
    bool initialise();              // initdb with peer login on the socket and SCRAM over the network
    bool start();
    bool stop();
    bool isRunning() const;
    QString lastError() const { return m_error; }
    const Settings &settings() const { return m_settings; }

    // The access file of the cluster: where each user may connect from (see HbaRules).
    QString hbaFile() const;
    // Puts a new access file in place, through the running server's own check: a file it finds fault
    // with is taken back and the old one stays in force. False with lastError() then.
    bool applyAccess(Engine &admin, const QString &hbaText);
    // The server's login for the administration program's system user (and the cluster's own).
    bool writeIdentMap();

private:
    // The socket folder made when missing (it may live in a folder the system empties at boot) and
    // checked to be this user's alone: never a link, nobody else's, nobody else may enter.
    bool prepareSocketDir();
    bool run(const QString &tool, const QStringList &args, int *exitCode = nullptr) const;
    Settings m_settings;
    mutable QString m_error;
};

// Who may connect from where, written as the cluster's access file.
namespace HbaRules {

struct UserAddress
{
    QString user;
    QString address;   // any form; written plain
};

// authorised: addresses that may connect ("*" = any); blocked: refused first; fixed: users that may
// connect from one computer only. The superuser connects only through the socket, by peer login.
QString text(const QString &superuser, const QString &database, const QStringList &authorised, const QStringList &blocked,
             const QList<UserAddress> &fixed);
// The addresses of a list that are not valid, as typed; an empty list means every one is valid.
QStringList invalid(const QStringList &addresses);

} // namespace HbaRules
