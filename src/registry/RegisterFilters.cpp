/*
 * Turns the choices of the register's filter lists into SQL conditions and supplies the joined
 * select for its rows. The positions in typeItems and replyItems are the numbers filterText
 * interprets, so the lists and its tests must change together. replyMark applies the same date
 * limits to a single row, which keeps the marks in step with the two dated reply filters.
 */
#include "registry/RegisterFilters.h"

#include "datastore/SqlText.h"
#include "documents/DocumentFilters.h"

#include <algorithm>

namespace RegisterFilters {

namespace {

// Tested in this order against the sort text.
const QList<DocumentFilters::LookupJoin> joins = {
    {"sGrupo", "b.sNombre as sGrupo", "b", "pGrupo", "BdGruposReg"},
    {"sTipoDoc", "c.sNombre as sTipoDoc", "c", "pTipoDoc", "BdTiposDocReg"},
    {"sRespuesta", "d.sNombre as sRespuesta", "d", "pRespuesta", "BdRespuestas"},
    {"sTipoDocReg", "e.sNombre as sTipoDocReg", "e", "pTipoDocReg", "BdTipoDocReg"},
    {"sUbicacionNombre", "f.sNombre as sUbicacionNombre", "f", "pUbicacion", "BdUbicaciones"},
    {"sPath", "g.sPath as sPath", "g", "pPath", "BdPaths"},
    {"sTipoFichero", "h.sNombre as sTipoFichero", "h", "pTipoFichero", "BdTiposFichero"},
    {"sDocRespuesta", "i.sNumDoc as sDocRespuesta", "i", "pDocRespuesta", "BdRegistroDoc"},
    {"sExpediente", "j.sNumero as sExpediente", "j", "pExpediente", "BdExpedientesReg"},
    {"sSoporte", "n.sNombre as sSoporte", "n", "pSoporte", "BdSoportes"},
    {"sOrigen", "o.sNombre as sOrigen", "o", "pOrigen", "BdEntidadesReg"},
    {"sDestino", "p.sNombre as sDestino", "p", "pDestino", "BdEntidadesReg"},
    {"sRemitente", "q.sCargo as sRemitente", "q", "pRemitente", "BdContactosReg"},
    {"sDestinatario", "r.sCargo as sDestinatario", "r", "pDestinatario", "BdContactosReg"},
    {"sPorOrdenDe", "s.sCargo as sPorOrdenDe", "s", "pPorOrdenDe", "BdContactosReg"},
    {"sEntidad", "t.sNombre as sEntidad", "t", "pEntidad", "BdEntidadesReg"},
    {"sContacto", "u.sCargo as sContacto", "u", "pContacto", "BdContactosReg"},
    {"sUbicacionCodigo", "v.sCodigo as sUbicacionCodigo", "v", "pUbicacion", "BdUbicaciones"},
    {"sUbicacionCompleta", "w.sNombreCompleto as sUbicacionCompleta", "w", "pUbicacion", "BdUbicaciones"},
    {"sProyecto", "x.sNombre as sProyecto", "x", "pProyecto", "BdProyectos"},
    {"sCliente", "y.sNombre as sCliente", "y", "pCliente", "BdClientes"},
    {"sPrestadoA", "z1.sNombre as sPrestadoA", "z1", "pPrestadoA", "BdAgenda"},
    {"sEditorial", "z2.sNombre as sEditorial", "z2", "pEditorial", "BdAgenda"},
    {"sCentroCompra", "z3.sNombre as sCentroCompra", "z3", "pCentroCompra", "BdAgenda"},
};

} // namespace

// Counts the filters in use. A negative value means no choice, while 0 is a real one, the first
// item of a list: tipo 0 and grupo 5 with the rest at -1 give 2.
int State::count() const
{
    return int(fecha >= 0) + int(anio >= 0) + int(estado >= 0) + int(grupo >= 0) + int(tipo >= 0) + int(respuesta >= 0);
}

// The order is fixed by filterText, which stores position 0 as pTipoDocReg 1 and position 1 as 2.
QStringList typeItems()
{
    return {QStringLiteral("Input"), QStringLiteral("Output")};
}

// The first three positions match the stored reply states 1 to 3; the last three are compound
// conditions built in filterText. Inserting an item in the middle would shift the meaning of those
// after it.
QStringList replyItems()
{
    return {QStringLiteral("Not expected"), QStringLiteral("Pending"), QStringLiteral("Received"),
            QStringLiteral("Received and their responses"), QStringLiteral("Pending and close"), QStringLiteral("Pending and expired")};
}

QString filterText(const State &s, const QDate &today, int warningDays)
{
    using namespace DocumentFilters;
    const QString column = QStringLiteral("FechaRegistro");
    QStringList conditions{dateCondition(column, s.fecha, today), yearCondition(column, s.anio), stateCondition(s.estado, today)};
    // The group is compared as a stored key, without the shift by one that the list positions
    // below need.
    if (s.grupo >= 0)
        conditions << QStringLiteral("pGrupo = %1").arg(s.grupo);
    if (s.tipo == 0 || s.tipo == 1)
        conditions << QStringLiteral("pTipoDocReg = %1").arg(s.tipo + 1);
    // A pending reply is due by the end of the day it names: the range ends before the next day.
    const auto pendingUntil = [&](const QDate &last) {
        // With 13 June as the last day the condition reads "before 14 June", so a due date of 13
        // June with any time of day is included. Rows without a due date do not match.
        return QStringLiteral("(pRespuesta = 2) and (FechaRespuesta < %1)").arg(SqlText::quotedDate(last.addDays(1)));
    };
    switch (s.respuesta) {
    case 0: case 1: case 2: conditions << QStringLiteral("pRespuesta = %1").arg(s.respuesta + 1); break;
    // An entry answers another when it names one: an empty reference is null, or 0 in older data.
    case 3: conditions << QStringLiteral("(pRespuesta = 3) or (pDocRespuesta is not null and pDocRespuesta <> 0)"); break;
    // There is no lower limit, so replies already overdue are listed too. A warning of 0 or fewer
    // days is treated as 1, which reaches to the end of tomorrow.
    case 4: conditions << pendingUntil(today.addDays(std::max(warningDays, 1))); break;
    case 5: conditions << pendingUntil(today); break;
    // No choice, or an unknown position, adds no reply condition.
    default: break;
    }
    return SqlText::allOf(conditions);
}

// Several joins read the same table under different aliases, such as BdContactosReg for sender,
// addressee and others, so each entry in the list needs an alias of its own.
QString firstLine(const QString &sortText)
{
    return DocumentFilters::joinedSelect(QStringLiteral("BdRegistroDoc"), joins, sortText);
}

// Follows the order of the join list, so a join added there appears here without further work.
QStringList joinedNames()
{
    QStringList out;
    for (const DocumentFilters::LookupJoin &j : joins)
        out << QString::fromLatin1(j.field);
    return out;
}

// Only a pending reply with a valid due date gets a mark. On 10 June with 3 warning days, a date
// up to 10 June is Due, 11 to 13 June is Close and 14 June has none. Reply filter 5 selects the
// Due rows, and filter 4 the Due and Close ones together.
Mark replyMark(const QVariant &dueDate, const QVariant &replyState, const QDate &today, int warningDays)
{
    // Taking the date alone ignores the time of day, as the end-of-day limit in filterText does.
    const QDate due = dueDate.toDate();
    if (dueDate.isNull() || !due.isValid() || replyState.toInt() != ReplyPending)
        return Mark::None;
    if (due <= today)
        return Mark::Due;
    return due <= today.addDays(std::max(warningDays, 1)) ? Mark::Close : Mark::None;
}

} // namespace RegisterFilters
