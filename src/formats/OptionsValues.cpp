// The colours and fonts of the options record as Qt's own types. They need QtGui, so they live
// apart from the rest of the record: a program that never asks for them (the command line) links
// without it.

#include "formats/OptionsRecord.h"

#include <QColor>
#include <QFont>

QColor OptionsRecord::toColor(quint32 c)
{
    return QColor(int(c & 0xff), int(c >> 8 & 0xff), int(c >> 16 & 0xff));
}

quint32 OptionsRecord::fromColor(const QColor &c)
{
    return rgb(c.red(), c.green(), c.blue());
}

QVariant OptionsRecord::value(const QString &name) const
{
    const FieldDef *f = fieldDef(name);
    if (!f)
        return {};
    switch (f->kind) {
    case Kind::Color: return toColor(quint32(int32(f->offset)));
    case Kind::Font: {
        const FontRecord r = font(f->offset);
        QFont qf(r.name, r.size);
        qf.setBold(r.style & 1);
        qf.setItalic(r.style & 2);
        qf.setUnderline(r.style & 4);
        qf.setStrikeOut(r.style & 8);
        return qf;
    }
    default: return plainValue(*f);
    }
}

void OptionsRecord::setValue(const QString &name, const QVariant &v)
{
    const FieldDef *f = fieldDef(name);
    if (!f)
        return;
    switch (f->kind) {
    case Kind::Flag: setFlag(f->offset, v.toBool()); break;
    case Kind::Byte: setByte(f->offset, v.toInt()); break;
    case Kind::Int16:
    case Kind::UInt16: setInt16(f->offset, qint16(v.toInt())); break;
    case Kind::Int32: setInt32(f->offset, v.toInt()); break;
    case Kind::String: setString(f->offset, f->capacity, v.toString()); break;
    case Kind::Color: setInt32(f->offset, qint32(fromColor(v.value<QColor>()))); break;
    case Kind::Date: setDate(f->offset, v.toDouble()); break;
    case Kind::Font: {
        const QFont qf = v.value<QFont>();
        FontRecord r = font(f->offset);
        r.name = qf.family();
        r.size = qf.pointSize();
        r.style = (qf.bold() ? 1 : 0) | (qf.italic() ? 2 : 0) | (qf.underline() ? 4 : 0) | (qf.strikeOut() ? 8 : 0);
        setFont(f->offset, r);
        break;
    }
    }
}

