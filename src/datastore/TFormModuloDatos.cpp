/*
 * Builds the data sets of the main database, wires their hooks and look-ups, and runs the
 * operations that concern more than one table. The constructor fills m_dataSets and the
 * function-code map; useEngine then hands the sets one shared engine, which has to happen before
 * anything is opened. Editing goes through live queries paired with list queries: the before-post
 * hooks complete and stamp the row, and the after-post and after-delete hooks bring the list up to
 * date by means of IdRegistroASincronizar and m_lastStamp. Engine errors while editing or deleting
 * end in the two Rutina_ handlers, which decide between retry and abort. Bulk deletion, exclusive
 * access, compacting and first-use filling work directly on the engine.
 */
#include "datastore/TFormModuloDatos.h"

#include "base/Messages.h"
#include "datastore/Schema.h"
#include "base/tExcepcion.h"
#include "datastore/SqlText.h"
#include "datastore/TFormModDatosAux.h"
#include "datastore/TableUtils.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Drops the milliseconds, so 12:30:15.250 becomes 12:30:15.000. BeforePost_Comun writes this value
// into the row and keeps it in m_lastStamp, and QryVivo_AfterPost compares the two for equality,
// so both have to come from the same truncated value.
QDateTime nowWholeSeconds()
{
    QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-now.time().msec());
}

// Keys are field names in lower case, the form translateLabels also uses when it overwrites
// entries. A capital in a key here would leave the English label beside the translated one.
const QHash<QString, QString> &moduleLabels()
{
    static const QHash<QString, QString> labels = {
        {"subicacioncodigo", "Location (code)"}, {"subicacionnombre", "Location (name)"},
        {"subicacioncompleta", "Location (complete)"}, {"subicaciondetallada", "Location (additional)"},
        {"fechamodif", "Updated"}, {"fechacreacion", "Created"}, {"mnotas", "Notes"}, {"mdocrtf", "RTF document"},
        {"fhojacalc", "Spreadsheet"}, {"imagen", "Image"},
    };
    return labels;
}

} // namespace

// The order matters: table() and query() register the sets, the address book adds its own, then
// labels, look-ups and live pairs are set over the finished list. No engine is attached yet, so
// nothing can be opened until useEngine has run.
TFormModuloDatos::TFormModuloDatos(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("FormModuloDatos"));
    // Held as a replaceable function. It takes USER and falls back on USERNAME when that is unset
    // or empty; an empty result makes BeforePost_Comun leave the user columns alone.
    osUserName = [] {
        QString u = qEnvironmentVariable("USER");
        return u.isEmpty() ? qEnvironmentVariable("USERNAME") : u;
    };
    TblRedUsuarios = table("TblRedUsuarios", "BdRedUsuarios");
    TblRedConfig = table("TblRedConfig", "BdRedConfig");
    // These two tables lose the common hook that table() has just given them, so posting to them
    // sets no dates and no user names.
    TblRedUsuarios->beforePost = TblRedConfig->beforePost = nullptr;
    TblRedUsuarios->indexName = QStringLiteral("IdUsuario");
    QryDocumentos = query("QryDocumentos", "select * from BdDocumentos", 1);
    QryDocumentos->beforePost = [this](DataSet &ds) { QryDocumentosBeforePost(ds); };
    // A live query shares the function code of its list but is kept out of the code map, so
    // looking up code 1 gives QryDocumentos. The SQL given to it here is replaced by the list's in
    // pairLiveQueries.
    QryDocumentosVivo = query("QryDocumentosVivo", "", 1, true);
    QryRegistroDoc = query("QryRegistroDoc", "select * from BdRegistroDoc", 2);
    QryRegistroDoc->beforePost = [this](DataSet &ds) { QryRegistroDocBeforePost(ds); };
    QryRegistroDocVivo = query("QryRegistroDocVivo", "", 2, true);
    TblGruposDoc = table("TblGruposDoc", "BdGruposDoc", 3);
    TblGruposReg = table("TblGruposReg", "BdGruposReg", 4);
    TblTiposDocDoc = table("TblTiposDocDoc", "BdTiposDocDoc", 5);
    TblTiposDocReg = table("TblTiposDocReg", "BdTiposDocReg", 6);
    TblProyectos = table("TblProyectos", "BdProyectos", 7);
    TblAutores = table("TblAutores", "BdAutores", 8);
    TblIdiomas = table("TblIdiomas", "BdIdiomas", 9);
    TblUbicaciones = table("TblUbicaciones", "BdUbicaciones", 10);
    TblUbicaciones->beforePost = [this](DataSet &ds) { TblUbicacionesBeforePost(ds); };
    TblUbicaciones->beforeDelete = [this](DataSet &ds) { TblUbicacionesBeforeDelete(ds); };
    TblTiposFichero = table("TblTiposFichero", "BdTiposFichero", 11);
    TblTiposFichero->beforePost = [this](DataSet &ds) { TblTiposFicheroBeforePost(ds); };
    TblTipoSoporte = table("TblTipoSoporte", "BdTipoSoporte", 12);
    TblSoportes = table("TblSoportes", "BdSoportes", 13);
    QryEntidadesReg = query("QryEntidadesReg", "select * from BdEntidadesReg", 14);
    QryEntidadesRegVivo = query("QryEntidadesRegVivo", "select * from BdEntidadesReg", 14, true);
    QryContactosReg = query("QryContactosReg", "select * from BdContactosReg", 15);
    QryContactosReg->beforePost = [this](DataSet &ds) { QryContactosRegBeforePost(ds); };
    QryContactosRegVivo = query("QryContactosRegVivo", "select * from BdContactosReg", 15, true);
    TblExpedientesReg = table("TblExpedientesReg", "BdExpedientesReg", 16);
    TblClientes = table("TblClientes", "BdClientes", 17);
    TblPaises = table("TblPaises", "BdPaises", 18);
    TblPrestamos = table("TblPrestamos", "BdPrestamos", 22);
    TblFunciones = table("TblFunciones", "BdFunciones", 23);
    // Further cursors on tables that already have a query with a function code. They are made
    // without one, so codes 14 and 15 keep leading to the queries, while look-ups and editors can
    // move through these without disturbing the lists.
    TblEntidadesReg = table("TblEntidadesReg", "BdEntidadesReg");
    TblContactosReg = table("TblContactosReg", "BdContactosReg");
    TblEntidadesRegEd = table("TblEntidadesRegEd", "BdEntidadesReg");
    TblContactosRegEd1 = table("TblContactosRegEd1", "BdContactosReg");
    TblContactosRegEd2 = table("TblContactosRegEd2", "BdContactosReg");
    for (Table *t : {TblContactosReg, TblContactosRegEd1, TblContactosRegEd2})
        t->indexName = QStringLiteral("IndCargo");
    TblRespuestas = table("TblRespuestas", "BdRespuestas");
    TblTipoDocReg = table("TblTipoDocReg", "BdTipoDocReg");
    TblRegistroDocAux = table("TblRegistroDocAux", "BdRegistroDoc");
    // This second cursor on the register serves the look-up of the answered document's number, so
    // it is opened for reading.
    TblRegistroDocAux->readOnly = true;
    TblPaths = table("TblPaths", "BdPaths");
    TblBlobs = table("TblBlobs", "BdBlobs");
    QryAux = query("QryAux", "");

    // The address book must exist before setupLookups, which points publisher, purchase centre and
    // loan fields at its tables. Its sets do not come through table(), so they are entered into
    // m_dataSets and the code map by hand.
    auto *aux = new TFormModDatosAux(this);
    TblContactos = aux->TblContactos;
    TblEditoriales = aux->TblEditoriales;
    TblCentrosCompra = aux->TblCentrosCompra;
    for (Table *t : aux->tables()) {
        m_dataSets << t;
        if (t->functionCode)
            m_byFunction.insert(t->functionCode, t);
    }
    for (DataSet *ds : m_dataSets)
        ds->displayLabels = moduleLabels();
    // Look-ups are declared on the list queries and not on their live partners; pairing copies the
    // field definitions afterwards. Swapping these two calls would leave the live queries without
    // the looked-up names.
    setupLookups();
    pairLiveQueries();
    // Both times start at the moment of construction, so an error in the first few seconds already
    // counts as following a recent one.
    lastEditError = lastDeleteError = QDateTime::currentDateTime();
}

TFormModuloDatos::~TFormModuloDatos()
{
    // The sets are children of this object and outlive its members, the engine among them, so they
    // are closed here while the engine still exists. An exception leaving a destructor would end
    // the program, hence the empty handler.
    try {
        closeAll();
    } catch (...) {
    }
}

// Gives the table the common hooks and registers it; the constructor replaces beforePost
// afterwards where a table needs more. Code 0 means no function, and such a table can be found by
// name but not by code. The new object belongs to this module.
Table *TFormModuloDatos::table(const char *name, const char *tableName, int code)
{
    auto *t = new Table(nullptr, QString::fromLatin1(name), QString::fromLatin1(tableName), this);
    t->functionCode = code;
    t->beforePost = [this](DataSet &ds) { BeforePost_Comun(ds); };
    t->onEditError = [this](DataSet &ds, const EngineError &e) { return Rutina_EditError(ds, e); };
    t->onDeleteError = [this](DataSet &ds, const EngineError &e) { return Rutina_DeleteError(ds, e); };
    m_dataSets << t;
    if (code)
        m_byFunction.insert(code, t);
    return t;
}

// The counterpart of table() for queries. Only a query that has a code and is not live enters the
// code map; otherwise the live one, made after its list, would take the list's place there.
Query *TFormModuloDatos::query(const char *name, const char *sql, int code, bool live)
{
    auto *q = new Query(nullptr, QString::fromLatin1(name), this);
    q->functionCode = code;
    if (*sql)
        q->sql = QStringList{QString::fromLatin1(sql)};
    q->requestLive = live;
    q->beforePost = [this](DataSet &ds) { BeforePost_Comun(ds); };
    q->onEditError = [this](DataSet &ds, const EngineError &e) { return Rutina_EditError(ds, e); };
    q->onDeleteError = [this](DataSet &ds, const EngineError &e) { return Rutina_DeleteError(ds, e); };
    m_dataSets << q;
    if (code && !live)
        m_byFunction.insert(code, q);
    return q;
}

void TFormModuloDatos::setupLookups()
{
    // Derives the key column from the display name by changing its first letter: "sGrupo" is
    // looked up through "pGrupo". The text shown comes from sNombre unless another result column
    // is passed, as sCargo is for the contacts.
    auto names = [](DataSet *ds, std::initializer_list<std::pair<const char *, DataSet *>> list, const char *result = "sNombre") {
        for (const auto &[field, lookup] : list) {
            const QString f = QString::fromLatin1(field);
            ds->addLookupField(f, QLatin1Char('p') + f.mid(1), lookup, QString::fromLatin1(result));
        }
    };
    // Three display fields hang from the one key pUbicacion, so a change of location changes the
    // code, the name and the complete name together.
    auto location = [](DataSet *ds, Table *loc) {
        ds->addLookupField("sUbicacionCodigo", "pUbicacion", loc, "sCodigo", "Location (code)");
        ds->addLookupField("sUbicacionNombre", "pUbicacion", loc, "sNombre", "Location (name)");
        ds->addLookupField("sUbicacionCompleta", "pUbicacion", loc, "sNombreCompleto", "Location (complete)");
    };
    names(QryDocumentos, {{"sGrupo", TblGruposDoc}, {"sTipoDoc", TblTiposDocDoc}, {"sProyecto", TblProyectos},
                          {"sCliente", TblClientes}, {"sIdioma", TblIdiomas}, {"sEditorial", TblEditoriales},
                          {"sCentroCompra", TblCentrosCompra}, {"sPrestadoA", TblContactos}, {"sSoporte", TblSoportes},
                          {"sTipoFichero", TblTiposFichero}});
    location(QryDocumentos, TblUbicaciones);
    QryDocumentos->addLookupField("sPath", "pPath", TblPaths, "sPath");
    names(QryDocumentos, {{"sAutor", TblAutores}, {"sRevisado", TblAutores}, {"sAprobado", TblAutores},
                          {"sValidado", TblAutores}, {"sAceptado", TblAutores}});

    names(QryRegistroDoc, {{"sTipoDocReg", TblTipoDocReg}, {"sGrupo", TblGruposReg}, {"sTipoDoc", TblTiposDocReg},
                           {"sRespuesta", TblRespuestas}});
    // Dossiers are shown by number, in agreement with Campo_Nombre_Funcion, which gives sNumero
    // for code 16.
    QryRegistroDoc->addLookupField("sExpediente", "pExpediente", TblExpedientesReg, "sNumero");
    names(QryRegistroDoc, {{"sProyecto", TblProyectos}, {"sCliente", TblClientes}, {"sSoporte", TblSoportes},
                           {"sTipoFichero", TblTiposFichero}, {"sOrigen", TblEntidadesReg}, {"sDestino", TblEntidadesReg},
                           {"sEntidad", TblEntidadesReg}});
    names(QryRegistroDoc, {{"sRemitente", TblContactosReg}, {"sPorOrdenDe", TblContactosReg},
                           {"sDestinatario", TblContactosReg}, {"sContacto", TblContactosReg}}, "sCargo");
    names(QryRegistroDoc, {{"sEditorial", TblEditoriales}, {"sCentroCompra", TblCentrosCompra}, {"sPrestadoA", TblContactos}});
    // A document may answer another one of the same register. The look-up goes through the
    // auxiliary table, as the query cannot search itself without moving its own current row.
    QryRegistroDoc->addLookupField("sDocRespuesta", "pDocRespuesta", TblRegistroDocAux, "sNumDoc");
    location(QryRegistroDoc, TblUbicaciones);
    QryRegistroDoc->addLookupField("sPath", "pPath", TblPaths, "sPath");

    names(QryContactosReg, {{"sEntidad", TblEntidadesReg}});
    names(TblProyectos, {{"sCliente", TblClientes}});
    names(TblClientes, {{"sPais", TblPaises}});
    names(TblSoportes, {{"sTipoSoporte", TblTipoSoporte}});
    location(TblSoportes, TblUbicaciones);
    names(TblPrestamos, {{"sFuncion", TblFunciones}, {"sPrestadoA", TblContactos}});
    for (Table *agenda : {TblContactos, TblEditoriales, TblCentrosCompra})
        names(agenda, {{"sPais", TblPaises}});
    // Extensions are stored one to a line, and the calculated field shows them in a row:
    // "doc\r\ndocx" reads "doc docx". It takes the value of the row asked for, not of the current
    // one, since a grid paints many rows.
    TblTiposFichero->addCalculatedField(QStringLiteral("sExtensionesStr"), FieldType::String, 100,
                                        [](const DataSet &ds, int row) {
                                            return QVariant(ds.valueAt(row, QStringLiteral("mExtensiones"))
                                                                .toString()
                                                                .replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
                                        }).displayLabel = QStringLiteral("Extensiones");
}

// Labels come under two kinds of key, "field" or "table.field", both in lower case, and the one
// with the table wins. With "snombre" and "bdautores.snombre" present, the authors table takes the
// second and the rest take the first.
void TFormModuloDatos::translateLabels(const QHash<QString, QString> &labels)
{
    for (DataSet *ds : std::as_const(m_dataSets)) {
        const QString table = TableUtils::tableNameOfDataSet(*ds).toLower() + QLatin1Char('.');
        const auto labelOf = [&](const QString &field) {
            const QString f = field.toLower();
            return labels.value(table + f, labels.value(f));
        };
        // The hash is walked in no particular order. A general key is therefore resolved through
        // labelOf, which prefers the table's own label, so the result is the same whichever of the
        // two keys comes first.
        for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
            const QString key = it.key();
            if (!key.contains(QLatin1Char('.')))
                ds->displayLabels.insert(key, labelOf(key));
            else if (key.startsWith(table))
                ds->displayLabels.insert(key.mid(table.size()), it.value());
        }
        // Fields made already (looked-up names, calculated ones) take theirs now.
        for (Field &f : ds->fields())
            if (const QString label = labelOf(f.name); !label.isEmpty())
                f.displayLabel = label;
    }
}

// Finds the queries whose name ends in "Vivo" and ties each to its list: QryDocumentosVivo is the
// live side of QryDocumentos. A query whose list cannot be found is left as it was made, without
// synchronisation.
void TFormModuloDatos::pairLiveQueries()
{
    for (DataSet *ds : m_dataSets) {
        auto *live = qobject_cast<Query *>(ds);
        const QString name = ds->name();
        if (!live || name.size() <= 5 || !name.endsWith(QLatin1String("Vivo"), Qt::CaseInsensitive))
            continue;
        auto *list = qobject_cast<Query *>(dataSet(TableUtils::listQueryName(name)));
        if (!list)
            continue;
        // This map is what Funcion_DataSet uses to find the code of a live query, and what the
        // hooks set below use to find the list they have to update.
        m_listOfLive.insert(live, list);
        TableUtils::copyFieldDefinitions(*list, *live);
        live->sql = list->sql;
        live->requestLive = true;
        live->afterPost = [this](DataSet &d) { QryVivo_AfterPost(d); };
        live->beforeDelete = [this](DataSet &d) { QryVivo_BeforeDelete(d); };
        live->afterDelete = [this](DataSet &d) { QryVivo_AfterDelete(d); };
    }
}

// Compares names without regard to capitals and gives nullptr when there is no such set, so
// callers have to test the result.
DataSet *TFormModuloDatos::dataSet(const QString &componentName) const
{
    for (DataSet *ds : m_dataSets)
        if (ds->name().compare(componentName, Qt::CaseInsensitive) == 0)
            return ds;
    return nullptr;
}

// The sets hold a plain pointer to the engine, which this module owns. They are closed first
// because the assignment destroys the previous engine, and are then given the new pointer. They
// stay closed until somebody opens them.
void TFormModuloDatos::useEngine(std::unique_ptr<Engine> engine)
{
    closeAll();
    m_engine = std::move(engine);
    for (DataSet *ds : m_dataSets)
        ds->setEngine(m_engine.get());
}

void TFormModuloDatos::Abrir_Base_Datos_Local(const QString &dataDir)
{
    // The new engine is made before useEngine starts, so if opening it throws, the current engine
    // and its open sets are untouched.
    useEngine(Engine::openLocal(dataDir));
}

void TFormModuloDatos::connectServer(const ServerParams &params, const QString &userName, int userRecord)
{
    // The user is recorded after the engine is in place; a failed connection keeps the earlier
    // user together with the earlier engine. The record number matters later: BeforePost_Comun
    // writes user names on a server only when it is above zero.
    useEngine(Engine::openServer(params));
    m_serverUser = userName;
    m_serverUserRecord = userRecord;
}

// An open connection is not enough: at least one data set must be open as well. After closeAll
// this gives false even though the engine is still connected, which is why Abrir_Exclusivo asks
// before closing.
bool TFormModuloDatos::databaseOpen() const
{
    if (!m_engine || !m_engine->isOpen())
        return false;
    for (DataSet *ds : m_dataSets)
        if (ds->isOpen())
            return true;
    return false;
}

void TFormModuloDatos::closeAll()
{
    for (DataSet *ds : m_dataSets)
        ds->close();
}

// Closes the sets before the connection they read from. The engine object is kept, so
// Abrir_Bases_Datos_Permanentes can open it again. A failure is only logged, and pending events
// are handled in either case.
void TFormModuloDatos::Cerrar_Bases_Datos_Permanentes()
{
    try {
        closeAll();
        if (m_engine)
            m_engine->close();
    } catch (const std::exception &e) {
        logSilently(QStringLiteral("Cerrar_Bases_Datos_Permanentes"), e);
    }
    QCoreApplication::processEvents();
}

// Opens the engine and the sets that stay open during the session, and on request the set of the
// current window. On failure the sets are closed, a repair is offered where one is available, and
// the opening is tried again after it. If that leads nowhere, terminate is called and the result
// is false.
bool TFormModuloDatos::Abrir_Bases_Datos_Permanentes(bool openCurrentWindow)
{
    try {
        // Thrown inside the try so that a missing engine takes the same path as a real opening
        // error, with the message and the offer of repair.
        if (!m_engine)
            throw EngineError(EngineCode::ConnectionLost, QStringLiteral("No database has been opened"));
        m_engine->open();
        if (isServer()) {
            TblRedConfig->open();
            TblRedUsuarios->open();
        }
        TblBlobs->open();
        // The hook may be unset, and it may also answer that the current window has no data set,
        // so both are tested.
        if (openCurrentWindow && currentWindowDataSet)
            if (DataSet *ds = currentWindowDataSet())
                ds->open();
        return true;
    } catch (const std::exception &e) {
        // An engine error carries its text as a QString; for other exceptions what() is converted
        // from the local encoding.
        const QString message = dynamic_cast<const EngineError *>(&e) ? static_cast<const EngineError &>(e).message()
                                                                     : QString::fromLocal8Bit(e.what());
        closeAll();
        if (repairAvailable && repairAvailable()) {
            if (Messages::Preguntar(QStringLiteral("Error"),
                                    QStringLiteral("The following error has occurred opening the databases: \r\r%1\r\r"
                                                   "Do you want to repair the databases now?").arg(message),
                                    false, Messages::YesNo, Messages::Error)) {
                if (runRepair)
                    runRepair();
                // The opening is repeated only when the engine is open after the repair. The call
                // is recursive, so a second failure asks the question again, and the user's
                // refusal is what ends the chain.
                if (m_engine && m_engine->isOpen())
                    return Abrir_Bases_Datos_Permanentes(true);
            }
        } else {
            Messages::Avisar(QStringLiteral("Error"),
                             QStringLiteral("The following error has occurred opening the databases: \r\r%1\r\rTo repair "
                                            "the databases is necessary to connect to the server as Administrator.")
                                 .arg(message),
                             Messages::Warning);
        }
        if (terminate)
            terminate();
        return false;
    }
}

// Clears the flag on every table of the module, the auxiliary register cursor included. Queries
// have no such flag here and are passed over.
void TFormModuloDatos::Quitar_Solo_Lectura()
{
    for (DataSet *ds : m_dataSets)
        if (auto *t = qobject_cast<Table *>(ds))
            t->readOnly = false;
}

// Bit 0x80 of a code is ignored, so 0x81 finds the same set as 1. Code 0 and unknown codes give
// nullptr.
DataSet *TFormModuloDatos::DataSet_Funcion(int code) const
{
    return m_byFunction.value(code & ~0x80, nullptr);
}

// The reverse of DataSet_Funcion. A live query is first exchanged for its list, since only the
// list is in the map. The result is 0 for sets without a function, such as TblPaths.
int TFormModuloDatos::Funcion_DataSet(const DataSet *ds) const
{
    if (auto *live = qobject_cast<Query *>(const_cast<DataSet *>(ds)))
        if (Query *list = m_listOfLive.value(live))
            ds = list;
    for (auto it = m_byFunction.cbegin(); it != m_byFunction.cend(); ++it)
        if (it.value() == ds)
            return it.key();
    return 0;
}

QString TFormModuloDatos::Campo_Nombre_Funcion(int code)
{
    return (code & ~0x80) == 16 ? QStringLiteral("sNumero") : QStringLiteral("sNombre");
}

// Builds sort names from field names by turning the first letter into a capital S: code 1 gives
// "SNombre" and code 16 "SNumero". Contacts, code 15, sort by entity first, as "SEntidad;SNombre",
// and the register, code 2, by "SNumDoc".
QString TFormModuloDatos::Orden_Defecto_Funcion(int code)
{
    code &= ~0x80;
    if (code == 2)
        return QStringLiteral("SNumDoc");
    if (code == 15)
        return QStringLiteral("SEntidad;") + Campo_Nombre_Funcion(code).replace(0, 1, QLatin1Char('S'));
    return Campo_Nombre_Funcion(code).replace(0, 1, QLatin1Char('S'));
}

// Only stores the condition. The rows change when Callback_Construir_Query next rebuilds the SQL.
void TFormModuloDatos::setExternalFilter(Query *query, const QString &filter)
{
    m_externalFilter.insert(query, filter);
}

QString TFormModuloDatos::Callback_Filtro_Externo(Query *query) const
{
    if (query != QryDocumentos && query != QryRegistroDoc && query != QryEntidadesReg && query != QryContactosReg) {
        Messages::Avisar(QStringLiteral("Error"),
                         QStringLiteral("Callback_Filtro_Externo recibió como parámetro un Query equivocado"), Messages::Warning);
        return {};
    }
    return m_externalFilter.value(query);
}

// Rebuilds the SQL of one of the four list queries from the grid's state and the external filter,
// for instance "select * from BdDocumentos", "where ...", "order by ...", one clause to a line. An
// open query is run again; a closed one just receives the text. Other queries are refused with a
// message.
void TFormModuloDatos::Callback_Construir_Query(Query *query)
{
    if (query != QryDocumentos && query != QryRegistroDoc && query != QryEntidadesReg && query != QryContactosReg) {
        Messages::Avisar(QStringLiteral("Error"),
                         QStringLiteral("Callback_Construir_Query recibió como parámetro un Query equivocado"), Messages::Warning);
        return;
    }
    query->disableControls();
    const bool wasOpen = query->isOpen();
    QVariant key;
    // The key has to be read before the SQL changes, because reopening loses the current row. It
    // stays invalid, and nothing is located later, when the query is closed, empty or not meant to
    // keep its row.
    if (wasOpen && !query->isEmpty() && query->keepCurrentRow)
        key = query->currentKey();
    const QString table = Schema::tableOfFunction(query->functionCode);
    GridView view;
    const bool hasView = gridViewOf && gridViewOf(*query, view);
    QStringList lines;
    QString sort;
    // Only in grid mode do the select line and the order come from the grid. Its filter is applied
    // further down in both modes.
    if (hasView && view.gridMode) {
        lines << (view.firstLine.isEmpty() ? QStringLiteral("select * from ") + table : view.firstLine);
        sort = view.sortClause;
    } else {
        lines << QStringLiteral("select * from ") + table;
    }
    QString where = m_externalFilter.value(query);
    // With two conditions present they go through joinConditions, so that an "or" inside one of
    // them does not spill over into the other. A single condition is used as it stands.
    if (hasView && !view.filterSql.trimmed().isEmpty())
        where = where.trimmed().isEmpty() ? view.filterSql : SqlText::joinConditions(view.filterSql, where);
    if (!where.trimmed().isEmpty())
        lines << QStringLiteral("where ") + where;
    if (!sort.trimmed().isEmpty())
        lines << QStringLiteral("order by ") + sort;
    query->sql = lines;
    try {
        if (wasOpen) {
            query->reopen();
            if (key.isValid() && key.toLongLong() > 0)
                query->locate(query->keyField(), key);
        }
    } catch (...) {
        // Each disableControls needs its enableControls, also when reopening fails; otherwise the
        // controls bound to the query would stay frozen. The error then goes on to the caller.
        query->enableControls();
        throw;
    }
    query->enableControls();
    // Called by hand once the controls are enabled, so that whatever follows the current row
    // catches up after the rebuild.
    query->runAfterScroll();
}

// Completes a row just before it is written: dates, user names and the two attachment flags, each
// only where the table has the column. An exception is logged and goes no further, so a failure
// here does not stop the post.
void TFormModuloDatos::BeforePost_Comun(DataSet &ds)
{
    try {
        const QDateTime now = nowWholeSeconds();
        if (ds.hasField(QStringLiteral("FechaCreacion")) && ds.isInserting())
            ds.setValue(QStringLiteral("FechaCreacion"), now);
        if (ds.hasField(QStringLiteral("FechaModif"))) {
            ds.setValue(QStringLiteral("FechaModif"), now);
            // Only a live query has a list to update. The id is kept for QryVivo_AfterPost
            // together with the stamp; a new row has no id yet and leaves -1, which tells that
            // hook to read the id from the posted row.
            if (qobject_cast<Query *>(&ds) && ds.isLive()) {
                const qint64 id = ds.value(QStringLiteral("Id")).toLongLong();
                IdRegistroASincronizar = id < 1 ? -1 : id;
                m_lastStamp = now;
            }
        }
        if (isServer()) {
            // On a server the names come from the connected user, and are not written when that
            // user has no record. The creator is set on insertion only, the modifier on each post.
            if (m_serverUserRecord > 0) {
                if (ds.hasField(QStringLiteral("sCreadoPor")) && ds.isInserting())
                    ds.setValue(QStringLiteral("sCreadoPor"), m_serverUser);
                if (ds.hasField(QStringLiteral("sModificadoPor")))
                    ds.setValue(QStringLiteral("sModificadoPor"), m_serverUser);
            }
        } else {
            const QString user = osUserName ? osUserName().trimmed() : QString();
            if (!user.isEmpty()) {
                if (ds.hasField(QStringLiteral("sCreadoPor")) && ds.isInserting())
                    ds.setValue(QStringLiteral("sCreadoPor"), user);
                if (ds.hasField(QStringLiteral("sModificadoPor")))
                    ds.setValue(QStringLiteral("sModificadoPor"), user);
            }
        }
        // The flag is either true or null; it does not become false when the object is removed.
        if (ds.hasField(QStringLiteral("fBlobOle")))
            ds.setValue(QStringLiteral("fBlobOle"), ds.isNull(QStringLiteral("BlobOle")) ? QVariant() : QVariant(true));
        if (ds.hasField(QStringLiteral("fHojaCalc"))) {
            // For a live query the code comes from its list, and a set outside the map falls back
            // on its own functionCode. Blobs are filed by function and record, so a wrong code
            // would miss the sheet. A row without Id has none yet, and the database is not asked.
            const int code = Funcion_DataSet(&ds) ? Funcion_DataSet(&ds) : ds.functionCode;
            const QVariant id = ds.value(QStringLiteral("Id"));
            const bool sheet = !id.isNull()
                               && ds.engine()->scalar(QStringLiteral("select count(*) from BdBlobs where TipoBlob = 2 and "
                                                                     "pFuncion = ? and pRegistro = ?"),
                                                      {code, id}).toInt() > 0;
            ds.setValue(QStringLiteral("fHojaCalc"), sheet);
        }
    } catch (const std::exception &e) {
        logSilently(QStringLiteral("Error BeforePost_Comun"), e);
    }
}

// Works on the file name alone, so a dot in a folder does not count: "v1.2/readme" gives an empty
// text. "Report.PDF" gives "pdf" and "data.tar.gz" gives "gz"; a name ending in a dot gives an
// empty text too.
QString TFormModuloDatos::extensionOf(const QString &fileName)
{
    const QString name = QFileInfo(fileName.trimmed()).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return name.mid(dot + 1).trimmed().remove(QLatin1Char('.')).toLower();
}

// Derives the extension and the file type from sFichero, then goes on to the common hook. Both are
// computed anew on each post, so values set by hand do not last. A failure is logged and the
// common part still runs.
void TFormModuloDatos::BeforePost_Ficheros(DataSet &ds)
{
    try {
        const QString file = ds.value(QStringLiteral("sFichero")).toString();
        const QString ext = extensionOf(file);
        ds.setValue(QStringLiteral("sExtension"), ext.isEmpty() ? QVariant() : QVariant(ext));
        // A blank name becomes null and takes its folder with it, so no row keeps a path without a
        // file.
        if (file.trimmed().isEmpty()) {
            ds.setValue(QStringLiteral("sFichero"), QVariant());
            ds.setValue(QStringLiteral("pPath"), QVariant());
        }
        // Stays null when the extension is empty or no type lists it, and that null then replaces
        // whatever type the row had.
        QVariant type;
        if (!ext.isEmpty()) {
            // The first type in table order whose list holds the extension as a whole line.
            QSqlQuery q = ds.engine()->exec(QStringLiteral("select Id, mExtensiones from BdTiposFichero where "
                                                           "lower(mExtensiones) like ? order by Id"),
                                            {QLatin1Char('%') + ext + QLatin1Char('%')});
            // The "like" only narrows the search: for "doc" it also brings a type that lists just
            // "docx". Comparing whole lines discards that one, and the loop ends at the first type
            // with a true match, the lowest Id.
            while (q.next() && type.isNull()) {
                const QStringList lines = q.value(1).toString().toLower().split(QStringLiteral("\r\n"));
                for (const QString &line : lines)
                    if (line.trimmed() == ext)
                        type = q.value(0).toLongLong();
            }
        }
        ds.setValue(QStringLiteral("pTipoFichero"), type);
    } catch (const std::exception &e) {
        logSilently(QStringLiteral("Error en BeforePost_Ficheros"), e);
    }
    BeforePost_Comun(ds);
}

void TFormModuloDatos::TblTiposFicheroBeforePost(DataSet &ds)
{
    try {
        const QString ext = ds.value(QStringLiteral("mExtensiones")).toString();
        // Ends the list with a line break, so "doc" is stored as "doc\r\n" and a text appended
        // later starts on its own line. Texts of two characters or fewer are left as typed.
        if (ext.size() > 2 && !ext.endsWith(QLatin1String("\r\n")))
            ds.setValue(QStringLiteral("mExtensiones"), ext + QStringLiteral("\r\n"));
    } catch (const std::exception &e) {
        logSilently(QStringLiteral("Error en TblTiposFicheroBeforePost"), e);
    }
    BeforePost_Comun(ds);
}

// The complete name is a stored copy made from the other two: "Shelf" with code "A1" gives "Shelf
// / A1". It is rewritten on each post, so the three columns agree.
void TFormModuloDatos::TblUbicacionesBeforePost(DataSet &ds)
{
    ds.setValue(QStringLiteral("sNombreCompleto"),
                ds.value(QStringLiteral("sNombre")).toString() + QStringLiteral(" / ") + ds.value(QStringLiteral("sCodigo")).toString());
    BeforePost_Comun(ds);
}

void TFormModuloDatos::QryDocumentosBeforePost(DataSet &ds)
{
    BeforePost_Ficheros(ds);
}

// Entity and contact are copies of one side of the letter: the sender's for type 1, which
// Inicializar_Tablas_Fijas names "Input", and the addressee's for any other value, null included.
// Lists can thus filter by one column for both directions.
void TFormModuloDatos::QryRegistroDocBeforePost(DataSet &ds)
{
    const bool incoming = ds.value(QStringLiteral("pTipoDocReg")).toInt() == 1;
    ds.setValue(QStringLiteral("pEntidad"), ds.value(incoming ? QStringLiteral("pOrigen") : QStringLiteral("pDestino")));
    ds.setValue(QStringLiteral("pContacto"), ds.value(incoming ? QStringLiteral("pRemitente") : QStringLiteral("pDestinatario")));
    BeforePost_Ficheros(ds);
}

// Post and name stand in for each other when one is missing, as look-ups show sCargo. With both
// null, both stay null.
void TFormModuloDatos::QryContactosRegBeforePost(DataSet &ds)
{
    if (ds.isNull(QStringLiteral("sCargo")))
        ds.setValue(QStringLiteral("sCargo"), ds.value(QStringLiteral("sNombre")));
    else if (ds.isNull(QStringLiteral("sNombre")))
        ds.setValue(QStringLiteral("sNombre"), ds.value(QStringLiteral("sCargo")));
    BeforePost_Comun(ds);
}

// Copies the row just posted into the paired list, if that is open, so the list need not be run
// again.
void TFormModuloDatos::QryVivo_AfterPost(DataSet &ds)
{
    auto *live = qobject_cast<Query *>(&ds);
    Query *list = m_listOfLive.value(live);
    if (list && list->isOpen()) {
        const QDateTime posted = ds.value(QStringLiteral("FechaModif")).toDateTime();
        // If the current row does not carry the stamp just written, it is taken to be a different
        // row from the posted one, and the id kept before posting is used. When the stamps agree,
        // or the row was new and the kept id is -1, the current row's own Id serves.
        const QVariant key = (posted != m_lastStamp && IdRegistroASincronizar != -1)
                                 ? QVariant(IdRegistroASincronizar)
                                 : ds.value(QStringLiteral("Id"));
        list->disableControls();
        TableUtils::Replicar_Registro_Queries_Similares(ds, *list, QStringLiteral("Id"), key);
        list->enableControls();
    }
    // Reset even when no list was open; an id left over would make a later synchronisation act on
    // the wrong row.
    IdRegistroASincronizar = -1;
}

// The id is taken while the row still exists; after the deletion the query stands on another row
// and could no longer supply it.
void TFormModuloDatos::QryVivo_BeforeDelete(DataSet &ds)
{
    IdRegistroASincronizar = ds.value(QStringLiteral("Id")).toLongLong();
}

void TFormModuloDatos::QryVivo_AfterDelete(DataSet &ds)
{
    // A value of -1 means that no id was noted before the deletion, so the list row to synchronise
    // is unknown. The user is told and the list is left as it is.
    if (IdRegistroASincronizar == -1) {
        Messages::Avisar(QStringLiteral("Warning"),
                         QStringLiteral("The following error occurred writing to the database:\r\r%1")
                             .arg(QStringLiteral("IdRegistroASincronizar = -1")),
                         Messages::Warning);
        return;
    }
    if (Query *list = m_listOfLive.value(qobject_cast<Query *>(&ds)))
        TableUtils::Replicar_Registro_Queries_Similares(ds, *list, QStringLiteral("Id"), IdRegistroASincronizar);
    IdRegistroASincronizar = -1;
}

// The difference is rounded to whole seconds: 5.4 seconds count as 5 and are recent, 5.5 count as
// 6 and are not. The absolute value covers a clock set back in the meantime.
static bool recent(const QDateTime &when)
{
    return qAbs(qRound(when.msecsTo(QDateTime::currentDateTime()) / 1000.0)) < 6;
}

bool TFormModuloDatos::Ultimo_OnEditError_Reciente() const
{
    return recent(lastEditError);
}

bool TFormModuloDatos::Ultimo_OnDeleteError_Reciente() const
{
    return recent(lastDeleteError);
}

static bool askRetry(const char *text)
{
    return Messages::Preguntar(QStringLiteral("Warning"), QString::fromLatin1(text), false, Messages::YesNo, Messages::Warning);
}

// The name of the row being written when its table's one unique index is on that name, else empty.
static QString nameTaken(const DataSet &ds)
{
    const TableDef *t = Schema::table(ds.updateTable());
    if (!t || !ds.field(QStringLiteral("sNombre")))
        return {};
    // The index on the key itself is left out of the count. With a second unique index the
    // engine's error could stem from either, and blaming the name might be wrong, so the name is
    // returned only when exactly one remains and it is on sNombre.
    int unique = 0;
    bool onName = false;
    for (const IndexDef &i : t->indexes)
        if (i.presentAt(t->version) && i.uniqueAt(t->version) && i.fields != QStringList{t->keyField()}) {
            ++unique;
            onName = i.fields == QStringList{QStringLiteral("sNombre")};
        }
    return unique == 1 && onName ? ds.value(QStringLiteral("sNombre")).toString() : QString();
}

// Locks held by another user are the same question for edits and deletes.
static bool lockConflict(int code, DataSet::ErrorAction &action)
{
    const char *text = nullptr;
    if (code == EngineCode::RecordLocked)
        text = "The record you are trying to modify is locked by another user.\r\rDo you want to retry the operation?";
    else if (code == EngineCode::TableLocked)
        text = "The database you are trying to access is locked by another user.\r\rDo you want to retry the operation?";
    if (!text)
        return false;
    action = askRetry(text) ? DataSet::ErrorAction::Retry : DataSet::ErrorAction::Abort;
    return true;
}

// Decides what follows a failed edit: Retry repeats the operation, Abort gives it up. The time of
// the error is noted at the end, because the branch for changed records needs the time of the
// previous one.
DataSet::ErrorAction TFormModuloDatos::Rutina_EditError(DataSet &ds, const EngineError &e)
{
    DataSet::ErrorAction action = DataSet::ErrorAction::Abort;
    if (lockConflict(e.code(), action)) {
        lastEditError = QDateTime::currentDateTime();
        return action;
    }
    switch (e.code()) {
    case EngineCode::RecordChanged: {
        // The first conflict is retried without a word. A second one within about five seconds
        // puts the question to the user, so a row that keeps changing cannot cause an endless
        // silent loop.
        if (Ultimo_OnEditError_Reciente()
            && !askRetry("The record has been modified or deleted by other user.\r\rDo you want to retry the operation?"))
            break;
        // Re-read keeping what the user typed; the retry then works on the fresh row.
        const QVariant id = ds.recNo() >= 0 ? ds.valueAt(ds.recNo(), ds.keyField()) : QVariant();
        try {
            ds.refresh();
            // After the refresh the cursor must be on the same key. If another row took its place,
            // the record is gone, and a retry would write the user's text into a stranger's row.
            if (ds.isEmpty() || ds.valueAt(ds.recNo(), ds.keyField()) != id) {
                Messages::Avisar(QStringLiteral("Warning"),
                                 QStringLiteral("The record you are trying to reach has been deleted by another user."),
                                 Messages::Warning);
            } else {
                action = DataSet::ErrorAction::Retry;
            }
        } catch (const EngineError &) {
            // When even the re-read fails the operation is tried again; if it meets the same
            // conflict soon after, the question above stops the repetition.
            action = DataSet::ErrorAction::Retry;
        }
        break;
    }
    case EngineCode::DuplicateKey:
        // The one unique name of a catalogue: said in words, with the name the user typed.
        if (const QString name = nameTaken(ds); !name.isEmpty()) {
            Messages::Avisar(QString(), QStringLiteral("There is already a record named \"%1\" (capital letters and accents aside)."
                                                       "\r\rPlease, give it another name.").arg(name),
                             Messages::Warning);
            break;
        }
        // Here the duplicate cannot be pinned on the name, so it is reported like any other engine
        // error.
        [[fallthrough]];
    default:
        tExcepcion::instance().report(e, QStringLiteral("An error occurred editing a record."));
        break;
    }
    lastEditError = QDateTime::currentDateTime();
    return action;
}

// Unlike an edit, a deletion is not repeated when the record has changed: the set is refreshed,
// the user is told, and has to ask again after seeing the new contents. Only a lock can lead to
// Retry.
DataSet::ErrorAction TFormModuloDatos::Rutina_DeleteError(DataSet &ds, const EngineError &e)
{
    DataSet::ErrorAction action = DataSet::ErrorAction::Abort;
    if (lockConflict(e.code(), action)) {
        lastDeleteError = QDateTime::currentDateTime();
        return action;
    }
    switch (e.code()) {
    case EngineCode::RecordChanged: {
        const QVariant id = ds.recNo() >= 0 ? ds.currentKey() : QVariant();
        // The vaguer wording remains if the refresh fails, since it is then unknown whether the
        // row was changed or deleted.
        const char *text = "The record has been modified or deleted by other user.";
        try {
            ds.refresh();
            text = (!ds.isEmpty() && ds.currentKey() == id) ? "The record has been modified by other user."
                                                            : "The record you are trying to reach has been deleted by another user.";
        } catch (const EngineError &) {
        }
        Messages::Avisar(QStringLiteral("Warning"), QString::fromLatin1(text), Messages::Warning);
        break;
    }
    default:
        tExcepcion::instance().report(e, QStringLiteral("An error occurred deleting a record."));
        break;
    }
    lastDeleteError = QDateTime::currentDateTime();
    return action;
}

qint64 TFormModuloDatos::idOfPath(const QString &folder)
{
    // Where file names ignore case, so does the match of their folder.
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    const QVariant found = m_engine->scalar(QStringLiteral("select min(Id) from BdPaths where lower(sPath) = lower(?)"), {folder});
#else
    const QVariant found = m_engine->scalar(QStringLiteral("select min(Id) from BdPaths where sPath = ?"), {folder});
#endif
    // The aggregate gives one row even when nothing matches, with null in it, so null means that
    // the folder is new. If a folder is stored twice, the lowest Id is used.
    if (!found.isNull())
        return found.toLongLong();
    const qint64 id = m_engine->insertRow(QStringLiteral("BdPaths"), {QStringLiteral("sPath")}, {folder}, QStringLiteral("Id"));
    if (TblPaths->isOpen())
        TblPaths->refresh();
    // The row was inserted past TblPaths, so look-ups that had already read the table would go on
    // without the new folder.
    TblPaths->invalidateLookups();
    return id;
}

// Collects the different texts already used, to offer them for choice. A null location takes them
// from the whole table, any other value only from rows at that location. The table name cannot be
// a bound parameter, so it passes through canonicalName before joining the SQL.
QStringList TFormModuloDatos::additionalLocations(const QString &table, const QVariant &location)
{
    Query q(m_engine.get(), QStringLiteral("QryUbicacion2"));
    q.sql = {QStringLiteral("select distinct sUbicacionDetallada from ") + Schema::canonicalName(table)};
    if (!location.isNull()) {
        q.sql << QStringLiteral("where pUbicacion = ?");
        q.params = {location};
    }
    q.open();
    QStringList items;
    for (int r = 0; r < q.recordCount(); ++r)
        if (!q.valueAt(r, 0).isNull())
            items << q.valueAt(r, 0).toString();
    items.sort(Qt::CaseInsensitive);
    return items;
}

// The order of the list is the order of preference: the first identification that matches wins,
// without regard to capitals. Empty ones are skipped, as they would match media stored with an
// empty identification. With no match the result is an invalid value.
QVariant TFormModuloDatos::soporteOfIdentification(const QStringList &identifications)
{
    for (const QString &identification : identifications) {
        if (identification.isEmpty())
            continue;
        const QVariant id =
            m_engine->scalar(QStringLiteral("select min(Id) from BdSoportes where lower(sIdentificacion) = lower(?)"), {identification});
        if (!id.isNull())
            return id;
    }
    return {};
}

// Finds the sheet by the same type, function and record that BeforePost_Comun counts for
// fHojaCalc. The array is empty when there is no such row.
QByteArray TFormModuloDatos::spreadsheetOf(int code, qint64 record)
{
    return m_engine
        ->scalar(QStringLiteral("select Blob from BdBlobs where TipoBlob = 2 and pFuncion = ? and pRegistro = ? "
                                "and (sNombre is null or sNombre = '')"),
                 {code, record})
        .toByteArray();
}

void TFormModuloDatos::Borrar_Blobs(int code, qint64 record)
{
    try {
        // A negative record stands for the whole function and removes the attachments of all its
        // records; 0 is still treated as one record.
        if (record >= 0)
            m_engine->exec(QStringLiteral("delete from BdBlobs where pFuncion = ? and pRegistro = ?"), {code, record});
        else
            m_engine->exec(QStringLiteral("delete from BdBlobs where pFuncion = ?"), {code});
        TblBlobs->refresh();
    } catch (const std::exception &) {
        // Attachments left behind are harmless: nothing refers to them.
    }
}

// Fills the tables whose rows the program relies on by number. Ids run from 1 in the order given,
// so "Input" is 1 and "Output" 2, and QryRegistroDocBeforePost tests for that 1. Changing the
// order of a list would change the meaning of stored rows.
void TFormModuloDatos::Inicializar_Tablas_Fijas()
{
    struct Fixed { const char *table; QStringList names; };
    // Every function keeps its name: loans and attachments show them.
    QStringList functions;
    for (int code = Schema::FuncionMin; code <= Schema::FuncionMax; ++code)
        functions << Schema::singularName(code);
    const Fixed fixed[] = {
        {"BdRespuestas", {"Not expected", "Pending", "Received"}},
        {"BdTipoDocReg", {"Input", "Output"}},
        {"BdFunciones", functions},
    };
    for (const Fixed &f : fixed) {
        try {
            const QString table = QString::fromLatin1(f.table);
            const QVariant first = m_engine->scalar(QStringLiteral("select sNombre from %1 where Id = 1").arg(table));
            // Only the first name is compared: if it is there, the table is taken as filled and
            // left alone. An empty table fails the test and is written. A change further down a
            // list therefore does not reach a database already filled.
            if (first.isValid() && first.toString().compare(f.names.first(), Qt::CaseInsensitive) == 0)
                continue;
            // Deletion and inserts form one transaction, so the table is not left half filled if
            // an insert fails.
            Transaction tx(*m_engine);
            m_engine->exec(QStringLiteral("delete from %1").arg(table));
            for (int i = 0; i < f.names.size(); ++i)
                m_engine->insertRow(table, {QStringLiteral("Id"), QStringLiteral("sNombre")}, {i + 1, f.names.at(i)});
            tx.commit();
        } catch (const std::exception &) {
            // The next table is tried all the same.
        }
    }
}

void TFormModuloDatos::Inicializar_Primer_Uso(bool firstRun, int currentUser)
{
    if (!firstRun)
        return;
    Inicializar_Tablas_Fijas();
    try {
        m_engine->exec(QStringLiteral("delete from BdConfig where pUsuario = ?"), {currentUser});
    } catch (const std::exception &e) {
        logSilently(QStringLiteral("Inicializar_Primer_Uso"), e);
    }
}

// Gives the live query the rows the list shows, so an editor can move through the same set. It is
// left closed, for the caller to open. For a deletion, or with the list closed, it covers the
// whole table without a filter.
void TFormModuloDatos::Preparar_Query_Vivo(int code, tModoEdicion mode, Query *live)
{
    const QString table = Schema::tableOfFunction(code);
    DataSet *list = DataSet_Funcion(code);
    live->close();
    if (mode != meEliminar && list && list->isOpen()) {
        live->setFilterText(list->filterText());
        live->setFiltered(list->isFiltered());
        // Replacing the first line relies on the whole select clause standing there, as
        // Callback_Construir_Query writes it. The conditions in the following lines are kept, the
        // order is removed, and the select brings complete rows.
        QStringList lines = list->sqlLines();
        if (!lines.isEmpty())
            lines[0] = QStringLiteral("select * from ") + table;
        live->sql = SqlText::withoutOrder(lines);
    } else {
        live->setFiltered(false);
        live->sql = QStringList{QStringLiteral("select * from ") + table};
    }
}

// A local database needs no check. On a server the sets are closed and the other sessions counted;
// when there are none the sets stay closed, and Cerrar_Exclusivo has to be called afterwards to
// open them again.
bool TFormModuloDatos::Abrir_Exclusivo()
{
    if (!isServer())
        return true;
    m_tablesWereOpen = databaseOpen();
    closeAll();
    try {
        if (m_engine->otherSessions() > 0)
            throw EngineError(EngineCode::ExclusiveRefused, QStringLiteral("Other users are connected"));
        return true;
    } catch (const EngineError &e) {
        // Only the presence of other users is explained on screen; other engine errors go to the
        // log. In both cases the tables are opened again if they were open before.
        if (e.code() == EngineCode::ExclusiveRefused)
            Messages::Avisar(QStringLiteral("Warning"),
                             QStringLiteral("The server databases cannot be exclusively opened.\r\rTo perform this operation "
                                            "no other user should be connected to the server."),
                             Messages::Warning);
        else
            logSilently(QStringLiteral("An error occurred opening the databases exclusively."), e);
        if (m_tablesWereOpen)
            Abrir_Bases_Datos_Permanentes(false);
        return false;
    }
}

bool TFormModuloDatos::Cerrar_Exclusivo()
{
    if (!isServer())
        return true;
    if (m_tablesWereOpen)
        return Abrir_Bases_Datos_Permanentes(true);
    return true;
}

// The sets are closed while the files are rewritten. An error is reported but does not prevent the
// reopening, so the program goes on with its data after a failed compacting.
void TFormModuloDatos::Reabrir_Compactando()
{
    closeAll();
    try {
        m_engine->open();
        TableUtils::compactAll(*m_engine, QStringLiteral("*.dat"));
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e, QStringLiteral("Error compressing the file \"%1\"").arg(QStringLiteral("*.dat")));
    }
    Abrir_Bases_Datos_Permanentes(true);
}

// Deletes in one go the rows a list shows, after two confirmations. Returns true only when the
// deletion was committed; a refusal, a count that differs or an error leaves the rows in place.
bool TFormModuloDatos::Borrar_Registros_Disponibles(int code, int rowsShown, const QString &gridFilter,
                                                    const std::function<void(int, int)> &progress)
{
    DataSet *ds = DataSet_Funcion(code);
    if (!ds)
        return false;
    if (!Messages::Preguntar(QStringLiteral("Delete available records"),
                             QStringLiteral("The %1 available records are going to be deleted.\r\rBefore performing this "
                                            "operation you should make a backup of your data.\r\rDo you want to delete the "
                                            "available records now?").arg(rowsShown),
                             true, Messages::YesNo, Messages::Warning)
        || !Messages::Preguntar(QStringLiteral("Delete available records"),
                                QStringLiteral("DO YOU REALLY WANT TO DELETE THE %1 AVAILABLE RECORDS NOW?").arg(rowsShown),
                                true, Messages::YesNo, Messages::Warning))
        return false;

    const QString table = ds->updateTable();
    QString where;
    // A list query carries part of its restriction in its own SQL, which has to be included or the
    // statement would reach rows the list does not show. Tables and live queries have just the
    // grid's filter and their own.
    if (auto *q = qobject_cast<Query *>(ds); q && !q->isLive()) {
        where = SqlText::joinConditions(ds->isFiltered() ? ds->filterText() : QString(), SqlText::whereCondition(q->sql));
    } else {
        // Each condition keeps its own "or"s: joined, they are parenthesised.
        where = SqlText::joinConditions(gridFilter, ds->isFiltered() ? ds->filterText() : QString());
    }
    if (auto *q = qobject_cast<Query *>(ds); q && !q->isLive() && !gridFilter.trimmed().isEmpty())
        where = SqlText::joinConditions(gridFilter, where);
    const QString condition = where.trimmed().isEmpty() ? QString() : QStringLiteral("\nwhere ") + where;
    // The hook is taken off during the work, put back also after an error, and run once at the
    // end.
    const DataSet::Hook after = ds->afterDelete;
    ds->afterDelete = nullptr;
    bool done = false;
    try {
        // One statement per table: the rows counted are the rows deleted, their attachments with them.
        const int count = m_engine->scalar(QStringLiteral("select count(*) from ") + table + condition).toInt();
        // The number the user confirmed must still hold. If 12 rows were shown and the condition
        // now finds 13, because of another user's insertion for example, nothing is deleted.
        if (count != rowsShown) {
            Messages::Avisar(QStringLiteral("Error"), QStringLiteral("The following database cannot be modified: %1").arg(table),
                             Messages::Warning);
        } else if (code == 10 /* locations */
                   && m_engine->scalar(QStringLiteral("select count(*) from BdUbicaciones where pPadre in (select Id from BdUbicaciones%1)"
                                                      " and not Id in (select Id from BdUbicaciones%1)").arg(condition)).toInt() > 0) {
            // A location keeps its children: the ones left would hang from a parent that no longer exists.
            Messages::Avisar(QString(), locationHasChildrenText(), Messages::Warning);
        } else {
            if (progress)
                progress(0, 2);
            Transaction tx(*m_engine);
            // Attachments go first, because the inner select finds them through the rows about to
            // disappear; after the second statement it would find none.
            m_engine->exec(QStringLiteral("delete from BdBlobs where pFuncion = ? and pRegistro in (select Id from ") + table + condition
                               + QLatin1Char(')'),
                           {code});
            if (progress)
                progress(1, 2);
            m_engine->exec(QStringLiteral("delete from ") + table + condition);
            tx.commit();
            if (progress)
                progress(2, 2);
            TblBlobs->refresh();
            done = true;
        }
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    ds->afterDelete = after;
    if (ds->isOpen())
        ds->refresh();
    if (after)
        after(*ds);
    return done;
}

// Shared by the single and the bulk deletion, so both refuse with the same words.
QString TFormModuloDatos::locationHasChildrenText()
{
    return QStringLiteral("This location holds other locations.\r\rMove them to another location or delete them before "
                          "deleting this one.");
}

// Stops the deletion of a location that is the parent of others. The exception is what cancels it,
// after the message. Looking one level down is enough, since grandchildren imply a child.
void TFormModuloDatos::TblUbicacionesBeforeDelete(DataSet &ds)
{
    const QVariant id = ds.currentKey();
    if (m_engine->scalar(QStringLiteral("select count(*) from BdUbicaciones where pPadre = ?"), {id}).toInt() > 0) {
        Messages::Avisar(QString(), locationHasChildrenText(), Messages::Warning);
        throw AbortError();
    }
}

// Gives the rights as a set of bits. A local database grants them all, and so does the
// administrator flag on a server; a user who is not found gets 0.
int TFormModuloDatos::derechosUsuario(const QString &userName)
{
    if (!isServer())
        return Derechos::Todos;
    QSqlQuery q = m_engine->exec(QStringLiteral("select fAdmin, fBdsAux, fCrear, fModificar, fEliminar, fImprimir from "
                                                "BdRedUsuarios where lower(sUsuario) = lower(?)"),
                                 {userName});
    if (!q.next())
        return 0;
    if (q.value(0).toBool())
        return Derechos::Todos;
    int bits = 0;
    // The order has to match the columns of the select above, as both are read with the same
    // index. Changing one without the other would grant the wrong rights.
    const int map[] = {Derechos::Admin, Derechos::BdsAux, Derechos::Crear, Derechos::Modificar, Derechos::Eliminar,
                       Derechos::Imprimir};
    for (int i = 0; i < 6; ++i)
        if (q.value(i).toBool())
            bits |= map[i];
    return bits;
}
