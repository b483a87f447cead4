#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class QFile;

// The backup archive: a list of files, each in independent zlib chunks of at
// most 16384 bytes, optionally enciphered chunk by chunk, optionally split
// over volumes. Written and read alike by both programs and docvek.
class TBackupFile
{
public:
    enum BackupMode { bmAll, bmIncremental };
    enum RestoreMode { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };
    enum Level { clNone = 0, clFastest = 1, clDefault = -1, clMax = 9 };
    enum Error { NoError = 0, CannotReadFile = 1, OverwriteFailed = 2, CannotReadArchive = 3, CannotWriteArchive = 4,
                 InvalidArchive = 5, CompressionError = 6, CannotCreateIdFile = 7, CannotWriteFile = 8 };

    static constexpr int ChunkSize = 16384;
    static constexpr int MaxVolumes = 999;   // the volume number is the three-digit extension
    static QString Version() { return QStringLiteral("3.00"); }
    static QString errorText(int number);

    QByteArray BackupTitle;
    BackupMode backupMode = bmAll;
    int CompressionLevel = clMax;
    RestoreMode restoreMode = rmAll;
    qint64 MaxSize = 0;
    bool RestoreFullPath = false;
    bool SaveFileID = false;
    QByteArray accessKey;             // empty = no encipherment

    std::function<void(const QString &file, int percent, bool &go)> OnProgress;
    std::function<void(int volume, bool &go)> OnNeedDisk;          // unset: the built-in prompt
    // Decides per stored name; restore = false skips the entry (after OnRestoreFile's say).
    std::function<void(const QString &file, const QDateTime &date, bool &restore)> OnRestoreFile;
    std::function<void(int number, const QString &text)> OnError; // unset: an error box
    // A restore writes at most this many bytes; -1 takes the total the archive's header gives.
    qint64 ByteBudget = -1;

    struct Header
    {
        QByteArray title;
        qint32 totalBytes = 0;
        qint32 fileCount = 0;
        QStringList fileIds;
    };

    struct Entry
    {
        QString name;
        QDateTime date;
        qint64 size = -1;             // -1 when it cannot be told (a key is needed)
    };

    bool Backup(const QStringList &masks, const QString &archivePath);
    bool Restore(const QString &archivePath, const QString &destination);
    bool ReadHeader(const QString &archivePath, Header &header);
    // The stored entries with their decoded sizes (needs the key of a protected archive).
    bool List(const QString &archivePath, Header &header, QList<Entry> &entries);

    int lastError() const { return m_error; }
    // The error's text with the file and the system's reason when there are any.
    QString lastErrorText() const;
    // The stored names the last restore passed over as unsafe, and the bytes it wrote.
    const QStringList &unsafeNames() const { return m_unsafe; }
    qint64 restoredBytes() const { return m_restoredBytes; }

    // "file.bck" -> "file.002" for volume 2.
    static QString volumePath(const QString &archivePath, int volume);
    static quint32 toDosDateTime(const QDateTime &when);
    static QDateTime fromDosDateTime(quint32 value);
    // The title splits at ".bck" of its deciphered form: the raw bytes after it are the key.
    static QByteArray makeTitle(const QString &fileName, const QByteArray &token);
    static bool splitTitle(const QByteArray &title, QString &fileName, QByteArray &token);

private:
    class Reader;
    void raise(int number, const QString &detail = {});
    bool report(const QString &file, qint64 done, qint64 total);

    int m_error = NoError;
    QString m_detail;
    QStringList m_unsafe;
    qint64 m_restoredBytes = 0;
};
