#include "datastore/DataDirLock.h"

#include "datastore/Engine.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QThread>

namespace {

// The directories this process holds, with the number of locks on each.
QHash<QString, int> &heldHere()
{
    static QHash<QString, int> held;
    return held;
}

QString keyOf(const QString &dataDir)
{
    return QDir(dataDir).absolutePath();
}

} // namespace

DataDirLock::DataDirLock(const QString &dataDir) : m_dataDir(dataDir) {}

DataDirLock::~DataDirLock()
{
    unlock();
}

QString DataDirLock::lockFilePath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("DocumentosVek.lock"));
}

QString DataDirLock::busyText(const QString &dataDir)
{
    return QStringLiteral("The data in %1 are open in another program: close it and try again")
        .arg(QDir::toNativeSeparators(QDir(dataDir).absolutePath()));
}

bool DataDirLock::tryLock()
{
    if (isLocked())
        return true;
    const QString key = keyOf(m_dataDir);
    if (heldHere().value(key) > 0) {
        ++heldHere()[key];
        m_nested = true;
        return true;
    }
    QDir().mkpath(m_dataDir);
    m_lock = std::make_unique<QLockFile>(lockFilePath(m_dataDir));
    m_lock->setStaleLockTime(0);   // only a dead holder's lock is stale, however old
    bool locked = m_lock->tryLock(0);
    if (!locked && m_lock->error() == QLockFile::PermissionError) {
        // A folder this user may not write to (a read-only medium, say): nothing here can change its data.
        m_lock.reset();
        m_nested = true;
        ++heldHere()[key];
        return true;
    }
    qint64 pid = 0;
    QString host, app;
    if (!locked && m_lock->error() == QLockFile::LockFailedError && !m_lock->getLockInfo(&pid, &host, &app)) {
        // A holder killed between creating the lock file and writing its name into it leaves a file
        // that names nobody. A live one names itself at once: a second later, an unnamed file is nobody's.
        const QString path = lockFilePath(m_dataDir);
        const qint64 age = QFileInfo(path).lastModified().msecsTo(QDateTime::currentDateTime());
        if (age >= 0 && age < 1000)
            QThread::msleep(unsigned(1000 - age));
        if (!m_lock->getLockInfo(&pid, &host, &app) && m_lock->removeStaleLockFile())
            locked = m_lock->tryLock(0);
    }
    if (!locked) {
        m_lock.reset();
        return false;
    }
    // Tools that know nothing of the lock file still hold the database's own lock.
    if (Engine::localFileBusy(Engine::localDatabaseFile(m_dataDir))) {
        m_lock->unlock();
        m_lock.reset();
        return false;
    }
    heldHere()[key] = 1;
    return true;
}

bool DataDirLock::isLocked() const
{
    return m_nested || (m_lock && m_lock->isLocked());
}

void DataDirLock::unlock()
{
    if (!isLocked())
        return;
    const QString key = keyOf(m_dataDir);
    if (--heldHere()[key] <= 0)
        heldHere().remove(key);
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    m_nested = false;
}
