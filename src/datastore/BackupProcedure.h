#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

// Backing up the local data directory and restoring an archive over it, as
// the dialogs and docvek do it; questions go to the caller.
namespace BackupProcedure {

constexpr qint64 FloppySize = 1440000;

// "Backup " + product + " " + version + (dated: " yyyy-mm-dd") + ".bck"
QString fileName(const QDate &day, bool dated);
// Volumes for a floppy destination (drive A: or B:), else one volume.
qint64 volumeSizeFor(const QString &destination);

// "dd/mm/yyyy hh:mm  (3 days ago)" for the dialogs' last-backup label; "No backup available" without one.
QString lastBackupText(const QDateTime &last, const QDateTime &now);
// The archive the last backup would have written into backupDir, when it is there; else empty.
QString proposedArchive(const QString &backupDir, bool dated, const QDateTime &lastBackup);

using Progress = std::function<bool(int percent)>;   // false stops the run

// Writes "BD*.*" of dataDir into destDir. The token, when given, protects the archive.
// The archive is written beside its place under a temporary name, read back whole, and
// only then takes the place of an archive of the same name.
bool makeBackup(const QString &dataDir, const QString &archivePath, const QByteArray &token, qint64 volumeSize,
                const Progress &progress = {}, std::function<bool(int volume)> needDisk = {}, QString *error = nullptr);

enum class Check { Ok, Missing, NotOurs, AccessRefused };
// The title and access checks of a restore. askPassword gets the archive's token
// and says whether the user proved it; on Ok, key is what the archive needs.
Check checkArchive(const QString &archivePath, const QByteArray &currentToken,
                   const std::function<bool(const QByteArray &token)> &askPassword, QByteArray &key);
QString checkText(Check check);

// The names an archive may restore into a data directory: the data files ("Bd…"),
// the options and the translation files.
bool isDataFileName(const QString &name);

// Restores into a staging folder inside dataDir, checks what came out (every byte the
// archive declares, the database present and sound), then renames the files over the
// live ones: the directory holds the old data or the new, whole, at every moment.
// Refused while another process has the data open. Entries with other names are passed
// over and named in warnings.
bool restore(const QString &archivePath, const QString &dataDir, const QByteArray &key, const Progress &progress = {},
             std::function<bool(int volume)> needDisk = {}, QString *error = nullptr, QStringList *warnings = nullptr);

} // namespace BackupProcedure
