/*
 * Wraps the file operations needed to replace data files whole. New files are made in a
 * StagingFolder, and moveInto() renames them over the live ones, so a reader finds either the old
 * file or the new one. Failures come back as false, not as exceptions.
 */
#include "base/FileSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace FileSafety {

void restrictToOwner(QFileDevice &file)
{
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void restrictToOwner(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool isRegularFile(const QString &path)
{
    // symlink_status looks at the link itself, so a link to a plain file is refused.
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path.toStdU16String(), ec);
    return !ec && std::filesystem::is_regular_file(status);
}

bool writableTarget(const QString &path)
{
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path.toStdU16String(), ec);
    // The missing case is tested first because looking up a missing path may also set ec.
    return status.type() == std::filesystem::file_type::not_found || (!ec && std::filesystem::is_regular_file(status));
}

bool syncToDisk(QFileDevice &file)
{
    // Empties Qt's own buffer first; fsync sees only what the system has already received.
    if (!file.flush())
        return false;
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    return true;
#endif
}

bool syncFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
    // A rename changes the folder's entries, so the folder itself has to be synced for it to last.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#else
    Q_UNUSED(folder);
    return true;
#endif
}

bool renameOver(const QString &source, const QString &target, QString *error)
{
    std::error_code ec;
    std::filesystem::rename(source.toStdU16String(), target.toStdU16String(), ec);
    if (ec && error)
        *error = QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(ec.message().c_str()));
    return !ec;
}

bool removeTree(const QString &folder)
{
    std::error_code ec;
    std::filesystem::remove_all(folder.toStdU16String(), ec);   // links are removed, not followed
    return !ec;
}

StagingFolder::StagingFolder(const QString &path) : m_path(path)
{
    removeTree(m_path);
    m_ready = QDir().mkpath(m_path);
}

StagingFolder::~StagingFolder()
{
    removeTree(m_path);
}

QString StagingFolder::filePath(const QString &name) const
{
    return QDir(m_path).filePath(name);
}

// Stops at the first failed rename: files already moved stay in place, and the rest remain in
// staging.
bool moveInto(const StagingFolder &staging, const QStringList &names, const QString &folder, QString *error)
{
    const QStringList existing = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        QString live = name;
        for (const QString &e : existing)
            if (e.compare(name, Qt::CaseInsensitive) == 0)
                live = e;
        const QString livePath = QDir(folder).filePath(live);
        // An old journal left beside the new file could be applied to it by the engine and damage
        // it.
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            QFile::remove(livePath + QLatin1String(suffix));
        if (!renameOver(staging.filePath(name), livePath, error))
            return false;
    }
    syncFolder(folder);
    return true;
}

} // namespace FileSafety
