/*
 * Describes the program's database tables as data and answers look-ups about them. Small builders
 * make columns and indexes, make() joins them into a table, and buildTables and buildServerTables
 * assemble the two lists that tables() and serverTables() build once and keep. One list covers
 * every stage of a table: since marks the version where a column or index comes in, until the
 * version where an index goes. Apart from that, the functions array ties numeric codes to a table
 * and its titles. Look-ups by name go through table(), look-ups by code through info().
 */
#include "datastore/Schema.h"

namespace Schema {
namespace {

using FT = FieldType;

// Names are read as Latin-1 and labels as UTF-8, so an accented letter belongs in a label only: in
// a name its two UTF-8 bytes would turn into two wrong characters. Only text columns pass a size
// here; the other builders leave it at 0.
ColumnDef col(const char *name, FT type, int size = 0, const char *label = "")
{
    ColumnDef c;
    c.name = QString::fromLatin1(name);
    c.type = type;
    c.size = size;
    c.label = QString::fromUtf8(label);
    return c;
}

ColumnDef str(const char *name, int size, const char *label = "") { return col(name, FT::String, size, label); }
ColumnDef ref(const char *name, const char *label = "") { return col(name, FT::Integer, 0, label); }
ColumnDef flag(const char *name, const char *label = "") { return col(name, FT::Boolean, 0, label); }
ColumnDef date(const char *name, const char *label = "") { return col(name, FT::Date, 0, label); }
ColumnDef memo(const char *name, const char *label = "") { return col(name, FT::Memo, 0, label); }
// A memo marked large. Its type stays FT::Memo, so code that switches on the type treats it like
// any other memo, and only code that looks at the flag can tell them apart. The mDocRtf column of
// both main tables is made this way.
ColumnDef document(const char *name, const char *label = "")
{
    ColumnDef c = memo(name, label);
    c.large = true;
    return c;
}
// The generated form of the Id column that every table of buildTables has; BdFunciones alone
// declares it as a plain integer.
ColumnDef id() { return col("Id", FT::AutoInc); }
ColumnDef stampModif() { return col("FechaModif", FT::DateTime, 0, "Modificado"); }
ColumnDef stampCreacion() { return col("FechaCreacion", FT::DateTime); }

// Takes the column by value and returns the changed copy, so it can wrap any other builder in the
// middle of a column list, as withDefault(flag("fPrestado", "Prestado"), false) does.
ColumnDef withDefault(ColumnDef c, QVariant value)
{
    c.defaultValue = std::move(value);
    return c;
}

// The fields come as one text split at semicolons, and their order counts: an index on
// "pGrupo;sNombre" gives the rows of one pGrupo in order of sNombre, but is of little use to a
// filter on sNombre alone. The parts are not trimmed, so no space may stand beside a semicolon.
IndexDef index(const char *name, const char *fields, bool unique = false, bool ci = false)
{
    IndexDef i;
    i.name = QString::fromLatin1(name);
    i.fields = QString::fromLatin1(fields).split(QLatin1Char(';'));
    i.unique = unique;
    i.caseInsensitive = ci;
    return i;
}

IndexDef indId() { return index("IndId", "Id"); }
// An index the lists sort or filter by, added in a later version of its table.
IndexDef listIndex(const char *name, const char *fields, int since, bool ci = false)
{
    // Passed as not unique, because many rows may share the date, group or name a list sorts by.
    IndexDef i = index(name, fields, false, ci);
    i.since = since;
    return i;
}
// until is the first version without the index: retired(listIndex("IndGrupo", "pGrupo", 7), 8)
// describes one that exists at version 7 only. The entry is kept rather than deleted, so the
// structure of the older version can still be told from the list.
IndexDef retired(IndexDef index, int until)
{
    index.until = until;
    return index;
}
// Unique and case-insensitive, so two names that differ only in case count as duplicates. BdPaths
// is the one table that passes another field.
IndexDef primaryName(const char *field = "sNombre") { return index("", field, true, true); }

// Columns keep the order they are listed in, which the label change for BdIdiomas further down
// relies on.
TableDef make(const char *name, int version, QList<ColumnDef> columns, QList<IndexDef> indexes)
{
    TableDef t;
    t.name = QString::fromLatin1(name);
    t.version = version;
    t.columns = std::move(columns);
    t.indexes = std::move(indexes);
    return t;
}

// Documents and registry entries share their versioned columns and their history.
void markVersioned(TableDef &t)
{
    // The version in which each later column joined. A column not named here counts as version 1,
    // so one added to either table needs an entry, or it will be taken as present from the start.
    // The map serves both tables, so a name they share gets the same version in both.
    static const QHash<QString, int> sinceVersion = {
        {"sISBN", 2}, {"pEditorial", 2}, {"pCentroCompra", 2}, {"FechaCompra", 2}, {"PrecioCompra", 2},
        {"fPrestado", 2}, {"pPrestamo", 2}, {"pPrestadoA", 2}, {"FechaPrestamo", 2},
        {"FechaLimiteDevolucion", 2}, {"VecesPrestado", 2}, {"FechaCaducidad", 3}, {"FechaDestruccion", 3},
        {"fConfidencial", 4},
    };
    for (ColumnDef &c : t.columns) {
        c.since = sinceVersion.value(c.name, 1);
        // The column lists declare sISBN with 17 characters, its size from version 5 on. The
        // column came in at version 2, so versions 2 to 4 held 15.
        if (c.name == QLatin1String("sISBN")) {
            c.resizedAt = 5;
            c.sizeBefore = 15;
        }
    }
    // The Id index is a plain one before version 6 and unique from then on. The assignment
    // replaces whatever indexes the table already had.
    IndexDef ind = indId();
    ind.uniqueSince = 6;
    t.indexes = {ind};
}

// The size applies to the name only. The order is Id, sNombre, mNotas when asked for, then the two
// time stamps.
QList<ColumnDef> simpleCatalogue(const char *nameLabel, int size, bool notes = true)
{
    QList<ColumnDef> c = {id(), str("sNombre", size, nameLabel)};
    if (notes)
        c << memo("mNotas");
    c << stampModif() << stampCreacion();
    return c;
}

QList<TableDef> buildTables()
{
    QList<TableDef> list;

    // Version 8 is the highest number that the columns and indexes of this table mention, so a
    // change made for a later version has to raise it as well. The index list is left empty
    // because markVersioned fills it.
    TableDef docs = make("BdDocumentos", 8, {
        id(), str("sNombre", 100, "Título"), str("sSubtitulo", 100, "Subtítulo"), str("sCodigo", 50, "Código"),
        str("sNumero", 25, "Número"), withDefault(flag("fConfidencial", "Confidencial"), false),
        ref("pGrupo", "Grupo"), ref("pTipoDoc", "Tipo documento"), ref("pProyecto", "Proyecto"),
        ref("pCliente", "Cliente"), str("sCopyright", 50, "Copyright"), ref("NumPaginas", "Páginas"),
        ref("NumVolumenes", "Volúmenes"), ref("NumCopias", "Copias"), str("sVersion", 10, "Versión"),
        str("sRevision", 10, "Revisión"), ref("pIdioma", "Idioma"), str("sISBN", 17, "EAN / ISBN"),
        ref("pEditorial", "Editorial"), ref("pCentroCompra", "Comprado en"), date("FechaCompra", "Fecha compra"),
        col("PrecioCompra", FT::Currency, 0, "Precio compra"), ref("pSoporte", "Soporte"), ref("pUbicacion", "Ubicación"),
        str("sUbicacionDetallada", 50, "Ubicación 2"), ref("pPath", "Directorio"), str("sFichero", 250, "Fichero"),
        str("sExtension", 10, "Extensión"), ref("pTipoFichero", "Tipo de fichero"), ref("pAutor", "Creado por"),
        date("FechaCreado", "Fecha creación"), ref("pRevisado", "Revisado por"), date("FechaRevisado", "Revisado"),
        ref("pAprobado", "Aprobado por"), date("FechaAprobado", "Aprobado"), ref("pValidado", "Validado por"),
        date("FechaValidado", "Validado"), ref("pAceptado", "Aceptado por"), date("FechaAceptado", "Aceptado"),
        withDefault(flag("fPrestado", "Prestado"), false), ref("pPrestamo", "Préstamo"), ref("pPrestadoA", "Prestado a"),
        date("FechaPrestamo", "Fecha préstamo"), date("FechaLimiteDevolucion", "Límite devolución"),
        withDefault(ref("VecesPrestado", "Préstamos"), 0), memo("mNotas"), date("FechaCaducidad", "Caducidad"),
        date("FechaDestruccion", "Destrucción"), document("mDocRtf"), col("Imagen", FT::Blob), flag("fHojaCalc"),
        stampModif(), stampCreacion(),
    }, {});
    // Has to run before the indexes below are appended: it sets the index list to the Id index
    // alone and would wipe them out.
    markVersioned(docs);
    // Version 7: what the list sorts and filters by, so that a page or a count reads an index range.
    docs.indexes << listIndex("IndNombre", "sNombre", 7, true) << retired(listIndex("IndProyecto", "pProyecto", 7), 8)
                 << retired(listIndex("IndCliente", "pCliente", 7), 8) << retired(listIndex("IndGrupo", "pGrupo", 7), 8)
                 << listIndex("IndFechaCreado", "FechaCreado", 7) << listIndex("IndAutor", "pAutor", 7)
                 << listIndex("IndPrestado", "fPrestado;FechaLimiteDevolucion", 7)
                 << listIndex("IndCaducidad", "FechaCaducidad", 7);
    // Version 8: the list filtered by a project, a client, a group or the documents on loan keeps its
    // order by name, so that the filtered list's pages and counts are ranges of one index, not a sort
    // of the project's rows.
    docs.indexes << listIndex("IndProyectoNombre", "pProyecto;sNombre", 8, true)
                 << listIndex("IndClienteNombre", "pCliente;sNombre", 8, true)
                 << listIndex("IndGrupoNombre", "pGrupo;sNombre", 8, true)
                 << listIndex("IndPrestadoNombre", "fPrestado;sNombre", 8, true);
    // The list takes a copy, so everything that belongs to docs must be set before this point.
    list << docs;

    // The column history is shared with the documents, but the indexes added from version 7 on are
    // the register's own, and its version runs one further, to 9. The 15 characters of sNumDoc
    // leave room for an automatic number, "YYYY-NNNNN-I", which takes 12.
    TableDef reg = make("BdRegistroDoc", 9, {
        id(), ref("pTipoDocReg", "Tipo de registro"), str("sNumDoc", 15, "Núm. documento"),
        str("sNumDocManual", 30, "Núm. doc. manual"), date("FechaRecepcion", "Fecha recepción"),
        date("FechaRegistro", "Fecha registro"), date("FechaDoc", "Fecha documento"), str("sNombre", 150, "Asunto"),
        withDefault(flag("fConfidencial", "Confidencial"), false), ref("pGrupo", "Grupo"),
        ref("pTipoDoc", "Tipo documento"), ref("pExpediente", "Expediente"), ref("pProyecto", "Proyecto"), ref("pCliente", "Cliente"),
        ref("pOrigen", "Procedencia"), ref("pRemitente", "Remitente"), ref("pPorOrdenDe", "Por orden de"),
        memo("mDirecRemitente", "Dirección remitente"), ref("pDestino", "Destino"),
        ref("pDestinatario", "Destinatario"), memo("mDirecDestinatario", "Dirección destinatario"),
        ref("pEntidad", "Entidad"), ref("pContacto", "Contacto"), str("sISBN", 17, "EAN / ISBN"), ref("pEditorial", "Editorial"),
        ref("pCentroCompra", "Comprado en"), date("FechaCompra", "Fecha compra"), col("PrecioCompra", FT::Currency, 0, "Precio compra"),
        ref("pRespuesta", "Respuesta"), date("FechaRespuesta", "Límite respuesta"),
        ref("pDocRespuesta", "Es respuesta a"), memo("mNotificadoA", "Notificado a"), ref("pSoporte", "Soporte"),
        ref("pUbicacion", "Ubicación"), str("sUbicacionDetallada", 50, "Ubicación 2"), ref("pPath", "Directorio"),
        str("sFichero", 250, "Fichero"), str("sExtension", 10, "Extensión"), ref("pTipoFichero", "Tipo de fichero"),
        withDefault(flag("fPrestado", "Prestado"), false), ref("pPrestamo", "Préstamo"), ref("pPrestadoA", "Prestado a"),
        date("FechaPrestamo", "Fecha préstamo"), date("FechaLimiteDevolucion", "Límite devolución"),
        withDefault(ref("VecesPrestado", "Préstamos"), 0), date("FechaCaducidad", "Caducidad"),
        date("FechaDestruccion", "Destrucción"), memo("mNotas", "Notas"), document("mDocRtf", "Documento"),
        col("Imagen", FT::Blob), flag("fHojaCalc"), stampModif(), stampCreacion(),
    }, {});
    // As with the documents, this comes before any index is appended, since it replaces the index
    // list.
    markVersioned(reg);
    // IndGrupo gives way at version 9 to IndGrupoNumDoc, which begins with the same field and so
    // serves the same filter. IndTipoDocReg and IndRespuesta stay beside their version 9
    // counterparts because their second field is a date: they give an order within the filter that
    // an index ending in sNumDoc cannot.
    reg.indexes << listIndex("IndNombre", "sNombre", 7, true) << listIndex("IndFechaRegistro", "FechaRegistro", 7)
                << retired(listIndex("IndGrupo", "pGrupo", 7), 9) << listIndex("IndTipoDocReg", "pTipoDocReg;FechaRegistro", 7)
                << listIndex("IndRespuesta", "pRespuesta;FechaRespuesta", 7) << listIndex("IndEntidad", "pEntidad", 7)
                << listIndex("IndPrestado", "fPrestado;FechaLimiteDevolucion", 7);
    // Version 8: the register number, the list's own order.
    reg.indexes << listIndex("IndNumDoc", "sNumDoc", 8);
    // Version 9: the register filtered by a group, a kind of entry or a state of reply keeps its order
    // by number, so the filtered list's pages and counts are ranges of one index.
    reg.indexes << listIndex("IndGrupoNumDoc", "pGrupo;sNumDoc", 9) << listIndex("IndTipoDocRegNumDoc", "pTipoDocReg;sNumDoc", 9)
                << listIndex("IndRespuestaNumDoc", "pRespuesta;sNumDoc", 9);
    list << reg;

    // With primary true the names of the table must be unique. With false it gets the Id index
    // alone, so two groups may carry the same name. The lambda appends to list itself, so the
    // order of the calls is the order of the tables.
    auto catalogue = [&](const char *name, const char *label, int size, bool primary, bool notes = true) {
        list << make(name, 1, simpleCatalogue(label, size, notes),
                     primary ? QList<IndexDef>{primaryName(), indId()} : QList<IndexDef>{indId()});
    };
    catalogue("BdGruposDoc", "Grupo", 100, false);
    catalogue("BdGruposReg", "Grupo", 100, false);
    catalogue("BdTiposDocDoc", "Tipo de documento", 50, true);
    catalogue("BdTiposDocReg", "Tipo de documento", 50, true);
    catalogue("BdIdiomas", "Idioma", 50, true);
    // Changes the table appended last, so it must stay directly after the BdIdiomas call. Position
    // 2 is mNotas, behind Id and sNombre; simpleCatalogue gives that column no label.
    list.last().columns[2].label = QStringLiteral("Notas");
    list << make("BdAutores", 1, {id(), str("sNombre", 100, "Autor"), str("sCargo", 100, "Cargo"), memo("mNotas"),
                                  stampModif(), stampCreacion()},
                 {primaryName(), indId()});
    catalogue("BdTipoSoporte", "Tipo de soporte", 50, true);
    catalogue("BdPaises", "País", 25, true, false);
    list << make("BdProyectos", 1, {id(), str("sNombre", 100, "Proyecto"), str("sCodigo", 50, "Código"),
                                    ref("pCliente", "Cliente"), date("FechaIni", "Inicio"), date("FechaFin", "Terminación"),
                                    memo("mNotas"), stampModif(), stampCreacion(), flag("fPrueba", "Registro de prueba")},
                 {primaryName(), indId()});
    list << make("BdEntidadesReg", 1, {id(), str("sNombre", 100, "Entidad"), memo("mDireccion", "Dirección"),
                                       memo("mNotas"), stampModif(), stampCreacion(), flag("fPrueba", "Registro de prueba")},
                 {primaryName(), indId()});
    // Has no sNombre and no unique index on sNumero, so the structure itself lets two rows share a
    // number.
    list << make("BdExpedientesReg", 1, {id(), str("sNumero", 40, "Número"), str("sDescripcion", 100, "Descripción"),
                                         date("Fecha"), memo("mNotas"), stampModif(), stampCreacion()},
                 {indId()});
    list << make("BdTiposFichero", 1, {id(), str("sNombre", 50, "Tipo de fichero"),
                                       memo("mExtensiones", "Extensiones (2)"), memo("mNotas"), stampModif(),
                                       stampCreacion()},
                 {primaryName(), indId()});

    // Contacts: version 1 had a primary index on the name and a plain IndCargo.
    IndexDef contactsPrimary = primaryName();
    // Applies to version 1 only, where a contact's name had to be unique in the whole table.
    contactsPrimary.until = 2;
    IndexDef cargoOld = index("IndCargo", "pEntidad;sCargo");
    cargoOld.until = 2;
    // Keeps the name IndCargo but adds sNombre and becomes unique: a contact's name may now repeat
    // in the table, though not under the same entity and position. The two definitions never apply
    // to the same version, since cargoOld ends at 2, where this one begins.
    IndexDef cargo = index("IndCargo", "pEntidad;sCargo;sNombre", true, true);
    cargo.since = 2;
    list << make("BdContactosReg", 2, {id(), str("sNombre", 100, "Contacto"), str("sCargo", 100, "Cargo"),
                                       ref("pEntidad", "Entidad"), memo("mDireccion", "Dirección"), memo("mNotas"),
                                       stampModif(), stampCreacion(), flag("fPrueba", "Registro de prueba")},
                 {contactsPrimary, cargoOld, indId(), cargo});

    list << make("BdUbicaciones", 1, {id(), ref("pPadre"), str("sCodigo", 20, "Código"), str("sNombre", 100, "Ubicación"),
                                      str("sNombreCompleto", 123, "Ubicación completa"), memo("mCodigoId"),
                                      memo("mNotas"), stampModif(), stampCreacion(), flag("fPrueba", "Registro de prueba")},
                 {primaryName(), indId()});
    list << make("BdSoportes", 1, {id(), str("sNombre", 50, "Soporte"), ref("pTipoSoporte", "Tipo de soporte"),
                                   str("sIdentificacion", 40, "Identificación"), ref("pUbicacion"),
                                   str("sUbicacionDetallada", 50), memo("mEtiqueta", "Etiqueta"),
                                   ref("NumCopias", "Copias"), memo("mNotas"), stampModif(), stampCreacion()},
                 {primaryName(), indId()});

    // The columns that clients and the agenda have in common; only the four labels passed in
    // differ. There is no Id among them, because each caller puts its own leading columns first.
    auto addressColumns = [](const char *nameLabel, const char *codeLabel, const char *postLabel, const char *faxLabel) {
        return QList<ColumnDef>{
            str("sNombre", 100, nameLabel), str("sCodigoCliente", 30, codeLabel), memo("mDireccion", "Dirección"),
            str("sCodigo", 15, postLabel), str("sPoblacion", 40, "Población"), str("sProvincia", 30, "Provincia"),
            ref("pPais", "País"), str("sTelefono", 30, "Teléfono"), str("sMovil", 30, "Móvil"),
            str("sFax", 30, faxLabel), str("sEmail", 50, "Email"), str("sWeb", 50, "Web"),
            str("sContacto", 40, "Contacto"), str("sId", 20, "DNI/NIF"), memo("mNotas"), stampModif(),
            stampCreacion()};
    };
    QList<ColumnDef> clients = {id()};
    clients << addressColumns("Cliente", "Código cliente", "Código postal", "Fax") << flag("fPrueba", "Registro de prueba");
    list << make("BdClientes", 1, clients, {primaryName(), indId()});
    // Three function codes share this table, so it has pFuncion and an index that starts with it,
    // which keeps the rows of one function together in order of name. The index is not unique: a
    // name may appear under several functions, or more than once under the same one.
    QList<ColumnDef> agenda = {id(), ref("pFuncion")};
    agenda << addressColumns("Nombre", "Código", "Cód. Postal", "FAX");
    list << make("BdAgenda", 1, agenda, {indId(), index("IndFuncionNombre", "pFuncion;sNombre")});

    // IndRegistro is not unique, so one pair of pFuncion and pRegistro can have any number of loan
    // rows.
    list << make("BdPrestamos", 1, {id(), ref("pFuncion", "Objeto"), ref("pRegistro"), str("sNombre", 70, "Nombre"),
                                    ref("pPrestadoA", "Prestado a"), date("FechaPrestamo", "Prestado"),
                                    date("FechaLimiteDevolucion", "Límite devolución"), date("FechaDevolucion", "Devuelto"),
                                    memo("mNotas"), stampModif(), stampCreacion(), flag("fPrueba", "Registro de prueba")},
                 {indId(), index("IndRegistro", "pFuncion;pRegistro")});
    // The key is not generated here: whoever writes a row supplies its Id.
    list << make("BdFunciones", 1, {col("Id", FT::Integer), str("sNombre", 25, "Nombre")}, {primaryName(), indId()});
    // Folders are told apart exactly since version 2: "/data/docs" and "/data/Docs" are two folders
    // on this system (version 1 folded case and accents as names do).
    IndexDef pathFolded = primaryName("sPath");
    pathFolded.until = 2;
    // Leaves case sensitivity on, the one difference in matching from the folded index; a path
    // must still be unique. The folded index ends at version 2, where this one starts, so a table
    // has one rule or the other.
    IndexDef pathExact = index("", "sPath", true);
    pathExact.since = 2;
    list << make("BdPaths", 2, {id(), str("sPath", 250, "Directorio")}, {pathFolded, pathExact, indId()});
    list << make("BdRespuestas", 1, {id(), str("sNombre", 25)}, {primaryName(), indId()});
    list << make("BdTipoDocReg", 1, {id(), str("sNombre", 25)}, {primaryName(), indId()});
    list << make("BdBlobs", 1, {id(), ref("TipoBlob"), ref("pFuncion"), ref("pRegistro"), str("sNombre", 100, "Descripción"),
                                col("Blob", FT::Blob), stampModif(), stampCreacion(), str("sCreadoPor", 15),
                                str("sModificadoPor", 15), flag("fPrueba", "Registro de prueba")},
                 {indId(), index("IndRegistro", "TipoBlob;pFuncion;pRegistro;sNombre")});
    // The label goes on a copy made for this table. stampCreacion returns a new column on each
    // call, so the other tables keep theirs without one.
    ColumnDef cfgCreated = stampCreacion();
    cfgCreated.label = QStringLiteral("Creado");
    list << make("BdConfig", 1, {id(), ref("pUsuario"), str("sForm", 50, "Form"), str("sComponente", 50, "Componente"),
                                 flag("fUsuario"), flag("fBorrar"), str("sNombre", 100, "Nombre"), ref("NumCampos"),
                                 memo("mNotas", "Notas"), col("bConfig", FT::Blob), stampModif(), cfgCreated},
                 {indId(), index("IndNombre", "pUsuario;sForm;fUsuario;sComponente;sNombre")});
    return list;
}

QList<TableDef> buildServerTables()
{
    QList<TableDef> list;
    // Users and profiles get the same eight flags under the same names, so the rights of a profile
    // can be matched to those of a user column by column.
    auto rightsFlags = [] {
        return QList<ColumnDef>{flag("fAdmin", "Administrador"), flag("fBdsAux"), flag("fCrear", "Crear"),
                                flag("fModificar", "Modificar"), flag("fEliminar", "Eliminar"), flag("fImportar"),
                                flag("fExportar"), flag("fImprimir")};
    };
    // The server tables are keyed by IdRegistro, not Id, so a call to Engine::insertRow for them
    // has to name the key field, whose default is Id. The definition is copied into all three
    // tables.
    ColumnDef key = col("IdRegistro", FT::AutoInc);
    list << make("BdRedConfig", 1, {key, str("sVersionAdmin", 4), str("sVersionMinPrograma", 4), memo("mNotas")}, {});
    QList<ColumnDef> users = {key, str("sUsuario", 15, "Usuario"), str("sPassword", 15, "Password"),
                              str("sNombreCompleto", 50, "Nombre completo"), memo("mNotas", "Notas")};
    users << rightsFlags() << ref("pPrivilegios", "Derechos predefinidos") << flag("fIpConexion")
          << str("sIpConexion", 15);
    // User names that differ only in case count as the same user here.
    list << make("BdRedUsuarios", 1, users, {index("IdUsuario", "sUsuario", true, true)});
    QList<ColumnDef> profiles = {key, str("sPerfil", 20), flag("fPerfilEstandar")};
    profiles << rightsFlags() << memo("mNotas");
    list << make("BdRedPrivilegios", 1, profiles, {});
    // Runs once the list is complete; a table appended after this loop would miss the mark.
    for (TableDef &t : list)
        t.serverOnly = true;
    return list;
}

struct FunctionInfo
{
    const char *table;
    const char *plural;
    const char *singular;
};

// The position is the function code less one, so the order is fixed: a row inserted in the middle
// would give every later code another table. Codes 19, 20 and 21 all name BdAgenda, which means
// that a table name does not always lead back to a single code.
const FunctionInfo functions[FuncionMax] = {
    {"BdDocumentos", "Documents", "Document"},
    {"BdRegistroDoc", "Correspondence", "Correspondence"},
    {"BdGruposDoc", "Document groups", "Document group"},
    {"BdGruposReg", "Registry groups", "Registry group"},
    {"BdTiposDocDoc", "Document types", "Document type"},
    {"BdTiposDocReg", "Registry document types", "Registry document type"},
    {"BdProyectos", "Projects", "Project"},
    {"BdAutores", "Authors", "Author"},
    {"BdIdiomas", "Languages", "Language"},
    {"BdUbicaciones", "Locations", "Location"},
    {"BdTiposFichero", "File types", "File type"},
    {"BdTipoSoporte", "Storage-medium types", "Storage-medium type"},
    {"BdSoportes", "Storage media", "Storage medium"},
    {"BdEntidadesReg", "Entities", "Entity"},
    {"BdContactosReg", "Entity contacts", "Entity contact"},
    {"BdExpedientesReg", "Dossiers", "Dossier"},
    {"BdClientes", "Clients", "Client"},
    {"BdPaises", "Countries", "Country"},
    {"BdAgenda", "Contacts", "Contact"},
    {"BdAgenda", "Publishers", "Publisher"},
    {"BdAgenda", "Purchase centres", "Purchase centre"},
    {"BdPrestamos", "Loans", "Loan"},
    {"BdFunciones", "Functions", "Function"},
};

} // namespace

// Built on the first call and shared afterwards. The list is a static local that nothing changes,
// so references to it and pointers into it stay valid while the program runs, and C++ makes sure
// that it is built once even if two threads ask together.
const QList<TableDef> &tables()
{
    static const QList<TableDef> list = buildTables();
    return list;
}

const QList<TableDef> &serverTables()
{
    static const QList<TableDef> list = buildServerTables();
    return list;
}

// Compares names without regard to case, the tables of tables() first and the server ones after
// them. The pointer leads into a static list, so the caller must not delete it; an unknown name
// gives null.
const TableDef *table(const QString &name)
{
    for (const QList<TableDef> *l : {&tables(), &serverTables()})
        for (const TableDef &t : *l)
            if (t.name.compare(name, Qt::CaseInsensitive) == 0)
                return &t;
    return nullptr;
}

// Turns a name in any case into its declared spelling: "bddocumentos" gives "BdDocumentos". An
// unknown name comes back as it was, so a result that is not empty does not prove the table is
// declared.
QString canonicalName(const QString &name)
{
    const TableDef *t = table(name);
    return t ? t->name : name;
}

// Finds the entry of a function code, null when it is out of range. Code 131 is 0x83: clearing bit
// 7 leaves 3, which reaches functions[2], the row of BdGruposDoc, just as a plain 3 does. The
// range is tested after the bit is cleared, because 131 itself would fail it.
static const FunctionInfo *info(int code)
{
    code &= ~0x80;   // bit 7 carries no function
    return (code >= FuncionMin && code <= FuncionMax) ? &functions[code - 1] : nullptr;
}

// A code out of range gives an empty name, for which table() then finds nothing.
QString tableOfFunction(int code)
{
    const FunctionInfo *f = info(code);
    return f ? QString::fromLatin1(f->table) : QString();
}

QString pluralName(int code)
{
    const FunctionInfo *f = info(code);
    return f ? QString::fromUtf8(f->plural) : QString();
}

// Whole names are compared, so the catalogue BdTiposDocReg does not match BdTipoDocReg, a
// different table.
bool holdsFixedNames(const QString &table)
{
    for (const char *t : {"BdRespuestas", "BdTipoDocReg", "BdFunciones"})
        if (table.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString singularName(int code)
{
    const FunctionInfo *f = info(code);
    return f ? QString::fromUtf8(f->singular) : QString();
}

// Lists the version each table should have: one entry for each function code, then the tables
// without a code. BdAgenda therefore appears three times with the same version, and a caller that
// wants each table once has to drop the repeats. The server tables are not included.
QList<ExpectedVersion> expectedVersions()
{
    QList<ExpectedVersion> out;
    for (int code = FuncionMin; code <= FuncionMax; ++code) {
        // The result is used without a test for null, so a table named in the functions array must
        // also be declared in buildTables.
        const TableDef *t = table(tableOfFunction(code));
        out << ExpectedVersion{t->name, t->version};
    }
    // No function code leads to these five, so the loop above cannot reach them. Another table
    // without a code has to be named here for its version to be listed.
    for (const char *extra : {"BdPaths", "BdRespuestas", "BdTipoDocReg", "BdBlobs", "BdConfig"})
        out << ExpectedVersion{QString::fromLatin1(extra), table(QString::fromLatin1(extra))->version};
    return out;
}

} // namespace Schema
