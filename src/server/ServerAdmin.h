#pragma once

#include "server/ServerAccess.h"

#include "datastore/Engine.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The work of the administration program on the server's database, through a connection of the
// server's own superuser (never a user of the program: they cannot create roles).
namespace ServerAdmin {

// The program's database on the server.
QString databaseName();

// The most sessions one user may have open at once.
constexpr int UserConnectionLimit = 100;

// The group roles of the rights and what each may do on each class of table; run after the tables
// exist and after every structure change. Safe to run again.
void prepareRoles(Engine &admin);

// A user row of the program's user list.
struct User
{
    QString name;
    ServerAccess::Rights rights;
    QString fixedAddress;   // padded; empty when the user may connect from anywhere
};
QList<User> users(Engine &admin);

// Makes the server's logins follow the user list, in one transaction: a login per user with the
// group roles of its rights, at most connectionLimit sessions each; logins of former users go,
// except the one given (the administrator doing it). Refused when the list is empty.
void syncUsers(Engine &admin, const QString &keep, int connectionLimit = UserConnectionLimit);
// Sets a user's password; the server gets its verifier only.
void setPassword(Engine &admin, const QString &user, const QString &password);

// Sessions of the program's users on the server.
struct Session
{
    int pid = 0;
    QString user, address;
    QDateTime started, lastActivity;
    bool active = false;   // running a statement now
};
QList<Session> sessions(Engine &admin);
// Ends one session; the start time makes sure it is still the same one. False when it was gone.
bool removeSession(Engine &admin, int pid, const QDateTime &started);

// Activate: the users may connect. Deactivate: they may not, and their sessions end.
bool isActive(Engine &admin);
void activate(Engine &admin);
void deactivate(Engine &admin);

struct Status
{
    qint64 upSeconds = -1;
    int maxConnections = 0;
    int sessions = 0, activeSessions = 0;
    QString listenAddresses;
    int port = 0;
    int sessionTimeout = 0;   // seconds; 0 = none
    QString version;          // the server's own version
    double memoryMB = -1;     // what the server's processes take of the computer's memory; -1 when not known
};
Status status(Engine &admin);
void setSessionTimeout(Engine &admin, int seconds);

// Sessions whose program is gone (its computer off, the network cut): the server asks a silent
// client after idleSeconds, again every intervalSeconds, and ends the session when lostProbes
// questions in a row go unanswered. 0 leaves the system's default.
struct DeadSessions
{
    int intervalSeconds = 0;
    int idleSeconds = 0;
    int lostProbes = 0;
};
DeadSessions deadSessions(Engine &admin);
void setDeadSessions(Engine &admin, const DeadSessions &settings);


// An identifier written for the server's SQL: the name is checked first, then quoted.
QString quotedRole(const QString &name);

// The program's database on a running cluster, made with its tables, control rows and roles when
// missing; the connection returned is the cluster superuser's.
std::unique_ptr<Engine> openDatabase(const ServerParams &superuser);
// The database prepared for this version of the programs: its tables upgraded, the rights given again,
// the version recorded for the clients' check. The users are kept out meanwhile (deactivated, their
// sessions ended) and let in again afterwards. False with the failing tables' message.
bool prepareForVersion(const ServerParams &superuser, const QString &version, QString *error = nullptr);
QString versionOfDatabase(Engine &admin);

// No user in the list yet: the first administrator must be given before anyone can work.
bool needsFirstAdministrator(Engine &admin);

// The user editor's work: a user row written with its login, rights and password (empty keeps the
// current one), or deleted with its login. The refusals come first, as the message to show.
struct UserRow
{
    QString name, fullName, notes;
    ServerAccess::Rights rights;
    bool fixedComputer = false;
    QString address;
    QVariant profile;
};
std::optional<QString> refusalToSave(Engine &admin, const UserRow &row, bool adding, const QString &connected);
std::optional<QString> refusalToDelete(Engine &admin, const QString &name, const QString &connected);
void saveUser(Engine &admin, const UserRow &row, bool adding, const QString &password, const QString &connected);
void deleteUser(Engine &admin, const QString &name, const QString &connected);

} // namespace ServerAdmin
