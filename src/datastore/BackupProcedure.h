#pragma once

#include <QByteArray>
#include <QDate>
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

using Progress = std::function<bool(int percent)>;   // false stops the run

// Writes "BD*.*" of dataDir into destDir. The token, when given, protects the archive.
bool makeBackup(const QString &dataDir, const QString &archivePath, const QByteArray &token, qint64 volumeSize,
                const Progress &progress = {}, std::function<bool(int volume)> needDisk = {});

enum class Check { Ok, Missing, NotOurs, AccessRefused };
// The title and access checks of a restore. askPassword gets the archive's token
// and says whether the user proved it; on Ok, key is what the archive needs.
Check checkArchive(const QString &archivePath, const QByteArray &currentToken,
                   const std::function<bool(const QByteArray &token)> &askPassword, QByteArray &key);
QString checkText(Check check);

bool restore(const QString &archivePath, const QString &dataDir, const QByteArray &key, const Progress &progress = {},
             std::function<bool(int volume)> needDisk = {});

} // namespace BackupProcedure
