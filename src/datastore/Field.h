#pragma once

#include "datastore/TableDef.h"

#include <QString>
#include <QVariant>

#include <functional>

class DataSet;

// One field of a dataset: a stored column, a look-up into another dataset or
// a value calculated from the row.
struct Field
{
    enum Kind { Data, Lookup, Calculated };

    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    QString displayLabel;
    int displayWidth = 0;
    Kind kind = Data;
    bool readOnly = false;
    bool required = false;
    bool visible = true;
    // A name the program wrote (see Schema::holdsFixedNames): shown through the label translator.
    bool fixedName = false;

    // Look-up: shows lookupResultField of the lookupDataSet row whose lookupKeyField equals keyField.
    QString keyField;
    DataSet *lookupDataSet = nullptr;
    QString lookupKeyField = QStringLiteral("Id");
    QString lookupResultField;

    // Calculated: the value from the other fields of the same row.
    std::function<QVariant(const DataSet &, int row)> calculate;

    bool isStored() const { return kind == Data; }
    QString label() const
    {
        if (displayLabel.isEmpty())
            return name;
        return labelTranslator ? labelTranslator(displayLabel) : displayLabel;
    }
    // The program's language: a label, declared or given in either language, is shown through it.
    static inline std::function<QString(const QString &)> labelTranslator;

    // Values as the engines hand them back (dates as text, flags as numbers) in the field's own type.
    QVariant fromDb(const QVariant &value) const;
    // A value set by the program, cut to the field's size and converted to its type.
    QVariant normalise(const QVariant &value) const;
    // A value as the lists show it: dates and amounts in the user's format, a memo's first line.
    QVariant displayValue(const QVariant &value) const;
};
