/*
 * Packs files into an archive of deflated, optionally enciphered chunks that can run over several
 * volumes, and lists or restores such archives. Backup writes a header and then one entry per
 * file: name length, name, date and a section of chunks closed by a zero length; a zero name
 * length closes the archive. Reader walks the same layout for ReadHeader, List and Restore, which
 * differ mainly in the sink they give section: it takes the decoded bytes, and without one the
 * data is passed over. Failures go through raise, which records the error and tells the user,
 * while the write helpers throw WriteFailed for Backup to catch.
 */
#include "formats/TBackupFile.h"

#include "formats/Cipher.h"
#include "formats/Keys.h"
#include "formats/Lzrw1kh.h"
#include "base/FileSafety.h"
#include "base/Messages.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <zlib.h>

namespace {

// The length is given because the marks end in a NUL byte, at which the plain constructor would
// stop. Backup writes EC2 sections only; ECS sections, with another compression and layout, are
// just read.
const QByteArray MarkEc2("EC2\0", 4);
const QByteArray MarkEcs("ECS\0", 4);
// Stands where an entry's name would and is followed by the volume number in three digits: the
// file before it goes on in that volume.
const QByteArray NextDisk("NEXT:DISK");
// The name of the entry that holds the list of file ids; it is not a file to restore.
const QByteArray FileList("FILE:LIST");

// Carries no data: the catch in Backup takes the reason from the output file, so the nested
// lambdas need no check after each write.
struct WriteFailed {};

// Numbers in the archive are 32-bit little-endian, whatever the machine; getInt is the
// counterpart.
void putInt(QFile &f, qint32 v)
{
    const qint32 le = qToLittleEndian(v);
    if (f.write(reinterpret_cast<const char *>(&le), 4) != 4)
        throw WriteFailed{};
}

void putBytes(QFile &f, const char *b, qint64 size)
{
    if (f.write(b, size) != size)
        throw WriteFailed{};
}

void putBytes(QFile &f, const QByteArray &b)
{
    putBytes(f, b.constData(), b.size());
}

// One deflate stream for every chunk of an archive, reset between chunks: a stream made and
// freed per chunk costs more than the compression itself.
class ChunkDeflater
{
public:
    explicit ChunkDeflater(int level) { m_ready = deflateInit2(&m_z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~ChunkDeflater()
    {
        if (m_ready)
            deflateEnd(&m_z);
    }
    // A copy would share zlib's internal state, and both destructors would free it.
    ChunkDeflater(const ChunkDeflater &) = delete;
    ChunkDeflater &operator=(const ChunkDeflater &) = delete;

    // The chunk compressed into out; out empty when it would not be smaller (stored raw).
    bool pack(const char *data, int size, QByteArray &out)
    {
        // False means that the stream itself is unusable, not that the data would not shrink.
        if (!m_ready || deflateReset(&m_z) != Z_OK)
            return false;
        // The room is a full chunk whatever size is, so data is stored raw when its deflated form
        // does not fit in ChunkSize bytes. A short last chunk stays deflated even if it grew by a
        // few bytes.
        out.resize(TBackupFile::ChunkSize);
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_z.avail_in = uInt(size);
        m_z.next_out = reinterpret_cast<Bytef *>(out.data());
        m_z.avail_out = uInt(out.size());
        const int rc = deflate(&m_z, Z_FINISH);
        out.resize(int(m_z.total_out));
        if (rc != Z_STREAM_END)
            out.resize(0);   // did not fit: stored raw
        return true;
    }

private:
    z_stream m_z{};
    bool m_ready = false;
};

// The reading side's counterpart: one inflate stream for the chunks of an archive.
class ChunkInflater
{
public:
    ChunkInflater() = default;
    ~ChunkInflater()
    {
        if (m_ready)
            inflateEnd(&m_z);
    }
    ChunkInflater(const ChunkInflater &) = delete;
    ChunkInflater &operator=(const ChunkInflater &) = delete;

    // One chunk, which must decode whole into at most a chunk's size.
    bool unpack(const QByteArray &in, QByteArray &out)
    {
        // The stream is made at the first chunk, so walking an archive without decoding does not
        // set one up; later chunks reset it.
        if (!m_ready)
            m_ready = inflateInit(&m_z) == Z_OK;
        else if (inflateReset(&m_z) != Z_OK)
            return false;
        if (!m_ready)
            return false;
        // Caps the output at one chunk. Data that would expand further, or that breaks off early,
        // does not reach Z_STREAM_END and is refused.
        out.resize(TBackupFile::ChunkSize);
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        m_z.avail_in = uInt(in.size());
        m_z.next_out = reinterpret_cast<Bytef *>(out.data());
        m_z.avail_out = uInt(out.size());
        const int rc = inflate(&m_z, Z_FINISH);
        out.resize(int(m_z.total_out));
        return rc == Z_STREAM_END;
    }

private:
    z_stream m_z{};
    bool m_ready = false;
};

} // namespace

QString TBackupFile::errorText(int number)
{
    switch (number) {
    case CannotReadFile: return QStringLiteral("Cannot read file");
    case OverwriteFailed: return QStringLiteral("Overwriting file failed");
    case CannotReadArchive: return QStringLiteral("Cannot read archive");
    case CannotWriteArchive: return QStringLiteral("Cannot write to archive");
    case InvalidArchive: return QStringLiteral("Invalid archive type");
    case CompressionError: return QStringLiteral("Compression error");
    case CannotCreateIdFile: return QStringLiteral("Cannot create temporary file to save the file IDs");
    case CannotWriteFile: return QStringLiteral("Cannot write file");
    default: return {};
    }
}

// Number and detail are recorded before anything else, so lastErrorText can give them even when
// the message is held back. A later raise replaces the earlier error.
void TBackupFile::raise(int number, const QString &detail)
{
    m_error = number;
    m_detail = detail;
    // A wrong key shows up as damaged chunks: that is a failed restore, not a compression fault.
    if (number == CompressionError && !accessKey.isEmpty())
        return;
    if (OnError)
        OnError(number, lastErrorText());
    else
        Messages::Avisar(QStringLiteral("Error"), lastErrorText(), Messages::Error);
}

QString TBackupFile::lastErrorText() const
{
    const QString text = errorText(m_error);
    return m_detail.isEmpty() ? text : text + QStringLiteral(": ") + m_detail;
}

// Returns false when the progress handler clears go, and the caller then stops. The percentage is
// capped because done also counts the id list, which is not part of total; a total of 0, as List
// passes, shows as 100.
bool TBackupFile::report(const QString &file, qint64 done, qint64 total)
{
    bool go = true;
    if (OnProgress)
        OnProgress(file, total > 0 ? int(std::min<qint64>(100, done * 100 / total)) : 100, go);
    // Keeps the windows responding during a long run; it also means that other event handlers can
    // run between two chunks.
    QCoreApplication::processEvents();
    return go;
}

// The volume number replaces the last extension, in the archive's own folder: volume 2 of
// "datos.bck" is "datos.002". The first volume keeps the archive's name.
QString TBackupFile::volumePath(const QString &archivePath, int volume)
{
    const QFileInfo fi(archivePath);
    const QString ext = QStringLiteral("%1").arg(volume, 3, 10, QLatin1Char('0'));
    return QDir(fi.path()).filePath(fi.completeBaseName() + QLatin1Char('.') + ext);
}

// Packs the date into the high 16 bits (years since 1980, month, day) and the time into the low 16
// (hour, minute, seconds halved). 2 January 2000 at 03:04:06 has the halves 10274 and 6275,
// together 673323139. An odd second is lost.
quint32 TBackupFile::toDosDateTime(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // The format cannot hold earlier years, so they become 1 January 1980 at 00:00.
    if (d.year() < 1980)
        return (1 << 5 | 1) << 16;
    const quint32 date = quint32((d.year() - 1980) << 9 | d.month() << 5 | d.day());
    const quint32 time = quint32(t.hour() << 11 | t.minute() << 5 | t.second() / 2);
    return date << 16 | time;
}

QDateTime TBackupFile::fromDosDateTime(quint32 v)
{
    const int date = int(v >> 16);
    const int time = int(v & 0xffff);
    return QDateTime(QDate(1980 + (date >> 9), (date >> 5) & 0x0f, date & 0x1f),
                     QTime(time >> 11, (time >> 5) & 0x3f, (time & 0x1f) * 2));
}

// Only the name is enciphered; the token follows as it is, and splitTitle relies on that.
QByteArray TBackupFile::makeTitle(const QString &fileName, const QByteArray &token)
{
    return Cipher::Encripta(fileName.toLatin1(), Keys::programKey()) + token;
}

// Deciphers the whole title to find the first ".bck", in any case, which ends the name. The token
// is then cut from the title as stored, since deciphering has changed it in plain. Using one
// position for both needs a cipher that keeps each byte in its place.
bool TBackupFile::splitTitle(const QByteArray &title, QString &fileName, QByteArray &token)
{
    const QByteArray plain = Cipher::Desencripta(title, Keys::programKey());
    const int at = int(plain.toLower().indexOf(".bck"));
    if (at < 0)
        return false;
    fileName = QString::fromLatin1(plain.left(at + 4));
    token = title.mid(at + 4);
    return true;
}

// Lists the files, writes the head, then the entries, and returns false at the first failure. A
// stop asked for by the progress or disk handler also returns false, but sets no error. What was
// written up to then stays on disk.
bool TBackupFile::Backup(const QStringList &masks, const QString &archivePath)
{
    m_error = NoError;
    const QString archiveAbs = QFileInfo(archivePath).absoluteFilePath().toLower();
    // 1. The file list.
    QStringList files;
    qint64 total = 0;
    for (const QString &item : masks) {
        QString mask = item.trimmed();
        const bool recurse = mask.endsWith(QLatin1String(" /s"), Qt::CaseInsensitive);
        if (recurse)
            mask = mask.left(mask.size() - 3).trimmed();
        const QFileInfo fi(mask);
        QDirIterator it(fi.absolutePath(), {fi.fileName()}, QDir::Files | QDir::Hidden,
                        recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        QStringList found;
        while (it.hasNext())
            found << it.next();
        // Directory order depends on the file system; sorting gives each mask's files a fixed
        // order in the archive.
        found.sort();
        for (const QString &f : found) {
            const QString abs = QFileInfo(f).absoluteFilePath();
            // Leaves out the archive itself, which may lie in a folder being backed up, and files
            // that an earlier mask already found.
            if (abs.toLower() == archiveAbs || files.contains(abs))
                continue;
            files << abs;
            total += QFileInfo(abs).size();
        }
    }

    // 2. The head of the first volume.
    QFile out(archivePath);
    // Holds out by reference, so the message names the volume that is open when the write fails,
    // not the first one.
    const auto writeFailure = [&out] { return out.fileName() + QStringLiteral(": ") + out.errorString(); };
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        raise(CannotWriteArchive, writeFailure());
        return false;
    }
    FileSafety::restrictToOwner(out);
    int volume = 1;
    qint64 done = 0;
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    QByteArray packed;
    ChunkDeflater deflater(CompressionLevel);
    try {
        putInt(out, qint32(BackupTitle.size()));
        putBytes(out, BackupTitle);
        // The field is a signed 32-bit number, so larger totals are stored as 2147483647, which
        // Restore takes as "not known".
        putInt(out, qint32(std::min<qint64>(total, std::numeric_limits<qint32>::max())));
        // The id list counts as an entry. Files that vanish before their turn are still counted;
        // the readers here go by the closing zero and not by this number.
        putInt(out, qint32(files.size() + (SaveFileID ? 1 : 0)));

        // Writes one section for as much of the file as the volume takes. It returns true both
        // when the file is done and when the volume is full; left tells writeEntry which.
        auto writeSection = [&](QIODevice &in, const QString &file, qint64 &left) {
            putBytes(out, MarkEc2);
            // A MaxSize of 0 means no limit. The margin leaves room for one more raw chunk with
            // its 4-byte length and for what closes a volume: the section's zero (4 bytes) and the
            // continuation record (4 + 12).
            while (left > 0 && (MaxSize == 0 || out.pos() < MaxSize - (ChunkSize + 100))) {
                const qint64 n = in.read(chunk.data(), std::min<qint64>(ChunkSize, left));
                // left was fixed when the entry began, so reaching the end early means that the
                // file has shrunk or cannot be read. Bytes added to it since then are not
                // archived.
                if (n <= 0) {
                    raise(CannotReadFile, file);
                    return false;
                }
                left -= n;
                if (!deflater.pack(chunk.constData(), int(n), packed)) {
                    raise(CompressionError);
                    return false;
                }
                // Enciphered where it lies: both buffers are written over by the next chunk.
                const bool stored = packed.isEmpty();
                char *bytes = stored ? chunk.data() : packed.data();
                const int size = stored ? int(n) : int(packed.size());
                // Enciphering comes after compression because enciphered bytes hardly compress;
                // section undoes the two in reverse order.
                if (!accessKey.isEmpty())
                    Cipher::encipherInPlace(bytes, size, accessKey);
                // The sign of the length tells the reader how to take the chunk: 500 means 500
                // deflated bytes, -500 means 500 raw ones.
                putInt(out, stored ? -size : size);
                putBytes(out, bytes, size);
                done += n;
                if (!report(file, done, total))
                    return false;
            }
            putInt(out, 0);
            return true;
        };

        auto writeEntry = [&](const QString &name, quint32 date, QIODevice &in, qint64 size) {
            const QByteArray n = name.trimmed().toLatin1();
            putInt(out, qint32(n.size()));
            putBytes(out, n);
            putInt(out, qint32(date));
            // An empty file still gets a section, with just the mark and the closing zero.
            qint64 left = size;
            for (;;) {
                if (!writeSection(in, name, left))
                    return false;
                if (left == 0)
                    return true;
                // The volume is full: continue the same file on the next one.
                ++volume;
                // For the second volume this is "NEXT:DISK002". It comes after the section's
                // closing zero, where a reader expects the next name length.
                const QByteArray next = NextDisk + QByteArray::number(volume).rightJustified(3, '0');
                putInt(out, qint32(next.size()));
                putBytes(out, next);
                // Closed before asking, so the disk can be changed while the question is open.
                out.close();
                bool go = true;
                if (OnNeedDisk)
                    OnNeedDisk(volume, go);
                else
                    go = Messages::Preguntar(QStringLiteral("Backup"),
                                             QStringLiteral("Please insert disk %1 and click OK to continue.").arg(volume), false,
                                             Messages::AcceptCancel, Messages::Information);
                if (!go)
                    return false;
                // Derived from the archive's path each time, not from the previous volume's name.
                // The new volume has no header; it begins directly with the next section of the
                // same file.
                out.setFileName(volumePath(archivePath, volume));
                if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    raise(CannotWriteArchive, writeFailure());
                    return false;
                }
                FileSafety::restrictToOwner(out);
            }
        };

        // The id list has to be the first entry, because ReadHeader looks for it there only.
        if (SaveFileID) {
            QByteArray ids;
            for (const QString &f : files) {
                const QFileInfo fi(f);
                // One line per file: lower-cased path, tab, packed date as a decimal number, "="
                // and size.
                ids += f.toLower().toLatin1() + '\t' + QByteArray::number(toDosDateTime(fi.lastModified())) + '='
                       + QByteArray::number(fi.size()) + "\r\n";
            }
            QBuffer buffer(&ids);
            buffer.open(QIODevice::ReadOnly);
            if (!writeEntry(QString::fromLatin1(FileList), toDosDateTime(QDateTime::currentDateTime()), buffer, ids.size()))
                return false;
        }
        // 3. Every file that still exists.
        for (const QString &f : files) {
            QFile in(f);
            // A file deleted since the list was made is left out without an error, while one that
            // exists but cannot be opened ends the backup.
            if (!in.exists())
                continue;
            if (!in.open(QIODevice::ReadOnly)) {
                raise(CannotReadFile, f + QStringLiteral(": ") + in.errorString());
                return false;
            }
            if (!writeEntry(f.toLower(), toDosDateTime(QFileInfo(f).lastModified()), in, in.size()))
                return false;
        }
        putInt(out, 0);
        // Some write errors show up only when the data is flushed, so the backup does not count as
        // done before this succeeds.
        if (!FileSafety::syncToDisk(out)) {
            raise(CannotWriteArchive, writeFailure());
            return false;
        }
    } catch (const WriteFailed &) {
        raise(CannotWriteArchive, writeFailure());
        return false;
    }
    return m_error == NoError;
}

// Reads one archive across its volumes.
class TBackupFile::Reader
{
public:
    // m_path keeps the first volume's path, from which the names of the later ones are built,
    // while m_file moves from volume to volume.
    Reader(TBackupFile &owner, const QString &path) : m_owner(owner), m_path(path), m_file(path) {}

    bool open() { return m_file.open(QIODevice::ReadOnly); }
    QFile &file() { return m_file; }

    bool getInt(qint32 &v)
    {
        char b[4];
        if (m_file.read(b, 4) != 4)
            return false;
        v = qFromLittleEndian<qint32>(b);
        return true;
    }

    bool getBytes(qint32 n, QByteArray &b)
    {
        // The length comes from the file, so it is checked against what is left of this volume
        // before the buffer grows; a damaged value does not ask for gigabytes.
        if (n < 0 || n > m_file.size() - m_file.pos())
            return false;
        b.resize(n);   // the caller's buffer keeps its room from one chunk to the next
        return m_file.read(b.data(), n) == n;
    }

    bool readHeader(Header &h)
    {
        // The order must match what Backup writes: title length, title, total bytes, number of
        // entries.
        qint32 n;
        return getInt(n) && getBytes(n, h.title) && getInt(h.totalBytes) && getInt(h.fileCount);
    }

    // Decodes (sink set) or skips (no sink) one data section. False with the owner's error set.
    bool section(const std::function<bool(const QByteArray &)> &sink, qint64 &written, qint64 total, const QString &name)
    {
        QByteArray mark;
        if (!getBytes(4, mark)) {
            m_owner.raise(InvalidArchive);
            return false;
        }
        QByteArray raw;
        QByteArray plain;
        // An ECS section gives its length up front, and that length includes the 4-byte size
        // before each chunk. With left at 100, a chunk of 60 leaves 36. The access key is not used
        // here.
        if (mark == MarkEcs) {
            qint32 left;
            if (!getInt(left) || left < 0) {
                m_owner.raise(InvalidArchive);
                return false;
            }
            while (left > 0) {
                qint32 m;
                if (!getInt(m) || m <= 0 || m > left - 4 || !getBytes(m, raw)) {
                    m_owner.raise(InvalidArchive);
                    return false;
                }
                left -= m + 4;
                // The chunk has already been read, so skipping it only saves the decoding.
                if (!sink)
                    continue;
                if (!Lzrw1kh::decompress(raw.constData(), raw.size(), plain)) {
                    m_owner.raise(CompressionError);
                    return false;
                }
                if (!sink(plain))
                    return false;
                written += plain.size();
                if (!m_owner.report(name, written, total))
                    return false;
            }
            return true;
        }
        if (mark != MarkEc2) {
            m_owner.raise(InvalidArchive);
            return false;
        }
        for (;;) {
            qint32 length;
            if (!getInt(length)) {
                m_owner.raise(InvalidArchive);
                return false;
            }
            if (length == 0)
                return true;
            // The smallest 32-bit value has no positive counterpart, so negating it below would
            // overflow.
            if (length == std::numeric_limits<qint32>::min()) {
                m_owner.raise(InvalidArchive);
                return false;
            }
            const qint32 n = length < 0 ? -length : length;
            if (!sink) {
                // seek can succeed beyond the end of a file, so the remaining size is tested
                // first.
                if (n > m_file.size() - m_file.pos() || !m_file.seek(m_file.pos() + n)) {
                    m_owner.raise(InvalidArchive);
                    return false;
                }
                continue;
            }
            // Backup stores at most ChunkSize raw bytes per chunk, so a larger raw length is
            // damage. Deflated chunks are bounded by the file's size here and by unpack on their
            // output.
            if ((length < 0 && n > ChunkSize) || !getBytes(n, raw)) {
                m_owner.raise(InvalidArchive);
                return false;
            }
            if (!m_owner.accessKey.isEmpty())
                Cipher::decipherInPlace(raw.data(), raw.size(), m_owner.accessKey);
            if (length > 0 && !m_inflater.unpack(raw, plain)) {
                m_owner.raise(CompressionError);
                return false;
            }
            const QByteArray &bytes = length > 0 ? plain : raw;   // a stored chunk as it was read
            if (!sink(bytes))
                return false;
            // Counted after the sink has taken the bytes, and added to the caller's value, so
            // Restore can keep one running total over all its sections.
            written += bytes.size();
            if (!m_owner.report(name, written, total))
                return false;
        }
    }

    // Opens the volume a continuation record names, asking for it until it is there.
    // Volumes follow one another: a record naming any other than the next one is damage.
    bool nextVolume(const QByteArray &record)
    {
        // Text that is not a number gives 0 and fails the test below, as does a volume out of
        // order.
        const int volume = record.mid(NextDisk.size()).toInt();
        if (volume != m_volume + 1 || volume > MaxVolumes) {
            m_owner.raise(InvalidArchive, QStringLiteral("volume %1 follows volume %2").arg(volume).arg(m_volume));
            return false;
        }
        m_volume = volume;
        m_file.close();
        const QString path = volumePath(m_path, volume);
        // Asks again as long as the file is not there, also after the user has confirmed; only a
        // refusal ends the loop.
        while (!QFileInfo::exists(path)) {
            bool go = true;
            if (m_owner.OnNeedDisk)
                m_owner.OnNeedDisk(volume, go);
            else
                go = Messages::Preguntar(QStringLiteral("Restore"),
                                         QStringLiteral("Please insert disk %1 and click OK to continue.").arg(volume), false,
                                         Messages::AcceptCancel, Messages::Information);
            if (!go) {
                m_owner.raise(CannotReadArchive, QStringLiteral("volume %1 is missing: %2").arg(volume).arg(path));
                return false;
            }
        }
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly)) {
            m_owner.raise(CannotReadArchive, path + QStringLiteral(": ") + m_file.errorString());
            return false;
        }
        return true;
    }

private:
    TBackupFile &m_owner;
    QString m_path;
    QFile m_file;
    int m_volume = 1;
    ChunkInflater m_inflater;
};

bool TBackupFile::ReadHeader(const QString &archivePath, Header &header)
{
    m_error = NoError;
    Reader r(*this, archivePath);
    if (!r.open() || !r.readHeader(header)) {
        raise(InvalidArchive);
        return false;
    }
    // An identification list comes first when there is one.
    const qint64 at = r.file().pos();
    qint32 n;
    QByteArray name;
    // Comparing the length first avoids reading a name that cannot match. Anything but the id list
    // here is an ordinary first entry, and fileIds gets nothing.
    if (r.getInt(n) && n == FileList.size() && r.getBytes(n, name) && name == FileList) {
        qint32 date;
        QByteArray ids;
        qint64 written = 0;
        if (!r.getInt(date) || !r.section([&](const QByteArray &b) { ids += b; return true; }, written, 0, QString())) {
            // section can fail without an error when the progress handler stops it; errors it has
            // already raised are not reported twice.
            if (m_error == NoError)
                raise(InvalidArchive);
            return false;
        }
        // Lines end in "\r\n": splitting at "\n" leaves the "\r" for trimmed() to remove, and the
        // empty piece after the last line is dropped.
        for (const QByteArray &line : ids.split('\n'))
            if (!line.trimmed().isEmpty())
                header.fileIds << QString::fromLatin1(line.trimmed());
    }
    r.file().seek(at);
    return true;
}

// Entries do not store their size, so each chunk is decoded just to count its bytes. This takes
// about the reading work of a restore and needs the same access key.
bool TBackupFile::List(const QString &archivePath, Header &header, QList<Entry> &entries)
{
    m_error = NoError;
    Reader r(*this, archivePath);
    if (!r.open() || !r.readHeader(header)) {
        raise(CannotReadArchive);
        return false;
    }
    // Points to the file that a continuation record would extend. It is taken again after each
    // append, because the list may move its items when it grows.
    Entry *current = nullptr;
    for (;;) {
        qint32 n;
        QByteArray name;
        if (!r.getInt(n) || n < 0 || (n > 0 && !r.getBytes(n, name))) {
            raise(InvalidArchive);
            return false;
        }
        if (n == 0)
            return true;
        qint64 written = 0;
        auto count = [](const QByteArray &) { return true; };   // section() counts what it decodes
        if (name.startsWith(NextDisk)) {
            // A continuation with no entry before it has nothing to extend, so it is treated as
            // damage.
            if (!current || !r.nextVolume(name) || !r.section(count, written, 0, current->name)) {
                if (m_error == NoError)
                    raise(InvalidArchive);
                return false;
            }
            current->size += written;
            continue;
        }
        qint32 date;
        if (!r.getInt(date)) {
            raise(InvalidArchive);
            return false;
        }
        Entry e;
        e.name = QString::fromLatin1(name);
        e.date = fromDosDateTime(quint32(date));
        if (!r.section(count, written, 0, e.name))
            return false;
        e.size = written;
        entries << e;
        current = &entries.last();
    }
}

// Walks the entries in archive order with at most one target file open. A file may go on in the
// next volume, so its target stays open until another entry or the end mark arrives. Files
// restored before a failure stay in place.
bool TBackupFile::Restore(const QString &archivePath, const QString &destination)
{
    m_error = NoError;
    m_detail.clear();
    // Collects the stored names that were refused; such entries are skipped, and the restore goes
    // on without an error.
    m_unsafe.clear();
    m_restoredBytes = 0;
    if (!QFileInfo(archivePath).isFile()) {
        raise(CannotReadArchive, archivePath);
        return false;
    }
    Reader r(*this, archivePath);
    Header header;
    if (!r.open() || !r.readHeader(header)) {
        raise(CannotReadArchive, archivePath);
        return false;
    }
    qint64 written = 0;
    const qint64 total = header.totalBytes;
    // The header's total is capped at the largest 32-bit value: beyond it the archive does not say.
    const qint64 budget = ByteBudget >= 0 ? ByteBudget
                          : total >= 0 && total < std::numeric_limits<qint32>::max() ? total
                                                                                    : std::numeric_limits<qint64>::max();
    QFile target;
    QDateTime targetDate;
    bool targetFailed = false;
    // Closes the file being restored, if one is open, and gives it the stored date. False means
    // that its data did not reach the disk; targetFailed keeps a failure the sink has reported
    // from being raised again.
    auto finishTarget = [&] {
        if (!target.isOpen())
            return true;
        const bool synced = FileSafety::syncToDisk(target);
        target.close();
        if (!synced && !targetFailed) {
            targetFailed = true;
            raise(CannotWriteFile, target.fileName() + QStringLiteral(": ") + target.errorString());
        }
        // Opened once more because the date has to be set after the last write, which would change
        // it. ReadWrite keeps the content, where WriteOnly alone would empty the file.
        target.open(QIODevice::ReadWrite);
        target.setFileTime(targetDate, QFileDevice::FileModificationTime);
        target.close();
        return !targetFailed;
    };
    auto sink = [&](const QByteArray &b) {
        // Tested before writing and summed over all files: with a budget of 1,000 and 900 bytes
        // restored, a chunk of 200 is refused whole.
        if (m_restoredBytes + b.size() > budget) {
            raise(InvalidArchive, QStringLiteral("it holds more than the %1 bytes it declares").arg(budget));
            return false;
        }
        if (target.write(b) != b.size()) {
            targetFailed = true;
            raise(CannotWriteFile, target.fileName() + QStringLiteral(": ") + target.errorString());
            return false;
        }
        m_restoredBytes += b.size();
        return true;
    };
    for (;;) {
        qint32 n;
        QByteArray name;
        if (!r.getInt(n) || n < 0 || (n > 0 && !r.getBytes(n, name))) {
            finishTarget();
            raise(InvalidArchive);
            return false;
        }
        if (n == 0)
            break;
        if (name.startsWith(NextDisk)) {
            if (!r.nextVolume(name)) {
                finishTarget();
                if (m_error == NoError)
                    raise(CannotReadArchive, volumePath(archivePath, name.mid(NextDisk.size()).toInt()));
                return false;
            }
            // An open target means that the continued file is being restored. If it was skipped,
            // its continuation is skipped as well.
            const bool restoring = target.isOpen();
            if (!r.section(restoring ? std::function<bool(const QByteArray &)>(sink) : nullptr, written, total, target.fileName())) {
                finishTarget();
                return false;
            }
            continue;
        }
        // Only now is it certain that no continuation follows, so the previous file can be
        // finished.
        if (!finishTarget())
            return false;
        qint32 date;
        if (!r.getInt(date)) {
            raise(InvalidArchive);
            return false;
        }
        const QString stored = QString::fromLatin1(name);
        const QDateTime when = fromDosDateTime(quint32(date));
        // Only the stored file name (or the path below the drive) is used: nothing lands outside the destination.
        QString relative = stored;
        // Stored paths may use either slash; the steps below look for "/" only.
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (RestoreFullPath) {
            // Drops the drive and the slash after it: "c:/datos/a.db" becomes "datos/a.db".
            // Without RestoreFullPath the same entry gives just "a.db".
            if (relative.size() > 2 && relative.at(1) == QLatin1Char(':'))
                relative = relative.mid(3);
            while (relative.startsWith(QLatin1Char('/')))
                relative.remove(0, 1);
        } else {
            relative = relative.section(QLatin1Char('/'), -1);
        }
        bool safe = !relative.isEmpty() && relative != QLatin1String(".");
        for (const QChar c : relative)
            safe = safe && c.unicode() >= 0x20 && c.unicode() != 0x7f;   // no NUL, no control characters
        // Compares whole path parts, so ".." is refused, while a name such as "a..b" passes.
        safe = safe && !relative.split(QLatin1Char('/')).contains(QStringLiteral(".."));
        bool restore = false;
        QString targetPath;
        // The id list matches neither branch: it is not restored and not reported as refused.
        if (name != FileList && !safe) {
            m_unsafe << stored;
        } else if (name != FileList) {
            targetPath = QDir(destination).filePath(relative);
            // Names are stored lower-cased: land on the file that differs only in case when there is one.
            const QFileInfo ti(targetPath);
            if (!ti.exists())
                for (const QString &existing : QDir(ti.path()).entryList(QDir::Files | QDir::Hidden))
                    if (existing.compare(ti.fileName(), Qt::CaseInsensitive) == 0)
                        targetPath = QDir(ti.path()).filePath(existing);
            const bool exists = QFileInfo::exists(targetPath);
            const QDateTime existingDate = exists ? QFileInfo(targetPath).lastModified() : QDateTime();
            // The stored date has steps of two seconds. A file last changed at 10:00:05 is stored
            // as 10:00:04, so the unchanged file on disk does not count as older and the two
            // "newer" modes leave it alone.
            switch (restoreMode) {
            case rmAll: restore = true; break;
            case rmNoOverwrite: restore = !exists; break;
            case rmNewer: restore = !exists || existingDate < when; break;
            case rmExisting: restore = exists; break;
            case rmExistingNewer: restore = exists && existingDate < when; break;
            }
            // Asked only when the mode allows the file, so the handler can veto a restore but not
            // force one.
            if (restore && OnRestoreFile)
                OnRestoreFile(targetPath, when, restore);
        }
        if (restore) {
            // The archive has no entries for folders, so they are made as files need them.
            QDir().mkpath(QFileInfo(targetPath).path());
            // Never written through a link or into a device.
            if (!FileSafety::writableTarget(targetPath)) {
                raise(CannotWriteFile, targetPath + QStringLiteral(": not a plain file"));
                return false;
            }
            target.setFileName(targetPath);
            // Set before any data is written, because finishTarget uses both values later, when
            // the next entry is already being read.
            targetDate = when;
            targetFailed = false;
            if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                raise(CannotWriteFile, targetPath + QStringLiteral(": ") + target.errorString());
                return false;
            }
            FileSafety::restrictToOwner(target);
        }
        // Called for skipped entries too: the section has to be passed to reach the next name
        // length.
        if (!r.section(restore ? std::function<bool(const QByteArray &)>(sink) : nullptr, written, total, targetPath)) {
            finishTarget();
            return false;
        }
    }
    // No further entry follows the last file, so it is finished here.
    if (!finishTarget())
        return false;
    // Leaves the progress display at 100 even if the files restored add up to less than the
    // header's total; the handler's answer no longer matters.
    bool go = true;
    if (OnProgress)
        OnProgress(QString(), 100, go);
    return m_error == NoError;
}
