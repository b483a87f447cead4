#pragma once

#include "datastore/Engine.h"

#include <QString>

// The backup of the office server's data: the program's database and its users' logins (with their
// password verifiers), in the program's archive; and the restore, which builds the database anew
// beside the live one and puts it in its place only when it is whole.
namespace ServerBackup {

// superuser: the administration program's connection parameters (socket, port, superuser login).
bool backup(const ServerParams &superuser, const QString &archivePath, QString *error = nullptr);
bool restore(const ServerParams &superuser, const QString &archivePath, const QString &keepUser, QString *error = nullptr);

} // namespace ServerBackup
