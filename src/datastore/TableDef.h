#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Field kinds of the stored tables. The names follow the program's types
// (string, integer, flag, date, memo, blob ...), not any engine's.
enum class FieldType { AutoInc, Integer, String, Boolean, Date, DateTime, Currency, Float, Memo, Blob };

QString fieldTypeName(FieldType type);

struct ColumnDef
{
    QString name;
    FieldType type = FieldType::Integer;
    int size = 0;            // characters, strings only
    QString label;           // display label as the program shows it
    QVariant defaultValue;   // null = no default
    int since = 1;           // structure version in which the column appeared
    int resizedAt = 0;       // version that changed the size (0 = never)
    int sizeBefore = 0;      // size before that version
    bool large = false;      // a whole document in a text column

    // Pictures and documents: a list reads whether a row has one, and the value only for a row asked for.
    bool readWhenAsked() const { return large || type == FieldType::Blob; }

    int sizeAt(int version) const { return (resizedAt && version < resizedAt) ? sizeBefore : size; }
};

struct IndexDef
{
    QString name;            // "" = the table's primary index
    QStringList fields;
    bool unique = false;
    bool caseInsensitive = false;
    int since = 1;
    int until = 0;           // first version without the index, 0 = still present
    int uniqueSince = 0;     // version that made the index unique, 0 = as declared

    bool presentAt(int version) const { return version >= since && (until == 0 || version < until); }
    bool uniqueAt(int version) const { return unique || (uniqueSince && version >= uniqueSince); }
};

struct TableDef
{
    QString name;
    int version = 1;                // expected structure version
    bool serverOnly = false;        // one of the server control tables
    QList<ColumnDef> columns;
    QList<IndexDef> indexes;

    const ColumnDef *column(const QString &columnName) const;
    bool hasColumn(const QString &columnName) const { return column(columnName) != nullptr; }
    QString keyField() const;       // "Id" or "IdRegistro"
    QList<ColumnDef> columnsAt(int atVersion) const;
};
