#pragma once

#include "datastore/DataSet.h"

#include <QString>
#include <QStringList>

#include <functional>

class Engine;

// Generic routines over whatever engine, dataset or directory they are given.
namespace TableUtils {

using Progress = std::function<void(int position, int maximum)>;

// Tables of a mask ("Bd*", or a directory followed by "*.dat"): the engine's
// tables whose names match the mask's last part without its extension.
QStringList tableList(Engine &engine, const QString &mask);

bool repairAll(Engine &engine, const QString &mask, const Progress &progress = {});
bool compactAll(Engine &engine, const QString &mask, const Progress &progress = {}, bool keepBackups = false);
bool deleteWhere(Engine &engine, const QString &condition, bool tellUser);
// The sample records of a new data set, in one transaction: the rows marked "fPrueba", the sample
// documents and register entries (never modified since the sample set was made) with their attachments
// and loans. A sample row that the user's own records still refer to is kept as the user's (its mark
// cleared), so no record is left pointing at a row that is gone. Returns the number of rows deleted.
int deleteSampleRecords(Engine &engine);
// How many rows of the stored tables refer to the row `key` of `table` (a catalogue entry, a contact, a
// location …): what deleting it would leave pointing at nothing.
int referencesTo(Engine &engine, const QString &table, const QVariant &key);
void changeLocale(Engine &engine, const QString &table, const QString &locale, bool keepBackups = false);
void deleteObsoleteBackups(const QString &directory, const QString &nameMask = QStringLiteral("Bd*"));

// State of a dataset saved before a routine borrows it and put back afterwards.
struct DataSetState
{
    DataSet *dataSet = nullptr;
    bool wasOpen = false;
    QVariant key;
    bool controlsDisabled = false;
    QStringList sql;
    QVariantList params;
    bool filtered = false;
    QString filter;
    DataSet::Hook afterOpen, afterPost, afterDelete, afterScroll;
    QString indexName;
};
DataSetState saveState(DataSet &dataSet);
void restoreState(DataSet &dataSet, const DataSetState &state);

void refreshKeepingRow(DataSet &dataSet, const QString &keyField = QStringLiteral("Id"), const QVariant &key = {});
void Replicar_Registro_Queries_Similares(DataSet &source, DataSet &target, const QString &keyField, const QVariant &key);

// Field definitions and handlers from one dataset into another on the same table.
void copyFieldDefinitions(const DataSet &source, DataSet &target);
QString twinName(const QString &componentName);       // + "Vivo"
QString listQueryName(const QString &liveName);       // without the last four characters

// The table behind a dataset, in the program's notation.
QString tableNameOfDataSet(const DataSet &dataSet);
qint64 Num_Registros_Fisicos_Bd(DataSet &dataSet);

// Scratch directories: create (or empty), empty, remove.
bool createScratch(const QString &path);
void emptyScratch(const QString &path);
void removeScratch(const QString &path);

} // namespace TableUtils
