#pragma once

#include <QString>
#include <QStringList>

class QFileDevice;

// Files the programs write hold the user's data: they are private to the user,
// never written through a link or a device, and replaced whole by a rename.
namespace FileSafety {

// rw------- on the file (a no-op where the file system has no such modes).
void restrictToOwner(QFileDevice &file);
void restrictToOwner(const QString &path);

// A plain file: not a link, a folder, a device, a pipe or a socket.
bool isRegularFile(const QString &path);
// A path that may be written: missing, or a plain file.
bool writableTarget(const QString &path);

// Flushes what was written to the disk itself.
bool syncToDisk(QFileDevice &file);
bool syncFolder(const QString &folder);

// Renames source over target in one step: a link at target is replaced, never followed.
bool renameOver(const QString &source, const QString &target, QString *error = nullptr);

// Removes a folder and everything in it without following links out of it.
bool removeTree(const QString &folder);

// A folder where new files are made whole before they take their place: emptied of what a killed
// run left when it is made, removed with everything still in it when it goes.
class StagingFolder
{
public:
    explicit StagingFolder(const QString &path);
    ~StagingFolder();
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    bool isReady() const { return m_ready; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const;

private:
    QString m_path;
    bool m_ready = false;
};

// Moves the named files of a staging folder into folder, in the order given, each by one rename onto
// the file of the same name in any letter case when there is one. The journals a database engine
// keeps beside a replaced file (-journal, -wal, -shm) belong to that file: they go first.
bool moveInto(const StagingFolder &staging, const QStringList &names, const QString &folder, QString *error);

} // namespace FileSafety
