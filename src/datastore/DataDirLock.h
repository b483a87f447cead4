#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Held by whoever has a local data directory open: the main program for its
// session, docvek for one command. Another process is refused; within one
// process the lock is taken again freely (the program's own restore while its
// session holds the directory). The lock of a process that died is taken over.
class DataDirLock
{
public:
    explicit DataDirLock(const QString &dataDir);
    ~DataDirLock();

    // False while another process holds the directory or writes to its database.
    bool tryLock();
    bool isLocked() const;
    void unlock();

    static QString lockFilePath(const QString &dataDir);   // not a "Bd" name: never archived or packed
    static QString busyText(const QString &dataDir);

private:
    QString m_dataDir;
    std::unique_ptr<QLockFile> m_lock;
    bool m_nested = false;
};
