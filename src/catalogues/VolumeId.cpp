/*
 * Describes mounted volumes and derives from each a short text that identifies the medium. read
 * and mounted both go through fromStorage, which fills the whole Volume; identification then picks
 * the best name among its fields, and storedForms adds the older form for comparing.
 */
#include "catalogues/VolumeId.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

namespace VolumeId {

namespace {
bool isNetworkType(const QByteArray &type)
{
    static const QList<QByteArray> kinds = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p", "afs", "ncpfs"};
    return kinds.contains(type);
}

// The UUID of a block device, from the links the system keeps under /dev/disk/by-uuid.
QString uuidOfDevice(const QByteArray &device)
{
    // Both sides are compared as canonical paths, because the device name may itself be a link. A
    // device that does not resolve ends the search here, or its empty path would match a broken
    // link.
    const QString target = QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath();
    if (target.isEmpty())
        return {};
    QDir byUuid(QStringLiteral("/dev/disk/by-uuid"));
    for (const QFileInfo &link : byUuid.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (link.canonicalFilePath() == target)
            return link.fileName();
    return {};
}

Volume fromStorage(const QStorageInfo &s)
{
    Volume v;
    v.root = s.rootPath();
    if (!v.root.endsWith(QLatin1Char('/')))
        v.root += QLatin1Char('/');
    v.network = isNetworkType(s.fileSystemType());
    // Reading an empty drive shows no error: a volume that is not ready simply has no name.
    if (s.isValid() && s.isReady())
        v.name = v.network ? QString::fromLocal8Bit(s.device()) : s.name();
    // A network mount keeps an empty UUID, from which serialOfUuid makes "0000-0000".
    if (!v.network)
        v.uuid = uuidOfDevice(s.device());
    v.serial = serialOfUuid(v.uuid);
    return v;
}
} // namespace

QString serialOfUuid(const QString &uuid)
{
    QString hex = uuid;
    hex.remove(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]")));
    if (hex.isEmpty())
        return QStringLiteral("0000-0000");
    // Short values are filled with zeros on the left: "3f2a" gives "0000-3F2A".
    hex = hex.left(8).toUpper().rightJustified(8, QLatin1Char('0'));
    return hex.left(4) + QLatin1Char('-') + hex.mid(4);
}

namespace {
const QString noSerial = QStringLiteral("0000-0000");
const int stored = 40;   // the width of the medium's identification

QString earlierForm(const Volume &v)
{
    return ((v.name.isEmpty() ? v.root : v.name) + QLatin1Char('-') + (v.serial.isEmpty() ? noSerial : v.serial)).left(stored);
}
} // namespace

QString identification(const Volume &v)
{
    // The placeholder "0000-0000" counts as having no serial.
    const bool serial = !v.serial.isEmpty() && v.serial != noSerial;
    QString text;
    if (!v.name.isEmpty())
        text = serial ? v.name + QLatin1Char('-') + v.serial : v.name;
    else if (!v.uuid.isEmpty())
        text = v.uuid;
    else if (serial)
        text = v.serial;
    else {
        // Nothing but where it is mounted: the folder, as the system writes it.
        text = v.root;
        // The root folder "/" keeps its only character.
        if (text.size() > 1 && text.endsWith(QLatin1Char('/')))
            text.chop(1);
    }
    return text.left(stored);
}

QStringList storedForms(const Volume &v)
{
    QStringList forms{identification(v)};
    const QString earlier = earlierForm(v);
    // A volume named "CD" without a serial gives "CD" and "CD-0000-0000"; with a serial both forms
    // are equal and one is kept.
    if (earlier.compare(forms.first(), Qt::CaseInsensitive) != 0)
        forms << earlier;
    return forms;
}

Volume read(const QString &path)
{
    return fromStorage(QStorageInfo(path));
}

QList<Volume> mounted()
{
    QList<Volume> out;
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes()) {
        // Pseudo filesystems hold no media.
        const QByteArray device = s.device();
        // Network sources such as "host:/share" do not begin with "/", so they are let in by their
        // type.
        if (!device.startsWith('/') && !isNetworkType(s.fileSystemType()))
            continue;
        out << fromStorage(s);
    }
    return out;
}

} // namespace VolumeId
