#include "datastore/Engine.h"

#include "base/FileSafety.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

#include <sqlite3.h>

namespace {

class SqliteEngine final : public Engine
{
public:
    explicit SqliteEngine(const QString &dataDir) { m_dataDir = dataDir; }

    bool isLocal() const override { return true; }
    QString joinInOrder() const override { return QStringLiteral("cross join"); }

    void openConnection() override
    {
        configureLocalLibrary();
        QDir().mkpath(m_dataDir);
        const QString file = localDatabaseFile(m_dataDir);
        const bool fresh = !QFileInfo::exists(file);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(lockRetryCount * lockWaitMs));
        if (!db.open()) {
            const EngineError err(EngineCode::ExclusiveRefused, db.lastError().text());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            throw err;
        }
        if (fresh)
            FileSafety::restrictToOwner(file);   // journals take the database's modes
        auto *handle = *static_cast<sqlite3 *const *>(db.driver()->handle().data());
        sqlite3_extended_result_codes(handle, 1);
        // A closed database is one file: a rollback journal, never a WAL beside it.
        exec(QStringLiteral("pragma journal_mode = delete"));
    }

    QString typeSql(const ColumnDef &c, int version) const override
    {
        switch (c.type) {
        case FieldType::AutoInc: return QStringLiteral("integer primary key autoincrement");
        case FieldType::Integer: return QStringLiteral("integer");
        case FieldType::String: return QStringLiteral("varchar(%1)").arg(c.sizeAt(version));
        case FieldType::Boolean: return QStringLiteral("boolean");
        case FieldType::Date: return QStringLiteral("date");
        case FieldType::DateTime: return QStringLiteral("datetime");
        case FieldType::Currency: return QStringLiteral("decimal(19,4)");
        case FieldType::Float: return QStringLiteral("double");
        case FieldType::Memo: return QStringLiteral("text");
        case FieldType::Blob: return QStringLiteral("blob");
        }
        return {};
    }

    QString defaultSql(const ColumnDef &c) const override
    {
        return c.type == FieldType::Boolean ? QString::number(c.defaultValue.toBool() ? 1 : 0) : quoteLiteral(c.defaultValue);
    }

    // The name indexes fold through built-in functions only, so that the file behaves the same in
    // any SQLite tool: letters lower-cased, accents dropped, "ñ" kept a letter of its own that sorts
    // between "n" and "o" (an "n" followed by the highest ASCII character). Lists sort by the same
    // expression, so these indexes serve their order too.
    QString ciField(const QString &field) const override
    {
        return QStringLiteral("(replace(%1, 'ñ', 'n' || char(127)))").arg(foldExpression(field));
    }
    QString foldExpression(const QString &field) const override
    {
        // lower() folds ASCII only, as foldText does; the accented letters one by one.
        QString expr = QStringLiteral("lower(%1)").arg(field);
        for (qsizetype i = 0; i < foldedLetters().size(); ++i)
            expr = QStringLiteral("replace(%1, '%2', '%3')").arg(expr, foldedLetters().at(i), foldedInto().at(i));
        return expr;
    }
    bool nullsFirst() const override { return true; }
    QString insertSuffix(const QString &) const override { return {}; }
    qint64 insertedId(QSqlQuery &q) const override { return q.lastInsertId().toLongLong(); }

    QVariant toDb(const QVariant &value) const override
    {
        // Dates are stored as ISO text, which sorts and compares as dates do.
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().toString(Qt::ISODate);
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? 1 : 0;
        return value;
    }

    QStringList tables() override
    {
        QStringList out;
        QSqlQuery q = exec(QStringLiteral("select name from sqlite_master where type = 'table' and name "
                                          "not like 'sqlite%' and name <> ? order by name"),
                           {QLatin1String(MetaTable)});
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    QStringList columns(const QString &table) override
    {
        QStringList out;
        QSqlQuery q = exec(QStringLiteral("select name from pragma_table_info(?)"), {table});
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    bool hasIndex(const QString &table, const QString &indexName) override
    {
        return scalar(QStringLiteral("select count(*) from sqlite_master where type = 'index' and name = ?"),
                      {physicalIndexName(table, indexName)})
                   .toInt() > 0;
    }

    bool indexIsUnique(const QString &table, const QString &indexName) override
    {
        return scalar(QStringLiteral("select \"unique\" from pragma_index_list(?) where name = ?"),
                      {table, physicalIndexName(table, indexName)})
                   .toInt() == 1;
    }

    // SQLite keeps the declared type in the table's text: a new size means rebuilding the table.
    void setColumnSize(const QString &table, const ColumnDef &column, int size) override
    {
        QString createSql = scalar(QStringLiteral("select sql from sqlite_master where type = 'table' and name = ?"),
                                   {table}).toString();
        QStringList indexSql;
        QSqlQuery iq = exec(QStringLiteral("select sql from sqlite_master where type = 'index' and tbl_name = ? "
                                           "and sql is not null"), {table});
        while (iq.next())
            indexSql << iq.value(0).toString();
        const QRegularExpression re(QStringLiteral("\\b%1\\s+varchar\\(\\d+\\)").arg(column.name),
                                    QRegularExpression::CaseInsensitiveOption);
        if (!createSql.contains(re))
            throw EngineError(EngineCode::WriteError, QStringLiteral("Column %1 of %2 is not a string").arg(column.name, table));
        createSql.replace(re, QStringLiteral("%1 varchar(%2)").arg(column.name).arg(size));
        const QString tmp = table + QStringLiteral("_old");
        const QVariant seq = scalar(QStringLiteral("select seq from sqlite_sequence where name = ?"), {table});
        exec(QStringLiteral("alter table %1 rename to %2").arg(table, tmp));
        exec(createSql);
        exec(QStringLiteral("insert into %1 select * from %2").arg(table, tmp));
        exec(QStringLiteral("drop table %1").arg(tmp));
        for (const QString &s : indexSql)
            exec(s);
        if (seq.isValid()) {
            exec(QStringLiteral("delete from sqlite_sequence where name = ?"), {table});
            exec(QStringLiteral("insert into sqlite_sequence (name, seq) values (?, ?)"), {table, seq});
        }
    }

    std::optional<QString> storedIndexStatement(const QString &table, const QString &indexName) override
    {
        // SQLite keeps the text it was given, its leading "CREATE [UNIQUE] INDEX" in capitals.
        const QString stored = scalar(QStringLiteral("select sql from sqlite_master where type = 'index' and lower(name) = lower(?)"),
                                      {physicalIndexName(table, indexName)})
                                   .toString();
        const qsizetype name = stored.indexOf(QLatin1String("INDEX "), 0, Qt::CaseInsensitive) + 6;
        return name > 6 ? stored.left(name).toLower() + stored.mid(name) : stored;
    }

    // The steps of the engine's plan for a statement, prepared and not run. Not through run(): a
    // statement other than a read or a change would drop the statements kept prepared.
    QStringList planSteps(const QString &select)
    {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        QStringList steps;
        if (q.exec(QStringLiteral("explain query plan ") + select))
            while (q.next())
                steps << q.value(3).toString();
        return steps;
    }

    static bool sorts(const QStringList &steps)
    {
        return std::any_of(steps.cbegin(), steps.cend(), [](const QString &step) { return step.contains(QLatin1String("TEMP B-TREE FOR ORDER BY")); });
    }

    bool sortsForOrder(const QString &select) override { return sorts(planSteps(select)); }

    QString indexForOrder(const QString &select) override
    {
        const QStringList steps = planSteps(select);
        if (sorts(steps))
            return {};
        static const QRegularExpression walked(QStringLiteral("^SCAN \\w+ USING (?:COVERING )?INDEX (\\w+)"));
        for (const QString &step : steps)
            if (const auto m = walked.match(step); m.hasMatch())
                return m.captured(1);
        return {};
    }

    QString readAlong(const QString &select, const QString &table, const QString &index) override
    {
        // After the table's first mention and its alias: "from BdDocumentos as a indexed by ...".
        const QRegularExpression mention(QStringLiteral("\\bfrom\\s+%1(\\s+as\\s+\\w+|\\s+(?!where\\b|order\\b|left\\b|inner\\b|join\\b|limit\\b)\\w+)?")
                                             .arg(QRegularExpression::escape(table)),
                                         QRegularExpression::CaseInsensitiveOption);
        const auto m = mention.match(select);
        if (!m.hasMatch())
            return select;
        return select.left(m.capturedEnd()) + QStringLiteral(" indexed by ") + index + select.mid(m.capturedEnd());
    }

    void repairTable(const QString &table) override
    {
        const QString result = scalar(QStringLiteral("pragma integrity_check")).toString();
        if (result != QLatin1String("ok"))
            throw EngineError(EngineCode::ReadError, QStringLiteral("Integrity check of %1: %2").arg(table, result));
        exec(QStringLiteral("reindex %1").arg(table));
    }

    bool compactsWholeDatabase() const override { return true; }

    void compactTable(const QString &) override
    {
        // The whole file is one database: vacuuming it compacts every table at once.
        if (!inTransaction())
            exec(QStringLiteral("vacuum"));
    }

    void createTempTable(const QString &name, const QString &selectSql, const QVariantList &binds) override
    {
        exec(QStringLiteral("drop table if exists temp.%1").arg(name));
        exec(QStringLiteral("create temp table %1 as %2").arg(name, selectSql), binds);
    }

    // One user, one connection: nothing to lock against.
    void lockRecord(const QString &, const QVariant &) override {}
    void unlockRecord(const QString &, const QVariant &) override {}
    void lockRowForWrite(const QString &, const QString &, const QVariant &) override {}
    bool lockSemaphore(int) override { return true; }
    void unlockSemaphore(int) override {}
    int otherSessions() override { return 0; }

    EngineError translate(const QSqlError &error) const override
    {
        const QString native = error.nativeErrorCode();
        const int code = native.toInt();
        const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        const int primary = code & 0xff;
        int mapped = 0;
        if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY
            || text.contains(QLatin1String("UNIQUE constraint failed")))
            mapped = EngineCode::DuplicateKey;
        else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            mapped = EngineCode::TableLocked;
        else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
            mapped = EngineCode::ReadError;
        else if (primary == SQLITE_IOERR || primary == SQLITE_FULL)
            mapped = EngineCode::WriteError;
        else if (primary == SQLITE_CANTOPEN)
            mapped = EngineCode::ExclusiveRefused;
        return EngineError(mapped, text, EngineError::Engine, native);
    }
};

} // namespace

std::unique_ptr<Engine> makeSqliteEngine(const QString &dataDir)
{
    return std::make_unique<SqliteEngine>(dataDir);
}

// Set once, before SQLite's first use. Each connection is used by the one thread that opened it
// (Qt's rule for its connections) and nothing reads SQLite's memory statistics, so the global
// locks SQLite takes around every call on a connection and every allocation can go: a list's
// reads spent a sixth of their time taking and leaving them.
void Engine::configureLocalLibrary()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    Q_UNUSED(configured);
}

QStringList Engine::checkLocalFile(const QString &databaseFile, Check check)
{
    if (!QFileInfo(databaseFile).isFile())
        return {QStringLiteral("%1 does not exist").arg(databaseFile)};
    configureLocalLibrary();
    sqlite3 *db = nullptr;
    QStringList problems;
    int rc = sqlite3_open_v2(QFile::encodeName(databaseFile).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    // The check reads every page once: mapped, they are not copied out of the system's cache one
    // read at a time (a third of a quick check's time went to those copies).
    if (rc == SQLITE_OK)
        sqlite3_exec(db, "pragma mmap_size = 2147418112", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db, check == Check::Whole ? "pragma integrity_check" : "pragma quick_check", -1, &statement, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW)
            break;
        const QString line = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        if (line != QLatin1String("ok"))
            problems << line;
    }
    if (rc != SQLITE_DONE)
        problems << QStringLiteral("%1: %2").arg(databaseFile, QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return problems;
}

bool Engine::localFileBusy(const QString &databaseFile)
{
    if (!QFileInfo::exists(databaseFile))
        return false;
    configureLocalLibrary();
    sqlite3 *db = nullptr;
    bool busy = false;
    if (sqlite3_open_v2(QFile::encodeName(databaseFile).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 200);
        const int rc = sqlite3_exec(db, "begin exclusive", nullptr, nullptr, nullptr);
        busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
        if (rc == SQLITE_OK)
            sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    return busy;
}

QString Engine::checkLocalData(const QString &dataDir)
{
    // Each index against its table would take most of a second on a large file, for what a
    // reindex mends; a decoding fault breaks the structure, which this check reads whole.
    const QStringList problems = checkLocalFile(localDatabaseFile(dataDir), Check::Structure);
    return problems.isEmpty() ? QString() : problems.first();
}
