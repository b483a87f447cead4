/*
 * Shows the loans in a list window with two filters, the kind of object and the state of the loan,
 * and colours the dates that are close or overdue. A choice in either box goes through
 * chooseFilter to Actualizar_Filtro, which joins both with the filter the table already had and
 * sets the result on the data set. Edits and deletions go through openEditor to a single
 * TFormEditarPrestamo owned by the window. The return command is shared with other windows, so its
 * state is changed only while this one is active. The filters are noted on closing and may be
 * restored in the next window.
 */
#include "loans/TFormPrestamos.h"

#include "base/Messages.h"
#include "base/tExcepcion.h"
#include "datastore/DataSetModel.h"
#include "datastore/SqlText.h"
#include "datastore/TFormModuloDatos.h"
#include "formats/OptionsRecord.h"
#include "grid/FilterBox.h"
#include "grid/TFormComun.h"
#include "grid/TcxGrid.h"
#include "loans/Loans.h"
#include "loans/TFormEditarPrestamo.h"
#include "ui/BusyCursor.h"
#include "ui/DataControls.h"
#include "ui/WindowRules.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Static, so it outlives the window and passes the filters to the next one while the program runs.
TFormPrestamos::Remembered TFormPrestamos::remembered;

// An empty result leaves the cell's normal colour. A loan without a due date is not marked in
// either column, even when it has been returned.
QVariant TFormPrestamos::markOf(const QString &field, const QDate &due, const QDate &returned, const QDate &today, int dueSoonDays,
                                int role)
{
    if (role != Qt::ForegroundRole || !due.isValid())
        return {};
    // With 3 days and today the 10th, a loan due on the 14th is unmarked, one due on the 13th is
    // maroon and one due on the 10th is red. The minimum of 1 keeps a loan due tomorrow maroon
    // even when the setting is 0.
    if (field == QLatin1String("FechaLimiteDevolucion")) {
        // Open loans only: maroon while it is due soon, red from the due day on.
        if (returned.isValid() || due > today.addDays(std::max(dueSoonDays, 1)))
            return {};
        return due > today ? QColor(0x80, 0, 0) : QColor(Qt::red);
    }
    // A return on the due day itself is in time; one day later it is red.
    if (field == QLatin1String("FechaDevolucion") && returned.isValid() && returned > due)
        return QColor(Qt::red);
    return {};
}

TFormPrestamos::TFormPrestamos(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : tFormMdi(22, true, data, options, parent), today(QDate::currentDate())
{
    setProperty("helpContext", 37010);
    DataSet *ds = dataSet();
    // The table's filter as it came (the loans of one object) stays under the window's own filters.
    m_baseFilter = ds->isFiltered() ? ds->filterText() : QString();

    cxGrid->designColumns({"sFuncion", "sNombre", "sPrestadoA", "FechaPrestamo", "FechaLimiteDevolucion", "FechaDevolucion", "mNotas",
                           "FechaModif", "FechaCreacion"});
    // Read once and copied into the callback, so a changed setting shows in the next window
    // opened.
    const int dueSoonDays = options.value(QStringLiteral("edDiasPrestamoProximo")).toInt();
    cxGrid->model()->cellStyle = [this, dueSoonDays](int row, const QString &field, int role) -> QVariant {
        // Other columns leave at once, before the row's values are looked up; the two that remain
        // need both dates, whichever is being painted.
        if (field != QLatin1String("FechaLimiteDevolucion") && field != QLatin1String("FechaDevolucion"))
            return {};
        return markOf(field, dataSet()->valueAt(row, QStringLiteral("FechaLimiteDevolucion")).toDate(),
                      dataSet()->valueAt(row, QStringLiteral("FechaDevolucion")).toDate(), today, dueSoonDays, role);
    };

    // The return of the current loan, beside the record commands.
    if (QAction *giveBack = TFormComun::instance()->action(QStringLiteral("AccDevolverPrestamo")); giveBack && tbPpal) {
        // The command goes before the fifth action. With fewer actions value(4) is null, and
        // insertAction then appends it at the end.
        QAction *afterRecordCommands = tbPpal->actions().value(4);
        tbPpal->insertAction(afterRecordCommands, giveBack);
        tbPpal->insertSeparator(giveBack);
        addAction(giveBack);
    }

    // Filter bar.
    PanelFiltros = new QWidget(this);
    PanelFiltros->setObjectName(QStringLiteral("PanelFiltros"));
    new QHBoxLayout(PanelFiltros);
    PanelFiltros->layout()->setContentsMargins(2, 2, 2, 2);
    luFuncion = filterBox(PanelFiltros, QStringLiteral("luFuncion"), QStringLiteral("Objeto "),
                          QStringLiteral("Filtrar registros por tipo de objeto prestado"), BtnSupFiltroFuncion,
                          QStringLiteral("BtnSupFiltroFuncion"), QStringLiteral("Suprimir el filtro de objeto"));
    cbEstado = filterBox(PanelFiltros, QStringLiteral("cbEstado"), QStringLiteral("Estado "), QStringLiteral("Filtrar registros por estado"),
                         BtnSupFiltroEstado, QStringLiteral("BtnSupFiltroEstado"), QStringLiteral("Suprimir el filtro de estado"));
    fillKinds();
    // The kinds are read again each time the list drops down. The key is taken first because
    // refilling loses the selection and can move a kind to another position; a kind no longer
    // there leaves the box empty.
    static_cast<PopupComboBox *>(luFuncion)->beforePopup = [this] {
        const QVariant key = luFuncion->currentIndex() >= 0 ? luFuncion->currentData() : QVariant();
        fillKinds();
        const QSignalBlocker block(luFuncion);
        luFuncion->setCurrentIndex(key.isValid() ? luFuncion->findData(key) : -1);
    };
    cbEstado->addItems(Loans::stateItems());
    // Adding items to an empty box can select the first one, so both are put back to no choice
    // without starting a filter.
    for (QComboBox *b : {luFuncion, cbEstado}) {
        const QSignalBlocker block(b);
        b->setCurrentIndex(-1);
    }
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->insertWidget(box->indexOf(cxGrid), PanelFiltros);

    openEditor = [this](int action) {
        // Loans are made from the lent record's list: adding and copying do nothing here.
        if (action != 1 && action != 3)
            return;
        try {
            // Origin 0 makes the editor take the loan from the current row of this list. Its own
            // flag for a return stays false here.
            editor->Ejecutar(action == 1 ? meEditar : meEliminar, false, 0);
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
        }
        // The editor may have read the data again, so the grid is put back on the data set's
        // current row.
        if (dataSet()->recNo() >= 0)
            cxGrid->selectRow(dataSet()->recNo());
        MostrarNumRegistros();
        updateReturnCommand();
    };
    // Both signals are needed: the current loan changes when the row moves and also when the data
    // is read again.
    connect(ds, &DataSet::currentChanged, this, &TFormPrestamos::updateReturnCommand);
    connect(ds, &DataSet::dataReset, this, &TFormPrestamos::updateReturnCommand);
    editor = new TFormEditarPrestamo(data, options, this);

    if (options.value(QStringLiteral("chbParamVentanas")).toBool() && remembered.closedBefore) {
        const QSignalBlocker blockKind(luFuncion);
        const QSignalBlocker blockState(cbEstado);
        // The kind is remembered by key, since its position may differ now; one that is gone gives
        // -1, no filter.
        luFuncion->setCurrentIndex(remembered.kind >= 0 ? luFuncion->findData(remembered.kind) : -1);
        cbEstado->setCurrentIndex(remembered.state < cbEstado->count() ? remembered.state : -1);
    }
    // With the signals blocked nothing has updated these buttons, so they are set here, and the
    // two restored filters are then applied in one go.
    BtnSupFiltroFuncion->setEnabled(luFuncion->currentIndex() >= 0);
    BtnSupFiltroEstado->setEnabled(cbEstado->currentIndex() >= 0);
    if (kindFilter() >= 0 || stateFilter() >= 0)
        Actualizar_Filtro();
}

TFormPrestamos::~TFormPrestamos()
{
    // The base restores the table's state after this window's members are gone: none of them may answer it.
    disconnect(dataSet(), nullptr, this, nullptr);
    // The callback captures this window, so it must not remain in the model once the window is
    // gone.
    cxGrid->model()->cellStyle = nullptr;
    // The list the loans were opened from shows the loan state as it is now.
    tFormMdi *active = TFormComun::FuncionActiva;
    if (active && active != this && active->dataSet() && active->dataSet()->isOpen()) {
        // An exception leaving a destructor would end the program, so it is caught and logged
        // here.
        try {
            active->dataSet()->runAfterScroll();
        } catch (const std::exception &e) {
            logSilently(QStringLiteral("Closing the loans"), e);
        }
    }
}

// suppress is a reference to the member pointer, so the button made with the box ends up in the
// window's own field.
QComboBox *TFormPrestamos::filterBox(QWidget *bar, const QString &name, const QString &caption, const QString &hint,
                                     QToolButton *&suppress, const QString &suppressName, const QString &suppressHint)
{
    QComboBox *box = FilterBox::add(
        bar, this, name, caption, suppress, suppressName, suppressHint, [this](QComboBox *b, int index) { chooseFilter(b, index); },
        [this](QComboBox *b) { suppressFilter(b); });
    box->setToolTip(hint);
    return box;
}

// The selection is not kept: callers set the current item afterwards. After a failed read the
// error is reported and the list stays empty.
void TFormPrestamos::fillKinds()
{
    const QSignalBlocker block(luFuncion);
    luFuncion->clear();
    try {
        DataSet *kinds = dataModule()->TblFunciones;
        if (!kinds->isOpen())
            kinds->open();
        QList<QPair<QString, QVariant>> rows;
        // Only what can be lent: documents and register entries.
        for (int r = 0; r < kinds->recordCount(); ++r)
            if (!Loans::tableOf(kinds->valueAt(r, QStringLiteral("Id")).toInt()).isEmpty())
                rows.append({kinds->valueAt(r, QStringLiteral("sNombre")).toString(), kinds->valueAt(r, QStringLiteral("Id"))});
        // Names are compared by the rules of the user's language, so accented letters sort where
        // expected; equal names keep the table's order.
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first.localeAwareCompare(b.first) < 0; });
        for (const auto &[name, key] : rows)
            luFuncion->addItem(name, key);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
}

QToolButton *TFormPrestamos::suppressButtonOf(QComboBox *box) const
{
    return box == luFuncion ? BtnSupFiltroFuncion : BtnSupFiltroEstado;
}

// Returns the kind's key and not its position; -1 is the value Loans::filterText takes for no
// filter.
qint64 TFormPrestamos::kindFilter() const
{
    return luFuncion->currentIndex() >= 0 ? luFuncion->currentData().toLongLong() : -1;
}

int TFormPrestamos::stateFilter() const
{
    return cbEstado->currentIndex();
}

// Serves both choosing and clearing, with an index of -1 for the latter. The signals are blocked
// so that setting the box does not start a second filtering.
void TFormPrestamos::chooseFilter(QComboBox *box, int index)
{
    {
        const QSignalBlocker block(box);
        box->setCurrentIndex(index);
    }
    // Reads the index back from the box, which turns one out of range into -1.
    suppressButtonOf(box)->setEnabled(box->currentIndex() >= 0);
    Actualizar_Filtro();
}

void TFormPrestamos::Actualizar_Filtro()
{
    BusyCursor::Scope busy;
    DataSet *ds = dataSet();
    // The filter the window was opened with is in every combination, so clearing both boxes
    // returns to it and not to the whole table.
    const QString text = SqlText::allOf({m_baseFilter, Loans::filterText(kindFilter(), stateFilter(), today)});
    // Filtering can move the current row, so the hook is taken off meanwhile. The handler below
    // does not throw on, which lets the hook be put back after a failure too.
    const DataSet::Hook scroll = ds->afterScroll;
    ds->afterScroll = nullptr;
    try {
        ds->setFilterText(text);
        ds->setFiltered(!text.isEmpty());
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    ds->afterScroll = scroll;
    MostrarNumRegistros();
    updateReturnCommand();
    cxGrid->setFocus();
}

// Returns false only when the user declines the question; a box with no filter counts as done. The
// other box keeps its filter.
bool TFormPrestamos::suppressFilter(QComboBox *box)
{
    if (box->currentIndex() < 0)
        return true;
    // Counts the boxes in use, 1 or 2 at this point, the one being cleared included.
    const int active = (luFuncion->currentIndex() >= 0) + (cbEstado->currentIndex() >= 0);
    if (WindowRules::removingFiltersNeedsQuestion(recordCount(), active, false)
        && !Messages::Preguntar(QString(),
                                QStringLiteral("The database contains %1 records.\r\rIf all the global filters are cancelled, the performance "
                                               "of the program will be affected.\r\rDo you want to cancel all the global filters now?")
                                    .arg(recordCount()),
                                true))
        return false;
    chooseFilter(box, -1);
    return true;
}

void TFormPrestamos::updateReturnCommand()
{
    // The action is shared, so a window in the background must not change it for the active one.
    if (TFormComun::FuncionActiva != this)
        return;
    DataSet *ds = dataSet();
    // The row checks come before the field is read; a null return date is what makes the loan
    // still open. The user's rights must allow the return as well.
    const bool open = ds->isOpen() && ds->recordCount() > 0 && ds->recNo() >= 0 && ds->isNull(QStringLiteral("FechaDevolucion"));
    if (QAction *giveBack = TFormComun::instance()->action(QStringLiteral("AccDevolverPrestamo")))
        giveBack->setEnabled(open && (rights() & 8));
}

void TFormPrestamos::showEvent(QShowEvent *event)
{
    tFormMdi::showEvent(event);
    cxGrid->title = windowTitle();   // the report's title is the caption, with the object when there is one
    // Calls made while another window was active changed nothing, so the state is worked out again
    // when this one is shown.
    updateReturnCommand();
}

void TFormPrestamos::done(int result)
{
    // Noted before the base closes the window, while the boxes can still be read. This happens
    // whatever the option says; the option counts only when restoring.
    remembered = {true, kindFilter(), stateFilter()};
    tFormMdi::done(result);
}

bool TFormPrestamos::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == luFuncion || watched == cbEstado)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            QToolButton *suppress = suppressButtonOf(static_cast<QComboBox *>(watched));
            // The keys act through the button, so the question about large tables applies to them
            // as well. They are consumed even when there is no filter to clear.
            if (suppress->isEnabled())
                suppress->click();
            return true;
        }
    }
    return tFormMdi::eventFilter(watched, event);
}
