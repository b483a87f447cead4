#include "datastore/BackupProcedure.h"

#include "datastore/DataFiles.h"
#include "formats/Keys.h"
#include "formats/TBackupFile.h"

#include <QDir>
#include <QFileInfo>

namespace BackupProcedure {

QString fileName(const QDate &day, bool dated)
{
    QString name = QStringLiteral("Backup ") + Keys::productName() + QLatin1Char(' ') + Keys::versionString().left(4);
    if (dated)
        name += QStringLiteral(" %1-%2-%3")
                    .arg(day.year(), 4, 10, QLatin1Char('0'))
                    .arg(day.month(), 2, 10, QLatin1Char('0'))
                    .arg(day.day(), 2, 10, QLatin1Char('0'));
    return name + QStringLiteral(".bck");
}

qint64 volumeSizeFor(const QString &destination)
{
    const QString d = destination.trimmed().toUpper();
    return (d.startsWith(QLatin1Char('A')) || d.startsWith(QLatin1Char('B'))) && d.mid(1, 1) == QLatin1String(":") ? FloppySize : 0;
}

static void wire(TBackupFile &archive, const Progress &progress, const std::function<bool(int)> &needDisk)
{
    if (progress)
        archive.OnProgress = [progress](const QString &, int percent, bool &go) { go = progress(percent); };
    if (needDisk)
        archive.OnNeedDisk = [needDisk](int volume, bool &go) { go = needDisk(volume); };
}

bool makeBackup(const QString &dataDir, const QString &archivePath, const QByteArray &token, qint64 volumeSize,
                const Progress &progress, std::function<bool(int volume)> needDisk)
{
    DataFiles::deleteObsoleteBackups(dataDir);
    TBackupFile archive;
    archive.BackupTitle = TBackupFile::makeTitle(QFileInfo(archivePath).fileName(), token);
    archive.accessKey = token;
    archive.CompressionLevel = TBackupFile::clMax;
    archive.MaxSize = volumeSize;
    wire(archive, progress, needDisk);
    return archive.Backup({QDir(dataDir).filePath(QStringLiteral("BD*.*"))}, archivePath);
}

Check checkArchive(const QString &archivePath, const QByteArray &currentToken,
                   const std::function<bool(const QByteArray &)> &askPassword, QByteArray &key)
{
    key.clear();
    if (!QFileInfo::exists(archivePath))
        return Check::Missing;
    TBackupFile archive;
    archive.OnError = [](int, const QString &) {};
    TBackupFile::Header header;
    if (!archive.ReadHeader(archivePath, header))
        return Check::NotOurs;
    QString name;
    QByteArray token;
    if (!TBackupFile::splitTitle(header.title, name, token))
        return Check::NotOurs;
    if (!name.contains(QStringLiteral("Backup ") + Keys::productName()) && !name.contains(QLatin1String("Backup Documentos")))
        return Check::NotOurs;
    if (token.isEmpty())
        return Check::Ok;
    if (token == currentToken || (askPassword && askPassword(token))) {
        key = token;
        return Check::Ok;
    }
    return Check::AccessRefused;
}

QString checkText(Check check)
{
    switch (check) {
    case Check::Missing: return QStringLiteral("The backup file does no exist");
    case Check::NotOurs: return QStringLiteral("The selected file is not a backup of this program");
    case Check::AccessRefused: return QStringLiteral("Access to the selected backup is not granted");
    case Check::Ok: break;
    }
    return {};
}

bool restore(const QString &archivePath, const QString &dataDir, const QByteArray &key, const Progress &progress,
             std::function<bool(int volume)> needDisk)
{
    TBackupFile archive;
    archive.accessKey = key;
    archive.restoreMode = TBackupFile::rmAll;
    wire(archive, progress, needDisk);
    QDir().mkpath(dataDir);
    return archive.Restore(archivePath, dataDir);
}

} // namespace BackupProcedure
