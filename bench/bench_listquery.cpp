// Opens the documents list over N documents through the dataset layer and its
// model, scrolls to the end and re-sorts by a looked-up column, and times the
// same statements run raw through sqlite3 on the same file.
//
//   bench_listquery [DATADIR] [--documents N]
// Without DATADIR a temporary directory is filled first.

#include "datastore/DataSetModel.h"
#include "datastore/Engine.h"
#include "datastore/TFormModuloDatos.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "BenchData.h"
#include "RawSqlite.h"

#include <cstdio>


int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const int documents = documentsArgument(args);
    QTemporaryDir temp;
    const QString dir = args.isEmpty() ? temp.path() : args.first();
    fillIfMissing(dir, documents);

    TFormModuloDatos data;
    data.Abrir_Base_Datos_Local(dir);
    Query *docs = data.QryDocumentos;
    DataSetModel model(docs);

    QElapsedTimer t;
    t.start();
    docs->open();
    model.data(model.index(0, 1));
    const double open = t.nsecsElapsed() / 1e6;

    t.restart();
    const int last = model.rowCount() - 1;
    for (int c = 0; c < model.columnCount(); ++c)
        model.data(model.index(last, c));
    const double toEnd = t.nsecsElapsed() / 1e6;

    const char *sortedSql = "select BdDocumentos.*, a.sNombre as sAutorOrden from BdDocumentos left outer join BdAutores a "
                            "on a.Id = BdDocumentos.pAutor order by sAutorOrden";
    data.gridViewOf = [](Query &, TFormModuloDatos::GridView &view) {
        view.gridMode = true;
        view.firstLine = QStringLiteral("select BdDocumentos.*, a.sNombre as sAutorOrden from BdDocumentos "
                                        "left outer join BdAutores a on a.Id = BdDocumentos.pAutor");
        view.sortClause = QStringLiteral("sAutorOrden");
        return true;
    };
    t.restart();
    data.Callback_Construir_Query(docs);
    for (int c = 0; c < model.columnCount(); ++c)
        model.data(model.index(0, c));
    const double sorted = t.nsecsElapsed() / 1e6;

    int rows = 0;
    const double rawList = rawAll(Engine::localDatabaseFile(dir), "select * from BdDocumentos order by Id", &rows);
    int rowsSorted = 0;
    const double rawSorted = rawAll(Engine::localDatabaseFile(dir), sortedSql, &rowsSorted);

    std::printf("%-44s %10s\n", "step", "ms");
    std::printf("%-44s %10.1f\n", "dataset: open list and show first row", open);
    std::printf("%-44s %10.1f\n", "dataset: scroll to the last row", toEnd);
    std::printf("%-44s %10.1f\n", "dataset: re-sort by author (join) and show", sorted);
    std::printf("%-44s %10.1f  (%d rows)\n", "raw sqlite3: read the whole list", rawList, rows);
    std::printf("%-44s %10.1f  (%d rows)\n", "raw sqlite3: read the whole sorted list", rawSorted, rowsSorted);
    return 0;
}
