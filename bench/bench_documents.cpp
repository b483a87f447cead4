// The documents window over N documents (offscreen): opening it, filtering by a project, removing
// the filter, sorting by the author's name (a joined statement) and scrolling to the last row, each
// against sqlite3 doing the same visible work on the same file (the statement's count and the page
// shown). Every step runs five times; the medians and their ratios are printed, and each step's row
// count and the first sorted row are checked against sqlite3's.
//
//   QT_QPA_PLATFORM=offscreen bench_documents [DATADIR] [--documents N]
// Without DATADIR a temporary directory is filled first.

#include "base/LocalTime.h"
#include "datastore/Engine.h"
#include "datastore/TFormModuloDatos.h"
#include "documents/DocumentFilters.h"
#include "documents/TFormDocumentos.h"
#include "grid/RowWindow.h"
#include "formats/OptionsRecord.h"
#include "grid/TcxGrid.h"

#include <QApplication>
#include <QScrollBar>
#include <QComboBox>
#include <QTableView>
#include <QTemporaryDir>

#include "BenchData.h"
#include "BenchSteps.h"
#include "RawSqlite.h"

using namespace BenchSteps;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    LocalTime::readZoneOnce();
    QApplication app(argc, argv);
    YesSink sink;
    Messages::install(&sink);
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
    // The order the list sorts a name by: case and accents aside.
    const QByteArray sortedSql = DocumentFilters::firstLine(QStringLiteral("sAutor DESC")).toUtf8() + " order by "
                                 + data.engine()->sortKey(QStringLiteral("sAutor")).toUtf8() + " DESC, a.Id";

    // The yardstick of a step: sqlite3 running the statement the list runs after it.
    const auto listSql = [&] { return data.QryDocumentos->statement().toUtf8(); };
    const auto pageSql = [&] { return data.QryDocumentos->pageStatement().toUtf8(); };

    // The other global filters: the client and the group with most documents, the last twelve months,
    // the commonest year of creation, the documents on loan.
    const auto commonest = [&](const char *column) {
        return data.engine()
            ->scalar(QStringLiteral("select %1 from BdDocumentos where %1 is not null group by %1 order by count(*) desc limit 1").arg(QLatin1String(column)))
            .toLongLong();
    };
    const qint64 client = commonest("pCliente"), group = commonest("pGrupo");
    const int year = data.engine()
                         ->scalar(QStringLiteral("select substr(FechaCreado, 1, 4) from BdDocumentos where FechaCreado is not null "
                                                 "group by 1 order by count(*) desc limit 1"))
                         .toInt();
    struct OtherFilter
    {
        const char *step;
        std::function<void(TFormDocumentos *)> choose;
        QList<double> w, r;
        int rows = 0, raw = 0;
    };
    QList<OtherFilter> others = {
        {"filter by a client", [&](TFormDocumentos *w) { w->chooseFilter(w->luCliente, w->luCliente->findData(client)); }},
        {"filter by a group", [&](TFormDocumentos *w) { w->chooseFilter(w->luGrupo, w->luGrupo->findData(group)); }},
        {"filter by the last 12 months", [&](TFormDocumentos *w) { w->chooseFilter(w->cbFiltroFecha, 7); }},
        {"filter by a year", [&](TFormDocumentos *w) { w->chooseFilter(w->cbFiltroAnio, year - 1900); }},
        {"filter by the documents on loan", [&](TFormDocumentos *w) { w->chooseFilter(w->cbFiltroEstado, 0); }},
    };
    const auto firstId = [&] {
        return data.engine()->scalar(QStringLiteral("select Id from (%1 limit 1) f").arg(QString::fromUtf8(listSql()))).toLongLong();
    };

    header();
    QList<double> openW, openR, filterW, filterR, allW, allR, sortW, sortR, endW, endR;
    int rowsOpen = 0, rowsFilter = 0, rowsAll = 0, rowsSorted = 0, rowsEnd = 0;
    int rawOpen = 0, rawFilter = 0, rawAll = 0, rawSorted = 0, rawEnd = 0;
    for (int i = 0; i < Repeats; ++i) {
        TFormDocumentos *window = nullptr;
        openW << timed([&] {
            data.QryDocumentos->open();
            window = new TFormDocumentos(&data, options);
            window->resize(1200, 800);
            window->show();
        });
        rowsOpen = window->recordCount();
        openR << rawVisible(file, listSql(), PageRows, &rawOpen, pageSql());
        filterW << timed([&] { window->chooseFilter(window->luProyecto, window->luProyecto->findData(project)); });
        rowsFilter = window->recordCount();
        filterR << rawVisible(file, listSql(), PageRows, &rawFilter, pageSql());
        allW << timed([&] { window->suppressAll(); });
        rowsAll = window->recordCount();
        allR << rawVisible(file, listSql(), PageRows, &rawAll, pageSql());
        for (OtherFilter &f : others) {
            f.w << timed([&] { f.choose(window); });
            f.rows = window->recordCount();
            f.r << rawVisible(file, listSql(), PageRows, &f.raw, pageSql());
            if (f.rows > 0)
                checkEdgeRow("starts", data.QryDocumentos->valueAt(0, QStringLiteral("Id")).toLongLong(), firstId());
            window->suppressAll();
        }
        sortW << timed([&] {
            window->cxGrid->state().sortBy(QStringLiteral("sAutor"), true);
            window->applySort();
        });
        rowsSorted = window->recordCount();
        sortR << rawVisible(file, listSql(), PageRows, &rawSorted, pageSql());
        const QVariant first = data.QryDocumentos->valueAt(0, QStringLiteral("Id"));
        const QVariant rawFirst = data.engine()->scalar(QStringLiteral("select Id from (%1 limit 1) f").arg(QString::fromUtf8(sortedSql)));
        checkEdgeRow("starts", first.toLongLong(), rawFirst.toLongLong());
        // The grid's own scroll bar taken to its end: the view is then given the list's last rows.
        endW << timed([&] { window->cxGrid->rowScrollBar()->setValue(window->cxGrid->rowScrollBar()->maximum()); });
        rowsEnd = window->recordCount();
        const int shownRows = window->cxGrid->view()->model()->rowCount();
        if (shownRows == 0 || window->cxGrid->rowWindow()->toSource(shownRows - 1) != rowsEnd - 1) {
            std::printf("the view does not show the last row after scrolling to it\n");
            ++failures;
        }
        // sqlite3's way to the last page of the same order: its count, then the page at that offset.
        endR << rawVisible(file, listSql(), PageRows, &rawEnd, {}, std::max(0, rawSorted - PageRows));
        const QVariant last = data.QryDocumentos->valueAt(rowsEnd - 1, QStringLiteral("Id"));
        const QVariant rawLast = data.engine()->scalar(
            QStringLiteral("select Id from (%1 limit 1 offset %2) f").arg(QString::fromUtf8(sortedSql)).arg(rawSorted - 1));
        checkEdgeRow("ends", last.toLongLong(), rawLast.toLongLong());
        // The next round opens the list in its own order again, not in the one this round chose.
        window->cxGrid->state().clearSort();
        window->applySort();
        delete window;
        data.QryDocumentos->close();
    }
    report("open and show the list", openW, openR, rowsOpen, rawOpen);
    report("filter by a project", filterW, filterR, rowsFilter, rawFilter);
    report("remove the filter", allW, allR, rowsAll, rawAll);
    for (const OtherFilter &f : others)
        report(f.step, f.w, f.r, f.rows, f.raw);
    report("sort by author name (join) and show", sortW, sortR, rowsSorted, rawSorted);
    report("scroll to the last row", endW, endR, rowsEnd, rawEnd);
    return failures ? 1 : 0;
}
