/*
 * Builds the designed column set of a grid from a dataset, writes it out as sectioned text, and
 * lays a stored text back over it. The sort order lives in the columns themselves: sortBy,
 * applyDefaultSort and restore set sortIndex and descending, and sortClause turns them into text.
 * restore works on the columns already present, so forDataSet or an equal filling must come first.
 * The row count and the report question at the end use none of this state.
 */
#include "grid/GridViewState.h"

#include "base/Messages.h"
#include "datastore/DataSet.h"
#include "datastore/Engine.h"
#include "datastore/SqlText.h"

#include <algorithm>

// The first column bound to the field wins, whatever the case of the name. Callers must test for
// -1 before they index columns.
int GridViewState::columnOf(const QString &field) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

GridViewState GridViewState::forDataSet(const DataSet &ds, const QString &viewName, const QString &nameField)
{
    GridViewState v;
    v.name = viewName;
    for (const Field &f : ds.fields()) {
        // A field skipped here has no column, so a stored layout that names it is later refused by
        // restore.
        if (!f.visible || f.type == FieldType::Blob)
            continue;
        GridColumn c;
        // The two names are joined without a separator: view "Lista" and field "sNombre" give
        // "ListasNombre".
        c.name = viewName + f.name;
        c.field = f.name;
        c.caption = f.label();
        c.important = f.name.compare(nameField, Qt::CaseInsensitive) == 0;
        // Memo fields and calculated fields of queries cannot be sorted; calculated ones not filtered.
        c.sortable = f.type != FieldType::Memo && f.kind == Field::Data;
        // A field that is neither Data nor Calculated can thus be filtered but not sorted.
        c.filterable = f.kind != Field::Calculated;
        const bool numeric = f.type == FieldType::Integer || f.type == FieldType::AutoInc || f.type == FieldType::Currency
                             || f.type == FieldType::Float;
        c.alignment = numeric ? 1 : 0;
        // Six units for each unit of field size, or 90 when no size is known, held between 60 and
        // 300: size 5 gives 30 and becomes 60, size 20 gives 120, size 100 gives 600 and becomes
        // 300.
        c.width = std::clamp(f.size > 0 ? f.size * 6 : 90, 60, 300);
        v.columns << c;
    }
    // These keys are also the list of what restore accepts: an option missing here is written by
    // nobody and ignored when a stored text holds it.
    v.options = {{"Indicator", true}, {"ColumnAutoWidth", false}, {"CellEndEllipsis", true}, {"GridLines", 3},
                 {"CellHints", true}, {"ColumnFiltering", true}, {"GroupsAlwaysExpanded", false}, {"CellSelect", false},
                 {"CellAutoHeight", false}, {"CellTextMaxLineCount", 0}, {"HeaderAutoHeight", false}, {"InvertSelect", false},
                 {"EmptyRows", true}, {"ColumnHidingOnGrouping", false}, {"SumariosNoVacios", false}, {"BandHeaders", true},
                 {"Navigator", false}, {"GroupByBox", true}, {"Header", true}, {"Footer", true}, {"FilterBox", 2},
                 {"GroupFooter", 0}};
    return v;
}

// One head section carries the view's name, then one section "<name>/Column<i>" follows per
// column, numbered in display order. The filter and the sortable, filterable and important flags
// are not written.
QByteArray GridViewState::store() const
{
    QByteArray out;
    auto line = [&out](const QString &key, const QVariant &value) {
        QString v = value.toString();
        // restore splits the text at each line feed, so a line break inside a value has to be
        // written as a backslash and an n to stay on one line.
        v.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        out += key.toUtf8() + '=' + v.toUtf8() + "\r\n";
    };
    out += "[" + name.toUtf8() + "]\r\n";
    line(QStringLiteral("LevelActive"), levelActive ? 1 : 0);
    // Options still holding a bool are written as 1 or 0. After a restore they hold strings, which
    // go out as they came in.
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        line(it.key(), it.value().typeId() == QMetaType::Bool ? QVariant(it.value().toBool() ? 1 : 0) : it.value());
    line(QStringLiteral("PreviewField"), previewField);
    line(QStringLiteral("PreviewMaxLineCount"), previewMaxLineCount);
    line(QStringLiteral("ColumnCount"), columns.size());
    for (int i = 0; i < columns.size(); ++i) {
        const GridColumn &c = columns.at(i);
        out += "[" + name.toUtf8() + "/Column" + QByteArray::number(i) + "]\r\n";
        line(QStringLiteral("Name"), c.name);
        line(QStringLiteral("NombreColumna"), c.field);
        line(QStringLiteral("Caption"), c.caption);
        line(QStringLiteral("Visible"), c.visible ? 1 : 0);
        line(QStringLiteral("Width"), c.width);
        line(QStringLiteral("FooterAlignmentHorz"), c.alignment);
        line(QStringLiteral("SortIndex"), c.sortIndex);
        line(QStringLiteral("SortOrder"), c.descending ? 1 : 0);
        line(QStringLiteral("GroupIndex"), c.groupIndex);
        line(QStringLiteral("Summary"), c.summary);
    }
    return out;
}

// Reads the text in two passes, first into a map of sections, then into a separate column list,
// and touches the members only once no failure is left. The error pointer may be null.
bool GridViewState::restore(const QByteArray &stored, QString *error)
{
    // Sections and their keys first; nothing changes unless the whole text reads.
    QMap<QString, QMap<QString, QString>> sections;
    QString section;
    for (QByteArray raw : stored.split('\n')) {
        // Trimming also takes off the carriage return that store puts before each line feed.
        raw = raw.trimmed();
        if (raw.isEmpty())
            continue;
        if (raw.startsWith('[') && raw.endsWith(']')) {
            section = QString::fromUtf8(raw.mid(1, raw.size() - 2));
            continue;
        }
        // Only the first equals sign divides, so "Caption=a=b" gives the value "a=b". A line
        // without a key, or one before the first section, makes the whole text unreadable.
        const int eq = int(raw.indexOf('='));
        if (eq <= 0 || section.isEmpty()) {
            if (error)
                *error = QStringLiteral("Unreadable line in the stored layout: %1").arg(QString::fromUtf8(raw));
            return false;
        }
        QString value = QString::fromUtf8(raw.mid(eq + 1));
        value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        sections[section].insert(QString::fromUtf8(raw.left(eq)), value);
    }
    const QMap<QString, QString> head = sections.value(name);
    if (head.isEmpty()) {
        if (error)
            *error = QStringLiteral("The stored layout does not belong to the view %1").arg(name);
        return false;
    }
    bool ok = false;
    const int count = head.value(QStringLiteral("ColumnCount")).toInt(&ok);
    if (!ok || count < 0) {
        if (error)
            *error = QStringLiteral("The stored layout of %1 has no column count").arg(name);
        return false;
    }
    QList<GridColumn> restored;
    for (int i = 0; i < count; ++i) {
        // When ColumnCount exceeds the sections present, the missing section reads as an empty
        // map. Its empty field name then finds no column and the layout is refused.
        const QMap<QString, QString> s = sections.value(QStringLiteral("%1/Column%2").arg(name).arg(i));
        const int at = columnOf(s.value(QStringLiteral("NombreColumna")));
        if (at < 0) {
            if (error)
                *error = QStringLiteral("The stored column %1 is not a field of %2").arg(s.value(QStringLiteral("NombreColumna")), name);
            return false;
        }
        // Starting from the designed column keeps its name, caption and flags. The stored Name and
        // Caption are not read back, so a caption changed in the design shows up in old layouts
        // too.
        GridColumn c = columns.at(at);
        // A missing key counts as visible, just as a missing sort or group index below counts as
        // -1.
        c.visible = s.value(QStringLiteral("Visible")) != QLatin1String("0");
        c.width = s.value(QStringLiteral("Width"), QString::number(c.width)).toInt();
        c.alignment = s.value(QStringLiteral("FooterAlignmentHorz")).toInt();
        c.sortIndex = s.value(QStringLiteral("SortIndex"), QStringLiteral("-1")).toInt();
        c.descending = s.value(QStringLiteral("SortOrder")) == QLatin1String("1");
        c.groupIndex = s.value(QStringLiteral("GroupIndex"), QStringLiteral("-1")).toInt();
        c.summary = s.value(QStringLiteral("Summary"));
        restored << c;
    }
    // Fields the stored layout did not know keep their designed place at the end.
    for (const GridColumn &c : columns)
        if (std::none_of(restored.cbegin(), restored.cend(), [&](const GridColumn &r) { return r.field == c.field; }))
            restored << c;
    columns = restored;
    levelActive = head.value(QStringLiteral("LevelActive")) != QLatin1String("0");
    previewField = head.value(QStringLiteral("PreviewField"));
    const int preview = head.value(QStringLiteral("PreviewMaxLineCount"), QStringLiteral("-1")).toInt();
    // A missing or negative count leaves the present value alone.
    if (preview >= 0)
        previewMaxLineCount = preview;
    // The head section mixes options with keys such as ColumnCount, and the test for a known key
    // keeps those out. Values become strings here, whatever type the design gave them.
    for (auto it = head.cbegin(); it != head.cend(); ++it)
        if (options.contains(it.key()))
            options[it.key()] = it.value();
    return true;
}

QString GridViewState::sortClause() const
{
    // The pointers reach into columns, which must not change while the clause is built.
    QList<const GridColumn *> sorted;
    for (const GridColumn &c : columns)
        if (c.sortIndex >= 0)
            sorted << &c;
    std::sort(sorted.begin(), sorted.end(), [](const GridColumn *a, const GridColumn *b) { return a->sortIndex < b->sortIndex; });
    QString clause;
    for (const GridColumn *c : sorted)
        clause += c->field + (c->descending ? QStringLiteral(" DESC, ") : QStringLiteral(" ASC, "));
    // Takes off the last comma and blank: "sNumDoc ASC, sEntidad DESC, " loses its final two
    // characters. With nothing sorted the string is empty and stays so.
    clause.chop(2);
    return clause;
}

QString GridViewState::whereClause() const
{
    QStringList items;
    // Both parts go in with a single arg call, so a percent sign and digit inside a value is not
    // taken for a place marker.
    for (const GridFilterItem &f : filter)
        items << QStringLiteral("%1 = %2").arg(f.field, Engine::quoteLiteral(f.value));
    return items.join(QStringLiteral(" and "));
}

void GridViewState::sortBy(const QString &field, bool descending, bool add)
{
    const int at = columnOf(field);
    // Tested before clearing, so a request for an unknown or unsortable field leaves the present
    // sort as it was.
    if (at < 0 || !columns.at(at).sortable)
        return;
    if (!add)
        clearSort();
    // One past the highest position in use: unsorted columns hold -1 and give 0, positions 0 and 1
    // give 2. A column already in the sort keeps its position and only changes direction.
    int next = 0;
    for (const GridColumn &c : columns)
        next = std::max(next, c.sortIndex + 1);
    GridColumn &c = columns[at];
    if (c.sortIndex < 0)
        c.sortIndex = next;
    c.descending = descending;
}

void GridViewState::clearSort()
{
    // The descending flag stays behind, but sortClause looks at it only for columns with a
    // position.
    for (GridColumn &c : columns)
        c.sortIndex = -1;
}

void GridViewState::applyDefaultSort(const QString &order)
{
    clearSort();
    int index = 0;
    for (const QString &part : order.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int at = columnOf(part);
        // A looked-up name the statement does not join in cannot be sorted by.
        if (at < 0 || !columns.at(at).sortable)
            continue;
        // The index advances only for accepted parts, so positions have no gaps when a name is
        // skipped.
        columns[at].sortIndex = index++;
        // columnOf ignores case, which leaves the first letter free to carry the direction:
        // "SNumDoc;sEntidad" sorts sNumDoc ascending at 0 and sEntidad descending at 1. Empty
        // parts were skipped, so there is a first letter.
        columns[at].descending = !part.at(0).isUpper();
    }
}

qint64 gridModeCount(Engine &engine, const QString &fromPart, const QString &condition, const QString &datasetFilter)
{
    const QString where = SqlText::joinConditions(datasetFilter, condition);
    // The where keyword is added only when the joined conditions hold more than blanks; otherwise
    // the whole source is counted.
    return engine.scalar(QStringLiteral("select count(*) from %1%2")
                             .arg(fromPart, where.trimmed().isEmpty() ? QString() : QStringLiteral(" where ") + where))
        .toLongLong();
}

bool confirmLargeReport(int rows)
{
    // Exactly 4000 rows pass without a question, 4001 ask.
    if (rows <= ReportRowsQuestion)
        return true;
    return Messages::Preguntar(QString(), QStringLiteral("This database currently contains %1 available records.\r\rDo you want to "
                                                         "build the report now?").arg(rows), true);
}
