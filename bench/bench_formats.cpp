// Throughput of the program's byte formats against the standard tools on the
// same data in one run:
//   pack / unpack of the container      vs  compress / uncompress (ncompress)
//   backup / restore of an archive      vs  gzip -9 / gunzip
//   Twofish CFB-8 of the cipher routines vs  nettle's raw Twofish block rate
//
//   bench_formats [--documents N]      (default 50000: the data set of "docvek demo")

#include "datastore/BackupProcedure.h"
#include "formats/Cipher.h"
#include "formats/Container.h"
#include "datastore/InstallData.h"
#include "datastore/Engine.h"
#include "protection/AccessToken.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <nettle/twofish.h>

#include <cstdio>

namespace {

double seconds(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e9;
}

bool shell(const QString &command)
{
    return QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}) == 0;
}

void row(const char *what, double ours, double theirs, const char *tool, qint64 bytes)
{
    const double mb = bytes / 1e6;
    std::printf("%-10s %8.1f MB/s   %-11s %8.1f MB/s   ratio %.2f\n", what, mb / ours, tool, mb / theirs, theirs / ours);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int documents = 50000;
    const QStringList args = app.arguments();
    const int at = int(args.indexOf(QStringLiteral("--documents")));
    if (at > 0 && at + 1 < args.size())
        documents = args.at(at + 1).toInt();

    QTemporaryDir temp;
    const QString data = temp.filePath(QStringLiteral("Datos"));
    {
        auto engine = Engine::openLocal(data);
        InstallData::createDataSet(*engine);
        InstallData::fillDemo(*engine, documents, documents / 10);
    }
    const QString file = Engine::localDatabaseFile(data);
    const qint64 bytes = QFileInfo(file).size();
    std::printf("data: %s, %.1f MB\n\n", qPrintable(QFileInfo(file).fileName()), bytes / 1e6);

    // The standard tools on a copy of the same file.
    const QString copy = temp.filePath(QStringLiteral("copy.db"));
    QFile::copy(file, copy);
    const QString q = QStringLiteral("'%1'").arg(copy);
    const double compressTime = seconds([&] { shell(QStringLiteral("compress -c %1 > %1.Z").arg(q)); });
    const double uncompressTime = seconds([&] { shell(QStringLiteral("uncompress -c %1.Z > /dev/null").arg(q)); });
    const double gzipTime = seconds([&] { shell(QStringLiteral("gzip -9 -c %1 > %1.gz").arg(q)); });
    const double gunzipTime = seconds([&] { shell(QStringLiteral("gunzip -c %1.gz > /dev/null").arg(q)); });

    const QByteArray token = AccessToken::tokenOf(QStringLiteral("Bench1234"));
    QString error;
    const double packTime = seconds([&] { Container::pack(data, token, {}, &error) && Container::deletePlainFiles(data); });
    const qint64 pakSize = QFileInfo(Container::filePath(data)).size();
    const double unpackTime = seconds([&] { Container::unpack(data, true, {}, &error); });

    const QString archive = temp.filePath(QStringLiteral("copia.bck"));
    const double backupTime = seconds([&] { BackupProcedure::makeBackup(data, archive, {}, 0); });
    const qint64 bckSize = QFileInfo(archive).size();
    const QString restored = temp.filePath(QStringLiteral("Restaurado"));
    const double restoreTime = seconds([&] { BackupProcedure::restore(archive, restored, {}); });

    std::printf("%-10s %-16s   %-11s %-16s   (tool time / ours)\n", "", "ours", "tool", "");
    row("pack", packTime, compressTime, "compress", bytes);
    row("unpack", unpackTime, uncompressTime, "uncompress", bytes);
    row("backup", backupTime, gzipTime, "gzip -9", bytes);
    row("restore", restoreTime, gunzipTime, "gunzip", bytes);
    std::printf("sizes: container %.1f MB, archive %.1f MB, compress %.1f MB, gzip %.1f MB\n\n", pakSize / 1e6, bckSize / 1e6,
                QFileInfo(copy + QStringLiteral(".Z")).size() / 1e6, QFileInfo(copy + QStringLiteral(".gz")).size() / 1e6);

    // The cipher: CFB-8 costs one block per byte.
    QByteArray buffer(4 * 1024 * 1024, 'x');
    const double cfb = seconds([&] { Cipher::encipherInPlace(buffer.data(), buffer.size(), token); });
    twofish_ctx ctx;
    uint8_t key[16] = {};
    twofish128_set_key(&ctx, key);
    QByteArray blocks(64 * 1024 * 1024, 'y');
    const double raw = seconds([&] {
        twofish_encrypt(&ctx, size_t(blocks.size()), reinterpret_cast<uint8_t *>(blocks.data()),
                        reinterpret_cast<const uint8_t *>(blocks.constData()));
    });
    std::printf("twofish CFB-8 %8.1f MB/s   raw blocks %8.1f MB/s   ratio %.1f (one block per byte: ~16 expected)\n",
                buffer.size() / 1e6 / cfb, blocks.size() / 1e6 / raw, (blocks.size() / raw) / (buffer.size() / cfb));
    return 0;
}
