#pragma once

#include "datastore/InstallData.h"
#include "datastore/Engine.h"

#include <QFileInfo>
#include <QStringList>

#include <cstdio>

// "--documents N" taken out of the arguments; the default when it is not there.
inline int documentsArgument(QStringList &args, int fallback = 100000)
{
    const int at = int(args.indexOf(QStringLiteral("--documents")));
    if (at < 0 || at + 1 >= args.size())
        return fallback;
    const int n = args.at(at + 1).toInt();
    args.remove(at, 2);
    return n;
}

// A data directory with the installation data and that many demonstration documents, made when missing.
inline void fillIfMissing(const QString &dir, int documents)
{
    if (QFileInfo::exists(Engine::localDatabaseFile(dir)))
        return;
    std::printf("filling %s with %d documents...\n", qPrintable(dir), documents);
    auto engine = Engine::openLocal(dir);
    InstallData::createDataSet(*engine);
    InstallData::fillDemo(*engine, documents, 0);
}
