// Opens the documents window over N documents (offscreen), filters it by a
// project, sorts it by author name in the database and scrolls to the end, and
// times the same statements run raw through sqlite3 on the same file.
//
//   QT_QPA_PLATFORM=offscreen bench_documents [DATADIR] [--documents N]
// Without DATADIR a temporary directory is filled first.

#include "datastore/Engine.h"
#include "datastore/TFormModuloDatos.h"
#include "documents/DocumentFilters.h"
#include "documents/TFormDocumentos.h"
#include "formats/OptionsRecord.h"
#include "grid/TcxGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>

#include "BenchData.h"
#include "RawSqlite.h"

#include <cstdio>

namespace {

double timed(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const int documents = documentsArgument(args);
    QTemporaryDir temp;
    qputenv("DOCUMENTOSVEK_HOME", temp.path().toUtf8());
    const QString dir = args.isEmpty() ? temp.path() + QStringLiteral("/Datos") : args.first();
    fillIfMissing(dir, documents);
    TFormModuloDatos data;
    data.Abrir_Base_Datos_Local(dir);
    OptionsRecord options = OptionsRecord::defaults(temp.path());
    const QString file = Engine::localDatabaseFile(dir);
    const qint64 project = data.engine()
                               ->scalar(QStringLiteral("select pProyecto from BdDocumentos where pProyecto is not null "
                                                       "group by pProyecto order by count(*) desc limit 1"))
                               .toLongLong();

    std::printf("%-46s %10s\n", "step", "ms");
    TFormDocumentos *window = nullptr;
    const double open = timed([&] {
        data.QryDocumentos->open();
        window = new TFormDocumentos(&data, options);
        window->resize(1200, 800);
        window->show();
    });
    std::printf("%-46s %10.1f   (%d rows)\n", "window: open and show the list", open, window->recordCount());
    const double filter = timed([&] { window->chooseFilter(window->luProyecto, window->luProyecto->findData(project)); });
    std::printf("%-46s %10.1f   (%d rows)\n", "window: filter by a project", filter, window->recordCount());
    const double unfilter = timed([&] { window->suppressAll(); });
    std::printf("%-46s %10.1f\n", "window: remove the filters", unfilter);
    const double sort = timed([&] {
        window->cxGrid->state().sortBy(QStringLiteral("sAutor"), true);
        window->applySort();
    });
    std::printf("%-46s %10.1f\n", "window: sort by author name (join) and show", sort);
    const double end = timed([&] { window->cxGrid->view()->scrollToBottom(); });
    std::printf("%-46s %10.1f\n", "window: scroll to the end", end);

    const auto raw = [&file](const char *step, const QByteArray &sql) {
        int rows = 0;
        const double ms = rawAll(file, sql.constData(), &rows);
        std::printf("%-46s %10.1f   (%d rows)\n", step, ms, rows);
    };
    raw("raw sqlite3: read the whole list", "select * from BdDocumentos order by Id");
    raw("raw sqlite3: read the project's rows",
        "select * from BdDocumentos where pProyecto = " + QByteArray::number(project) + " order by Id");
    raw("raw sqlite3: read the list sorted by author",
        DocumentFilters::firstLine(QStringLiteral("sAutor DESC")).toUtf8() + " order by sAutor DESC, a.Id");
    delete window;
    return 0;
}
