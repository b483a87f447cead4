// The program's start-up: DocumentosVek run under the offscreen platform from exec to the documents
// list painted (the program reports its CPU time and resident memory at that moment, see
// DOCUMENTOSVEK_QUIT_WHEN_SHOWN), against the sqlite3 command reading what the list shows: the count
// of the list's statement and its first page, written to a file. A warm-up and five runs each; the
// medians and their ratio are printed, and the program's row count is checked against sqlite3's.
//
//   bench_startup [--documents N]      (default 100000)

#include "datastore/Engine.h"
#include "datastore/SqlText.h"
#include "datastore/TFormModuloDatos.h"
#include "documents/TFormDocumentos.h"
#include "formats/OptionsRecord.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "BenchSteps.h"
#include "CpuClock.h"

#include <cstdio>

using namespace BenchSteps;

namespace {

struct Shown
{
    int rows = -1;
    double cpuMs = -1;
    qint64 residentKb = 0;
};

// One start of the program; what it reported when its list was shown.
Shown startProgram(const QString &program, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, {});
    Shown s;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        std::printf("the program did not show its list within two minutes\n");
        ++failures;
        return s;
    }
    const QList<QByteArray> words = p.readAllStandardOutput().trimmed().split(' ');
    if (p.exitCode() != 0 || words.size() != 3) {
        std::printf("the program ended with %d without showing its list: %s\n", p.exitCode(), p.readAllStandardError().constData());
        ++failures;
        return s;
    }
    s.rows = words.at(0).toInt();
    s.cpuMs = words.at(1).toDouble();
    s.residentKb = words.at(2).toLongLong();
    return s;
}

// sqlite3 reading the count and the first page of the statement into a file: its CPU time.
double rawFirstPage(const QString &file, const QString &statement, const QString &out, int *count)
{
    const double before = childCpuMs();
    QProcess p;
    p.setStandardOutputFile(out);
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), file, QStringLiteral("select count(*) from (%1);").arg(SqlText::withoutOrder(statement.split(QLatin1Char('\n'))).join(QLatin1Char('\n'))),
                                        QStringLiteral("%1 limit %2;").arg(statement).arg(PageRows)});
    p.waitForFinished(-1);
    const double used = childCpuMs() - before;
    QFile f(out);
    f.open(QIODevice::ReadOnly);
    *count = p.exitCode() == 0 ? f.readLine().trimmed().toInt() : -1;
    return used;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    YesSink sink;
    Messages::install(&sink);
    QStringList args = app.arguments().mid(1);
    int documents = 100000;
    if (const int at = int(args.indexOf(QStringLiteral("--documents"))); at >= 0 && at + 1 < args.size())
        documents = args.at(at + 1).toInt();

    QTemporaryDir home;
    const QString bin = QCoreApplication::applicationDirPath();
    const QString dataDir = home.filePath(QStringLiteral("Datos"));
    std::printf("filling %s with %d documents...\n", qPrintable(dataDir), documents);
    std::fflush(stdout);
    if (QProcess::execute(bin + QStringLiteral("/docvek"), {QStringLiteral("init"), dataDir}) != 0
        || QProcess::execute(bin + QStringLiteral("/docvek"), {QStringLiteral("demo"), dataDir, QStringLiteral("--documents"),
                                                               QString::number(documents)}) != 0) {
        std::printf("docvek could not make the data\n");
        return 1;
    }
    // The program's own folder, its language chosen and its single-instance lock apart from any other copy.
    QFile ini(home.filePath(QStringLiteral("DocumentosVek.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[Idioma]\nLenguaje=es\n");
    ini.close();
    QDir(home.path()).mkpath(QStringLiteral("tmp"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DOCUMENTOSVEK_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("DOCUMENTOSVEK_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    const QString program = bin + QStringLiteral("/DocumentosVek");

    // The first start sets up the program's folder; the list's statement is then the one every start runs.
    startProgram(program, env);
    qputenv("DOCUMENTOSVEK_HOME", home.path().toUtf8());
    QString statement;
    {
        TFormModuloDatos data;
        data.Abrir_Base_Datos_Local(dataDir);
        OptionsRecord options = OptionsRecord::defaults(home.path());
        data.QryDocumentos->open();
        auto *window = new TFormDocumentos(&data, options);
        window->show();
        QCoreApplication::processEvents();
        statement = data.QryDocumentos->statement();
        delete window;
    }

    header();
    QList<double> programCpu, rawCpu;
    QList<qint64> resident;
    int rows = 0, rawRows = 0;
    const QString file = Engine::localDatabaseFile(dataDir);
    const QString out = home.filePath(QStringLiteral("page.txt"));
    rawFirstPage(file, statement, out, &rawRows);
    for (int i = 0; i < Repeats; ++i) {
        const Shown s = startProgram(program, env);
        programCpu << s.cpuMs;
        resident << s.residentKb;
        rows = s.rows;
        rawCpu << rawFirstPage(file, statement, out, &rawRows);
    }
    report("start-up to the documents list shown", programCpu, rawCpu, rows, rawRows);
    std::sort(resident.begin(), resident.end());
    std::printf("resident memory when shown: %lld kB (median)\n", resident.at(resident.size() / 2));
    return failures ? 1 : 0;
}
