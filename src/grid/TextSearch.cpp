/*
 * Searches the loaded rows of a dataset for a text typed by the user. findRow first narrows the
 * dataset to the columns worth testing, then walks the rows downwards and hands each cell's
 * display value to matches, stopping at the first hit. Nothing here moves the dataset or keeps
 * state between calls, so the caller passes in the current row and acts on the row returned.
 */
#include "grid/TextSearch.h"

#include "datastore/Engine.h"

#include "datastore/DataSet.h"

namespace TextSearch {

QStringList excludedFields(int code)
{
    QStringList out = {QStringLiteral("BlobOle"), QStringLiteral("Imagen"), QStringLiteral("Id")};
    switch (code) {
    case 1:
        out << QStringList{"pGrupo", "pTipoDoc", "pProyecto", "pIdioma", "pSoporte", "pCliente", "pPrestamo", "pPrestadoA",
                           "pEditorial", "pCentroCompra", "pUbicacion", "pPath", "pAutor", "pRevisado", "pAprobado", "pValidado",
                           "pAceptado", "pTipoFichero"};
        break;
    case 2:
        out << QStringList{"pTipoDocReg", "pGrupo", "pRespuesta", "pDocRespuesta", "pTipoDoc", "pSoporte", "pExpediente",
                           "pPrestamo", "pPrestadoA", "pEditorial", "pCentroCompra", "pProyecto", "pCliente", "pEntidad",
                           "pContacto", "pDestino", "pDestinatario", "pOrigen", "pRemitente", "pPorOrdenDe", "pTipoFichero",
                           "pUbicacion", "pPath"};
        break;
    case 11: out << QStringLiteral("sExtensionesStr"); break;
    case 13: out << QStringList{"pTipoSoporte", "pUbicacion"}; break;
    case 15: out << QStringList{"pOrigen", "pEntidad"}; break;
    case 7: out << QStringLiteral("pCliente"); break;
    case 17: out << QStringLiteral("pPais"); break;
    case 10: out << QStringList{"pPadre", "mCodigoId"}; break;
    case 19:
    case 20:
    case 21: out << QStringList{"pFuncion", "pPais"}; break;
    case 22: out << QStringList{"pPrestadoA", "pFuncion", "pRegistro"}; break;
    default: break;
    }
    return out;
}

bool matches(const QVariant &value, bool isBoolean, const SearchRequest &r)
{
    // A null value matches nothing, not even "no" in a boolean field.
    if (value.isNull())
        return false;
    // Booleans are matched by word in any letter case, ignoring the exact and caseSensitive
    // options; text other than these four words matches no boolean.
    if (isBoolean) {
        const QString t = r.text.trimmed().toLower();
        if (t == QLatin1String("yes") || t == QLatin1String("true"))
            return value.toBool();
        if (t == QLatin1String("no") || t == QLatin1String("false"))
            return !value.toBool();
        return false;
    }
    QString v = value.toString();
    QString t = r.text;
    if (!r.caseSensitive) {
        // Both sides are folded in the same way, since folding just one would make equal texts
        // differ.
        v = Engine::foldText(v);
        t = Engine::foldText(t);
    }
    return r.exact ? v == t : v.contains(t);
}

int findRow(const DataSet &ds, const SearchRequest &r, int currentRow, const QStringList &excluded)
{
    if (r.text.isEmpty() || !ds.isOpen())
        return -1;
    QList<int> fields;
    for (int i = 0; i < ds.fields().size(); ++i) {
        const Field &f = ds.fields().at(i);
        if (f.type == FieldType::Blob || excluded.contains(f.name, Qt::CaseInsensitive))
            continue;
        // Exclusion is tested before the chosen field, so a request naming an excluded field
        // leaves the list empty and ends in -1.
        if (!r.field.isEmpty() && f.name.compare(r.field, Qt::CaseInsensitive) != 0)
            continue;
        fields << i;
    }
    // With currentRow 4 a repeat starts at row 5, even if fromStart is set; otherwise it would
    // stop again on the same match. The walk ends at the last row without wrapping round.
    const int start = (!r.repeat && r.fromStart) ? 0 : currentRow + 1;
    for (int row = std::max(0, start); row < ds.recordCount(); ++row)
        for (int i : fields)
            // Compared with the text the list shows: "3/11/26" or "1.234,50" are found as seen.
            if (matches(ds.fields().at(i).displayValue(ds.valueAt(row, i)), ds.fields().at(i).type == FieldType::Boolean, r))
                return row;
    return -1;
}

QString notFoundText(const SearchRequest &r, const QString &fieldLabel)
{
    const QString where = r.field.isEmpty() ? QStringLiteral("in any field") : QStringLiteral("in field \"%1\"").arg(fieldLabel);
    // The wording turns on the same test as the starting row in findRow.
    return (!r.repeat && r.fromStart) ? QStringLiteral("The text \"%1\"\rhas not been found %2").arg(r.text, where)
                                      : QStringLiteral("The text \"%1\"\rhas not been found again %2").arg(r.text, where);
}

} // namespace TextSearch
