/*
 * Turns a numeric function code into a list window, its columns and its editor. The window's
 * openEditor callback carries a record command through runEditor to the editor's Ejecutar and then
 * back to the grid. Lookup boxes use the same editor factory to create an entry in place. Codes 14
 * to 16 also feed the register editor's boxes, so their cursors are reread after such a creation
 * and when the list window finishes. The contacts list additionally hooks the data module's grid
 * view to have its sorting done in SQL.
 */
#include "catalogues/CatalogueWindows.h"

#include "catalogues/AgendaWindow.h"
#include "catalogues/CatalogueEditors.h"
#include "catalogues/LocationWindows.h"
#include "catalogues/RegisterCatalogueEditors.h"
#include "catalogues/TFormEditarAgenda.h"
#include "base/tExcepcion.h"
#include "ui/DataControls.h"
#include "grid/TcxGrid.h"
#include "grid/tFormMdi.h"

#include <QTableView>

namespace {
// Each set ends with the two date stamps, and a code without a case gets name and notes: code 9
// yields sNombre, mNotas, FechaModif, FechaCreacion.
QStringList gridColumns(int code)
{
    const QStringList stamps = {QStringLiteral("FechaModif"), QStringLiteral("FechaCreacion")};
    switch (code) {
    case 7:
        return QStringList{"sNombre", "sCodigo", "sCliente", "FechaIni", "FechaFin", "mNotas"} + stamps;
    case 8:
        return QStringList{"sNombre", "sCargo", "mNotas"} + stamps;
    case 11:
        return QStringList{"sNombre", "sExtensionesStr", "mExtensiones", "mNotas"} + stamps;
    case 13:
        return QStringList{"sNombre", "sTipoSoporte", "sIdentificacion", "sUbicacionCodigo", "sUbicacionNombre",
                           "sUbicacionCompleta", "sUbicacionDetallada", "mEtiqueta", "NumCopias", "mNotas"}
               + stamps;
    case 17: case 19: case 20: case 21:
        return QStringList{"sNombre", "sCodigoCliente", "sContacto", "sTelefono", "sMovil", "sFax", "sEmail", "sWeb", "sId",
                           "mDireccion", "sCodigo", "sPoblacion", "sProvincia", "sPais", "mNotas"}
               + stamps;
    // Needs its own case because the default would add mNotas.
    case 18:
        return QStringList{"sNombre"} + stamps;
    case 14:
        return QStringList{"sNombre", "mDireccion", "mNotas"} + stamps;
    case 15:
        return QStringList{"sEntidad", "sNombre", "sCargo", "mDireccion", "mNotas"} + stamps;
    case 16:
        return QStringList{"sNumero", "sDescripcion", "Fecha", "mNotas"} + stamps;
    default:
        return QStringList{"sNombre", "mNotas"} + stamps;
    }
}
} // namespace

// The result is a raw pointer: create passes its window as parent and keeps only the pointer,
// while Crear_Desde_Lookup holds the editor in a unique_ptr and destroys it on return.
TFormEditarCatalogo *crearEditorCatalogo(int code, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
{
    switch (code) {
    case 7:
        return new TFormEditarProyecto(data, options, parent);
    case 8:
        return new TFormEditarAutor(data, options, parent);
    case 10:
        return new TFormEditarUbicacion(data, options, parent);
    case 11:
        return new TFormEditarTipoFichero(data, options, parent);
    case 13:
        return new TFormEditarSoporte(data, options, parent);
    case 17: case 19: case 20: case 21:
        return new TFormEditarAgenda(code, data, options, parent);
    case 18:
        return new TFormEditarPais(data, options, parent);
    case 14:
        return new TFormEditarEntidadReg(data, options, parent);
    case 15:
        return new TFormEditarContactoReg(data, options, parent);
    case 16:
        return new TFormEditarExpedienteReg(data, options, parent);
    default:
        return crearEditorSencillo(code, data, options, parent);
    }
}

void Crear_Desde_Lookup(int code, LookupBox *box, const QString &text, TFormModuloDatos *data, OptionsRecord &options,
                        const QString &ownerName)
{
    // The rights test applies only when the data module is a server; there the user's mask must
    // contain the BdsAux bit.
    const bool allowed = !data->isServer() || (data->derechosUsuario(data->serverUser()) & Derechos::BdsAux);
    std::unique_ptr<TFormEditarCatalogo> editor(crearEditorCatalogo(code, data, options, box ? box->window() : nullptr));
    if (!editor)
        return;
    editor->ownerName = ownerName;
    // The callback captures the local editor by reference, so it is valid only until this function
    // returns. An invalid QVariant reports that the editor was not accepted; otherwise the box
    // gets the key of the posted record.
    LookupCreation::crear(box, text, allowed, [&](const QString &name) {
        if (editor->Ejecutar(meCrear, name) != QDialog::Accepted)
            return QVariant();
        // The register editor's other boxes over the same list see the new entry at once.
        CatalogueWindows::refreshRegisterLookups(code, data);
        return editor->postedKey();
    });
}

namespace CatalogueWindows {

QString contactsFirstLine(const QString &sortText)
{
    // The space after the field name is part of the test: "sEntidad ASC" selects the join,
    // "sNombre ASC" the plain table. The outer join keeps contacts that have no entity.
    if (sortText.contains(QLatin1String("sEntidad ")))
        return QStringLiteral("select a.*, b.sNombre as sEntidad from BdContactosReg as a "
                              "left outer join BdEntidadesReg as b on (a.pEntidad = b.Id) ");
    return QStringLiteral("select * from BdContactosReg");
}

bool hasList(int code)
{
    return code >= 3 && code <= 21;
}

// Codes other than 14, 15 and 16 leave the list empty, so callers may pass any code.
void refreshRegisterLookups(int code, TFormModuloDatos *data)
{
    QList<DataSet *> lists;
    if (code == 14)
        lists = {data->TblEntidadesReg, data->TblEntidadesRegEd};
    else if (code == 15)
        lists = {data->TblContactosReg, data->TblContactosRegEd1, data->TblContactosRegEd2};
    else if (code == 16)
        lists = {data->TblExpedientesReg};
    for (DataSet *ds : lists)
        try {
            // Closed cursors stay closed, and the try inside the loop lets the remaining cursors
            // refresh after one fails.
            if (ds->isOpen())
                ds->refresh();
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
        }
}

void runEditor(tFormMdi &window, TFormEditarCatalogo &editor, int action)
{
    DataSet *ds = window.dataSet();
    try {
        switch (action) {
        case 0:
            editor.Ejecutar(meCrear);
            break;
        case 1:
            editor.Ejecutar(meEditar);
            break;
        case 2:
            // A copy is an append with this flag raised. It must drop on both the normal and the
            // throwing path, or the next plain add would copy too; the rethrow reaches the outer
            // handler, which reports it.
            ds->copyOnAppend = true;
            try {
                editor.Ejecutar(meCrear);
            } catch (...) {
                ds->copyOnAppend = false;
                throw;
            }
            ds->copyOnAppend = false;
            break;
        case 3:
            editor.Ejecutar(meEliminar);
            break;
        default:
            return;
        }
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    // Also runs after a reported error, so the grid matches wherever the record cursor ended up.
    window.cxGrid->showCurrentRow();
    window.MostrarNumRegistros();
    window.cxGrid->setFocus();
}

std::unique_ptr<tFormMdi> create(int code, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
{
    // Locations return early because their window designs its own columns and wires its own
    // editor.
    if (code == 10)
        return std::make_unique<TFormUbicaciones>(data, options, parent);
    // 18 falls between the address book codes but opens as a plain list.
    std::unique_ptr<tFormMdi> window = (code == 17 || code >= 19)
                                           ? std::unique_ptr<tFormMdi>(std::make_unique<TFormAgenda>(code, data, options, parent))
                                           : std::make_unique<tFormMdi>(code, true, data, options, parent);
    window->cxGrid->designColumns(gridColumns(code));
    if (!hasList(code))
        return window;
    tFormMdi *w = window.get();
    auto *editor = crearEditorCatalogo(code, data, options, w);
    w->openEditor = [w, editor](int action) { runEditor(*w, *editor, action); };
    if (code == 15) {
        // The list's statement: contacts sorted by their entity's name join the entities.
        Query *list = data->QryContactosReg;
        w->cxGrid->sortableFields = {QStringLiteral("sEntidad")};
        // The clause is stored first because rebuilding the query calls back into gridViewOf
        // below, which reads it from the property.
        w->cxGrid->sortInDatabase = [w, data, list](const QString &clause) {
            w->setProperty("sortText", clause);
            data->Callback_Construir_Query(list);
        };
        // The earlier handler is kept so that other queries still reach it and so that it can be
        // put back; the two lambdas share it.
        auto previous = std::make_shared<TFormModuloDatos::GridViewFn>(data->gridViewOf);
        data->gridViewOf = [w, list, previous](Query &q, TFormModuloDatos::GridView &view) {
            if (&q != list)
                return *previous ? (*previous)(q, view) : false;
            view.gridMode = true;
            // Cards are ordered by name whatever the grid's sort was. The first line is derived
            // from the same clause, so the join is present exactly when the order needs it.
            view.sortClause = w->cxGrid->levelKind() == TcxGrid::LevelCards ? QStringLiteral("sNombre ASC")
                                                                              : w->property("sortText").toString();
            view.firstLine = contactsFirstLine(view.sortClause);
            return true;
        };
        // Without this the data module would keep a handler holding a dangling window pointer.
        // With data as context, the connection also ends if the module goes first.
        QObject::connect(w, &QObject::destroyed, data, [data, previous] { data->gridViewOf = *previous; });
    }
    if (code >= 14 && code <= 16)
        QObject::connect(w, &QDialog::finished, data, [data, code] { refreshRegisterLookups(code, data); });
    return window;
}

void open(int code, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
{
    // The unique_ptr destroys the window after exec returns, which also triggers the handler
    // restoration set up in create.
    std::unique_ptr<tFormMdi> window = create(code, data, options, parent);
    window->exec();
}

} // namespace CatalogueWindows
