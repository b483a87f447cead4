#include "documents/TFormDocumentos.h"

#include "base/Messages.h"
#include "base/tExcepcion.h"
#include "datastore/DataSetModel.h"
#include "documents/DocumentImage.h"
#include "documents/TFormEditarDocumento.h"
#include "formats/RtfText.h"
#include "editors/SheetView.h"
#include "ui/DataControls.h"
#include "grid/InfoPanel.h"
#include "formats/OptionsRecord.h"
#include "grid/TFormComun.h"
#include "grid/TcxGrid.h"
#include "ui/Utilidades.h"
#include "ui/WindowRules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QStringList joinedNames = {"sGrupo", "sProyecto", "sTipoDoc", "sIdioma", "sUbicacionNombre", "sPath", "sTipoFichero", "sAutor",
                                 "sRevisado", "sAprobado", "sValidado", "sAceptado", "sSoporte", "sCliente", "sUbicacionCodigo",
                                 "sUbicacionCompleta", "sPrestadoA", "sEditorial", "sCentroCompra"};
} // namespace

QVariant TFormDocumentos::markOf(const QString &field, const QVariant &value, const QDate &today, int warningDays, int role)
{
    if (value.isNull())
        return {};
    const QDate date = value.toDate();
    if (!date.isValid())
        return {};
    QColor colour;
    if (field.compare(QLatin1String("FechaLimiteDevolucion"), Qt::CaseInsensitive) == 0) {
        if (date > today.addDays(std::max(warningDays, 1)))
            return {};
        colour = date > today ? QColor(0x80, 0, 0) : QColor(Qt::red);
    } else if (field.compare(QLatin1String("FechaCaducidad"), Qt::CaseInsensitive) == 0) {
        if (date > today)
            return {};
        colour = QColor(Qt::red);
    } else {
        return {};
    }
    if (role == Qt::ForegroundRole)
        return colour;
    QFont bold;
    bold.setBold(true);
    return bold;
}

TFormDocumentos::TFormDocumentos(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : tFormMdi(1, false, data, options, parent), today(QDate::currentDate())
{
    setProperty("helpContext", 32010);
    embed();
    auto *box = static_cast<QVBoxLayout *>(layout());

    // Commands.
    tbDocumentos = new QToolBar(this);
    tbDocumentos->setObjectName(QStringLiteral("tbDocumentos"));
    tbDocumentos->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    box->insertWidget(box->indexOf(cxGrid), tbDocumentos);
    auto make = [this](const char *name, const char *caption, const char *shortcut, QStyle::StandardPixmap icon) {
        auto *a = new QAction(style()->standardIcon(icon), QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (*shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        addAction(a);
        return a;
    };
    AccAbrirDoc = make("AccAbrirDoc", "Abrir documento en disco", "Alt+Return", QStyle::SP_FileLinkIcon);
    AccVer = make("AccVer", "&Ver documento", "Ctrl+J", QStyle::SP_FileDialogContentsView);
    AccEditar = make("AccEditar", "&Editar documento", "Return", QStyle::SP_FileDialogDetailedView);
    AccCrear = make("AccCrear", "&Añadir documento", "Ins", QStyle::SP_FileIcon);
    AccCopiar = make("AccCopiar", "Copiar documento", "", QStyle::SP_FileDialogNewFolder);
    AccEliminar = make("AccEliminar", "E&liminar documento", "Del", QStyle::SP_TrashIcon);
    AccInformes = make("AccInformes", "&Informes", "Ctrl+P", QStyle::SP_FileDialogListView);
    AccSupFiltrosCategorias = make("AccSupFiltrosCategorias", "Suprimir filtros globales", "", QStyle::SP_DialogResetButton);
    AccVerBarraFiltros = make("AccVerBarraFiltros", "Hide filters panel", "", QStyle::SP_ToolBarVerticalExtensionButton);
    AccVerBarraFiltros->setCheckable(true);
    // Enter and Delete act on the record only from the grid, not from a filter box.
    for (QAction *a : {AccEditar, AccEliminar}) {
        removeAction(a);
        cxGrid->view()->addAction(a);
        a->setShortcutContext(Qt::WidgetShortcut);
    }
    for (QAction *a : {AccAbrirDoc, AccVer, AccCrear, AccEditar, AccCopiar, AccEliminar})
        tbDocumentos->addAction(a);
    tbDocumentos->addSeparator();
    tbDocumentos->addAction(AccInformes);
    for (const char *name : {"AccBuscar", "AccLocalizar"})
        tbDocumentos->addAction(TFormComun::instance()->action(QString::fromLatin1(name)));
    tbDocumentos->addSeparator();
    tbDocumentos->addAction(AccSupFiltrosCategorias);
    tbDocumentos->addAction(AccVerBarraFiltros);
    // The record commands follow the shared ones, which the framework enables by count and rights.
    const std::pair<QAction *, const char *> followers[] = {{AccEditar, "AccEditar"}, {AccCrear, "AccCrear"}, {AccCopiar, "AccCopiar"},
                                                            {AccEliminar, "AccEliminar"}, {AccInformes, "AccInformes"},
                                                            {AccVer, "AccEditar"}};
    for (const auto &[mine, name] : followers) {
        QAction *shared = TFormComun::instance()->action(QString::fromLatin1(name));
        mine->setEnabled(shared->isEnabled());
        connect(shared, &QAction::changed, mine, [mine, shared, this] {
            mine->setEnabled(mine == AccVer ? recordCount() > 0 : shared->isEnabled());
        });
    }
    connect(AccAbrirDoc, &QAction::triggered, this, [this] {
        if (Utilidades::fileExists(attachedPath()))
            Utilidades::abrirDocumento(attachedPath());
    });
    connect(AccVer, &QAction::triggered, this, [this] { runEditor(meVer); });
    connect(AccEditar, &QAction::triggered, this, [this] { runEditor(meEditar); });
    connect(AccCrear, &QAction::triggered, this, [this] { runEditor(meCrear); });
    connect(AccCopiar, &QAction::triggered, this, [this] { runEditor(meCrear, true); });
    connect(AccEliminar, &QAction::triggered, this, [this] { runEditor(meEliminar); });
    connect(AccInformes, &QAction::triggered, this, [this] { cxGrid->report(); });
    connect(AccSupFiltrosCategorias, &QAction::triggered, this, &TFormDocumentos::suppressAll);
    connect(AccVerBarraFiltros, &QAction::toggled, this, &TFormDocumentos::showFilterBar);
    openEditor = [this](int action) {
        // Of the shared record commands this list answers the edit command; its own commands do the rest.
        if (action == 1 && AccEditar->isEnabled())
            AccEditar->trigger();
    };
    connect(cxGrid, &TcxGrid::rowDoubleClicked, this, [this] {
        if (AccEditar->isEnabled())
            runEditor(meEditar);
    });

    // Filter bar: two rows of three filters.
    PanelFiltros = new QWidget(this);
    PanelFiltros->setObjectName(QStringLiteral("PanelFiltros"));
    auto *rows = new QVBoxLayout(PanelFiltros);
    rows->setContentsMargins(2, 2, 2, 2);
    auto *row1 = new QWidget(PanelFiltros);
    auto *row2 = new QWidget(PanelFiltros);
    new QHBoxLayout(row1);
    new QHBoxLayout(row2);
    rows->addWidget(row1);
    rows->addWidget(row2);
    luCliente = filterBox(row1, QStringLiteral("luCliente"), QStringLiteral("Cliente "), BtnSupFiltroCliente, QStringLiteral("BtnSupFiltroCliente"));
    luGrupo = filterBox(row1, QStringLiteral("luGrupo"), QStringLiteral("Grupo "), BtnSupFiltroGrupo, QStringLiteral("BtnSupFiltroGrupo"));
    cbFiltroEstado = filterBox(row1, QStringLiteral("cbFiltroEstado"), QStringLiteral("Estado "), BtnSupFiltroEstado, QStringLiteral("BtnSupFiltroEstado"));
    luProyecto = filterBox(row2, QStringLiteral("luProyecto"), QStringLiteral("Proyecto "), BtnSupFiltroProyecto, QStringLiteral("BtnSupFiltroProyecto"));
    cbFiltroFecha = filterBox(row2, QStringLiteral("cbFiltroFecha"), QStringLiteral("Fecha "), BtnSupFiltroFecha, QStringLiteral("BtnSupFiltroFecha"));
    cbFiltroAnio = filterBox(row2, QStringLiteral("cbFiltroAnio"), QStringLiteral("Año "), BtnSupFiltroAnio, QStringLiteral("BtnSupFiltroAnio"));
    fillLookupBox(luCliente, data->TblClientes);
    fillLookupBox(luGrupo, data->TblGruposDoc);
    fillLookupBox(luProyecto, data->TblProyectos);
    cbFiltroEstado->addItems(DocumentFilters::stateItems());
    cbFiltroFecha->addItems(DocumentFilters::dateItems());
    cbFiltroFecha->setMaxVisibleItems(cbFiltroFecha->count());
    cbFiltroAnio->addItems(DocumentFilters::yearItems());
    static_cast<PopupComboBox *>(cbFiltroAnio)->beforePopup = [this] {
        // An empty year list opens on the current year.
        if (cbFiltroAnio->currentIndex() < 0) {
            const QSignalBlocker block(cbFiltroAnio);
            cbFiltroAnio->setCurrentIndex(today.year() - 1900);
        }
    };
    for (QComboBox *b : {luCliente, luGrupo, luProyecto}) {
        auto *fb = static_cast<PopupComboBox *>(b);
        DataSet *list = b == luCliente ? data->TblClientes : b == luGrupo ? data->TblGruposDoc : data->TblProyectos;
        fb->beforePopup = [this, b, list] {
            const QVariant key = b->currentData();
            fillLookupBox(b, list);
            const QSignalBlocker block(b);
            b->setCurrentIndex(key.isValid() ? b->findData(key) : -1);
        };
    }
    for (QComboBox *b : {luCliente, luGrupo, cbFiltroEstado, luProyecto, cbFiltroFecha, cbFiltroAnio}) {
        const QSignalBlocker block(b);
        b->setCurrentIndex(-1);
    }
    box->insertWidget(box->indexOf(tbDocumentos) + 1, PanelFiltros);

    // The grid: the default columns, the bands, and the sort done by the statement.
    cxGrid->sortableFields = joinedNames;
    cxGrid->designColumns({"sNombre", "sSubtitulo", "sCodigo", "sProyecto", "sCliente", "sGrupo", "FechaCreado", "fPrestado"});
    cxGrid->setBands({{QStringLiteral("Document"), {"sNombre", "sSubtitulo", "sCodigo", "sNumero", "sGrupo", "sTipoDoc", "sProyecto", "sCliente",
                                                    "sIdioma", "fConfidencial"}},
                      {QStringLiteral("Version"), {"sVersion", "sRevision", "sAutor", "FechaCreado", "sRevisado", "sAprobado"}},
                      {QStringLiteral("Loan"), {"fPrestado", "sPrestadoA", "FechaPrestamo", "FechaLimiteDevolucion", "VecesPrestado"}},
                      {QStringLiteral("Location"), {"sUbicacionCompleta", "sUbicacionDetallada", "sSoporte", "sPath", "sFichero"}},
                      {QStringLiteral("Notes"), {"mNotas"}},
                      {QStringLiteral("Image"), {"Imagen"}}});
    cxGrid->sortInDatabase = [this](const QString &clause) {
        sortText = clause;
        dataModule()->Callback_Construir_Query(dataModule()->QryDocumentos);
    };
    const int warningDays = options.value(QStringLiteral("edDiasPrestamoProximo")).toInt();
    cxGrid->model()->cellStyle = [this, warningDays](int row, const QString &field, int role) -> QVariant {
        if (field != QLatin1String("FechaLimiteDevolucion") && field != QLatin1String("FechaCaducidad"))
            return {};
        return markOf(field, dataSet()->valueAt(row, field), today, warningDays, role);
    };
    m_previousGridView = data->gridViewOf;
    data->gridViewOf = [this](Query &q, TFormModuloDatos::GridView &view) {
        if (&q != dataModule()->QryDocumentos)
            return m_previousGridView ? m_previousGridView(q, view) : false;
        view.gridMode = true;
        view.sortClause = cxGrid->levelKind() == TcxGrid::LevelCards ? QStringLiteral("sNombre ASC") : sortText;
        view.firstLine = DocumentFilters::firstLine(view.sortClause);
        return true;
    };

    // Information panel.
    PanelInfo = new InfoPanel(this);
    MenuDocumentos = new QMenu(QStringLiteral("&Documentos"), this);
    MenuDocumentos->setObjectName(QStringLiteral("MenuVentana"));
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
    InfoPanel::recordMenu(cxVerticalGrid, QStringLiteral("Document"));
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
    TimerHojaCalc = new QTimer(this);
    TimerHojaCalc->setSingleShot(true);
    TimerHojaCalc->setInterval(350);
    connect(TimerHojaCalc, &QTimer::timeout, this, &TFormDocumentos::loadSheet);
    ImagenGrande = new QLabel(tsImagen);
    ImagenGrande->setObjectName(QStringLiteral("ImagenGrande"));
    ImagenGrande->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(tsImagen))->addWidget(ImagenGrande);
    for (QWidget *w : {static_cast<QWidget *>(InfoNotas), static_cast<QWidget *>(InfoDocRtf)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, infoColour);
        w->setPalette(p);
    }
    connect(PanelInfo, &InfoPanel::pageChanged, this, &TFormDocumentos::refreshPanel);
    for (QAction *a : {AccAbrirDoc, AccVer, AccEditar, AccCrear, AccCopiar, AccEliminar, static_cast<QAction *>(nullptr), AccInformes,
                       static_cast<QAction *>(nullptr), AccSupFiltrosCategorias, AccVerBarraFiltros, static_cast<QAction *>(nullptr)}) {
        if (a)
            MenuDocumentos->addAction(a);
        else
            MenuDocumentos->addSeparator();
    }
    QMenu *info = MenuDocumentos->addMenu(QStringLiteral("Ventana de In&formación"));
    info->setObjectName(QStringLiteral("OpcMenuVentanaInfo"));
    for (QAction *a : PanelInfo->MenuInfo->actions())
        info->addAction(a);

    // The filter bar as it was left.
    const bool remember = options.value(QStringLiteral("chbParamVentanas")).toBool() && options.value(QStringLiteral("documentosCerradaAntes")).toInt();
    const bool barShown = remember ? options.value(QStringLiteral("documentosBarraFiltros")).toBool() : true;
    AccVerBarraFiltros->setChecked(barShown);
    showFilterBar(barShown);
    editor = new TFormEditarDocumento(data, options, this);
}

TFormDocumentos::~TFormDocumentos()
{
    rememberSettings();
    DataSet *docs = dataModule()->QryDocumentos;
    docs->afterScroll = nullptr;
    dataModule()->gridViewOf = m_previousGridView;
    try {
        docs->close();
    } catch (const std::exception &) {
    }
}

QComboBox *TFormDocumentos::filterBox(QWidget *bar, const QString &name, const QString &caption, QToolButton *&suppress,
                                      const QString &suppressName)
{
    auto *label = new QLabel(caption, bar);
    label->setObjectName(QStringLiteral("Lbl") + name.mid(2));
    auto *box = new PopupComboBox(bar);
    box->setObjectName(name);
    box->setMinimumWidth(150);
    box->installEventFilter(this);
    label->setBuddy(box);
    // The spin buttons step through the items: up the previous one, down the next (the first when none).
    auto *up = new QToolButton(bar);
    up->setObjectName(name + QStringLiteral("Up"));
    up->setArrowType(Qt::UpArrow);
    up->setFixedSize(16, 12);
    auto *down = new QToolButton(bar);
    down->setObjectName(name + QStringLiteral("Down"));
    down->setArrowType(Qt::DownArrow);
    down->setFixedSize(16, 12);
    auto *spin = new QWidget(bar);
    auto *spinBox = new QVBoxLayout(spin);
    spinBox->setContentsMargins(0, 0, 0, 0);
    spinBox->setSpacing(0);
    spinBox->addWidget(up);
    spinBox->addWidget(down);
    connect(up, &QToolButton::clicked, this, [this, box] { chooseFilter(box, std::max(box->currentIndex() - 1, 0)); });
    connect(down, &QToolButton::clicked, this, [this, box] {
        chooseFilter(box, box->currentIndex() < 0 ? 0 : std::min(box->currentIndex() + 1, box->count() - 1));
    });
    suppress = new QToolButton(bar);
    suppress->setObjectName(suppressName);
    suppress->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    suppress->setToolTip(QStringLiteral("Suppress the filter"));
    suppress->setEnabled(false);
    connect(suppress, &QToolButton::clicked, this, [this, box] { suppressFilter(box); });
    connect(box, qOverload<int>(&QComboBox::activated), this, [this, box](int index) { chooseFilter(box, index); });
    auto *l = static_cast<QHBoxLayout *>(bar->layout());
    l->addWidget(label);
    l->addWidget(box, 1);
    l->addWidget(spin);
    l->addWidget(suppress);
    return box;
}

void TFormDocumentos::fillLookupBox(QComboBox *box, DataSet *list)
{
    const QSignalBlocker block(box);
    box->clear();
    try {
        if (!list->isOpen())
            list->open();
        QList<QPair<QString, QVariant>> rows;
        for (int r = 0; r < list->recordCount(); ++r)
            rows.append({list->valueAt(r, QStringLiteral("sNombre")).toString(), list->valueAt(r, QStringLiteral("Id"))});
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first.localeAwareCompare(b.first) < 0; });
        for (const auto &[name, key] : rows)
            box->addItem(name, key);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
}

QToolButton *TFormDocumentos::suppressButtonOf(QComboBox *box) const
{
    if (box == luCliente) return BtnSupFiltroCliente;
    if (box == luGrupo) return BtnSupFiltroGrupo;
    if (box == cbFiltroEstado) return BtnSupFiltroEstado;
    if (box == luProyecto) return BtnSupFiltroProyecto;
    if (box == cbFiltroFecha) return BtnSupFiltroFecha;
    return BtnSupFiltroAnio;
}

DocumentFilters::State TFormDocumentos::filters() const
{
    DocumentFilters::State s;
    const auto key = [](const QComboBox *b) { return b->currentIndex() >= 0 ? b->currentData().toLongLong() : -1; };
    s.proyecto = key(luProyecto);
    s.cliente = key(luCliente);
    s.grupo = key(luGrupo);
    s.fecha = cbFiltroFecha->currentIndex();
    s.anio = cbFiltroAnio->currentIndex();
    s.estado = cbFiltroEstado->currentIndex();
    return s;
}

void TFormDocumentos::chooseFilter(QComboBox *box, int index)
{
    {
        const QSignalBlocker block(box);
        box->setCurrentIndex(index);
    }
    suppressButtonOf(box)->setEnabled(box->currentIndex() >= 0);
    Actualizar_Filtro();
}

void TFormDocumentos::Actualizar_Filtro()
{
    if (m_rebuilding)
        return;
    TFormModuloDatos *data = dataModule();
    const QString text = DocumentFilters::filterText(filters(), today);
    AccSupFiltrosCategorias->setEnabled(!text.isEmpty());
    if (text != data->Callback_Filtro_Externo(data->QryDocumentos)) {
        data->setExternalFilter(data->QryDocumentos, text);
        try {
            data->Callback_Construir_Query(data->QryDocumentos);
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
        }
    }
    if (data->QryDocumentos->isOpen())
        data->QryDocumentos->runAfterScroll();
    cxGrid->setFocus();
}

bool TFormDocumentos::suppressFilter(QComboBox *box)
{
    if (box->currentIndex() < 0)
        return true;
    if (!m_rebuilding && WindowRules::removingFiltersNeedsQuestion(recordCount(), filters().count(), false)
        && !Messages::Preguntar(QString(),
                                QStringLiteral("The database contains %1 records.\r\rIf all the global filters are cancelled, the performance "
                                               "of the program will be affected.\r\rDo you want to cancel all the global filters now?")
                                    .arg(recordCount()),
                                true))
        return false;
    chooseFilter(box, -1);
    return true;
}

void TFormDocumentos::suppressAll()
{
    if (WindowRules::removingFiltersNeedsQuestion(recordCount(), filters().count(), true)
        && !Messages::Preguntar(QString(),
                                QStringLiteral("The database contains %1 records.\r\rIf all the global filters are cancelled, the performance "
                                               "of the program will be affected.\r\rDo you want to cancel all the global filters now?")
                                    .arg(recordCount()),
                                true))
        return;
    m_rebuilding = true;
    for (QComboBox *b : {luProyecto, luCliente, luGrupo, cbFiltroFecha, cbFiltroAnio, cbFiltroEstado}) {
        const QSignalBlocker block(b);
        b->setCurrentIndex(-1);
        suppressButtonOf(b)->setEnabled(false);
    }
    m_rebuilding = false;
    Actualizar_Filtro();
}

void TFormDocumentos::showFilterBar(bool on)
{
    PanelFiltros->setVisible(on);
    AccVerBarraFiltros->setText(on ? QStringLiteral("Hide filters panel") : QStringLiteral("Show filters panel"));
    AccVerBarraFiltros->setToolTip(on ? QStringLiteral("Hide the global filters panel") : QStringLiteral("Show the global filters panel"));
    if (!on)
        for (QComboBox *b : {luCliente, luGrupo, cbFiltroEstado, luProyecto, cbFiltroFecha, cbFiltroAnio})
            b->hidePopup();
}

QString TFormDocumentos::attachedPath() const
{
    DataSet *ds = dataSet();
    if (!ds->isOpen() || ds->recNo() < 0 || ds->isNull(QStringLiteral("sFichero")))
        return {};
    return Utilidades::joinPath(ds->value(QStringLiteral("sPath")).toString(), ds->value(QStringLiteral("sFichero")).toString());
}

void TFormDocumentos::runEditor(tModoEdicion mode, bool copy)
{
    if (mode != meCrear && recordCount() == 0) {
        Messages::Avisar(QString(), QStringLiteral("The database has not available records"), Messages::Warning);
        return;
    }
    editor->presetFilters = filters();
    try {
        editor->Ejecutar(mode, copy);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    if (dataSet()->recNo() >= 0)
        cxGrid->view()->selectRow(dataSet()->recNo());
    MostrarNumRegistros();
    afterScroll();
    // The keys go back to the rows, also when the editor was left with Escape.
    cxGrid->view()->setFocus();
}

void TFormDocumentos::afterScroll()
{
    DataSet *ds = dataSet();
    const bool rows = ds->isOpen() && ds->recNo() >= 0;
    const QString file = rows ? ds->value(QStringLiteral("sFichero")).toString() : QString();
    const bool exists = rows && Utilidades::fileExists(attachedPath());
    AccAbrirDoc->setEnabled(exists);
    AccAbrirDoc->setToolTip(rows ? DocumentFilters::openFileHint(file, exists) : QStringLiteral("Open the disk document with the associated program"));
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
    if (options().flag(7385))
        PanelInfo->followContent({QStringLiteral("tsNotas"), QStringLiteral("tsDocRtf"), QStringLiteral("tsHojaCalc"), QStringLiteral("tsImagen")});
    refreshPanel();
}

void TFormDocumentos::refreshPanel()
{
    DataSet *ds = dataSet();
    const bool rows = ds->isOpen() && ds->recNo() >= 0;
    QWidget *page = PanelInfo->currentPage();
    if (page == tsTodos) {
        const QList<InfoPanel::Category> categories = {
            {QStringLiteral("Document"), {"sNombre", "sSubtitulo", "sGrupo", "sTipoDoc", "sCodigo", "sNumero", "sProyecto", "sCliente",
                                          "sIdioma", "fConfidencial"}},
            {QStringLiteral("Version"), {"sVersion", "sRevision", "NumPaginas", "NumVolumenes", "NumCopias", "sCopyright"}},
            {QStringLiteral("Author"), {"sAutor", "FechaCreado", "sRevisado", "FechaRevisado", "sAprobado", "FechaAprobado", "sAceptado",
                                        "FechaAceptado", "sValidado", "FechaValidado"}},
            {QStringLiteral("Edition"), {"sEditorial", "sISBN", "sCentroCompra", "FechaCompra", "PrecioCompra"}},
            {QStringLiteral("Location"), {"sUbicacionCompleta", "sUbicacionDetallada", "sSoporte", "sPath", "sFichero", "sTipoFichero"}},
            {QStringLiteral("Loan"), {"fPrestado", "sPrestadoA", "FechaPrestamo", "FechaLimiteDevolucion", "VecesPrestado"}},
            {QStringLiteral("Miscelaneous"), {"FechaCaducidad", "FechaDestruccion", "sCreadoPor", "FechaCreacion", "sModificadoPor", "FechaModif"}},
        };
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
        QString html = QStringLiteral("<table>");
        const char *fields[] = {"sNombre", "sSubtitulo", "sGrupo", "sTipoDoc", "sVersion", "sRevision", "sNumero", "sCodigo", "sProyecto",
                                "sCliente", "sCopyright", "sIdioma", "NumPaginas", "NumVolumenes", "NumCopias", "FechaCreado", "sAutor",
                                "sUbicacionCompleta", "sCentroCompra", "FechaCompra", "PrecioCompra", "sFichero"};
        for (const char *name : fields) {
            const Field *f = ds->field(QString::fromLatin1(name));
            if (!f || !rows)
                continue;
            const QVariant v = ds->value(f->name);
            const QString text = f->type == FieldType::Date ? QLocale().toString(v.toDate(), QLocale::ShortFormat) : v.toString();
            html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(f->label().toHtmlEscaped(), text.toHtmlEscaped());
        }
        if (!image.isEmpty())
            html += QStringLiteral("<tr><td><b>Imagen</b></td><td>%1 Kbytes</td></tr>").arg(image.size() / 1024.0, 0, 'f', 1);
        InfoResumen->setText(html + QStringLiteral("</table>"));
        const QImage picture = DocumentImage::decode(image);
        InfoImagen->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture.scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        InfoImagen->setToolTip(image.isEmpty() ? QStringLiteral("Image") : QStringLiteral("Image (%1 bytes)").arg(image.size()));
    }
    if (page == tsNotas)
        InfoNotas->setPlainText(rows ? ds->value(QStringLiteral("mNotas")).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")) : QString());
    if (page == tsDocRtf) {
        const QByteArray rtf = rows ? ds->value(QStringLiteral("mDocRtf")).toByteArray() : QByteArray();
        InfoDocRtf->setPlainText(RtfText::plainText(rtf));
        InfoDocRtf->setToolTip(rtf.isEmpty() ? QStringLiteral("Text document") : QStringLiteral("Text document (%1 bytes)").arg(rtf.size()));
    }
    if (page == tsHojaCalc) {
        // Read once the list rests on a row: scrolling through rows does not read every sheet.
        HojaCalc->clearBook();
        m_sheetRow = rows ? ds->currentKey() : QVariant();
        if (rows)
            TimerHojaCalc->start();
    }
    if (page == tsImagen) {
        const QImage picture = DocumentImage::decode(image);
        const QSize room = ImagenGrande->size().expandedTo(QSize(100, 80));
        ImagenGrande->setPixmap(picture.isNull() ? QPixmap()
                                                 : QPixmap::fromImage(picture.width() > room.width() || picture.height() > room.height()
                                                                          ? picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                                                          : picture));
        ImagenGrande->setToolTip(image.isEmpty() ? QStringLiteral("Image") : QStringLiteral("Image (%1 bytes)").arg(image.size()));
    }
}

void TFormDocumentos::loadSheet()
{
    DataSet *ds = dataSet();
    if (!ds->isOpen() || ds->recNo() < 0) {
        HojaCalc->clearBook();
        return;
    }
    if (ds->currentKey() != m_sheetRow) {
        m_sheetRow = ds->currentKey();
        TimerHojaCalc->start();
        return;
    }
    if (ds->state() != DataSet::Browse || PanelInfo->currentPage() != tsHojaCalc)
        return;
    QByteArray book;
    try {
        book = dataModule()->spreadsheetOf(1, m_sheetRow.toLongLong());
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
        return;
    }
    if (!book.isEmpty() && !HojaCalc->showBook(book))
        Messages::Avisar(QString(), QStringLiteral("Invalid or incompatible data has been found in the database spreadsheet."),
                         Messages::Warning);
}

void TFormDocumentos::rememberSettings()
{
    OptionsRecord &o = options();
    const DocumentFilters::State s = filters();
    o.setValue(QStringLiteral("documentosFiltroProyecto"), s.proyecto);
    o.setValue(QStringLiteral("documentosFiltroCliente"), s.cliente);
    o.setValue(QStringLiteral("documentosFiltroGrupo"), s.grupo);
    o.setValue(QStringLiteral("documentosFiltroFecha"), s.fecha);
    o.setValue(QStringLiteral("documentosFiltroAno"), s.anio);
    o.setValue(QStringLiteral("documentosFiltroEstado"), s.estado);
    o.setValue(QStringLiteral("documentosPaginaInfo"), PanelInfo->pcInfo->currentIndex());
    o.setValue(QStringLiteral("documentosAlturaPanel"), PanelInfo->panelHeight() > 0 ? PanelInfo->panelHeight() : PanelInfo->rememberedHeight());
    o.setValue(QStringLiteral("documentosBarraFiltros"), AccVerBarraFiltros->isChecked());
    o.setValue(QStringLiteral("documentosCerradaAntes"), 1);
}

void TFormDocumentos::showEvent(QShowEvent *event)
{
    tFormMdi::showEvent(event);
    if (!m_firstShow)
        return;
    m_firstShow = false;
    OptionsRecord &o = options();
    DataSet *docs = dataModule()->QryDocumentos;
    const bool remember = o.value(QStringLiteral("chbParamVentanas")).toBool() && o.value(QStringLiteral("documentosCerradaAntes")).toInt();
    if (remember) {
        m_rebuilding = true;
        const auto restoreKey = [this](QComboBox *box, qint64 key) {
            const int index = key >= 0 ? box->findData(key) : -1;
            chooseFilter(box, index);
        };
        restoreKey(luProyecto, o.value(QStringLiteral("documentosFiltroProyecto")).toLongLong());
        restoreKey(luCliente, o.value(QStringLiteral("documentosFiltroCliente")).toLongLong());
        chooseFilter(cbFiltroFecha, std::clamp(o.value(QStringLiteral("documentosFiltroFecha")).toInt(), -1, cbFiltroFecha->count() - 1));
        chooseFilter(cbFiltroAnio, std::clamp(o.value(QStringLiteral("documentosFiltroAno")).toInt(), -1, cbFiltroAnio->count() - 1));
        chooseFilter(cbFiltroEstado, std::clamp(o.value(QStringLiteral("documentosFiltroEstado")).toInt(), -1, cbFiltroEstado->count() - 1));
        restoreKey(luGrupo, o.value(QStringLiteral("documentosFiltroGrupo")).toLongLong());
        m_rebuilding = false;
        PanelInfo->restore(o.value(QStringLiteral("documentosPaginaInfo")).toInt(), o.value(QStringLiteral("documentosAlturaPanel")).toInt());
    } else {
        PanelInfo->showFirstPage();
    }
    Actualizar_Filtro();
    docs->afterScroll = [this](DataSet &) { afterScroll(); };
    afterScroll();
}

bool TFormDocumentos::eventFilter(QObject *watched, QEvent *event)
{
    // Backspace or Delete in a filter box suppresses that box's filter.
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
            for (QComboBox *b : {luCliente, luGrupo, cbFiltroEstado, luProyecto, cbFiltroFecha, cbFiltroAnio})
                if (watched == b) {
                    suppressFilter(b);
                    return true;
                }
    }
    return tFormMdi::eventFilter(watched, event);
}
