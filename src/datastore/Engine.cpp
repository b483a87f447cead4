/*
 * Holds what the database engines share: a named Qt connection, statements with bound values, the
 * building of tables and indexes, the stored version of each table, and nested transactions. exec,
 * scalar and insertRow all pass through run, which throws an EngineError on failure and takes a
 * prepared statement out of m_prepared; keep puts it back once it has done its work. The
 * connection must be open before a statement runs. Transactions are counted by depth, and only the
 * outermost level reaches the database. For text searches foldText folds the typed text, while
 * foldExpression supplies the column's side.
 */
#include "datastore/Engine.h"

#include <QAtomicInt>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlRecord>

QString fieldTypeName(FieldType type)
{
    // There is no default branch, so a compiler can warn when a new type lacks a name; the return
    // after the switch serves values outside the enum.
    switch (type) {
    case FieldType::String: return QStringLiteral("String");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::Boolean: return QStringLiteral("Boolean");
    case FieldType::Float: return QStringLiteral("Real");
    case FieldType::Currency: return QStringLiteral("Currency");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::DateTime: return QStringLiteral("Date and Time");
    case FieldType::AutoInc: return QStringLiteral("Autoincremental");
    case FieldType::Blob: return QStringLiteral("Binary");
    case FieldType::Memo: return QStringLiteral("Memo");
    }
    return QStringLiteral("Unknown");
}

// The pointer leads into the table's own column list and holds only as long as that list is not
// changed. Null when no column has the name, in any letter case.
const ColumnDef *TableDef::column(const QString &columnName) const
{
    for (const ColumnDef &c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString TableDef::keyField() const
{
    return hasColumn(QStringLiteral("IdRegistro")) ? QStringLiteral("IdRegistro") : QStringLiteral("Id");
}

// A column belongs to its first version and to the later ones: with since 3 it is left out at
// version 2 and present at 3 and 4. The declared order is kept.
QList<ColumnDef> TableDef::columnsAt(int atVersion) const
{
    QList<ColumnDef> out;
    for (const ColumnDef &c : columns)
        if (c.since <= atVersion)
            out << c;
    return out;
}

Engine::Engine()
{
    // Qt keeps connections in one list by name, so two engines must not share one. The counter is
    // atomic and gives each engine its own number: vek_engine_0, then vek_engine_1.
    static QAtomicInt counter;
    m_connection = QStringLiteral("vek_engine_%1").arg(counter.fetchAndAddRelaxed(1));
}

Engine::~Engine()
{
    close();
}

QString Engine::localDatabaseFile(const QString &dataDir)
{
    // Archives keep names lower-cased: a restored file is found in any letter case.
    const QString name = QStringLiteral("BdDocumentosVek.db");
    QDir dir(dataDir);
    // The exact name wins; the folder is searched only when it is absent. With no match at all the
    // path of the standard name is returned, though no such file exists yet.
    if (!dir.exists(name))
        for (const QString &existing : dir.entryList(QDir::Files))
            if (existing.compare(name, Qt::CaseInsensitive) == 0)
                return dir.filePath(existing);
    return dir.filePath(name);
}

// Calling it on an open engine does nothing. The meta table comes last because its statements need
// the working connection.
void Engine::open()
{
    if (isOpen())
        return;
    openConnection();
    afterOpen();
    ensureMetaTable();
}

void Engine::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    // Queries hold on to the connection, so the kept ones go before it is closed and removed.
    m_prepared.clear();
    {
        // The handle lives in its own block: Qt wants no QSqlDatabase copy left when
        // removeDatabase is called. The false keeps this look-up from opening a closed connection.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        // A transaction still open is undone, whatever its depth, and its failed statements are
        // freed only after that.
        if (m_txDepth > 0)
            db.rollback();
        m_failedInTransaction.clear();
        m_txDepth = 0;
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool Engine::isOpen() const
{
    // The name is checked first, so database() is not asked for a connection that was removed.
    return QSqlDatabase::contains(m_connection) && database().isOpen();
}

// run passes each bound value through here; this one hands it on unchanged.
QVariant Engine::toDb(const QVariant &value) const
{
    return value;
}

namespace {

// Statements that read or change rows; anything else may change the structure.
bool isRowStatement(const QString &sql)
{
    // Leading blanks are skipped, then six letters and a blank must follow: "Update t" passes,
    // "updated" does not. A statement opening with another word, such as "with", counts as one
    // that may change the structure.
    qsizetype i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    const QStringView word = QStringView(sql).mid(i, 7);
    for (const char *verb : {"select ", "insert ", "update ", "delete "})
        if (word.startsWith(QLatin1String(verb, 6), Qt::CaseInsensitive) && word.size() > 6 && word.at(6).isSpace())
            return true;
    return false;
}

constexpr int KeptStatements = 64;

} // namespace

// Runs one statement and leaves its query active for the caller. reusable comes back true only for
// a row statement that ran with values, which tells the caller that the query was prepared and may
// be given to keep.
QSqlQuery Engine::run(const QString &sql, const QVariantList &binds, bool &reusable)
{
    if (!isOpen())
        throw EngineError(EngineCode::ConnectionLost, QStringLiteral("The database is not open"));
    reusable = isRowStatement(sql);
    if (!reusable)
        m_prepared.clear();   // a change of structure may follow: nothing kept prepared outlives it
    // Statements without values run as they are: the server engine cannot
    // prepare its utility statements (DDL, SET, VACUUM).
    if (binds.isEmpty()) {
        reusable = false;
        QSqlQuery q(database());
        // Rows are read once from first to last, so the driver need not hold those already passed.
        q.setForwardOnly(true);
        if (!q.exec(sql))
            throw translate(q.lastError());
        return q;
    }
    // A statement kept prepared is taken out while it runs: a failed one is prepared afresh.
    QSqlQuery q;
    // The exact text is the key: a different blank or letter case is another statement.
    const auto kept = reusable ? m_prepared.find(sql) : m_prepared.end();
    if (kept != m_prepared.end()) {
        q = std::move(*kept);
        m_prepared.erase(kept);
    } else {
        q = QSqlQuery(database());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw translate(q.lastError());
    }
    // Values go by position, the first one to the first question mark. A reused statement has its
    // old values replaced here.
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, toDb(binds.at(i)));
    if (!q.exec()) {
        // The error is taken before the query is moved away. Inside a transaction the failed
        // statement is set aside until the outermost level ends, when freeFailedStatements runs;
        // outside one it is freed here.
        const EngineError error = translate(q.lastError());
        if (inTransaction())
            m_failedInTransaction << std::move(q);
        throw error;
    }
    return q;
}

void Engine::keep(const QString &sql, const QSqlQuery &q)
{
    // When full, the whole store is emptied instead of choosing one entry: with 64 kept, the next
    // one starts a fresh store. Nothing is lost but the time to prepare the others again.
    if (m_prepared.size() >= KeptStatements)
        m_prepared.clear();
    m_prepared.insert(sql, q);
}

// The query returned for a changing statement shares its result with the kept copy, so read what
// it tells, such as the rows affected, before the same text runs again.
QSqlQuery Engine::exec(const QString &sql, const QVariantList &binds)
{
    bool reusable = false;
    QSqlQuery q = run(sql, binds, reusable);
    // A statement that changes rows is kept for the next run of the same text; one that returns
    // rows belongs to the caller, who reads them at its own pace.
    if (reusable && !q.isSelect())
        keep(sql, q);
    return q;
}

// Takes back a select its caller has finished reading. Queries that do not qualify are left
// untouched with the caller; a kept one is closed with finish, stays prepared, and the caller's
// handle is emptied.
void Engine::giveBack(const QString &sql, QSqlQuery &&query)
{
    // Only a statement run with values was prepared; one run as text cannot run again with new values.
    if (!isRowStatement(sql) || query.boundValues().isEmpty() || !query.isActive())
        return;
    query.finish();
    keep(sql, query);
    query = QSqlQuery();
}

// A result without rows gives an invalid QVariant, which reads as null and turns into 0 through
// toLongLong.
QVariant Engine::scalar(const QString &sql, const QVariantList &binds)
{
    bool reusable = false;
    QSqlQuery q = run(sql, binds, reusable);
    const QVariant value = q.next() ? q.value(0) : QVariant();
    giveBack(sql, std::move(q));   // read: nothing stays open on the database
    return value;
}

// Statements run in order and the first failure throws, leaving the rest unrun. No transaction is
// opened here, so a caller that wants all or nothing must begin one.
void Engine::execScript(const QStringList &statements)
{
    for (const QString &s : statements)
        exec(s);
}

// Columns and values must match one to one, since a mark is written per column and values are
// bound by position. Two columns a and b give "insert into t (a, b) values (?, ?)", then whatever
// insertSuffix adds for the key.
qint64 Engine::insertRow(const QString &table, const QStringList &columns, const QVariantList &values,
                         const QString &keyField)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QString sql = columns.isEmpty()
        ? QStringLiteral("insert into %1 default values").arg(table)
        : QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns.join(", "), marks.join(", "));
    sql += insertSuffix(keyField);
    bool reusable = false;
    QSqlQuery q = run(sql, values, reusable);
    // The new key is read from the query before finish ends its result.
    const qint64 id = insertedId(q);
    if (reusable) {
        q.finish();
        keep(sql, q);
    }
    return id;
}

// The letters folded for comparison, and what they become. Kept short: SQLite's replace() chain
// must stay under its parser depth.
const QString &Engine::foldedLetters()
{
    static const QString from = QStringLiteral("ÁáÀàÉéÈèÍíÓóÒòÚúÜüÇçÑ");
    return from;
}

// Matches foldedLetters place by place, so both strings must keep the same length: a letter added
// to one needs its partner at the same position in the other.
const QString &Engine::foldedInto()
{
    static const QString to = QStringLiteral("aaaaeeeeiioooouuuuccñ");
    return to;
}

// ASCII letters are lowered and listed letters replaced; other characters stay as they are.
// "Ñandú" becomes "ñandu": ñ remains a letter apart from n.
QString Engine::foldText(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() < 128) {
            c = c.toLower();
        } else {
            const qsizetype at = foldedLetters().indexOf(c);
            if (at >= 0)
                c = foldedInto().at(at);
        }
    }
    return out;
}

QString Engine::containsPattern(const QString &text, bool prefix)
{
    QString t = foldText(text);
    // The backslash is doubled first; done later, it would also double those put before % and _.
    // Searching for 50% inside a text gives the pattern %50\%%, where only the outer signs are
    // wildcards.
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("\\%")).replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return (prefix ? QString() : QStringLiteral("%")) + t + QStringLiteral("%");
}

// Returns the condition with one mark and puts its value in bind, which the caller must add at
// that mark's place. The escape clause names the backslash that containsPattern writes.
QString Engine::containsCondition(const QString &field, const QString &text, bool prefix, QVariant &bind) const
{
    bind = containsPattern(text, prefix);
    return QStringLiteral("%1 like ? escape '\\'").arg(foldExpression(field));
}

QString Engine::quoteLiteral(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return QString::number(value.toLongLong());
    // Seventeen significant digits are enough for a double to read back as the same number.
    case QMetaType::Double: return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate: return QLatin1Char('\'') + value.toDate().toString(Qt::ISODate) + QLatin1Char('\'');
    default: break;
    }
    // Other types go as text, with inner quotes doubled: O'Hara becomes 'O''Hara'.
    QString s = value.toString();
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Creation and dropping both take the name from here, so they agree. An empty index name on table
// T gives T_Primary.
QString Engine::physicalIndexName(const QString &table, const QString &indexName)
{
    // Index names are global to a database in both engines: prefix the table.
    return table + QLatin1Char('_') + (indexName.isEmpty() ? QStringLiteral("Primary") : indexName);
}

// Builds the table as it stood at the given version: later columns and indexes not present then
// are left out. The version is recorded last, after the table and its indexes exist.
void Engine::createTable(const TableDef &table, int version)
{
    QStringList cols;
    for (const ColumnDef &c : table.columnsAt(version))
        cols << columnSql(c, version);
    exec(QStringLiteral("create table %1 (%2)").arg(table.name, cols.join(", ")));
    for (const IndexDef &index : table.indexes)
        if (index.presentAt(version))
            createIndex(table, index, version);
    TableMeta m;
    m.major = version;
    m.locale = QLocale::system().name();
    m.format = QString::fromLatin1(FormatVersion);
    setMeta(table.name, m);
}

QString Engine::columnSql(const ColumnDef &c, int version) const
{
    // An autoincrement column is described by its type text alone; no key or default is appended
    // to it here.
    QString sql = c.name + QLatin1Char(' ') + typeSql(c, version);
    if (c.type == FieldType::AutoInc)
        return sql;
    // The name is compared with its letter case here, unlike the look-up in TableDef::column.
    if (c.name == QLatin1String("Id") && c.type == FieldType::Integer)
        sql += QStringLiteral(" primary key");
    if (!c.defaultValue.isNull())
        sql += QStringLiteral(" default ") + defaultSql(c);
    return sql;
}

void Engine::addColumn(const QString &table, const ColumnDef &column, int version)
{
    exec(QStringLiteral("alter table %1 add column %2").arg(table, columnSql(column, version)));
}

QString Engine::indexStatement(const TableDef &table, const IndexDef &index, int version) const
{
    QStringList fields;
    for (const QString &f : index.fields) {
        // Only text folds; numbers in the same key compare as numbers.
        const ColumnDef *c = table.column(f);
        const bool text = c && (c->type == FieldType::String || c->type == FieldType::Memo);
        // A field the table does not declare is written as it stands, unfolded.
        fields << (index.caseInsensitive && text ? ciField(f) : f);
    }
    return QStringLiteral("create %1index %2 on %3 (%4)")
        .arg(index.uniqueAt(version) ? QStringLiteral("unique ") : QString(), physicalIndexName(table.name, index.name),
             table.name, fields.join(", "));
}

void Engine::createIndex(const TableDef &table, const IndexDef &index, int version)
{
    exec(indexStatement(table, index, version));
}

void Engine::dropIndex(const QString &table, const QString &indexName)
{
    exec(QStringLiteral("drop index if exists %1").arg(physicalIndexName(table, indexName)));
}

bool Engine::hasTable(const QString &table)
{
    for (const QString &t : tables())
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void Engine::dropTable(const QString &table)
{
    exec(QStringLiteral("drop table if exists %1").arg(table));
    // The version entry goes with the table, so a table made later under the same name does not
    // inherit it. Entries are stored under the lower-cased name.
    exec(QStringLiteral("delete from %1 where tabla = ?").arg(QLatin1String(MetaTable)), {table.toLower()});
}

void Engine::ensureMetaTable()
{
    // A user of an office server may not create tables: the table made by the administrator is enough.
    if (!inTransaction())
        try {
            exec(QStringLiteral("select count(*) from %1 where 1 = 0").arg(QLatin1String(MetaTable)));
            return;
        } catch (const EngineError &) {
        }
    exec(QStringLiteral("create table if not exists %1 (tabla varchar(64) primary key, mayor integer, "
                        "menor integer, locale varchar(32), formato varchar(8))")
             .arg(QLatin1String(MetaTable)));
}

TableMeta Engine::meta(const QString &table)
{
    QSqlQuery q = exec(QStringLiteral("select mayor, menor, locale, formato from %1 where tabla = ?")
                           .arg(QLatin1String(MetaTable)),
                       {table.toLower()});
    // A table without an entry gives a default TableMeta, not an error.
    TableMeta m;
    if (q.next()) {
        m.major = q.value(0).toInt();
        m.minor = q.value(1).toInt();
        m.locale = q.value(2).toString();
        m.format = q.value(3).toString();
    }
    return m;
}

// Replaces the entry by deleting and inserting, which works the same whether or not one existed.
void Engine::setMeta(const QString &table, const TableMeta &m)
{
    const QString t = QLatin1String(MetaTable);
    exec(QStringLiteral("delete from %1 where tabla = ?").arg(t), {table.toLower()});
    exec(QStringLiteral("insert into %1 (tabla, mayor, menor, locale, formato) values (?, ?, ?, ?, ?)").arg(t),
         {table.toLower(), m.major, m.minor, m.locale, m.format});
}

qint64 Engine::physicalRecordCount(const QString &table)
{
    return scalar(QStringLiteral("select count(*) from %1").arg(table)).toLongLong();
}

void Engine::begin()
{
    // Only the first level starts a transaction and clears the failure mark; inner ones just add
    // to the depth.
    if (m_txDepth++ == 0) {
        m_failed = false;
        if (!database().transaction())
            throw translate(database().lastError());
    }
}

// An inner commit only lowers the depth, and its work still hangs on the outermost level. Without
// an open transaction the call does nothing.
void Engine::commit()
{
    if (m_txDepth == 0)
        return;
    if (--m_txDepth == 0) {
        // Committed or rolled back, the transaction is over: what failed inside it may be freed.
        const auto over = qScopeGuard([this] { freeFailedStatements(); });
        // If an inner level rolled back, the outer commit cannot keep the rest: begin, begin,
        // rollback, commit ends here with everything undone and an exception.
        if (m_failed) {
            database().rollback();
            throw EngineError(EngineCode::WriteError, QStringLiteral("The transaction was rolled back"));
        }
        if (!database().commit()) {
            // The error is copied before the rollback, which could replace it on the connection.
            const QSqlError err = database().lastError();
            database().rollback();
            throw translate(err);
        }
    }
}

void Engine::rollback()
{
    if (m_txDepth == 0)
        return;
    if (--m_txDepth == 0) {
        database().rollback();
        freeFailedStatements();
    } else {
        m_failed = true;   // an inner scope failed: the outermost one rolls back
    }
}

// A scope left without commit, by return or by exception, rolls back. Errors are swallowed because
// an exception leaving a destructor would end the program.
Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_engine.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    // Set before the commit, which may throw after the depth has already gone down: a rollback
    // from the destructor would then count against an outer level.
    m_done = true;
    m_engine.commit();
}

std::unique_ptr<Engine> makeSqliteEngine(const QString &dataDir);
std::unique_ptr<Engine> makePgEngine(const ServerParams &params);

// The engine is returned open. If opening throws, the unique_ptr frees it on the way out.
std::unique_ptr<Engine> Engine::openLocal(const QString &dataDir)
{
    auto engine = makeSqliteEngine(dataDir);
    engine->open();
    return engine;
}

std::unique_ptr<Engine> Engine::openServer(const ServerParams &params)
{
    auto engine = makePgEngine(params);
    engine->open();
    return engine;
}
