#pragma once

#include "datastore/Engine.h"

#include <QDate>
#include <QString>

#include <functional>

// The backup of the office server's data: the program's database and its users' logins (with their
// password verifiers), in the program's archive; and the restore, which builds the database anew
// beside the live one and puts it in its place only when it is whole.
namespace ServerBackup {

// "Backup Admin VEK Documents 3.00 yyyy-mm-dd.bck": the administration program's archives are
// always dated and never protected; the name, enciphered, is the archive's title.
QString fileName(const QDate &day);

// What an archive is to the administration program, read from its title.
enum class Archive { Server, Personal, Protected, NotOurs, Missing };
Archive kindOf(const QString &archivePath);
QString refusalText(Archive kind);   // empty for Server

// superuser: the administration program's connection parameters (socket, port, superuser login).
// volumeSize: 0 for one file, else the size of each volume (a floppy destination). needDisk is asked
// for each further volume; without it the archive's own prompt asks.
bool backup(const ServerParams &superuser, const QString &archivePath, QString *error = nullptr, qint64 volumeSize = 0,
            const std::function<bool(int volume)> &needDisk = {});
// Only an archive of the server (Archive::Server) is restored; its volumes are read in turn.
bool restore(const ServerParams &superuser, const QString &archivePath, const QString &keepUser, QString *error = nullptr,
             const std::function<bool(int volume)> &needDisk = {});

} // namespace ServerBackup
