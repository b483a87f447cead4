/*
 * Drives a PostgreSQL server through Qt's QPSQL driver, supplying the dialect, catalogue queries,
 * locks and error codes that the Engine base leaves to each database. The parameters are stored
 * first, openConnection uses them, and afterOpen prepares the session and the collation that
 * ciField refers to. Record locks and semaphores belong to the session and need an explicit
 * unlock, while row and transaction locks end with the transaction. Server errors pass through
 * translate, and the retry loop and the collation setup decide what to do by the code it returns.
 */
#include "datastore/Engine.h"

#include <QSqlError>
#include <QThread>

namespace {

class PgEngine final : public Engine
{
public:
    explicit PgEngine(const ServerParams &params) : m_params(params) {}

    bool isLocal() const override { return false; }

    void openConnection() override
    {
        // The handle is registered under m_connection, so the name must be free again before
        // another attempt; the failure branch below sees to that.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
        db.setHostName(m_params.host);
        db.setPort(m_params.port);
        db.setDatabaseName(m_params.database);
        db.setUserName(m_params.user);
        db.setPassword(m_params.password);
        // A server that goes away is noticed within a minute, not at the next query hours later.
        db.setConnectOptions(QStringLiteral("connect_timeout=10;keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3"));
        if (!db.open()) {
            // The error is read while the handle still exists. The handle is then emptied before
            // removeDatabase, because Qt complains about removing a connection that a QSqlDatabase
            // object still refers to.
            const EngineError err = translate(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            throw err;
        }
    }

    void afterOpen() override
    {
        // Silences notices, such as the one "drop table if exists" in createTempTable gives when
        // there is nothing to drop.
        exec(QStringLiteral("set client_min_messages = warning"));
        // Level-1 comparison: case and accents ignored, "ñ" kept apart as in Spanish.
        // Made once by the owner of the database; a user of an office server finds it there.
        if (scalar(QStringLiteral("select count(*) from pg_collation where collname = 'vekci'")).toInt() == 0) {
            // Two sessions can both count zero and both try to create it. "if not exists" does not
            // fully cover that race: the loser may get a unique violation, 23505, which translate
            // turns into DuplicateKey.
            try {
                exec(QStringLiteral("create collation if not exists vekci "
                                    "(provider = icu, locale = 'es-u-ks-level1', deterministic = false)"));
            } catch (const EngineError &e) {
                // Another session may have created it meanwhile.
                if (e.code() != EngineCode::DuplicateKey)
                    throw;
            }
        }
    }

    QString typeSql(const ColumnDef &c, int version) const override
    {
        // Only String depends on the schema version, through sizeAt; the other types are the same
        // in every version. Currency is exact to four decimals, and timestamp(0) keeps whole
        // seconds.
        switch (c.type) {
        case FieldType::AutoInc: return QStringLiteral("serial primary key");
        case FieldType::Integer: return QStringLiteral("integer");
        case FieldType::String: return QStringLiteral("varchar(%1)").arg(c.sizeAt(version));
        case FieldType::Boolean: return QStringLiteral("boolean");
        case FieldType::Date: return QStringLiteral("date");
        case FieldType::DateTime: return QStringLiteral("timestamp(0)");
        case FieldType::Currency: return QStringLiteral("numeric(19,4)");
        case FieldType::Float: return QStringLiteral("double precision");
        case FieldType::Memo: return QStringLiteral("text");
        case FieldType::Blob: return QStringLiteral("bytea");
        }
        return {};
    }

    QString ciField(const QString &field) const override
    {
        // Indexed through an expression so that the column keeps a deterministic
        // collation and LIKE still works on it.
        return QStringLiteral("(%1 collate vekci)").arg(field);
    }

    // translate() pairs characters by position, so foldedLetters and foldedInto must have the same
    // length and order. A letter without a partner would be deleted from the text instead of
    // folded.
    QString foldExpression(const QString &field) const override
    {
        // One translate() of ASCII capitals and the accented letters: lower() would also fold
        // letters the program leaves as they are, and differ from foldText.
        return QStringLiteral("translate(%1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ%2', 'abcdefghijklmnopqrstuvwxyz%3')")
            .arg(field, foldedLetters(), foldedInto());
    }
    // PostgreSQL sorts nulls after all other values in ascending order.
    bool nullsFirst() const override { return false; }
    // Works as a pair with insertedId: the suffix makes the insert return one row holding the new
    // key, and insertedId steps onto that row to read it, or gives -1 if there is none.
    QString insertSuffix(const QString &keyField) const override { return QStringLiteral(" returning ") + keyField; }
    qint64 insertedId(QSqlQuery &q) const override { return q.next() ? q.value(0).toLongLong() : -1; }

    QVariant toDb(const QVariant &value) const override
    {
        if (value.typeId() == QMetaType::QByteArray && value.isNull())
            return QVariant(QMetaType::fromType<QByteArray>());
        return value;
    }

    // Views are left out by the table type, temporary tables by the schema, and the engine's own
    // MetaTable by name.
    QStringList tables() override
    {
        QStringList out;
        QSqlQuery q = exec(QStringLiteral("select table_name from information_schema.tables where table_schema = "
                                          "current_schema() and table_type = 'BASE TABLE' and table_name <> ? "
                                          "order by table_name"),
                           {QLatin1String(MetaTable)});
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    QStringList columns(const QString &table) override
    {
        QStringList out;
        QSqlQuery q = exec(QStringLiteral("select column_name from information_schema.columns where table_schema = "
                                          "current_schema() and table_name = ? order by ordinal_position"),
                           {table.toLower()});
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    bool hasIndex(const QString &table, const QString &indexName) override
    {
        return scalar(QStringLiteral("select count(*) from pg_indexes where schemaname = current_schema() and "
                                     "indexname = ?"),
                      {physicalIndexName(table, indexName).toLower()})
                   .toInt() > 0;
    }

    bool indexIsUnique(const QString &table, const QString &indexName) override
    {
        return scalar(QStringLiteral("select i.indisunique from pg_index i join pg_class c on c.oid = i.indexrelid "
                                     "where c.relname = ?"),
                      {physicalIndexName(table, indexName).toLower()})
            .toBool();
    }

    // Widening always fits; narrowing is refused by the server if a stored value is longer than
    // the new size.
    void setColumnSize(const QString &table, const ColumnDef &column, int size) override
    {
        exec(QStringLiteral("alter table %1 alter column %2 type varchar(%3)").arg(table, column.name).arg(size));
    }

    void repairTable(const QString &table) override
    {
        if (!inTransaction())
            exec(QStringLiteral("reindex table %1").arg(table));
    }

    // VACUUM cannot run inside a transaction block, and the error would abort the caller's work,
    // so within a transaction this does nothing. Otherwise the table is rewritten under an
    // exclusive lock.
    void compactTable(const QString &table) override
    {
        if (!inTransaction())
            exec(QStringLiteral("vacuum full %1").arg(table));
    }

    void createTempTable(const QString &name, const QString &selectSql, const QVariantList &binds) override
    {
        // The pg_temp prefix keeps the drop away from a permanent table of the same name.
        exec(QStringLiteral("drop table if exists pg_temp.%1").arg(name));
        // The server cannot prepare "create ... as": the values are quoted here instead.
        exec(QStringLiteral("create temp table %1 as %2").arg(name, inlineValues(selectSql, binds)));
    }

    // Record locks are advisory locks of the session keyed by (table, id): they
    // outlive no transaction, so cancelling an edit never undoes other work.
    static int tableKey(const QString &table)
    {
        // FNV-1a over the lower-case name, cut to 31 bits so that it fits a non-negative int.
        // Every client must compute the same key: if the hash changes, programs with the old and
        // the new one stop seeing each other's locks. Two names that collide merely block each
        // other on equal ids.
        quint32 h = 2166136261u;
        for (const char c : table.toLower().toLatin1())
            h = (h ^ quint8(c)) * 16777619u;
        return int(h & 0x7fffffff);
    }

    // Tries at least once and waits only between tries: with lockRetryCount 3 there are three
    // tries and two waits. The server counts repeated locks by one session, so each successful
    // call needs its own unlockRecord.
    void lockRecord(const QString &table, const QVariant &key) override
    {
        for (int attempt = 0;; ++attempt) {
            if (scalar(QStringLiteral("select pg_try_advisory_lock(?, ?)"), {tableKey(table), key.toInt()}).toBool())
                return;
            if (attempt + 1 >= lockRetryCount)
                throw EngineError(EngineCode::RecordLocked,
                                  QStringLiteral("Record %1 of %2 is locked by another user").arg(key.toString(), table));
            QThread::msleep(lockWaitMs);
        }
    }

    void unlockRecord(const QString &table, const QVariant &key) override
    {
        exec(QStringLiteral("select pg_advisory_unlock(?, ?)"), {tableKey(table), key.toInt()});
    }

    // Needs an open transaction, since a savepoint is an error outside one; the row stays locked
    // until that transaction ends.
    void lockRowForWrite(const QString &table, const QString &keyField, const QVariant &key) override
    {
        const QString sql = QStringLiteral("select %1 from %2 where %1 = ? for update nowait").arg(keyField, table);
        for (int attempt = 0;; ++attempt) {
            // A failed statement aborts a whole PostgreSQL transaction. The savepoint confines the
            // failure of "nowait", so the caller's earlier work survives and another try is
            // possible.
            exec(QStringLiteral("savepoint vek_lock"));
            try {
                QSqlQuery q = exec(sql, {key});
                const bool found = q.next();
                exec(QStringLiteral("release savepoint vek_lock"));
                // The row was deleted meanwhile. This exception also lands in the catch below,
                // which passes it on because its code is not RecordLocked.
                if (!found)
                    throw EngineError(EngineCode::RecordChanged,
                                      QStringLiteral("Record %1 of %2 no longer exists").arg(key.toString(), table));
                return;
            } catch (const EngineError &e) {
                if (e.code() != EngineCode::RecordLocked)
                    throw;
                // Done before the last try gives up as well, so the caller receives RecordLocked
                // with a transaction it can still use.
                exec(QStringLiteral("rollback to savepoint vek_lock"));
                freeFailedStatements();
                if (attempt + 1 >= lockRetryCount)
                    throw;
                QThread::msleep(lockWaitMs);
            }
        }
    }

    // Single-number locks have a key space apart from the two-number ones of lockRecord, so a
    // semaphore never meets a record lock. They do share it with tryTransactionLock: the same
    // number used in both blocks across sessions.
    bool lockSemaphore(int number) override
    {
        for (int attempt = 0; attempt < lockRetryCount; ++attempt) {
            if (scalar(QStringLiteral("select pg_try_advisory_lock(?)"), {number}).toBool())
                return true;
            QThread::msleep(lockWaitMs);
        }
        return false;
    }

    void unlockSemaphore(int number) override { exec(QStringLiteral("select pg_advisory_unlock(?)"), {number}); }

    // Makes a single attempt and leaves waiting to the caller. There is no matching unlock: the
    // server releases it at commit or rollback.
    bool tryTransactionLock(int number) override
    {
        return scalar(QStringLiteral("select pg_try_advisory_xact_lock(?)"), {number}).toBool();
    }

    // Counts every other connection to this database, whatever program opened it.
    int otherSessions() override
    {
        return scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() "
                                     "and pid <> pg_backend_pid()")).toInt();
    }

    EngineError translate(const QSqlError &error) const override
    {
        const QString state = error.nativeErrorCode();
        const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        // The SQLSTATE decides first, as it does not vary with the server's language. 55P03, for
        // instance, is what "nowait" raises, and becomes the RecordLocked that lockRowForWrite
        // retries.
        static const QHash<QString, int> byState = {
            {QStringLiteral("23505"), EngineCode::DuplicateKey},
            {QStringLiteral("55P03"), EngineCode::RecordLocked},
            {QStringLiteral("40001"), EngineCode::RecordChanged},
            {QStringLiteral("40P01"), EngineCode::TableLocked},
            {QStringLiteral("57P01"), EngineCode::ConnectionLost},
            {QStringLiteral("08000"), EngineCode::ConnectionLost},
            {QStringLiteral("08003"), EngineCode::ConnectionLost},
            {QStringLiteral("08006"), EngineCode::ConnectionLost},
            {QStringLiteral("08001"), EngineCode::ConnectionRefused},
            {QStringLiteral("57P03"), EngineCode::LoginsRefused},
            {QStringLiteral("53300"), EngineCode::TooManyConnections},
            {QStringLiteral("28000"), EngineCode::AddressRefused},
            {QStringLiteral("28P01"), EngineCode::BadLogin},
            {QStringLiteral("42501"), EngineCode::NotAuthorized},
            {QStringLiteral("55006"), EngineCode::ExclusiveRefused},
        };
        // Zero means unrecognised. If the text below matches nothing either, the error leaves with
        // code 0 but keeps its text and state.
        int mapped = byState.value(state, 0);
        if (mapped == 0) {
            // Connection failures arrive from libpq without a state: read the text.
            const QString t = error.text();
            if (t.contains(QLatin1String("password authentication failed")))
                mapped = EngineCode::BadLogin;
            else if (t.contains(QLatin1String("no pg_hba.conf entry")))
                mapped = EngineCode::AddressRefused;
            else if (t.contains(QLatin1String("too many clients")) || t.contains(QLatin1String("remaining connection slots")))
                mapped = EngineCode::TooManyConnections;
            else if (t.contains(QLatin1String("server closed the connection")) || t.contains(QLatin1String("no connection to the server"))
                     || t.contains(QLatin1String("terminating connection")))
                mapped = EngineCode::ConnectionLost;
            else if (t.contains(QLatin1String("could not connect")) || t.contains(QLatin1String("Connection refused"))
                     || t.contains(QLatin1String("could not translate host")) || t.contains(QLatin1String("Unable to connect")))
                mapped = EngineCode::ConnectionRefused;
        }
        return EngineError(mapped, text, EngineError::Engine, state);
    }

private:
    // Replaces each ? outside single quotes with the next value, quoted. With the value 5, "a = ?
    // and b = '?'" changes only the first mark. A doubled quote inside a literal flips the flag
    // twice and so leaves it right; marks beyond the last value are copied as they are.
    static QString inlineValues(const QString &sql, const QVariantList &binds)
    {
        QString out;
        int next = 0;
        bool quoted = false;
        for (const QChar c : sql) {
            if (c == QLatin1Char('\''))
                quoted = !quoted;
            if (c == QLatin1Char('?') && !quoted && next < binds.size())
                out += quoteLiteral(binds.at(next++));
            else
                out += c;
        }
        return out;
    }

    ServerParams m_params;
};

} // namespace

// Connects to nothing yet: the constructor just keeps a copy of the parameters.
std::unique_ptr<Engine> makePgEngine(const ServerParams &params)
{
    return std::make_unique<PgEngine>(params);
}
