#pragma once

#include "base/EngineError.h"
#include "datastore/TableDef.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// Stored per table in the layer's own metadata table.
struct TableMeta
{
    int major = 0;
    int minor = 0;
    QString locale;
    QString format;     // engine format version, e.g. "4.00"
};

struct ServerParams
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString database = QStringLiteral("DocumentosVEKMU");
    QString user;
    QString password;
};

// One interface over both database engines. Code above this layer never asks
// which engine it runs on; the dialects override only what differs.
class Engine
{
public:
    static constexpr const char *FormatVersion = "4.00";
    static constexpr const char *MetaTable = "vek_meta";

    virtual ~Engine();

    // Local engine: one database file in dataDir. Server engine: a database on a server.
    static std::unique_ptr<Engine> openLocal(const QString &dataDir);
    static std::unique_ptr<Engine> openServer(const ServerParams &params);
    static QString localDatabaseFile(const QString &dataDir);
    // The local engine's library set up for this program; called before any local file is opened.
    static void configureLocalLibrary();
    // The engine's own check of a local database file, opened read-only: empty when it is sound.
    // Whole: every index is also compared with its table (most of the time on a large file).
    enum class Check { Whole, Structure };
    static QStringList checkLocalFile(const QString &databaseFile, Check check = Check::Whole);
    // The structure of the database of a data directory just decoded (its pages, b-trees and
    // records, where a fault in the decoding shows): the first problem, empty when sound.
    static QString checkLocalData(const QString &dataDir);
    // True while another connection writes to the local database file. A journal left by a
    // writer that died is rolled back on the way, so the file stands alone afterwards.
    static bool localFileBusy(const QString &databaseFile);

    virtual bool isLocal() const = 0;
    QString dataDirectory() const { return m_dataDir; }
    QSqlDatabase database() const { return QSqlDatabase::database(m_connection, false); }
    QString connectionName() const { return m_connection; }

    void open();
    void close();
    bool isOpen() const;

    // Statements: values are always bound, never pasted into the text.
    QSqlQuery exec(const QString &sql, const QVariantList &binds = {});
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    // A statement from exec whose rows the caller has read: kept prepared for the next run of the
    // same text (a list reads its pages with a few texts again and again). The query is spent.
    void giveBack(const QString &sql, QSqlQuery &&query);
    void execScript(const QStringList &statements);
    qint64 insertRow(const QString &table, const QStringList &columns, const QVariantList &values,
                     const QString &keyField = QStringLiteral("Id"));
    virtual QVariant toDb(const QVariant &value) const;
    static QString quoteLiteral(const QVariant &value);   // for the rare text that must carry a value

    // Structure.
    void createTable(const TableDef &table, int version);
    void addColumn(const QString &table, const ColumnDef &column, int version);
    virtual void setColumnSize(const QString &table, const ColumnDef &column, int size) = 0;
    void createIndex(const TableDef &table, const IndexDef &index, int version);
    QString indexStatement(const TableDef &table, const IndexDef &index, int version) const;
    // The statement an index was made with, as the engine keeps it: empty when the index is missing,
    // nothing where the engine keeps no statement to compare.
    virtual std::optional<QString> storedIndexStatement(const QString &table, const QString &indexName)
    {
        Q_UNUSED(table) Q_UNUSED(indexName)
        return std::nullopt;
    }
    void dropIndex(const QString &table, const QString &indexName);
    // Whether the engine sorts the rows of a statement for its order, no index giving it: then every
    // statement in that order, a count of the rows before one included, reads all of them.
    virtual bool sortsForOrder(const QString &select)
    {
        Q_UNUSED(select)
        return false;
    }
    // The index whose walk gives a statement's order (its stored name), "" when the rows are sorted.
    virtual QString indexForOrder(const QString &select)
    {
        Q_UNUSED(select)
        return {};
    }
    // The statement with the table read along that index, whatever its condition would choose; the
    // statement as it was when the engine has no way to say so.
    virtual QString readAlong(const QString &select, const QString &table, const QString &index)
    {
        Q_UNUSED(table) Q_UNUSED(index)
        return select;
    }
    static QString physicalIndexName(const QString &table, const QString &indexName);
    virtual QStringList tables() = 0;
    bool hasTable(const QString &table);
    virtual QStringList columns(const QString &table) = 0;
    virtual bool indexIsUnique(const QString &table, const QString &indexName) = 0;
    virtual bool hasIndex(const QString &table, const QString &indexName) = 0;
    void dropTable(const QString &table);

    // Layer metadata: structure versions, locale and format per table.
    TableMeta meta(const QString &table);
    void setMeta(const QString &table, const TableMeta &meta);

    // Maintenance.
    virtual void repairTable(const QString &table) = 0;
    virtual void compactTable(const QString &table) = 0;
    // True when compacting one table compacts the whole database (one file): then it runs once.
    virtual bool compactsWholeDatabase() const { return false; }
    virtual qint64 physicalRecordCount(const QString &table);

    // In-memory result tables.
    virtual void createTempTable(const QString &name, const QString &selectSql, const QVariantList &binds = {}) = 0;

    // Transactions (nesting-aware; the outermost one commits).
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_txDepth > 0; }

    // Locks.
    int lockRetryCount = 15;
    int lockWaitMs = 100;
    // A record lock held by this session from the start of an edit until it is
    // posted or cancelled: another session's attempt fails with 10258 once the
    // retries are spent. No transaction stays open while the user edits.
    virtual void lockRecord(const QString &table, const QVariant &key) = 0;
    virtual void unlockRecord(const QString &table, const QVariant &key) = 0;
    // Inside the short transaction of a write: the row itself, refused with 10258
    // while anything else holds it; 8708 when it is gone.
    virtual void lockRowForWrite(const QString &table, const QString &keyField, const QVariant &key) = 0;
    // A lock that ends with the current transaction, whatever way it ends; false while another
    // session holds it. The local database has one user at a time (its directory is locked).
    virtual bool tryTransactionLock(int number) { Q_UNUSED(number) return true; }
    virtual bool lockSemaphore(int number) = 0;
    virtual void unlockSemaphore(int number) = 0;
    virtual int otherSessions() = 0;    // other connections to the same data

    // Where the engine puts nulls in an ascending order: before every value (true) or after them.
    virtual bool nullsFirst() const = 0;
    // The inner join that walks its left table first: SQLite takes "cross join" as that order,
    // a server plans an inner join's order itself.
    virtual QString joinInOrder() const { return QStringLiteral("join"); }
    // The expression a text column sorts and compares by in lists: case and accents ignored, in
    // Spanish order ("ñ" between "n" and "o"). The name indexes are built on the same expression.
    QString sortKey(const QString &field) const { return ciField(field); }

    // What a user types to find text is compared folded: letters lower-cased and the accents of
    // Spanish, Catalan and Portuguese dropped, "ñ" kept a letter of its own. foldText folds a value
    // in the program, foldExpression the same in the database, letter for letter.
    static QString foldText(const QString &text);
    virtual QString foldExpression(const QString &field) const = 0;
    // A "contains" (or "starts with") test of a column against typed text, the text bound as the
    // returned value: folded on both sides, LIKE wildcards typed taken as plain characters.
    QString containsCondition(const QString &field, const QString &text, bool prefix, QVariant &bind) const;
    // The LIKE pattern of such a test: folded, wildcards escaped with a backslash.
    static QString containsPattern(const QString &text, bool prefix);

    // Error mapping of both engines onto the program's codes.
    virtual EngineError translate(const QSqlError &error) const = 0;

protected:
    Engine();
    virtual void openConnection() = 0;
    virtual void afterOpen() {}
    QString columnSql(const ColumnDef &column, int version) const;
    virtual QString typeSql(const ColumnDef &column, int version) const = 0;   // an auto-increment key's whole clause
    virtual QString defaultSql(const ColumnDef &column) const { return quoteLiteral(column.defaultValue); }
    virtual QString ciField(const QString &field) const = 0;
    // The non-ASCII letters foldText changes, and the letters they become, position by position.
    static const QString &foldedLetters();
    static const QString &foldedInto();
    virtual QString insertSuffix(const QString &keyField) const = 0;
    virtual qint64 insertedId(QSqlQuery &query) const = 0;
    void ensureMetaTable();
    // Runs a statement, prepared afresh or taken from those kept; reusable when it may be kept again.
    QSqlQuery run(const QString &sql, const QVariantList &binds, bool &reusable);
    void keep(const QString &sql, const QSqlQuery &query);
    void freeFailedStatements() { m_failedInTransaction.clear(); }   // once the failure is rolled back or got past

    QString m_connection;
    QString m_dataDir;
    // Statements that read or change rows, kept prepared by their text for the next run of the
    // same text; emptied when any other statement runs (it may change the structure) and on close.
    QHash<QString, QSqlQuery> m_prepared;
    // Statements that failed inside a transaction. Freeing a prepared statement is itself a
    // statement, which a server refuses in a transaction its failure aborted: they are freed once
    // the transaction (or the savepoint of the failed work) has rolled back.
    QList<QSqlQuery> m_failedInTransaction;
    int m_txDepth = 0;
    bool m_failed = false;
};

// Scope guard of a transaction: commits when finished, rolls back on exception.
class Transaction
{
public:
    explicit Transaction(Engine &engine) : m_engine(engine) { m_engine.begin(); }
    ~Transaction();
    void commit();

private:
    Engine &m_engine;
    bool m_done = false;
};
