/*
 * Converts a field's values at three points: coming from the database, being set by the program
 * and going to the screen. fromDb turns what an engine returns into the field's own type,
 * normalise cuts text to the field's size and passes the types that are not text on to fromDb, and
 * displayValue makes the form a list shows. In all three a null stays null, so it is never shown
 * or stored as 0 or false.
 */
#include "datastore/Field.h"

#include <QLocale>

#include <QDate>
#include <QDateTime>

QVariant Field::fromDb(const QVariant &value) const
{
    if (value.isNull())
        return QVariant();
    switch (type) {
    case FieldType::Boolean:
        if (value.typeId() == QMetaType::QString)
            return value.toString() == QLatin1String("1") || value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                   || value.toString() == QLatin1String("t");
        return value.toBool();
    case FieldType::Date:
        if (value.typeId() == QMetaType::QString)
            return QDate::fromString(value.toString().left(10), Qt::ISODate);
        return value.toDate();
    case FieldType::DateTime:
        if (value.typeId() == QMetaType::QString) {
            // The first 19 characters reach to the seconds, so fractions and a zone suffix are
            // dropped. When the time cannot be read, the first 10 give the date at midnight.
            QString s = value.toString();
            s.replace(QLatin1Char(' '), QLatin1Char('T'));
            QDateTime dt = QDateTime::fromString(s.left(19), Qt::ISODate);
            if (!dt.isValid())
                dt = QDateTime(QDate::fromString(s.left(10), Qt::ISODate), QTime(0, 0));
            return dt;
        }
        return value.toDateTime();
    case FieldType::Integer:
    case FieldType::AutoInc:
        return value.toLongLong();
    case FieldType::Currency:
    case FieldType::Float:
        return value.toDouble();
    case FieldType::Blob:
        return value.toByteArray();
    default:
        return value;
    }
}

QVariant Field::normalise(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (type) {
    case FieldType::String: {
        const QString s = value.toString();
        return size > 0 && s.size() > size ? s.left(size) : s;
    }
    case FieldType::Memo:
        return value.toString();
    default:
        return fromDb(value);
    }
}

QVariant Field::displayValue(const QVariant &v) const
{
    if (v.isNull())
        return v;
    // Tested before the type, so a fixed name is translated whatever its type.
    if (fixedName && labelTranslator)
        return labelTranslator(v.toString());
    const QLocale locale;
    switch (type) {
    case FieldType::Date: return locale.toString(v.toDate(), QLocale::ShortFormat);
    case FieldType::DateTime: return locale.toString(v.toDateTime(), QLocale::ShortFormat);
    case FieldType::Currency: return locale.toString(v.toDouble(), 'f', 2);
    case FieldType::Memo: return v.toString().section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
    default: return v;
    }
}
