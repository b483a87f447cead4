/*
 * Builds the window that lists documents and routes its commands, on top of the shared list
 * window. The constructor makes the actions, the six filter boxes and the grid with its column
 * bands, and gives the grid a callback that colours loan and expiry dates through markOf. The
 * filter boxes hold the only copy of the filter state: filters() reads them afresh for the filter
 * text, for the count of active filters and for the values a new record starts with. Every record
 * command ends in runEditor, which passes those filters to one editor dialog, made on first use
 * and then reused.
 */
#include "documents/TFormDocumentos.h"

#include "base/Messages.h"
#include "base/tExcepcion.h"
#include "datastore/DataSetModel.h"
#include "documents/TFormEditarDocumento.h"
#include "formats/OptionsRecord.h"
#include "grid/InfoPanel.h"
#include "grid/TFormComun.h"
#include "grid/TcxGrid.h"
#include "ui/DataControls.h"

#include <QComboBox>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace {
// Field names handed to the grid as its sortableFields; the order of the names follows no column
// order.
const QStringList joinedNames = {"sGrupo", "sProyecto", "sTipoDoc", "sIdioma", "sUbicacionNombre", "sPath", "sTipoFichero", "sAutor",
                                 "sRevisado", "sAprobado", "sValidado", "sAceptado", "sSoporte", "sCliente", "sUbicacionCodigo",
                                 "sUbicacionCompleta", "sPrestadoA", "sEditorial", "sCentroCompra"};
} // namespace

// Answers a style request for one date cell: a colour for the foreground role, a bold font for any
// other role, and an invalid variant when the cell stays plain. With today at 10 March and
// warningDays 3, a loan due on 14 March is unmarked, one due on 13 March is dark red and one due
// on 10 March or earlier is bright red.
QVariant TFormDocumentos::markOf(const QString &field, const QVariant &value, const QDate &today, int warningDays, int role)
{
    if (value.isNull())
        return {};
    const QDate date = value.toDate();
    if (!date.isValid())
        return {};
    QColor colour;
    if (field.compare(QLatin1String("FechaLimiteDevolucion"), Qt::CaseInsensitive) == 0) {
        // The floor of 1 matters when the option is missing or zero, since toInt then gives 0: a
        // loan due tomorrow is still marked.
        if (date > today.addDays(std::max(warningDays, 1)))
            return {};
        colour = date > today ? QColor(0x80, 0, 0) : QColor(Qt::red);
    } else if (field.compare(QLatin1String("FechaCaducidad"), Qt::CaseInsensitive) == 0) {
        // Expiry has no warning period, and the day itself counts as expired: a date equal to
        // today is already red.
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
    : RecordListWindow(1, QStringLiteral("documentos"), data, options, parent)
{
    setProperty("helpContext", 32010);
    tbDocumentos = tbLista;
    tbDocumentos->setObjectName(QStringLiteral("tbDocumentos"));
    MenuDocumentos = MenuVentana;
    MenuDocumentos->setTitle(QStringLiteral("&Documentos"));

    // Commands.
    AccVer = makeAction("AccVer", QStringLiteral("&Ver documento"), "Ctrl+J", QStyle::SP_FileDialogContentsView);
    AccEditar = makeAction("AccEditar", QStringLiteral("&Editar documento"), "Return", QStyle::SP_FileDialogDetailedView);
    AccCrear = makeAction("AccCrear", QStringLiteral("&Añadir documento"), "Ins", QStyle::SP_FileIcon);
    AccCopiar = makeAction("AccCopiar", QStringLiteral("Copiar documento"), "", QStyle::SP_FileDialogNewFolder);
    AccEliminar = makeAction("AccEliminar", QStringLiteral("E&liminar documento"), "Del", QStyle::SP_TrashIcon);
    placeRecordCommands({AccAbrirDoc, AccVer, AccCrear, AccEditar, AccCopiar, AccEliminar}, AccEditar, AccEliminar);
    followShared({{AccEditar, "AccEditar"}, {AccCrear, "AccCrear"}, {AccCopiar, "AccCopiar"}, {AccEliminar, "AccEliminar"},
                  {AccInformes, "AccInformes"}, {AccVer, "AccEditar"}},
                 AccVer);
    connect(AccVer, &QAction::triggered, this, [this] { runEditor(meVer); });
    connect(AccEditar, &QAction::triggered, this, [this] { runEditor(meEditar); });
    connect(AccCrear, &QAction::triggered, this, [this] { runEditor(meCrear); });
    // A copy is an ordinary creation with the copy flag set; the editor finds the source row
    // itself from the current row of the list.
    connect(AccCopiar, &QAction::triggered, this, [this] { runEditor(meCrear, true); });
    connect(AccEliminar, &QAction::triggered, this, [this] { runEditor(meEliminar); });

    // Filter bar: two rows of three filters.
    QWidget *row1 = filterRow();
    QWidget *row2 = filterRow();
    luCliente = filterBox(row1, QStringLiteral("luCliente"), QStringLiteral("Cliente "), BtnSupFiltroCliente, QStringLiteral("BtnSupFiltroCliente"));
    luGrupo = filterBox(row1, QStringLiteral("luGrupo"), QStringLiteral("Grupo "), BtnSupFiltroGrupo, QStringLiteral("BtnSupFiltroGrupo"));
    cbFiltroEstado = filterBox(row1, QStringLiteral("cbFiltroEstado"), QStringLiteral("Estado "), BtnSupFiltroEstado, QStringLiteral("BtnSupFiltroEstado"));
    luProyecto = filterBox(row2, QStringLiteral("luProyecto"), QStringLiteral("Proyecto "), BtnSupFiltroProyecto, QStringLiteral("BtnSupFiltroProyecto"));
    cbFiltroFecha = filterBox(row2, QStringLiteral("cbFiltroFecha"), QStringLiteral("Fecha "), BtnSupFiltroFecha, QStringLiteral("BtnSupFiltroFecha"));
    cbFiltroAnio = filterBox(row2, QStringLiteral("cbFiltroAnio"), QStringLiteral("Año "), BtnSupFiltroAnio, QStringLiteral("BtnSupFiltroAnio"));
    fillLookupBox(luCliente, data->TblClientes);
    fillLookupBox(luGrupo, data->TblGruposDoc);
    fillLookupBox(luProyecto, data->TblProyectos);
    {
        // Adding the first item to an empty combo box makes Qt select it and signal the change.
        // The blockers keep that from acting as a filter choice, and the index of -1 set below
        // leaves each box with nothing chosen.
        const QSignalBlocker block1(cbFiltroEstado), block2(cbFiltroFecha), block3(cbFiltroAnio);
        cbFiltroEstado->addItems(DocumentFilters::stateItems());
        cbFiltroFecha->addItems(DocumentFilters::dateItems());
        cbFiltroFecha->setMaxVisibleItems(cbFiltroFecha->count());
        cbFiltroAnio->addItems(DocumentFilters::yearItems());
        for (QComboBox *b : {cbFiltroEstado, cbFiltroFecha, cbFiltroAnio})
            b->setCurrentIndex(-1);
    }
    // The cast is unchecked, so filterBox must go on making PopupComboBox objects for this hook to
    // be valid.
    static_cast<PopupComboBox *>(cbFiltroAnio)->beforePopup = [this] {
        // An empty year list opens on the current year.
        if (cbFiltroAnio->currentIndex() < 0) {
            const QSignalBlocker block(cbFiltroAnio);
            // The index is the year less 1900, so the year list has to start at 1900 and run
            // upwards without gaps: 2024 selects item 124. The blocker keeps the mere opening of
            // the list from being taken as a choice of year.
            cbFiltroAnio->setCurrentIndex(today.year() - 1900);
        }
    };

    // The grid: the default columns and the bands.
    cxGrid->sortableFields = joinedNames;
    cxGrid->designColumns({"sNombre", "sSubtitulo", "sCodigo", "sProyecto", "sCliente", "sGrupo", "FechaCreado", "fPrestado"});
    cxGrid->setBands({{QStringLiteral("Document"), {"sNombre", "sSubtitulo", "sCodigo", "sNumero", "sGrupo", "sTipoDoc", "sProyecto", "sCliente",
                                                    "sIdioma", "fConfidencial"}},
                      {QStringLiteral("Version"), {"sVersion", "sRevision", "sAutor", "FechaCreado", "sRevisado", "sAprobado"}},
                      {QStringLiteral("Loan"), {"fPrestado", "sPrestadoA", "FechaPrestamo", "FechaLimiteDevolucion", "VecesPrestado"}},
                      {QStringLiteral("Location"), {"sUbicacionCompleta", "sUbicacionDetallada", "sSoporte", "sPath", "sFichero"}},
                      {QStringLiteral("Notes"), {"mNotas"}},
                      {QStringLiteral("Image"), {"Imagen"}}});
    // Read once and captured by value, so this window keeps the number of days it was built with.
    // The date, in contrast, is read from the window at each call.
    const int warningDays = options.value(QStringLiteral("edDiasPrestamoProximo")).toInt();
    // Called for cells as the grid draws them, so it rejects other roles and fields before it
    // fetches a value from the data set.
    cxGrid->model()->cellStyle = [this, warningDays](int row, const QString &field, int role) -> QVariant {
        if ((role != Qt::ForegroundRole && role != Qt::FontRole)
            || (field != QLatin1String("FechaLimiteDevolucion") && field != QLatin1String("FechaCaducidad")))
            return {};
        return markOf(field, dataSet()->valueAt(row, field), today, warningDays, role);
    };
    // The flag is true for the three boxes filled from tables and false for the three with fixed
    // item lists. A new filter needs an entry here with its own option name.
    rememberFilters({{luProyecto, "documentosFiltroProyecto", true}, {luCliente, "documentosFiltroCliente", true},
                     {cbFiltroFecha, "documentosFiltroFecha", false}, {cbFiltroAnio, "documentosFiltroAno", false},
                     {cbFiltroEstado, "documentosFiltroEstado", false}, {luGrupo, "documentosFiltroGrupo", true}});
    finishBuilding({AccAbrirDoc, AccVer, AccEditar, AccCrear, AccCopiar, AccEliminar, nullptr, AccInformes, nullptr,
                    AccSupFiltrosCategorias, AccVerBarraFiltros, nullptr});
}

// Collects the choices in the form DocumentFilters works with. In each field -1 means that nothing
// is chosen: the table boxes give the key of their row, the fixed lists their plain index.
DocumentFilters::State TFormDocumentos::filters() const
{
    DocumentFilters::State s;
    // An index of -1 has to be tested first, because the missing data of an empty box would
    // convert to 0 and look like a real key.
    const auto key = [](const QComboBox *b) { return b->currentIndex() >= 0 ? b->currentData().toLongLong() : -1; };
    s.proyecto = key(luProyecto);
    s.cliente = key(luCliente);
    s.grupo = key(luGrupo);
    s.fecha = cbFiltroFecha->currentIndex();
    s.anio = cbFiltroAnio->currentIndex();
    s.estado = cbFiltroEstado->currentIndex();
    return s;
}

QString TFormDocumentos::filterText() const
{
    return DocumentFilters::filterText(filters(), today);
}

// The filters are copied just before each run because the editor outlives it: without this, a new
// record would start with the filters of an earlier run. The copy flag has an effect only together
// with meCrear.
void TFormDocumentos::runEditor(tModoEdicion mode, bool copy)
{
    runRecordEditor(mode == meCrear, [&] {
        editor()->presetFilters = filters();
        editor()->Ejecutar(mode, copy);
    });
}

// These groups are separate from the grid bands set in the constructor and differ from them, for
// example by giving the people and their dates a group of their own. A field meant for both places
// must be added to both lists.
QList<QPair<QString, QStringList>> TFormDocumentos::recordCategories() const
{
    return {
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
}

QString TFormDocumentos::summaryHtml() const
{
    return summaryRows({"sNombre", "sSubtitulo", "sGrupo", "sTipoDoc", "sVersion", "sRevision", "sNumero", "sCodigo", "sProyecto",
                        "sCliente", "sCopyright", "sIdioma", "NumPaginas", "NumVolumenes", "NumCopias", "FechaCreado", "sAutor",
                        "sUbicacionCompleta", "sCentroCompra", "FechaCompra", "PrecioCompra", "sFichero"});
}

// The window is the parent, so Qt destroys the editor with it. Since the same dialog serves every
// command, anything kept in it between runs has to be reset at the start of Ejecutar.
TFormEditarDocumento *TFormDocumentos::editor()
{
    if (!m_editor)
        m_editor = new TFormEditarDocumento(dataModule(), options(), this);
    return m_editor;
}
