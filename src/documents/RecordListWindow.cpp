/*
 * Builds and runs a window that lists records in a grid, with a toolbar, global filter boxes and
 * an information panel about the current row. A choice in a filter box goes through chooseFilter
 * to Actualizar_Filtro, which hands the new filter text to the data module and has the list's
 * query rebuilt. A move to another row goes through afterScroll to refreshPanel, which fills the
 * panel page on view. The constructor makes the common parts; placeRecordCommands has to run
 * before finishBuilding, and the remembered filters and the scroll hook wait for the first
 * showEvent. While m_rebuilding is set, filter changes collect without touching the query.
 */
#include "documents/RecordListWindow.h"

#include "base/Messages.h"
#include "base/tExcepcion.h"
#include "datastore/DataSetModel.h"
#include "datastore/Schema.h"
#include "datastore/SpreadsheetStore.h"
#include "documents/DocumentFilters.h"
#include "documents/DocumentImage.h"
#include "editors/SheetView.h"
#include "formats/XlsReader.h"
#include "editors/TFormEditarHojaCalc.h"
#include "formats/OptionsRecord.h"
#include "richtext/RtfDocument.h"
#include "grid/FilterBox.h"
#include "grid/InfoPanel.h"
#include "grid/TFormComun.h"
#include "grid/TcxGrid.h"
#include "ui/DataControls.h"
#include "ui/Utilidades.h"
#include "ui/WindowRules.h"
#include "ui/Icons.h"
#include "ui/Idioma.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Makes the widgets and takes over the data module's gridViewOf hook for the list's query. The
// query's afterScroll is left alone here, so nothing fills the panel until showEvent connects it.
RecordListWindow::RecordListWindow(int functionCode, const QString &settingsPrefix, TFormModuloDatos *data, OptionsRecord &options,
                                   QWidget *parent)
    : tFormMdi(functionCode, false, data, options, parent), today(QDate::currentDate()), m_prefix(settingsPrefix)
{
    embed();
    // The cast is unchecked: the layout in place by now has to be a vertical box that already
    // holds cxGrid. The toolbar and the filter panel find their positions from the grid's index in
    // it.
    auto *box = static_cast<QVBoxLayout *>(layout());

    tbLista = new QToolBar(this);
    tbLista->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Taking the grid's own index pushes the grid down one place. With the filter panel inserted
    // after the toolbar below, the order from the top is toolbar, filters, grid.
    box->insertWidget(box->indexOf(cxGrid), tbLista);
    AccAbrirDoc = makeAction("AccAbrirDoc", QStringLiteral("Abrir documento en disco"), "Alt+Return", QStyle::SP_FileLinkIcon);
    AccInformes = makeAction("AccInformes", QStringLiteral("&Informes"), "Ctrl+P", QStyle::SP_FileDialogListView);
    AccSupFiltrosCategorias = makeAction("AccSupFiltrosCategorias", QStringLiteral("Suprimir filtros globales"), "", QStyle::SP_DialogResetButton);
    AccVerBarraFiltros = makeAction("AccVerBarraFiltros", QStringLiteral("Hide filters panel"), "", QStyle::SP_ToolBarVerticalExtensionButton);
    AccVerBarraFiltros->setCheckable(true);
    // A file that is not there, or that no program opens, is told with its name.
    connect(AccAbrirDoc, &QAction::triggered, this, [this] {
        const QString path = attachedPath();
        if (!path.trimmed().isEmpty())
            Utilidades::abrirDocumento(path);
    });
    connect(AccInformes, &QAction::triggered, this, [this] { cxGrid->report(); });
    connect(AccSupFiltrosCategorias, &QAction::triggered, this, &RecordListWindow::suppressAll);
    connect(AccVerBarraFiltros, &QAction::toggled, this, &RecordListWindow::showFilterBar);

    PanelFiltros = new QWidget(this);
    PanelFiltros->setObjectName(QStringLiteral("PanelFiltros"));
    // The filters take two tight rows: the room is the grid's.
    auto *rows = new QVBoxLayout(PanelFiltros);
    rows->setContentsMargins(2, 1, 2, 1);
    rows->setSpacing(1);
    box->insertWidget(box->indexOf(tbLista) + 1, PanelFiltros);

    // The sort is done by the statement, which joins the looked-up names it sorts by.
    cxGrid->sortInDatabase = [this](const QString &clause) {
        // Stored before the rebuild, because the gridViewOf hook below reads sortText to give the
        // statement its order and its joins.
        sortText = clause;
        dataModule()->Callback_Construir_Query(listQuery());
    };
    // The data module has a single hook for the grid view, so the earlier one is kept: it still
    // answers for queries other than this list's, and the destructor puts it back.
    m_previousGridView = data->gridViewOf;
    data->gridViewOf = [this](Query &q, TFormModuloDatos::GridView &view) {
        if (&q != listQuery())
            return m_previousGridView ? m_previousGridView(q, view) : false;
        view.gridMode = true;
        // The card level sorts by its own clause. firstLine gets the same clause as the sort,
        // since a name sorted by without its join would be unknown to the statement.
        view.sortClause = cxGrid->levelKind() == TcxGrid::LevelCards ? cardSort() : sortText;
        view.firstLine = firstLine(view.sortClause);
        return true;
    };

    // Information panel.
    PanelInfo = new InfoPanel(this);
    MenuVentana = new QMenu(this);
    MenuVentana->setObjectName(QStringLiteral("MenuVentana"));
    // The order of these pages matters beyond the menu: rememberSettings stores the current page
    // as an index, so inserting or moving a page makes a stored index open a different one.
    tsTodos = PanelInfo->addPage(QStringLiteral("tsTodos"), QStringLiteral("Información completa"));
    tsInfo = PanelInfo->addPage(QStringLiteral("tsInfo"), QStringLiteral("Información"));
    tsNotas = PanelInfo->addPage(QStringLiteral("tsNotas"), QStringLiteral("N&otas"));
    tsDocRtf = PanelInfo->addPage(QStringLiteral("tsDocRtf"), QStringLiteral("Documento de texto"));
    tsHojaCalc = PanelInfo->addPage(QStringLiteral("tsHojaCalc"), QStringLiteral("Hoja de cálculo"));
    tsImagen = PanelInfo->addPage(QStringLiteral("tsImagen"), QStringLiteral("Imagen"));
    PanelInfo->addMenuSeparator();
    tsNinguna = PanelInfo->addPage(QStringLiteral("tsNinguna"), QStringLiteral("&Ninguna"));
    const QColor infoColour = options.value(QStringLiteral("edColorControlesInfo")).value<QColor>();
    cxVerticalGrid = InfoPanel::recordTree(tsTodos, 300, infoColour);
    auto *infoBox = new QHBoxLayout(tsInfo);
    InfoResumen = new QLabel(tsInfo);
    InfoResumen->setObjectName(QStringLiteral("InfoResumen"));
    InfoResumen->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    InfoResumen->setTextInteractionFlags(Qt::TextSelectableByMouse);
    InfoImagen = new QLabel(tsInfo);
    InfoImagen->setObjectName(QStringLiteral("InfoImagen"));
    InfoImagen->setFixedWidth(160);
    InfoImagen->setAlignment(Qt::AlignCenter);
    auto *summaryScroll = new QScrollArea(tsInfo);
    summaryScroll->setWidgetResizable(true);
    summaryScroll->setFrameShape(QFrame::NoFrame);
    summaryScroll->setWidget(InfoResumen);
    infoBox->addWidget(summaryScroll, 1);
    infoBox->addWidget(InfoImagen);
    InfoNotas = new QPlainTextEdit(tsNotas);
    InfoNotas->setObjectName(QStringLiteral("InfoNotas"));
    InfoNotas->setReadOnly(true);
    (new QVBoxLayout(tsNotas))->addWidget(InfoNotas);
    InfoDocRtf = new QTextEdit(tsDocRtf);
    InfoDocRtf->setObjectName(QStringLiteral("InfoDocRtf"));
    InfoDocRtf->setReadOnly(true);
    (new QVBoxLayout(tsDocRtf))->addWidget(InfoDocRtf);
    HojaCalc = new SheetView(tsHojaCalc);
    (new QVBoxLayout(tsHojaCalc))->addWidget(HojaCalc);
    // Each start() of a running timer begins the 350 ms again. With rows reached at 0, 200 and 400
    // ms, the sheet is read once, at 750 ms, for the last row.
    TimerHojaCalc = new QTimer(this);
    TimerHojaCalc->setSingleShot(true);
    TimerHojaCalc->setInterval(350);
    connect(TimerHojaCalc, &QTimer::timeout, this, &RecordListWindow::loadSheet);
    ImagenGrande = new QLabel(tsImagen);
    ImagenGrande->setObjectName(QStringLiteral("ImagenGrande"));
    ImagenGrande->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(tsImagen))->addWidget(ImagenGrande);
    for (QWidget *w : {static_cast<QWidget *>(InfoNotas), static_cast<QWidget *>(InfoDocRtf)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, infoColour);
        w->setPalette(p);
    }
    // refreshPanel fills just the page on view, so a page turned to later is stale or blank until
    // this signal has it filled.
    connect(PanelInfo, &InfoPanel::pageChanged, this, &RecordListWindow::refreshPanel);
}

// Settings are saved first, while the boxes and the panel still exist. Both hooks capture this
// window, so they are taken off before the query is closed and the window goes. An exception from
// close() is swallowed because one leaving a destructor would end the program.
RecordListWindow::~RecordListWindow()
{
    rememberSettings();
    Query *list = listQuery();
    list->afterScroll = nullptr;
    dataModule()->gridViewOf = m_previousGridView;
    try {
        list->close();
    } catch (const std::exception &) {
    }
}

// Gives null when the window's dataset is not a Query. The callers use the result without a test,
// so a window built on this class has to supply a Query.
Query *RecordListWindow::listQuery() const
{
    return qobject_cast<Query *>(dataSet());
}

// Adding the action to the window as well makes its shortcut work without a toolbar button or menu
// entry. A shortcut text with no characters leaves the action without a key; a null pointer is not
// accepted, as the first character is read.
QAction *RecordListWindow::makeAction(const char *name, const QString &caption, const char *shortcut, QStyle::StandardPixmap icon)
{
    auto *a = new QAction(Icons::standard(icon), caption, this);
    a->setObjectName(QString::fromLatin1(name));
    if (*shortcut)
        a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    addAction(a);
    return a;
}

// Fills the toolbar and makes the edit action answer both a double click and the shared edit
// command. Call it before finishBuilding, which looks up AccInformes in the toolbar to place the
// loan button in front of it.
void RecordListWindow::placeRecordCommands(const QList<QAction *> &commands, QAction *edit, QAction *remove)
{
    // Enter and Delete act on the record only from the grid, not from a filter box.
    for (QAction *a : {edit, remove}) {
        // An action added to both the window and the grid's view would still react to its key with
        // the focus elsewhere in the window, so it leaves the window before the view gets it.
        removeAction(a);
        cxGrid->view()->addAction(a);
        a->setShortcutContext(Qt::WidgetShortcut);
    }
    for (QAction *a : commands)
        tbLista->addAction(a);
    tbLista->addSeparator();
    tbLista->addAction(AccInformes);
    for (const char *name : {"AccBuscar", "AccLocalizar"})
        tbLista->addAction(TFormComun::instance()->action(QString::fromLatin1(name)));
    tbLista->addSeparator();
    tbLista->addAction(AccSupFiltrosCategorias);
    tbLista->addAction(AccVerBarraFiltros);
    // Of the shared record commands this list answers the edit command; its own commands do the rest.
    openEditor = [edit](int action) {
        if (action == 1 && edit->isEnabled())
            edit->trigger();
    };
    connect(cxGrid, &TcxGrid::rowDoubleClicked, this, [edit] {
        if (edit->isEnabled())
            edit->trigger();
    });
}

// Each pair ties an action of this window to the shared action of that name: it takes over the
// enabled state now and again whenever the shared one changes. On those changes the view action
// goes by whether the list has rows instead, so viewing can stay possible when the shared command
// is off.
void RecordListWindow::followShared(const QList<std::pair<QAction *, const char *>> &followers, QAction *view)
{
    for (const auto &[mine, name] : followers) {
        QAction *shared = TFormComun::instance()->action(QString::fromLatin1(name));
        mine->setEnabled(shared->isEnabled());
        // The follower is the context object of the connection, so the connection ends with it and
        // a later change of the shared action does not reach a deleted one.
        connect(shared, &QAction::changed, mine, [mine, shared, view, this] {
            mine->setEnabled(mine == view ? recordCount() > 0 : shared->isEnabled());
        });
    }
}

// Wraps the running of an editor: adding is allowed on an empty list, anything else needs at least
// one record. The editor's exceptions are reported here and do not reach the caller.
void RecordListWindow::runRecordEditor(bool adding, const std::function<void()> &run)
{
    if (!adding && recordCount() == 0) {
        Messages::Avisar(QString(), QStringLiteral("The database has not available records"), Messages::Warning);
        return;
    }
    try {
        run();
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    // Reached after a failure too, since the record may have changed before the error. The grid
    // row, the count and the panel are brought up to date before the focus returns to the grid.
    cxGrid->showCurrentRow();
    MostrarNumRegistros();
    afterScroll();
    cxGrid->view()->setFocus();
}

QWidget *RecordListWindow::filterRow()
{
    auto *row = new QWidget(PanelFiltros);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    PanelFiltros->layout()->addWidget(row);
    return row;
}

// Adds a box with its suppress button to a filter row and enters both in the window's lists.
// suppressAll and eventFilter work from m_boxes, so a box made in another way would be left out of
// them.
QComboBox *RecordListWindow::filterBox(QWidget *bar, const QString &name, const QString &caption, QToolButton *&suppress,
                                       const QString &suppressName)
{
    QComboBox *box = FilterBox::add(
        bar, this, name, caption, suppress, suppressName, QStringLiteral("Suppress the filter"),
        [this](QComboBox *b, int index) { chooseFilter(b, index); }, [this](QComboBox *b) { suppressFilter(b); });
    m_boxes << box;
    m_suppress.insert(box, suppress);
    {
        // Blocked so that setting the box to no choice does not count as the user choosing a
        // filter while the window is still being built.
        const QSignalBlocker block(box);
        box->setCurrentIndex(-1);
    }
    return box;
}

// Fills a box with the names of a lookup dataset and keeps each row's Id as the item's data, so a
// choice can be found again after the order changes. The dataset needs the fields sNombre and Id,
// is opened if closed and is left open. The box has to be a PopupComboBox, as the cast below is
// unchecked.
void RecordListWindow::fillLookupBox(QComboBox *box, DataSet *list)
{
    const QSignalBlocker block(box);
    box->clear();
    try {
        if (!list->isOpen())
            list->open();
        // Rows are gathered first and added to the box after the whole read. An error midway
        // leaves the box empty, not half filled, and the next opening of the list tries again.
        QList<QPair<QString, QVariant>> rows;
        for (int r = 0; r < list->recordCount(); ++r)
            rows.append({list->valueAt(r, QStringLiteral("sNombre")).toString(), list->valueAt(r, QStringLiteral("Id"))});
        // Names are compared by the rules of the user's language, so accented letters fall where a
        // reader expects them. Entries with equal names keep the dataset's order.
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first.localeAwareCompare(b.first) < 0; });
        for (const auto &[name, key] : rows)
            box->addItem(name, key);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    // The list is read again each time it opens: entries added meanwhile show.
    auto *popup = static_cast<PopupComboBox *>(box);
    // Set once only. The hook calls this method itself, and assigning it anew then would destroy
    // the function object while it is running.
    if (!popup->beforePopup)
        popup->beforePopup = [this, box, list] {
            // The key has to be taken before the refill, which clears the box and with it the
            // current item.
            const QVariant key = box->currentData();
            fillLookupBox(box, list);
            // The blocker inside fillLookupBox ended when that call returned, so a second one is
            // needed to restore the choice without applying the filter again.
            const QSignalBlocker block(box);
            box->setCurrentIndex(key.isValid() ? box->findData(key) : -1);
        };
    // Adding the first item to an empty combo box makes it the current one, which would look like
    // a chosen filter. This undoes it while the signals are still blocked.
    box->setCurrentIndex(-1);
}

// Completes the window's menu, the loan and spreadsheet commands and the filter bar. A null entry
// in menuActions stands for a separator. It uses the toolbar as placeRecordCommands left it.
void RecordListWindow::finishBuilding(const QList<QAction *> &menuActions)
{
    for (QAction *a : menuActions) {
        if (a)
            MenuVentana->addAction(a);
        else
            MenuVentana->addSeparator();
    }
    // The loan commands: the shared menu behind the toolbar's button, and the same commands in the window's menu.
    BtnPrestamos = new QToolButton(tbLista);
    BtnPrestamos->setObjectName(QStringLiteral("BtnPrestamos"));
    BtnPrestamos->setText(QStringLiteral("Préstamos"));
    BtnPrestamos->setIcon(Icons::standard(QStyle::SP_ArrowRight));
    BtnPrestamos->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button borrows the shared menu: setMenu does not take ownership, so the menu does not go
    // with this window.
    BtnPrestamos->setMenu(TFormComun::instance()->menuPrestamos());
    BtnPrestamos->setPopupMode(QToolButton::InstantPopup);
    // Goes in front of AccInformes. If that action is not in the toolbar, indexOf gives -1,
    // value() then gives null, and insertWidget puts the button last.
    tbLista->insertWidget(tbLista->actions().value(tbLista->actions().indexOf(AccInformes)), BtnPrestamos);
    OpcPrestamos = MenuVentana->addMenu(QStringLiteral("&Préstamos"));
    OpcPrestamos->setObjectName(QStringLiteral("OpcPrestamos"));
    // These are the same action objects as in the shared menu, not copies, so a change of their
    // state shows in both places. The submenu is a menu of its own, which is why the update has to
    // be connected to its opening as well.
    for (QAction *a : TFormComun::instance()->menuPrestamos()->actions())
        OpcPrestamos->addAction(a);
    connect(OpcPrestamos, &QMenu::aboutToShow, TFormComun::instance(), &TFormComun::updateLoanActions);
    MenuVentana->addSeparator();
    // The record's spreadsheet: view, edit and delete it; the panel's page shows the stored workbook.
    QMenu *sheetMenu = MenuVentana->addMenu(QStringLiteral("Hoja de cálculo"));
    sheetMenu->setObjectName(QStringLiteral("MenuHojaCalc"));
    const auto sheetAction = [this, sheetMenu](const char *name, const QString &caption, const QString &hint) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        sheetMenu->addAction(a);
        return a;
    };
    QAction *verHoja = sheetAction("AccVerHojaCalc", QStringLiteral("Ver hoja de cálculo"), QStringLiteral("Ver la hoja de cálculo"));
    QAction *editarHoja = sheetAction("AccEditarHojaCalc", QStringLiteral("Editar hoja de cálculo"), QStringLiteral("Editar la hoja de cálculo"));
    QAction *eliminarHoja = sheetAction("AccEliminarHojaCalc", QStringLiteral("Eliminar hoja de cálculo"),
                                        QStringLiteral("Eliminar la hoja de cálculo"));
    QAction *imprimirHoja = sheetAction("AccImprimirHojaCalc", QStringLiteral("Imprimir hoja de cálculo"),
                                        QStringLiteral("Imprimir la hoja de cálculo"));
    connect(imprimirHoja, &QAction::triggered, this, [this] {
        if (!(rights() & Derechos::Imprimir))
            return;
        DataSet *ds = dataSet();
        // Prints the workbook the panel has loaded, not one read from the database, so there is
        // nothing to print until the spreadsheet page has shown it. The shared pointer keeps the
        // workbook alive during the preview even if the panel clears its own.
        std::shared_ptr<Xls::Workbook> book = HojaCalc->workbook();
        if (!book || !ds->isOpen() || ds->recNo() < 0)
            return;
        const QString plural = Schema::pluralName(functionCode());
        const QString name = ds->value(TFormModuloDatos::Campo_Nombre_Funcion(functionCode())).toString();
        const QString title = QStringLiteral("DB Spreadsheet [%1]").arg(plural.isEmpty() ? name : QStringLiteral("%1: %2").arg(plural, name));
        // The sheet view may have no current sheet, which gives -1; the first sheet is printed
        // then.
        const int sheet = std::max(HojaCalc->currentIndex(), 0);
        QPrinter printer;
        QPrintPreviewDialog preview(&printer, this);
        preview.setWindowTitle(title);
        connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                [book, sheet, title](QPrinter *p) { SheetView::printSheet(p, *book, sheet, title); });
        preview.exec();
    });
    // The panel's own menu is the same menu, so it is brought up to date the same way.
    HojaCalc->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(HojaCalc, &QWidget::customContextMenuRequested, this,
            [this, sheetMenu](const QPoint &at) { sheetMenu->exec(HojaCalc->mapToGlobal(at)); });
    const auto refreshFlag = [this] {
        // Posting the record again through its live twin lets the common before-post step recompute the
        // flag and stamp the record; the after-post step brings the row back into the list.
        DataSet *ds = dataSet();
        TFormModuloDatos *data = dataModule();
        // Function codes 1 and 2 have a live query here. With another code, while the list's
        // dataset is not in its browse state, or without the field fHojaCalc, nothing is posted.
        Query *live = functionCode() == 1 ? data->QryDocumentosVivo : functionCode() == 2 ? data->QryRegistroDocVivo : nullptr;
        if (!live || ds->state() != DataSet::Browse || !ds->hasField(QStringLiteral("fHojaCalc")))
            return;
        OptionsRecord &o = options();
        // This option is off while the record is posted and is put back below. The catch does not
        // rethrow, so the line that restores it is reached after an error as well.
        const QVariant follow = o.value(QStringLiteral("chbCambiarVentanaInfo"));
        o.setValue(QStringLiteral("chbCambiarVentanaInfo"), false);
        try {
            data->Preparar_Query_Vivo(functionCode(), meEditar, live);
            live->open();
            // A record that has been deleted meanwhile is not found, and then nothing is posted.
            if (live->locate(QStringLiteral("Id"), ds->value(QStringLiteral("Id")))) {
                live->edit();
                live->post();
            }
            live->close();
        } catch (const std::exception &e) {
            // A failed post leaves the live query in its edit state, so the edit is cancelled
            // before the query is closed.
            if (live->state() != DataSet::Browse && live->isOpen())
                live->cancel();
            live->close();
            tExcepcion::instance().report(e);
        }
        o.setValue(QStringLiteral("chbCambiarVentanaInfo"), follow);
        afterScroll();
    };
    // Opens the spreadsheet editor on the current record, for viewing or for editing. Editing
    // needs the right to modify, and a second editor is not opened while one belongs to this
    // window.
    const auto editSheet = [this, refreshFlag](bool viewOnly) {
        if (!viewOnly && !(rights() & Derechos::Modificar))
            return;
        DataSet *ds = dataSet();
        if (!ds->isOpen() || ds->recNo() < 0 || findChild<TFormEditarHojaCalc *>())
            return;
        Engine &db = *dataModule()->engine();
        const int code = functionCode();
        const qint64 record = ds->value(QStringLiteral("Id")).toLongLong();
        try {
            qint64 row = SpreadsheetStore::rowOf(db, code, record);
            if (viewOnly && row == 0)
                return;
            // The first argument is the mode: 0 for viewing, 1 when a workbook is stored, 2 when
            // rowOf gave 0 and the record has none yet.
            TFormEditarHojaCalc editor(viewOnly ? 0 : row ? 1 : 2, this);
            editor.setOptions(&options());
            const QString plural = Idioma::translated(Schema::pluralName(code));
            const QString name = ds->value(TFormModuloDatos::Campo_Nombre_Funcion(code)).toString();
            editor.setTitle(plural.isEmpty() ? name : QStringLiteral("%1: %2").arg(plural, name));
            editor.loadStored(row ? dataModule()->spreadsheetOf(code, record) : QByteArray());
            // Captures the locals by reference. That holds because exec() returns before this
            // block ends, so row, db and record outlive every call the editor makes to the store.
            editor.setStore([&](const QByteArray &xls) {
                if (SpreadsheetStore::save(db, code, record, row, xls))
                    return true;
                // Someone removed the stored workbook meanwhile: say so rather than add a row unasked.
                if (!Messages::Preguntar(QString(),
                                         QStringLiteral("The spreadsheet of this record has been deleted by another user while it "
                                                        "was being edited.\r\rDo you want to store this one as its spreadsheet?"),
                                         false, Messages::YesNo, Messages::Warning))
                    return false;
                // The old row number no longer leads to a workbook, so it is looked up again. It
                // is 0 if the record still has none, or the row of a workbook that someone has
                // stored in the meantime.
                row = SpreadsheetStore::rowOf(db, code, record);
                return SpreadsheetStore::save(db, code, record, row, xls);
            });
            if (editor.exec() == QDialog::Accepted && !viewOnly)
                refreshFlag();
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
        }
    };
    connect(verHoja, &QAction::triggered, this, [editSheet] { editSheet(true); });
    connect(editarHoja, &QAction::triggered, this, [editSheet] { editSheet(false); });
    // Tests the current row and the right to modify again, since the menu's enabled states date
    // from the moment it was opened. The flag is refreshed only when remove reports that it took
    // something away.
    connect(eliminarHoja, &QAction::triggered, this, [this, refreshFlag] {
        DataSet *ds = dataSet();
        if (!ds->isOpen() || ds->recNo() < 0 || !(rights() & Derechos::Modificar))
            return;
        if (!Messages::Preguntar(QString(), QStringLiteral("Do you want to delete the spreadsheet?"), true, Messages::YesNo,
                                 Messages::Confirmation))
            return;
        try {
            if (SpreadsheetStore::remove(*dataModule()->engine(), functionCode(), ds->value(QStringLiteral("Id")).toLongLong()))
                refreshFlag();
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
        }
    });
    // Runs whenever the submenu opens, from the window's menu or from the sheet panel, so the
    // states fit the current row.
    connect(sheetMenu, &QMenu::aboutToShow, this, [this, verHoja, editarHoja, eliminarHoja, imprimirHoja] {
        DataSet *ds = dataSet();
        const bool rows = ds->isOpen() && ds->recNo() >= 0;
        const bool sheet = rows && ds->hasField(QStringLiteral("fHojaCalc")) && ds->value(QStringLiteral("fHojaCalc")).toBool();
        // A server user changes or prints a record's workbook only with the rights to change or print the record.
        const int may = rights();
        // Editing does not ask for a stored sheet, because the same command starts a new one.
        // Viewing, deleting and printing do need one.
        editarHoja->setEnabled(rows && (may & Derechos::Modificar));
        verHoja->setEnabled(sheet);
        eliminarHoja->setEnabled(sheet && (may & Derechos::Modificar));
        imprimirHoja->setEnabled(sheet && HojaCalc->workbook() != nullptr && (may & Derechos::Imprimir));
    });
    MenuVentana->addSeparator();
    QMenu *info = MenuVentana->addMenu(QStringLiteral("Ventana de In&formación"));
    info->setObjectName(QStringLiteral("OpcMenuVentanaInfo"));
    for (QAction *a : PanelInfo->MenuInfo->actions())
        info->addAction(a);
    InfoPanel::recordMenu(cxVerticalGrid, Schema::singularName(functionCode()));

    // The filter bar as it was left.
    const OptionsRecord &o = options();
    // Stored values count only if the option is on and a window with this prefix has been closed
    // before. On the first use the bar is shown.
    const bool remember = o.value(QStringLiteral("chbParamVentanas")).toBool() && o.value(settingsKey("CerradaAntes")).toInt();
    const bool barShown = remember ? o.value(settingsKey("BarraFiltros")).toBool() : true;
    AccVerBarraFiltros->setChecked(barShown);
    // Called directly because toggled fires only on a change: the action starts unchecked, so
    // setChecked(false) would send nothing and the panel would stay visible with the wrong
    // caption.
    showFilterBar(barShown);
}

// Sets a box to an item, or to none with -1, with its signals blocked so that the change does not
// lead back here. The suppress button is enabled only while the box has a choice. During a rebuild
// the last call returns at once.
void RecordListWindow::chooseFilter(QComboBox *box, int index)
{
    {
        const QSignalBlocker block(box);
        box->setCurrentIndex(index);
    }
    if (QToolButton *b = suppressButtonOf(box))
        b->setEnabled(box->currentIndex() >= 0);
    Actualizar_Filtro();
}

// Applies the filters of all the boxes together. The query is rebuilt only when the combined text
// differs from the one the data module holds, so choosing the same item again costs no new read.
void RecordListWindow::Actualizar_Filtro()
{
    if (m_rebuilding)
        return;
    TFormModuloDatos *data = dataModule();
    Query *list = listQuery();
    const QString text = filterText();
    AccSupFiltrosCategorias->setEnabled(!text.isEmpty());
    if (text != data->Callback_Filtro_Externo(list)) {
        // The text is handed over before the rebuild, so that the statement is built with the new
        // filter.
        data->setExternalFilter(list, text);
        try {
            data->Callback_Construir_Query(list);
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
        }
    }
    // Run even if the text was unchanged and no query was rebuilt, so that the panel and the
    // commands fit the current row.
    if (list->isOpen())
        list->runAfterScroll();
    filtersChanged();
    cxGrid->setFocus();
}

namespace {
bool confirmRemovingFilters(int records)
{
    return Messages::Preguntar(QString(),
                               QStringLiteral("The database contains %1 records.\r\rIf all the global filters are cancelled, the performance "
                                              "of the program will be affected.\r\rDo you want to cancel all the global filters now?")
                                   .arg(records),
                               true);
}
} // namespace

// Returns false only when the user declines the question, and the box then keeps its filter. A box
// without a choice counts as done. No question is asked while m_rebuilding is set.
bool RecordListWindow::suppressFilter(QComboBox *box)
{
    if (box->currentIndex() < 0)
        return true;
    if (!m_rebuilding && WindowRules::removingFiltersNeedsQuestion(recordCount(), activeFilters(), false)
        && !confirmRemovingFilters(recordCount()))
        return false;
    chooseFilter(box, -1);
    return true;
}

void RecordListWindow::suppressAll()
{
    if (WindowRules::removingFiltersNeedsQuestion(recordCount(), activeFilters(), true) && !confirmRemovingFilters(recordCount()))
        return;
    // One question covers all the boxes, and the flag with the blocked signals holds back the
    // query until they are empty. Clearing four filters this way rebuilds the list once at most,
    // not four times.
    m_rebuilding = true;
    for (QComboBox *b : std::as_const(m_boxes)) {
        const QSignalBlocker block(b);
        b->setCurrentIndex(-1);
        suppressButtonOf(b)->setEnabled(false);
    }
    m_rebuilding = false;
    Actualizar_Filtro();
}

// Hiding the panel does not clear any filter: the boxes keep their choices and the list stays
// filtered.
void RecordListWindow::showFilterBar(bool on)
{
    PanelFiltros->setVisible(on);
    AccVerBarraFiltros->setText(on ? QStringLiteral("Hide filters panel") : QStringLiteral("Show filters panel"));
    AccVerBarraFiltros->setToolTip(on ? QStringLiteral("Hide the global filters panel") : QStringLiteral("Show the global filters panel"));
    // The drop-down list of a combo box is a window of its own, so it is closed explicitly along
    // with the panel.
    if (!on)
        for (QComboBox *b : std::as_const(m_boxes))
            b->hidePopup();
}

// Gives an empty path when the list has no current row or the record has no file name. It does not
// test that the file exists; afterScroll does that for the open command.
QString RecordListWindow::attachedPath() const
{
    DataSet *ds = dataSet();
    if (!ds->isOpen() || ds->recNo() < 0 || ds->isNull(QStringLiteral("sFichero")))
        return {};
    return Utilidades::joinPath(ds->value(QStringLiteral("sPath")).toString(), ds->value(QStringLiteral("sFichero")).toString());
}

// Brings the open command, the page marks and the panel in line with the current row. The file's
// existence is tested on disk at each call, so the command is enabled only for a file that is
// there at that moment.
void RecordListWindow::afterScroll()
{
    DataSet *ds = dataSet();
    const bool rows = ds->isOpen() && ds->recNo() >= 0;
    const QString file = rows ? ds->value(QStringLiteral("sFichero")).toString() : QString();
    const bool exists = rows && Utilidades::fileExists(attachedPath());
    AccAbrirDoc->setEnabled(exists);
    AccAbrirDoc->setToolTip(DocumentFilters::openFileHint(rows ? file : QString(), exists));
    afterScrollExtra();
    // With no row, or while the dataset is being edited, the marks are cleared and the page on
    // view is still refreshed, which blanks it when there is no row.
    if (!rows || ds->state() != DataSet::Browse) {
        for (QWidget *p : {tsNotas, tsDocRtf, tsHojaCalc, tsImagen})
            PanelInfo->setMark(p, false);
        refreshPanel();
        return;
    }
    PanelInfo->setMark(tsNotas, !ds->value(QStringLiteral("mNotas")).toString().isEmpty());
    PanelInfo->setMark(tsDocRtf, !ds->value(QStringLiteral("mDocRtf")).toByteArray().isEmpty());
    PanelInfo->setMark(tsHojaCalc, ds->value(QStringLiteral("fHojaCalc")).toBool());
    PanelInfo->setMark(tsImagen, !ds->value(QStringLiteral("Imagen")).toByteArray().isEmpty());
    // Comes before refreshPanel, which fills whichever page is current by then.
    if (options().flag(7385))
        PanelInfo->followContent({QStringLiteral("tsNotas"), QStringLiteral("tsDocRtf"), QStringLiteral("tsHojaCalc"), QStringLiteral("tsImagen")});
    refreshPanel();
}

// Fills the page on view from the current row and does no work for the text, notes and sheet pages
// that are hidden. Without a row it passes empty values, so nothing of the previous record stays
// on the page shown.
void RecordListWindow::refreshPanel()
{
    DataSet *ds = dataSet();
    const bool rows = ds->isOpen() && ds->recNo() >= 0;
    QWidget *page = PanelInfo->currentPage();
    if (page == tsTodos) {
        QList<InfoPanel::Category> categories;
        for (const auto &[caption, fields] : recordCategories())
            categories.append({caption, fields});
        // The function returns a widget for the row of a field, or null for none. Only the file
        // name gets one: a button that shares AccAbrirDoc, so it is enabled and disabled together
        // with the toolbar's.
        InfoPanel::fillRecord(cxVerticalGrid, rows ? ds : nullptr, categories, [this](const QString &field, const QString &) -> QWidget * {
            if (field != QLatin1String("sFichero"))
                return nullptr;
            auto *open = new QToolButton(cxVerticalGrid);
            open->setDefaultAction(AccAbrirDoc);
            open->setToolButtonStyle(Qt::ToolButtonIconOnly);
            return open;
        });
    } else {
        cxVerticalGrid->clear();
    }
    const QByteArray image = rows ? ds->value(QStringLiteral("Imagen")).toByteArray() : QByteArray();
    if (page == tsInfo) {
        QString html = QStringLiteral("<table>") + (rows ? summaryHtml() : QString());
        // The size has one decimal: 2560 bytes divided by 1024.0 shows as 2.5. Dividing by a whole
        // number would drop the fraction.
        if (!image.isEmpty())
            html += QStringLiteral("<tr><td><b>Imagen</b></td><td>%1 Kbytes</td></tr>").arg(image.size() / 1024.0, 0, 'f', 1);
        InfoResumen->setText(html + QStringLiteral("</table>"));
        const QImage picture = DocumentImage::decode(image);
        // Scaled to fit 150 by 150 with its proportions kept, inside a label 160 wide. A picture
        // of 600 by 300 becomes 150 by 75, and one of 30 by 20 is enlarged to 150 by 100.
        InfoImagen->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture.scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        InfoImagen->setToolTip(image.isEmpty() ? QStringLiteral("Image") : QStringLiteral("Image (%1 bytes)").arg(image.size()));
    }
    if (page == tsNotas)
        InfoNotas->setPlainText(rows ? ds->value(QStringLiteral("mNotas")).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")) : QString());
    if (page == tsDocRtf) {
        const QByteArray rtf = rows ? ds->value(QStringLiteral("mDocRtf")).toByteArray() : QByteArray();
        Rtf::show(rtf, InfoDocRtf->document());
        InfoDocRtf->setToolTip(rtf.isEmpty() ? QStringLiteral("Text document") : QStringLiteral("Text document (%1 bytes)").arg(rtf.size()));
    }
    if (page == tsHojaCalc) {
        // Read once the list rests on a row: scrolling through rows does not read every sheet.
        HojaCalc->clearBook();
        // The key is noted so that loadSheet can tell whether the list has moved on by the time
        // the timer fires.
        m_sheetRow = rows ? ds->currentKey() : QVariant();
        if (rows)
            TimerHojaCalc->start();
    }
    if (page == tsImagen) {
        const QImage picture = DocumentImage::decode(image);
        // A page that has not been laid out yet can be tiny, so at least 100 by 80 is assumed.
        // Only larger pictures are scaled: with room for 400 by 300, one of 800 by 300 becomes 400
        // by 150, and one of 200 by 100 stays as it is.
        const QSize room = ImagenGrande->size().expandedTo(QSize(100, 80));
        ImagenGrande->setPixmap(picture.isNull() ? QPixmap()
                                                 : QPixmap::fromImage(picture.width() > room.width() || picture.height() > room.height()
                                                                          ? picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                                                          : picture));
        ImagenGrande->setToolTip(image.isEmpty() ? QStringLiteral("Image") : QStringLiteral("Image (%1 bytes)").arg(image.size()));
    }
}

// Builds one HTML table row per field, in the order given; names the dataset does not have are
// skipped. A caption from the map goes before the field's own label. colourOf may be empty, and an
// invalid colour leaves the text plain.
QString RecordListWindow::summaryRows(const QStringList &fields, const std::function<QColor(const QString &)> &colourOf,
                                      const QHash<QString, QString> &captions) const
{
    DataSet *ds = dataSet();
    QString html;
    for (const QString &name : fields) {
        const Field *f = ds->field(name);
        if (!f)
            continue;
        const QVariant v = ds->value(f->name);
        // The value is escaped before the colour span is put around it. Escaping afterwards would
        // show the span's tags as text, and not escaping would let a < in a record break the
        // table.
        QString text = (f->type == FieldType::Date ? QLocale().toString(v.toDate(), QLocale::ShortFormat) : v.toString()).toHtmlEscaped();
        const QColor colour = colourOf ? colourOf(name) : QColor();
        if (colour.isValid())
            text = QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour.name(), text);
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(captions.value(name, f->label()).toHtmlEscaped(), text);
    }
    return html;
}

// Called when the timer fires, to read and show the workbook of the row the list has come to rest
// on.
void RecordListWindow::loadSheet()
{
    DataSet *ds = dataSet();
    if (!ds->isOpen() || ds->recNo() < 0) {
        HojaCalc->clearBook();
        return;
    }
    // The list moved without refreshPanel noting the new row, so the new key is noted and the wait
    // starts again instead of reading at once.
    if (ds->currentKey() != m_sheetRow) {
        m_sheetRow = ds->currentKey();
        TimerHojaCalc->start();
        return;
    }
    // The user may have turned to another page or begun an edit during the wait. The view was
    // already cleared by refreshPanel, so there is nothing to undo.
    if (ds->state() != DataSet::Browse || PanelInfo->currentPage() != tsHojaCalc)
        return;
    QByteArray book;
    try {
        book = dataModule()->spreadsheetOf(functionCode(), m_sheetRow.toLongLong());
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
        return;
    }
    // No bytes means the record has no workbook, which is no error. The warning is for stored
    // bytes that the view cannot show.
    if (!book.isEmpty() && !HojaCalc->showBook(book))
        Messages::Avisar(QString(), QStringLiteral("Invalid or incompatible data has been found in the database spreadsheet."),
                         Messages::Warning);
}

void RecordListWindow::rememberSettings()
{
    OptionsRecord &o = options();
    // A lookup filter is stored as the key of its entry, since the position changes when names are
    // added or sorted anew; -1 stands for no filter. The other boxes have fixed items, so their
    // index is stored.
    for (const RememberedFilter &f : std::as_const(m_remembered))
        o.setValue(QString::fromLatin1(f.setting),
                   f.lookup ? (f.box->currentIndex() >= 0 ? f.box->currentData().toLongLong() : -1) : f.box->currentIndex());
    o.setValue(settingsKey("PaginaInfo"), PanelInfo->pcInfo->currentIndex());
    // When the panel has no height at the moment, the last height it had is stored, so that it
    // does not come back with none.
    o.setValue(settingsKey("AlturaPanel"), PanelInfo->panelHeight() > 0 ? PanelInfo->panelHeight() : PanelInfo->rememberedHeight());
    o.setValue(settingsKey("BarraFiltros"), AccVerBarraFiltros->isChecked());
    // Marks that the other values have been written. finishBuilding and showEvent ignore them
    // until this is set.
    o.setValue(settingsKey("CerradaAntes"), 1);
}

void RecordListWindow::showEvent(QShowEvent *event)
{
    tFormMdi::showEvent(event);
    // Later shows, such as after the window was hidden, must not put the stored filters over the
    // user's present choices.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    OptionsRecord &o = options();
    const bool remember = o.value(QStringLiteral("chbParamVentanas")).toBool() && o.value(settingsKey("CerradaAntes")).toInt();
    if (remember) {
        // A remembered entry that is gone, or an item past the box's list, leaves its filter off.
        m_rebuilding = true;
        // chooseFilter sets each box and its button, but m_rebuilding keeps the query waiting
        // until the single Actualizar_Filtro below.
        for (const RememberedFilter &f : std::as_const(m_remembered)) {
            const QVariant v = o.value(QString::fromLatin1(f.setting));
            chooseFilter(f.box, f.lookup ? (v.toLongLong() >= 0 ? f.box->findData(v.toLongLong()) : -1)
                                         : std::clamp(v.toInt(), -1, f.box->count() - 1));
        }
        m_rebuilding = false;
        PanelInfo->restore(o.value(settingsKey("PaginaInfo")).toInt(), o.value(settingsKey("AlturaPanel")).toInt());
    } else {
        PanelInfo->showFirstPage();
    }
    Actualizar_Filtro();
    // Connected after the first filter pass, so that moves of the list while it is being rebuilt
    // do not fill the panel. The direct call that follows fills it once for the row the list
    // stands on.
    listQuery()->afterScroll = [this](DataSet &) { afterScroll(); };
    afterScroll();
}

// Sees only the events of objects that have this window installed as their event filter. The key
// release is consumed even if the user declines to drop the filter, so the box does not handle it
// as well.
bool RecordListWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Backspace or Delete in a filter box suppresses that box's filter.
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
            for (QComboBox *b : std::as_const(m_boxes))
                if (watched == b) {
                    suppressFilter(b);
                    return true;
                }
    }
    return tFormMdi::eventFilter(watched, event);
}
