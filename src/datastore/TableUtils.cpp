/*
 * Does the upkeep of the stored tables and looks after the datasets that show them. The first half
 * works on an Engine: repair and compaction by file mask, deletion by condition, removal of the
 * sample data and counting the uses of a row, with Schema deciding which tables and columns exist.
 * The second half works on DataSet objects: it saves and restores their state, re-reads them
 * without losing the current row and keeps a list in step with the dataset that was edited. A
 * fixed list of references drives both the sample removal and the use count. The functions keep
 * nothing between calls, so saveState hands its result to the caller, who passes it back to
 * restoreState for the same dataset.
 */
#include "datastore/TableUtils.h"

#include "datastore/DataFiles.h"
#include "base/Messages.h"
#include "datastore/Schema.h"
#include "base/tExcepcion.h"
#include "datastore/Engine.h"
#include "datastore/SqlText.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>

namespace TableUtils {

// The mask may be a whole path with an extension, since directory and extension are dropped before
// matching: "/data/Bd*.dat" is compared as "Bd*".
QStringList tableList(Engine &engine, const QString &mask)
{
    QString pattern = QFileInfo(mask).fileName();
    const int dot = pattern.lastIndexOf(QLatin1Char('.'));
    // A mask without a dot, or whose last dot is its first character, is used whole.
    if (dot > 0)
        pattern = pattern.left(dot);
    QStringList out;
    for (const QString &t : engine.tables())
        if (SqlText::matchesMask(t, pattern))
            out << Schema::canonicalName(t);
    return out;
}

// Applies work to the matching tables one after another and stops at the first that throws; the
// tables done before it stay done. The context text needs a %1, which receives the table's name.
static bool runAll(Engine &engine, const QString &mask, const Progress &progress, const char *context,
                   const std::function<void(const QString &)> &work)
{
    const QStringList tables = tableList(engine, mask);
    // A mask that matches nothing counts as a failure and the user is told, so callers need no
    // check of their own.
    if (tables.isEmpty()) {
        Messages::Avisar(QStringLiteral("Error"),
                         QStringLiteral("There are no files associated with the following mask:\r\"%1\"").arg(mask),
                         Messages::Error);
        return false;
    }
    const int total = int(tables.size());
    if (progress)
        progress(0, total);
    for (int i = 0; i < total; ++i) {
        // Reported before the work, so the number is that of the table in hand. Two tables give
        // 0/2, 1/2, 2/2 and a closing 2/2.
        if (progress)
            progress(i + 1, total);
        try {
            work(tables.at(i));
        } catch (const std::exception &e) {
            // The exception ends here as a report to the user; callers learn of it through the
            // false result.
            tExcepcion::instance().report(e, QString::fromLatin1(context).arg(tables.at(i)));
            return false;
        }
    }
    if (progress)
        progress(total, total);
    return true;
}

bool repairAll(Engine &engine, const QString &mask, const Progress &progress)
{
    return runAll(engine, mask, progress, "Error repairing the file \"%1\"",
                  [&](const QString &t) { engine.repairTable(t); });
}

// Takes one of two routes, depending on whether the engine compacts the database as a whole or
// table by table. The last argument is ignored.
bool compactAll(Engine &engine, const QString &mask, const Progress &progress, bool)
{
    if (engine.compactsWholeDatabase()) {
        // One statement compacts every table of the file: the mask only has to name some.
        const QStringList tables = tableList(engine, mask);
        // With no match, control falls through to runAll, which finds the same empty list, shows
        // the message and returns false.
        if (!tables.isEmpty()) {
            if (progress)
                progress(0, 1);
            try {
                engine.compactTable(tables.first());
            } catch (const std::exception &e) {
                tExcepcion::instance().report(e, QStringLiteral("Error compressing the file \"%1\"").arg(tables.first()));
                return false;
            }
            if (progress)
                progress(1, 1);
            return true;
        }
    }
    return runAll(engine, mask, progress, "Error compressing the file \"%1\"",
                  [&](const QString &t) { engine.compactTable(t); });
}

// The condition is pasted as SQL text after "where", with no parameters, so the caller must supply
// it complete and correctly quoted. No transaction is opened here: deletions made in earlier
// tables do not depend on the later ones.
bool deleteWhere(Engine &engine, const QString &condition, bool tellUser)
{
    bool any = false;
    for (const QString &t : engine.tables()) {
        const TableDef *def = Schema::table(t);
        if (!def)
            continue;
        try {
            engine.exec(QStringLiteral("delete from %1\nwhere %2").arg(def->name, condition));
            // Means that a statement ran, not that it removed rows: a condition that matches
            // nothing still yields true.
            any = true;
        } catch (const EngineError &) {
            // A table without the column is skipped.
        }
    }
    if (tellUser) {
        if (any)
            Messages::Avisar(QStringLiteral("Information"), QStringLiteral("The selected records have been deleted successfully"),
                             Messages::Information);
        else
            Messages::Avisar(QStringLiteral("Warning"), QStringLiteral("An error has occurred while deleting the selected records"),
                             Messages::Warning);
    }
    return any;
}

namespace {

// Which catalogue each reference of the stored tables points at.
struct Reference
{
    // One row reads: table.column holds the Id of a row in target.
    const char *table;
    const char *column;
    const char *target;
};
// A new reference column needs a row here. Without it, deleteSampleRecords could delete a
// catalogue row still in use, and referencesTo would leave those uses out.
const Reference references[] = {
    {"BdDocumentos", "pGrupo", "BdGruposDoc"},          {"BdDocumentos", "pTipoDoc", "BdTiposDocDoc"},
    {"BdDocumentos", "pProyecto", "BdProyectos"},       {"BdDocumentos", "pCliente", "BdClientes"},
    {"BdDocumentos", "pIdioma", "BdIdiomas"},           {"BdDocumentos", "pSoporte", "BdSoportes"},
    {"BdDocumentos", "pUbicacion", "BdUbicaciones"},    {"BdDocumentos", "pTipoFichero", "BdTiposFichero"},
    {"BdDocumentos", "pAutor", "BdAutores"},            {"BdDocumentos", "pRevisado", "BdAutores"},
    {"BdDocumentos", "pAprobado", "BdAutores"},         {"BdDocumentos", "pValidado", "BdAutores"},
    {"BdDocumentos", "pAceptado", "BdAutores"},         {"BdDocumentos", "pPrestamo", "BdPrestamos"},
    {"BdRegistroDoc", "pGrupo", "BdGruposReg"},         {"BdRegistroDoc", "pTipoDoc", "BdTiposDocReg"},
    {"BdRegistroDoc", "pExpediente", "BdExpedientesReg"}, {"BdRegistroDoc", "pProyecto", "BdProyectos"},
    {"BdRegistroDoc", "pCliente", "BdClientes"},        {"BdRegistroDoc", "pOrigen", "BdEntidadesReg"},
    {"BdRegistroDoc", "pRemitente", "BdContactosReg"},  {"BdRegistroDoc", "pPorOrdenDe", "BdContactosReg"},
    {"BdRegistroDoc", "pDestino", "BdEntidadesReg"},    {"BdRegistroDoc", "pDestinatario", "BdContactosReg"},
    {"BdRegistroDoc", "pEntidad", "BdEntidadesReg"},    {"BdRegistroDoc", "pContacto", "BdContactosReg"},
    {"BdRegistroDoc", "pSoporte", "BdSoportes"},        {"BdRegistroDoc", "pUbicacion", "BdUbicaciones"},
    {"BdRegistroDoc", "pTipoFichero", "BdTiposFichero"}, {"BdRegistroDoc", "pPrestamo", "BdPrestamos"},
    {"BdProyectos", "pCliente", "BdClientes"},          {"BdContactosReg", "pEntidad", "BdEntidadesReg"},
    {"BdSoportes", "pTipoSoporte", "BdTipoSoporte"},    {"BdSoportes", "pUbicacion", "BdUbicaciones"},
    {"BdClientes", "pPais", "BdPaises"},                {"BdAgenda", "pPais", "BdPaises"},
    {"BdUbicaciones", "pPadre", "BdUbicaciones"},
    {"BdDocumentos", "pEditorial", "BdAgenda"},         {"BdDocumentos", "pCentroCompra", "BdAgenda"},
    {"BdDocumentos", "pPrestadoA", "BdAgenda"},         {"BdRegistroDoc", "pEditorial", "BdAgenda"},
    {"BdRegistroDoc", "pCentroCompra", "BdAgenda"},     {"BdRegistroDoc", "pPrestadoA", "BdAgenda"},
    {"BdPrestamos", "pPrestadoA", "BdAgenda"},
};

// Asks the schema, not the open database, so callers also test engine.hasTable before they query.
// An unknown table gives false.
bool hasColumn(const QString &table, const QString &column)
{
    const TableDef *def = Schema::table(table);
    return def && def->hasColumn(column);
}

} // namespace

// Works in three stages inside one transaction: sample documents and entries, then rescue of
// marked rows still in use, then the remaining marked rows. The result counts the rows of the
// first and last stages, without the attached blobs and loans removed in the first.
int deleteSampleRecords(Engine &engine)
{
    const QString mark = QStringLiteral("fPrueba = True");
    // Every sample row of a data set is stamped with the same creation time: the documents and register
    // entries made with them carry it too, and keep it equal to their modification time until edited.
    QStringList stamps;
    QStringList marked;
    for (const TableDef &t : Schema::tables()) {
        if (!t.hasColumn(QStringLiteral("fPrueba")) || !engine.hasTable(t.name))
            continue;
        marked << t.name;
        if (t.hasColumn(QStringLiteral("FechaCreacion")))
            stamps << QStringLiteral("select FechaCreacion from %1 where %2").arg(t.name, mark);
    }
    // Condition of the sample rows of a table.
    QHash<QString, QString> sample;
    for (const QString &t : marked)
        sample.insert(t, mark);
    // insert replaces a condition set above, so these two tables are judged by their times. With a
    // marked row created at 10:00, a document created and modified at 10:00 is a sample; one
    // created at 10:00 and modified at 10:05 is kept.
    if (!stamps.isEmpty())
        for (const char *t : {"BdDocumentos", "BdRegistroDoc"})
            sample.insert(QString::fromLatin1(t), QStringLiteral("FechaCreacion in (%1) and FechaModif = FechaCreacion").arg(stamps.join(QStringLiteral(" union "))));

    Transaction tx(engine);
    // The sample documents and entries go first, with what hangs from them; the marks they use are then
    // no longer in use by them.
    int deleted = 0;
    const auto count = [&](const QString &table, const QString &condition) {
        return engine.scalar(QStringLiteral("select count(*) from %1 where %2").arg(table, condition)).toInt();
    };
    // The numbers are the pFuncion values under which blobs and loans belong to each table.
    for (const auto &[table, code] : {std::pair{QStringLiteral("BdDocumentos"), 1}, std::pair{QStringLiteral("BdRegistroDoc"), 2}}) {
        if (!sample.contains(table) || !engine.hasTable(table))
            continue;
        // This is a subquery, evaluated again in each statement that uses it. Blobs and loans must
        // therefore go before their records, or it would find no Ids. It also reads the marks
        // through the creation times, so this loop has to run before marks are cleared.
        const QString ids = QStringLiteral("select Id from %1 where %2").arg(table, sample.value(table));
        engine.exec(QStringLiteral("delete from BdBlobs where pFuncion = ? and pRegistro in (%1)").arg(ids), {code});
        engine.exec(QStringLiteral("delete from BdPrestamos where pFuncion = ? and pRegistro in (%1)").arg(ids), {code});
        // A user's entry that answers a sample entry keeps no answer to a row that is gone.
        if (code == 2)
            engine.exec(QStringLiteral("update BdRegistroDoc set pDocRespuesta = 0 where pDocRespuesta in (%1) and not (%2)")
                            .arg(ids, sample.value(table)));
        // Counted just before the deletion with the same condition, because afterwards the rows
        // can no longer be counted.
        deleted += count(table, sample.value(table));
        engine.exec(QStringLiteral("delete from %1 where %2").arg(table, sample.value(table)));
    }
    // A marked row that a kept row refers to is kept: its mark is cleared, and then what it refers to
    // is kept in turn, until nothing changes.
    for (bool changed = true; changed;) {
        // Each further pass needs at least one mark cleared, so the loop ends. Take location C
        // inside B inside A, all marked, and a kept document in C: the first pass clears C and
        // then B, the second clears A, the third finds nothing.
        changed = false;
        for (const Reference &r : references) {
            const QString table = QString::fromLatin1(r.table), column = QString::fromLatin1(r.column),
                          target = QString::fromLatin1(r.target);
            if (!marked.contains(target) || !hasColumn(table, column) || !engine.hasTable(table))
                continue;
            // In a table without the mark all remaining rows count as kept; in a marked one, those
            // whose mark is off, including marks cleared earlier in this loop.
            const QString keptRows = marked.contains(table) ? QStringLiteral("select %1 from %2 where not %3").arg(column, table, mark)
                                                            : QStringLiteral("select %1 from %2").arg(column, table);
            const QString inUse = QStringLiteral("%1 and Id in (%2)").arg(mark, keptRows);
            if (count(target, inUse) > 0) {
                // Clearing the mark is what saves the row, since the final deletion selects by it.
                engine.exec(QStringLiteral("update %1 set fPrueba = False where %2").arg(target, inUse));
                changed = true;
            }
        }
    }
    // Loans of kept records that are themselves samples stay with their record.
    if (marked.contains(QStringLiteral("BdPrestamos")))
        for (const char *t : {"BdDocumentos", "BdRegistroDoc"})
            if (engine.hasTable(QString::fromLatin1(t)))
                engine.exec(QStringLiteral("update BdPrestamos set fPrueba = False where %1 and Id in (select pPrestamo from %2)")
                                .arg(mark, QString::fromLatin1(t)));
    // The marks still set belong to rows that the list of references found no kept row using.
    for (const QString &t : marked) {
        deleted += count(t, mark);
        engine.exec(QStringLiteral("delete from %1 where %2").arg(t, mark));
    }
    tx.commit();
    return deleted;
}

// Counts references, not rows: a document with the same author in pAutor and pRevisado adds 2. A
// table that is no target in the list gives 0.
int referencesTo(Engine &engine, const QString &table, const QVariant &key)
{
    int uses = 0;
    for (const Reference &r : references) {
        const QString from = QString::fromLatin1(r.table), column = QString::fromLatin1(r.column);
        if (table.compare(QLatin1String(r.target), Qt::CaseInsensitive) != 0 || !hasColumn(from, column) || !engine.hasTable(from))
            continue;
        uses += engine.scalar(QStringLiteral("select count(*) from %1 where %2 = ?").arg(from, column), {key}).toInt();
    }
    return uses;
}

void changeLocale(Engine &engine, const QString &table, const QString &locale, bool)
{
    try {
        // The whole record is read and written back, so the other properties of the table survive
        // the change of locale.
        TableMeta meta = engine.meta(table);
        if (meta.locale == locale)
            return;
        meta.locale = locale;
        engine.setMeta(table, meta);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e, QStringLiteral("Error changing language of file \"%1\"").arg(table));
    }
}

void deleteObsoleteBackups(const QString &directory, const QString &nameMask)
{
    DataFiles::deleteObsoleteBackups(directory, nameMask);
}

DataSetState saveState(DataSet &ds)
{
    DataSetState s;
    s.dataSet = &ds;
    s.wasOpen = ds.isOpen();
    // The key is saved, not the row number, because rows may shift when the data is read again. It
    // stays invalid when the dataset is closed or has no current row.
    s.key = ds.isOpen() && ds.recNo() >= 0 ? ds.currentKey() : QVariant();
    s.controlsDisabled = ds.controlsDisabled();
    if (auto *q = qobject_cast<Query *>(&ds)) {
        s.sql = q->sql;
        s.params = q->params;
    }
    if (auto *t = qobject_cast<Table *>(&ds))
        s.indexName = t->indexName;
    s.filtered = ds.isFiltered();
    s.filter = ds.filterText();
    s.afterOpen = ds.afterOpen;
    s.afterPost = ds.afterPost;
    s.afterDelete = ds.afterDelete;
    s.afterScroll = ds.afterScroll;
    return s;
}

// Puts back hooks, query or index, filter, open state and row, in that order. A snapshot taken
// from another dataset is ignored.
void restoreState(DataSet &ds, const DataSetState &s)
{
    if (s.dataSet != &ds)
        return;
    if (!s.controlsDisabled)
        ds.disableControls();
    ds.afterOpen = s.afterOpen;
    ds.afterPost = s.afterPost;
    ds.afterDelete = s.afterDelete;
    ds.afterScroll = s.afterScroll;
    // The dataset is closed and set up again only if something that decides its rows has changed;
    // otherwise it keeps the data it has.
    bool same = ds.filterText() == s.filter && ds.isFiltered() == s.filtered;
    auto *q = qobject_cast<Query *>(&ds);
    auto *t = qobject_cast<Table *>(&ds);
    if (q)
        same = same && q->sql == s.sql && q->params == s.params;
    if (t)
        same = same && t->indexName == s.indexName;
    if (!same) {
        ds.close();
        if (q) {
            q->sql = s.sql;
            q->params = s.params;
        }
        if (t)
            t->indexName = s.indexName;
        ds.setFilterText(s.filter);
        ds.setFiltered(s.filtered);
    }
    try {
        if (s.wasOpen && !ds.isOpen())
            ds.open();
        else if (!s.wasOpen && ds.isOpen())
            ds.close();
        // If the key is no longer found, the current row is left as it is.
        if (ds.isOpen() && s.key.isValid()) {
            const int row = ds.rowOfKey(s.key);
            if (row >= 0)
                ds.moveTo(row);
        }
    } catch (const EngineError &) {
        // A bookmark or index that cannot be put back is left as it is.
    }
    if (!s.controlsDisabled)
        ds.enableControls();
    // Run by hand at the end, even if the row did not move, so that whatever follows the current
    // row is brought up to date.
    ds.runAfterScroll();
}

// An invalid key means the current row. With no current row or a null key, k becomes -1 and the
// search below is skipped.
void refreshKeepingRow(DataSet &ds, const QString &keyField, const QVariant &key)
{
    if (!ds.isOpen())
        return;
    QVariant k = key;
    if (!k.isValid()) {
        k = ds.recNo() >= 0 ? ds.value(keyField) : QVariant();
        if (!k.isValid() || k.isNull())
            k = -1;
    }
    // The hook is taken off so that it does not fire for the rows passed through during the
    // refresh; it runs once at the end, on the final row.
    const DataSet::Hook scroll = ds.afterScroll;
    ds.afterScroll = nullptr;
    ds.disableControls();
    ds.refresh();
    if (k.toLongLong() >= 0)
        ds.locate(keyField, k);
    ds.enableControls();
    ds.afterScroll = scroll;
    ds.runAfterScroll();
}

void Replicar_Registro_Queries_Similares(DataSet &source, DataSet &target, const QString &keyField, const QVariant &key)
{
    if (!target.isOpen())
        return;
    const DataSet::Hook scroll = target.afterScroll;
    target.afterScroll = nullptr;
    // The list reads the stored rows: bringing it in step is re-reading them and
    // finding the key again. A deleted key must have been in the list.
    const bool sourceHolds = source.isOpen()
                             && ((source.recNo() >= 0 && source.value(keyField).toString() == key.toString())
                                 || source.rowOfKey(key) >= 0);
    // A key found in neither dataset leaves nothing to bring in step, so the hook is put back and
    // the user warned.
    if (!sourceHolds && target.rowOfKey(key) < 0) {
        target.afterScroll = scroll;
        Messages::Avisar(QStringLiteral("Warning"),
                         QStringLiteral("Error Replicar_Registro_Queries_Similares: QryOut.Id no encontrado para borrarlo"),
                         Messages::Warning);
        return;
    }
    try {
        target.disableControls();
        target.refresh();
        if (sourceHolds)
            target.locate(keyField, key);
        target.enableControls();
    } catch (const EngineError &) {
        // Both paths enable the controls again, so each disableControls keeps its partner even
        // when the refresh fails. Unlike refreshKeepingRow, the scroll hook is restored but not
        // run.
        target.enableControls();
    }
    target.afterScroll = scroll;
}

// Replaces the target's fields and these three hooks; its other hooks stay as they were. Table and
// index names are copied only between two Table objects.
void copyFieldDefinitions(const DataSet &source, DataSet &target)
{
    target.clearFields();
    for (const Field &f : source.fields())
        target.fields() << f;
    target.beforePost = source.beforePost;
    target.onEditError = source.onEditError;
    target.onDeleteError = source.onDeleteError;
    if (auto *t = qobject_cast<Table *>(&target))
        if (auto *s = qobject_cast<const Table *>(&source)) {
            t->tableName = s->tableName;
            t->indexName = s->indexName;
        }
}

QString twinName(const QString &componentName)
{
    return componentName + QStringLiteral("Vivo");
}

// Undoes twinName by cutting four characters: "QryDocumentosVivo" gives "QryDocumentos". The
// ending is not checked, so pass only names that have it.
QString listQueryName(const QString &liveName)
{
    return liveName.left(liveName.size() - 4);
}

QString tableNameOfDataSet(const DataSet &ds)
{
    QString name;
    if (const auto *t = qobject_cast<const Table *>(&ds)) {
        name = t->tableName;
    } else if (const auto *q = qobject_cast<const Query *>(&ds)) {
        // Relies on a three-letter prefix in the query's name: "QryDocumentos" gives
        // "BdDocumentos". If the SQL reads from \memory\, the result becomes a quoted path with
        // that prefix.
        name = QStringLiteral("Bd") + ds.name().mid(3);
        if (q->sql.join(QLatin1Char(' ')).contains(QLatin1String("\\memory\\"), Qt::CaseInsensitive))
            name = QStringLiteral("\"\\memory\\%1\"").arg(name);
    }
    if (name.endsWith(QLatin1String(".DAT"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

// Returns -1 after a warning when the dataset has no table the engine knows. The engine is given
// just the table's name, so a filter on the dataset does not affect the count.
qint64 Num_Registros_Fisicos_Bd(DataSet &ds)
{
    const QString table = ds.updateTable();
    if (table.isEmpty() || !ds.engine() || !ds.engine()->hasTable(table)) {
        Messages::Avisar(QStringLiteral("Warning"),
                         QStringLiteral("UtilDbisam.Num_Registros_Fisicos_Bd no encontramos nombre de Bd:\r") + ds.name(),
                         Messages::Warning);
        return -1;
    }
    return ds.engine()->physicalRecordCount(table);
}

// An existing directory is reused after its files are removed; a missing one is created together
// with its missing parents.
bool createScratch(const QString &path)
{
    if (QDir(path).exists()) {
        emptyScratch(path);
        return true;
    }
    return QDir().mkpath(path);
}

void emptyScratch(const QString &path)
{
    QDir dir(path);
    // Hidden files are included, subdirectories are not touched.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

void removeScratch(const QString &path)
{
    // rmdir removes only an empty directory, so the files must go first; one that still holds a
    // subdirectory remains.
    emptyScratch(path);
    QDir().rmdir(path);
}

} // namespace TableUtils
