/*
 * Brings stored tables up to the format mark, locale, columns and indexes the program expects.
 * checkDataStructure drives the work: checkDataVersion updates the marks first, scan then compares
 * stored versions with the schema, refreshIndexes remakes stale indexes of tables already current,
 * and upgradeTable changes the marked ones. Failed tables gather in m_failed, and one entry is
 * enough to undo the run: a server transaction is not committed, and local files are put back from
 * the safety copy if one was taken. m_prompted is shared by both phases, so the backup question
 * comes up once.
 */
#include "datastore/StructureUpgrade.h"

#include "base/Messages.h"
#include "base/ProgramDir.h"
#include "datastore/Schema.h"
#include "base/tExcepcion.h"
#include "datastore/Engine.h"
#include "datastore/SqlText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>

namespace {

QString appTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("DocumentosVek") : name;
}

// Copies the files directly inside a directory, hidden ones too, but not its subdirectories. The
// first file that cannot be copied throws, so a caller never goes on with a partial copy.
void copyDirectoryFiles(const QString &from, const QString &to)
{
    QDir src(from);
    for (const QString &name : src.entryList(QDir::Files | QDir::Hidden)) {
        const QString target = QDir(to).filePath(name);
        // QFile::copy refuses to overwrite, so an existing target has to go first.
        QFile::remove(target);
        if (!QFile::copy(src.filePath(name), target))
            throw EngineError(EngineCode::WriteError, QStringLiteral("Cannot copy %1 to %2").arg(src.filePath(name), to));
    }
}

// Removes files only; subdirectories and their contents stay.
void emptyDirectory(const QString &path)
{
    QDir dir(path);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

} // namespace

StructureUpgrade::StructureUpgrade(EngineFactory openEngine, QString dataDir)
    : m_openEngine(std::move(openEngine)), m_dataDir(std::move(dataDir))
{
}

StructureUpgrade::~StructureUpgrade() = default;

QString StructureUpgrade::systemLocale()
{
    return QLocale::system().name();
}

// True when the data directory is itself the temporary one. An empty m_dataDir means a server
// database, which has no directory to compare.
bool StructureUpgrade::workingOnCopy() const
{
    return !m_dataDir.isEmpty() && QDir(m_dataDir).absolutePath() == QDir(ProgramDir::tempDir()).absolutePath();
}

// Asks at most once per object. A call with askBackup false or without a procedure leaves
// m_prompted unset, so a later call may still ask.
void StructureUpgrade::backupPrompt(bool askBackup, const BackupProcedure &backup)
{
    if (!askBackup || !backup || m_prompted)
        return;
    // Set before the question, so that a "no" is remembered as well as a "yes".
    m_prompted = true;
    if (Messages::Preguntar(appTitle(),
                            QStringLiteral("Warning: the structure of the program databases is going to be changed.\r\r"
                                           "Before performing this operation you should make a backup of your data.\r\r"
                                           "Do you want to save your data now? (recommended)"),
                            false, Messages::YesNo, Messages::Confirmation))
        backup();
}

// Updates the format and locale kept in each "Bd*" table's meta, not the columns. Returns true
// when a format was behind, which tells checkDataStructure that the backup question has had its
// turn.
bool StructureUpgrade::checkDataVersion(bool askBackup, const BackupProcedure &backup)
{
    std::unique_ptr<Engine> engine = m_openEngine();
    const QString locale = systemLocale();
    const QString format = QString::fromLatin1(Engine::FormatVersion);
    QStringList files;
    for (const QString &t : engine->tables())
        if (SqlText::matchesMask(t, QStringLiteral("Bd*")))
            files << t;

    bool upgraded = false;
    bool firstUpgraded = false;
    bool localeDiffers = false;
    bool windowShown = false;
    for (int i = 0; i < files.size(); ++i) {
        const QString &table = files.at(i);
        TableMeta meta = engine->meta(table);
        // The first table stands for the whole set: its locale alone decides whether the others
        // are compared. Writing its meta is outside any try, so a failure here leaves the method
        // and ends the check, while later tables may fail one by one.
        if (i == 0) {
            if (meta.format < format) {
                backupPrompt(askBackup, backup);
                meta.format = format;
                engine->setMeta(table, meta);
                firstUpgraded = upgraded = true;
            }
            localeDiffers = meta.locale != locale;
        }
        // Once the first table was behind or has another locale, no table is skipped and each one
        // moves the bar. With ten tables and the first one stale, the window starts at i = 0 with
        // 10 steps and gets 10 advances.
        if (!firstUpgraded && meta.format >= format && !localeDiffers)
            continue;
        if (!windowShown) {
            windowShown = true;
            m_progress->start(QStringLiteral("%1, upgrading data version").arg(appTitle()),
                              QStringLiteral("This process is upgrading the structure of your databases to adapt them "
                                             "to the new format used by this version of the program.\r\rPlease, wait a moment..."),
                              int(files.size()) - i);
        }
        if (meta.format < format) {
            backupPrompt(askBackup, backup);
            try {
                meta.format = format;
                engine->setMeta(table, meta);
            } catch (const std::exception &) {
                // Left in its old format; tried again at the next start.
            }
            upgraded = true;
        }
        // The language is changed apart from the format, so a failure is reported for this table
        // and the loop goes on.
        if (localeDiffers && meta.locale != locale) {
            try {
                meta.locale = locale;
                engine->setMeta(table, meta);
            } catch (const std::exception &e) {
                tExcepcion::instance().report(e, QStringLiteral("Error changing language of file \"%1\"").arg(table));
            }
        }
        m_progress->advance();
    }
    if (windowShown)
        m_progress->finish();
    return upgraded;
}

// Gives one entry for each expected version, so a table listed twice there appears twice; callers
// keep a list of the names they have handled. Table names are matched in any case.
QList<StructureUpgrade::TableState> StructureUpgrade::scan(Engine &engine)
{
    QList<TableState> out;
    const QStringList present = engine.tables();
    for (const Schema::ExpectedVersion &e : Schema::expectedVersions()) {
        TableState s;
        s.table = e.table;
        s.expected = e.version;
        const bool exists = std::any_of(present.begin(), present.end(),
                                        [&](const QString &t) { return t.compare(e.table, Qt::CaseInsensitive) == 0; });
        if (exists) {
            try {
                s.version = engine.meta(e.table).major;
            } catch (const std::exception &) {
                // Meta that cannot be read gives -1, and the callers here skip negative versions
                // instead of upgrading from an unknown state.
                s.version = -1;
            }
        }
        out << s;
    }
    return out;
}

// Compares names only and changes nothing. The columns expected are those of the version the table
// has now, so a table still waiting for its upgrade is not reported for columns it has yet to get.
QStringList StructureUpgrade::columnProblems(Engine &engine)
{
    QStringList problems;
    QStringList seen;
    for (const TableState &s : scan(engine)) {
        const TableDef *def = Schema::table(s.table);
        if (s.version < 0 || !def || seen.contains(s.table))
            continue;
        seen << s.table;
        QStringList expected;
        for (const ColumnDef &c : def->columnsAt(s.version))
            expected << c.name.toLower();
        QStringList actual;
        for (const QString &c : engine.columns(s.table))
            actual << c.toLower();
        QStringList missing;
        QStringList unexpected;
        for (const QString &c : expected)
            if (!actual.contains(c))
                missing << c;
        for (const QString &c : actual)
            if (!expected.contains(c))
                unexpected << c;
        if (missing.isEmpty() && unexpected.isEmpty())
            continue;
        QStringList parts;
        if (!missing.isEmpty())
            parts << QStringLiteral("missing %1").arg(missing.join(QStringLiteral(", ")));
        if (!unexpected.isEmpty())
            parts << QStringLiteral("not declared %1").arg(unexpected.join(QStringLiteral(", ")));
        problems << QStringLiteral("%1 (version %2): columns %3").arg(s.table).arg(s.version).arg(parts.join(QStringLiteral("; ")));
    }
    return problems;
}

// The indexes an upgrade from a version makes: new ones, and those whose uniqueness changed.
static QList<const IndexDef *> indexesMade(const TableDef &def, int from)
{
    QList<const IndexDef *> made;
    for (const IndexDef &index : def.indexes) {
        const bool before = index.presentAt(from);
        const bool after = index.presentAt(def.version);
        // An index that is plain at version 3 and unique at 5 is made again when going from 3 to
        // 5. upgradeTable drops such an index by the matching condition, and the two must stay in
        // step or the name would still be taken.
        if (after && (!before || index.uniqueAt(from) != index.uniqueAt(def.version)))
            made << &index;
    }
    return made;
}

// Returns true when nothing needed upgrading or every marked table succeeded. Exceptions are
// logged and give false, with m_failed possibly empty, so callers should go by the result.
bool StructureUpgrade::checkDataStructure(bool askBackup, bool showErrors, const BackupProcedure &backup)
{
    m_failed.clear();
    try {
        // The data version step may have asked already; marking it here also covers the case where
        // it ran with asking turned off.
        if (checkDataVersion(askBackup, backup))
            m_prompted = true;
        std::unique_ptr<Engine> engine = m_openEngine();
        QStringList marked;
        int count = 0;
        int steps = 0;   // a table's changes, then each index it makes: at a million rows, seconds each
        for (const TableState &s : scan(*engine)) {
            if (s.version < 0 || s.version == s.expected)
                continue;
            ++count;
            if (!marked.contains(s.table)) {
                marked << s.table;
                // Matches the advances of upgradeTable: one for each index made and one at the
                // end, so a table that gains two indexes counts 3.
                steps += 1 + int(indexesMade(*Schema::table(s.table), s.version).size());
            }
        }
        // Comes before the early return because tables at the right version can still have stale
        // indexes. Its failures are logged and do not change the result.
        refreshIndexes(*engine);
        if (count == 0)
            return true;

        backupPrompt(askBackup, backup);
        m_progress->start(QStringLiteral("%1, upgrading data structure").arg(appTitle()),
                          QStringLiteral("This process is upgrading the structure of your databases to adapt them to "
                                         "the new format used by this version of the program.\r\rPlease, wait a moment..."),
                          steps);
        // When the data already lives in the temporary directory, the copy is skipped: emptying
        // that directory would delete the data itself.
        const bool safetyCopy = !m_dataDir.isEmpty() && !workingOnCopy();
        const QString temp = ProgramDir::tempDir();
        if (safetyCopy) {
            // The engine is closed while its files are copied, so that the copy is of a database
            // at rest. Emptying the directory first keeps leftovers of an earlier run from being
            // restored as data.
            engine->close();
            QDir().mkpath(temp);
            emptyDirectory(temp);
            copyDirectoryFiles(m_dataDir, temp);
            engine->open();
        }
        // A server database has no files to copy: one transaction guards every step.
        std::unique_ptr<Transaction> serverGuard;
        // The guard is declared after the engine and so is destroyed before it: an exception ends
        // the transaction while the engine still exists.
        if (m_dataDir.isEmpty())
            serverGuard = std::make_unique<Transaction>(*engine);

        // Only the tables named here are upgraded, in this order. A failure does not stop the
        // loop, so the message can name every table that failed.
        for (const char *name : {"BdContactosReg", "BdDocumentos", "BdRegistroDoc"}) {
            const QString table = QString::fromLatin1(name);
            if (marked.contains(table))
                upgradeTable(*engine, table);
        }
        // A table that fails before its indexes advances once instead of its full count; this
        // makes up the difference.
        m_progress->setPosition(steps);

        // One failed table leaves the transaction uncommitted, the successful tables included. It
        // is ended here, before the message box, so that it is not held open while the user reads.
        if (serverGuard) {
            if (m_failed.isEmpty())
                serverGuard->commit();
            serverGuard.reset();
        }
        if (m_failed.isEmpty()) {
            m_progress->holdFull();
        } else {
            // Puts back all files, also those of tables that succeeded. The directory is emptied
            // first so that no file created during the upgrade, such as a journal, stays beside
            // the restored database.
            if (safetyCopy) {
                engine->close();
                emptyDirectory(m_dataDir);
                copyDirectoryFiles(temp, m_dataDir);
            }
            if (showErrors)
                Messages::Avisar(QStringLiteral("Error"),
                                 QStringLiteral("Errors have been found while upgrading the following databases:\r\r%1\r\r"
                                                "Please, to fix this problem contact the author at:\r%2")
                                     .arg(m_failed.join(QStringLiteral(", ")), m_support),
                                 Messages::Error);
        }
        if (safetyCopy) {
            // rmdir removes only an empty directory, so one with subdirectories stays.
            emptyDirectory(temp);
            QDir().rmdir(temp);
        }
        m_progress->finish();
    } catch (const std::exception &e) {
        logSilently(QStringLiteral("Check data structure"), e);
        m_progress->finish();
        return false;
    }
    return m_failed.isEmpty();
}

// Handles only tables already at their expected version; the others get their indexes from
// upgradeTable. Stale indexes are gathered first, which gives the bar its total and shows no
// window when there are none.
void StructureUpgrade::refreshIndexes(Engine &engine)
{
    struct Stale
    {
        // Both pointers refer to the schema's own definitions, which must outlive the list.
        const TableDef *table;
        const IndexDef *index;
        bool present;
    };
    QList<Stale> stale;
    QStringList seen;
    for (const TableState &s : scan(engine)) {
        const TableDef *def = Schema::table(s.table);
        if (!def || s.version < 0 || s.version != s.expected || seen.contains(s.table))
            continue;
        seen << s.table;
        for (const IndexDef &index : def->indexes) {
            if (!index.presentAt(s.version))
                continue;
            const std::optional<QString> stored = engine.storedIndexStatement(s.table, index.name);
            // An engine that returns no statement can only be asked whether the index exists. With
            // a statement, empty text means the index is absent, and text that differs from the
            // one the schema would produce now means it must be remade.
            const bool present = stored ? !stored->isEmpty() : engine.hasIndex(s.table, index.name);
            if (!present || (stored && *stored != engine.indexStatement(*def, index, s.version)))
                stale << Stale{def, &index, present};
        }
    }
    if (stale.isEmpty())
        return;
    m_progress->start(QStringLiteral("%1, rebuilding indexes").arg(appTitle()),
                      QStringLiteral("This process is rebuilding the indexes of your databases.\r\rPlease, wait a moment..."),
                      int(stale.size()));
    for (const Stale &s : std::as_const(stale)) {
        // Each in a transaction of its own: an index that cannot be made leaves the one it replaced.
        try {
            Transaction tx(engine);
            if (s.present)
                engine.dropIndex(s.table->name, s.index->name);
            engine.createIndex(*s.table, *s.index, s.table->version);
            tx.commit();
        } catch (const std::exception &e) {
            logSilently(QStringLiteral("Rebuilding the index %1 of %2").arg(s.index->name, s.table->name), e);
        }
        m_progress->advance();
    }
    m_progress->finish();
}

// Takes one table from its stored version to the schema's in a single transaction. Errors do not
// leave the method: the table's name goes into m_failed and the caller decides what to undo.
void StructureUpgrade::upgradeTable(Engine &engine, const QString &table)
{
    const TableDef *def = Schema::table(table);
    TableMeta meta;
    try {
        meta = engine.meta(table);
        // A table newer than the schema is left as it is.
        if (meta.major >= def->version) {
            m_progress->advance();
            return;
        }
        const int from = meta.major;
        const int to = def->version;
        Transaction tx(engine);
        // Runs inside the transaction and the try, so an exception from it counts as a failed
        // upgrade of this table.
        if (beforeStep)
            beforeStep(table, from);

        // Indexes that go or change first, so that a name can be reused.
        for (const IndexDef &index : def->indexes) {
            const bool before = index.presentAt(from);
            const bool after = index.presentAt(to);
            if (before && (!after || index.uniqueAt(from) != index.uniqueAt(to)))
                engine.dropIndex(table, index.name);
        }
        // New columns are appended in the order of the versions that brought them.
        QList<ColumnDef> added;
        for (const ColumnDef &c : def->columns)
            if (c.since > from && c.since <= to)
                added << c;
        // Going from 3 to 5, a column since 5 declared before one since 4 is still added after it,
        // as it would be in two separate upgrades. The stable sort keeps the declared order within
        // a version.
        std::stable_sort(added.begin(), added.end(), [](const ColumnDef &a, const ColumnDef &b) { return a.since < b.since; });
        for (const ColumnDef &c : added)
            engine.addColumn(table, c, to);
        // Only columns the table had before are resized; added ones were created for the target
        // version. New indexes come after this step, since resizing may rebuild the whole table,
        // as it does in SQLite.
        for (const ColumnDef &c : def->columns)
            if (c.since <= from && c.resizedAt > from && c.resizedAt <= to)
                engine.setColumnSize(table, c, c.sizeAt(to));
        for (const IndexDef *index : indexesMade(*def, from)) {
            engine.createIndex(*def, *index, to);
            m_progress->advance();
        }
        // The version is written last and in the same transaction, so the table never carries a
        // number its structure has not reached.
        meta.major = to;
        meta.minor = 0;
        engine.setMeta(table, meta);
        tx.commit();
    } catch (const std::exception &e) {
        logSilently(QStringLiteral("Upgrading %1").arg(table), e);
        m_failed << table;
        try {
            // By now the transaction object is gone, so the repair works outside it. A repair that
            // fails is reported, and the remaining tables still get their turn.
            engine.repairTable(table);
        } catch (const std::exception &re) {
            tExcepcion::instance().report(re, QStringLiteral("Repair Table: ") + table);
        }
    }
    m_progress->advance();
}
