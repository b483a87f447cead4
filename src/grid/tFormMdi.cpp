/*
 * Runs one list window: a grid over the dataset of a function code, a record counter and, in modal
 * use, its own toolbar. The constructor builds the widgets; the first show claims the window as
 * TFormComun::FuncionActiva, restores toolbars, layout and sort, and then the window position.
 * From there the shared commands reach the active window through accionRegistro, buscar, localizar
 * and borrarDisponibles. done() saves the layout and hands activity back to the window that had it
 * before. The object name ties these steps together, being the key of the stored layouts, the
 * toolbars and the position group.
 */
#include "grid/tFormMdi.h"

#include "base/ProgramDir.h"
#include "datastore/Schema.h"
#include "base/tExcepcion.h"
#include "datastore/DataSetModel.h"
#include "datastore/TFormModuloDatos.h"
#include "ui/Aspecto.h"
#include "grid/GridLayouts.h"
#include "ui/Idioma.h"
#include "formats/OptionsRecord.h"
#include "grid/TFormComun.h"
#include "grid/TFormConfig.h"
#include "ui/WindowRules.h"
#include "ui/TFormProgreso.h"

#include <QLocale>
#include <QScreen>
#include "grid/TFormBuscarTexto.h"
#include "grid/TFormLocalizarRegistro.h"
#include "datastore/SqlText.h"
#include "grid/TcxGrid.h"
#include "base/Messages.h"

#include <QInputDialog>
#include <QTableView>

#include <QLabel>
#include <QSettings>
#include <QSplitter>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// The first two characters of the table name are dropped, so a table "AbCosas" gives "FormCosas".
// Stored layouts and positions are looked up by this name, and changing the rule would leave the
// existing ones unfound.
QString formName(int code)
{
    QString table = Schema::tableOfFunction(code);
    return QStringLiteral("Form") + table.mid(2);
}
}

QString tFormMdi::positionsFile()
{
    return ProgramDir::fileBesideProgram(QStringLiteral(".ini"));
}

tFormMdi::tFormMdi(int functionCode, bool modal, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : QDialog(parent), m_code(functionCode), m_modal(modal), m_data(data), m_options(options), m_dataSet(data->DataSet_Funcion(functionCode))
{
    setObjectName(formName(functionCode));
    // A modal window works on the dataset that data hands out for this code, which others may be
    // using. Its state is taken before the window opens or sorts it, and the destructor puts it
    // back.
    if (modal && m_dataSet)
        m_savedState = TableUtils::saveState(*m_dataSet);
    setWindowTitle(Schema::pluralName(functionCode));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(300, 200);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    cxLblTitulo = new QLabel(QLatin1Char(' ') + Schema::pluralName(functionCode), this);
    cxLblTitulo->setObjectName(QStringLiteral("cxLblTitulo"));
    QFont f = cxLblTitulo->font();
    f.setPointSize(11);
    cxLblTitulo->setFont(f);
    QPalette p = cxLblTitulo->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    cxLblTitulo->setPalette(p);
    cxLblTitulo->setVisible(options.flag(709));
    layout->addWidget(cxLblTitulo);
    // A failed open is reported and construction goes on; recordCount() then gives 0 for the
    // closed dataset, and the search commands stop at their "no records" message.
    try {
        if (m_dataSet && !m_dataSet->isOpen())
            m_dataSet->open();
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    cxGrid = new TcxGrid(m_dataSet, QStringLiteral("cxGridDBTableView1"), this);
    cxGrid->title = Schema::pluralName(functionCode);
    cxGrid->unofferedColumns = TextSearch::excludedFields(functionCode);
    cxGrid->unofferedColumns.removeAll(QStringLiteral("Id"));   // the record's number is a column users may want
    // The designed state is rebuilt first and the stored default is read over it. When that read
    // fails the user is told, and whatever the state then holds is still sorted and applied.
    cxGrid->restoreDefault = [this] {
        if (!Messages::Preguntar(QString(), QStringLiteral("Do you want to restore the default configuration of this table?"), true))
            return;
        QString error;
        cxGrid->rebuildState();
        if (!GridLayouts(*m_data->engine(), m_data->serverUserRecord(), objectName()).restoreDefault(cxGrid->state(), &error))
            Messages::Avisar(QString(), QStringLiteral("An error has occurred while restoring the default configuration for this "
                                                       "table:\r\r%1").arg(error), Messages::Warning);
        applySort();
        cxGrid->applyState();
    };
    cxGrid->saveNamed = [this] {
        TFormEditarConfig editor(2, *m_data->engine(), m_data->serverUserRecord(), objectName(), cxGrid->state().name, this);
        if (editor.exec() != QDialog::Accepted)
            return;
        // Column moves and widths live in the view until they are captured, so this has to come
        // after the dialog is accepted and before the state is written.
        cxGrid->captureState();
        GridLayouts(*m_data->engine(), m_data->serverUserRecord(), objectName()).saveNamed(cxGrid->state(), editor.name().trimmed(), editor.notes());
    };
    cxGrid->restoreNamed = [this] {
        TFormConfig list(*m_data->engine(), m_data->serverUserRecord(), objectName(), cxGrid->state().name, Schema::pluralName(m_code), this);
        if (list.exec() != QDialog::Accepted)
            return;
        // The id is read from the dialog, and the state is filled from that configuration before
        // applySort() takes its clause from it.
        const qint64 id = list.chosenId();
        GridLayouts layouts(*m_data->engine(), m_data->serverUserRecord(), objectName());
        QString error;
        if (!layouts.restoreNamed(cxGrid->state(), id, &error)) {
            Messages::Avisar(QString(), QStringLiteral("An error has occurred while restoring a configuration for the following table "
                                                       "(its default configuration will be restored instead):\r\r%1").arg(error),
                             Messages::Warning);
            // A failed restore may have left the state half filled, so it is rebuilt before the
            // default is read. That second read gets no error text, because the user has already
            // been told.
            cxGrid->rebuildState();
            layouts.restoreDefault(cxGrid->state(), nullptr);
        }
        applySort();
        cxGrid->applyState();
    };
    layout->addWidget(cxGrid, 1);
    if (modal) {
        // A window of its own carries the shared record commands; a page uses the main window's.
        tbPpal = new QToolBar(this);
        tbPpal->setObjectName(QStringLiteral("tbPpal"));
        tbPpal->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        layout->insertWidget(layout->indexOf(cxGrid), tbPpal);
        // A null entry stands for a separator. A name that TFormComun has no action for is skipped
        // without a message.
        const char *const shared[] = {"AccCrear", "AccEditar", "AccCopiar", "AccEliminar", nullptr, "AccInformes", nullptr,
                                      "AccBuscar", "AccRepBuscar", "AccLocalizar", nullptr, "AccCerrarFuncion"};
        for (const char *name : shared) {
            if (!name) {
                tbPpal->addSeparator();
                continue;
            }
            if (QAction *a = TFormComun::instance()->action(QString::fromLatin1(name))) {
                tbPpal->addAction(a);
                // The action is added to the window as well as to the toolbar. Its shortcut
                // therefore keeps working here when the user hides the command, since
                // showCommand() takes it off the bar only.
                addAction(a);
            }
        }
    }
    const GridExport::ReportTexts texts = GridExport::reportTextsOf(options);
    cxGrid->reportTexts.header = texts.header;
    cxGrid->reportTexts.footer = texts.footer;
    // The edit action is shared, and its enabled state describes the active window. Both tests are
    // needed, or a double click here could act on another window's permission to edit.
    connect(cxGrid->view(), &QAbstractItemView::doubleClicked, this, [this] {
        QAction *editar = TFormComun::instance()->action(QStringLiteral("AccEditar"));
        if (TFormComun::FuncionActiva == this && editar && editar->isEnabled())
            accionRegistro(1);
    });
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName(QStringLiteral("PanelNumReg"));
    PanelNumReg->setAutoFillBackground(true);
    QPalette np = PanelNumReg->palette();
    np.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE3));
    PanelNumReg->setPalette(np);
    layout->addWidget(PanelNumReg);
    // A reset of the dataset, for instance after a new sort or filter reads it again, refreshes
    // both the counter and the shared commands.
    connect(m_dataSet, &DataSet::dataReset, this, &tFormMdi::MostrarNumRegistros);
    resize(760, 480);
}

// Activity is handed back here for a window destroyed without passing through done(). The dataset
// of a modal window is restored only now, so a caller can still read the current record after
// exec() returns, as long as the dialog object lives.
tFormMdi::~tFormMdi()
{
    if (TFormComun::FuncionActiva == this)
        TFormComun::instance()->setFuncionActiva(m_previousActive);
    if (m_modal && m_dataSet)
        TableUtils::restoreState(*m_dataSet, m_savedState);
}

int tFormMdi::recordCount() const
{
    return (m_dataSet && m_dataSet->isOpen()) ? m_dataSet->recordCount() : 0;
}

// Without a server there are no users to tell apart, and all rights are given. With one, the
// result is the user's whole mask or 0, never a part of it.
int tFormMdi::rights() const
{
    if (!m_data->isServer())
        return Derechos::Todos;
    // Bit 0x80 of the function code is ignored when choosing the rule: code 0x81 is judged as 1
    // and keeps the user's mask, while 0x83 is judged as 3 and needs BdsAux.
    const int mask = m_data->derechosUsuario(m_data->serverUser());
    // Documents and the register go by the user's rights; every other table only with the auxiliary-tables right.
    const int code = m_code & ~0x80;
    return (code == 1 || code == 2 || (mask & Derechos::BdsAux)) ? mask : 0;
}

// Only a count of 1 takes the singular; 0 uses the plural text. With 12345 the number is written
// "12,345" in English and "12.345" in Spanish. The locale follows the program's language, not the
// system's.
QString tFormMdi::textoNumRegistros(int count)
{
    // The number as the language writes it, with its thousands separator, and the noun in its number.
    const bool english = Idioma::active();
    const QLocale locale(english ? QLocale::English : QLocale::Spanish);
    const QString number = locale.toString(count);
    if (count == 1)
        return Idioma::text(QStringLiteral("NumRegistro"), QStringLiteral("%1 registro")).arg(number);
    return Idioma::text(QStringLiteral("NumRegistros"), QStringLiteral("%1 registros")).arg(number);
}

void tFormMdi::MostrarNumRegistros()
{
    const int n = recordCount();
    PanelNumReg->setText(QLatin1Char(' ') + textoNumRegistros(n));
    ActualizarAcciones(n);
}

// A negative count means "ask the dataset". Callers that already know the number pass it to save a
// second count. A window that is not active changes nothing, because the commands then show
// another window's state.
void tFormMdi::ActualizarAcciones(int records)
{
    if (TFormComun::FuncionActiva == this)
        TFormComun::instance()->updateActions(records < 0 ? recordCount() : records);
}

// Action 4 is the report and is handled by the grid. Other numbers go to openEditor, which the
// owner of the window sets; while it is unset they do nothing.
void tFormMdi::accionRegistro(int action)
{
    if (action == 4) {
        cxGrid->report();
        return;
    }
    if (openEditor)
        openEditor(action);
}

// The request is kept in m_search even when nothing is found, so a repeat can use it and the
// dialog can be prepared with it.
bool tFormMdi::runSearch(const SearchRequest &request)
{
    m_search = request;
    // The scroll hook is taken off while rows are tested, so work tied to the current record does
    // not run for rows merely passed over. It is back before moveTo() goes to the row found.
    const DataSet::Hook scroll = m_dataSet->afterScroll;
    m_dataSet->afterScroll = nullptr;
    const int row = TextSearch::findRow(*m_dataSet, request, m_dataSet->recNo(), TextSearch::excludedFields(m_code));
    m_dataSet->afterScroll = scroll;
    if (row >= 0) {
        m_dataSet->moveTo(row);
        cxGrid->selectRow(row);
    } else {
        // An empty field name means that all fields were searched, so the message gets no field
        // label.
        const Field *f = request.field.isEmpty() ? nullptr : m_dataSet->field(request.field);
        Messages::Avisar(QString(), TextSearch::notFoundText(request, f ? f->label() : QString()), Messages::Warning);
    }
    // Run on a miss too, so that whatever follows the current record is brought up to date after
    // the walk.
    m_dataSet->runAfterScroll();
    ActualizarAcciones(-1);
    return row >= 0;
}

void tFormMdi::buscar(bool repeat)
{
    if (recordCount() == 0) {
        Messages::Avisar(QString(), QStringLiteral("The database has not available records"), Messages::Warning);
        return;
    }
    TFormBuscarTexto *dialog = TFormBuscarTexto::instance();
    // Prepared for a repeat as well, because remember() below is called on the dialog whether or
    // not it was shown.
    dialog->prepare(*m_dataSet, Schema::pluralName(m_code), TextSearch::excludedFields(m_code), m_search);
    SearchRequest request;
    // A repeat with no earlier text has nothing to look for and falls through to the dialog, like
    // a first search.
    if (repeat && !m_search.text.isEmpty()) {
        // A repeat goes at once from the row after the current one.
        request = m_search;
    } else {
        // The condition is true when the search was given up. A runner, when set, takes the place
        // of exec() and returns true for accepted.
        if (searchDialogRunner ? !searchDialogRunner(*dialog) : dialog->exec() != QDialog::Accepted)
            return;
        request = dialog->request();
        if (request.text.isEmpty())
            return;
    }
    // Set after the request is chosen, because a copy of m_search still carries the flag of the
    // search before.
    request.repeat = repeat;
    dialog->remember(request.text);
    runSearch(request);
}

// Shared by all list windows, being static; while it is empty the dialog is run with exec().
std::function<bool(TFormBuscarTexto &)> tFormMdi::searchDialogRunner;

void tFormMdi::localizar()
{
    if (recordCount() == 0) {
        Messages::Avisar(QString(), QStringLiteral("The database has not available records"), Messages::Warning);
        return;
    }
    const QString field = TFormModuloDatos::Campo_Nombre_Funcion(m_code);
    const Field *f = m_dataSet->field(field);
    // The dialog runs its own query, so it is given the limits of this list: the dataset's filter
    // if active, the grid's column filter and, for a Query, the WHERE condition of its SQL.
    // Leaving one out would offer records that the list does not hold.
    QString condition = m_dataSet->isFiltered() ? m_dataSet->filterText() : QString();
    condition = SqlText::joinConditions(m_dataSet->gridFilter(), condition);
    if (auto *q = qobject_cast<Query *>(m_dataSet))
        condition = SqlText::joinConditions(SqlText::whereCondition(q->sql), condition);
    TFormLocalizarRegistro dialog(*m_data->engine(), Schema::pluralName(m_code), m_dataSet->updateTable(), field,
                                  f ? f->label() : field, condition, this);
    // An id of 0 or less counts as no choice, even when the dialog was accepted.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedId() <= 0)
        return;
    // The move is made with the hook off and the controls disabled, so the widgets do not follow
    // it. The grid is then set to the resulting row and the hook is run once.
    const DataSet::Hook scroll = m_dataSet->afterScroll;
    m_dataSet->afterScroll = nullptr;
    m_dataSet->disableControls();
    m_dataSet->locate(m_dataSet->keyField(), dialog.selectedId());
    m_dataSet->enableControls();
    m_dataSet->afterScroll = scroll;
    cxGrid->selectRow(m_dataSet->recNo());
    m_dataSet->runAfterScroll();
}

void tFormMdi::borrarDisponibles()
{
    // Counted before the deletion, since the progress caption still needs the original number
    // while rows are disappearing.
    const int rows = recordCount();
    bool shown = false;
    // The progress window opens once the questions are answered, with the first step of the work.
    const auto progress = [this, rows, &shown](int position, int maximum) {
        // Opening is tried on each call until it succeeds, and shown records whether there is a
        // window to close afterwards. The lambda changes this local by reference, so it must not
        // be kept beyond this call.
        if (!shown)
            shown = TFormProgreso::open(this, Idioma::text(QStringLiteral("BorrandoDisponibles"), QStringLiteral("Borrando los registros disponibles")),
                                        Idioma::text(QStringLiteral("BorradoDeRegistros"), QStringLiteral("Borrado de %1 registros"))
                                            .arg(QLocale().toString(rows)),
                                        nullptr, {}, maximum);
        // A call at position 0 only shows the text; each later call advances by one. Positions 0,
        // 1, 2 thus move the bar by 0, 1 and 1.
        TFormProgreso::step(Idioma::text(QStringLiteral("BorrandoDisponiblesPaso"), QStringLiteral("Borrando los registros disponibles...")),
                            position > 0 ? 1 : 0);
    };
    const bool deleted = m_data->Borrar_Registros_Disponibles(m_code, rows, m_dataSet->gridFilter(), progress);
    if (shown)
        TFormProgreso::closeProgress();
    if (deleted)
        ActualizarAcciones(0);
}

// The setup runs at the first show only. Later shows, such as after hiding the window, must not
// repeat it, or they would overwrite the user's current layout and the remembered previous window.
void tFormMdi::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    Idioma::traducir(this);
    Aspecto::AplicarAspecto(this, m_options);
    // Read before this window takes its place; in the other order the window would remember itself
    // and activity could not be handed back.
    m_previousActive = TFormComun::FuncionActiva;
    TFormComun::instance()->setFuncionActiva(this);
    if (isWindow() && screen())
        resize(WindowRules::fitToScreen(size(), screen()->availableGeometry().size()));
    restoreToolbars();
    try {
        GridLayouts layouts(*m_data->engine(), m_data->serverUserRecord(), objectName());
        // The default order goes in before the stored layout is read, so a sort restored from that
        // layout comes after it.
        cxGrid->state().applyDefaultSort(TFormModuloDatos::Orden_Defecto_Funcion(m_code));
        layouts.restoreAtFirstShow(cxGrid->state(), m_options.flag(696));
        // The list opens at the first row of the order it is shown in.
        if (m_dataSet)
            m_dataSet->keepCurrentRow = false;
        // The guard turns the flag back on when the block ends, also when applySort() throws.
        // Otherwise later sorts would keep jumping to the first row.
        const auto keepAgain = qScopeGuard([this] {
            if (m_dataSet)
                m_dataSet->keepCurrentRow = true;
        });
        applySort();
        cxGrid->applyState();
    } catch (const std::exception &e) {
        // A layout that cannot be restored is logged without a message, and the window still
        // opens.
        logSilently(QStringLiteral("Restoring the layout of ") + objectName(), e);
    }
    MostrarNumRegistros();
    // Done last, so a stored position replaces the size fitted to the screen above. A page inside
    // another window has no position of its own and is skipped.
    if (m_options.flag(695) && isWindow()) {
        QSettings ini(positionsFile(), QSettings::IniFormat);
        ini.beginGroup(objectName());
        const QRect r(ini.value(QStringLiteral("Left")).toInt(), ini.value(QStringLiteral("Top")).toInt(),
                      ini.value(QStringLiteral("Width")).toInt(), ini.value(QStringLiteral("Height")).toInt());
        // Missing keys read as 0, so a window with nothing stored keeps its present geometry.
        if (r.left() && r.top() && r.width() && r.height())
            setGeometry(r);
        if (ini.value(QStringLiteral("Maximized")).toBool())
            setWindowState(Qt::WindowMaximized);
    }
}

// The clause comes from the grid's state, which must be filled first. sortInDatabase lets the
// window rebuild its query with the clause; without it the dataset takes the clause as an override
// of its order.
void tFormMdi::applySort()
{
    const QString clause = cxGrid->state().sortClause();
    if (cxGrid->sortInDatabase)
        cxGrid->sortInDatabase(clause);
    else
        m_dataSet->setOrderOverride(clause);
}

// The grid's place is read before the splitter takes the grid out of the layout; afterwards
// indexOf() would no longer find it. The cast relies on the QVBoxLayout made in the constructor.
// The splitter becomes the panel's parent and so owns it, and extra height goes to the grid.
void tFormMdi::setInfoPanel(QWidget *panel)
{
    auto *box = static_cast<QVBoxLayout *>(layout());
    const int at = box->indexOf(cxGrid);
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    box->insertWidget(at, Splitter, 1);
    Splitter->addWidget(cxGrid);
    Splitter->addWidget(panel);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
}

void tFormMdi::restoreToolbars()
{
    // Each toolbar: a right click lists its commands, and the ones the user hid stay hidden.
    for (QToolBar *bar : findChildren<QToolBar *>()) {
        // An unnamed bar has no key to store its hidden commands under. The property marks bars
        // already set up, so a second call does not connect the menu twice, and saveLayout() uses
        // it to choose the bars it writes.
        if (bar->objectName().isEmpty() || bar->property("vekToolbar").toBool())
            continue;
        bar->setProperty("vekToolbar", true);
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, bar, [bar](const QPoint &p) {
            QMenu menu(bar);
            for (QAction *a : designedCommands(bar)) {
                if (a->isSeparator() || a->text().isEmpty())
                    continue;
                QAction *item = menu.addAction(QString(a->text()).remove(QLatin1Char('&')));
                item->setCheckable(true);
                // The check mark is set before the signal is connected, so building the menu does
                // not itself show or hide a command.
                item->setChecked(bar->actions().contains(a));
                connect(item, &QAction::toggled, bar, [bar, a](bool on) { showCommand(bar, a, on); });
            }
            menu.exec(bar->mapToGlobal(p));
        });
        // Caught for each bar: a failed read leaves that bar with its full set of commands and the
        // loop goes on to the next.
        try {
            const QStringList hidden = GridLayouts(*m_data->engine(), m_data->serverUserRecord(), objectName()).hiddenOfToolbar(bar->objectName());
            for (QAction *a : designedCommands(bar))
                if (hidden.contains(a->objectName()))
                    showCommand(bar, a, false);
        } catch (const std::exception &) {
        }
    }
}

// The order is recorded from the bar at the first call and reused from then on, so that call must
// come before any command is hidden. A command added to the bar later is not in the list.
QList<QAction *> tFormMdi::designedCommands(QToolBar *bar)
{
    QObjectList order = bar->property("vekOrder").value<QObjectList>();
    if (order.isEmpty()) {
        for (QAction *a : bar->actions())
            order << a;
        bar->setProperty("vekOrder", QVariant::fromValue(order));
    }
    QList<QAction *> out;
    for (QObject *o : order)
        if (auto *a = qobject_cast<QAction *>(o))
            out << a;
    return out;
}

void tFormMdi::showCommand(QToolBar *bar, QAction *command, bool shown)
{
    // The commands are shared by every window: a hidden one leaves this toolbar, and comes back in its place.
    const QList<QAction *> order = designedCommands(bar);
    // The choice is written as a property even if the bar does not change, because
    // hiddenCommands() reads these properties and not the bar's contents.
    bar->setProperty(qPrintable(QStringLiteral("hidden_") + command->objectName()), !shown);
    const bool present = bar->actions().contains(command);
    if (!shown && present) {
        bar->removeAction(command);
    } else if (shown && !present) {
        // The command goes before the nearest later one still on the bar. With A, B, C, D designed
        // and B and C hidden, showing B skips C and inserts before D, giving A, B, D. When none
        // follows, before stays null and insertAction() appends.
        QAction *before = nullptr;
        for (qsizetype i = order.indexOf(command) + 1; i < order.size() && !before; ++i)
            if (bar->actions().contains(order.at(i)))
                before = order.at(i);
        bar->insertAction(before, command);
    }
}

QStringList tFormMdi::hiddenCommands(QToolBar *bar)
{
    QStringList hidden;
    // Commands without an object name are left out, since the name is what gets stored and matched
    // at the next start.
    for (QAction *a : designedCommands(bar))
        if (!a->objectName().isEmpty() && bar->property(qPrintable(QStringLiteral("hidden_") + a->objectName())).toBool())
            hidden << a->objectName();
    return hidden;
}

void tFormMdi::saveLayout()
{
    try {
        cxGrid->captureState();
        GridLayouts layouts(*m_data->engine(), m_data->serverUserRecord(), objectName());
        layouts.saveLast(cxGrid->state());
        for (QToolBar *bar : findChildren<QToolBar *>())
            if (bar->property("vekToolbar").toBool())
                layouts.saveToolbar(bar->objectName(), bar->windowTitle(), hiddenCommands(bar));
    } catch (const std::exception &) {
        // Keeping a layout never stops a window from closing.
    }
    if (m_options.flag(695) && isWindow()) {
        QSettings ini(positionsFile(), QSettings::IniFormat);
        ini.beginGroup(objectName());
        // The geometry is written only in the normal state. A maximized window keeps its last
        // normal size in the file, so it can open maximized and still return to that size.
        if (windowState() == Qt::WindowNoState) {
            ini.setValue(QStringLiteral("Left"), geometry().left());
            ini.setValue(QStringLiteral("Top"), geometry().top());
            ini.setValue(QStringLiteral("Width"), geometry().width());
            ini.setValue(QStringLiteral("Height"), geometry().height());
        }
        ini.setValue(QStringLiteral("Maximized"), isMaximized());
    }
}

// With the plain widget flag and a parent, isWindow() turns false, which switches off the position
// handling. Changing the flags hides a widget in Qt, so the page has to be shown afterwards.
void tFormMdi::embed()
{
    m_embedded = true;
    setWindowFlags(Qt::Widget);
}

// Escape calls reject() in a dialog; in an embedded page that would hide the page and leave an
// empty place, so it is ignored there.
void tFormMdi::reject()
{
    if (!m_embedded)
        QDialog::reject();
}

// The layout is saved while the window still has its state on screen, and activity is handed back
// before QDialog::done() hides it and ends exec().
void tFormMdi::done(int result)
{
    saveLayout();
    if (TFormComun::FuncionActiva == this)
        TFormComun::instance()->setFuncionActiva(m_previousActive);
    QDialog::done(result);
}
