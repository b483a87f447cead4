#include "base/FileSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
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
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path.toStdU16String(), ec);
    return !ec && std::filesystem::is_regular_file(status);
}

bool writableTarget(const QString &path)
{
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path.toStdU16String(), ec);
    return status.type() == std::filesystem::file_type::not_found || (!ec && std::filesystem::is_regular_file(status));
}

bool syncToDisk(QFileDevice &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    return true;
#endif
}

bool syncFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && syncToDisk(f);
}

bool syncFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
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

QString lastSystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace FileSafety
