/*
 * Turns the choices of a list's global filters into SQL conditions, and builds the select line
 * that joins in the names a sort needs. The item numbers are positions in the lists that
 * dateItems, yearItems and stateItems return, so a list and the condition that decodes it must
 * change together. filterText adds the date, year and state conditions to the plain key
 * comparisons and hands them all to SqlText::allOf. The current day comes in as a parameter, and
 * nothing here keeps the filter state between calls.
 */
#include "documents/DocumentFilters.h"
#include "ui/Idioma.h"

#include "datastore/SqlText.h"

namespace DocumentFilters {

// Zero is a real choice (the first item of a list), so each test is >= 0; -1 means no filter.
int State::count() const
{
    return int(proyecto >= 0) + int(cliente >= 0) + int(grupo >= 0) + int(fecha >= 0) + int(anio >= 0) + int(estado >= 0);
}

QStringList dateItems()
{
    return QStringLiteral("Today;Last week;Last 15 days;Last month;Last two months;Last three months;Last six months;Last year")
        .split(QLatin1Char(';'));
}

// Item i stands for the year 1900 + i, and yearCondition counts on that: 200 items, from 0 (1900)
// to 199 (2099).
QStringList yearItems()
{
    QStringList out;
    for (int y = 1900; y <= 2099; ++y)
        out << QString::number(y) + QLatin1Char(' ');
    return out;
}

// The order is that of the cases in stateCondition.
QStringList stateItems()
{
    return {QStringLiteral("On loan"), QStringLiteral("On loan and expired"), QStringLiteral("Not on loan"), QStringLiteral("Expired"),
            QStringLiteral("Destroyed")};
}

// Both end days count, so item 1 goes back six days to cover seven. An item outside 0 to 7 gives
// an invalid date, which is why dateCondition checks the range first.
QDate dateFrom(int item, const QDate &today)
{
    // Calendar months back: a day the target month lacks becomes its last day (addMonths does so).
    switch (item) {
    case 0: return today;
    case 1: return today.addDays(-6);
    case 2: return today.addDays(-14);
    case 3: return today.addMonths(-1);
    case 4: return today.addMonths(-2);
    case 5: return today.addMonths(-3);
    case 6: return today.addMonths(-6);
    case 7: return today.addMonths(-12);
    default: return {};
    }
}

// The upper bound is tomorrow, excluded, so a value that carries a time of day today still
// matches. Item 1 on 10 March gives values before 11 March and from 4 March on.
QString dateCondition(const QString &column, int item, const QDate &today)
{
    if (item < 0 || item > 7)
        return {};
    // A range on the stored column: both engines compare it with date literals, and an index serves it.
    return QStringLiteral("%1 < %2 and %1 >= %3").arg(column, SqlText::quotedDate(today.addDays(1)), SqlText::quotedDate(dateFrom(item, today)));
}

QString yearCondition(const QString &column, int yearItem)
{
    if (yearItem < 0 || yearItem >= 200)
        return {};
    // Item 124 is 2024: from '2024-01-01' up to but not including '2025-01-01'.
    const int year = 1900 + yearItem;
    return QStringLiteral("%1 >= '%2-01-01' and %1 < '%3-01-01'").arg(column).arg(year).arg(year + 1);
}

// Item 1 narrows item 0: an overdue loan appears under both. The limit day itself already counts
// as expired, for loans and for documents, and item 3 leaves out documents that were destroyed.
QString stateCondition(int item, const QDate &today)
{
    switch (item) {
    case 0: return QStringLiteral("fPrestado = True");
    case 1: return QStringLiteral("fPrestado = True and FechaLimiteDevolucion <= ") + SqlText::quotedDate(today);
    case 2: return QStringLiteral("fPrestado <> True");
    case 3: return QStringLiteral("(FechaDestruccion is null) and (FechaCaducidad <= ") + SqlText::quotedDate(today) + QLatin1Char(')');
    case 4: return QStringLiteral("FechaDestruccion is not null");
    default: return {};
    }
}

QString filterText(const State &s, const QDate &today)
{
    QStringList conditions;
    if (s.proyecto >= 0)
        conditions << QStringLiteral("pProyecto = %1").arg(s.proyecto);
    if (s.cliente >= 0)
        conditions << QStringLiteral("pCliente = %1").arg(s.cliente);
    if (s.grupo >= 0)
        conditions << QStringLiteral("pGrupo = %1").arg(s.grupo);
    // A part that is not set arrives here as an empty string, so the joining relies on
    // SqlText::allOf to leave empty conditions out.
    conditions << dateCondition(QStringLiteral("FechaCreado"), s.fecha, today)
               << yearCondition(QStringLiteral("FechaCreado"), s.anio) << stateCondition(s.estado, today);
    return SqlText::allOf(conditions);
}

QString joinedSelect(const QString &table, const QList<LookupJoin> &joins, const QString &sortText)
{
    QStringList items, from;
    // The added blank lets the last name of the sort text match, since each field is looked for
    // with a blank after it. That blank also stops a field from matching a longer name that begins
    // with it.
    const QString sort = sortText + QLatin1Char(' ');
    for (const LookupJoin &j : joins) {
        if (!sort.contains(QString::fromLatin1(j.field) + QLatin1Char(' ')))
            continue;
        items << QString::fromLatin1(j.item);
        from << QStringLiteral("left outer join %1 as %2 on (a.%3 = %2.Id)")
                    .arg(QString::fromLatin1(j.table), QString::fromLatin1(j.alias), QString::fromLatin1(j.key));
    }
    // With no looked-up name in the sort there is no join, and the table needs no alias.
    if (items.isEmpty())
        return QStringLiteral("select * from ") + table;
    // The joins are left outer ones, so a record whose key points nowhere stays in the list with
    // an empty name.
    return QStringLiteral("select a.*, %1 from %2 as a %3").arg(items.join(QStringLiteral(", ")), table, from.join(QLatin1Char(' ')));
}

// Each entry has its own alias because one sort may join the same table twice, as BdAutores for
// sAutor (i) and sRevisado (j). Sorting by sCliente alone gives "select a.*, o.sNombre as sCliente
// from BdDocumentos as a left outer join BdClientes as o on (a.pCliente = o.Id)".
QString firstLine(const QString &sortText)
{
    static const QList<LookupJoin> joins = {
        {"sGrupo", "b.sNombre as sGrupo", "b", "pGrupo", "BdGruposDoc"},
        {"sProyecto", "c.sNombre as sProyecto", "c", "pProyecto", "BdProyectos"},
        {"sTipoDoc", "d.sNombre as sTipoDoc", "d", "pTipoDoc", "BdTiposDocDoc"},
        {"sIdioma", "e.sNombre as sIdioma", "e", "pIdioma", "BdIdiomas"},
        {"sUbicacionNombre", "f.sNombre as sUbicacionNombre", "f", "pUbicacion", "BdUbicaciones"},
        {"sPath", "g.sPath as sPath", "g", "pPath", "BdPaths"},
        {"sTipoFichero", "h.sNombre as sTipoFichero", "h", "pTipoFichero", "BdTiposFichero"},
        {"sAutor", "i.sNombre as sAutor", "i", "pAutor", "BdAutores"},
        {"sRevisado", "j.sNombre as sRevisado", "j", "pRevisado", "BdAutores"},
        {"sAprobado", "k.sNombre as sAprobado", "k", "pAprobado", "BdAutores"},
        {"sValidado", "l.sNombre as sValidado", "l", "pValidado", "BdAutores"},
        {"sAceptado", "m.sNombre as sAceptado", "m", "pAceptado", "BdAutores"},
        {"sSoporte", "n.sNombre as sSoporte", "n", "pSoporte", "BdSoportes"},
        {"sCliente", "o.sNombre as sCliente", "o", "pCliente", "BdClientes"},
        {"sUbicacionCodigo", "p.sCodigo as sUbicacionCodigo", "p", "pUbicacion", "BdUbicaciones"},
        {"sUbicacionCompleta", "q.sNombreCompleto as sUbicacionCompleta", "q", "pUbicacion", "BdUbicaciones"},
        {"sPrestadoA", "r.sNombre as sPrestadoA", "r", "pPrestadoA", "BdAgenda"},
        {"sEditorial", "s.sNombre as sEditorial", "s", "pEditorial", "BdAgenda"},
        {"sCentroCompra", "t.sNombre as sCentroCompra", "t", "pCentroCompra", "BdAgenda"},
    };
    return joinedSelect(QStringLiteral("BdDocumentos"), joins, sortText);
}

// The name is put in after the translation, so a translated text must keep its %1.
QString openFileHint(const QString &fileName, bool exists)
{
    if (fileName.isEmpty())
        return Idioma::translated(QStringLiteral("Open the disk document with the associated program"));
    return Idioma::translated(exists ? QStringLiteral("Open this document: %1") : QStringLiteral("This document does not exist in the disk: %1"))
        .arg(fileName);
}

} // namespace DocumentFilters
