#pragma once

#include "base/EngineError.h"
#include "datastore/Field.h"

#include <QHash>
#include <QSet>
#include <QObject>
#include <QSqlRecord>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

class Engine;

// A table or query over the engine, shown row by row: rows are fetched in
// pages as they are read, so a list of 100,000 records costs only what is shown.
// Records change through edit/insert/post/cancel/delete with the program's hooks.
class DataSet : public QObject
{
    Q_OBJECT

public:
    enum State { Inactive, Browse, Edit, Insert };
    enum class ErrorAction { Fail, Abort, Retry };
    using Hook = std::function<void(DataSet &)>;
    using ErrorHook = std::function<ErrorAction(DataSet &, const EngineError &)>;

    DataSet(Engine *engine, const QString &name, QObject *parent = nullptr);
    ~DataSet() override;

    QString name() const { return objectName(); }
    Engine *engine() const { return m_engine; }
    void setEngine(Engine *engine);

    int functionCode = 0;

    // Fields. Without declared fields, opening makes them from the result and the schema.
    QList<Field> &fields() { return m_fields; }
    const QList<Field> &fields() const { return m_fields; }
    int fieldIndex(const QString &fieldName) const;
    bool hasField(const QString &fieldName) const { return fieldIndex(fieldName) >= 0; }
    Field *field(const QString &fieldName);
    const Field *field(const QString &fieldName) const;
    Field &addLookupField(const QString &fieldName, const QString &keyField, DataSet *lookup,
                          const QString &resultField, const QString &label = {});
    Field &addCalculatedField(const QString &fieldName, FieldType type, int size,
                              std::function<QVariant(const DataSet &, int)> calculate);
    void clearFields() { m_fields.clear(); }

    // The statement, the table that receives the changes and its key.
    virtual QStringList sqlLines() const = 0;
    virtual QString updateTable() const = 0;
    virtual bool isLive() const = 0;
    QString keyField() const;
    QStringList effectiveSqlLines() const;     // with the filter joined to the where line
    // The statement without its order, for counts, look-ups and summaries over the same rows,
    // and the values it binds.
    QString unorderedStatement() const;
    QVariantList statementParams() const;

    // A sort of the grid's own, done by the database: replaces the statement's order.
    QString orderOverride() const { return m_order; }
    void setOrderOverride(const QString &sortClause);

    // The grid's own filter (SQL built by the grid with quoted values), joined to the dataset's.
    QString gridFilter() const { return m_gridFilter; }
    void setGridFilter(const QString &where);

    QString filterText() const { return m_filter; }
    bool isFiltered() const { return m_filtered; }
    void setFilterText(const QString &text);
    void setFiltered(bool on);

    // Life cycle.
    void open();
    void close();
    // Reads an open list again under its statement as it is now (a new filter or order), with one
    // reset of its views: closing and opening would give them an empty list with no columns between.
    void reopen();
    bool isOpen() const { return m_state != Inactive; }
    State state() const { return m_state; }
    void refresh();                            // re-read, keeping the current key when it is still there
    // Whether a re-read keeps the current row. Off while a window puts its list in the order it
    // opens in: the list then starts at its first row, not at the row that was first before.
    bool keepCurrentRow = true;

    // Navigation.
    int recordCount() const { return m_count; }
    int recNo() const { return m_current; }   // 0-based, -1 when empty
    bool isEmpty() const { return m_count == 0; }
    bool moveTo(int row);
    void first() { moveTo(0); }
    bool next();
    bool locate(const QString &fieldName, const QVariant &value);
    int rowOfKey(const QVariant &key);
    QVariant currentKey() const;
    // The key of the record the last post wrote (a new record's new key), whichever row is current.
    QVariant lastPostedKey() const { return m_lastPostedKey; }

    // Values: of the current row (or the edit buffer while editing) and of any row.
    QVariant value(const QString &fieldName) const;
    QVariant valueAt(int row, int fieldIndex) const;
    QVariant valueAt(int row, const QString &fieldName) const;
    // Of a picture or document the list leaves out of its pages: whether the row has one, known
    // without reading it; nothing for the other fields.
    std::optional<bool> hasAskedValue(int row, int fieldIndex) const;
    bool isNull(const QString &fieldName) const { return value(fieldName).isNull(); }
    void setValue(const QString &fieldName, const QVariant &value);
    bool isInserting() const { return m_state == Insert; }
    // Changes in the edit buffer that a post would write.
    bool isModified() const { return (m_state == Edit || m_state == Insert) && m_modified; }
    // While on, an insert starts from the current record's values (key and stamps aside).
    bool copyOnAppend = false;

    // Look-up results served to other datasets.
    QVariant lookup(const QVariant &key, const QString &resultField, const QString &keyField = QStringLiteral("Id"));
    void invalidateLookups() { m_lookupCache.clear(); }

    // Record operations.
    void edit();
    void insert();
    void append() { insert(); }
    void post();
    void cancel();
    void remove();

    // Hooks of the program.
    Hook beforePost, afterPost, beforeDelete, afterDelete, afterScroll, afterOpen;
    ErrorHook onEditError, onDeleteError;

    // While disabled, moving does not run afterScroll and views are not told row by row.
    void disableControls() { ++m_controlsDisabled; }
    void enableControls();
    bool controlsDisabled() const { return m_controlsDisabled > 0; }
    void runAfterScroll();

    int pageSize = 64;                 // rows read at a time: about two screens of a list
    // What the pages read are kept in, at most: a list whose rows carry pictures or documents keeps
    // fewer pages, not the same number of larger ones.
    qint64 cacheBytes = 48 * 1024 * 1024;
    qint64 cachedBytes() const { return m_cachedBytes; }
    QHash<QString, QString> displayLabels;     // lower-case field name -> label given at creation
    QString statement() const;        // effective lines joined, with a key tie-break in the order
    QString pageStatement() const;    // the same as the list's pages read it: along an index it walks
    bool readsByLookedUpName() const { return nameSort() != nullptr; }   // in two parts, see NameSort
    bool namedRowsCounted() const { return m_namedCount >= 0; }          // a count of the whole list, taken only when needed

signals:
    void dataReset();                 // the whole result changed
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged(int state);

protected:

private:
    struct Page
    {
        QVector<QVector<QVariant>> rows;   // the result's columns, then the values the rows sort by
        quint64 used = 0;
        qint64 bytes = 0;                  // about what its values take
        bool edgesKnown = true;            // false once a row was written back: its sort values may have changed
    };
    // One item of the order: the expression and its direction.
    struct SortTerm
    {
        QString expression;
        bool descending = false;
    };
    QList<SortTerm> sortTerms() const;
    QString workOutStatement() const;   // what statement() keeps
    // The sort values as extra result columns ("... as vek_sN") and the items of the order line, in
    // the list's order or its reverse.
    static void sortText(const QList<SortTerm> &terms, bool reversed, QStringList *columns, QStringList *order);
    // The sort values a row read with them carries after the result's columns.
    static QVariantList sortValuesOf(const QVector<QVariant> &row, int terms);
    // A list sorted by a name looked up in a catalogue (through a left join on the catalogue's key),
    // read in two parts: the rows with a name, walked along the catalogue's
    // folding index and the list's index on the foreign key, and the rows without one (no key, a key
    // that names no row, or a row without a name), in key order. Each part costs an index range.
    struct NameSort
    {
        QString list, alias, foreignKey;        // the list table, its alias and the key it looks up by
        QString catalogue, catalogueAlias, column, as;   // the catalogue and its name column, shown as "as"
        QString where;                          // the list's own condition, on its columns
        QString fold;                           // the sort key of the catalogue's name
        bool descending = false;                // of the name
        bool keyDescending = false;             // of the tie-break on the list's key
        bool unnamedFirst = false;              // where the engine puts the rows without a name
    };
    const NameSort *nameSort() const;
    QString nameSortFrom(const NameSort &s, bool named) const;
    int namedCount() const;
    QVector<QVector<QVariant>> readNamePart(const NameSort &s, bool named, const QVariantList *edge, bool inclusive,
                                            bool backward, qint64 offset, int count) const;
    QVector<QVector<QVariant>> readNamePage(const NameSort &s, int first, int count) const;
    int namePositionOfKey(const NameSort &s, const QVariant &key);
    const QVector<QVariant> *cachedRow(int row) const;
    std::optional<QVariantList> knownEdge(int row) const;
    QVector<QVector<QVariant>> fetchRows(const QString &text, const QVariantList &binds) const;
    QString sortedTermExpression(const QString &term) const;
    QString keyExpression() const;
    // The lines of the statement without their order, the condition joined to their where line.
    QStringList linesWhere(const QString &condition) const;
    // Rows sorting before (or after) a row whose sort values are given: blocks of the list, nearest
    // first, each a condition with its binds; read `count` of them from the row, or a range in order.
    struct Alternative
    {
        QString condition;
        QVariantList binds;
    };
    QList<Alternative> beyondAlternatives(const QList<SortTerm> &terms, const QVariantList &values, bool after, bool inclusive) const;
    QVector<QVector<QVariant>> readBeyond(const QList<SortTerm> &terms, const QVariantList &values, bool after, bool inclusive,
                                          int count, bool withValues) const;
    QVector<QVector<QVariant>> readRange(const QList<SortTerm> &terms, const QString &condition, const QVariantList &conditionBinds,
                                         bool reversed, int count, qint64 offset, bool withValues) const;
    int positionOfKey(const QVariant &key);
    std::optional<int> placeBySorting(const QList<SortTerm> &terms, const QVariant &key);
    bool sortsForOrder() const;
    QString walkedIndex() const;
    QString alongIndex(const QString &text, const QString &index) const;   // as it is when no index
    // Work on statements read along the walked index; when the engine finds no way to read one
    // along it, the list stops walking it and the work runs again on the statements as they are.
    void withWalkedIndex(const std::function<void(const QString &index)> &work) const;
    void storePage(int page, Page values) const;
    // Rows in order; withEdges tells whether they carry their sort values after the result's columns.
    QVector<QVector<QVariant>> readPage(int first, int count, bool *withEdges) const;
    void buildFieldsFromRecord(const QSqlRecord &record);
    // Pictures and documents of the update table are not read with the list's pages: the list reads
    // whether a row has one, and the value is read by the row's key when asked for.
    void planAskedColumns();
    QStringList selectLines() const;                      // the statement's lines, its "*" spelt out
    QString allColumnsOf(const QString &alias) const;     // "a.*", or its columns when some wait to be asked
    QVariant askedValue(int row, int index) const;
    void runCount();
    const QVector<QVariant> *rowValues(int row) const;
    QVector<QVariant> readRowByKey(const QVariant &key) const;
    void storeRow(int row, const QVector<QVariant> &values);
    void resetCache();
    void readResult();
    void dropResultFields();
    void setState(State s);
    void withEditErrors(const std::function<void()> &work, bool deleting);
    void writeBuffer();
    void releaseLock();
    void afterChange();

    Engine *m_engine;
    QList<Field> m_fields;
    QVector<int> m_storedColumn;              // field index -> result column, -1 for look-ups and calculations
    QString m_filter;
    QString m_order;
    QString m_gridFilter;
    bool m_filtered = false;
    QVariant m_lastPostedKey;
    State m_state = Inactive;
    int m_count = 0;
    int m_current = -1;
    int m_controlsDisabled = 0;
    mutable QHash<int, Page> m_pages;
    mutable std::optional<bool> m_sortsForOrder;   // whether the engine sorts the list for its order
    mutable std::optional<QString> m_walkedIndex;  // the index of the order walked instead, "" for none
    mutable quint64 m_useClock = 0;
    mutable qint64 m_cachedBytes = 0;
    mutable QList<SortTerm> m_terms;          // of the current statement, worked out once per reset
    mutable bool m_termsKnown = false;
    mutable QString m_statement;              // the statement, and the text of what it was made of
    mutable QString m_statementInputs;
    mutable bool m_statementKnown = false;
    mutable std::optional<NameSort> m_nameSort;
    mutable bool m_nameSortKnown = false;
    mutable int m_namedCount = -1;            // rows with a looked-up name, -1 until counted
    int m_anchorRow = -1;                     // a row whose place was last worked out, and its sort values
    QVariantList m_anchorValues;
    QVector<QVariant> m_buffer;               // the row being edited or inserted
    QVector<QVariant> m_original;             // the row as the edit found it
    QVariant m_lockedKey;                     // the record this dataset holds locked
    // A look-up's values by key, and the keys it did not find when it was last read.
    struct LookupValues
    {
        QHash<QString, QVariant> values;
        QSet<QString> absent;
    };
    QHash<QString, LookupValues> m_lookupCache;
    QString m_askedTable;                     // the table whose columns the statement spells out
    QStringList m_tableColumns;               // its columns, in its own order
    QStringList m_askedColumns;               // those read when asked; none when nothing waits
    QVector<bool> m_askedField;               // field index -> read when asked
    mutable QVariant m_askedKey;              // the row whose asked values were read last, and they
    mutable QHash<int, QVariant> m_askedValues;
    bool m_fieldsFromResult = false;
    bool m_modified = false;
};

// A stored table, in the order of an index.
class Table : public DataSet
{
    Q_OBJECT
public:
    Table(Engine *engine, const QString &name, const QString &tableName, QObject *parent = nullptr);
    QString tableName;
    QString indexName;                        // "" = key order
    bool readOnly = false;
    QStringList indexFields() const;
    QStringList sqlLines() const override;
    QString updateTable() const override { return tableName; }
    bool isLive() const override { return !readOnly; }
};

// A statement. A live query (request-live) takes edits into the table it reads.
class Query : public DataSet
{
    Q_OBJECT
public:
    Query(Engine *engine, const QString &name, QObject *parent = nullptr);
    QStringList sql;
    QVariantList params;
    bool requestLive = false;
    QStringList sqlLines() const override { return sql; }
    QString updateTable() const override;
    bool isLive() const override { return requestLive; }
};
