#pragma once

#include <QList>
#include <QString>

// The identification of a storage medium: the volume's name (its label, or
// for a network mount its source) and serial number, read from a mounted path.
namespace VolumeId {

struct Volume
{
    QString root;        // the mount point, ending in "/"
    QString name;        // label, or the remote source of a network mount; may be empty
    QString serial;      // "XXXX-XXXX", "0000-0000" when it cannot be read
    bool network = false;
};

// Two groups of four upper-case hex digits from a filesystem UUID ("0000-0000" for none):
// a FAT/NTFS serial stays as it is; a longer UUID gives its first eight digits.
QString serialOfUuid(const QString &uuid);
// The stored text: the name, or the root when there is no name, then "-" and the serial.
QString identification(const Volume &v);

// The volume that holds a path, and the mounted volumes a medium can be chosen from.
Volume read(const QString &path);
QList<Volume> mounted();

} // namespace VolumeId
