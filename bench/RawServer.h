#pragma once

#include "CpuClock.h"
#include "datastore/Engine.h"
#include "datastore/SqlText.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

#include <memory>

// What a list shows, read straight through the server's client library on a connection of its
// own: the count of the statement's rows and its first page, every column, in wall-clock ms.
// The yardstick of a list on a database server, as rawVisible is on a local file. The connection
// is opened as the program opens one; its statements go to the client library, not through the engine.
class RawServer
{
public:
    explicit RawServer(const ServerParams &p)
    {
        try {
            m_engine = Engine::openServer(p);
        } catch (const EngineError &) {
        }
    }
    bool isOpen() const { return m_engine != nullptr; }

    double visible(const QByteArray &sql, int pageRows, int *count, const QByteArray &pageSql = {}, qint64 offset = 0)
    {
        const QSqlDatabase db = m_engine->database();
        const double start = wallMs();
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            const QString counting = QStringLiteral("select count(*) from (%1) f").arg(
                SqlText::withoutOrder(QString::fromUtf8(sql).split(QLatin1Char('\n'))).join(QLatin1Char('\n')));
            *count = q.exec(counting) && q.next() ? q.value(0).toInt() : -1;
        }
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            const QString page = QString::fromUtf8(pageSql.isEmpty() ? sql : pageSql)
                + QStringLiteral(" limit %1 offset %2").arg(pageRows).arg(offset);
            if (q.exec(page)) {
                const int columns = q.record().count();
                while (q.next())
                    for (int c = 0; c < columns; ++c)
                        q.value(c);
            }
        }
        return wallMs() - start;
    }

private:
    std::unique_ptr<Engine> m_engine;
};
