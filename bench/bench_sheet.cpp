// A full sheet of 65,536 rows × 20 columns, half numbers and half formulas, loaded, recalculated and
// saved as an Excel 97 file, beside LibreOffice's headless conversion of the same file to the
// same format. The file is written with stale results, so both must recalculate to be right;
// every value each one writes is compared with the other's.
//
//   bench_sheet [--runs N] [--rows N] [--keep DIR]

#include "BenchSteps.h"
#include "formats/XlsFormula.h"
#include "formats/XlsReader.h"
#include "formats/XlsWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

// Ten columns of numbers, A to J, and ten of formulas, K to T. makeBook has the same split written
// as 10.
constexpr int Columns = 20;

// Entry i goes to column 10 + i, so the first is K and the last T; reordering them would change
// what references such as K%1 mean. Each %1 becomes the row number counted from 1.
const QStringList &formulaColumns()
{
    // K … T: arithmetic, functions over the row, conditions, text and references to earlier results.
    static const QStringList f = {
        QStringLiteral("A%1+B%1*C%1"),          QStringLiteral("SUM(A%1:J%1)"),
        QStringLiteral("AVERAGE(A%1:E%1)"),     QStringLiteral("MAX(A%1:J%1)-MIN(A%1:J%1)"),
        QStringLiteral("IF(A%1>500,K%1,-K%1)"), QStringLiteral("ROUND(L%1/7,2)"),
        QStringLiteral("M%1*2+N%1"),            QStringLiteral("ABS(O%1)+MOD(D%1,13)"),
        QStringLiteral("LEN(CONCATENATE(\"r\",F%1))"), QStringLiteral("K%1+L%1+M%1+N%1"),
    };
    return f;
}

Xls::Workbook makeBook(int rows)
{
    Xls::Workbook book = Xls::Workbook::blank(QStringLiteral("Datos"));
    Xls::Sheet &s = book.sheets[0];
    QList<QByteArray> tokens;
    for (int r = 0; r < rows; ++r) {
        // The row at index 10, column B, holds (370 + 101) % 1000 + 0.25 = 471.25. Quarters are
        // exact in binary, so the inputs themselves bring in no rounding differences.
        for (int c = 0; c < 10; ++c)
            s.cells.insert({r, c}, double((r * 37 + c * 101) % 1000) + (c % 3) * 0.25);
        for (int c = 0; c < 10; ++c) {
            QByteArray t;
            // Cells are indexed from 0 while formula text counts rows from 1, hence r + 1. A
            // formula that does not compile ends the program, as the comparison would mean nothing
            // without it.
            if (!Xls::compileFormula(formulaColumns().at(c).arg(r + 1), book, t))
                qFatal("formula not compiled");
            s.formulas.insert({r, 10 + c}, Xls::Formula{t, {}});
            s.cells.insert({r, 10 + c}, 0.0);   // stale: the reader must recalculate
        }
    }
    // Takes the last row and column by index, not their counts.
    s.extendTo(rows - 1, Columns - 1);
    return book;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // A short write counts as a failure too, for instance on a full disk.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Cells whose values differ between two workbooks' first sheets (numbers to 1e-9, relative).
int differences(const Xls::Workbook &a, const Xls::Workbook &b, int rows)
{
    int bad = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < Columns; ++c) {
            // A cell missing on one side comes back as an invalid QVariant; it equals no stored
            // value and is not convertible to a number, so it is counted as a difference.
            const QVariant x = a.sheets.at(0).cells.value({r, c}), y = b.sheets.at(0).cells.value({r, c});
            bool same = x == y;
            // Strings are kept out of the numeric comparison because a QVariant holding the text
            // "12" converts to 12 and would pass for the number.
            if (!same && x.canConvert<double>() && y.canConvert<double>() && x.typeId() != QMetaType::QString
                && y.typeId() != QMetaType::QString) {
                const double u = x.toDouble(), v = y.toDouble();
                // The tolerance is absolute up to 1 and relative above it: 1e-9 for 0.5, but 0.002
                // for 2,000,000.
                same = std::abs(u - v) <= 1e-9 * std::max(1.0, std::abs(u));
            }
            // The counter only moves for differing cells; the first five are printed and the rest
            // just counted.
            if (!same && bad++ < 5)
                std::printf("    %s: ours %s, LibreOffice %s\n", qPrintable(Xls::cellName(r, c)), qPrintable(x.toString()),
                            qPrintable(y.toString()));
        }
    return bad;
}

} // namespace

// Exits with 2 when the comparison cannot be set up, 1 when an output is unreadable or the cells
// differ, and 0 when both agree.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSteps::YesSink sink;
    Messages::install(&sink);
    QCommandLineParser args;
    args.addOption({QStringLiteral("runs"), QStringLiteral("timed runs after the warm-up"), QStringLiteral("N"), QStringLiteral("5")});
    args.addOption({QStringLiteral("rows"), QStringLiteral("rows of the sheet"), QStringLiteral("N"), QStringLiteral("65536")});
    args.addOption({QStringLiteral("keep"), QStringLiteral("work in this folder and keep the files"), QStringLiteral("DIR")});
    args.process(app);
    // Text that is not a number converts to 0, which is raised to 1 here and for the rows, so
    // there is at least one time to take a median of.
    const int runs = std::max(args.value(QStringLiteral("runs")).toInt(), 1);
    const int rows = std::clamp(args.value(QStringLiteral("rows")).toInt(), 1, Xls::MaxRows);
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        std::printf("LibreOffice (soffice) is not installed: nothing to compare with\n");
        return 2;
    }
    QTemporaryDir temp;
    const QString dir = args.isSet(QStringLiteral("keep")) ? args.value(QStringLiteral("keep")) : temp.path();
    QDir().mkpath(dir);
    const QString input = QDir(dir).filePath(QStringLiteral("sheet.xls"));
    if (!writeFile(input, Xls::write(makeBook(rows)))) {
        std::printf("cannot write %s\n", qPrintable(input));
        return 2;
    }
    std::printf("%d rows x %d columns (%d formulas), %lld bytes\n", rows, Columns, rows * 10, QFileInfo(input).size());

    const QString ours = QDir(dir).filePath(QStringLiteral("ours.xls"));
    int ourCells = 0;
    // Loads from disk on each run, as LibreOffice does. Without the recalculation the zeros stored
    // beside the formulas would be saved again. The last run's file is the one compared.
    const auto ourRun = [&] {
        Xls::Workbook book;
        QString error;
        if (!Xls::read(readFile(input), book, &error))
            qFatal("our reader refused the file: %s", qPrintable(error));
        Xls::recalculate(book);
        writeFile(ours, Xls::write(book));
        ourCells = int(book.sheets.at(0).cells.size());
    };
    // The converter keeps the input's base name, so writing into the same folder would replace
    // sheet.xls, the input of the next run.
    const QString outDir = QDir(dir).filePath(QStringLiteral("lo"));
    const QString profile = QStringLiteral("-env:UserInstallation=file://") + QDir(dir).filePath(QStringLiteral("profile"));
    const auto libreOffice = [&] {
        QProcess p;
        // The text after the colon names the export filter, which fixes the format written.
        p.start(soffice, {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xls:MS Excel 97"),
                          QStringLiteral("--outdir"), outDir, input});
        // Waits up to fifteen minutes; any failure ends the benchmark, so no time of a broken run
        // reaches the medians.
        if (!p.waitForFinished(900000) || p.exitCode() != 0)
            qFatal("LibreOffice failed: %s", p.readAllStandardError().constData());
    };

    // Warm-up: the profile of LibreOffice is made, both programs' files are in the cache.
    ourRun();
    libreOffice();
    QList<double> ourTimes, theirTimes;
    // The two programs take turns, so that a change in the machine's load affects both.
    for (int i = 0; i < runs; ++i) {
        ourTimes << BenchSteps::timed(ourRun);
        theirTimes << BenchSteps::timed(libreOffice);
    }

    // Both outputs are read back by the same reader and not recalculated here, so the comparison
    // sees the results each program stored.
    Xls::Workbook mine, theirs;
    QString error;
    if (!Xls::read(readFile(ours), mine, &error) || !Xls::read(readFile(QDir(outDir).filePath(QStringLiteral("sheet.xls"))), theirs, &error)) {
        std::printf("an output cannot be read back: %s\n", qPrintable(error));
        return 1;
    }
    const int bad = differences(mine, theirs, rows);
    const int theirCells = int(theirs.sheets.at(0).cells.size());
    const double w = BenchSteps::median(ourTimes), r = BenchSteps::median(theirTimes);
    std::printf("%-44s %10s %10s %9s\n", QStringLiteral("step (median of %1)").arg(runs).toLatin1().constData(), "ours ms",
                "LibreOffice", "ratio");
    std::printf("%-44s %10.1f %10.1f %8.2fx  %8d cells%s\n", "load, recalculate, save .xls", w, r, r > 0 ? w / r : 0.0, ourCells,
                ourCells == theirCells && bad == 0 ? "" : "  MISMATCH");
    if (ourCells != theirCells)
        std::printf("    LibreOffice wrote %d cells\n", theirCells);
    if (bad)
        std::printf("    %d cells differ\n", bad);
    return ourCells == theirCells && bad == 0 && BenchSteps::failures == 0 ? 0 : 1;
}
