#pragma once

#include "datastore/TableDef.h"

#include <QList>
#include <QString>

// The one declaration of every table of the program: columns, labels, indexes
// and the structure version each table is expected to carry.
namespace Schema {

const QList<TableDef> &tables();                 // local tables, in creation order
const QList<TableDef> &serverTables();           // the three server control tables
const TableDef *table(const QString &name);      // any of both lists, case-insensitive
QString canonicalName(const QString &name);      // the declared spelling of a table name

// Function codes and their tables.
constexpr int FuncionMin = 1;
constexpr int FuncionMax = 23;
QString tableOfFunction(int code);               // empty for unknown codes
QString pluralName(int code);
// Tables whose names the program writes itself (kinds of entry, reply states, function names): they are
// stored in one language and shown in the program's.
bool holdsFixedNames(const QString &table);
QString singularName(int code);

// Expected-version list of the structure check; BdAgenda appears once per code 19, 20, 21.
struct ExpectedVersion
{
    QString table;
    int version;
};
QList<ExpectedVersion> expectedVersions();

} // namespace Schema
