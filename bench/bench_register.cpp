// The register's list over N entries (offscreen): opening the window, filtering by the pending
// replies, removing the filter and sorting by the entity's name (a joined statement), each against
// sqlite3 reading what the list shows (the statement's count and its first page) from the same file.
// Every step runs five times; the medians and their ratios are printed, and each step's row count
// is checked against sqlite3's.
//
//   QT_QPA_PLATFORM=offscreen bench_register [DATADIR] [--entries N]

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

#include "RawSqlite.h"

#include <algorithm>
#include <cstdio>

#include "datastore/InstallData.h"

namespace {

constexpr int Repeats = 5;
constexpr int PageRows = 50;

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

double timed(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

int failures = 0;

// The user of the bench says yes (removing the filters of a large list asks first) and every notice is a failure.
class YesSink : public Messages::Sink
{
public:
    bool preguntar(const QString &, const QString &, bool, Messages::Buttons, Messages::Kind) override { return true; }
    void avisar(const QString &, const QString &text, Messages::Kind) override
    {
        std::printf("notice: %s\n", qPrintable(text));
        ++failures;
    }
};

void report(const char *step, const QList<double> &window, const QList<double> &raw, int windowRows, int rawRows)
{
    const double w = median(window), r = median(raw);
    std::printf("%-44s %10.1f %10.1f %8.1fx  %8d rows%s\n", step, w, r, r > 0 ? w / r : 0.0, windowRows,
                windowRows == rawRows ? "" : "  MISMATCH");
    if (windowRows != rawRows) {
        std::printf("    sqlite3 counted %d rows\n", rawRows);
        ++failures;
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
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
    const int warning = 7;

    std::printf("%-44s %10s %10s %9s\n", "step (median of 5)", "window ms", "sqlite3 ms", "ratio");
    QList<double> openW, openR, pendW, pendR, allW, allR, sortW, sortR;
    int rowsOpen = 0, rowsPending = 0, rowsAll = 0, rowsSorted = 0;
    int rawOpen = 0, rawPending = 0, rawAll = 0, rawSorted = 0;
    RegisterFilters::State pending;
    pending.respuesta = 1;
    const QByteArray pendingWhere = RegisterFilters::filterText(pending, today, warning).toUtf8();
    const QByteArray sortedSql = RegisterFilters::firstLine(QStringLiteral("sEntidad ASC")).toUtf8() + " order by sEntidad ASC, a.Id";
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
        openR << rawVisible(file, "select * from BdRegistroDoc", PageRows, &rawOpen);
        pendW << timed([&] { window->chooseFilter(window->cbFiltroRespuesta, 1); });
        rowsPending = window->recordCount();
        pendR << rawVisible(file, "select * from BdRegistroDoc where " + pendingWhere, PageRows, &rawPending);
        allW << timed([&] { window->suppressAll(); });
        rowsAll = window->recordCount();
        allR << rawVisible(file, "select * from BdRegistroDoc", PageRows, &rawAll);
        sortW << timed([&] {
            window->cxGrid->state().sortBy(QStringLiteral("sEntidad"), false);
            window->applySort();
        });
        rowsSorted = window->recordCount();
        sortR << rawVisible(file, sortedSql, PageRows, &rawSorted);
        // The first row shown is sqlite3's first row of the same order.
        const QVariant first = data.QryRegistroDoc->valueAt(0, QStringLiteral("Id"));
        const QVariant rawFirst = data.engine()->scalar(QStringLiteral("select Id from (%1 limit 1) f").arg(QString::fromUtf8(sortedSql)));
        if (first.toLongLong() != rawFirst.toLongLong()) {
            std::printf("the sorted list starts at %lld, sqlite3 at %lld\n", first.toLongLong(), rawFirst.toLongLong());
            ++failures;
        }
        delete window;
        data.QryRegistroDoc->close();
    }
    report("open and show the list", openW, openR, rowsOpen, rawOpen);
    report("filter by pending replies", pendW, pendR, rowsPending, rawPending);
    report("remove the filter", allW, allR, rowsAll, rawAll);
    report("sort by entity name (join) and show", sortW, sortR, rowsSorted, rawSorted);
    return failures ? 1 : 0;
}
