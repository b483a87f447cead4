/*
 * Derives one name from the key and the USER variable and uses it for both the lock file and the
 * local socket, so a later copy finds the first by building the same name. The object that made
 * the claim has to live as long as the program, because destroying it releases the lock and closes
 * the socket.
 */
#include "ui/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

SingleInstance::SingleInstance(const QString &key, QObject *parent) : QObject(parent)
{
    QString user = qEnvironmentVariable("USER");
    m_key = key + QLatin1Char('-') + (user.isEmpty() ? QStringLiteral("user") : user);
    m_key.replace(QLatin1Char(' '), QLatin1Char('_'));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    m_lock = std::make_unique<QLockFile>(QDir(dir).filePath(m_key + QStringLiteral(".lock")));
    // Zero turns off expiry by age, so a copy that has run for hours still counts as the holder.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(100)) {
        QLocalSocket socket;
        socket.connectToServer(m_key);
        if (socket.waitForConnected(2000)) {
            socket.write("activate\n");
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
        }
        return false;
    }
    QLocalServer::removeServer(m_key);   // left behind by a copy that crashed
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(m_key);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->readAll().startsWith("activate"))
                    emit activationRequested();
                s->deleteLater();
            });
        }
    });
    return true;
}
