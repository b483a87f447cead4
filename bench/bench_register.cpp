// The register's list over N entries (offscreen): opening the window, filtering by the pending
// replies, removing the filter and sorting by the entity's name (a joined statement), each against
// sqlite3 reading what the list shows (the statement's count and its first page) from the same file.
// Every step runs five times; the medians and their ratios are printed, and each step's row count
// is checked against sqlite3's.
//
//   QT_QPA_PLATFORM=offscreen bench_register [DATADIR] [--entries N]

#include "base/LocalTime.h"
#include "base/Messages.h"
#include "datastore/Engine.h"
#include "datastore/TFormModuloDatos.h"
#include "formats/OptionsRecord.h"
#include "grid/TcxGrid.h"
#include "registry/RegisterFilters.h"
#include "registry/TFormRegistroDoc.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>

#include "BenchSteps.h"
#include "RawSqlite.h"

#include <algorithm>
#include <cstdio>

#include "datastore/InstallData.h"

using namespace BenchSteps;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    LocalTime::readZoneOnce();
    QApplication app(argc, argv);
    YesSink sink;
    Messages::install(&sink);
    QStringList args = app.arguments().mid(1);
    int entries = 100000;
    if (const int at = int(args.indexOf(QStringLiteral("--entries"))); at >= 0 && at + 1 < args.size()) {
        entries = args.at(at + 1).toInt();
        args.remove(at, 2);
    }
    QTemporaryDir temp;
    qputenv("DOCUMENTOSVEK_HOME", temp.path().toUtf8());
    const QString dir = args.isEmpty() ? temp.path() + QStringLiteral("/Datos") : args.first();
    if (!QFileInfo::exists(Engine::localDatabaseFile(dir))) {
        std::printf("filling %s with %d register entries...\n", qPrintable(dir), entries);
        auto engine = Engine::openLocal(dir);
        InstallData::createDataSet(*engine);
        InstallData::fillDemo(*engine, 0, entries);
    }
    TFormModuloDatos data;
    data.Abrir_Base_Datos_Local(dir);
    OptionsRecord options = OptionsRecord::defaults(temp.path());
    const QString file = Engine::localDatabaseFile(dir);
    const QDate today = QDate::currentDate();

    // The yardstick of a step: sqlite3 running the statement the list runs after it.
    const auto listSql = [&] { return data.QryRegistroDoc->statement().toUtf8(); };
    const auto pageSql = [&] { return data.QryRegistroDoc->pageStatement().toUtf8(); };

    header();
    QList<double> openW, openR, pendW, pendR, allW, allR, sortW, sortR;
    int rowsOpen = 0, rowsPending = 0, rowsAll = 0, rowsSorted = 0;
    int rawOpen = 0, rawPending = 0, rawAll = 0, rawSorted = 0;
    // The order the list sorts a name by: case and accents aside.
    const QByteArray sortedSql = RegisterFilters::firstLine(QStringLiteral("sEntidad ASC")).toUtf8() + " order by "
                                 + data.engine()->sortKey(QStringLiteral("sEntidad")).toUtf8() + " ASC, a.Id";
    for (int i = 0; i < Repeats; ++i) {
        TFormRegistroDoc *window = nullptr;
        openW << timed([&] {
            data.QryRegistroDoc->open();
            window = new TFormRegistroDoc(&data, options);
            window->today = today;
            window->resize(1200, 800);
            window->show();
        });
        rowsOpen = window->recordCount();
        openR << rawVisible(file, listSql(), PageRows, &rawOpen, pageSql());
        pendW << timed([&] { window->chooseFilter(window->cbFiltroRespuesta, 1); });
        rowsPending = window->recordCount();
        pendR << rawVisible(file, listSql(), PageRows, &rawPending, pageSql());
        allW << timed([&] { window->suppressAll(); });
        rowsAll = window->recordCount();
        allR << rawVisible(file, listSql(), PageRows, &rawAll, pageSql());
        sortW << timed([&] {
            window->cxGrid->state().sortBy(QStringLiteral("sEntidad"), false);
            window->applySort();
        });
        rowsSorted = window->recordCount();
        sortR << rawVisible(file, listSql(), PageRows, &rawSorted, pageSql());
        // The first row shown is sqlite3's first row of the same order.
        const QVariant first = data.QryRegistroDoc->valueAt(0, QStringLiteral("Id"));
        const QVariant rawFirst = data.engine()->scalar(QStringLiteral("select Id from (%1 limit 1) f").arg(QString::fromUtf8(sortedSql)));
        checkEdgeRow("starts", first.toLongLong(), rawFirst.toLongLong());
        // The next round opens the list in its own order again, not in the one this round chose.
        window->cxGrid->state().clearSort();
        window->applySort();
        delete window;
        data.QryRegistroDoc->close();
    }
    report("open and show the list", openW, openR, rowsOpen, rawOpen);
    report("filter by pending replies", pendW, pendR, rowsPending, rawPending);
    report("remove the filter", allW, allR, rowsAll, rawAll);
    report("sort by entity name (join) and show", sortW, sortR, rowsSorted, rawSorted);
    return failures ? 1 : 0;
}
