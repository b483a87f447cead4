// A second client of the office server for the tests, in a process of its own.
//   vek_serverpeer number <count> <direction>   numbers <count> register entries, one per line on stdout
//   vek_serverpeer edit <document id>            puts the document into edit; "held" on stdout, then
//                                                keeps it until a line arrives on stdin; "locked <code>"
//                                                and exit 2 when another user holds it
// Connection: VEK_PEER_PORT, VEK_PEER_USER and VEK_PEER_PASSWORD (never on the command line).

#include "base/EngineError.h"
#include "datastore/DataSet.h"
#include "datastore/Engine.h"
#include "datastore/RegisterNumbering.h"

#include <QCoreApplication>
#include <QDate>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 64;
    ServerParams p;
    p.port = qEnvironmentVariableIntValue("VEK_PEER_PORT");
    p.user = qEnvironmentVariable("VEK_PEER_USER");
    p.password = qEnvironmentVariable("VEK_PEER_PASSWORD");
    QTextStream out(stdout);
    try {
        auto engine = Engine::openServer(p);
        if (args.at(1) == QLatin1String("number")) {
            const int count = args.at(2).toInt();
            const int direction = args.value(3).toInt();
            for (int i = 0; i < count; ++i) {
                const QString number = RegisterNumbering::assign(*engine, direction, 2026, [&](const QString &n) {
                    engine->insertRow(QStringLiteral("BdRegistroDoc"), {"pTipoDocReg", "sNumDoc", "sNombre", "FechaRegistro"},
                                      {direction, n, QStringLiteral("Carta %1").arg(i), QDate(2026, 3, 2)});
                }, [] { return true; });
                out << number << '\n';
            }
            out.flush();
            return 0;
        }
        if (args.at(1) == QLatin1String("edit")) {
            engine->lockRetryCount = 3;
            Table docs(engine.get(), QStringLiteral("TblDocumentos"), QStringLiteral("BdDocumentos"));
            docs.open();
            if (!docs.locate(QStringLiteral("Id"), args.at(2).toLongLong()))
                return 3;
            try {
                docs.edit();
            } catch (const EngineError &e) {
                out << "locked " << e.code() << '\n';
                return 2;
            }
            out << "held" << '\n';
            out.flush();
            std::string line;
            std::getline(std::cin, line);
            docs.cancel();
            return 0;
        }
    } catch (const EngineError &e) {
        QTextStream(stderr) << e.code() << ' ' << e.what() << '\n';
        return 1;
    }
    return 64;
}
