/*
 * The dialog lists the records of one table whose name field contains the typed text and gives
 * back the Id of the one chosen. Typing restarts a single-shot timer, and its timeout runs refill,
 * which builds one select, fills the list and keeps each record's Id in its item. After an
 * accepted dialog the caller reads selectedId, which looks at the list's current item. The
 * constructor runs refill once itself, so the list starts with the records that meet the fixed
 * condition.
 */
#include "grid/TFormLocalizarRegistro.h"

#include "datastore/Schema.h"
#include "datastore/Engine.h"
#include "datastore/SqlText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QVBoxLayout>

TFormLocalizarRegistro::TFormLocalizarRegistro(Engine &engine, const QString &pluralName, const QString &table,
                                               const QString &nameField, const QString &label, const QString &condition,
                                               QWidget *parent)
    : QDialog(parent), m_engine(engine), m_table(table), m_field(nameField), m_condition(condition)
{
    setObjectName(QStringLiteral("FormLocalizarRegistro"));
    setWindowTitle(QStringLiteral("Locating %1").arg(pluralName.toLower()));
    auto *info = new QLabel(QStringLiteral("Enter some text that could be found in the field \"%1\" of the record to be located.").arg(label), this);
    info->setObjectName(QStringLiteral("LblInfo"));
    info->setWordWrap(true);
    edTexto = new QLineEdit(this);
    edTexto->setObjectName(QStringLiteral("edTexto"));
    GridDatos = new QListWidget(this);
    GridDatos->setObjectName(QStringLiteral("GridDatos"));
    PanelNumReg = new QLabel(this);
    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PanelNumReg);
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(edTexto);
    layout->addWidget(GridDatos, 1);
    layout->addLayout(buttons);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // A fixed condition gives the longer wait, 500 ms against 200 ms, before the query runs.
    m_timer->setInterval(condition.trimmed().isEmpty() ? 200 : 500);
    // Each change of text starts the wait again, so quick typing ends in one query, not one per
    // letter.
    connect(edTexto, &QLineEdit::textChanged, m_timer, qOverload<>(&QTimer::start));
    connect(m_timer, &QTimer::timeout, this, &TFormLocalizarRegistro::refill);
    connect(GridDatos, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    edTexto->installEventFilter(this);
    resize(420, 480);
    refill();
}

void TFormLocalizarRegistro::refill()
{
    // The typed text is bound, never pasted into the statement.
    const TableDef *def = Schema::table(m_table);
    // An unknown table or column leaves col null, and the field is then searched as text.
    const ColumnDef *col = def ? def->column(m_field) : nullptr;
    const bool text = !col || col->type == FieldType::String || col->type == FieldType::Memo;
    // Other types are cast so that a part of them can be matched. The list then sorts them as text
    // too: 10 comes before 9.
    const QString shown = text ? m_field : QStringLiteral("cast(%1 as varchar(15))").arg(m_field);
    QString where = m_condition;
    QVariantList binds;
    if (!edTexto->text().isEmpty()) {
        // "tecnico" finds "Técnico"; "%" and "_" are letters here.
        QVariant pattern;
        where = SqlText::joinConditions(m_engine.containsCondition(shown, edTexto->text(), false, pattern), where);
        binds << pattern;
    }
    QString sql = QStringLiteral("select Id, %1 from %2").arg(shown, m_table);
    if (!where.trimmed().isEmpty())
        sql += QStringLiteral(" where (%1)").arg(where);
    sql += QStringLiteral(" order by 2");
    GridDatos->clear();
    try {
        QSqlQuery q = m_engine.exec(sql, binds);
        while (q.next()) {
            auto *item = new QListWidgetItem(q.value(1).toString(), GridDatos);
            // selectedId reads the Id back from this role.
            item->setData(Qt::UserRole, q.value(0));
        }
    } catch (const std::exception &) {
        // A condition the database refuses leaves the list empty.
    }
    if (GridDatos->count() > 0)
        GridDatos->setCurrentRow(0);
    PanelNumReg->setText(QString::number(GridDatos->count()));
    BtnAceptar->setEnabled(GridDatos->count() > 0);
}

bool TFormLocalizarRegistro::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edTexto && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
        // Down moves the list while the focus stays in the text. On the last row it stays there;
        // on an empty list the sum is min(0, -1), which is -1, no row.
        GridDatos->setCurrentRow(std::min(GridDatos->currentRow() + 1, GridDatos->count() - 1));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

qint64 TFormLocalizarRegistro::selectedId() const
{
    QListWidgetItem *item = GridDatos->currentItem();
    // An empty list has no current item and gives -1.
    return item ? item->data(Qt::UserRole).toLongLong() : -1;
}
