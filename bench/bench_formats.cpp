// The command-line work on whole data sets against the standard tools doing the same, each a program
// run from the shell that writes its output to a file:
//   docvek demo                      vs  sqlite3 loading a dump of the same rows (a bulk copy)
//   docvek pack / unpack             vs  compress / uncompress of the database file (ncompress)
//   docvek backup                    vs  gzip -9 of the database file
// CPU time of the children (user + system), a warm-up and five runs each, medians and ratios.
// Every run's result is checked: the unpacked database and the restored backup are byte-identical
// to the original, the demo's row count is the dump's.
//
//   bench_formats [--documents N]      (default 50000)

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include "CpuClock.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int Repeats = 5;
int failures = 0;

// Runs a shell command line; the CPU it and its children used, in ms (-1 when it failed).
double run(const QString &command)
{
    const double before = childCpuMs();
    const int status = QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    const double used = childCpuMs() - before;
    if (status != 0) {
        std::printf("failed: %s\n", qPrintable(command));
        ++failures;
        return -1;
    }
    return used;
}

QString quoted(const QString &path)
{
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

void expectSame(const char *what, const QString &a, const QString &b)
{
    if (digest(a).isEmpty() || digest(a) != digest(b)) {
        std::printf("%s: %s differs from %s\n", what, qPrintable(a), qPrintable(b));
        ++failures;
    }
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// A warm-up, then five runs of each side; `prepare` runs untimed before every run of either.
void step(const char *name, const char *tool, const std::function<void()> &prepare, const QString &ours,
          const QString &theirs, const std::function<void()> &check)
{
    QList<double> a, b;
    for (int i = 0; i <= Repeats; ++i) {
        prepare();
        const double x = run(ours);
        check();
        prepare();
        const double y = run(theirs);
        if (i > 0) {
            a << x;
            b << y;
        }
    }
    const double ma = median(a), mb = median(b);
    std::printf("%-8s %10.0f ms   %-12s %10.0f ms   %6.2fx\n", name, ma, tool, mb, mb > 0 ? ma / mb : 0.0);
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
    const QString docvek = quoted(QCoreApplication::applicationDirPath() + QStringLiteral("/docvek"));
    for (const char *tool : {"sqlite3", "compress", "uncompress", "gzip"})
        if (QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("command -v %1 >/dev/null").arg(QLatin1String(tool))}) != 0) {
            std::printf("%s is missing\n", tool);
            return 2;
        }

    QTemporaryDir temp;
    const QString data = temp.filePath(QStringLiteral("Datos"));
    const QString db = data + QStringLiteral("/BdDocumentosVek.db");
    const QString original = temp.filePath(QStringLiteral("original.db"));
    const QString dump = temp.filePath(QStringLiteral("dump.sql"));
    const QString copy = temp.filePath(QStringLiteral("copy.db"));
    const QString demo = QStringLiteral("%1 demo %2 --documents %3 >/dev/null 2>&1").arg(docvek, quoted(data)).arg(documents);
    const auto fresh = [&] {
        QDir(data).removeRecursively();
        QFile::remove(copy);
        run(QStringLiteral("%1 init %2 >/dev/null 2>&1").arg(docvek, quoted(data)));
    };
    std::printf("%d documents\n%-8s %13s   %-12s %13s   %7s\n", documents, "step", "docvek CPU", "tool", "tool CPU", "ratio");

    // The demo's rows, and the same rows loaded by sqlite3 from a dump in one transaction.
    fresh();
    run(demo);
    run(QStringLiteral("sqlite3 %1 .dump > %2").arg(quoted(db), quoted(dump)));
    const auto count = [](const QString &file) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {file, QStringLiteral("select count(*) from BdDocumentos")});
        p.waitForFinished(-1);
        return p.readAllStandardOutput().trimmed().toLongLong();
    };
    const qlonglong rows = count(db);
    if (rows < documents) {
        std::printf("the demo made %lld documents\n", rows);
        ++failures;
    }
    step("demo", "sqlite3 load", fresh, demo,
         QStringLiteral("sqlite3 %1 < %2").arg(quoted(copy), quoted(dump)), [&] {
             if (count(db) != rows) {
                 std::printf("demo: %lld documents, %lld before\n", count(db), rows);
                 ++failures;
             }
         });
    // From here on one data set: a demo's.
    fresh();
    run(demo);
    QFile::remove(original);
    QFile::copy(db, original);
    const qint64 dbBytes = QFileInfo(db).size();

    // Pack and unpack: the container from the data files, then the data files back.
    const QString password = QStringLiteral("printf 'Bench-2026\\nBench-2026\\n' | ");
    const QString z = temp.filePath(QStringLiteral("db.Z"));
    const auto plain = [&] {
        QDir(data).removeRecursively();
        QDir().mkpath(data);
        QFile::copy(original, db);
        QFile::remove(z);
    };
    step("pack", "compress", plain, password + QStringLiteral("%1 pack %2 --password-stdin >/dev/null").arg(docvek, quoted(data)),
         QStringLiteral("compress -c %1 > %2").arg(quoted(original), quoted(z)), [] {});
    const QString pak = data + QStringLiteral("/VEK Documents.pak");
    plain();
    run(password + QStringLiteral("%1 pack %2 --password-stdin >/dev/null").arg(docvek, quoted(data)));
    const QString pakCopy = temp.filePath(QStringLiteral("container.pak"));
    QFile::copy(pak, pakCopy);
    const qint64 pakBytes = QFileInfo(pak).size();
    run(QStringLiteral("compress -c %1 > %2").arg(quoted(original), quoted(z)));
    const QString unz = temp.filePath(QStringLiteral("uncompressed.db"));
    const auto packed = [&] {
        QDir(data).removeRecursively();
        QDir().mkpath(data);
        QFile::copy(pakCopy, pak);
        QFile::remove(unz);
    };
    step("unpack", "uncompress", packed, password + QStringLiteral("%1 unpack %2 --password-stdin >/dev/null").arg(docvek, quoted(data)),
         QStringLiteral("uncompress -c %1 > %2").arg(quoted(z), quoted(unz)), [&] { expectSame("unpack", db, original); });

    // Backup: the archive of the data directory against gzip -9 of the database; restored, the same bytes.
    const QString backups = temp.filePath(QStringLiteral("copias"));
    const QString gz = temp.filePath(QStringLiteral("db.gz"));
    const QString restored = temp.filePath(QStringLiteral("restaurado"));
    const auto before = [&] {
        plain();
        QDir(backups).removeRecursively();
        QDir().mkpath(backups);
        QFile::remove(gz);
    };
    qint64 archiveBytes = 0;
    step("backup", "gzip -9", before, QStringLiteral("%1 backup %2 %3 --no-date >/dev/null").arg(docvek, quoted(data), quoted(backups)),
         QStringLiteral("gzip -9 -c %1 > %2").arg(quoted(original), quoted(gz)), [&] {
             const QStringList made = QDir(backups).entryList({QStringLiteral("*.bck")}, QDir::Files);
             if (made.size() != 1) {
                 std::printf("backup: %lld archives\n", qlonglong(made.size()));
                 ++failures;
                 return;
             }
             const QString archive = QDir(backups).filePath(made.first());
             archiveBytes = QFileInfo(archive).size();
             QDir(restored).removeRecursively();
             run(QStringLiteral("%1 init %2 >/dev/null && %1 restore %3 %2 >/dev/null").arg(docvek, quoted(restored), quoted(archive)));
             expectSame("restore", restored + QStringLiteral("/BdDocumentosVek.db"), original);
         });
    run(QStringLiteral("compress -c %1 > %2").arg(quoted(original), quoted(z)));
    std::printf("sizes: database %.1f MB, container %.1f MB, compress %.1f MB, archive %.1f MB, gzip -9 %.1f MB (archive %.2fx)\n",
                dbBytes / 1e6, pakBytes / 1e6, QFileInfo(z).size() / 1e6, archiveBytes / 1e6, QFileInfo(gz).size() / 1e6,
                QFileInfo(gz).size() > 0 ? double(archiveBytes) / QFileInfo(gz).size() : 0.0);
    if (failures)
        std::printf("%d failures\n", failures);
    return failures ? 1 : 0;
}
