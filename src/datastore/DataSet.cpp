#include "datastore/DataSet.h"

#include "datastore/Schema.h"
#include "datastore/Engine.h"
#include "datastore/SqlText.h"

#include <QRegularExpression>

#include <algorithm>
#include <QSqlField>
#include <QSqlQuery>

namespace {

constexpr int BufferRow = -2;   // valueAt() on the edit buffer
constexpr int MaxPages = 64;

// About the memory a row's values take: their text and bytes, and the value itself.
qint64 rowBytes(const QVector<QVariant> &values)
{
    qint64 bytes = 0;
    for (const QVariant &v : values) {
        bytes += qint64(sizeof(QVariant));
        if (v.metaType().id() == QMetaType::QByteArray)
            bytes += v.toByteArray().size();
        else if (v.metaType().id() == QMetaType::QString)
            bytes += v.toString().size() * qint64(sizeof(QChar));
    }
    return bytes;
}

FieldType typeFromMeta(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool: return FieldType::Boolean;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return FieldType::Integer;
    case QMetaType::Double: return FieldType::Float;
    case QMetaType::QDate: return FieldType::Date;
    case QMetaType::QDateTime: return FieldType::DateTime;
    case QMetaType::QByteArray: return FieldType::Blob;
    default: return FieldType::String;
    }
}

} // namespace

DataSet::DataSet(Engine *engine, const QString &name, QObject *parent) : QObject(parent), m_engine(engine)
{
    setObjectName(name);
}

DataSet::~DataSet() = default;

void DataSet::setEngine(Engine *engine)
{
    close();
    m_engine = engine;
    m_askedTable.clear();
}

int DataSet::fieldIndex(const QString &fieldName) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field *DataSet::field(const QString &fieldName)
{
    const int i = fieldIndex(fieldName);
    return i < 0 ? nullptr : &m_fields[i];
}

const Field *DataSet::field(const QString &fieldName) const
{
    const int i = fieldIndex(fieldName);
    return i < 0 ? nullptr : &m_fields.at(i);
}

Field &DataSet::addLookupField(const QString &fieldName, const QString &keyField, DataSet *lookup,
                               const QString &resultField, const QString &label)
{
    Field f;
    f.name = fieldName;
    f.kind = Field::Lookup;
    f.keyField = keyField;
    f.lookupDataSet = lookup;
    f.lookupResultField = resultField;
    f.displayLabel = label;
    f.readOnly = true;
    // Without a label of its own, a look-up shows under its key column's label.
    if (label.isEmpty())
        if (const TableDef *own = Schema::table(updateTable()))
            if (const ColumnDef *k = own->column(keyField))
                f.displayLabel = k->label;
    f.fixedName = Schema::holdsFixedNames(lookup->updateTable()) && resultField.compare(QLatin1String("sNombre"), Qt::CaseInsensitive) == 0;
    if (const TableDef *t = Schema::table(lookup->updateTable()))
        if (const ColumnDef *c = t->column(resultField)) {
            f.type = c->type;
            f.size = c->size;
        }
    m_fields << f;
    return m_fields.last();
}

Field &DataSet::addCalculatedField(const QString &fieldName, FieldType type, int size,
                                   std::function<QVariant(const DataSet &, int)> calculate)
{
    Field f;
    f.name = fieldName;
    f.kind = Field::Calculated;
    f.type = type;
    f.size = size;
    f.readOnly = true;
    f.calculate = std::move(calculate);
    m_fields << f;
    return m_fields.last();
}

QString DataSet::keyField() const
{
    const TableDef *t = Schema::table(updateTable());
    return t ? t->keyField() : QStringLiteral("Id");
}

void DataSet::setFilterText(const QString &text)
{
    if (m_filter == text)
        return;
    m_filter = text;
    if (m_filtered && isOpen())
        refresh();
}

void DataSet::setFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (isOpen())
        refresh();
}

void DataSet::setOrderOverride(const QString &sortClause)
{
    if (m_order == sortClause)
        return;
    m_order = sortClause;
    if (isOpen())
        refresh();
}

void DataSet::setGridFilter(const QString &where)
{
    if (m_gridFilter == where)
        return;
    m_gridFilter = where;
    if (isOpen())
        refresh();
}

// A select that joins other tables in is read as a derived table named as its base table: the
// where and order lines then name the columns of its result, which are never ambiguous, whatever
// columns the joined tables share with the base one.
static QStringList wrapJoinedSelect(QStringList lines)
{
    int end = lines.size();
    for (const int at : {SqlText::whereLine(lines), SqlText::orderByLine(lines)})
        if (at >= 0)
            end = std::min(end, at);
    const QString select = lines.mid(0, end).join(QLatin1Char('\n'));
    static const QRegularExpression join(QStringLiteral("\\bjoin\\b"), QRegularExpression::CaseInsensitiveOption);
    if (end == 0 || !select.contains(join))
        return lines;
    const QString alias = SqlText::tableAliasInSql(select);
    lines.remove(0, end);
    lines.prepend(QStringLiteral("select * from (%1) %2").arg(select, alias));
    return lines;
}

QStringList DataSet::effectiveSqlLines() const
{
    QStringList lines = wrapJoinedSelect(selectLines());
    if (!m_order.trimmed().isEmpty()) {
        const int o = SqlText::orderByLine(lines);
        if (o >= 0)
            lines[o] = QStringLiteral("order by ") + m_order;
        else
            lines << QStringLiteral("order by ") + m_order;
    }
    QString extra = (m_filtered && !m_filter.trimmed().isEmpty()) ? m_filter : QString();
    extra = SqlText::joinConditions(m_gridFilter, extra);
    if (extra.trimmed().isEmpty())
        return lines;
    const int w = SqlText::whereLine(lines);
    if (w >= 0) {
        lines[w] = QStringLiteral("where ") + SqlText::joinConditions(extra, SqlText::whereCondition(lines));
    } else {
        const int o = SqlText::orderByLine(lines);
        lines.insert(o >= 0 ? o : lines.size(), QStringLiteral("where ") + extra);
    }
    return lines;
}

// Names sort by the engine's sort key (case and accents aside, Spanish order): a column with a
// folding index of its own, or a looked-up name joined in. Codes and other text keep their plain
// order, which costs nothing per row. A term that is not a plain column name is left as written.
QString DataSet::sortedTermExpression(const QString &term) const
{
    static const QRegularExpression plainName(QStringLiteral("^(?:\\w+\\.)?(\\w+)$"));
    const auto m = plainName.match(term);
    if (!m.hasMatch() || !m_engine)
        return term;
    const QString column = m.captured(1);
    bool name = false;
    if (const TableDef *t = Schema::table(updateTable()); t && t->column(column)) {
        const auto folded = [&](const IndexDef &i) {
            return i.caseInsensitive && i.presentAt(t->version) && i.fields.size() == 1
                && i.fields.first().compare(column, Qt::CaseInsensitive) == 0;
        };
        name = std::any_of(t->indexes.cbegin(), t->indexes.cend(), folded);
    } else if (const Field *f = field(column); f && f->kind == Field::Data && f->type != FieldType::String) {
        name = false;
    } else {
        // A joined name ("sAutor"): the program names its text columns with an "s" before a capital.
        name = column.size() > 1 && column.at(0) == QLatin1Char('s') && column.at(1).isUpper();
    }
    return name ? m_engine->sortKey(term) : term;
}

// An item of an order line: its expression and the direction word written after it ("" when none).
static std::pair<QString, QString> splitDirection(const QString &term)
{
    static const QRegularExpression direction(QStringLiteral("\\s+(asc|desc)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = direction.match(term);
    return m.hasMatch() ? std::pair{term.left(m.capturedStart()).trimmed(), m.captured(1)} : std::pair{term.trimmed(), QString()};
}

// Distinct or grouped rows carry no key to break ties with, and sort only by what they select.
static bool rowsAreKeyed(const QStringList &lines)
{
    const QString text = lines.join(QLatin1Char(' ')).simplified().toLower();
    return !text.startsWith(QLatin1String("select distinct")) && !text.contains(QLatin1String(" group by "));
}

QString DataSet::keyExpression() const
{
    const QString alias = SqlText::tableAliasInSql(sqlLines().join(QLatin1Char('\n')));
    return QStringLiteral("%1.%2").arg(alias.isEmpty() ? updateTable() : alias, keyField());
}

// Every count, page and sort term asks for the statement, and working it out parses the select
// text: it is kept for as long as what it is made of stays the same, and no longer than the cache.
QString DataSet::statement() const
{
    QString inputs = sqlLines().join(QLatin1Char('\n'));
    for (const QString &part : {m_order, m_filtered ? m_filter : QString(), m_gridFilter, m_askedTable, m_askedColumns.join(QLatin1Char(','))})
        inputs += QChar(0) + part;
    if (!m_statementKnown || inputs != m_statementInputs) {
        m_statement = workOutStatement();
        m_statementInputs = inputs;
        m_statementKnown = true;
    }
    return m_statement;
}

QString DataSet::workOutStatement() const
{
    QStringList lines = effectiveSqlLines();
    const QString table = updateTable();
    const QString key = keyField();
    if (!rowsAreKeyed(lines))
        return lines.join(QLatin1Char('\n'));
    const int o = SqlText::orderByLine(lines);
    if (o >= 0) {
        QStringList terms = SqlText::splitTopLevel(lines.at(o).trimmed().mid(8));
        for (QString &t : terms) {
            const auto [expression, direction] = splitDirection(t);
            t = sortedTermExpression(expression) + (direction.isEmpty() ? QString() : QLatin1Char(' ') + direction);
        }
        lines[o] = QStringLiteral("order by ") + terms.join(QStringLiteral(", "));
    }
    if (!table.isEmpty() && Schema::table(table)) {
        // A tie-break on the key keeps pages stable when the sort has equal values.
        const QRegularExpression hasKey(QStringLiteral("\\b%1\\b").arg(key), QRegularExpression::CaseInsensitiveOption);
        if (o < 0)
            lines << QStringLiteral("order by ") + keyExpression();
        else if (!lines.at(o).contains(hasKey))
            lines[o] = lines.at(o).trimmed() + QStringLiteral(", ") + keyExpression();
    }
    return lines.join(QLatin1Char('\n'));
}

QList<DataSet::SortTerm> DataSet::sortTerms() const
{
    if (m_termsKnown)
        return m_terms;
    m_terms.clear();
    m_termsKnown = true;
    const QStringList lines = statement().split(QLatin1Char('\n'));
    const int o = SqlText::orderByLine(lines);
    const QString all = lines.join(QLatin1Char(' ')).simplified().toLower();
    // Only keyed statements whose key breaks ties can be read by position and range.
    if (o < 0 || !rowsAreKeyed(lines) || all.contains(QLatin1String(" nulls ")) || all.contains(QLatin1String(" limit ")))
        return m_terms;
    for (const QString &t : SqlText::splitTopLevel(lines.at(o).trimmed().mid(8))) {
        const auto [expression, direction] = splitDirection(t);
        m_terms << SortTerm{expression, direction.compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0};
    }
    const QString last = m_terms.isEmpty() ? QString() : m_terms.last().expression;
    if (last.compare(keyExpression(), Qt::CaseInsensitive) != 0 && last.compare(keyField(), Qt::CaseInsensitive) != 0)
        m_terms.clear();
    return m_terms;
}

void DataSet::sortText(const QList<SortTerm> &terms, bool reversed, QStringList *columns, QStringList *order)
{
    for (int i = 0; i < terms.size(); ++i) {
        *columns << QStringLiteral("%1 as vek_s%2").arg(terms.at(i).expression).arg(i);
        *order << terms.at(i).expression + ((terms.at(i).descending != reversed) ? QStringLiteral(" desc") : QStringLiteral(" asc"));
    }
}

QVariantList DataSet::sortValuesOf(const QVector<QVariant> &row, int terms)
{
    QVariantList values;
    for (qsizetype i = row.size() - terms; i < row.size(); ++i)
        values << row.at(i);
    return values;
}

QStringList DataSet::linesWhere(const QString &condition) const
{
    QStringList lines = SqlText::withoutOrder(statement().split(QLatin1Char('\n')));
    if (condition.isEmpty())
        return lines;
    const int w = SqlText::whereLine(lines);
    if (w >= 0)
        lines[w] = QStringLiteral("where ") + SqlText::joinConditions(condition, SqlText::whereCondition(lines));
    else
        lines << QStringLiteral("where ") + condition;
    return lines;
}

// Lexicographic order over the terms, each in its direction, with the engine's place for nulls:
// "before" the row is, term by term, equal so far and then lower (higher when descending). The
// alternatives exclude each other, so counts of them add up, and each is a block of the list next to
// the one before it: they come nearest to the row first (with `inclusive`, the row itself).
QList<DataSet::Alternative> DataSet::beyondAlternatives(const QList<SortTerm> &terms, const QVariantList &values, bool after,
                                                        bool inclusive) const
{
    QList<Alternative> alternatives;
    QString equalSoFar;
    QVariantList equalBinds;
    for (int i = 0; i < terms.size(); ++i) {
        const QString &e = terms.at(i).expression;
        const QVariant &v = values.value(i);
        // Whether this term's order puts nulls before its values, seen from the side asked for.
        const bool nullsAhead = (m_engine->nullsFirst() != terms.at(i).descending) != after;
        const bool greater = terms.at(i).descending != after;
        QList<Alternative> steps;
        const auto add = [&](const QString &step, const QVariantList &stepBinds) {
            steps << Alternative{equalSoFar.isEmpty() ? step : QStringLiteral("(%1 and %2)").arg(equalSoFar, step), equalBinds + stepBinds};
        };
        if (v.isNull()) {
            if (!nullsAhead)
                add(QStringLiteral("%1 is not null").arg(e), {});
        } else {
            add(QStringLiteral("%1 %2 ?").arg(e, greater ? QStringLiteral(">") : QStringLiteral("<")), {v});
            if (nullsAhead)
                add(QStringLiteral("%1 is null").arg(e), {});
        }
        alternatives = steps + alternatives;
        const QString equal = v.isNull() ? QStringLiteral("%1 is null").arg(e) : QStringLiteral("%1 = ?").arg(e);
        if (!v.isNull())
            equalBinds << v;
        equalSoFar = equalSoFar.isEmpty() ? equal : QStringLiteral("%1 and %2").arg(equalSoFar, equal);
    }
    if (inclusive && !equalSoFar.isEmpty())
        alternatives.prepend(Alternative{equalSoFar, equalBinds});
    return alternatives;
}

// The `count` rows nearest to a row on one side of it (with `inclusive`, the row itself and those
// after it), in the list's order. Read block by block, nearest first: each block is a plain range the
// engine walks along an index, where the disjunction of them all would have it read every row.
QVector<QVector<QVariant>> DataSet::readBeyond(const QList<SortTerm> &terms, const QVariantList &values, bool after, bool inclusive,
                                               int count, bool withValues) const
{
    QVector<QVector<QVariant>> rows;   // nearest first
    for (const Alternative &a : beyondAlternatives(terms, values, after, inclusive)) {
        if (rows.size() >= count)
            break;
        QVector<QVector<QVariant>> block = readRange(terms, a.condition, a.binds, !after, count - int(rows.size()), 0, withValues);
        if (!after)
            std::reverse(block.begin(), block.end());
        rows << block;
    }
    if (!after)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

// The select line of a list joined to one catalogue by its key, as the list windows build it:
// "select a.*, t.sNombre as sEntidad from BdRegistroDoc as a left outer join BdEntidadesReg as t on (a.pEntidad = t.Id)".
const DataSet::NameSort *DataSet::nameSort() const
{
    if (m_nameSortKnown)
        return m_nameSort ? &*m_nameSort : nullptr;
    m_nameSortKnown = true;
    m_nameSort.reset();
    if (!m_engine || !statementParams().isEmpty())
        return nullptr;
    const QList<SortTerm> terms = sortTerms();
    if (terms.size() != 2)
        return nullptr;
    const QStringList lines = sqlLines();
    int end = lines.size();
    for (const int at : {SqlText::whereLine(lines), SqlText::orderByLine(lines)})
        if (at >= 0)
            end = std::min(end, at);
    const QString select = lines.mid(0, end).join(QLatin1Char(' ')).simplified();
    // Aliases with or without "as" (a table without one is named by itself), the condition in
    // parentheses or not, its two sides either way round.
    static const QRegularExpression joined(
        QStringLiteral("^select (?<all>\\w+)\\.\\* ?, ?(?<named>\\w+)\\.(?<column>\\w+) as (?<as>\\w+) "
                       "from (?<list>\\w+)(?: (?:as )?(?<alias>\\w+))? left (?:outer )?join (?<catalogue>\\w+)(?: (?:as )?(?<catalogueAlias>\\w+))? "
                       "on \\(? ?(?<a>\\w+)\\.(?<aColumn>\\w+) ?= ?(?<b>\\w+)\\.(?<bColumn>\\w+) ?\\)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = joined.match(select);
    if (!m.hasMatch())
        return nullptr;
    const auto same = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    NameSort s;
    s.list = m.captured(u"list");
    s.alias = m.captured(u"alias").isEmpty() ? s.list : m.captured(u"alias");
    s.catalogue = m.captured(u"catalogue");
    s.catalogueAlias = m.captured(u"catalogueAlias").isEmpty() ? s.catalogue : m.captured(u"catalogueAlias");
    s.column = m.captured(u"column");
    s.as = m.captured(u"as");
    // The catalogue's key on one side, the list's foreign key on the other.
    const bool catalogueFirst = same(m.captured(u"a"), s.catalogueAlias);
    const QString keySide = catalogueFirst ? m.captured(u"a") : m.captured(u"b");
    const QString keyColumn = catalogueFirst ? m.captured(u"aColumn") : m.captured(u"bColumn");
    const QString listSide = catalogueFirst ? m.captured(u"b") : m.captured(u"a");
    s.foreignKey = catalogueFirst ? m.captured(u"bColumn") : m.captured(u"aColumn");
    if (!same(m.captured(u"all"), s.alias) || !same(listSide, s.alias) || !same(m.captured(u"named"), s.catalogueAlias)
        || !same(keySide, s.catalogueAlias) || !same(keyColumn, QStringLiteral("Id")) || same(s.alias, s.catalogueAlias)
        || !same(s.list, updateTable()) || !same(keyField(), QStringLiteral("Id")))
        return nullptr;
    const SortTerm &name = terms.first();
    if (name.expression != m_engine->sortKey(s.as) && name.expression != m_engine->sortKey(s.alias + QLatin1Char('.') + s.as))
        return nullptr;
    const QString &key = terms.last().expression;
    if (!same(key, keyExpression()) && !same(key, keyField()))
        return nullptr;
    // Only a unique folding index on the name keeps the rows of one name together with the
    // catalogue's key as a second term, in the order the full sort gives.
    const TableDef *catalogue = Schema::table(s.catalogue);
    if (!catalogue)
        return nullptr;
    const auto unique = std::find_if(catalogue->indexes.cbegin(), catalogue->indexes.cend(), [&](const IndexDef &i) {
        return i.caseInsensitive && i.presentAt(catalogue->version) && i.fields.size() == 1 && same(i.fields.first(), s.column);
    });
    if (unique == catalogue->indexes.cend() || !m_engine->hasIndex(s.catalogue, unique->name)
        || !m_engine->indexIsUnique(s.catalogue, unique->name))
        return nullptr;
    s.where = SqlText::whereCondition(linesWhere(QString()));
    // The list's condition is asked of the list alone: it may not name the looked-up column.
    const QRegularExpression looked(QStringLiteral("\\b%1\\b").arg(s.as), QRegularExpression::CaseInsensitiveOption);
    if (s.where.contains(looked) || s.where.contains(QLatin1Char('?')))
        return nullptr;
    s.fold = m_engine->sortKey(s.catalogueAlias + QLatin1Char('.') + s.column);
    s.descending = name.descending;
    s.keyDescending = terms.last().descending;
    s.unnamedFirst = m_engine->nullsFirst() != s.descending;
    m_nameSort = s;
    return &*m_nameSort;
}

// The from and where of one part: the rows with a name (the catalogue walked by its name index,
// each name's rows found by the foreign key) or those without one.
QString DataSet::nameSortFrom(const NameSort &s, bool named) const
{
    const QString list = s.where.trimmed().isEmpty()
        ? QStringLiteral("%1 as %2").arg(s.list, s.alias)
        : QStringLiteral("(select * from %1 as %2 where %3) as %2").arg(s.list, s.alias, s.where);
    if (named)
        return QStringLiteral("from %1 as %2 %3 %4 on %5.%6 = %2.Id where %7 is not null")
            .arg(s.catalogue, s.catalogueAlias, m_engine->joinInOrder(), list, s.alias, s.foreignKey, s.fold);
    return QStringLiteral("from %1 where not exists (select 1 from %2 as %3 where %3.Id = %4.%5 and %6 is not null)")
        .arg(list, s.catalogue, s.catalogueAlias, s.alias, s.foreignKey, s.fold);
}

int DataSet::namedCount() const
{
    if (m_namedCount < 0)
        if (const NameSort *s = nameSort())
            m_namedCount = int(m_engine->scalar(QStringLiteral("select count(*) ") + nameSortFrom(*s, true)).toLongLong());
    return std::max(m_namedCount, 0);
}

QVector<QVector<QVariant>> DataSet::fetchRows(const QString &text, const QVariantList &binds) const
{
    QSqlQuery q = m_engine->exec(text, binds);
    const QSqlRecord rec = q.record();
    QVector<int> fieldOfColumn(rec.count(), -1);
    for (int i = 0; i < m_storedColumn.size(); ++i)
        if (m_storedColumn.at(i) >= 0 && m_storedColumn.at(i) < rec.count())
            fieldOfColumn[m_storedColumn.at(i)] = i;
    QVector<QVector<QVariant>> rows;
    while (q.next()) {
        QVector<QVariant> values(rec.count());
        for (int c = 0; c < rec.count(); ++c) {
            const int f = fieldOfColumn.at(c);
            values[c] = f < 0 ? q.value(c) : m_askedField.value(f) ? QVariant(q.value(c).toBool()) : m_fields.at(f).fromDb(q.value(c));
        }
        rows << values;
    }
    m_engine->giveBack(text, std::move(q));
    return rows;
}

// Rows of one part in the list's order, read forward or backward (towards the part's start) from an
// edge row given by its sort values (the name's sort key and the list's key), or at an offset from
// the part's start (its end when backward).
QVector<QVector<QVariant>> DataSet::readNamePart(const NameSort &s, bool named, const QVariantList *edge, bool inclusive,
                                                 bool backward, qint64 offset, int count) const
{
    const QString key = s.alias + QStringLiteral(".Id");
    const QString select = named
        ? QStringLiteral("select %1, %2.%3 as %4, %5 as vek_s0, %6 as vek_s1 ").arg(allColumnsOf(s.alias), s.catalogueAlias, s.column, s.as, s.fold, key)
        : QStringLiteral("select %1, null as %2, null as vek_s0, %3 as vek_s1 ").arg(allColumnsOf(s.alias), s.as, key);
    const bool nameDown = s.descending != backward;
    const bool keyDown = s.keyDescending != backward;
    const QString keyOrder = key + (keyDown ? QStringLiteral(" desc") : QStringLiteral(" asc"));
    const QString nameOrder = named ? QStringLiteral("%1 %3, %2.Id %3, ").arg(s.fold, s.catalogueAlias, nameDown ? QStringLiteral("desc") : QStringLiteral("asc"))
                                    : QString();
    const QString from = nameSortFrom(s, named);
    const QString keyStep = QStringLiteral("%1 %2%3 ?").arg(key, keyDown ? QStringLiteral("<") : QStringLiteral(">"),
                                                            inclusive ? QStringLiteral("=") : QString());
    QVector<QVector<QVariant>> rows;
    if (!edge) {
        rows = fetchRows(QStringLiteral("%1%2 order by %3%4 limit ? offset ?").arg(select, from, nameOrder, keyOrder), {count, offset});
    } else if (!named) {
        rows = fetchRows(QStringLiteral("%1%2 and %3 order by %4 limit ?").arg(select, from, keyStep, keyOrder), {edge->value(1), count});
    } else {
        // The rest of the edge row's name, then the names beyond it.
        rows = fetchRows(QStringLiteral("%1%2 and %3 = ? and %4 order by %5 limit ?").arg(select, from, s.fold, keyStep, keyOrder),
                         {edge->value(0), edge->value(1), count});
        if (rows.size() < count)
            rows << fetchRows(QStringLiteral("%1%2 and %3 %4 ? order by %5%6 limit ?")
                                  .arg(select, from, s.fold, nameDown ? QStringLiteral("<") : QStringLiteral(">"), nameOrder, keyOrder),
                              {edge->value(0), count - rows.size()});
    }
    if (backward)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

const QVector<QVariant> *DataSet::cachedRow(int row) const
{
    const auto it = m_pages.constFind(row / pageSize);
    if (row < 0 || it == m_pages.cend() || !it->edgesKnown || row % pageSize >= it->rows.size())
        return nullptr;
    return &it->rows.at(row % pageSize);
}

// The sort values of a row already placed: the row located last, or one of a page read.
std::optional<QVariantList> DataSet::knownEdge(int row) const
{
    if (row >= 0 && row == m_anchorRow)
        return m_anchorValues;
    const QVector<QVariant> *values = cachedRow(row);
    if (!values || values->size() < 2)
        return std::nullopt;
    return QVariantList{values->at(values->size() - 2), values->constLast()};
}

// Rows [first, first + count): each part's share read from a neighbouring row already placed, or
// from the nearer end of the part.
QVector<QVector<QVariant>> DataSet::readNamePage(const NameSort &s, int first, int count) const
{
    QVector<QVector<QVariant>> rows;
    int pos = first;
    const int end = std::min(first + count, m_count);
    // Where the two parts meet takes a count of the whole list. A chunk next to a row whose part is
    // known (the row found last, a row read before or after it), or within a chunk's length of either
    // end of the list, does without it when that part holds every row asked for: they are then where
    // they are asked. A read of the rows without a name walks the list itself, so it is tried only
    // where that part cannot end before the chunk does (towards the list's end when that part comes
    // last, towards its start when it comes first); elsewhere, and when a part runs out, the count
    // is taken.
    while (pos < end && m_namedCount < 0) {
        int chunkEnd = end;
        if (m_anchorRow > pos && m_anchorRow < chunkEnd)
            chunkEnd = m_anchorRow;
        const int n = chunkEnd - pos;
        std::optional<QVariantList> edge;
        bool inclusive = false;
        bool backward = false;
        int offset = 0;
        if (pos == m_anchorRow) {
            edge = m_anchorValues;
            inclusive = true;
        } else if (pos <= n) {
            offset = pos;
        } else if ((edge = knownEdge(pos - 1))) {
        } else if ((edge = knownEdge(chunkEnd))) {
            backward = true;
        } else if (m_count - chunkEnd <= n) {
            backward = true;
            offset = m_count - chunkEnd;
        } else {
            break;
        }
        // Without an edge the read starts at an end of the list, in the part found there.
        const bool named = edge ? !edge->value(0).isNull() : backward == s.unnamedFirst;
        if (!named && backward != s.unnamedFirst)
            break;
        QVector<QVector<QVariant>> part = readNamePart(s, named, edge ? &*edge : nullptr, inclusive, backward, offset, n);
        if (part.size() < n)
            break;   // the part ends inside the chunk: read it again knowing where
        rows << part;
        pos = chunkEnd;
    }
    if (pos >= end)
        return rows;
    const int named = namedCount();
    const int firstPart = s.unnamedFirst ? m_count - named : named;
    while (pos < end) {
        const bool inFirst = pos < firstPart;
        const bool isNamed = inFirst != s.unnamedFirst;
        const int partStart = inFirst ? 0 : firstPart;
        const int partEnd = inFirst ? firstPart : m_count;
        int chunkEnd = std::min(end, partEnd);
        if (m_anchorRow > pos && m_anchorRow < chunkEnd)
            chunkEnd = m_anchorRow;
        const int n = chunkEnd - pos;
        QVector<QVector<QVariant>> part;
        if (pos == m_anchorRow) {
            part = readNamePart(s, isNamed, &m_anchorValues, true, false, 0, n);
        } else if (const auto before = pos > partStart ? knownEdge(pos - 1) : std::nullopt) {
            part = readNamePart(s, isNamed, &*before, false, false, 0, n);
        } else if (const auto after = chunkEnd < partEnd ? knownEdge(chunkEnd) : std::nullopt) {
            part = readNamePart(s, isNamed, &*after, false, true, 0, n);
        } else if (pos - partStart > partEnd - chunkEnd) {
            part = readNamePart(s, isNamed, nullptr, false, true, partEnd - chunkEnd, n);
        } else {
            part = readNamePart(s, isNamed, nullptr, false, false, pos - partStart, n);
        }
        rows << part;
        if (part.size() < n)
            break;   // the data changed under the counts: what was read is what there is
        pos = chunkEnd;
    }
    return rows;
}

// The rows before a row: the whole part that comes first when the row is in the other, the rows
// of the names before its own (index range counts) and those of its own name before it.
int DataSet::namePositionOfKey(const NameSort &s, const QVariant &key)
{
    const QString list = s.where.trimmed().isEmpty()
        ? QStringLiteral("%1 as %2").arg(s.list, s.alias)
        : QStringLiteral("(select * from %1 as %2 where %3) as %2").arg(s.list, s.alias, s.where);
    QSqlQuery q = m_engine->exec(QStringLiteral("select (select %1 from %2 as %3 where %3.Id = %4.%5) from %6 where %4.Id = ?")
                                     .arg(s.fold, s.catalogue, s.catalogueAlias, s.alias, s.foreignKey, list),
                                 {key});
    if (!q.next())
        return -1;
    const QVariant name = q.value(0);
    q.finish();
    const QString keyBefore = QStringLiteral("%1.Id %2 ?").arg(s.alias, s.keyDescending ? QStringLiteral(">") : QStringLiteral("<"));
    // The rows with a name are counted only when they come before this one: a count of the whole list.
    qint64 before = 0;
    if (name.isNull()) {
        before = s.unnamedFirst ? 0 : namedCount();
        before += m_engine->scalar(QStringLiteral("select count(*) %1 and %2").arg(nameSortFrom(s, false), keyBefore), {key}).toLongLong();
    } else {
        const QString from = nameSortFrom(s, true);
        before = s.unnamedFirst ? m_count - namedCount() : 0;
        before += m_engine->scalar(QStringLiteral("select count(*) %1 and %2 %3 ?").arg(from, s.fold, s.descending ? QStringLiteral(">") : QStringLiteral("<")),
                                   {name}).toLongLong();
        before += m_engine->scalar(QStringLiteral("select count(*) %1 and %2 = ? and %3").arg(from, s.fold, keyBefore), {name, key}).toLongLong();
    }
    m_anchorRow = int(before);
    m_anchorValues = {name, key};
    return int(before);
}

// The row of a key: the count of rows that sort before it, asked of the database, or -1 when
// the statement does not hold the key.
int DataSet::positionOfKey(const QVariant &key)
{
    if (const NameSort *s = nameSort())
        return namePositionOfKey(*s, key);
    const QList<SortTerm> terms = sortTerms();
    if (terms.isEmpty())
        return -2;
    QStringList expressions;
    for (const SortTerm &t : terms)
        expressions << t.expression;
    const QString keyed = linesWhere(keyExpression() + QStringLiteral(" = ?")).join(QLatin1Char('\n'));
    const int from = SqlText::topLevelFrom(keyed);
    if (from < 0 || keyed.left(from).contains(QLatin1Char('?')))
        return -2;
    QVariantList binds = statementParams();
    binds << key;
    const QString valuesOfKey = QStringLiteral("select %1 %2").arg(expressions.join(QStringLiteral(", ")), keyed.mid(from));
    QSqlQuery q = m_engine->exec(valuesOfKey, binds);
    if (!q.next())
        return -1;
    QVariantList values;
    for (int i = 0; i < terms.size(); ++i)
        values << q.value(i);
    m_engine->giveBack(valuesOfKey, std::move(q));
    if (const std::optional<int> placed = walkedIndex().isEmpty() ? placeBySorting(terms, key) : std::nullopt)
        return *placed;
    // The rows before it, a count per alternative: each one a plain range the engine can count along
    // an index, where their disjunction would have it read every row. A list read along the index of
    // its order counts along it too: the rows before the row are a range of it.
    const auto countBefore = [&](const QString &index) {
        QStringList counts;
        QVariantList countBinds;
        for (const Alternative &a : beyondAlternatives(terms, values, false, false)) {
            QString before = linesWhere(a.condition).join(QLatin1Char('\n'));
            before = QStringLiteral("select count(*) %1").arg(before.mid(SqlText::topLevelFrom(before)));
            counts << QStringLiteral("(%1)").arg(alongIndex(before, index));
            countBinds << statementParams() << a.binds;
        }
        return counts.isEmpty() ? 0 : int(m_engine->scalar(QStringLiteral("select ") + counts.join(QStringLiteral(" + ")), countBinds).toLongLong());
    };
    int position = 0;
    withWalkedIndex([&](const QString &index) { position = countBefore(index); });
    m_anchorRow = position;
    m_anchorValues = values;
    return position;
}

QString DataSet::pageStatement() const
{
    return alongIndex(statement(), walkedIndex());
}

// Whether the engine sorts the list for its order, asked once per statement.
bool DataSet::sortsForOrder() const
{
    if (!m_sortsForOrder) {
        QStringList expressions, order;
        sortText(sortTerms(), false, &expressions, &order);
        m_sortsForOrder = m_engine->sortsForOrder(linesWhere(QString()).join(QLatin1Char('\n')) + QStringLiteral("\norder by ")
                                                  + order.join(QStringLiteral(", ")));
    }
    return *m_sortsForOrder;
}

QString DataSet::alongIndex(const QString &text, const QString &index) const
{
    return index.isEmpty() ? text : m_engine->readAlong(text, updateTable(), index);
}

void DataSet::withWalkedIndex(const std::function<void(const QString &index)> &work) const
{
    const QString walked = walkedIndex();
    try {
        work(walked);
    } catch (const EngineError &) {
        if (walked.isEmpty())
            throw;
        m_walkedIndex = QString();   // a statement the engine finds no way to read along the index
        work(QString());
    }
}

// A list whose condition picks rows no index gives in the list's order (a range of dates, by name)
// is sorted whole for every page. When the rows it keeps are a good share of the table, walking the
// index of the list's order and passing over the rows that fail reads a page in a few pages' worth
// of index: the same whatever the size of the list, where the sort grows with it.
QString DataSet::walkedIndex() const
{
    if (m_walkedIndex)
        return *m_walkedIndex;
    m_walkedIndex = QString();
    if (!m_engine || !m_engine->isLocal() || !statementParams().isEmpty() || m_count <= 0)
        return {};
    const QList<SortTerm> terms = sortTerms();
    QStringList lines = linesWhere(QString());
    const int w = SqlText::whereLine(lines);
    if (terms.isEmpty() || w < 0 || lines.join(QLatin1Char('\n')).contains(QLatin1Char('?')))
        return {};
    if (!sortsForOrder())
        return {};
    QStringList expressions, order;
    sortText(terms, false, &expressions, &order);
    const QString ordered = QStringLiteral("\norder by ") + order.join(QStringLiteral(", "));
    lines.removeAt(w);
    const QString index = m_engine->indexForOrder(lines.join(QLatin1Char('\n')) + ordered);
    if (index.isEmpty())
        return {};
    // A page walks past about pageSize * table / list rows; the sort reads the list's rows.
    const double table = m_engine->scalar(QStringLiteral("select (select max(%1) from %2) - (select min(%1) from %2) + 1").arg(keyField(), updateTable())).toDouble();
    if (double(m_count) * m_count < double(pageSize) * table)
        return {};
    m_walkedIndex = index;
    return index;
}

// A list in an order no index gives (a range of dates by name, say) is sorted whole by every statement
// in that order, so counting the rows before a row and reading the rows each side of it would sort
// it three times. Here the list's keys are ranked in one sort, and the row's page is read by rank.
std::optional<int> DataSet::placeBySorting(const QList<SortTerm> &terms, const QVariant &key)
{
    if (!m_engine->isLocal() || !statementParams().isEmpty())
        return std::nullopt;
    const QString text = linesWhere(QString()).join(QLatin1Char('\n'));
    const int from = SqlText::topLevelFrom(text);
    if (from <= 0 || text.contains(QLatin1Char('?')))
        return std::nullopt;
    QStringList expressions, order;
    sortText(terms, false, &expressions, &order);
    const QString ordered = order.join(QStringLiteral(", "));
    if (!sortsForOrder())
        return std::nullopt;
    const QString keyed = keyExpression();
    const QString ranked = QStringLiteral("select %1 as vek_key, row_number() over (order by %2) - 1 as vek_r %3").arg(keyed, ordered, text.mid(from));
    const QString page = linesWhere(QStringLiteral("%1 in (select vek_key from vek_ranked, vek_at where vek_r >= vek_first and vek_r < vek_first + ?)")
                                        .arg(keyed))
                             .join(QLatin1Char('\n'));
    const int pageFrom = SqlText::topLevelFrom(page);
    const QString sql = QStringLiteral("with vek_ranked as materialized (%1),\n"
                                       "vek_at as (select vek_r / ? * ? as vek_first from vek_ranked where vek_key = ?)\n"
                                       "%2, %3, (select vek_first from vek_at) as vek_first %4\norder by %5")
                            .arg(ranked, page.left(pageFrom).trimmed(), expressions.join(QStringLiteral(", ")), page.mid(pageFrom), ordered);
    QVector<QVector<QVariant>> rows;
    try {
        rows = fetchRows(sql, {pageSize, pageSize, key, pageSize});
    } catch (const EngineError &) {
        return std::nullopt;   // a library without window functions or materialized views counts instead
    }
    if (rows.isEmpty())
        return -1;
    const int first = rows.first().constLast().toInt();
    const int keyColumn = m_storedColumn.value(fieldIndex(keyField()), -1);
    int position = -1;
    for (int r = 0; r < rows.size(); ++r) {
        rows[r].removeLast();
        if (keyColumn >= 0 && position < 0 && rows.at(r).value(keyColumn).toString() == key.toString())
            position = first + r;
    }
    if (position < 0 || first % pageSize != 0)
        return std::nullopt;
    m_anchorRow = position;
    m_anchorValues = sortValuesOf(rows.at(position - first), int(terms.size()));
    Page read;
    read.rows = std::move(rows);
    storePage(first / pageSize, std::move(read));
    return position;
}

QVariantList DataSet::statementParams() const
{
    if (const auto *q = qobject_cast<const Query *>(this))
        return q->params;
    return {};
}

QString DataSet::unorderedStatement() const
{
    return SqlText::withoutOrder(effectiveSqlLines()).join(QLatin1Char('\n'));
}

void DataSet::open()
{
    if (isOpen())
        return;
    if (!m_engine)
        throw EngineError(EngineCode::ConnectionLost, QStringLiteral("%1 has no database").arg(name()), EngineError::Database);
    readResult();
    setState(Browse);
    emit dataReset();
    if (afterOpen)
        afterOpen(*this);
    runAfterScroll();
}

// The result's columns, its count and the first row as the current one.
void DataSet::readResult()
{
    resetCache();
    planAskedColumns();
    QVariantList binds = statementParams();
    binds << 0 << 0;
    const QString probe = statement() + QStringLiteral("\nlimit ? offset ?");
    QSqlQuery q = m_engine->exec(probe, binds);
    buildFieldsFromRecord(q.record());
    m_engine->giveBack(probe, std::move(q));
    runCount();
    m_current = m_count > 0 ? 0 : -1;
}

void DataSet::reopen()
{
    if (!isOpen()) {
        open();
        return;
    }
    if (m_state == Edit || m_state == Insert)
        cancel();
    dropResultFields();
    try {
        readResult();
    } catch (...) {
        close();   // a statement that cannot run leaves the list closed, as a failed open does
        throw;
    }
    emit dataReset();
    if (afterOpen)
        afterOpen(*this);
    runAfterScroll();
}

void DataSet::close()
{
    if (m_state == Inactive)
        return;
    if (m_state == Edit || m_state == Insert)
        cancel();
    resetCache();
    m_count = 0;
    m_current = -1;
    dropResultFields();
    setState(Inactive);
    emit dataReset();
}

// The fields the last result brought: those of the dataset's own (calculated, lookup) stay.
void DataSet::dropResultFields()
{
    if (!m_fieldsFromResult)
        return;
    QList<Field> kept;
    for (const Field &f : m_fields)
        if (f.kind != Field::Data)
            kept << f;
    m_fields = kept;
    m_fieldsFromResult = false;
}

void DataSet::buildFieldsFromRecord(const QSqlRecord &record)
{
    bool declared = false;
    for (const Field &f : m_fields)
        declared = declared || f.kind == Field::Data;
    const TableDef *table = Schema::table(updateTable());
    if (!declared) {
        QList<Field> stored;
        for (int c = 0; c < record.count(); ++c) {
            Field f;
            f.name = record.fieldName(c);
            // A joined name column for sorting is served by the look-up of the same name.
            if (fieldIndex(f.name) >= 0)
                continue;
            const TableDef *owner = table && table->hasColumn(f.name) ? table : nullptr;
            if (!owner)
                for (const TableDef &t : Schema::tables())
                    if (t.hasColumn(f.name)) {
                        owner = &t;
                        break;
                    }
            if (const ColumnDef *col = owner ? owner->column(f.name) : nullptr) {
                f.name = col->name;
                f.type = col->type;
                f.size = col->size;
                f.displayLabel = col->label;
                f.fixedName = Schema::holdsFixedNames(owner->name) && f.name == QLatin1String("sNombre");
            } else {
                f.type = typeFromMeta(record.field(c).metaType());
            }
            if (f.type == FieldType::AutoInc)
                f.readOnly = true;
            f.displayLabel = displayLabels.value(f.name.toLower(), f.displayLabel);
            stored << f;
        }
        m_fields = stored + m_fields;
        m_fieldsFromResult = true;
    }
    m_storedColumn.fill(-1, m_fields.size());
    m_askedField.fill(false, m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).kind == Field::Data) {
            m_storedColumn[i] = record.indexOf(m_fields.at(i).name);
            m_askedField[i] = m_storedColumn.at(i) >= 0 && m_askedColumns.contains(m_fields.at(i).name, Qt::CaseInsensitive);
        }
}

void DataSet::planAskedColumns()
{
    m_askedColumns.clear();
    const QString table = updateTable();
    const TableDef *t = Schema::table(table);
    if (!t || !rowsAreKeyed(sqlLines()) || !std::any_of(t->columns.cbegin(), t->columns.cend(), [](const ColumnDef &c) { return c.readWhenAsked(); }))
        return;
    if (m_askedTable != table) {
        m_tableColumns = m_engine->columns(table);
        m_askedTable = table;
    }
    QStringList asked;
    for (const QString &column : std::as_const(m_tableColumns))
        if (const ColumnDef *c = t->column(column); c && c->readWhenAsked())
            asked << column;
    if (m_tableColumns.contains(keyField(), Qt::CaseInsensitive))
        m_askedColumns = asked;
}

QString DataSet::allColumnsOf(const QString &alias) const
{
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    if (m_askedColumns.isEmpty() || m_askedTable != updateTable())
        return prefix + QLatin1Char('*');
    QStringList items;
    for (const QString &column : m_tableColumns)
        items << (m_askedColumns.contains(column) ? QStringLiteral("(%1%2 is not null) as %2").arg(prefix, column) : prefix + column);
    return items.join(QStringLiteral(", "));
}

// The select list's "*" (a table read alone) or "alias.*" (the update table among joined ones) spelt
// out, so that the columns read when asked are left out of the list's reads.
QStringList DataSet::selectLines() const
{
    const QStringList lines = sqlLines();
    if (m_askedColumns.isEmpty() || m_askedTable != updateTable())
        return lines;
    const QString text = lines.join(QLatin1Char('\n'));
    static const QRegularExpression head(QStringLiteral("^\\s*select\\s+"), QRegularExpression::CaseInsensitiveOption);
    const auto m = head.match(text);
    const int from = SqlText::topLevelFrom(text);
    if (!m.hasMatch() || from <= m.capturedEnd())
        return lines;
    // A bare "*" names the columns of every table read: only a table read alone is spelt out.
    static const QRegularExpression alone(QStringLiteral("^from\\s+\\w+(\\s+(as\\s+)?(?!where\\b|order\\b)\\w+)?\\s*(\\swhere\\b|\\sorder\\b|$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString alias = SqlText::tableAliasInSql(text);
    QStringList items = SqlText::splitTopLevel(text.mid(m.capturedEnd(), from - m.capturedEnd()));
    bool spelt = false;
    for (QString &item : items) {
        const QString t = item.trimmed();
        if (t == QLatin1String("*") && alone.match(text.mid(from)).hasMatch()) {
            item = allColumnsOf(QString());
            spelt = true;
        } else if (t.endsWith(QLatin1String(".*"))
                   && (t.chopped(2).compare(alias, Qt::CaseInsensitive) == 0 || t.chopped(2).compare(updateTable(), Qt::CaseInsensitive) == 0)) {
            item = allColumnsOf(t.chopped(2));
            spelt = true;
        }
    }
    if (!spelt)
        return lines;
    return (text.left(m.capturedEnd()) + items.join(QStringLiteral(", ")) + QLatin1Char(' ') + text.mid(from)).split(QLatin1Char('\n'));
}

// A picture or document of a row, read by the row's key; the last row's stay for the next ask.
QVariant DataSet::askedValue(int row, int index) const
{
    const QVariant key = valueAt(row, fieldIndex(keyField()));
    if (key.isNull())
        return {};
    if (m_askedKey != key) {
        QStringList columns;
        QList<int> fields;
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_askedField.value(i)) {
                columns << m_fields.at(i).name;
                fields << i;
            }
        const QString text = QStringLiteral("select %1 from %2 where %3 = ?").arg(columns.join(QStringLiteral(", ")), updateTable(), keyField());
        QSqlQuery q = m_engine->exec(text, {key});
        m_askedValues.clear();
        if (q.next())
            for (int c = 0; c < fields.size(); ++c)
                m_askedValues.insert(fields.at(c), m_fields.at(fields.at(c)).fromDb(q.value(c)));
        m_engine->giveBack(text, std::move(q));
        m_askedKey = key;
    }
    return m_askedValues.value(index);
}

void DataSet::runCount()
{
    m_namedCount = -1;
    if (const NameSort *s = nameSort()) {
        const QString list = s->where.trimmed().isEmpty() ? s->list : QStringLiteral("%1 as %2 where %3").arg(s->list, s->alias, s->where);
        m_count = int(m_engine->scalar(QStringLiteral("select count(*) from ") + list).toLongLong());
        return;
    }
    m_count = int(m_engine->scalar(QStringLiteral("select count(*) from (%1) vek_count").arg(unorderedStatement()),
                                   statementParams()).toLongLong());
}

void DataSet::resetCache()
{
    m_pages.clear();
    m_cachedBytes = 0;
    m_terms.clear();
    m_termsKnown = false;
    m_statementKnown = false;
    m_nameSort.reset();
    m_nameSortKnown = false;
    m_namedCount = -1;
    m_anchorRow = -1;
    m_anchorValues.clear();
    m_sortsForOrder.reset();
    m_walkedIndex.reset();
    m_askedKey = QVariant();
    m_askedValues.clear();
}

// Rows of the list in its order (the reverse when `reversed`) that meet `condition`, with their sort
// values as extra columns when `withValues`.
QVector<QVector<QVariant>> DataSet::readRange(const QList<SortTerm> &terms, const QString &condition, const QVariantList &conditionBinds,
                                              bool reversed, int count, qint64 offset, bool withValues) const
{
    QString text = linesWhere(condition).join(QLatin1Char('\n'));
    QStringList expressions, order;
    sortText(terms, reversed, &expressions, &order);
    const int from = SqlText::topLevelFrom(text);
    if (withValues && from > 0)
        text = QStringLiteral("%1, %2 %3").arg(text.left(from).trimmed(), expressions.join(QStringLiteral(", ")), text.mid(from));
    text += QStringLiteral("\norder by ") + order.join(QStringLiteral(", "));
    const QVariantList binds = statementParams() + conditionBinds + QVariantList{count, offset};
    text += QStringLiteral("\nlimit ? offset ?");
    QVector<QVector<QVariant>> rows;
    withWalkedIndex([&](const QString &index) { rows = fetchRows(alongIndex(text, index), binds); });
    if (reversed)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

// Rows [first, first + count) in the list's order. A page next to one already read starts from
// that page's edge row by the sort values, and the page of the row last located from that row: index
// ranges, however deep in the list. A page in the second half is read from the end in the reverse
// order, so the last page costs what the first does.
QVector<QVector<QVariant>> DataSet::readPage(int first, int count, bool *withEdges) const
{
    if (const NameSort *s = nameSort()) {
        if (withEdges)
            *withEdges = true;
        return readNamePage(*s, first, count);
    }
    const QList<SortTerm> terms = sortTerms();
    // The sort values ride along as extra columns, unless the select list binds values of its own.
    const QString text = SqlText::withoutOrder(statement().split(QLatin1Char('\n'))).join(QLatin1Char('\n'));
    const int listEnd = SqlText::topLevelFrom(text);
    const bool carriesEdges = listEnd > 0 && !text.left(listEnd).contains(QLatin1Char('?'));
    if (withEdges)
        *withEdges = !terms.isEmpty() && carriesEdges;
    if (terms.isEmpty())
        return fetchRows(statement() + QStringLiteral("\nlimit ? offset ?"), statementParams() + QVariantList{count, first});
    const int p = first / pageSize;
    auto usable = [this, &terms, carriesEdges](int page, bool last) -> const QVector<QVariant> * {
        const auto it = m_pages.constFind(page);
        if (!carriesEdges || it == m_pages.cend() || !it->edgesKnown || it->rows.size() != pageSize)
            return nullptr;
        const QVector<QVariant> &row = last ? it->rows.constLast() : it->rows.constFirst();
        return row.size() >= terms.size() ? &row : nullptr;
    };
    const auto edgeValues = [&terms](const QVector<QVariant> &row) { return sortValuesOf(row, int(terms.size())); };
    if (const QVector<QVariant> *edge = first % pageSize == 0 ? usable(p - 1, true) : nullptr)
        return readBeyond(terms, edgeValues(*edge), true, false, count, true);
    if (const QVector<QVariant> *next = first % pageSize == 0 ? usable(p + 1, false) : nullptr)
        return readBeyond(terms, edgeValues(*next), false, false, count, true);
    if (carriesEdges && m_anchorRow >= first && m_anchorRow < first + count && m_anchorValues.size() == terms.size()) {
        // The rows before the row last located read back from it, the rest from it on.
        const int before = m_anchorRow - first;
        QVector<QVector<QVariant>> rows;
        if (before > 0)
            rows = readBeyond(terms, m_anchorValues, false, false, before, true);
        const bool placed = rows.size() == before;
        rows << readBeyond(terms, m_anchorValues, true, true, count - before, true);
        // Rows written since the row was placed can have moved it: then the page is read by its place.
        if (placed && rows.size() == count)
            return rows;
    }
    if (first > m_count / 2) {
        qint64 offset = qint64(m_count) - (first + count);
        if (offset < 0) {
            count += int(offset);
            offset = 0;
        }
        return readRange(terms, QString(), {}, true, count, offset, carriesEdges);
    }
    return readRange(terms, QString(), {}, false, count, first, carriesEdges);
}

const QVector<QVariant> *DataSet::rowValues(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const int p = row / pageSize;
    auto it = m_pages.find(p);
    if (it == m_pages.end()) {
        Page page;
        page.rows = readPage(p * pageSize, std::min(pageSize, m_count - p * pageSize), &page.edgesKnown);
        storePage(p, std::move(page));
        it = m_pages.find(p);
    }
    it->used = ++m_useClock;
    const int inPage = row - p * pageSize;
    return inPage < it->rows.size() ? &it->rows.at(inPage) : nullptr;
}

void DataSet::storePage(int p, Page page) const
{
    page.bytes = 0;
    for (const QVector<QVariant> &values : std::as_const(page.rows))
        page.bytes += rowBytes(values);
    m_cachedBytes -= m_pages.value(p).bytes;
    m_pages.remove(p);
    // The least recently used pages make room, by count and by size; the page just read stays.
    while (!m_pages.isEmpty() && (m_pages.size() >= MaxPages || m_cachedBytes + page.bytes > cacheBytes)) {
        auto oldest = m_pages.begin();
        for (auto i = m_pages.begin(); i != m_pages.end(); ++i)
            if (i->used < oldest->used)
                oldest = i;
        m_cachedBytes -= oldest->bytes;
        m_pages.erase(oldest);
    }
    m_cachedBytes += page.bytes;
    page.used = ++m_useClock;
    m_pages.insert(p, std::move(page));
}

QVariant DataSet::valueAt(int row, int index) const
{
    if (index < 0 || index >= m_fields.size())
        return {};
    const Field &f = m_fields.at(index);
    switch (f.kind) {
    case Field::Data: {
        if (row == BufferRow)
            return m_buffer.value(index);
        if (const std::optional<bool> has = hasAskedValue(row, index))
            return *has ? askedValue(row, index) : QVariant();
        const int col = m_storedColumn.value(index, -1);
        const QVector<QVariant> *values = rowValues(row);
        if (!values || col < 0)
            return {};
        return values->at(col);
    }
    case Field::Lookup: {
        const QVariant key = valueAt(row, fieldIndex(f.keyField));
        if (key.isNull() || !f.lookupDataSet)
            return {};
        return f.lookupDataSet->lookup(key, f.lookupResultField, f.lookupKeyField);
    }
    case Field::Calculated:
        return f.calculate ? f.calculate(*this, row) : QVariant();
    }
    return {};
}

std::optional<bool> DataSet::hasAskedValue(int row, int index) const
{
    if (!m_askedField.value(index) || row == BufferRow)
        return std::nullopt;
    const int col = m_storedColumn.value(index, -1);
    const QVector<QVariant> *values = rowValues(row);
    return values && col >= 0 && values->at(col).toBool();
}

QVariant DataSet::valueAt(int row, const QString &fieldName) const
{
    return valueAt(row, fieldIndex(fieldName));
}

QVariant DataSet::value(const QString &fieldName) const
{
    const int row = (m_state == Edit || m_state == Insert) ? BufferRow : m_current;
    return valueAt(row, fieldIndex(fieldName));
}

QVariant DataSet::currentKey() const
{
    return value(keyField());
}

void DataSet::setValue(const QString &fieldName, const QVariant &v)
{
    if (m_state != Edit && m_state != Insert)
        throw EngineError(0, QStringLiteral("%1 is not in edit or insert mode").arg(name()), EngineError::Database);
    const int i = fieldIndex(fieldName);
    if (i < 0)
        throw EngineError(0, QStringLiteral("%1: field '%2' not found").arg(name(), fieldName), EngineError::Database);
    if (m_fields.at(i).kind != Field::Data)
        throw EngineError(0, QStringLiteral("%1: field '%2' cannot be modified").arg(name(), fieldName), EngineError::Database);
    const QVariant n = m_fields.at(i).normalise(v);
    if (n != m_buffer.at(i) || n.isNull() != m_buffer.at(i).isNull())
        m_modified = true;
    m_buffer[i] = n;
}

QVariant DataSet::lookup(const QVariant &key, const QString &resultField, const QString &keyFieldName)
{
    const QString cacheKey = keyFieldName.toLower() + QLatin1Char('|') + resultField.toLower();
    const QString wanted = key.toString();
    const auto read = [&] {
        QHash<QString, QVariant> map;
        const TableDef *t = Schema::table(updateTable());
        const ColumnDef *c = t ? t->column(resultField) : nullptr;
        Field conv;
        if (c)
            conv.type = c->type;
        QSqlQuery q = m_engine->exec(QStringLiteral("select vek_l.%1, vek_l.%2 from (%3) vek_l")
                                         .arg(keyFieldName, resultField, unorderedStatement()),
                                     statementParams());
        while (q.next())
            map.insert(q.value(0).toString(), c ? conv.fromDb(q.value(1)) : q.value(1));
        return map;
    };
    auto it = m_lookupCache.find(cacheKey);
    if (it == m_lookupCache.end()) {
        it = m_lookupCache.insert(cacheKey, LookupValues{read(), {}});
    } else if (!wanted.isEmpty() && !it->values.contains(wanted) && !it->absent.contains(wanted)) {
        // A key never seen: its row may have been added through another dataset of the same table (a
        // name created from an editor's box), so the values are read again once for it.
        it->values = read();
    }
    const auto found = it->values.constFind(wanted);
    if (found == it->values.cend()) {
        if (!wanted.isEmpty())
            it->absent.insert(wanted);
        return {};
    }
    return *found;
}

bool DataSet::moveTo(int row)
{
    if (m_state == Edit || m_state == Insert)
        post();
    if (m_count == 0) {
        m_current = -1;
        return false;
    }
    row = std::clamp(row, 0, m_count - 1);
    const bool moved = row != m_current;
    m_current = row;
    if (moved) {
        emit currentChanged(row);
        runAfterScroll();
    }
    return true;
}

bool DataSet::next()
{
    if (m_current + 1 >= m_count)
        return false;
    return moveTo(m_current + 1);
}

int DataSet::rowOfKey(const QVariant &key)
{
    if (key.isNull() || !isOpen())
        return -1;
    const QString wanted = key.toString();
    const int keyIndex = fieldIndex(keyField());
    const int col = m_storedColumn.value(keyIndex, -1);
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
        for (int r = 0; r < it->rows.size(); ++r)
            if (col >= 0 && it->rows.at(r).at(col).toString() == wanted)
                return it.key() * pageSize + r;
    const int position = positionOfKey(key);
    if (position != -2)
        return position;
    // A statement whose order cannot be compared against (distinct rows, say): its keys in order.
    QSqlQuery q = m_engine->exec(QStringLiteral("select vek_k.%1 from (%2) vek_k").arg(keyField(), statement()),
                                 statementParams());
    for (int r = 0; q.next(); ++r)
        if (q.value(0).toString() == wanted)
            return r;
    return -1;
}

bool DataSet::locate(const QString &fieldName, const QVariant &v)
{
    if (!isOpen())
        return false;
    int row = -1;
    if (fieldName.compare(keyField(), Qt::CaseInsensitive) == 0) {
        row = rowOfKey(v);
    } else {
        const int i = fieldIndex(fieldName);
        if (i < 0)
            return false;
        if (m_fields.at(i).kind == Field::Data && !v.isNull()) {
            // Asked of the database: the first row in the list's order with that value.
            QVariantList binds = statementParams();
            binds << v;
            const QVariant key = m_engine->scalar(QStringLiteral("select vek_f.%1 from (%2) vek_f where vek_f.%3 = ? limit 1")
                                                      .arg(keyField(), statement(), m_fields.at(i).name),
                                                  binds);
            row = key.isValid() ? rowOfKey(key) : -1;
        } else {
            for (int r = 0; r < m_count && row < 0; ++r)
                if (valueAt(r, i) == v || (valueAt(r, i).toString() == v.toString() && !v.isNull()))
                    row = r;
        }
    }
    if (row < 0)
        return false;
    moveTo(row);
    return true;
}

void DataSet::refresh()
{
    if (!isOpen())
        return;
    const QVariant key = m_current >= 0 && keepCurrentRow ? valueAt(m_current, fieldIndex(keyField())) : QVariant();
    const int oldRow = keepCurrentRow ? m_current : 0;
    resetCache();
    invalidateLookups();
    runCount();
    int row = key.isValid() ? rowOfKey(key) : -1;
    if (row < 0)
        row = m_count > 0 ? std::clamp(oldRow, 0, m_count - 1) : -1;
    m_current = row;
    emit dataReset();
    runAfterScroll();
}

void DataSet::enableControls()
{
    if (m_controlsDisabled > 0 && --m_controlsDisabled == 0)
        emit dataReset();
}

void DataSet::runAfterScroll()
{
    if (afterScroll && !controlsDisabled() && isOpen())
        afterScroll(*this);
}

void DataSet::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(int(s));
}

QVector<QVariant> DataSet::readRowByKey(const QVariant &key) const
{
    QSqlQuery q = m_engine->exec(QStringLiteral("select * from %1 where %2 = ?").arg(updateTable(), keyField()), {key});
    if (!q.next())
        return {};
    QVector<QVariant> out(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).kind != Field::Data)
            continue;
        const int c = q.record().indexOf(m_fields.at(i).name);
        // Columns the table lacks (a join's, say) keep what the list shows.
        out[i] = c >= 0 ? m_fields.at(i).fromDb(q.value(c)) : valueAt(m_current, i);
    }
    return out;
}

void DataSet::storeRow(int row, const QVector<QVariant> &byField)
{
    if (row < 0 || row >= m_count)
        return;
    auto it = m_pages.find(row / pageSize);
    if (it == m_pages.end())
        return;
    it->edgesKnown = false;
    // The row's sort values may have changed: it is no longer a place to read from.
    if (row == m_anchorRow)
        m_anchorRow = -1;
    m_namedCount = -1;
    QVector<QVariant> &values = it->rows[row % pageSize];
    const qint64 before = rowBytes(values);
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_storedColumn.value(i, -1) >= 0)
            values[m_storedColumn.at(i)] = m_askedField.value(i) ? QVariant(!byField.value(i).isNull()) : byField.value(i);
    m_askedKey = QVariant();
    const qint64 change = rowBytes(values) - before;
    it->bytes += change;
    m_cachedBytes += change;
    emit rowChanged(row);
}

void DataSet::withEditErrors(const std::function<void()> &work, bool deleting)
{
    for (;;) {
        try {
            work();
            return;
        } catch (const EngineError &e) {
            const ErrorHook &hook = deleting ? onDeleteError : onEditError;
            const ErrorAction action = hook ? hook(*this, e) : ErrorAction::Fail;
            if (action == ErrorAction::Retry)
                continue;
            if (action == ErrorAction::Abort)
                throw AbortError();
            throw;
        }
    }
}

void DataSet::edit()
{
    if (m_state == Edit || m_state == Insert)
        return;
    if (!isLive())
        throw EngineError(0, QStringLiteral("Cannot modify a read-only dataset"), EngineError::Database);
    if (m_current < 0)
        throw EngineError(EngineCode::RecordNotFound, QStringLiteral("%1: no current record").arg(name()));
    withEditErrors([this] {
        QVector<QVariant> original(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            original[i] = m_fields.at(i).kind == Field::Data ? valueAt(m_current, i) : QVariant();
        const QVariant key = original.value(fieldIndex(keyField()));
        m_engine->lockRecord(updateTable(), key);
        try {
            // Strict change detection: the row must still be as it was read.
            const QVector<QVariant> now = readRowByKey(key);
            if (now.isEmpty())
                throw EngineError(EngineCode::RecordChanged, QStringLiteral("Record has been deleted by another user"));
            if (now != original) {
                storeRow(m_current, now);
                throw EngineError(EngineCode::RecordChanged, QStringLiteral("Record has been changed by another user"));
            }
            m_buffer = now;
            m_original = now;
            m_lockedKey = key;
            m_modified = false;
        } catch (...) {
            m_engine->unlockRecord(updateTable(), key);
            throw;
        }
    }, false);
    setState(Edit);
}

void DataSet::releaseLock()
{
    if (!m_lockedKey.isValid())
        return;
    const QVariant key = m_lockedKey;
    m_lockedKey = QVariant();
    try {
        m_engine->unlockRecord(updateTable(), key);
    } catch (const EngineError &) {
        // A lost connection has released it already.
    }
}

void DataSet::insert()
{
    if (m_state == Edit || m_state == Insert)
        post();
    if (!isLive())
        throw EngineError(0, QStringLiteral("Cannot modify a read-only dataset"), EngineError::Database);
    m_buffer = QVector<QVariant>(m_fields.size());
    if (const TableDef *t = Schema::table(updateTable()))
        for (int i = 0; i < m_fields.size(); ++i)
            if (const ColumnDef *c = m_fields.at(i).kind == Field::Data ? t->column(m_fields.at(i).name) : nullptr)
                m_buffer[i] = m_fields.at(i).normalise(c->defaultValue);
    m_modified = false;
    if (copyOnAppend && m_current >= 0) {
        static const QStringList stamps = {QStringLiteral("FechaModif"), QStringLiteral("FechaCreacion")};
        for (int i = 0; i < m_fields.size(); ++i) {
            const Field &f = m_fields.at(i);
            if (f.kind != Field::Data || f.type == FieldType::AutoInc || m_storedColumn.value(i, -1) < 0
                || f.name.compare(keyField(), Qt::CaseInsensitive) == 0 || stamps.contains(f.name, Qt::CaseInsensitive))
                continue;
            m_buffer[i] = valueAt(m_current, i);
        }
        m_modified = true;
    }
    setState(Insert);
}

void DataSet::writeBuffer()
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).required && m_buffer.value(i).isNull())
            throw EngineError(0, QStringLiteral("Field '%1' must have a value").arg(m_fields.at(i).label()),
                              EngineError::Database);
    const int keyIndex = fieldIndex(keyField());
    if (m_state == Insert) {
        QStringList cols;
        QVariantList values;
        for (int i = 0; i < m_fields.size(); ++i) {
            const Field &f = m_fields.at(i);
            if (f.kind != Field::Data || m_storedColumn.value(i, -1) < 0 || m_buffer.value(i).isNull()
                || f.type == FieldType::AutoInc)
                continue;
            cols << f.name;
            values << m_buffer.at(i);
        }
        const qint64 id = m_engine->insertRow(updateTable(), cols, values, keyField());
        if (keyIndex >= 0 && m_buffer.value(keyIndex).isNull())
            m_buffer[keyIndex] = id;
        return;
    }
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < m_fields.size(); ++i) {
        const Field &f = m_fields.at(i);
        if (f.kind != Field::Data || i == keyIndex || m_storedColumn.value(i, -1) < 0)
            continue;
        if (m_buffer.at(i) == m_original.value(i) && m_buffer.at(i).isNull() == m_original.value(i).isNull())
            continue;
        sets << f.name + QStringLiteral(" = ?");
        values << m_buffer.at(i);
    }
    if (sets.isEmpty())
        return;
    const QVariant key = m_buffer.value(keyIndex);
    Transaction tx(*m_engine);
    m_engine->lockRowForWrite(updateTable(), keyField(), key);
    // Strict change detection: someone else changed the row since the edit began.
    // Their values are taken where the user changed nothing, so a retry loses neither.
    const QVector<QVariant> now = readRowByKey(key);
    if (now.isEmpty())
        throw EngineError(EngineCode::RecordChanged, QStringLiteral("Record has been deleted by another user"));
    if (now != m_original) {
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_buffer.value(i) == m_original.value(i))
                m_buffer[i] = now.value(i);
        m_original = now;
        throw EngineError(EngineCode::RecordChanged, QStringLiteral("Record has been changed by another user"));
    }
    values << key;
    QSqlQuery q = m_engine->exec(QStringLiteral("update %1 set %2 where %3 = ?")
                                     .arg(updateTable(), sets.join(QStringLiteral(", ")), keyField()),
                                 values);
    if (q.numRowsAffected() == 0)
        throw EngineError(EngineCode::RecordChanged, QStringLiteral("Record has been deleted by another user"));
    tx.commit();
}

void DataSet::post()
{
    if (m_state != Edit && m_state != Insert)
        return;
    withEditErrors([this] {
        if (beforePost)
            beforePost(*this);
        writeBuffer();
    }, false);

    const bool inserted = m_state == Insert;
    const QVariant key = m_buffer.value(fieldIndex(keyField()));
    m_lastPostedKey = key;
    releaseLock();
    setState(Browse);
    if (inserted) {
        resetCache();
        runCount();
        m_current = rowOfKey(key);
        if (m_current < 0 && m_count > 0)
            m_current = 0;
        emit dataReset();
    } else {
        storeRow(m_current, readRowByKey(key));
    }
    m_buffer.clear();
    m_original.clear();
    afterChange();
    if (afterPost)
        afterPost(*this);
    if (inserted)
        runAfterScroll();
}

void DataSet::cancel()
{
    if (m_state != Edit && m_state != Insert)
        return;
    releaseLock();
    m_buffer.clear();
    m_original.clear();
    setState(Browse);
    if (m_current >= 0)
        emit rowChanged(m_current);
}

void DataSet::remove()
{
    if (m_state == Insert) {
        cancel();
        return;
    }
    if (m_state == Edit)
        cancel();
    if (m_current < 0)
        throw EngineError(EngineCode::RecordNotFound, QStringLiteral("%1: no current record").arg(name()));
    if (!isLive())
        throw EngineError(0, QStringLiteral("Cannot modify a read-only dataset"), EngineError::Database);
    if (beforeDelete)
        beforeDelete(*this);
    withEditErrors([this] {
        const QVariant key = valueAt(m_current, fieldIndex(keyField()));
        m_engine->lockRecord(updateTable(), key);
        try {
            Transaction tx(*m_engine);
            m_engine->lockRowForWrite(updateTable(), keyField(), key);
            QSqlQuery q = m_engine->exec(QStringLiteral("delete from %1 where %2 = ?").arg(updateTable(), keyField()), {key});
            if (q.numRowsAffected() == 0)
                throw EngineError(EngineCode::RecordChanged, QStringLiteral("Record has been deleted by another user"));
            tx.commit();
        } catch (...) {
            m_engine->unlockRecord(updateTable(), key);
            throw;
        }
        m_engine->unlockRecord(updateTable(), key);
    }, true);
    const int row = m_current;
    resetCache();
    runCount();
    m_current = m_count > 0 ? std::min(row, m_count - 1) : -1;
    emit dataReset();
    afterChange();
    if (afterDelete)
        afterDelete(*this);
    runAfterScroll();
}

void DataSet::afterChange()
{
    invalidateLookups();
}

Table::Table(Engine *engine, const QString &name, const QString &table, QObject *parent)
    : DataSet(engine, name, parent), tableName(table)
{
}

QStringList Table::indexFields() const
{
    if (const TableDef *t = Schema::table(tableName))
        for (const IndexDef &i : t->indexes)
            if (i.name.compare(indexName, Qt::CaseInsensitive) == 0 && i.presentAt(t->version))
                return i.fields;
    return {keyField()};
}

QStringList Table::sqlLines() const
{
    return {QStringLiteral("select * from ") + tableName, QStringLiteral("order by ") + indexFields().join(QStringLiteral(", "))};
}

Query::Query(Engine *engine, const QString &name, QObject *parent) : DataSet(engine, name, parent)
{
}

QString Query::updateTable() const
{
    QString t = SqlText::tableNameInSql(sql.join(QLatin1Char('\n')));
    t.remove(QLatin1Char('"'));
    return Schema::canonicalName(t);
}
