// docvek: the command-line companion for scripted data work.

#include "common/InstallData.h"
#include "common/Messages.h"
#include "common/Schema.h"
#include "common/StructureUpgrade.h"
#include "datastore/Engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

QTextStream out(stdout);

int fail(const QString &reason)
{
    std::fprintf(stderr, "docvek: %s\n", qPrintable(reason));
    return 1;
}

void usage()
{
    out << "Usage: docvek COMMAND [ARGUMENTS]\n\n"
           "Commands:\n"
           "  init DIR                         create a data directory with every table and the sample rows\n"
           "  demo DIR [--documents N] [--entries M]\n"
           "                                   add N documents and M register entries (default 100000 and 0)\n"
           "  check DIR                        check and upgrade the structure of the tables of DIR\n"
           "  --help                           show this text\n";
    out.flush();
}

bool hasData(const QString &dir)
{
    return QFileInfo::exists(Engine::localDatabaseFile(dir));
}

int cmdInit(const QStringList &args)
{
    if (args.size() != 1)
        return fail(QStringLiteral("init needs one data directory"));
    const QString dir = args.first();
    if (hasData(dir))
        return fail(QStringLiteral("%1 already holds a database").arg(dir));
    auto engine = Engine::openLocal(dir);
    InstallData::createDataSet(*engine);
    engine->close();
    out << "Created " << QDir(dir).absolutePath() << "\n";
    return 0;
}

int cmdDemo(const QStringList &args)
{
    QString dir;
    int documents = 100000;
    int entries = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        bool ok = true;
        if (a == QLatin1String("--documents") && i + 1 < args.size())
            documents = args.at(++i).toInt(&ok);
        else if (a == QLatin1String("--entries") && i + 1 < args.size())
            entries = args.at(++i).toInt(&ok);
        else if (!a.startsWith(QLatin1String("--")) && dir.isEmpty())
            dir = a;
        else
            return fail(QStringLiteral("unknown argument: %1").arg(a));
        if (!ok || documents < 0 || entries < 0)
            return fail(QStringLiteral("counts must be whole numbers of zero or more"));
    }
    if (dir.isEmpty())
        return fail(QStringLiteral("demo needs a data directory"));
    const bool fresh = !hasData(dir);
    auto engine = Engine::openLocal(dir);
    if (fresh)
        InstallData::createDataSet(*engine);
    InstallData::fillDemo(*engine, documents, entries, [](int done, int total) {
        std::fprintf(stderr, "\r%d / %d", done, total);
    });
    std::fprintf(stderr, "\n");
    engine->close();
    out << "Added " << documents << " documents and " << entries << " register entries to " << QDir(dir).absolutePath() << "\n";
    return 0;
}

class ConsoleProgress : public UpgradeProgress
{
public:
    void start(const QString &caption, const QString &, int maximum) override
    {
        std::fprintf(stderr, "%s (%d)\n", qPrintable(caption), maximum);
    }
};

int cmdCheck(const QStringList &args)
{
    if (args.size() != 1)
        return fail(QStringLiteral("check needs one data directory"));
    const QString dir = args.first();
    if (!hasData(dir))
        return fail(QStringLiteral("%1 holds no database").arg(dir));
    ConsoleProgress progress;
    StructureUpgrade upgrade([dir] { return Engine::openLocal(dir); }, dir);
    upgrade.setProgress(&progress);
    const bool ok = upgrade.checkDataStructure(false, true, {});
    auto engine = Engine::openLocal(dir);
    bool allExpected = true;
    QStringList seen;
    for (const StructureUpgrade::TableState &s : StructureUpgrade::scan(*engine)) {
        if (seen.contains(s.table))
            continue;
        seen << s.table;
        out << s.table << ' ' << (s.version < 0 ? QStringLiteral("missing") : QString::number(s.version)) << '\n';
        allExpected = allExpected && s.version == s.expected;
    }
    out.flush();
    if (!ok)
        return fail(QStringLiteral("the upgrade of %1 failed; the data were left as they were").arg(upgrade.failedTables().join(", ")));
    if (!allExpected)
        return fail(QStringLiteral("some tables are missing or not at the version this program expects"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("docvek"));
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        usage();
        return args.isEmpty() ? 1 : 0;
    }
    const QString command = args.takeFirst();
    try {
        if (command == QLatin1String("init"))
            return cmdInit(args);
        if (command == QLatin1String("demo"))
            return cmdDemo(args);
        if (command == QLatin1String("check"))
            return cmdCheck(args);
    } catch (const EngineError &e) {
        return fail(e.message());
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    return fail(QStringLiteral("unknown command '%1' (see docvek --help)").arg(command));
}
