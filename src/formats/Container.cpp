/*
 * Packs the plain data files of a folder into one container and restores them, and wraps both for
 * program start and close with the questions the user must answer. A container is a 392-byte
 * header carrying the token, a file count, then for each file its name, its size and
 * length-prefixed pieces ended by a zero length; pack and unpack must agree on this layout field
 * by field. Both work on a side copy and rename it last, so an error before that step leaves the
 * existing data as it was. Failures come back as false plus a reason, and the start and close
 * wrappers turn them into messages, log entries or retries.
 */
#include "formats/Container.h"

#include "formats/Cipher.h"
#include "formats/Keys.h"
#include "formats/Lzw.h"
#include "base/FileSafety.h"
#include "base/Messages.h"
#include "base/tExcepcion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

namespace Container {
namespace {

// Integers are stored little-endian whatever the machine, matching putInt in pack. A short read
// leaves v untouched, so callers must test the result before using it.
bool readInt(QIODevice &f, qint32 &v)
{
    char b[4];
    if (f.read(b, 4) != 4)
        return false;
    v = qFromLittleEndian<qint32>(b);
    return true;
}

// Gives back false in every case, so a caller can set the reason and leave in one return
// statement. A null error pointer is accepted and the reason is then dropped.
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

QString filePath(const QString &dataDir)
{
    return QDir(dataDir).filePath(Keys::productName() + QStringLiteral(".pak"));
}

// This one filter decides what pack stores, what deletePlainFiles removes and what unpack counts
// at the end, so a change here affects all three. A name needs more than the two letters: "BD" is
// left out, "bd1" is taken. Links are skipped, hidden files are not, and the name order becomes
// the order inside the container.
QStringList plainFiles(const QString &dataDir)
{
    QStringList out;
    const QString container = QFileInfo(filePath(dataDir)).fileName();
    for (const QFileInfo &fi : QDir(dataDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        const QString name = fi.fileName();
        if (name.size() > 2 && name.startsWith(QLatin1String("BD"), Qt::CaseInsensitive)
            && name.compare(container, Qt::CaseInsensitive) != 0)
            out << fi.absoluteFilePath();
    }
    return out;
}

// The enciphered asterisks are filler; byte 38 then receives an offset, byte 39 the token length,
// and the token goes 38 bytes past the offset. The smallest offset, 2, puts it at byte 40, just
// after the two fields. The largest, 255, with a 16-byte token ends at 255 + 38 + 16 = 309, still
// inside 392. The token replaces as many bytes as it has, so the header keeps its size.
QByteArray buildHeader(const QByteArray &token)
{
    QByteArray header = Cipher::Encripta(QByteArray(HeaderSize, '*'), Keys::headerKey());
    // The offset is kept within a byte, so that it always reads back as written.
    const int r = int(QRandomGenerator::global()->bounded(2, 256));
    header[38] = char(r);
    header[39] = char(token.size());
    header.replace(r + 38, token.size(), token);
    return header;
}

bool tokenOfHeader(const QByteArray &header, QByteArray &token)
{
    if (header.size() != HeaderSize)
        return false;
    // Read as unsigned, because an offset such as 200 would turn negative where char is signed.
    const int r = uchar(header.at(38));
    const int l = uchar(header.at(39));
    // The end of the token is checked before the copy, since mid would quietly return a shorter
    // one. On failure the caller's token keeps its old value.
    if (l < 1 || r + 38 + l > HeaderSize)
        return false;
    token = header.mid(r + 38, l);
    return true;
}

QByteArray tokenOf(const QString &containerPath)
{
    QFile f(containerPath);
    QByteArray token;
    if (f.open(QIODevice::ReadOnly))
        tokenOfHeader(f.read(HeaderSize), token);
    return token;
}

bool pack(const QString &dataDir, const QByteArray &token, const Callbacks &cb, QString *error)
{
    // Checked before anything is created, so a token of the wrong length leaves no partial file
    // behind.
    if (!Cipher::validKey(token))
        return fail(error, QStringLiteral("There is no access password: the data cannot be encrypted without one"));
    const QString path = filePath(dataDir);
    // Written beside the container: a failed or killed run leaves the old one whole.
    const QString part = path + QStringLiteral(".part");
    // The list is taken once, so the count written and the records that follow agree. With no
    // files the result is still a valid container: the header and a zero count, 392 + 4 = 396
    // bytes.
    const QStringList files = plainFiles(dataDir);
    if (cb.progress)
        cb.progress(0, int(files.size()));   // the window opens with its bar's maximum
    // Counts the bytes handed to the file. It lives outside the block below because it is compared
    // with the size on disk after the file has been closed.
    qint64 written = 0;
    {
        // A leftover from a killed run has to go first, because NewOnly refuses to open a name
        // that already exists.
        QFile::remove(part);
        if (!FileSafety::writableTarget(path))
            return fail(error, QStringLiteral("Cannot write %1: not a plain file").arg(path));
        QFile out(part);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(error, QStringLiteral("Cannot create %1: %2").arg(part, out.errorString()));
        FileSafety::restrictToOwner(out);
        // A short write throws, so the nested loops below need no checks of their own and one
        // handler does the cleaning up.
        auto put = [&](const char *data, qint64 size) {
            if (out.write(data, size) != size)
                throw std::runtime_error(qPrintable(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString())));
            written += size;
        };
        auto putInt = [&](qint32 v) {
            const qint32 le = qToLittleEndian(v);
            put(reinterpret_cast<const char *>(&le), 4);
        };
        try {
            const QByteArray header = buildHeader(token);
            put(header.constData(), header.size());
            putInt(qint32(files.size()));
            QByteArray piece(Lzw::PieceSize, Qt::Uninitialized);
            int done = 0;
            for (const QString &file : files) {
                QFile in(file);
                if (!in.open(QIODevice::ReadOnly))
                    throw std::runtime_error(qPrintable(QStringLiteral("Cannot read %1").arg(file)));
                const QByteArray name = Cipher::Encripta(QFileInfo(file).fileName().toLatin1(), token);
                putInt(qint32(name.size()));
                put(name.constData(), name.size());
                const qint64 size = in.size();
                // The size field is a signed 32-bit number, so a file over 2,147,483,647 bytes
                // cannot be described. The name already written does no harm, as the handler
                // discards the whole partial file.
                if (size > std::numeric_limits<qint32>::max())
                    throw std::runtime_error(qPrintable(QStringLiteral("%1 is too large for the container").arg(file)));
                putInt(qint32(size));
                // An empty file gets its zero size and nothing more, not even the closing zero
                // length. unpack skips the piece loop under the same condition; changing one side
                // alone would shift every later field.
                if (size > 0) {
                    qint64 left = size;
                    while (left > 0) {
                        // A read may return less than asked for, so the loop counts what really
                        // came. A file that shrinks meanwhile ends in the error below, because its
                        // full size has already been written; bytes added to it meanwhile are not
                        // taken.
                        const qint64 n = in.read(piece.data(), std::min<qint64>(Lzw::PieceSize, left));
                        if (n <= 0)
                            throw std::runtime_error(qPrintable(QStringLiteral("Cannot read %1").arg(file)));
                        left -= n;
                        QByteArray code = Lzw::encode(piece.constData(), n);
                        // Only the first 777 bytes are enciphered, and only when the code is
                        // longer than that: 778 bytes qualify, 777 do not. unpack must use the
                        // same strict comparison, or it would decipher bytes that were never
                        // enciphered.
                        if (code.size() > EncipheredHead)
                            Cipher::encipherInPlace(code.data(), EncipheredHead, token);
                        putInt(qint32(code.size()));
                        put(code.constData(), code.size());
                    }
                    // Zero is free to mark the end, because an encoded piece is never empty: even
                    // one input byte gives seven 9-bit codes, 63 bits, of which 7 whole bytes are
                    // written.
                    putInt(0);
                }
                if (cb.progress)
                    cb.progress(++done, int(files.size()));
            }
        } catch (const std::exception &e) {
            // Closed before removal, since some systems refuse to delete an open file.
            out.close();
            QFile::remove(part);
            // qPrintable made the message local 8-bit text, so it is converted back the same way.
            return fail(error, QString::fromLocal8Bit(e.what()));
        }
        if (!FileSafety::syncToDisk(out)) {
            // Copied before close, which resets the error string.
            const QString reason = out.errorString();
            out.close();
            QFile::remove(part);
            return fail(error, QStringLiteral("Cannot write %1: %2").arg(path, reason));
        }
    }
    // Read back: the size and the token must be what was written.
    const qint64 actual = QFileInfo(part).size();
    if (actual != written) {
        tExcepcion::instance().log(QStringLiteral("Error encriptando datos: BytesFich=%1, Bytes=%2").arg(actual).arg(written));
        QFile::remove(part);
        return fail(error, QStringLiteral("An error has been found while encrypting program data.\r\rThe data files have not been encrypted."));
    }
    // unpack takes its token from the header alone, so a container whose token does not read back
    // could not be opened again. It is rejected here, while the old container and the plain files
    // still exist.
    if (tokenOf(part) != token) {
        tExcepcion::instance().log(QStringLiteral("Error encriptando datos: password"));
        QFile::remove(part);
        return fail(error, QStringLiteral("An error has been found while encrypting program data.\r\rThe data files have not been encrypted."));
    }
    QString renameError;
    if (!FileSafety::renameOver(part, path, &renameError)) {
        QFile::remove(part);
        return fail(error, QStringLiteral("Cannot write %1").arg(renameError));
    }
    FileSafety::syncFolder(dataDir);
    return true;
}

// Decodes the container in one pass, following the layout pack writes, and moves the files only
// after every record, the count and the verify callback have passed. The steps from the move
// onwards can also return false, and then the restored files may already be in place beside the
// container.
bool unpack(const QString &dataDir, bool passwordAsked, const Callbacks &cb, QString *error)
{
    const QString path = filePath(dataDir);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Cannot open %1: %2").arg(path, in.errorString()));
    QByteArray token;
    if (!tokenOfHeader(in.read(HeaderSize), token) || !Cipher::validKey(token))
        return fail(error, QStringLiteral("%1 is not an encrypted data file of this program").arg(path));
    qint32 count = 0;
    if (!readInt(in, count) || count < 0)
        return fail(error, QStringLiteral("%1 is damaged: no file count").arg(path));
    if (cb.progress)
        cb.progress(0, count);
    // passwordAsked means the caller has already dealt with the password. Otherwise access depends
    // on the callback, and having none counts as a refusal.
    if (!passwordAsked && (!cb.askPassword || !cb.askPassword(token)))
        return fail(error, QStringLiteral("Access to the encrypted data is not granted"));

    // Everything is decoded into a staging folder first: the data directory is only touched
    // once the whole container has read back.
    const FileSafety::StagingFolder staging(QDir(dataDir).filePath(QStringLiteral(".unpack")));
    if (!staging.isReady())
        return fail(error, QStringLiteral("Cannot create %1").arg(staging.path()));

    QByteArray code;
    QByteArray plain;
    QStringList names;
    int done = 0;
    // Runs to the end of the file, not up to the count, so surplus bytes are parsed as another
    // record and fail instead of being ignored. The count is compared once the loop is over.
    while (!in.atEnd()) {
        qint32 nameLength = 0;
        // The length is bounded before it is used for reading, so a damaged field cannot ask for a
        // huge buffer.
        if (!readInt(in, nameLength) || nameLength < 1 || nameLength > 255)
            return fail(error, QStringLiteral("%1 is damaged: bad file record").arg(path));
        const QByteArray rawName = in.read(nameLength);
        if (rawName.size() != nameLength)
            return fail(error, QStringLiteral("%1 is damaged: truncated file name").arg(path));
        const QString name = QString::fromLatin1(Cipher::Desencripta(rawName, token));
        // A stored name is one of the "Bd" files the container is made of, and a bare name:
        // nothing may land outside the data directory.
        bool valid = name.size() > 2 && name.startsWith(QLatin1String("bd"), Qt::CaseInsensitive)
                     && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
        for (const QChar c : name)
            valid = valid && c.unicode() >= 0x20 && c.unicode() != 0x7f;
        // Names differing only in case are duplicates, since on a case-insensitive file system
        // "BD1" and "bd1" would be the same file.
        if (!valid || names.contains(name, Qt::CaseInsensitive))
            return fail(error, QStringLiteral("%1 is damaged: invalid file name").arg(path));
        names << name;
        qint32 size = 0;
        if (!readInt(in, size) || size < 0)
            return fail(error, QStringLiteral("%1 is damaged: bad size of %2").arg(path, name));
        QFile out(staging.filePath(name));
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(error, QStringLiteral("Cannot create %1: %2").arg(out.fileName(), out.errorString()));
        FileSafety::restrictToOwner(out);
        qint64 total = 0;
        if (size > 0) {
            for (;;) {
                qint32 c = 0;
                if (!readInt(in, c) || c < 0 || c > Lzw::MaxEncoded)
                    return fail(error, QStringLiteral("%1 is damaged: bad piece of %2").arg(path, name));
                if (c == 0)
                    break;
                // c is at most Lzw::MaxEncoded here, which limits how far the buffer can grow.
                code.resize(c);
                if (in.read(code.data(), c) != c)
                    return fail(error, QStringLiteral("%1 is damaged: truncated piece of %2").arg(path, name));
                if (c > EncipheredHead)
                    Cipher::decipherInPlace(code.data(), EncipheredHead, token);
                // decode appends to what it is given, so without this the previous piece would be
                // written a second time.
                plain.resize(0);   // keeps its room for the next piece
                // The running total is tested before writing: with a size of 100 and 90 bytes
                // done, a piece of 20 is refused. Too few bytes can only be noticed after the
                // closing zero, in the check that follows the loop.
                if (!Lzw::decode(code.constData(), code.size(), plain) || total + plain.size() > size)
                    return fail(error, QStringLiteral("%1 is damaged: %2 cannot be decoded").arg(path, name));
                total += plain.size();
                if (out.write(plain) != plain.size())
                    return fail(error, QStringLiteral("Cannot write %1: %2").arg(QDir(dataDir).filePath(name), out.errorString()));
            }
        }
        if (total != size)
            return fail(error, QStringLiteral("%1 is damaged: %2 is incomplete").arg(path, name));
        if (!FileSafety::syncToDisk(out))
            return fail(error, QStringLiteral("Cannot write %1: %2").arg(QDir(dataDir).filePath(name), out.errorString()));
        if (cb.progress)
            cb.progress(++done, count);
    }
    // The container must be closed by now, as some systems will not let an open file be removed at
    // the end.
    in.close();
    if (names.size() != count)
        return fail(error, QStringLiteral("%1 is damaged: it holds %2 files where it declares %3").arg(path).arg(names.size()).arg(count));
    if (cb.verify) {
        const QString why = cb.verify(staging.path());
        if (!why.isEmpty())
            return fail(error, QStringLiteral("%1 is damaged: %2. The encrypted data file was kept").arg(path, why));
    }

    QString renameError;
    if (!FileSafety::moveInto(staging, names, dataDir, &renameError))
        return fail(error, QStringLiteral("Cannot write %1").arg(renameError));
    // More files than the container held are accepted, because the folder may have had others
    // before: 5 found for a count of 3 passes, 2 does not. The container is deleted only after
    // this test.
    if (plainFiles(dataDir).size() < count)
        return fail(error, QStringLiteral("Encrypted data file can not be deleted because the number of files in the data "
                                          "directory does not match the number of files in the encrypted data file"));
    if (!QFile::remove(path))
        return fail(error, QStringLiteral("Encrypted data file deletion has not been possible"));
    return true;
}

// Without a container the plain files could be the only copy, so nothing is deleted. The first
// file that cannot be removed ends the loop; those before it are gone and the rest stay.
bool deletePlainFiles(const QString &dataDir)
{
    if (!QFileInfo::exists(filePath(dataDir))) {
        Messages::Avisar(QStringLiteral("Delete data"),
                         QStringLiteral("Data files can not be deleted because encrypted data file does not exist"),
                         Messages::Warning);
        return false;
    }
    for (const QString &file : plainFiles(dataDir)) {
        if (!QFile::remove(file)) {
            tExcepcion::instance().report(std::runtime_error("cannot delete"),
                                          QStringLiteral("Deleting data after encryption, file %1").arg(QFileInfo(file).fileName()));
            return false;
        }
    }
    return true;
}

// True lets the program go on with plain files, false stops it. With no container there is nothing
// to unpack and the answer is true, after a warning if the option is on. When both forms exist the
// user is asked, except on a first run with the option on. A container alone is unpacked without a
// question if the option is on or it is the first run.
bool unpackAtStart(const QString &dataDir, bool optionOn, bool firstRun, bool passwordAsked, const Callbacks &cb)
{
    const bool containerExists = QFileInfo::exists(filePath(dataDir));
    const bool plainExist = !plainFiles(dataDir).isEmpty();
    const QString both = QStringLiteral("The information is found in both formats, encrypted and not encrypted.\r\r"
                                        "The program will use the encrypted information.\r\rDo you want to continue?");
    if (optionOn) {
        if (!containerExists) {
            Messages::Avisar(QStringLiteral("Warning"),
                             QStringLiteral("Encrypted data file not found, although it should exist according to program "
                                            "options\r\rThe program will use the available data files"),
                             Messages::Warning);
            return true;
        }
        if (plainExist && !firstRun && !Messages::Preguntar(QStringLiteral("Decrypt data"), both, true))
            return false;
    } else {
        if (!containerExists)
            return true;
        if (plainExist) {
            if (!Messages::Preguntar(QStringLiteral("Decrypt data"), both, true))
                return false;
        } else if (!firstRun
                   && !Messages::Preguntar(QStringLiteral("Decrypt data"),
                                           QStringLiteral("The program information is encrypted, although it should not be "
                                                          "encrypted according to program options.\r\rDo you want to decrypt "
                                                          "the information now?"),
                                           false)) {
            return false;
        }
    }
    QString error;
    // A refused password arrives here like any other failure and is reported in the same way.
    if (!unpack(dataDir, passwordAsked, cb, &error)) {
        tExcepcion::instance().report(std::runtime_error(error.toStdString()), QStringLiteral("Decrypting data..."));
        return false;
    }
    return true;
}

bool packAtClose(const QString &dataDir, const QByteArray &token, const Callbacks &cb, const std::function<void()> &closeSession)
{
    if (closeSession) {
        // A session that fails to close is only logged, so it does not prevent the packing.
        try {
            closeSession();
        } catch (const std::exception &e) {
            logSilently(QStringLiteral("Error Empaqueta_Datos al cerrar sesiones"), e);
        }
    }
    // Failure 1 retries silently and failure 2 asks; a yes then buys two more attempts, with the
    // next question at failure 4. A no leaves the plain files in place.
    for (int failures = 0;;) {
        QString error;
        if (pack(dataDir, token, cb, &error))
            return deletePlainFiles(dataDir);
        tExcepcion::instance().log(error);
        ++failures;
        // The first failure retries at once; from then on the user decides every other time.
        if (failures % 2 == 0
            && !Messages::Preguntar(QStringLiteral("Error"),
                                    QStringLiteral("An error has been found while encrypting program data.\r\r"
                                                   "Do you want to run the encryption process again?"),
                                    true, Messages::YesNo, Messages::Error))
            return false;
    }
}

} // namespace Container
