#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

class DataSet;
class Engine;

// What a grid view shows and how: its columns and options. It is what a
// stored layout holds, and what the sort and where clauses of a list are built from.
struct GridColumn
{
    QString name;            // the column's own name
    QString field;           // "NombreColumna": the bound field
    QString caption;
    bool visible = true;
    int width = 100;
    int alignment = 0;       // "FooterAlignmentHorz" and the cells: 0 left, 1 right, 2 centre
    int sortIndex = -1;      // position in the sort, -1 = not sorted
    bool descending = false;
    int groupIndex = -1;
    bool sortable = true;
    bool filterable = true;
    bool important = false;  // the name field, shown bold
    QString summary;         // footer summary: "", "SUM", "MIN", "MAX" or "Count"
};

struct GridFilterItem
{
    QString field;
    QVariant value;
};

struct GridViewState
{
    QString name;                              // the view's name: sComponente of its stored rows
    QList<GridColumn> columns;                 // in display order
    QMap<QString, QVariant> options;           // "Indicator", "ColumnAutoWidth", "GridLines" …
    QString previewField;
    int previewMaxLineCount = -1;
    bool levelActive = true;
    QList<GridFilterItem> filter;

    int itemCount() const { return int(columns.size()); }
    int columnOf(const QString &field) const;

    // Columns of a dataset as designed: every visible field, the name field important.
    static GridViewState forDataSet(const DataSet &ds, const QString &viewName, const QString &nameField = QStringLiteral("sNombre"));

    // The stored text (INI sections) and its reading; false with a reason on a broken layout.
    QByteArray store() const;
    bool restore(const QByteArray &stored, QString *error);

    // "field ASC, field DESC" in sort order; "field = value and …" of the filter items.
    QString sortClause() const;
    QString whereClause() const;
    void sortBy(const QString &field, bool descending, bool add = false);
    void clearSort();
    // The default sort of a function ("SNumDoc;SEntidad": upper-case first letter = ascending).
    void applyDefaultSort(const QString &order);
};

// Row counts in grid mode: asked of the database with the list's condition and the dataset's filter.
qint64 gridModeCount(Engine &engine, const QString &fromPart, const QString &condition, const QString &datasetFilter);
// A report of more than this many rows asks first.
constexpr int ReportRowsQuestion = 4000;
bool confirmLargeReport(int rows);
