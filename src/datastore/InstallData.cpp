/*
 * Creates the tables of a new data set and fills them, either with a few linked sample rows or
 * with generated data in bulk. createDataSet runs three steps in one transaction: tables, fixed
 * rows with given keys, then sample rows that refer to those keys. fillDemo has a transaction of
 * its own, works on tables that already exist, and looks up authors, groups, projects and
 * organisations by name before adding them, so a second run reuses them. Rows are linked by the
 * keys that insertRow returns, so a row is added after those it points to.
 */
#include "datastore/InstallData.h"

#include "datastore/Schema.h"
#include "datastore/Engine.h"
#include "datastore/RegisterNumbering.h"

#include <QDate>
#include <QHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <algorithm>

namespace InstallData {

// Each table is created at the version its own definition carries. The tables of serverTables are
// made only when the engine is not local; insertFixedRows fills BdRedPrivilegios under the same
// condition, so a change to one test means looking at the other.
void createTables(Engine &engine)
{
    for (const TableDef &t : Schema::tables())
        engine.createTable(t, t.version);
    if (!engine.isLocal())
        for (const TableDef &t : Schema::serverTables())
            engine.createTable(t, t.version);
}

// Passes on the key field named by the table's definition, which need not be insertRow's default
// "Id". The result of Schema::table is used without a test, so the table must be one the schema
// knows. The new key is dropped, as no caller of this function uses it.
static void insert(Engine &engine, const QString &table, const QStringList &cols, const QVariantList &values)
{
    engine.insertRow(table, cols, values, Schema::table(table)->keyField());
}

// Writes rows that other code refers to by number, which is why most keys are given here and not
// generated. It expects empty tables: a second run would give the same keys again. On a server the
// sequences of BdRespuestas and BdTipoDocReg are then set to the highest key, so after three
// answers the next generated key is 4; an untouched sequence would start at 1 and clash.
void insertFixedRows(Engine &engine)
{
    const QStringList idName = {QStringLiteral("Id"), QStringLiteral("sNombre")};
    const char *answers[] = {"Not expected", "Pending", "Received"};
    // The key is i + 1, so the order of the names decides their numbers: 1 "Not expected", 2
    // "Pending", 3 "Received". fillDemo writes these numbers into pRespuesta, so a new answer
    // belongs at the end of the list, with the loop's bound raised to match.
    for (int i = 0; i < 3; ++i)
        insert(engine, QStringLiteral("BdRespuestas"), idName, {i + 1, QString::fromLatin1(answers[i])});
    insert(engine, QStringLiteral("BdTipoDocReg"), idName, {1, QStringLiteral("Input")});
    insert(engine, QStringLiteral("BdTipoDocReg"), idName, {2, QStringLiteral("Output")});
    // Both ends of the range are included, and the function code itself is the key of the row.
    for (int code = Schema::FuncionMin; code <= Schema::FuncionMax; ++code)
        insert(engine, QStringLiteral("BdFunciones"), idName, {code, Schema::singularName(code)});
    // Explicit keys leave the server's sequences behind: move them on.
    if (!engine.isLocal())
        for (const char *t : {"BdRespuestas", "BdTipoDocReg"})
            engine.exec(QStringLiteral("select setval(pg_get_serial_sequence('%1', 'id'), (select max(id) from %1))")
                            .arg(QString::fromLatin1(t).toLower()));

    if (!engine.isLocal()) {
        const QStringList cols = {"sPerfil", "fPerfilEstandar", "fAdmin", "fBdsAux", "fCrear", "fModificar",
                                  "fEliminar", "fImportar", "fExportar", "fImprimir", "mNotas"};
        // The members follow the order of cols, except that fPerfilEstandar has none here: it is
        // the same for the four profiles and is written as the plain true after the name. A column
        // added to cols needs its value at the same position in the insert below.
        struct Profile { const char *name; bool admin, aux, create, modify, del, import, exp, print; const char *notes; };
        const Profile profiles[] = {
            {"Administrador", true, true, true, true, true, true, true, true, "Every right, user management included"},
            {"Supervisor", false, true, true, true, true, true, true, true, "Every right on the data, no user management"},
            {"Usuario", false, false, true, true, false, false, true, true, "Adds and modifies records"},
            {"Consulta", false, false, false, false, false, false, false, true, "Looks up and prints"},
        };
        for (const Profile &p : profiles)
            insert(engine, QStringLiteral("BdRedPrivilegios"), cols,
                   {QString::fromLatin1(p.name), true, p.admin, p.aux, p.create, p.modify, p.del, p.import, p.exp,
                    p.print, QString::fromLatin1(p.notes)});
    }
}

// Adds a small set of example records linked by the keys that add returns: the project points to
// the client, the contact to the entity, the cabinet to the office. This fixes the order of the
// blocks. A 0 stands where a row points to nothing, as in the office's pPadre or the quality
// manual's pProyecto.
void insertSampleRows(Engine &engine)
{
    const QDateTime now = QDateTime::currentDateTime().addMSecs(-QTime::currentTime().msec());
    // Completes a row with the columns that depend on the table, so callers list only the others:
    // both stamps where FechaCreacion exists, and fPrueba set to true where the table has it. A
    // table with FechaCreacion must therefore have FechaModif too. The lists are taken by value
    // because they are extended here.
    auto add = [&](const char *table, QStringList cols, QVariantList values) {
        const TableDef *t = Schema::table(QString::fromLatin1(table));
        if (t->hasColumn(QStringLiteral("FechaCreacion"))) {
            cols << QStringLiteral("FechaCreacion") << QStringLiteral("FechaModif");
            values << now << now;
        }
        if (t->hasColumn(QStringLiteral("fPrueba"))) {
            cols << QStringLiteral("fPrueba");
            values << true;
        }
        return engine.insertRow(t->name, cols, values, t->keyField());
    };
    const QStringList name = {QStringLiteral("sNombre")};
    for (const char *n : {"Español", "English", "Français", "Deutsch"})
        add("BdIdiomas", name, {QString::fromUtf8(n)});
    for (const char *n : {"España", "Portugal", "France", "United Kingdom"})
        add("BdPaises", name, {QString::fromUtf8(n)});
    for (const char *n : {"Report", "Contract", "Invoice", "Manual", "Plan"})
        add("BdTiposDocDoc", name, {QString::fromLatin1(n)});
    for (const char *n : {"Letter", "Fax", "E-mail", "Certificate"})
        add("BdTiposDocReg", name, {QString::fromLatin1(n)});
    for (const char *n : {"Administration", "Engineering", "Quality"})
        add("BdGruposDoc", name, {QString::fromLatin1(n)});
    for (const char *n : {"Suppliers", "Customers", "Public bodies"})
        add("BdGruposReg", name, {QString::fromLatin1(n)});
    for (const char *n : {"CD-ROM", "DVD", "USB disk", "Binder"})
        add("BdTipoSoporte", name, {QString::fromLatin1(n)});
    const QStringList typeCols = {QStringLiteral("sNombre"), QStringLiteral("mExtensiones")};
    // mExtensiones holds one extension per line, and the last line is ended by CR LF as well.
    add("BdTiposFichero", typeCols, {QStringLiteral("Word processor"), QStringLiteral("doc\r\ndot\r\ndocx\r\nodt\r\n")});
    add("BdTiposFichero", typeCols, {QStringLiteral("Spreadsheet"), QStringLiteral("xls\r\nxlsx\r\nods\r\n")});
    add("BdTiposFichero", typeCols, {QStringLiteral("PDF document"), QStringLiteral("pdf\r\n")});
    add("BdTiposFichero", typeCols, {QStringLiteral("Image"), QStringLiteral("jpg\r\njpeg\r\npng\r\nbmp\r\n")});
    const QStringList authorCols = {QStringLiteral("sNombre"), QStringLiteral("sCargo")};
    const qint64 author1 = add("BdAutores", authorCols, {QStringLiteral("Lucía Fernández"), QStringLiteral("Project manager")});
    add("BdAutores", authorCols, {QStringLiteral("Javier Ortega"), QStringLiteral("Quality engineer")});

    const QStringList clientCols = {"sNombre", "sCodigoCliente", "sPoblacion", "sProvincia", "sTelefono", "sEmail"};
    const qint64 client = add("BdClientes", clientCols, {QStringLiteral("Construcciones Norte S.L."), QStringLiteral("C-001"),
                                                          QStringLiteral("Bilbao"), QStringLiteral("Bizkaia"),
                                                          QStringLiteral("944 000 000"), QStringLiteral("info@example.com")});
    const qint64 project = add("BdProyectos", {"sNombre", "sCodigo", "pCliente", "FechaIni"},
                               {QStringLiteral("New headquarters"), QStringLiteral("P-2026-01"), client, QDate::currentDate().addMonths(-3)});
    const qint64 entity = add("BdEntidadesReg", {"sNombre", "mDireccion"},
                              {QStringLiteral("City council"), QStringLiteral("Plaza Mayor 1\r\n48001 Bilbao")});
    const qint64 contact = add("BdContactosReg", {"sNombre", "sCargo", "pEntidad"},
                               {QStringLiteral("Ana Ruiz"), QStringLiteral("Head of planning"), entity});
    const qint64 office = add("BdUbicaciones", {"pPadre", "sCodigo", "sNombre", "sNombreCompleto"},
                              {0, QStringLiteral("OF"), QStringLiteral("Office"), QStringLiteral("Office / OF")});
    add("BdUbicaciones", {"pPadre", "sCodigo", "sNombre", "sNombreCompleto"},
        {office, QStringLiteral("A1"), QStringLiteral("Cabinet A"), QStringLiteral("Cabinet A / A1")});

    const QStringList docCols = {"sNombre", "sCodigo", "pProyecto", "pCliente", "pAutor", "FechaCreado", "pIdioma", "mNotas"};
    // pIdioma is given as a plain 1 or 2, unlike the other links. These match "Español" and
    // "English" because those are the first rows put into a new BdIdiomas; another order in that
    // list would change the language of these documents.
    add("BdDocumentos", docCols, {QStringLiteral("Basic design report"), QStringLiteral("BD-001"), project, client, author1,
                                  QDate::currentDate().addDays(-40), 1, QStringLiteral("First issue for the client.")});
    add("BdDocumentos", docCols, {QStringLiteral("Service contract"), QStringLiteral("CT-002"), project, client, author1,
                                  QDate::currentDate().addDays(-20), 1, QString()});
    add("BdDocumentos", docCols, {QStringLiteral("Quality manual"), QStringLiteral("QM-003"), 0, 0, author1,
                                  QDate::currentDate().addDays(-5), 2, QString()});
    // The year in the number is taken from the shifted date, the same one that goes into
    // FechaRegistro: run on 1 January, the entry is dated 30 December and numbered in the old
    // year. Type 1 is "Input" and reply 2 is "Pending", both written by insertFixedRows.
    add("BdRegistroDoc", {"pTipoDocReg", "sNumDoc", "FechaRegistro", "sNombre", "pOrigen", "pRemitente", "pEntidad",
                          "pContacto", "pRespuesta"},
        {1, RegisterNumbering::format(QDate::currentDate().addDays(-2).year(), 1, RegisterNumbering::Incoming),
         QDate::currentDate().addDays(-2),
         QStringLiteral("Building permit request"), entity, contact, entity, contact, 2});
}

// The order of the steps is fixed: rows need their tables, and the sample register entry refers to
// fixed rows. If a step throws, commit is not reached and the destructor of tx rolls the work
// back, so no half-filled data set is left.
void createDataSet(Engine &engine)
{
    Transaction tx(engine);
    createTables(engine);
    insertFixedRows(engine);
    insertSampleRows(engine);
    tx.commit();
}

// Builds the data in stages: shared names, documents, organisations with their contacts, register
// entries, loans. Documents and entries are added anew in each run, while the records they point
// to are reused. progress may be empty; otherwise it gets the rows done so far and documents +
// entries, at each 5000th row of either loop and once at the end. Loans are not counted. With both
// counts 0 the last call is progress(0, 0), so a callback must cope with a total of 0.
void fillDemo(Engine &engine, int documents, int entries, const ProgressFn &progress)
{
    // The seed is fixed, so each run starts the same sequence of draws. Adding, removing or moving
    // a draw changes the data generated after it.
    QRandomGenerator rng(20261213);
    Transaction tx(engine);
    // Gives one key per name, in the order of the names. An invalid result from scalar stands for
    // no such row, and only then is the name inserted.
    auto ids = [&](const char *table, const QStringList &names) {
        QList<qint64> out;
        for (const QString &n : names) {
            const QVariant existing = engine.scalar(QStringLiteral("select Id from %1 where sNombre = ?").arg(QLatin1String(table)), {n});
            out << (existing.isValid() ? existing.toLongLong()
                                       : engine.insertRow(QString::fromLatin1(table), {QStringLiteral("sNombre")}, {n}));
        }
        return out;
    };
    QStringList authorNames, groupNames, projectNames;
    const char *first[] = {"Ana", "Luis", "Marta", "Jorge", "Elena", "Pablo", "Sara", "Diego", "Irene", "Raúl"};
    const char *last[] = {"García", "López", "Martín", "Sánchez", "Pérez", "Gómez", "Díaz", "Moreno", "Álvarez", "Romero"};
    // Ten first names combined with ten last names give 100 authors, starting with "Ana García"
    // and "Ana López".
    for (const char *f : first)
        for (const char *l : last)
            authorNames << QStringLiteral("%1 %2").arg(QString::fromUtf8(f), QString::fromUtf8(l));
    // The number is padded to two digits, "Group 01" to "Group 20". The same names are used for
    // BdGruposDoc and for BdGruposReg.
    for (int i = 1; i <= 20; ++i)
        groupNames << QStringLiteral("Group %1").arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 1; i <= 50; ++i)
        projectNames << QStringLiteral("Project %1").arg(i, 3, 10, QLatin1Char('0'));
    const QList<qint64> authors = ids("BdAutores", authorNames);
    const QList<qint64> groups = ids("BdGruposDoc", groupNames);
    const QList<qint64> projects = ids("BdProyectos", projectNames);
    const QList<qint64> regGroups = ids("BdGruposReg", groupNames);

    const char *subjects[] = {"Report", "Contract", "Invoice", "Minutes", "Plan", "Technical sheet", "Offer", "Certificate"};
    const char *topics[] = {"foundations", "structure", "installations", "budget", "schedule", "safety", "quality", "maintenance"};
    // Documents and entries are dated base plus 0 to 3649 days. Ten years have at least 3652 days,
    // so these dates stay before today.
    const QDate base = QDate::currentDate().addYears(-10);
    const QDateTime stamp = QDateTime::currentDateTime().addMSecs(-QTime::currentTime().msec());
    const int total = documents + entries;
    // The text is the same for each document and the values are bound, so the engine can reuse one
    // prepared statement throughout the loop.
    const QString docSql = QStringLiteral("insert into BdDocumentos (sNombre, sCodigo, pGrupo, pProyecto, pAutor, FechaCreado, "
                                          "NumPaginas, sFichero, sExtension, FechaCreacion, FechaModif) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < documents; ++i) {
        // The call with two arguments fills %1 and %2, and the last one puts the running number
        // into %3, as in "Report of budget 7".
        const QString title = QStringLiteral("%1 of %2 %3").arg(QString::fromLatin1(subjects[rng.bounded(8)]),
                                                               QString::fromLatin1(topics[rng.bounded(8)])).arg(i + 1);
        // bounded leaves out its upper limit: the page count runs from 1 to 399, and a list's size
        // as the limit keeps the index inside the list. For i = 6 the code is "D-000007".
        engine.exec(docSql, {title, QStringLiteral("D-%1").arg(i + 1, 6, 10, QLatin1Char('0')),
                             groups[rng.bounded(groups.size())], projects[rng.bounded(projects.size())],
                             authors[rng.bounded(authors.size())], base.addDays(rng.bounded(3650)), rng.bounded(1, 400),
                             QStringLiteral("doc%1.pdf").arg(i + 1), QStringLiteral("pdf"), stamp, stamp});
        if (progress && (i % 5000 == 0))
            progress(i, total);
    }
    // The register: the office itself, the organisations it writes to and hears from, their people.
    const auto add = [&engine](const char *table, const QStringList &columns, const QVariantList &values) {
        return engine.insertRow(QString::fromLatin1(table), columns, values);
    };
    const QStringList entityCols = {"sNombre", "mDireccion", "FechaCreacion", "FechaModif"};
    const QStringList contactCols = {"pEntidad", "sCargo", "sNombre", "FechaCreacion", "FechaModif"};
    const QString office = QStringLiteral("Oficina Técnica Vek");
    const QVariant existingOffice = engine.scalar(QStringLiteral("select Id from BdEntidadesReg where sNombre = ?"), {office});
    // own is the office's side of the register: the destination of incoming entries and the origin
    // of outgoing ones.
    const qint64 own = existingOffice.isValid()
                           ? existingOffice.toLongLong()
                           : add("BdEntidadesReg", entityCols, {office, QStringLiteral("Calle Mayor 12\r\n42001 Soria"), stamp, stamp});
    QList<qint64> ownPeople;
    // The office's contacts are recognised by entity and position, and the position also serves as
    // their name.
    for (const char *position : {"Dirección", "Administración", "Departamento técnico"}) {
        const QVariant found = engine.scalar(QStringLiteral("select Id from BdContactosReg where pEntidad = ? and sCargo = ?"),
                                             {own, QString::fromUtf8(position)});
        ownPeople << (found.isValid() ? found.toLongLong()
                                      : add("BdContactosReg", contactCols, {own, QString::fromUtf8(position), QString::fromUtf8(position), stamp, stamp}));
    }
    const char *const organisations[][2] = {
        {"Ayuntamiento de Soria", "Plaza Mayor 9\r\n42002 Soria"}, {"Diputación Provincial de Burgos", "Paseo del Espolón 34\r\n09003 Burgos"},
        {"Agencia Tributaria", "Calle Real 3\r\n28004 Madrid"}, {"Construcciones Duero S.L.", "Polígono Las Casas 15\r\n42005 Soria"},
        {"Aceros del Norte S.A.", "Avenida del Puerto 7\r\n48950 Erandio"}, {"Colegio Oficial de Arquitectos", "Calle Santiago 14\r\n47001 Valladolid"},
        {"Confederación Hidrográfica del Duero", "Calle Muro 5\r\n47004 Valladolid"}, {"Junta de Castilla y León", "Plaza de Castilla 5\r\n47008 Valladolid"},
        {"Banco Castellano", "Calle Collado 21\r\n42002 Soria"}, {"Notaría Pérez Gil", "Calle Caballeros 3\r\n42002 Soria"},
        {"Instalaciones Eléctricas Moncayo", "Calle Ingeniería 2\r\n50016 Zaragoza"}, {"Laboratorio de Ensayos Numancia", "Calle Venerable Carabantes 8\r\n42003 Soria"},
        {"Mutua de Accidentes Castilla", "Avenida de Valladolid 40\r\n42005 Soria"}, {"Universidad de Valladolid", "Plaza de Santa Cruz 8\r\n47002 Valladolid"},
        {"Ñora Ingeniería S.L.", "Calle Ñandú 4\r\n30001 Murcia"}, {"Álvarez y Asociados Abogados", "Calle Nicolás Rabal 2\r\n42003 Soria"},
    };
    const char *const positions[] = {"Registro general", "Secretaría", "Gerencia", "Departamento técnico", "Jefe de obra", "Administración"};
    QList<qint64> others;
    QHash<qint64, QList<qint64>> peopleOf;
    for (const auto &org : organisations) {
        const QString name = QString::fromUtf8(org[0]);
        const QVariant found = engine.scalar(QStringLiteral("select Id from BdEntidadesReg where sNombre = ?"), {name});
        const qint64 id = found.isValid() ? found.toLongLong() : add("BdEntidadesReg", entityCols, {name, QString::fromUtf8(org[1]), stamp, stamp});
        others << id;
        // Two contacts per organisation mean that the draw from peopleOf further down never meets
        // an empty list.
        for (int p = 0; p < 2; ++p) {
            // others already holds the current organisation, so the first one uses indexes 1 and
            // 4, "Secretaría" and "Jefe de obra". The two indexes lie three apart modulo 6, so one
            // organisation does not get the same position twice.
            const QString position = QString::fromUtf8(positions[(others.size() + p * 3) % 6]);
            // The name is drawn before the look-up, so a contact that already exists uses up the
            // same two draws and the later data do not shift.
            const QString person = QStringLiteral("%1 %2").arg(QString::fromUtf8(first[rng.bounded(10)]), QString::fromUtf8(last[rng.bounded(10)]));
            const QVariant existing = engine.scalar(QStringLiteral("select Id from BdContactosReg where pEntidad = ? and sCargo = ?"), {id, position});
            peopleOf[id] << (existing.isValid() ? existing.toLongLong() : add("BdContactosReg", contactCols, {id, position, person, stamp, stamp}));
        }
    }
    const QStringList regCols = {"pTipoDocReg", "sNumDoc", "FechaRegistro", "FechaRecepcion", "sNombre", "pGrupo", "pOrigen", "pRemitente",
                                 "pDestino", "pDestinatario", "pEntidad", "pContacto", "pRespuesta", "FechaRespuesta", "pDocRespuesta",
                                 "FechaCreacion", "FechaModif"};
    // Entries are registered in date order, each numbered within its year and direction after
    // what the register already holds. Some answer an earlier entry of the other direction still
    // waiting for its reply, which then shows it as received.
    QList<QDate> days;
    for (int i = 0; i < entries; ++i)
        days << base.addDays(rng.bounded(3650));
    // Numbers are handed out in loop order. Without the sort a higher number could carry an
    // earlier date, and an answer could be dated before the entry it replies to.
    std::sort(days.begin(), days.end());
    QHash<int, int> counters;   // year * 10 + direction -> last counter given
    // What an answer takes over from the entry it replies to: the outside party, the person and
    // the subject. kind is kept so that the answer can go the other way.
    struct Waiting
    {
        qint64 id;
        int kind;
        qint64 entity, person;
        QString subject;
    };
    QList<Waiting> waiting;
    QList<qint64> entryIds;
    for (int i = 0; i < entries; ++i) {
        const QDate day = days.at(i);
        // These draws describe an entry that answers nothing. They are made in any case, and the
        // four values are replaced below when the entry turns out to be an answer.
        int kind = 1 + rng.bounded(2);
        qint64 entity = others[rng.bounded(others.size())];
        qint64 person = peopleOf[entity][rng.bounded(peopleOf[entity].size())];
        QString subject = QStringLiteral("%1 about %2").arg(QString::fromLatin1(subjects[rng.bounded(8)]), QString::fromLatin1(topics[rng.bounded(8)]));
        QVariant answers;
        // While something is waiting, about one entry in four becomes an answer. takeAt removes
        // the chosen entry from the list, so it is answered once at most.
        if (!waiting.isEmpty() && rng.bounded(4) == 0) {
            const Waiting w = waiting.takeAt(rng.bounded(waiting.size()));
            kind = w.kind == 1 ? 2 : 1;
            entity = w.entity;
            person = w.person;
            subject = w.subject;
            answers = w.id;
            // 3 is the key of "Received" in the fixed rows.
            engine.exec(QStringLiteral("update BdRegistroDoc set pRespuesta = 3 where Id = ?"), {w.id});
        }
        const qint64 ownPerson = ownPeople[rng.bounded(ownPeople.size())];
        // kind is 1 or 2 and fills the last digit, so the directions of a year stay apart: 2024
        // gives 20241 and 20242.
        const int bucket = day.year() * 10 + kind;
        // The register is asked only at the first entry of a bucket; after that the count goes on
        // in memory. If lastCounter returns 12, the entries get 13, 14 and so on.
        if (!counters.contains(bucket))
            counters[bucket] = RegisterNumbering::lastCounter(engine, kind, day.year());
        const int counter = ++counters[bucket];
        // Tested before the insert, so a number above the limit is not written. The exception
        // leaves tx uncommitted, and the documents and entries already added by this run are
        // rolled back with it.
        if (counter > RegisterNumbering::MaxCounter)
            throw EngineError(EngineCode::WriteError, QStringLiteral("The register has no more numbers in %1").arg(day.year()),
                              EngineError::Database);
        // An answer gets 1, "Not expected", and so does not join the waiting list itself. Other
        // entries get 1 or 2 with equal chance.
        const int reply = answers.isValid() ? 1 : 1 + rng.bounded(2);
        const bool incoming = kind == 1;
        // pEntidad and pContacto hold the outside party in both directions, while origin and
        // destination change places. FechaRecepcion is filled only for incoming entries,
        // FechaRespuesta only when the reply is 2, with a date 10 to 59 days after the entry.
        const qint64 id = add("BdRegistroDoc", regCols,
                              {kind, RegisterNumbering::format(day.year(), counter, kind), day, incoming ? QVariant(day) : QVariant(), subject,
                               regGroups[rng.bounded(regGroups.size())], incoming ? entity : own, incoming ? person : ownPerson,
                               incoming ? own : entity, incoming ? ownPerson : person, entity, person, reply,
                               reply == 2 ? QVariant(day.addDays(rng.bounded(10, 60))) : QVariant(), answers, stamp, stamp});
        if (reply == 2)
            waiting << Waiting{id, kind, entity, person, subject};
        entryIds << id;
        if (progress && (i % 5000 == 0))
            progress(documents + i, total);
    }

    // Loans: about one record in fifty has been lent to a contact of the address book, some more than
    // once; the last loan of a few is still open, and the record carries it.
    QList<qint64> borrowers;
    // The last names are taken in steps of three: i = 4 gives index 2, "Elena Martín". Look-up and
    // insert use the same pFuncion, so a second run finds these eight people again.
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("%1 %2").arg(QString::fromUtf8(first[i]), QString::fromUtf8(last[(i * 3) % 10]));
        const QVariant found = engine.scalar(QStringLiteral("select Id from BdAgenda where pFuncion = 19 and sNombre = ?"), {name});
        borrowers << (found.isValid() ? found.toLongLong()
                                      : add("BdAgenda", {"pFuncion", "sNombre", "FechaCreacion", "FechaModif"}, {19, name, stamp, stamp}));
    }
    const QDate today = QDate::currentDate();
    // Gives some of the records a loan history. function and the record's key together tell which
    // record a loan belongs to: the calls below pair 1 with BdDocumentos and 2 with BdRegistroDoc.
    // The table name goes into the statement text because a name cannot be bound, so it has to be
    // a constant of the code, as it is in both calls.
    const auto lendSome = [&](int function, const char *table, const QList<QPair<qint64, QString>> &records) {
        for (const auto &[record, name] : records) {
            if (rng.bounded(50) != 0)
                continue;
            // One to three loans are planned, the first 60 to 399 days ago. Fewer are made when a
            // loan stays open or the next start would not be before today.
            const int times = 1 + rng.bounded(3);
            QDate lent = today.addDays(-rng.bounded(60, 400));
            for (int t = 0; t < times && lent < today; ++t) {
                const qint64 borrower = borrowers[rng.bounded(borrowers.size())];
                const QDate due = lent.addDays(30);
                // Nothing comes back after today: a loan that would is still out.
                const QDate planned = lent.addDays(rng.bounded(5, 45));
                // The last planned loan stays open half the time even if its return date has
                // passed. Any loan can be open through the second test: lent 20 days ago for 25
                // days, it is still out. A return planned for today counts as made.
                const bool open = (t == times - 1 && rng.bounded(2) == 0) || planned > today;
                const QDate back = open ? QDate() : planned;
                const qint64 loan = add("BdPrestamos", {"pFuncion", "pRegistro", "sNombre", "pPrestadoA", "FechaPrestamo", "FechaLimiteDevolucion",
                                                        "FechaDevolucion", "FechaCreacion", "FechaModif"},
                                        {function, record, name, borrower, lent, due, back.isValid() ? QVariant(back) : QVariant(), stamp, stamp});
                // The record carries its open loan, with the loan's key in pPrestamo, so the loan
                // has to be inserted first. The break keeps a record that is out from being lent
                // again. t + 1 counts the current loan: open at the second one, VecesPrestado is
                // 2.
                if (open) {
                    engine.exec(QStringLiteral("update %1 set fPrestado = ?, pPrestamo = ?, pPrestadoA = ?, FechaPrestamo = ?, "
                                               "FechaLimiteDevolucion = ?, VecesPrestado = ? where Id = ?")
                                    .arg(QLatin1String(table)),
                                {true, loan, borrower, lent, due, t + 1, record});
                    break;
                }
                engine.exec(QStringLiteral("update %1 set VecesPrestado = ? where Id = ?").arg(QLatin1String(table)), {t + 1, record});
                // The next loan starts 1 to 29 days after the return, so the loans of one record
                // do not overlap.
                lent = back.addDays(rng.bounded(1, 30));
            }
        }
    };
    QList<QPair<qint64, QString>> lendable;
    if (documents > 0) {
        // Counts on keys that rise with each insert: the highest ones then belong to the documents
        // just added. The rows are copied to a list first, because lendSome updates the very table
        // they are read from.
        QSqlQuery q = engine.exec(QStringLiteral("select Id, sNombre from BdDocumentos order by Id desc limit ?"), {documents});
        while (q.next())
            lendable.append({q.value(0).toLongLong(), q.value(1).toString()});
        lendSome(1, "BdDocumentos", lendable);
    }
    lendable.clear();
    // The test also protects entryIds.first(), which needs a list that is not empty. Reading from
    // that key onwards picks up the entries of this run and leaves out older ones.
    if (!entryIds.isEmpty()) {
        QSqlQuery q = engine.exec(QStringLiteral("select Id, sNombre from BdRegistroDoc where Id >= ? order by Id"), {entryIds.first()});
        while (q.next())
            lendable.append({q.value(0).toLongLong(), q.value(1).toString()});
        lendSome(2, "BdRegistroDoc", lendable);
    }
    tx.commit();
    // The final report comes after the commit, so a caller sees the total reached only once the
    // data are stored.
    if (progress)
        progress(total, total);
}

} // namespace InstallData
