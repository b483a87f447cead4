// docvek: the command-line companion for scripted data work.

#include "base/LocalTime.h"
#include "datastore/BackupProcedure.h"
#include "datastore/DataDirLock.h"
#include "formats/Container.h"
#include "datastore/InstallData.h"
#include "formats/Keys.h"
#include "formats/TBackupFile.h"
#include "protection/AccessToken.h"
#include "formats/OptionsRecord.h"
#include "base/ProgramDir.h"
#include "base/Messages.h"
#include "datastore/Schema.h"
#include "datastore/StructureUpgrade.h"
#include "datastore/Engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <optional>

#include <termios.h>
#include <unistd.h>

namespace {

// Buffered by Qt apart from stderr, so it is flushed by hand where results must appear before a
// failure line.
QTextStream out(stdout);

// Messages of the layers below are kept and told with the reason of a failure.
class CollectingSink : public Messages::Sink
{
public:
    // Nobody is asked: the default answer is taken, which is no when the second button is the
    // default and yes otherwise.
    bool preguntar(const QString &, const QString &, bool secondDefault, Messages::Buttons, Messages::Kind) override
    {
        return !secondDefault;
    }
    // Each notice replaces the one before, so fail can add just the latest.
    void avisar(const QString &, const QString &text, Messages::Kind) override { last = Messages::displayText(text); }
    QString last;
};
// Global so that fail can read it; main installs it before any command runs.
CollectingSink sink;

// Stored names come from files anyone may have made: control characters are shown as \xNN.
QString printable(const QString &text)
{
    // An escape character comes out as "\x1b" and a tab as "\x09", so a stored name can neither
    // steer the terminal nor break the tab-separated listing of archive-info.
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Writes one line to stderr and returns 1, so a command can end with "return fail(...)". The last
// notice collected by sink is added in brackets unless the reason already contains it.
int fail(const QString &reason)
{
    QString line = Messages::displayText(reason);
    if (!sink.last.isEmpty() && !line.contains(sink.last))
        line += QStringLiteral(" (") + sink.last + QLatin1Char(')');
    // Line breaks become blanks before printable sees them, as it would write them out as "\x0a".
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line = line.simplified();
    std::fprintf(stderr, "docvek: %s\n", qPrintable(printable(line)));
    return 1;
}

// Leaves the exit status alone; the command goes on.
void warn(const QString &text)
{
    std::fprintf(stderr, "docvek: warning: %s\n", qPrintable(printable(text)));
}

// A missing volume is asked for on the terminal; without one nobody can put it in place.
bool askForVolume(int volume)
{
    // With standard input redirected the answer is no, so a script stops with an error instead of
    // waiting.
    if (!isatty(STDIN_FILENO))
        return false;
    // The dialogue uses the terminal itself, which keeps the question out of redirected output.
    FILE *tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return false;
    std::fprintf(tty, "Volume %d of the archive is missing: put it beside the first one and press Enter (q stops): ", volume);
    std::fflush(tty);
    char answer[16] = {};
    // A closed terminal counts as a refusal. Only the first character is looked at, so an empty
    // line means go on.
    const bool got = std::fgets(answer, sizeof answer, tty) != nullptr;
    std::fclose(tty);
    return got && answer[0] != 'q' && answer[0] != 'Q';
}

// docvek works on a data directory only while nobody else has it open.
bool lockData(DataDirLock &lock, const QString &dataDir)
{
    // The lock belongs to the calling command, which has to keep it in scope for as long as it
    // works on the directory. On failure the message has already been written, so the caller just
    // returns 1.
    if (lock.tryLock())
        return true;
    fail(DataDirLock::busyText(dataDir));
    return false;
}

void usage()
{
    out << "Usage: docvek COMMAND [ARGUMENTS]\n\n"
           "Commands:\n"
           "  init DIR                         create a data directory with every table and the sample rows\n"
           "  demo DIR [--documents N] [--entries M]\n"
           "                                   add N documents and M register entries (default 100000 and 0)\n"
           "  check DIR                        check and upgrade the structure of the tables of DIR\n"
           "  backup DATADIR DESTDIR [--no-date] [--volume-size BYTES] [--protect]\n"
           "                                   archive the data files of DATADIR; --protect asks for the access password\n"
           "  restore ARCHIVE.bck DATADIR      restore an archive into DATADIR, then check its structure\n"
           "  archive-info ARCHIVE.bck         describe an archive and its entries\n"
           "  pack DATADIR                     pack the data files into the enciphered container\n"
           "  options FILE                     print every field of an options file as name=value; never writes\n"
           "                                   (a shorter file is shown grown to full size, as the program reads it)\n"
           "  options --init FILE              write a fresh options file with the defaults\n"
           "  unpack DATADIR [--force]         unpack the enciphered container (--force: over plain data files)\n"
           "\n"
           "Passwords are never taken from the command line: --password-stdin reads them from standard\n"
           "input (one per line), otherwise they are asked on the terminal.\n"
           "  --help                           show this text\n";
    out.flush();
}

bool hasData(const QString &dir)
{
    return QFileInfo::exists(Engine::localDatabaseFile(dir));
}

int cmdInit(const QStringList &args)
{
    if (args.size() != 1)
        return fail(QStringLiteral("init needs one data directory"));
    const QString dir = args.first();
    // Nothing existing is written over: a database, other plain data files and an enciphered
    // container each stop the command before a lock is taken or a table created.
    if (hasData(dir) || !Container::plainFiles(dir).isEmpty())
        return fail(QStringLiteral("%1 already holds a database").arg(dir));
    if (QFileInfo::exists(Container::filePath(dir)))
        return fail(QStringLiteral("%1 holds encrypted data: unpack them instead").arg(dir));
    DataDirLock lock(dir);
    if (!lockData(lock, dir))
        return 1;
    auto engine = Engine::openLocal(dir);
    InstallData::createDataSet(*engine);
    engine->close();
    out << "Created " << QDir(dir).absolutePath() << "\n";
    return 0;
}

int cmdDemo(const QStringList &args)
{
    QString dir;
    int documents = 100000;
    int entries = 0;
    // An option takes the argument after it by advancing i. Given last, as in "demo DIR
    // --documents", it has no value, matches no branch and is reported as unknown; so is a second
    // directory.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        bool ok = true;
        if (a == QLatin1String("--documents") && i + 1 < args.size())
            documents = args.at(++i).toInt(&ok);
        else if (a == QLatin1String("--entries") && i + 1 < args.size())
            entries = args.at(++i).toInt(&ok);
        else if (!a.startsWith(QLatin1String("--")) && dir.isEmpty())
            dir = a;
        else
            return fail(QStringLiteral("unknown argument: %1").arg(a));
        // toInt clears ok for a text such as "12x"; for the directory argument ok simply stays
        // true.
        if (!ok || documents < 0 || entries < 0)
            return fail(QStringLiteral("counts must be whole numbers of zero or more"));
    }
    if (dir.isEmpty())
        return fail(QStringLiteral("demo needs a data directory"));
    // Without this test an empty database would be created beside the enciphered one.
    if (!hasData(dir) && QFileInfo::exists(Container::filePath(dir)))
        return fail(QStringLiteral("%1 holds encrypted data: unpack them first").arg(dir));
    DataDirLock lock(dir);
    if (!lockData(lock, dir))
        return 1;
    // Looked up under the lock and before openLocal, since opening could create the file and hide
    // that the directory was new.
    const bool fresh = !hasData(dir);
    auto engine = Engine::openLocal(dir);
    if (fresh)
        InstallData::createDataSet(*engine);
    InstallData::fillDemo(*engine, documents, entries, [](int done, int total) {
        // The carriage return rewrites the same line of stderr, so the count does not mix with the
        // result on stdout. The line break after the call ends that line.
        std::fprintf(stderr, "\r%d / %d", done, total);
    });
    std::fprintf(stderr, "\n");
    engine->close();
    out << "Added " << documents << " documents and " << entries << " register entries to " << QDir(dir).absolutePath() << "\n";
    return 0;
}

// Shows one line as each stage starts, with its maximum; other progress calls keep the behaviour
// of the base class.
class ConsoleProgress : public UpgradeProgress
{
public:
    void start(const QString &caption, const QString &, int maximum) override
    {
        std::fprintf(stderr, "%s (%d)\n", qPrintable(caption), maximum);
    }
};

// Goes from reading to writing: the file is tested for damage, then upgraded, then opened again to
// report what is really there. The version of each table is printed even if the upgrade failed,
// and the exit status is settled after that.
int cmdCheck(const QStringList &args)
{
    if (args.size() != 1)
        return fail(QStringLiteral("check needs one data directory"));
    const QString dir = args.first();
    if (!hasData(dir))
        return fail(QStringLiteral("%1 holds no database").arg(dir));
    DataDirLock lock(dir);
    if (!lockData(lock, dir))
        return 1;
    // A damaged file is told before anything writes to it.
    const QStringList damage = Engine::checkLocalFile(Engine::localDatabaseFile(dir));
    if (!damage.isEmpty())
        return fail(QStringLiteral("the database is damaged: %1").arg(damage.join(QStringLiteral("; ")).left(500)));
    ConsoleProgress progress;
    // The upgrade is given a function that opens the database instead of an open engine; the
    // engine used for the report below is opened once the upgrade has ended.
    StructureUpgrade upgrade([dir] { return Engine::openLocal(dir); }, dir);
    upgrade.setProgress(&progress);
    const bool ok = upgrade.checkDataStructure(false, true, {});
    auto engine = Engine::openLocal(dir);
    bool allExpected = true;
    QStringList seen;
    for (const StructureUpgrade::TableState &s : StructureUpgrade::scan(*engine)) {
        // A table may turn up more than once in the scan; its first state is the one printed and
        // judged.
        if (seen.contains(s.table))
            continue;
        seen << s.table;
        out << s.table << ' ' << (s.version < 0 ? QStringLiteral("missing") : QString::number(s.version)) << '\n';
        // Gathered over the whole loop instead of stopping at the first mismatch, so that the list
        // is complete.
        allExpected = allExpected && s.version == s.expected;
    }
    // Sends the table list out ahead of any failure line on stderr.
    out.flush();
    // The most telling cause comes first: a failed upgrade, then wrong versions, and the columns
    // only when the versions agree.
    if (!ok)
        return fail(QStringLiteral("the upgrade of %1 failed; the data were left as they were").arg(upgrade.failedTables().join(", ")));
    if (!allExpected)
        return fail(QStringLiteral("some tables are missing or not at the version this program expects"));
    const QStringList columns = StructureUpgrade::columnProblems(*engine);
    if (!columns.isEmpty())
        return fail(columns.join(QStringLiteral("; ")));
    return 0;
}

// Passwords come from standard input (--password-stdin) or the terminal, never the command line.
class PasswordSource
{
public:
    bool fromStdin = false;

    // Gives nullopt when there is no answer at all, at the end of the input or without a terminal.
    // An empty line is an answer and gives an empty string, so callers can tell the two apart.
    std::optional<QString> next(const QString &prompt)
    {
        if (fromStdin) {
            std::string line;
            if (!std::getline(std::cin, line))
                return std::nullopt;
            // getline leaves the '\r' of a file with Windows line ends, which would become part of
            // the password. Other blanks are kept.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return QString::fromLocal8Bit(line.c_str());
        }
        // Opened by name, so the question still works while standard input or output is
        // redirected.
        FILE *tty = std::fopen("/dev/tty", "r+");
        if (!tty)
            return std::nullopt;
        std::fprintf(tty, "%s: ", qPrintable(prompt));
        std::fflush(tty);
        termios old{};
        const int fd = fileno(tty);
        // The settings are kept in old for putting back. If they cannot be read, the echo is
        // neither switched off nor restored.
        const bool terminal = tcgetattr(fd, &old) == 0;
        if (terminal) {
            termios quiet = old;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // TCSAFLUSH also drops what was typed before the prompt, so stray keys do not end up
            // in the password.
            tcsetattr(fd, TCSAFLUSH, &quiet);
        }
        char buffer[256] = {};
        const bool got = std::fgets(buffer, sizeof buffer, tty) != nullptr;
        // Restored before the result of the read is looked at, so a failed read does not leave the
        // terminal without echo.
        if (terminal)
            tcsetattr(fd, TCSAFLUSH, &old);
        // The user's Enter was not echoed, so the line is ended here.
        std::fprintf(tty, "\n");
        std::fclose(tty);
        if (!got)
            return std::nullopt;
        QString text = QString::fromLocal8Bit(buffer);
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        return text;
    }

    // Does nothing when there is no terminal to write to.
    static void tell(const QString &text)
    {
        if (FILE *tty = std::fopen("/dev/tty", "w")) {
            std::fprintf(tty, "%s\n", qPrintable(text));
            std::fclose(tty);
        }
    }

    // Two attempts, as the program's password request allows.
    bool prove(const QByteArray &token, const QString &prompt)
    {
        // With --password-stdin each attempt reads a further line, so the right password may stand
        // on the first or the second. Input that ends early refuses at once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::optional<QString> p = next(prompt);
            if (!p)
                return false;
            if (AccessToken::matches(*p, token))
                return true;
            if (!fromStdin)   // the terminal is told at once; a script gets the one line of the failure
                tell(QStringLiteral("The password is not valid"));
        }
        return false;
    }
};

// Takes "--password-stdin" out of the arguments.
PasswordSource passwordSource(QStringList &args)
{
    PasswordSource source;
    // The option is removed from the caller's list, so this has to run before a command counts its
    // arguments or looks for unknown options.
    source.fromStdin = args.removeAll(QStringLiteral("--password-stdin")) > 0;
    return source;
}

// An empty result means that no password could be read, and callers test for it. A password that
// is not acceptable throws instead, which main turns into the failure line.
QByteArray newToken(PasswordSource &source)
{
    const std::optional<QString> p = source.next(QStringLiteral("Access password"));
    if (!p)
        return {};
    // Tested before the length, so text that cannot be represented gets its own message.
    if (!AccessToken::representable(*p))
        throw std::runtime_error(qPrintable(AccessToken::unrepresentableText()));
    if (p->size() < AccessToken::MinLength || p->size() > AccessToken::MaxLength)
        throw std::runtime_error(qPrintable(QStringLiteral("The password must have at least %1 characters and at most %2")
                                                .arg(AccessToken::MinLength).arg(AccessToken::MaxLength)));
    // Typing is hidden, so a slip would go unseen: the terminal asks twice. From standard input a
    // single line is enough.
    if (!source.fromStdin) {
        const std::optional<QString> again = source.next(QStringLiteral("Confirm the access password"));
        if (!again || *again != *p)
            throw std::runtime_error("The passwords do not match");
    }
    return AccessToken::tokenOf(*p);
}

// Runs the cheap tests first: arguments, presence of data and lock all come before the password is
// asked, and the destination is created after that. A refused password therefore leaves no new
// directory.
int cmdBackup(QStringList args)
{
    PasswordSource source = passwordSource(args);
    bool dated = true;
    // Giving a password on standard input asks for protection by itself, without --protect.
    bool protect = source.fromStdin;
    // Below zero means that the option was not given; zero is a value the user may choose.
    qint64 volumeSize = -1;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--no-date")) {
            dated = false;
        } else if (a == QLatin1String("--protect")) {
            protect = true;
        } else if (a == QLatin1String("--volume-size") && i + 1 < args.size()) {
            bool ok = false;
            volumeSize = args.at(++i).toLongLong(&ok);
            // Zero passes and so does anything from two chunks up; the sizes between are refused.
            if (!ok || volumeSize < 0 || (volumeSize > 0 && volumeSize < 2 * TBackupFile::ChunkSize))
                return fail(QStringLiteral("the volume size must be 0 or at least %1 bytes").arg(2 * TBackupFile::ChunkSize));
        } else if (a.startsWith(QLatin1String("--"))) {
            return fail(QStringLiteral("unknown option: %1").arg(a));
        } else {
            positional << a;
        }
    }
    if (positional.size() != 2)
        return fail(QStringLiteral("backup needs a data directory and a destination directory"));
    const QString dataDir = positional.at(0);
    const QString destDir = positional.at(1);
    if (Container::plainFiles(dataDir).isEmpty())
        return fail(QStringLiteral("%1 holds no data files").arg(dataDir));
    DataDirLock lock(dataDir);
    if (!lockData(lock, dataDir))
        return 1;
    QByteArray token;
    if (protect) {
        token = newToken(source);
        // Stops here instead of going on with an empty token, which would make an archive without
        // protection although one was asked for.
        if (token.isEmpty())
            return fail(QStringLiteral("no access password was given"));
    }
    if (!QDir().mkpath(destDir))
        return fail(QStringLiteral("The following directory can not be created: %1").arg(destDir));
    const QString archive = QDir(destDir).absoluteFilePath(BackupProcedure::fileName(QDate::currentDate(), dated));
    // Worked out from the destination, which exists by now, and only when no size was given.
    if (volumeSize < 0)
        volumeSize = BackupProcedure::volumeSizeFor(destDir);
    QString error;
    if (!BackupProcedure::makeBackup(dataDir, archive, token, volumeSize, {}, [](int) { return true; }, &error))
        return fail(QStringLiteral("The backup has not been completed: %1").arg(error));
    // The path stands alone on stdout, so a script can take it as the result.
    out << archive << '\n';
    return 0;
}

// The archive is checked, and its password proven, before anything is restored into the directory.
// The restored data then go through the structure upgrade.
int cmdRestore(QStringList args)
{
    PasswordSource source = passwordSource(args);
    if (args.size() != 2)
        return fail(QStringLiteral("restore needs an archive and a data directory"));
    const QString archive = args.at(0);
    const QString dataDir = args.at(1);
    DataDirLock lock(dataDir);
    if (!lockData(lock, dataDir))
        return 1;
    QByteArray key;
    // The password is asked from within the check, through the function given here. The check
    // hands back in key what the restore below needs to read the archive.
    const BackupProcedure::Check check = BackupProcedure::checkArchive(
        archive, {}, [&](const QByteArray &token) { return source.prove(token, QStringLiteral("Access to a backup")); }, key);
    if (check != BackupProcedure::Check::Ok)
        return fail(BackupProcedure::checkText(check));
    QString error;
    QStringList warnings;
    const bool restored = BackupProcedure::restore(archive, dataDir, key, {}, askForVolume, &error, &warnings);
    // Told before the result is tested, so they are seen even when the restore fails.
    for (const QString &w : warnings)
        warn(w);
    if (!restored)
        return fail(QStringLiteral("An error has been found while restoring the backup: %1").arg(error));
    // An archive may hold tables of an older structure, so the upgrade follows directly, under the
    // same lock. If it fails, the restored files stay in place.
    StructureUpgrade upgrade([dataDir] { return Engine::openLocal(dataDir); }, dataDir);
    if (!upgrade.checkDataStructure(false, true, {}))
        return fail(QStringLiteral("the backup was restored but its structure could not be upgraded"));
    out << "The restore operation has finished successfully\n";
    return 0;
}

// Works on the archive alone and takes no lock on a data directory. A protected archive is
// described only after its password has been proven.
int cmdArchiveInfo(QStringList args)
{
    PasswordSource source = passwordSource(args);
    if (args.size() != 1)
        return fail(QStringLiteral("archive-info needs an archive"));
    const QFileInfo file(args.first());
    if (!file.exists())
        return fail(QStringLiteral("%1: no such file").arg(args.first()));
    if (!file.isFile())
        return fail(QStringLiteral("%1 is not a file").arg(args.first()));
    TBackupFile archive;
    QString error;
    // Keeps the text of the latest error, which the failure lines below prefer to a general one.
    archive.OnError = [&](int, const QString &text) { error = text; };
    archive.OnNeedDisk = [](int volume, bool &go) { go = askForVolume(volume); };
    TBackupFile::Header header;
    if (!archive.ReadHeader(args.first(), header))
        return fail(error.isEmpty() ? QStringLiteral("Cannot read archive") : error);
    QString name;
    QByteArray token;
    // The title carries the backup's name and the access token. An archive whose title does not
    // split this way is still listed, with a note in place of the name.
    const bool ours = TBackupFile::splitTitle(header.title, name, token);
    if (ours && !token.isEmpty()) {
        // Tells a script how to give the password, instead of failing later without a hint.
        if (!source.fromStdin && !isatty(STDIN_FILENO))
            return fail(QStringLiteral("the archive is protected: give its password with --password-stdin"));
        if (!source.prove(token, QStringLiteral("Access to a backup")))
            return fail(QStringLiteral("Access to the selected backup is not granted"));
        // Set after the proof and before List, which is the call that reads the entries.
        archive.accessKey = token;
    }
    QList<TBackupFile::Entry> entries;
    // The result is kept and tested at the end, so whatever entries were obtained are printed
    // before a failure is told.
    const bool listed = archive.List(args.first(), header, entries);
    out << "title: " << (ours ? printable(name) : QStringLiteral("(not a backup of this program)")) << '\n';
    out << "protected: " << (token.isEmpty() ? "no" : "yes") << '\n';
    out << "total bytes: " << header.totalBytes << '\n';
    out << "files: " << header.fileCount << '\n';
    // One entry a line, its fields parted by tabs; printable turns a tab inside a name into
    // "\x09", which keeps the columns whole.
    for (const TBackupFile::Entry &e : entries)
        out << printable(e.name) << '\t' << e.date.toString(Qt::ISODate) << '\t' << e.size << '\n';
    out.flush();
    if (!listed)
        return fail(error.isEmpty() ? TBackupFile::errorText(archive.lastError()) : error);
    return 0;
}

// The plain files are deleted only after pack has reported success, so a failure while packing
// leaves them where they were.
int cmdPack(QStringList args)
{
    PasswordSource source = passwordSource(args);
    if (args.size() != 1)
        return fail(QStringLiteral("pack needs a data directory"));
    const QString dataDir = args.first();
    if (Container::plainFiles(dataDir).isEmpty())
        return fail(QStringLiteral("%1 holds no data files").arg(dataDir));
    DataDirLock lock(dataDir);
    if (!lockData(lock, dataDir))
        return 1;
    // Without an access password the names could not be read back: refuse.
    const QByteArray token = newToken(source);
    if (token.isEmpty())
        return fail(QStringLiteral("an access password is needed to encrypt the data"));
    QString error;
    if (!Container::pack(dataDir, token, {}, &error))
        return fail(Messages::displayText(error).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // A failure here leaves the data in both forms, a state in which unpack asks for --force.
    if (!Container::deletePlainFiles(dataDir))
        return fail(QStringLiteral("the container was written but the data files could not be deleted"));
    out << Container::filePath(dataDir) << '\n';
    return 0;
}

int cmdUnpack(QStringList args)
{
    PasswordSource source = passwordSource(args);
    // Taken out before the count, so the option may stand before or after the directory.
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    if (args.size() != 1)
        return fail(QStringLiteral("unpack needs a data directory"));
    const QString dataDir = args.first();
    // Tested ahead of the plain files, so a directory without a container is told so whether or
    // not --force was given.
    if (!QFileInfo::exists(Container::filePath(dataDir)))
        return fail(QStringLiteral("%1 holds no encrypted data file").arg(dataDir));
    // The program asks before the container replaces plain data; a script says so with --force.
    if (!force && !Container::plainFiles(dataDir).isEmpty())
        return fail(QStringLiteral("%1 holds the data both encrypted and not encrypted: unpacking would replace the "
                                   "plain files (--force does so)")
                        .arg(dataDir));
    DataDirLock lock(dataDir);
    if (!lockData(lock, dataDir))
        return 1;
    Container::Callbacks cb;
    // The container gets the engine's own test of the data as its verify step, and asks for the
    // password through the same two attempts as a restore.
    cb.verify = Engine::checkLocalData;
    cb.askPassword = [&](const QByteArray &token) { return source.prove(token, QStringLiteral("Decrypt data")); };
    QString error;
    if (!Container::unpack(dataDir, false, cb, &error))
        return fail(Messages::displayText(error).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    out << "Unpacked " << QDir(dataDir).absolutePath() << '\n';
    return 0;
}

// Has two separate paths: --init writes a file of defaults, and without it the file is only read
// and printed. Neither touches a data directory, so no lock is taken.
int cmdOptions(const QStringList &args)
{
    const bool init = args.contains(QStringLiteral("--init"));
    QStringList rest = args;
    rest.removeAll(QStringLiteral("--init"));
    if (rest.size() != 1)
        return fail(QStringLiteral("options needs one options file"));
    const QString path = rest.first();
    OptionsRecord record;
    if (init) {
        // Only a new file or one that already is an options record is written, never through a link or a device.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            if (!OptionsRecord::isRecordFile(path))
                return fail(QStringLiteral("%1 exists and is not an options file: it was left as it was").arg(path));
        }
        record = OptionsRecord::defaults(ProgramDir::path());
        if (!record.save(path))
            return fail(QStringLiteral("cannot write %1").arg(path));
        out << path << '\n';
        return 0;
    }
    // Tested apart from the next check so that a mistyped path gets a message of its own.
    if (!QFileInfo::exists(path))
        return fail(QStringLiteral("%1 does not exist").arg(path));
    if (!OptionsRecord::isRecordFile(path))
        return fail(QStringLiteral("%1 is not an options file").arg(path));
    // Showing never writes: a shorter record is shown grown, as the program would read it.
    bool grown = false;
    if (!record.readFrom(path, ProgramDir::path(), 1024, &grown))
        return fail(QStringLiteral("cannot read %1").arg(path));
    for (const OptionsRecord::FieldDef &f : OptionsRecord::fields())
        out << f.name << '=' << record.text(f) << '\n';
    return 0;
}

} // namespace

// Picks the command, whose return value becomes the exit status: 0 for success and 1 for a
// failure.
int main(int argc, char **argv)
{
    LocalTime::readZoneOnce();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("docvek"));
    // Done before a command is chosen, so that notices from the layers below reach fail.
    Messages::install(&sink);
    QStringList args = app.arguments().mid(1);
    // Calling without a command shows the same help but returns 1, so a script that lost its
    // arguments notices.
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        usage();
        return args.isEmpty() ? 1 : 0;
    }
    const QString command = args.takeFirst();
    // Exceptions from any command end as the one failure line on stderr and status 1.
    try {
        if (command == QLatin1String("init"))
            return cmdInit(args);
        if (command == QLatin1String("demo"))
            return cmdDemo(args);
        if (command == QLatin1String("check"))
            return cmdCheck(args);
        if (command == QLatin1String("backup"))
            return cmdBackup(args);
        if (command == QLatin1String("restore"))
            return cmdRestore(args);
        if (command == QLatin1String("archive-info"))
            return cmdArchiveInfo(args);
        if (command == QLatin1String("options"))
            return cmdOptions(args);
        if (command == QLatin1String("pack"))
            return cmdPack(args);
        if (command == QLatin1String("unpack"))
            return cmdUnpack(args);
    } catch (const EngineError &e) {
        return fail(e.message());
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    // Reached only when no name matched, since each branch above returns.
    return fail(QStringLiteral("unknown command '%1' (see docvek --help)").arg(command));
}
