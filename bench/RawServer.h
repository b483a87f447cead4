#pragma once

#include "CpuClock.h"
#include "datastore/Engine.h"
#include "datastore/SqlText.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

// What a list shows, read straight through the server's client library on a connection of its
// own: the count of the statement's rows and its first page, every column, in wall-clock ms.
// The yardstick of a list on a database server, as rawVisible is on a local file.
class RawServer
{
public:
    explicit RawServer(const ServerParams &p)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Connection);
        db.setHostName(p.host);
        db.setPort(p.port);
        db.setUserName(p.user);
        db.setPassword(p.password);
        db.setDatabaseName(p.database);
        m_open = db.open();
    }
    ~RawServer() { QSqlDatabase::removeDatabase(Connection); }
    bool isOpen() const { return m_open; }

    double visible(const QByteArray &sql, int pageRows, int *count, const QByteArray &pageSql = {}, qint64 offset = 0)
    {
        QSqlDatabase db = QSqlDatabase::database(Connection, false);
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
    static constexpr const char *Connection = "vek_bench_raw";
    bool m_open = false;
};
