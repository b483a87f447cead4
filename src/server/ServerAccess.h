#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Users, rights and addresses of the multi-user server, as rules that need no connection.
namespace ServerAccess {

// The rights of a user row (BdRedUsuarios), each a flag of the row.
struct Rights
{
    bool admin = false, aux = false, create = false, modify = false, remove = false, print = false, import = false, exports = false;
    bool operator==(const Rights &) const = default;
};

// The mask the main program works with: 1 administrator, 2 auxiliary tables, 4 create, 8 modify,
// 16 delete, 128 print; an administrator has every bit.
int mask(const Rights &r);
// "Administrator (all rights granted)", "All rights granted", or "Read" with "-Create", "-Modify",
// "-Delete", "-Aux. DBs.", "-Print" for each right held.
QString rightsText(const Rights &r);
// The user editor's rules: an administrator has every right (import and export too); otherwise
// import and export are off, and the auxiliary tables go only with create and modify.
Rights normalised(Rights r);

// Addresses: four groups of three digits ("192.168.001.007"); "000.000.000.000" and invalid text
// give an empty string. plain() writes one without leading zeros, as the network reads it.
bool validAddress(const QString &text);
QString padded(const QString &text);
QString plain(const QString &text);

// A user name the server takes as a login: 1 to 15 letters, digits, '.', '_' or '-'.
bool validUserName(const QString &name);

// The password verifier the server keeps instead of the password (SCRAM-SHA-256), made here so
// the password itself never travels to the server nor reaches its logs.
QByteArray scramVerifier(const QString &password, const QByteArray &salt = {}, int iterations = 4096);
// A verifier of that form and nothing else (base64 text and its separators), safe to write into the server's SQL.
bool isVerifier(const QString &text);

// What the server's tables are, for the rights the users' roles get on them.
enum class TableClass { Main, Own, Catalogue, Fixed, Control };
TableClass classOf(const QString &table);

// The group roles a user belongs to for its rights; every user is in the first one (read).
QString readRole();
QStringList rolesOf(const Rights &r);

} // namespace ServerAccess
