/*
 * Finds, writes and deletes the BdBlobs row that holds a record's workbook. A caller keeps the Id
 * from rowOf and passes it back to save, which checks that the row still belongs to the record
 * before overwriting it. An Id of 0 makes save insert a row that rowOf can find later.
 */
#include "datastore/SpreadsheetStore.h"

#include "datastore/Engine.h"

#include <QDateTime>
#include <QSqlQuery>

namespace SpreadsheetStore {

qint64 rowOf(Engine &db, int code, qint64 record)
{
    // Should several rows fit, the order makes the one with the lowest Id the answer each time.
    return db.scalar(QStringLiteral("select Id from BdBlobs where TipoBlob = 2 and pFuncion = ? and pRegistro = ? "
                                    "and (sNombre is null or sNombre = '') order by Id"),
                     {code, record})
        .toLongLong();
}

bool save(Engine &db, int code, qint64 record, qint64 rowId, const QByteArray &xls)
{
    Transaction t(db);
    if (rowId > 0) {
        // The row found when the workbook was loaded, still the same record's.
        const qint64 owner = db.scalar(QStringLiteral("select count(*) from BdBlobs where Id = ? and TipoBlob = 2 and "
                                                      "pFuncion = ? and pRegistro = ?"),
                                       {rowId, code, record})
                                 .toLongLong();
        if (owner == 0)
            return false;
        // Only FechaModif moves; FechaCreacion keeps the time of the insert.
        db.exec(QStringLiteral("update BdBlobs set Blob = ?, FechaModif = ? where Id = ?"), {xls, QDateTime::currentDateTime(), rowId});
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        db.exec(QStringLiteral("insert into BdBlobs (TipoBlob, pFuncion, pRegistro, sNombre, Blob, FechaModif, FechaCreacion) "
                               "values (2, ?, ?, '', ?, ?, ?)"),
                {code, record, xls, now, now});
    }
    t.commit();
    return true;
}

bool remove(Engine &db, int code, qint64 record)
{
    // Uses the same lookup as loading, so the row deleted is the one rowOf would report.
    const qint64 row = rowOf(db, code, record);
    if (row == 0)
        return false;
    db.exec(QStringLiteral("delete from BdBlobs where Id = ?"), {row});
    return true;
}

} // namespace SpreadsheetStore
