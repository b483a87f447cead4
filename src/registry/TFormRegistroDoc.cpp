/*
 * Builds the list window of the correspondence register on top of RecordListWindow: its commands,
 * two rows of filters, the grid layout and the summary of the current record. The filter boxes are
 * read into a RegisterFilters::State, which feeds the list's filter text and is also handed to the
 * editor for new entries. Commands end in runEditor(), which opens one editor dialog that is kept
 * and reused. Grid cells and the summary take their reply marks from the same rule, driven by
 * today and warningDays(). The constructor's order matters: boxes are filled before remembered
 * filters are attached, and the columns are set before finishBuilding().
 */
#include "registry/TFormRegistroDoc.h"

#include "base/Messages.h"
#include "base/tExcepcion.h"
#include "datastore/DataSetModel.h"
#include "documents/TFormDocumentos.h"
#include "formats/OptionsRecord.h"
#include "grid/TFormComun.h"
#include "grid/TcxGrid.h"
#include "registry/RegisterImages.h"
#include "registry/TFormEditarRegistroDoc.h"
#include "ui/DataControls.h"
#include "ui/Idioma.h"

#include <QComboBox>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

TFormRegistroDoc::TFormRegistroDoc(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : RecordListWindow(2, QStringLiteral("registro"), data, options, parent)
{
    setProperty("helpContext", 33010);
    // The toolbar and menu belong to the base window; these members are second names for the same
    // objects, not new ones.
    tbRegistroDoc = tbLista;
    tbRegistroDoc->setObjectName(QStringLiteral("tbRegistroDoc"));
    MenuRegistroDoc = MenuVentana;
    MenuRegistroDoc->setTitle(QStringLiteral("&Correspondencia"));

    // Commands.
    AccVer = makeAction("AccVer", QStringLiteral("&Ver correspondencia"), "Ctrl+J", QStyle::SP_FileDialogContentsView);
    AccEditar = makeAction("AccEditar", QStringLiteral("&Editar correspondencia"), "Return", QStyle::SP_FileDialogDetailedView);
    AccCrearEntrada = makeAction("AccCrearEntrada", QStringLiteral("Añadir correspondencia de entrada"), "Ins", QStyle::SP_FileIcon);
    // Replaces the standard icon given to makeAction() with the picture the grid uses for incoming
    // entries; the outgoing command does the same below.
    AccCrearEntrada->setIcon(RegisterImages::direction(1));
    AccCrearSalida = makeAction("AccCrearSalida", QStringLiteral("Añadir correspondencia de salida"), "Ctrl+Ins", QStyle::SP_FileIcon);
    AccCrearSalida->setIcon(RegisterImages::direction(2));
    AccCrearRespuesta = makeAction("AccCrearRespuesta", QStringLiteral("Añadir respuesta a correspondencia"), "Shift+Ins",
                                   QStyle::SP_CommandLink);
    AccCopiar = makeAction("AccCopiar", QStringLiteral("Copiar correspondencia"), "", QStyle::SP_FileDialogNewFolder);
    AccEliminar = makeAction("AccEliminar", QStringLiteral("Eliminar correspondencia"), "Del", QStyle::SP_TrashIcon);
    placeRecordCommands({AccAbrirDoc, AccVer, AccCrearEntrada, AccCrearSalida, AccCrearRespuesta, AccEditar, AccCopiar, AccEliminar},
                        AccEditar, AccEliminar);
    // Runs before the filter boxes are made, so updateAddCommands() may be triggered while there
    // is no type box yet; that is why it tests the pointer.
    followSharedCommands();
    connect(AccVer, &QAction::triggered, this, [this] { runEditor(meVer); });
    connect(AccEditar, &QAction::triggered, this, [this] { runEditor(meEditar); });
    // The second argument is the direction: 1 incoming, 2 outgoing and -1 for a reply to the
    // current entry. A copy passes 1 together with the copy flag.
    connect(AccCrearEntrada, &QAction::triggered, this, [this] { runEditor(meCrear, 1); });
    connect(AccCrearSalida, &QAction::triggered, this, [this] { runEditor(meCrear, 2); });
    connect(AccCrearRespuesta, &QAction::triggered, this, [this] { runEditor(meCrear, -1); });
    connect(AccCopiar, &QAction::triggered, this, [this] { runEditor(meCrear, 1, true); });
    connect(AccEliminar, &QAction::triggered, this, [this] { runEditor(meEliminar); });

    // Filter bar: reply, group and state; type, date and year.
    QWidget *row1 = filterRow();
    QWidget *row2 = filterRow();
    cbFiltroRespuesta = filterBox(row1, QStringLiteral("cbFiltroRespuesta"), QStringLiteral("Respuesta "), BtnSupFiltroRespuesta,
                                  QStringLiteral("BtnSupFiltroRespuesta"));
    luGrupo = filterBox(row1, QStringLiteral("luGrupo"), QStringLiteral("Grupo "), BtnSupFiltroGrupo, QStringLiteral("BtnSupFiltroGrupo"));
    cbFiltroEstado = filterBox(row1, QStringLiteral("cbFiltroEstado"), QStringLiteral("Estado "), BtnSupFiltroEstado, QStringLiteral("BtnSupFiltroEstado"));
    cbFiltroTipo = filterBox(row2, QStringLiteral("cbFiltroTipo"), QStringLiteral("Tipo "), BtnSupFiltroTipo, QStringLiteral("BtnSupFiltroTipo"));
    cbFiltroFecha = filterBox(row2, QStringLiteral("cbFiltroFecha"), QStringLiteral("Fecha "), BtnSupFiltroFecha, QStringLiteral("BtnSupFiltroFecha"));
    cbFiltroAnio = filterBox(row2, QStringLiteral("cbFiltroAnio"), QStringLiteral("Año "), BtnSupFiltroAnio, QStringLiteral("BtnSupFiltroAnio"));
    fillLookupBox(luGrupo, data->TblGruposReg);
    {
        // A combo box selects its first item as soon as one is added to an empty list, which would
        // signal a filter change. The signals of these five boxes stay blocked until the end of
        // the block, by which time the loop has put them back to -1, no filter.
        const QSignalBlocker b1(cbFiltroRespuesta), b2(cbFiltroEstado), b3(cbFiltroTipo), b4(cbFiltroFecha), b5(cbFiltroAnio);
        const QStringList replies = RegisterFilters::replyItems();
        // Maps items to reply pictures. Items 0 to 2 are the states 1 to 3; item 3 reuses the
        // picture of state 3 and item 4 that of state 2, as these two are filter choices and not
        // stored states.
        for (int i = 0; i < replies.size(); ++i)
            cbFiltroRespuesta->addItem(RegisterImages::reply(i < 3 ? i + 1 : (i == 3 ? 3 : 2)), replies.at(i));
        const QStringList types = RegisterFilters::typeItems();
        // Box indexes start at 0 and stored directions at 1, so item 0 gets the picture of
        // direction 1.
        for (int i = 0; i < types.size(); ++i)
            cbFiltroTipo->addItem(RegisterImages::direction(i + 1), types.at(i));
        cbFiltroEstado->addItems(DocumentFilters::stateItems());
        cbFiltroFecha->addItems(DocumentFilters::dateItems());
        // Makes room for the whole list, so the date choices open without a scroll bar.
        cbFiltroFecha->setMaxVisibleItems(cbFiltroFecha->count());
        cbFiltroAnio->addItems(DocumentFilters::yearItems());
        for (QComboBox *b : filterBoxes())
            b->setCurrentIndex(-1);
    }
    // With no year chosen, the popup opens at the current one. Items count from 1900, so 2024 is
    // index 124. The signal is blocked because opening the list must not apply a filter by itself.
    static_cast<PopupComboBox *>(cbFiltroAnio)->beforePopup = [this] {
        if (cbFiltroAnio->currentIndex() < 0) {
            const QSignalBlocker block(cbFiltroAnio);
            cbFiltroAnio->setCurrentIndex(today.year() - 1900);
        }
    };
    updateAddCommands();
    // The flag is true only for the group, whose filter goes by the key stored with the item; the
    // other boxes are described by their index alone.
    rememberFilters({{cbFiltroTipo, "registroFiltroTipo", false}, {cbFiltroFecha, "registroFiltroFecha", false},
                     {cbFiltroAnio, "registroFiltroAno", false}, {cbFiltroEstado, "registroFiltroEstado", false},
                     {luGrupo, "registroFiltroGrupo", true}, {cbFiltroRespuesta, "registroFiltroRespuesta", false}});

    // The grid.
    cxGrid->sortableFields = RegisterFilters::joinedNames();
    cxGrid->designColumns({"pTipoDocReg", "sNumDoc", "FechaRegistro", "sNombre", "sEntidad", "sContacto", "sGrupo", "sTipoDoc",
                           "pRespuesta", "FechaRespuesta", "sDocRespuesta", "fPrestado"});
    cxGrid->setBands({{QStringLiteral("Correspondence"), {"pTipoDocReg", "sNumDoc", "sNumDocManual", "FechaRegistro", "FechaRecepcion",
                                                          "FechaDoc", "sNombre", "sGrupo", "sTipoDoc", "pRespuesta", "FechaRespuesta",
                                                          "sDocRespuesta", "sExpediente", "sProyecto", "sCliente", "fConfidencial"}},
                      {QStringLiteral("Origin / Destination"), {"sEntidad", "sContacto", "sOrigen", "sRemitente", "sPorOrdenDe",
                                                                "sDestino", "sDestinatario"}},
                      {QStringLiteral("Loan"), {"fPrestado", "sPrestadoA", "FechaPrestamo", "FechaLimiteDevolucion", "VecesPrestado"}},
                      {QStringLiteral("Location"), {"sUbicacionCompleta", "sUbicacionDetallada", "sSoporte", "sPath", "sFichero"}},
                      {QStringLiteral("Notes"), {"mNotas"}},
                      {QStringLiteral("Image"), {"Imagen"}}});
    // The grid's model calls this for each cell and role it needs. The lambda looks the values up
    // at that moment, so a change of day or options shows at the next repaint.
    cxGrid->model()->cellStyle = [this](int row, const QString &field, int role) { return cellLook(row, field, role); };
    // The kind of entry and the reply are shown through their keys, with their pictures.
    cxGrid->unofferedColumns.removeAll(QStringLiteral("pTipoDocReg"));
    cxGrid->unofferedColumns.removeAll(QStringLiteral("pRespuesta"));
    cxGrid->unofferedColumns << QStringLiteral("sTipoDocReg") << QStringLiteral("sRespuesta");
    finishBuilding({AccAbrirDoc, AccVer, AccEditar, AccCrearEntrada, AccCrearSalida, AccCrearRespuesta, AccCopiar, AccEliminar,
                    nullptr, AccInformes, nullptr, AccSupFiltrosCategorias, AccVerBarraFiltros, nullptr});

    // The editor's look-ups over entities and contacts, and the reply states, while the window is open.
    for (DataSet *ds : {static_cast<DataSet *>(data->TblRespuestas), static_cast<DataSet *>(data->TblEntidadesRegEd),
                        static_cast<DataSet *>(data->TblContactosRegEd1), static_cast<DataSet *>(data->TblContactosRegEd2)})
        try {
            // A table that is already open is left as it is. A failure to open is reported and the
            // loop goes on, so the window still comes up with the remaining look-ups.
            if (!ds->isOpen())
                ds->open();
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
        }
}

// Closes the entity and contact look-ups, but leaves TblRespuestas open although the constructor
// may have opened it. Exceptions are swallowed because one leaving a destructor would end the
// program. The body runs before the child objects are deleted, so the editor, if it was made,
// still exists at this point.
TFormRegistroDoc::~TFormRegistroDoc()
{
    for (DataSet *ds : {static_cast<DataSet *>(dataModule()->TblEntidadesRegEd), static_cast<DataSet *>(dataModule()->TblContactosRegEd1),
                        static_cast<DataSet *>(dataModule()->TblContactosRegEd2)})
        try {
            ds->close();
        } catch (const std::exception &) {
        }
}

void TFormRegistroDoc::followSharedCommands()
{
    // Replying and viewing follow the shared edit command, as neither has one of its own in this
    // table. The two add commands are left out because they also depend on the type filter, so
    // they listen to the shared AccCrear separately.
    followShared({{AccEditar, "AccEditar"}, {AccCrearRespuesta, "AccEditar"}, {AccCopiar, "AccCopiar"}, {AccEliminar, "AccEliminar"},
                  {AccInformes, "AccInformes"}, {AccVer, "AccEditar"}},
                 AccVer);
    connect(TFormComun::instance()->action(QStringLiteral("AccCrear")), &QAction::changed, this, &TFormRegistroDoc::updateAddCommands);
}

void TFormRegistroDoc::updateAddCommands()
{
    // Always from the type filter in force, whichever way it was chosen or removed.
    const int type = cbFiltroTipo ? cbFiltroTipo->currentIndex() : -1;
    const bool allowed = TFormComun::instance()->action(QStringLiteral("AccCrear"))->isEnabled();
    // A filter on one direction disables adding the other. Type 0 (incoming) leaves only the
    // incoming command, type 1 only the outgoing one, and -1 leaves both. Without the shared
    // permission both stay off.
    AccCrearEntrada->setEnabled(allowed && type != 1);
    AccCrearSalida->setEnabled(allowed && type != 0);
}

void TFormRegistroDoc::filtersChanged()
{
    updateAddCommands();
}

// Takes a snapshot of the boxes. All values are item indexes with -1 for no filter, except the
// group, which is the record's key: its position in the list says nothing about the record.
RegisterFilters::State TFormRegistroDoc::filters() const
{
    RegisterFilters::State s;
    s.fecha = cbFiltroFecha->currentIndex();
    s.anio = cbFiltroAnio->currentIndex();
    s.estado = cbFiltroEstado->currentIndex();
    s.grupo = luGrupo->currentIndex() >= 0 ? luGrupo->currentData().toLongLong() : -1;
    s.tipo = cbFiltroTipo->currentIndex();
    s.respuesta = cbFiltroRespuesta->currentIndex();
    return s;
}

int TFormRegistroDoc::warningDays() const
{
    // A missing, non-numeric, zero or negative option becomes 1, which keeps the lower limit that
    // filterText() in RegisterFilters expects.
    return std::max(options().value(QStringLiteral("edDiasRespuestaProxima")).toInt(), 1);
}

QString TFormRegistroDoc::filterText() const
{
    return RegisterFilters::filterText(filters(), today, warningDays());
}

void TFormRegistroDoc::optionsChanged()
{
    // Only reply item 4 has its filter rebuilt when options change. The old external filter is
    // emptied first and Actualizar_Filtro() then follows with the new settings. For the other
    // choices a repaint is enough, as cellLook() reads the options afresh.
    if (cbFiltroRespuesta->currentIndex() == 4) {
        dataModule()->setExternalFilter(listQuery(), QString());
        Actualizar_Filtro();
    }
    cxGrid->view()->viewport()->update();
}

// Gives the grid the look of one cell. An empty QVariant means that nothing special applies and
// the normal look stays. The two coded columns are settled first; for them every role other than
// picture and text returns empty.
QVariant TFormRegistroDoc::cellLook(int row, const QString &field, int role) const
{
    DataSet *ds = dataSet();
    const bool direction = field == QLatin1String("pTipoDocReg");
    if (direction || field == QLatin1String("pRespuesta")) {
        const int code = ds->valueAt(row, field).toInt();
        if (role == Qt::DecorationRole)
            return direction ? RegisterImages::direction(code) : RegisterImages::reply(code);
        if (role == Qt::DisplayRole) {
            // Only the first three reply items name stored states, so the list is cut before the
            // lookup. Codes start at 1: direction 2 reads names.at(1), "Output". A null field
            // converts to 0 and, like any code out of range, shows as blank text.
            const QStringList names = direction ? RegisterFilters::typeItems() : RegisterFilters::replyItems().mid(0, 3);
            return code >= 1 && code <= names.size() ? Idioma::translated(names.at(code - 1)) : QString();
        }
        return {};
    }
    if (role != Qt::ForegroundRole && role != Qt::FontRole)
        return {};
    // The mark needs both the due date and the reply state, since an entry that is not pending has
    // no mark whatever its date. Due is red and Close is maroon, and both are bold.
    if (field == QLatin1String("FechaRespuesta")) {
        const RegisterFilters::Mark mark = RegisterFilters::replyMark(ds->valueAt(row, field), ds->valueAt(row, QStringLiteral("pRespuesta")),
                                                                      today, warningDays());
        if (mark == RegisterFilters::Mark::None)
            return {};
        if (role == Qt::ForegroundRole)
            return mark == RegisterFilters::Mark::Due ? QColor(Qt::red) : QColor(0x80, 0, 0);
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    // These two dates follow the document list's rule, with the days of warning for loans instead
    // of those for replies.
    if (field == QLatin1String("FechaLimiteDevolucion") || field == QLatin1String("FechaCaducidad"))
        return TFormDocumentos::markOf(field, ds->valueAt(row, field), today,
                                       options().value(QStringLiteral("edDiasPrestamoProximo")).toInt(), role);
    return {};
}

// Common end of all record commands. The empty-list test covers replies and copies only; a plain
// new entry needs no current record.
void TFormRegistroDoc::runEditor(tModoEdicion mode, int direction, bool copy)
{
    // A reply and a copy start from the current entry: none, nothing to do.
    if (mode == meCrear && (direction == -1 || copy) && recordCount() == 0)
        return;
    // The lambda captures the parameters by reference, so it is valid only while this function is
    // running. The filters are handed over on each call because the same editor object serves them
    // all and would otherwise keep those of its last use.
    runRecordEditor(mode == meCrear, [&] {
        editor()->presetFilters = filters();
        editor()->Ejecutar(mode, direction, copy);
    });
}

QList<QPair<QString, QStringList>> TFormRegistroDoc::recordCategories() const
{
    // Uses the text fields sTipoDocReg and sRespuesta, where the grid shows the keys pTipoDocReg
    // and pRespuesta with pictures.
    return {
        {QStringLiteral("Correspondence"), {"sTipoDocReg", "sNumDoc", "sNumDocManual", "sNombre", "FechaRegistro", "FechaRecepcion",
                                            "FechaDoc", "sGrupo", "sTipoDoc", "sRespuesta", "FechaRespuesta", "sDocRespuesta",
                                            "sExpediente", "sProyecto", "sCliente", "mNotificadoA", "fConfidencial"}},
        {QStringLiteral("Origin / Destination"), {"sOrigen", "sRemitente", "sPorOrdenDe", "mDirecRemitente", "sDestino",
                                                  "sDestinatario", "mDirecDestinatario"}},
        {QStringLiteral("Edition"), {"sEditorial", "sISBN", "sCentroCompra", "FechaCompra", "PrecioCompra"}},
        {QStringLiteral("Location"), {"sUbicacionCompleta", "sUbicacionDetallada", "sSoporte", "sPath", "sFichero", "sTipoFichero"}},
        {QStringLiteral("Loan"), {"fPrestado", "sPrestadoA", "FechaPrestamo", "FechaLimiteDevolucion", "VecesPrestado"}},
        {QStringLiteral("Miscelaneous"), {"FechaCaducidad", "FechaDestruccion", "sCreadoPor", "FechaCreacion", "sModificadoPor", "FechaModif"}},
    };
}

QString TFormRegistroDoc::summaryHtml() const
{
    DataSet *ds = dataSet();
    const QStringList types = RegisterFilters::typeItems();
    // Read from the current record with value(), unlike cellLook(), which reads a given row. A
    // null or unknown code leaves the second cell of the row empty.
    const int type = ds->value(QStringLiteral("pTipoDocReg")).toInt();
    QString html = QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                       .arg(QStringLiteral("Type of entry"), type >= 1 && type <= 2 ? types.at(type - 1) : QString());
    // Gives the due date the same colours as the grid. A default QColor is invalid and stands for
    // no colour; if the rule in cellLook() changes, this one must change with it.
    const auto due = [this, ds](const QString &field) -> QColor {
        if (field != QLatin1String("FechaRespuesta"))
            return {};
        switch (RegisterFilters::replyMark(ds->value(field), ds->value(QStringLiteral("pRespuesta")), today, warningDays())) {
        case RegisterFilters::Mark::Due: return QColor(Qt::red);
        case RegisterFilters::Mark::Close: return QColor(0x80, 0, 0);
        default: return {};
        }
    };
    // The type row built above goes first, followed by the listed fields in this order. The last
    // argument replaces the captions of two fields.
    return html + summaryRows({"sDestino", "sDestinatario", "sGrupo", "sNombre", "FechaRegistro", "sOrigen", "sRemitente", "sFichero",
                               "FechaRecepcion", "sTipoDoc", "sExpediente", "sProyecto", "sCliente", "sUbicacionCompleta", "sRespuesta",
                               "FechaRespuesta", "sDocRespuesta", "FechaDoc"},
                              due,
                              {{QStringLiteral("FechaRespuesta"), QStringLiteral("Límite resp.")},
                               {QStringLiteral("sDocRespuesta"), QStringLiteral("Es respuesta a")}});
}

TFormEditarRegistroDoc *TFormRegistroDoc::editor()
{
    // Made on first use and then kept, so state set on it lasts from one call to the next. The
    // window is its parent and deletes it.
    if (!m_editor)
        m_editor = new TFormEditarRegistroDoc(dataModule(), options(), this);
    return m_editor;
}
