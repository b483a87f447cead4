/*
 * Turns rows of field, operator and value into the text of an SQL condition. The dialog keeps one
 * set of widgets per row; conditions() reads them into FilterCondition items and
 * FilterBuilder::condition() joins these with "and" or "or". The operator travels as a number: the
 * position in the combo box, the enum value and the index of the SQL operator table have to agree.
 */
#include "grid/FilterBuilder.h"

#include "datastore/DataSet.h"
#include "datastore/Engine.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace FilterBuilder {

// In the order of FilterCondition::Op, because the dialog casts the chosen index straight to the
// enum. A new operator goes at the same place in both.
QStringList operatorNames()
{
    return {QStringLiteral("igual a"), QStringLiteral("distinto de"), QStringLiteral("menor que"), QStringLiteral("mayor que"),
            QStringLiteral("menor o igual que"), QStringLiteral("mayor o igual que"), QStringLiteral("contiene"),
            QStringLiteral("empieza por"), QStringLiteral("está vacío"), QStringLiteral("no está vacío")};
}

QString condition(const Engine &engine, const QList<FilterCondition> &conditions, bool all)
{
    QStringList parts;
    for (const FilterCondition &c : conditions) {
        if (c.field.isEmpty())
            continue;
        // Indexed by the enum, so it covers only Equal to GreaterOrEqual (0 to 5). The four
        // operators after them need their own case in the switch, or the default branch would read
        // past the end.
        static const char *const ops[] = {"=", "<>", "<", ">", "<=", ">="};
        switch (c.op) {
        case FilterCondition::Contains:
        case FilterCondition::StartsWith:
            // Case and accents aside on both sides: "camion" finds "CAMIÓN".
            parts << QStringLiteral("%1 like %2 escape '\\'")
                         .arg(engine.foldExpression(c.field),
                              Engine::quoteLiteral(Engine::containsPattern(c.value.toString(), c.op == FilterCondition::StartsWith)));
            break;
        case FilterCondition::IsEmpty: parts << QStringLiteral("%1 is null").arg(c.field); break;
        case FilterCondition::IsNotEmpty: parts << QStringLiteral("%1 is not null").arg(c.field); break;
        // The arguments go in together in one call, so a value holding "%1" or "%2" is not taken
        // for a placeholder.
        default: parts << QStringLiteral("%1 %2 %3").arg(c.field, QLatin1String(ops[c.op]), Engine::quoteLiteral(c.value)); break;
        }
    }
    // A lone condition needs no brackets. With none at all, the join below gives "".
    if (parts.size() == 1)
        return parts.first();
    // Brackets keep each part whole when joined: two parts give "(A = 1) and (B is null)".
    for (QString &p : parts)
        p = QLatin1Char('(') + p + QLatin1Char(')');
    return parts.join(all ? QStringLiteral(" and ") : QStringLiteral(" or "));
}

} // namespace FilterBuilder

QString TFormFiltro::condition() const
{
    return FilterBuilder::condition(*m_ds.engine(), conditions(), matchAll());
}

// The data set is held by reference and read again in conditions() and condition(), so it must
// outlive the dialog.
TFormFiltro::TFormFiltro(const DataSet &ds, QWidget *parent) : QDialog(parent), m_ds(ds)
{
    setObjectName(QStringLiteral("FormFiltro"));
    setWindowTitle(QStringLiteral("Constructor de filtros"));
    cbUnion = new QComboBox(this);
    cbUnion->addItems({QStringLiteral("Se cumplen todas las condiciones"), QStringLiteral("Se cumple alguna condición")});
    m_rowsLayout = new QVBoxLayout;
    auto *add = new QPushButton(QStringLiteral("&Añadir condición"), this);
    auto *ok = new QPushButton(QStringLiteral("&Aceptar"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    // The lambda drops the button's checked argument and lets addRow use its defaults: first
    // field, Equal, no value.
    connect(add, &QPushButton::clicked, this, [this] { addRow(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cbUnion);
    layout->addLayout(m_rowsLayout);
    layout->addStretch();
    layout->addLayout(buttons);
    // The dialog opens with one blank row. Accepted untouched, it gives no condition.
    addRow();
}

void TFormFiltro::addRow(const QString &field, FilterCondition::Op op, const QString &value)
{
    Row r{new QComboBox(this), new QComboBox(this), new QLineEdit(this)};
    // Only data fields that are not blobs are offered. The item shows the label and carries the
    // field name, which conditions() reads back.
    for (const Field &f : m_ds.fields())
        if (f.kind == Field::Data && f.type != FieldType::Blob)
            r.field->addItem(f.label(), f.name);
    r.op->addItems(FilterBuilder::operatorNames());
    // findData gives -1 for a field that is not offered; max then selects the first one.
    if (!field.isEmpty())
        r.field->setCurrentIndex(std::max(0, r.field->findData(field)));
    r.op->setCurrentIndex(int(op));
    r.value->setText(value);
    auto *line = new QHBoxLayout;
    line->addWidget(r.field);
    line->addWidget(r.op);
    line->addWidget(r.value, 1);
    m_rowsLayout->addLayout(line);
    m_rows << r;
}

// Reads the rows in the order they were added. IsEmpty and IsNotEmpty count even with a blank
// value, as condition() does not use it.
QList<FilterCondition> TFormFiltro::conditions() const
{
    QList<FilterCondition> out;
    for (const Row &r : m_rows) {
        FilterCondition c;
        c.field = r.field->currentData().toString();
        c.op = FilterCondition::Op(r.op->currentIndex());
        const Field *f = m_ds.field(c.field);
        const bool noValue = c.op == FilterCondition::IsEmpty || c.op == FilterCondition::IsNotEmpty;
        if (!noValue && r.value->text().isEmpty())
            continue;   // a row left blank adds nothing
        // Comparisons take the value in the field's own form through normalise(). Contains and
        // StartsWith keep the typed text, since part of a value need not be valid for the field's
        // type.
        c.value = (f && c.op != FilterCondition::Contains && c.op != FilterCondition::StartsWith) ? f->normalise(r.value->text())
                                                                                                   : QVariant(r.value->text());
        out << c;
    }
    return out;
}

bool TFormFiltro::matchAll() const
{
    // Depends on the order of the items in the constructor: "todas" is index 0.
    return cbUnion->currentIndex() == 0;
}
