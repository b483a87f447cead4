/*
 * Makes, checks and restores backup archives of a data directory. makeBackup and restore follow
 * the same pattern: they work in a staging folder next to the final place, verify the result
 * there, and move it over the existing files by renames at the very end, so a failure found
 * earlier leaves those files standing. checkArchive comes before a restore and yields the key that
 * restore needs to read the archive. Failures come back as a result value, with a text for the
 * user where the caller asks for one.
 */
#include "datastore/BackupProcedure.h"

#include "base/FileSafety.h"
#include "base/Messages.h"
#include "datastore/DataDirLock.h"
#include "datastore/DataFiles.h"
#include "datastore/Engine.h"
#include "formats/Keys.h"
#include "formats/TBackupFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace BackupProcedure {

// With dated set, 5 March 2026 adds " 2026-03-05"; the padding keeps the names in date order when
// sorted. proposedArchive builds the name again through this function, so a change here hides the
// archives already written.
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

// Recognises the drive letters A: and B: in either case. "a:\copy" gives FloppySize, while
// "Archive" gives 0 because its second character is not a colon.
qint64 volumeSizeFor(const QString &destination)
{
    const QString d = destination.trimmed().toUpper();
    return (d.startsWith(QLatin1Char('A')) || d.startsWith(QLatin1Char('B'))) && d.mid(1, 1) == QLatin1String(":") ? FloppySize : 0;
}

// Describes the age of the last backup in words, or says that there is none when the date is
// invalid.
QString lastBackupText(const QDateTime &last, const QDateTime &now)
{
    if (!last.isValid())
        return QStringLiteral("No backup available");
    // Calendar days are counted, not spans of 24 hours: a backup at 23:50 is "yesterday" twenty
    // minutes later. A date in the future gives a negative number and reads as "today".
    const qint64 days = last.date().daysTo(now.date());
    QString ago;
    // The limits keep the plural right: day 59 is "59 days ago", day 60 is "2 months ago" (60 /
    // 30), day 729 is "24 months ago" and day 730 is "2 years ago" (730 / 365).
    if (days <= 0)
        ago = QStringLiteral("today");
    else if (days == 1)
        ago = QStringLiteral("yesterday");
    else if (days < 60)
        ago = QStringLiteral("%1 days ago").arg(days);
    else if (days < 730)
        ago = QStringLiteral("%1 months ago").arg(days / 30);
    else
        ago = QStringLiteral("%1 years ago").arg(days / 365);
    return QLocale().toString(last, QLocale::ShortFormat) + QStringLiteral("  (%1)").arg(Messages::translated(ago));
}

// Gives the path of the last backup if it is still there under its expected name, otherwise an
// empty string. The value of dated must match the one used when the archive was made, or the name
// will differ.
QString proposedArchive(const QString &backupDir, bool dated, const QDateTime &lastBackup)
{
    if (!lastBackup.isValid() || backupDir.trimmed().isEmpty())
        return {};
    const QString path = QDir(backupDir).absoluteFilePath(fileName(lastBackup.date(), dated));
    return QFileInfo(path).isFile() ? QDir::toNativeSeparators(path) : QString();
}

// Connects the caller's callbacks to the archive, which takes its answer through the go argument.
// The functions are captured by copy, and one that is not set leaves its handler alone.
static void wire(TBackupFile &archive, const Progress &progress, const std::function<bool(int)> &needDisk)
{
    if (progress)
        archive.OnProgress = [progress](const QString &, int percent, bool &go) { go = progress(percent); };
    if (needDisk)
        archive.OnNeedDisk = [needDisk](int volume, bool &go) { go = needDisk(volume); };
}

// Returns false so that a caller can set the text and leave in one statement. A null error is
// allowed and drops the text.
static bool failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Writes the archive to a staging folder, reads it back, and then puts it in place of an earlier
// one. An empty failure text after an unsuccessful Backup is taken to mean that the user
// cancelled.
bool makeBackup(const QString &dataDir, const QString &archivePath, const QByteArray &token, qint64 volumeSize,
                const Progress &progress, std::function<bool(int volume)> needDisk, QString *error)
{
    DataFiles::deleteObsoleteBackups(dataDir);
    const QFileInfo target(archivePath);
    // Being in the target's own directory lets the finished files be moved by rename instead of
    // copied. For x.bck the folder is .x.bck.part.
    const FileSafety::StagingFolder staging(QDir(target.path()).filePath(QLatin1Char('.') + target.fileName() + QStringLiteral(".part")));
    if (!staging.isReady())
        return failWith(error, QStringLiteral("Cannot create %1").arg(staging.path()));
    // The staged file bears its final name, so the names of further volumes follow from it just as
    // they do at the target.
    const QString staged = staging.filePath(target.fileName());

    TBackupFile archive;
    // The title carries the file name and the token; checkArchive later splits it to recognise the
    // archive and decide on access.
    archive.BackupTitle = TBackupFile::makeTitle(target.fileName(), token);
    archive.accessKey = token;
    archive.CompressionLevel = TBackupFile::clMax;
    archive.MaxSize = volumeSize;
    QString failure;
    archive.OnError = [&failure](int, const QString &text) { failure = text; };
    wire(archive, progress, needDisk);
    if (!archive.Backup({QDir(dataDir).filePath(QStringLiteral("BD*.*"))}, staged))
        return failWith(error, failure.isEmpty() ? QStringLiteral("The backup has been cancelled") : failure);

    // Read back: every entry decodes, and together they hold the bytes the header declares.
    TBackupFile reader;
    reader.accessKey = token;
    reader.OnError = [&failure](int, const QString &text) { failure = text; };
    // The volumes just written all lie in the staging folder, so a request for another one means
    // that one is missing and the read back has to fail.
    reader.OnNeedDisk = [](int, bool &go) { go = false; };
    TBackupFile::Header header;
    QList<TBackupFile::Entry> entries;
    qint64 read = 0;
    const bool listed = reader.List(staged, header, entries);
    for (const TBackupFile::Entry &e : entries)
        read += e.size;
    // A listing without errors is not enough, since the sizes must also add up: entries of 600 and
    // 399 bytes under a header of 1000 are refused.
    if (!listed || read != header.totalBytes)
        return failWith(error, QStringLiteral("The archive written does not read back (%1): the data may have changed "
                                              "while it was written")
                                   .arg(listed ? QStringLiteral("%1 of %2 bytes").arg(read).arg(header.totalBytes) : failure));

    // Into place: the later volumes first, the archive itself last, each by one rename.
    int volumes = 1;
    // Counts without gaps from the second volume on: if 2 and 3 exist and 4 does not, volumes ends
    // as 3.
    while (QFileInfo::exists(TBackupFile::volumePath(staged, volumes + 1)))
        ++volumes;
    QString renameError;
    for (int v = volumes; v >= 1; --v) {
        // The first volume is the archive file itself and has no volume path of its own.
        const QString from = v == 1 ? staged : TBackupFile::volumePath(staged, v);
        const QString to = v == 1 ? target.absoluteFilePath() : TBackupFile::volumePath(target.absoluteFilePath(), v);
        if (!FileSafety::renameOver(from, to, &renameError))
            return failWith(error, QStringLiteral("Cannot write %1").arg(renameError));
    }
    // Volumes of an earlier archive of the same name would follow the new one's last.
    for (int v = volumes + 1; QFileInfo::exists(TBackupFile::volumePath(target.absoluteFilePath(), v)); ++v)
        QFile::remove(TBackupFile::volumePath(target.absoluteFilePath(), v));
    // The renames change the directory, so the directory is synchronised as well before success is
    // reported.
    FileSafety::syncFolder(target.path());
    return true;
}

// Decides whether an archive belongs to this program and may be opened. On Ok, key holds the
// archive's token, or is empty when the archive carries none; with every other result it is empty.
Check checkArchive(const QString &archivePath, const QByteArray &currentToken,
                   const std::function<bool(const QByteArray &)> &askPassword, QByteArray &key)
{
    key.clear();
    if (!QFileInfo(archivePath).isFile())
        return Check::Missing;
    TBackupFile archive;
    // Error texts are dropped here because the caller learns the reason from the result, which
    // checkText turns into words.
    archive.OnError = [](int, const QString &) {};
    TBackupFile::Header header;
    if (!archive.ReadHeader(archivePath, header))
        return Check::NotOurs;
    QString name;
    QByteArray token;
    if (!TBackupFile::splitTitle(header.title, name, token))
        return Check::NotOurs;
    // Either of two titles is accepted: the one fileName builds, or the fixed text "Backup
    // Documentos".
    if (!name.contains(QStringLiteral("Backup ") + Keys::productName()) && !name.contains(QLatin1String("Backup Documentos")))
        return Check::NotOurs;
    if (token.isEmpty())
        return Check::Ok;
    // A token equal to the current one passes without a question. For a different one askPassword
    // decides, and without that function access is refused.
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
    // Reached for Ok, which has nothing to tell the user.
    return {};
}

// Decides which entries restore may write. "bdocs.db", "my.opc" and "x_eng.dat" pass in upper or
// lower case; "notes.txt" does not, nor does a bare "bd", which lacks a third character.
bool isDataFileName(const QString &name)
{
    // A separator of either kind would let the name point to another folder.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    if (name.size() > 2 && name.startsWith(QLatin1String("bd"), Qt::CaseInsensitive))
        return true;
    return name.endsWith(QLatin1String(".opc"), Qt::CaseInsensitive) || name.endsWith(QLatin1String("_eng.dat"), Qt::CaseInsensitive);
}

// Extracts to a staging folder, checks the result there, and replaces the data files last. The key
// must be the one checkArchive returned for this archive.
bool restore(const QString &archivePath, const QString &dataDir, const QByteArray &key, const Progress &progress,
             std::function<bool(int volume)> needDisk, QString *error, QStringList *warnings)
{
    if (!QDir().mkpath(dataDir))
        return failWith(error, QStringLiteral("The following directory can not be created: %1").arg(dataDir));
    // Held until the function returns, so the lock covers the extraction and the swap alike.
    DataDirLock lock(dataDir);
    if (!lock.tryLock())
        return failWith(error, DataDirLock::busyText(dataDir));

    // Inside the data directory, so the files can be moved into place without copying.
    const FileSafety::StagingFolder staging(QDir(dataDir).filePath(QStringLiteral(".restore")));
    if (!staging.isReady())
        return failWith(error, QStringLiteral("Cannot create %1").arg(staging.path()));

    TBackupFile archive;
    archive.accessKey = key;
    archive.restoreMode = TBackupFile::rmAll;
    QString failure;
    archive.OnError = [&failure](int, const QString &text) { failure = text; };
    QStringList skipped;
    archive.OnRestoreFile = [&skipped](const QString &file, const QDateTime &, bool &go) {
        // Asked for each file before it is written. Refused names are collected, both for the
        // warnings and because they make the total size incomparable.
        go = isDataFileName(QFileInfo(file).fileName());
        if (!go)
            skipped << QFileInfo(file).fileName();
    };
    wire(archive, progress, needDisk);
    // Read ahead of the extraction because its declared total is needed afterwards. The sizes are
    // compared only when that total is below 2147483647, the largest 32-bit signed value.
    TBackupFile::Header header;
    if (!archive.ReadHeader(archivePath, header))
        return failWith(error, failure.isEmpty() ? TBackupFile::errorText(TBackupFile::InvalidArchive) : failure);
    if (!archive.Restore(archivePath, staging.path()))
        return failWith(error, (failure.isEmpty() ? QStringLiteral("The restore has been cancelled") : failure)
                                   + QStringLiteral("; the data were left as they were"));
    // Added before the size check below, which is left out as soon as one entry has been passed
    // over.
    skipped << archive.unsafeNames();
    if (warnings)
        for (const QString &name : skipped)
            *warnings << QStringLiteral("%1 is not a data file of this program: not restored").arg(name);

    // Every byte the archive declares came out, unless entries were passed over.
    if (skipped.isEmpty() && header.totalBytes < std::numeric_limits<qint32>::max()
        && archive.restoredBytes() != header.totalBytes)
        return failWith(error, QStringLiteral("The archive holds %1 bytes where it declares %2: the data were left as they were")
                                   .arg(archive.restoredBytes())
                                   .arg(header.totalBytes));
    // An archive can extract without error and still lack a database or hold a damaged one, so
    // both are checked while the old data are untouched.
    const QString stagedDatabase = Engine::localDatabaseFile(staging.path());
    if (!QFileInfo::exists(stagedDatabase))
        return failWith(error, QStringLiteral("The archive holds no database of this program: the data were left as they were"));
    const QStringList problems = Engine::checkLocalFile(stagedDatabase);
    if (!problems.isEmpty())
        return failWith(error, QStringLiteral("The database of the archive is damaged (%1): the data were left as they were")
                                   .arg(problems.first()));

    // The swap; a journal left beside the live database would be rolled back into the new one.
    QStringList staged = QDir(staging.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const QString databaseName = QFileInfo(stagedDatabase).fileName();
    // Taken out of the name order first, so that adding it at the end does not list it twice.
    staged.removeAll(databaseName);
    staged << databaseName;   // the database last: up to then the old one stands
    QString renameError;
    if (!FileSafety::moveInto(staging, staged, dataDir, &renameError))
        return failWith(error, QStringLiteral("Cannot write %1").arg(renameError));
    return true;
}

} // namespace BackupProcedure
