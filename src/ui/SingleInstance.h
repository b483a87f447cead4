#pragma once

#include <QLockFile>
#include <QObject>

#include <memory>

class QLocalServer;

// One running copy per user: the first holds a lock file and listens on a
// local socket; a later copy asks it to come to the front and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True for the first copy; a later copy has sent the activation when it returns false.
    bool claim();

signals:
    void activationRequested();

private:
    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
