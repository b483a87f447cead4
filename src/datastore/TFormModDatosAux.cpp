/*
 * Presents the one table BdAgenda as four datasets: one over every row and three filtered on
 * pFuncion. A row posted through them first takes its view's code and then goes through the main
 * module's shared hook, and edit and delete errors are passed to that module too.
 */
#include "datastore/TFormModDatosAux.h"

#include "datastore/TFormModuloDatos.h"

TFormModDatosAux::TFormModDatosAux(TFormModuloDatos *main) : QObject(main), m_main(main)
{
    auto make = [this](const char *name, int code) {
        auto *t = new Table(m_main->engine(), QString::fromLatin1(name), QStringLiteral("BdAgenda"), this);
        t->functionCode = code;
        t->beforePost = [this](DataSet &ds) { BeforePost_Comun(ds); };
        t->onEditError = [this](DataSet &ds, const EngineError &e) { return m_main->Rutina_EditError(ds, e); };
        t->onDeleteError = [this](DataSet &ds, const EngineError &e) { return m_main->Rutina_DeleteError(ds, e); };
        // Code 0 sets no filter, so TblAgenda shows the rows of all codes.
        if (code) {
            t->setFilterText(QStringLiteral("pFuncion = %1").arg(code));
            t->setFiltered(true);
        }
        return t;
    };
    TblAgenda = make("TblAgenda", 0);
    TblContactos = make("TblContactos", 19);
    TblEditoriales = make("TblEditoriales", 20);
    TblCentrosCompra = make("TblCentrosCompra", 21);
}

// A pFuncion already filled in is kept.
void TFormModDatosAux::BeforePost_Comun(DataSet &ds)
{
    // A new row of a view belongs to that view's list.
    if (ds.functionCode && ds.isInserting() && ds.value(QStringLiteral("pFuncion")).isNull())
        ds.setValue(QStringLiteral("pFuncion"), ds.functionCode);
    m_main->BeforePost_Comun(ds);
}
