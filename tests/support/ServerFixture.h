#pragma once

#include <QFile>
#include <QString>

// The folder of a test's own cluster: the cluster runs as the "postgres" system user when the tests
// run as root, and that user must be able to reach its folders inside the temporary one.
inline void openToServer(const QString &folder)
{
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                      | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
}
