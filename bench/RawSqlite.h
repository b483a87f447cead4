#pragma once

#include "CpuClock.h"
#include "datastore/SqlText.h"

#include <QString>

#include <sqlite3.h>

// What a list shows, read straight through sqlite3: the count of the statement's rows and its first
// page, every column. The yardstick of a window that shows the first page of a list and its count.
// The page is read by `pageSql` when given: the statement as the list reads its pages; from
// `offset` when given (the last page of a list scrolled to its end).
inline double rawVisible(const QString &file, const QByteArray &sql, int pageRows, int *count, const QByteArray &pageSql = {},
                         qint64 offset = 0)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const double start = cpuMs();
    sqlite3_stmt *st = nullptr;
    // Counted without the order line, as anyone counting a list would.
    const QByteArray counting = "select count(*) from (" + SqlText::withoutOrder(QString::fromUtf8(sql).split(QLatin1Char('\n'))).join(QLatin1Char('\n')).toUtf8() + ")";
    sqlite3_prepare_v2(db, counting.constData(), -1, &st, nullptr);
    *count = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    const QByteArray page = (pageSql.isEmpty() ? sql : pageSql) + " limit " + QByteArray::number(pageRows) + " offset "
        + QByteArray::number(offset);
    sqlite3_prepare_v2(db, page.constData(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            sqlite3_column_value(st, c);
    sqlite3_finalize(st);
    const double ms = cpuMs() - start;
    sqlite3_close(db);
    return ms;
}
