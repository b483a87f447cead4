#include "datastore/TableUtils.h"

#include "datastore/DataFiles.h"
#include "base/Messages.h"
#include "datastore/Schema.h"
#include "base/tExcepcion.h"
#include "datastore/Engine.h"
#include "datastore/SqlText.h"

#include <QDir>
#include <QFileInfo>

namespace TableUtils {

QStringList tableList(Engine &engine, const QString &mask)
{
    QString pattern = QFileInfo(mask).fileName();
    const int dot = pattern.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        pattern = pattern.left(dot);
    QStringList out;
    for (const QString &t : engine.tables())
        if (SqlText::matchesMask(t, pattern))
            out << Schema::canonicalName(t);
    return out;
}

static bool runAll(Engine &engine, const QString &mask, const Progress &progress, const char *context,
                   const std::function<void(const QString &)> &work)
{
    const QStringList tables = tableList(engine, mask);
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
        if (progress)
            progress(i + 1, total);
        try {
            work(tables.at(i));
        } catch (const std::exception &e) {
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

bool compactAll(Engine &engine, const QString &mask, const Progress &progress, bool)
{
    return runAll(engine, mask, progress, "Error compressing the file \"%1\"",
                  [&](const QString &t) { engine.compactTable(t); });
}

bool deleteWhere(Engine &engine, const QString &condition, bool tellUser)
{
    bool any = false;
    for (const QString &t : engine.tables()) {
        const TableDef *def = Schema::table(t);
        if (!def)
            continue;
        try {
            engine.exec(QStringLiteral("delete from %1\nwhere %2").arg(def->name, condition));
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

void changeLocale(Engine &engine, const QString &table, const QString &locale, bool)
{
    try {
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
    ds.runAfterScroll();
}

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
        target.enableControls();
    }
    target.afterScroll = scroll;
}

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
        name = QStringLiteral("Bd") + ds.name().mid(3);
        if (q->sql.join(QLatin1Char(' ')).contains(QLatin1String("\\memory\\"), Qt::CaseInsensitive))
            name = QStringLiteral("\"\\memory\\%1\"").arg(name);
    }
    if (name.endsWith(QLatin1String(".DAT"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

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
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

void removeScratch(const QString &path)
{
    emptyScratch(path);
    QDir().rmdir(path);
}

} // namespace TableUtils
