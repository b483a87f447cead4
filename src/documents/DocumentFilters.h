#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The global filters of the document list and the statement that lists the documents.
namespace DocumentFilters {

struct State
{
    qint64 proyecto = -1, cliente = -1, grupo = -1;   // keys; -1 = no filter
    int fecha = -1, anio = -1, estado = -1;           // item indexes; -1 = no filter
    bool any() const { return proyecto >= 0 || cliente >= 0 || grupo >= 0 || fecha >= 0 || anio >= 0 || estado >= 0; }
    int count() const;
};

QStringList dateItems();     // "Today" … "Last year"
QStringList yearItems();     // "1900 " … "2099 "
QStringList stateItems();    // "On loan" … "Destroyed"

// The first day the date filter item covers (its last day is today).
QDate dateFrom(int item, const QDate &today);
// "(c1) and (c2) …" in the order project, client, group, date, year, state.
QString filterText(const State &state, const QDate &today);

// The conditions the document and register lists share; empty when the item sets no filter.
// Dates are ranges on the stored column, which both engines compare with date literals.
QString dateCondition(const QString &column, int item, const QDate &today);
QString yearCondition(const QString &column, int yearItem);
QString stateCondition(int item, const QDate &today);

// The select line of the list: the joins that the sort by looked-up names needs.
QString firstLine(const QString &sortText);

// A looked-up name a list can sort by: its select item and the join that brings it in.
struct LookupJoin
{
    const char *field, *item, *alias, *key, *table;
};
// "select a.*, <items> from <table> as a <joins>" for the names the sort text holds; the plain
// select of the table when it holds none.
QString joinedSelect(const QString &table, const QList<LookupJoin> &joins, const QString &sortText);

// The hint of the open-file action for the attached file's name and whether it is on disk.
QString openFileHint(const QString &fileName, bool exists);

} // namespace DocumentFilters
