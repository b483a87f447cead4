// The documents list through the dataset layer and its model, without a window: opening it,
// scrolling to the last row and re-sorting it by the author's name (a joined statement), each
// against sqlite3 doing the same visible work on the same file (the count of the statement the
// dataset runs and the page it shows; for the last row, that count and the page at its offset).
// A warm-up and five runs; medians and ratios of CPU time; the row counts and the first and last
// keys of each step checked against sqlite3's.
//
//   bench_listquery [DATADIR] [--documents N]
// Without DATADIR a temporary directory is filled first.

#include "datastore/DataSetModel.h"
#include "datastore/Engine.h"
#include "datastore/TFormModuloDatos.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "BenchData.h"
#include "BenchSteps.h"
#include "RawSqlite.h"

#include <algorithm>
#include <cstdio>

using namespace BenchSteps;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    YesSink sink;
    Messages::install(&sink);
    QStringList args = app.arguments().mid(1);
    const int documents = documentsArgument(args);
    QTemporaryDir temp;
    const QString dir = args.isEmpty() ? temp.path() : args.first();
    fillIfMissing(dir, documents);

    TFormModuloDatos data;
    data.Abrir_Base_Datos_Local(dir);
    Query *docs = data.QryDocumentos;
    DataSetModel model(docs);
    const QString file = Engine::localDatabaseFile(dir);
    const auto listSql = [&] { return docs->statement().toUtf8(); };
    const auto pageSql = [&] { return docs->pageStatement().toUtf8(); };
    const auto showRow = [&](int row) {
        for (int c = 0; c < model.columnCount(); ++c)
            model.data(model.index(row, c));
    };
    // The key sqlite3 finds at a position of the dataset's statement.
    const auto rawKeyAt = [&](int position) {
        return data.engine()
            ->scalar(QStringLiteral("select Id from (%1 limit 1 offset %2) f").arg(QString::fromUtf8(listSql())).arg(position))
            .toLongLong();
    };
    const auto byAuthor = [](Query &, TFormModuloDatos::GridView &view) {
        view.gridMode = true;
        view.firstLine = QStringLiteral("select BdDocumentos.*, a.sNombre as sAutorOrden from BdDocumentos "
                                        "left outer join BdAutores a on a.Id = BdDocumentos.pAutor");
        view.sortClause = QStringLiteral("sAutorOrden");
        return true;
    };

    const QStringList plainSql = docs->sql;

    header();
    QList<double> openW, openR, endW, endR, sortW, sortR;
    int rowsOpen = 0, rowsEnd = 0, rowsSorted = 0, rawOpen = 0, rawEnd = 0, rawSorted = 0;
    for (int i = 0; i <= Repeats; ++i) {
        const bool warmUp = i == 0;
        // Each round opens the list as it comes, not in the order the last round chose.
        data.gridViewOf = nullptr;
        docs->sql = plainSql;
        const double open = timed([&] {
            docs->open();
            showRow(0);
        });
        rowsOpen = model.rowCount();
        const double rawO = rawVisible(file, listSql(), PageRows, &rawOpen, pageSql());
        checkEdgeRow("starts", docs->valueAt(0, QStringLiteral("Id")).toLongLong(), rawKeyAt(0));

        const double end = timed([&] { showRow(model.rowCount() - 1); });
        rowsEnd = model.rowCount();
        const double rawE = rawVisible(file, listSql() + " limit -1 offset " + QByteArray::number(std::max(0, rawOpen - PageRows)), PageRows,
                                       &rawEnd);
        rawEnd = rawOpen;
        checkEdgeRow("ends", docs->valueAt(rowsEnd - 1, QStringLiteral("Id")).toLongLong(), rawKeyAt(rawOpen - 1));

        data.gridViewOf = byAuthor;
        const double sort = timed([&] {
            data.Callback_Construir_Query(docs);
            showRow(0);
        });
        rowsSorted = model.rowCount();
        const double rawS = rawVisible(file, listSql(), PageRows, &rawSorted, pageSql());
        checkEdgeRow("starts", docs->valueAt(0, QStringLiteral("Id")).toLongLong(), rawKeyAt(0));
        docs->close();
        if (warmUp)
            continue;
        openW << open;
        openR << rawO;
        endW << end;
        endR << rawE;
        sortW << sort;
        sortR << rawS;
    }
    report("dataset: open the list and show its first row", openW, openR, rowsOpen, rawOpen);
    report("dataset: scroll to the last row", endW, endR, rowsEnd, rawEnd);
    report("dataset: re-sort by author (join) and show", sortW, sortR, rowsSorted, rawSorted);
    return failures ? 1 : 0;
}
