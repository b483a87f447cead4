/*
 * Shows the location rows as a tree and lets the user edit, pick and re-parent them. The structure
 * lives in the table's pPadre field: LocationTree turns the flat rows into items that carry their
 * Id in Qt::UserRole, and the list, the selector and the editor pass those keys around, not items.
 * Selecting an item in the list locates its row in the table; table signals, drops and editor runs
 * lead back to refill, which rebuilds the whole tree, so item pointers do not survive it. When an
 * existing location gets a new parent, by a drop or through the selector, wouldLoop is asked
 * before pPadre is written.
 */
#include "catalogues/LocationWindows.h"

#include "catalogues/CatalogueWindows.h"
#include "base/Messages.h"
#include "base/tExcepcion.h"
#include "datastore/DataSet.h"
#include "ui/DataControls.h"
#include "formats/OptionsRecord.h"
#include "grid/TFormComun.h"
#include "grid/TcxGrid.h"
#include "ui/Icons.h"

#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace LocationTree {

namespace {
// Maps each Id to its parent's Id, with -1 for a null pPadre. The callers climb this map while the
// key is above 0, so -1 ends a climb.
QHash<qint64, qint64> parents(DataSet &ds)
{
    QHash<qint64, qint64> out;
    for (int r = 0; r < ds.recordCount(); ++r) {
        const QVariant p = ds.valueAt(r, QStringLiteral("pPadre"));
        out.insert(ds.valueAt(r, QStringLiteral("Id")).toLongLong(), p.isNull() ? -1 : p.toLongLong());
    }
    return out;
}
} // namespace

// Works in two passes, because a child can come before its parent in the table: first an item is
// made for each row, then the items are attached. A closed dataset leaves the tree empty. Signals
// are blocked so that clearing and filling do not reach the handlers that move the table's cursor.
void fill(QTreeWidget *tree, DataSet &ds, const QStringList &columns)
{
    const QSignalBlocker block(tree);
    tree->clear();
    if (!ds.isOpen())
        return;
    QHash<qint64, QTreeWidgetItem *> items;
    QHash<qint64, qint64> parentOf = parents(ds);
    QList<qint64> order;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList texts;
        for (const QString &c : columns)
            texts << ds.valueAt(r, c).toString();
        auto *item = new QTreeWidgetItem(texts);
        const qint64 id = ds.valueAt(r, QStringLiteral("Id")).toLongLong();
        item->setData(0, Qt::UserRole, id);
        items.insert(id, item);
        // Keeps the table's order for the second pass; a QHash has no dependable order, so
        // siblings would otherwise come out shuffled.
        order << id;
    }
    for (qint64 id : std::as_const(order)) {
        // Under its parent when the chain of parents reaches the top without a loop.
        qint64 p = parentOf.value(id, -1);
        bool reachesTop = true;
        QSet<qint64> seen{id};
        // Climbs from the row's parent until the top, an absent parent or a key already met. With
        // 1 under 2 and 2 under 1, row 1 climbs to 2 and back to 1, which is in seen, so it goes
        // to the top; a row 3 under 1 meets the same loop and goes there too.
        for (qint64 up = p; up > 0 && items.contains(up); up = parentOf.value(up, -1)) {
            if (seen.contains(up)) {
                reachesTop = false;
                break;
            }
            seen.insert(up);
        }
        // A row whose parent is absent from the dataset, for example in a filtered one, also
        // becomes a top item.
        if (reachesTop && p > 0 && items.contains(p))
            items.value(p)->addChild(items.value(id));
        else
            tree->addTopLevelItem(items.value(id));
    }
}

QTreeWidgetItem *itemOfKey(QTreeWidget *tree, const QVariant &key)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole) == key)
            return *it;
    return nullptr;
}

// Climbs from the new parent towards the top and looks for the location itself. With 5 under 3 and
// 3 under 1, placing 1 under 5 visits 5, 3, 1 and returns true; placing 5 under 1 visits just 1
// and returns false. A location placed under itself is found at the first step. A null key on
// either side cannot loop, and seen ends the climb if the stored parents already loop without
// containing this location.
bool wouldLoop(DataSet &ds, const QVariant &id, const QVariant &newParent)
{
    if (id.isNull() || newParent.isNull())
        return false;
    const QHash<qint64, qint64> parentOf = parents(ds);
    const qint64 me = id.toLongLong();
    QSet<qint64> seen;
    for (qint64 up = newParent.toLongLong(); up > 0 && !seen.contains(up); up = parentOf.value(up, -1)) {
        if (up == me)
            return true;
        seen.insert(up);
    }
    return false;
}

} // namespace LocationTree

namespace {
const QString loopText = QStringLiteral("A location cannot be placed under itself or under one of the locations it contains");
}

TcxTreeList::TcxTreeList(QWidget *parent) : QTreeWidget(parent)
{
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
}

void TcxTreeList::dragMoveEvent(QDragMoveEvent *event)
{
    // Only a row can take a dropped row.
    if (itemAt(event->position().toPoint()))
        QTreeWidget::dragMoveEvent(event);
    else
        event->ignore();
}

// Turns a drop into a call of moved with the two keys. The dragged row is taken to be the current
// item. Both keys are read into values before the call, since the handler may rebuild the tree and
// delete the two items.
void TcxTreeList::dropEvent(QDropEvent *event)
{
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    QTreeWidgetItem *dragged = currentItem();
    event->ignore();    // the tree is rebuilt from the table, not moved by the view
    if (!target || !dragged || target == dragged || !moved)
        return;
    moved(dragged->data(0, Qt::UserRole), target->data(0, Qt::UserRole));
}

// ---- editor

TFormEditarUbicacion::TFormEditarUbicacion(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : TFormEditarCatalogo(10, data, options, parent)
{
    setObjectName(QStringLiteral("TFormEditarUbicacion"));
    addNameRow(QStringLiteral("&Ubicación"));
    edCodigo = addBoxRow(QStringLiteral("edCodigo"), QStringLiteral("Có&digo"), QStringLiteral("sCodigo"));
    edNivelPadre = new QLineEdit(PanelDatos);
    edNivelPadre->setObjectName(QStringLiteral("edNivelPadre"));
    edNivelPadre->setReadOnly(true);
    // The box is read-only, so its key presses are caught in eventFilter, which opens the
    // selector.
    edNivelPadre->installEventFilter(this);
    BtnSelecUbicacion = new QToolButton(PanelDatos);
    BtnSelecUbicacion->setObjectName(QStringLiteral("BtnSelecUbicacion"));
    BtnSelecUbicacion->setIcon(Icons::standard(QStyle::SP_DirOpenIcon));
    BtnSelecUbicacion->setToolTip(QStringLiteral("Seleccionar ubicación"));
    BtnLimpiarPadre = clearButton(QStringLiteral("BtnLimpiarPadre"));
    auto *row = new QWidget(PanelDatos);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(edNivelPadre, 1);
    l->addWidget(BtnSelecUbicacion);
    l->addWidget(BtnLimpiarPadre);
    addRow(QStringLiteral("Ni&vel padre"), row, edNivelPadre);
    addNotesRow();
    connect(BtnSelecUbicacion, &QToolButton::clicked, this, &TFormEditarUbicacion::selectParent);
    connect(BtnLimpiarPadre, &QToolButton::clicked, this, &TFormEditarUbicacion::clearParent);
    // The parent box is not bound to a field, so acceptRule is connected here to follow its
    // changes.
    connect(edNivelPadre, &QLineEdit::textChanged, this, &TFormEditarUbicacion::acceptRule);
}

// Looks the name up among the rows of the editor's own dataset. A null key, a key of 0 or less and
// a key not found there all give an empty text, which beforeShow shows as no parent.
QString TFormEditarUbicacion::fullNameOf(const QVariant &key)
{
    if (key.isNull() || key.toLongLong() <= 0)
        return {};
    DataSet *ds = dataSet();
    for (int r = 0; r < ds->recordCount(); ++r)
        if (ds->valueAt(r, QStringLiteral("Id")) == key)
            return ds->valueAt(r, QStringLiteral("sNombreCompleto")).toString();
    return {};
}

// Settles which parent the dialog will show. A child takes the selected row as its parent, and the
// key has to be read here, while that row is still the current one; afterInsert writes it to the
// new record. When editing, deleting or copying, the name comes from the row's own pPadre. A plain
// new record starts with no parent, and both members are reset first so that nothing stays from an
// earlier run.
void TFormEditarUbicacion::beforeRun()
{
    DataSet *ds = dataSet();
    m_childParent = QVariant();
    m_parentText.clear();
    if (mode() == meCrear && crearHijo && !ds->isEmpty()) {
        m_childParent = ds->currentKey();
        m_parentText = ds->value(QStringLiteral("sNombreCompleto")).toString();
    } else if (!(mode() == meCrear && !ds->copyOnAppend) && ds->recNo() >= 0) {
        m_parentText = fullNameOf(ds->value(QStringLiteral("pPadre")));
    }
}

// Counts the children in the database table itself, so the answer does not depend on what the tree
// shows. One child is enough to warn and refuse.
bool TFormEditarUbicacion::deleteRefused()
{
    const QVariant id = dataSet()->value(QStringLiteral("Id"));
    if (m_data->engine()->scalar(QStringLiteral("select count(*) from BdUbicaciones where pPadre = ?"), {id}).toInt() == 0)
        return false;
    Messages::Avisar(QString(), TFormModuloDatos::locationHasChildrenText(), Messages::Warning);
    return true;
}

// Writes the parent kept by beforeRun, then puts the typed text in its field. "\rArchive" gives
// the name Archive, "A12\r" gives the code A12, and text without a CR becomes the name.
void TFormEditarUbicacion::afterInsert(const QString &text)
{
    DataSet *ds = dataSet();
    if (m_childParent.isValid())
        ds->setValue(QStringLiteral("pPadre"), m_childParent);
    // A name typed in a code box comes with a CR after it, one from a name box with a CR before it.
    if (text.startsWith(QLatin1Char('\r')))
        ds->setValue(QStringLiteral("sNombre"), text.mid(1));
    else if (text.endsWith(QLatin1Char('\r')))
        ds->setValue(QStringLiteral("sCodigo"), text.chopped(1));
    else if (!text.isEmpty())
        ds->setValue(QStringLiteral("sNombre"), text);
}

// The box shows the parent's full name while the record holds its key, so the text is set by hand
// each time the dialog is shown.
void TFormEditarUbicacion::beforeShow()
{
    edNivelPadre->setText(m_parentText);
    QPalette p = edNivelPadre->palette();
    p.setColor(QPalette::Base, m_options.value(QStringLiteral("edColorControlesInfo")).value<QColor>());
    edNivelPadre->setPalette(p);
    const bool editable = mode() != meEliminar;
    BtnSelecUbicacion->setEnabled(editable);
    BtnLimpiarPadre->setEnabled(editable);
}

// Starts in the parent box when there is no parent yet, otherwise in the name. When deleting, the
// focus is left alone.
void TFormEditarUbicacion::afterShow()
{
    if (mode() == meEliminar)
        return;
    if (edNivelPadre->text().isEmpty())
        edNivelPadre->setFocus();
    else
        edNombre->setFocus();
}

// The base class goes first and may leave the dialog open; crearHijo is then kept, and is dropped
// once the dialog is really hidden.
void TFormEditarUbicacion::done(int result)
{
    TFormEditarCatalogo::done(result);
    if (!isVisible())
        crearHijo = false;
}

// Does nothing unless the record is being edited or inserted. The loop check is made for Edit
// alone: a record still being inserted has no locations under it, so it cannot close a loop.
void TFormEditarUbicacion::selectParent()
{
    DataSet *ds = dataSet();
    if (ds->state() != DataSet::Edit && ds->state() != DataSet::Insert)
        return;
    qint64 key = -1;
    QString name;
    if (!TFormSelecUbicacion::select(m_data, m_options, key, name, this) || key <= 0)
        return;
    if (ds->state() == DataSet::Edit && LocationTree::wouldLoop(*ds, ds->value(QStringLiteral("Id")), key)) {
        Messages::Avisar(QStringLiteral("Warning"), loopText, Messages::Warning);
        return;
    }
    ds->setValue(QStringLiteral("pPadre"), key);
    edNivelPadre->setText(name);
}

// A null pPadre makes the location a top one. The box is emptied separately because it does not
// follow the field.
void TFormEditarUbicacion::clearParent()
{
    DataSet *ds = dataSet();
    if (ds->state() == DataSet::Edit || ds->state() == DataSet::Insert)
        ds->setValue(QStringLiteral("pPadre"), QVariant());
    edNivelPadre->clear();
    edNivelPadre->setFocus();
}

bool TFormEditarUbicacion::eventFilter(QObject *watched, QEvent *event)
{
    // Typing in the parent box opens the selector instead of writing into it.
    if (watched == edNivelPadre && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // Only a single letter or digit opens the selector, and that key is consumed. Tab, the
        // arrows and the like go on to the base class, so moving through the dialog still works.
        if (text.size() == 1 && (text.at(0).isLetterOrNumber())) {
            selectParent();
            return true;
        }
    }
    return TFormEditarCatalogo::eventFilter(watched, event);
}

// ---- selector

TFormSelecUbicacion::TFormSelecUbicacion(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : QDialog(parent), m_table(new Table(data->engine(), QStringLiteral("TblUbicacionesSel"), QStringLiteral("BdUbicaciones"), this))
{
    setObjectName(QStringLiteral("TFormSelecUbicacion"));
    setWindowTitle(QStringLiteral("Seleccione una ubicación"));
    auto *layout = new QVBoxLayout(this);
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("TreeView"));
    tree->setHeaderHidden(true);
    QPalette p = tree->palette();
    p.setColor(QPalette::Base, options.value(QStringLiteral("edColorGrids")).value<QColor>());
    tree->setPalette(p);
    if (options.flag(700)) {
        QFont f = tree->font();
        f.setBold(true);
        tree->setFont(f);
    }
    layout->addWidget(tree);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    addAcceptCancel(buttons, this, BtnAceptar, BtnCancelar);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (BtnAceptar->isEnabled())
            accept();
    });
    // The selector reads the locations through a table object of its own, so browsing here does
    // not move the list's cursor. If opening fails, the error is reported and the dialog still
    // appears, with an empty tree and the accept button disabled.
    try {
        m_table->open();
        LocationTree::fill(tree, *m_table, {QStringLiteral("sNombreCompleto")});
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    tree->expandAll();
    BtnAceptar->setEnabled(tree->topLevelItemCount() > 0);
    if (tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
    resize(420, 380);
}

TFormSelecUbicacion::~TFormSelecUbicacion()
{
    m_table->close();
}

qint64 TFormSelecUbicacion::chosenKey() const
{
    return tree->currentItem() ? tree->currentItem()->data(0, Qt::UserRole).toLongLong() : -1;
}

// Returns true whenever the dialog is accepted, even with no current item; key is then -1 and
// fullName empty, so callers must also test for key > 0, as selectParent does. The name is read
// before the dialog goes out of scope with its tree.
bool TFormSelecUbicacion::select(TFormModuloDatos *data, OptionsRecord &options, qint64 &key, QString &fullName, QWidget *parent)
{
    key = -1;
    fullName.clear();
    TFormSelecUbicacion dialog(data, options, parent);
    if (TFormEditarCatalogo::runModal(dialog) != QDialog::Accepted)
        return false;
    key = dialog.chosenKey();
    if (key > 0)
        fullName = dialog.tree->currentItem()->text(0);
    return true;
}

// ---- list

TFormUbicaciones::TFormUbicaciones(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : tFormMdi(10, true, data, options, parent)
{
    cxGrid->designColumns({QStringLiteral("sNombre"), QStringLiteral("sCodigo"), QStringLiteral("sNombreCompleto"),
                           QStringLiteral("mNotas"), QStringLiteral("FechaModif"), QStringLiteral("FechaCreacion")});
    cxGrid->hide();   // the grid still keeps the layout and prints the report
    cxTreeList = new TcxTreeList(this);
    cxTreeList->setObjectName(QStringLiteral("cxTreeList"));
    cxTreeList->setColumnCount(2);
    cxTreeList->setHeaderLabels({dataSet()->field(QStringLiteral("sNombre"))->label(), dataSet()->field(QStringLiteral("sCodigo"))->label()});
    cxTreeList->header()->resizeSection(0, 320);
    // The cast relies on the base window having a QVBoxLayout; the tree goes right after the
    // hidden grid and takes the free space.
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->insertWidget(box->indexOf(cxGrid) + 1, cxTreeList, 1);

    editor = new TFormEditarUbicacion(data, options, this);
    AccCrearHijo = new QAction(QStringLiteral("Añadir registro hijo"), this);
    AccCrearHijo->setObjectName(QStringLiteral("AccCrearHijo"));
    AccCrearHijo->setToolTip(QStringLiteral("Crear un nuevo registro debajo del registro seleccionado"));
    AccCrearHijo->setIcon(Icons::standard(QStyle::SP_FileDialogNewFolder));
    QAction *add = TFormComun::instance()->action(QStringLiteral("AccCrear"));
    if (add) {
        AccCrearHijo->setEnabled(add->isEnabled());
        // The child command follows the enabled state of the shared add command, so both are
        // allowed or refused together.
        connect(add, &QAction::changed, AccCrearHijo, [this, add] { AccCrearHijo->setEnabled(add->isEnabled()); });
    }
    connect(AccCrearHijo, &QAction::triggered, this, [this] { runEditor(5); });
    if (tbPpal)
        tbPpal->insertAction(TFormComun::instance()->action(QStringLiteral("AccCopiar")), AccCrearHijo);

    // The pop-up menu: the shared commands with the child command just before copy.
    MenuArbol = new QMenu(this);
    MenuArbol->setObjectName(QStringLiteral("MenuArbol"));
    const char *const items[] = {"AccEditar", "AccCrear", "AccCrearHijo", "AccCopiar", nullptr, "AccEliminar", nullptr, "AccInformes"};
    for (const char *name : items) {
        if (!name) {
            MenuArbol->addSeparator();
            continue;
        }
        QAction *a = QString::fromLatin1(name) == QLatin1String("AccCrearHijo")
                         ? AccCrearHijo
                         : TFormComun::instance()->action(QString::fromLatin1(name));
        if (a)
            MenuArbol->addAction(a);
    }
    cxTreeList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxTreeList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { MenuArbol->popup(cxTreeList->viewport()->mapToGlobal(p)); });

    openEditor = [this](int action) { runEditor(action); };
    connect(cxTreeList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // The table's cursor follows the tree only in Browse state, so that a selection change
        // does not move it away from a record being edited or inserted.
        if (item && dataSet()->state() == DataSet::Browse)
            dataSet()->locate(QStringLiteral("Id"), item->data(0, Qt::UserRole));
    });
    connect(cxTreeList, &QTreeWidget::itemDoubleClicked, this, [this] { runEditor(1); });
    // Writes a dropped row's new parent to the table. If the edit or post fails, the pending
    // change is cancelled and reported, and refill runs in either case, so the tree shows what the
    // table holds.
    cxTreeList->moved = [this](const QVariant &key, const QVariant &newParent) {
        DataSet *ds = dataSet();
        if (LocationTree::wouldLoop(*ds, key, newParent)) {
            Messages::Avisar(QStringLiteral("Warning"), loopText, Messages::Warning);
            return;
        }
        try {
            ds->locate(QStringLiteral("Id"), key);
            ds->edit();
            ds->setValue(QStringLiteral("pPadre"), newParent);
            ds->post();
        } catch (const std::exception &e) {
            if (ds->state() != DataSet::Browse)
                ds->cancel();
            tExcepcion::instance().report(e);
        }
        refill();
    };
    connect(dataSet(), &DataSet::dataReset, this, [this] {
        if (!m_holdUpdates)
            refill();
    });
    connect(dataSet(), &DataSet::rowChanged, this, [this] {
        if (!m_holdUpdates && dataSet()->state() == DataSet::Browse)
            refill();
    });
    refill();
}

// Rebuilds the tree from the table while keeping the current row and the closed branches. Both
// must be noted before fill, which deletes the old items. They are kept by Id, so a branch stays
// closed even after it moves under another parent.
void TFormUbicaciones::refill()
{
    DataSet *ds = dataSet();
    const QVariant current = ds->recNo() >= 0 ? ds->currentKey() : QVariant();
    QSet<qint64> collapsed;
    for (QTreeWidgetItemIterator it(cxTreeList); *it; ++it)
        if ((*it)->childCount() && !(*it)->isExpanded())
            collapsed.insert((*it)->data(0, Qt::UserRole).toLongLong());
    LocationTree::fill(cxTreeList, *ds, {QStringLiteral("sNombre"), QStringLiteral("sCodigo")});
    // The whole tree opens the first time; afterwards closed branches stay closed.
    for (QTreeWidgetItemIterator it(cxTreeList); *it; ++it)
        (*it)->setExpanded(!m_expandedOnce || !collapsed.contains((*it)->data(0, Qt::UserRole).toLongLong()));
    m_expandedOnce = true;
    if (QTreeWidgetItem *item = LocationTree::itemOfKey(cxTreeList, current)) {
        // Without the block, restoring the selection would run the currentItemChanged handler and
        // locate the row again.
        const QSignalBlocker block(cxTreeList);
        cxTreeList->setCurrentItem(item);
    }
    MostrarNumRegistros();
}

// While a record is added or copied, the table's signals are kept from rebuilding the tree, and
// the refill at the end shows the result. Action 5 is passed on as a plain add (0) with crearHijo
// set, since the shared runEditor knows actions 0 to 3; the flag is cleared afterwards so that the
// next add does not become a child.
void TFormUbicaciones::runEditor(int action)
{
    const bool adding = action == 0 || action == 2 || action == 5;
    m_holdUpdates = adding;
    if (action == 5) {
        editor->crearHijo = true;
        action = 0;
    }
    CatalogueWindows::runEditor(*this, *editor, action);
    editor->crearHijo = false;
    m_holdUpdates = false;
    refill();
    cxTreeList->setFocus();
}
