#pragma once

#include <functional>

class Engine;

// The installation data set: every table built empty from the schema, the
// fixed rows a fresh system needs and a handful of sample rows.
namespace InstallData {

void createTables(Engine &engine);            // local tables, plus the control tables on a server
void insertFixedRows(Engine &engine);         // functions, answers, registry kinds, standard profiles
void insertSampleRows(Engine &engine);
void createDataSet(Engine &engine);           // all three, in one transaction

// Believable bulk data for benchmarks and trying the program at scale.
using ProgressFn = std::function<void(int done, int total)>;
void fillDemo(Engine &engine, int documents, int entries, const ProgressFn &progress = {});

} // namespace InstallData
