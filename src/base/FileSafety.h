#pragma once

#include <QString>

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
bool syncFile(const QString &path);
bool syncFolder(const QString &folder);

// Renames source over target in one step: a link at target is replaced, never followed.
bool renameOver(const QString &source, const QString &target, QString *error = nullptr);

// Removes a folder and everything in it without following links out of it.
bool removeTree(const QString &folder);

// The system's reason of the last failure ("No space left on device").
QString lastSystemError();

} // namespace FileSafety
