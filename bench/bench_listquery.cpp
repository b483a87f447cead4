// The documents list through the dataset layer and its model, without a window: opening it,
// scrolling to the last row and re-sorting it by the author's name (a joined statement), each
// against sqlite3 doing the same visible work on the same file (the count of the statement the
// dataset runs and the page it shows; for the last row, that count and the page at its offset).
// A warm-up and five runs; medians and ratios of CPU time; the row counts and the first and last
// keys of each step checked against sqlite3's.
//
//   bench_listquery [DATADIR] [--documents N]
//   bench_listquery --server HOST:PORT [--documents N]
// Without DATADIR a temporary directory is filled first. With --server the list is read from a
// PostgreSQL server (user "postgres", no password, as the test cluster has it) in a database
// "vek_bench_N" made and filled when missing, against a connection of its own reading the same
// statements; both sides are then timed by the wall clock.

#include "base/LocalTime.h"
#include "datastore/DataSetModel.h"
#include "datastore/Engine.h"
#include "datastore/TFormModuloDatos.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "BenchData.h"
#include "BenchSteps.h"
#include "RawServer.h"
#include "RawSqlite.h"

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace BenchSteps;

// "--server HOST:PORT" taken out of the arguments: the server's database of that many documents.
static std::optional<ServerParams> serverArgument(QStringList &args, int documents)
{
    const int at = int(args.indexOf(QStringLiteral("--server")));
    if (at < 0 || at + 1 >= args.size())
        return std::nullopt;
    const QStringList hostPort = args.at(at + 1).split(QLatin1Char(':'));
    args.remove(at, 2);
    ServerParams p;
    p.host = hostPort.first();
    p.port = hostPort.value(1, QStringLiteral("5432")).toInt();
    p.user = QStringLiteral("postgres");
    p.database = QStringLiteral("vek_bench_%1").arg(documents);
    return p;
}

// The server's bench database, made and filled with the demonstration documents when missing.
static bool fillServerIfMissing(const ServerParams &p, int documents)
{
    ServerParams admin = p;
    admin.database = QStringLiteral("postgres");
    try {
        auto server = Engine::openServer(admin);
        if (server->scalar(QStringLiteral("select count(*) from pg_database where datname = ?"), {p.database}).toInt() > 0)
            return true;
        server->exec(QStringLiteral("create database %1").arg(p.database));
        std::printf("filling %s with %d documents...\n", qPrintable(p.database), documents);
        auto engine = Engine::openServer(p);
        InstallData::createDataSet(*engine);
        InstallData::fillDemo(*engine, documents, 0);
        engine->exec(QStringLiteral("analyze"));
        return true;
    } catch (const EngineError &e) {
        std::printf("the server: %s\n", qPrintable(e.message()));
        return false;
    }
}

int main(int argc, char **argv)
{
    LocalTime::readZoneOnce();
    QCoreApplication app(argc, argv);
    YesSink sink;
    Messages::install(&sink);
    QStringList args = app.arguments().mid(1);
    const int documents = documentsArgument(args);
    const std::optional<ServerParams> server = serverArgument(args, documents);
    QTemporaryDir temp;
    const QString dir = args.isEmpty() ? temp.path() : args.first();
    TFormModuloDatos data;
    std::optional<RawServer> rawServer;
    if (server) {
        if (!fillServerIfMissing(*server, documents))
            return 1;
        data.useEngine(Engine::openServer(*server));
        rawServer.emplace(*server);
        if (!rawServer->isOpen()) {
            std::printf("the yardstick's connection to the server failed\n");
            return 1;
        }
        wallClock = true;
        yardstick = "server";
    } else {
        fillIfMissing(dir, documents);
        data.Abrir_Base_Datos_Local(dir);
    }
    Query *docs = data.QryDocumentos;
    DataSetModel model(docs);
    const QString file = Engine::localDatabaseFile(dir);
    // The count of a statement and its first page (or the page at an offset), read raw.
    const auto rawVisibleOf = [&](const QByteArray &sql, int *count, const QByteArray &pageSql = {}, qint64 offset = 0) {
        if (rawServer)
            return rawServer->visible(sql, PageRows, count, pageSql, offset);
        return rawVisible(file, sql, PageRows, count, pageSql, offset);
    };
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
        const double rawO = rawVisibleOf(listSql(), &rawOpen, pageSql());
        checkEdgeRow("starts", docs->valueAt(0, QStringLiteral("Id")).toLongLong(), rawKeyAt(0));

        const double end = timed([&] { showRow(model.rowCount() - 1); });
        rowsEnd = model.rowCount();
        const double rawE = rawVisibleOf(listSql(), &rawEnd, {}, std::max(0, rawOpen - PageRows));
        checkEdgeRow("ends", docs->valueAt(rowsEnd - 1, QStringLiteral("Id")).toLongLong(), rawKeyAt(rawOpen - 1));

        data.gridViewOf = byAuthor;
        const double sort = timed([&] {
            data.Callback_Construir_Query(docs);
            showRow(0);
        });
        rowsSorted = model.rowCount();
        const double rawS = rawVisibleOf(listSql(), &rawSorted, pageSql());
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
