#include "catalogues/CatalogueWindows.h"

#include "catalogues/AgendaWindow.h"
#include "catalogues/CatalogueEditors.h"
#include "catalogues/LocationWindows.h"
#include "catalogues/TFormEditarAgenda.h"
#include "base/tExcepcion.h"
#include "ui/DataControls.h"
#include "grid/TcxGrid.h"
#include "grid/tFormMdi.h"

#include <QTableView>

namespace {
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
    case 18:
        return QStringList{"sNombre"} + stamps;
    default:
        return QStringList{"sNombre", "mNotas"} + stamps;
    }
}
} // namespace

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
    default:
        return crearEditorSencillo(code, data, options, parent);
    }
}

void Crear_Desde_Lookup(int code, LookupBox *box, const QString &text, TFormModuloDatos *data, OptionsRecord &options)
{
    const bool allowed = !data->isServer() || (data->derechosUsuario(data->serverUser()) & Derechos::BdsAux);
    std::unique_ptr<TFormEditarCatalogo> editor(crearEditorCatalogo(code, data, options, box ? box->window() : nullptr));
    if (!editor)
        return;
    LookupCreation::crear(box, text, allowed, [&editor](const QString &name) {
        return editor->Ejecutar(meCrear, name) == QDialog::Accepted ? editor->postedKey() : QVariant();
    });
}

namespace CatalogueWindows {

bool hasList(int code)
{
    return (code >= 3 && code <= 13) || code == 17 || code == 18 || (code >= 19 && code <= 21);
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
    if (ds->recNo() >= 0)
        window.cxGrid->view()->selectRow(ds->recNo());
    window.MostrarNumRegistros();
    window.cxGrid->setFocus();
}

std::unique_ptr<tFormMdi> create(int code, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
{
    if (code == 10)
        return std::make_unique<TFormUbicaciones>(data, options, parent);
    std::unique_ptr<tFormMdi> window = (code == 17 || code >= 19)
                                           ? std::unique_ptr<tFormMdi>(std::make_unique<TFormAgenda>(code, data, options, parent))
                                           : std::make_unique<tFormMdi>(code, true, data, options, parent);
    window->cxGrid->designColumns(gridColumns(code));
    if (!hasList(code))
        return window;
    tFormMdi *w = window.get();
    auto *editor = crearEditorCatalogo(code, data, options, w);
    w->openEditor = [w, editor](int action) { runEditor(*w, *editor, action); };
    return window;
}

void open(int code, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
{
    std::unique_ptr<tFormMdi> window = create(code, data, options, parent);
    window->exec();
}

} // namespace CatalogueWindows
