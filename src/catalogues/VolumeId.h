#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The identification of a storage medium, read from a mounted path: what names the volume wherever it
// is mounted (its label, or for a network mount its source, with its serial number; else its filesystem
// UUID), and its mount point only when the volume has nothing else to tell it by.
namespace VolumeId {

struct Volume
{
    QString root;        // the mount point, ending in "/"
    QString name;        // label, or the remote source of a network mount; may be empty
    QString serial;      // "XXXX-XXXX", "0000-0000" when it cannot be read
    bool network = false;
    QString uuid;        // the filesystem's UUID as the system writes it; empty when it has none
};

// Two groups of four upper-case hex digits from a filesystem UUID ("0000-0000" for none):
// a FAT/NTFS serial stays as it is; a longer UUID gives its first eight digits.
QString serialOfUuid(const QString &uuid);
// The stored text, at most 40 characters: the name and "-" and the serial ("BACKUP_2026-1A2B-3C4D"); the
// name alone when there is no serial; the UUID when there is no name; the mount point when there is neither.
QString identification(const Volume &v);
// The texts a medium of this volume may hold, the current form first: media identified by earlier
// versions hold the name, or else the mount point, then "-" and the serial ("/media/cd/-0000-0000").
QStringList storedForms(const Volume &v);

// The volume that holds a path, and the mounted volumes a medium can be chosen from.
Volume read(const QString &path);
QList<Volume> mounted();

} // namespace VolumeId
