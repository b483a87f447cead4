#pragma once

#include "CpuClock.h"

#include <QString>

#include <sqlite3.h>

// The same statement read straight through sqlite3, every column of every row: the yardstick of the benchmarks.
inline double rawAll(const QString &file, const char *sql, int *rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const double start = cpuMs();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            sqlite3_column_value(st, c);
        ++n;
    }
    sqlite3_finalize(st);
    const double ms = cpuMs() - start;
    sqlite3_close(db);
    *rows = n;
    return ms;
}


// A statement without its closing order: what one counts its rows with.
inline QByteArray withoutOrder(const QByteArray &sql)
{
    const int at = int(sql.toLower().lastIndexOf("order by"));
    if (at < 0)
        return sql;
    int depth = 0;
    for (int i = at; i < sql.size(); ++i)
        depth += sql.at(i) == '(' ? 1 : sql.at(i) == ')' ? -1 : 0;
    // An order inside a subquery closes a parenthesis after it: not the statement's own.
    return depth == 0 ? sql.left(at) : sql;
}

// What a list shows, read straight through sqlite3: the count of the statement's rows and its first
// page, every column. The yardstick of a window that shows the first page of a list and its count.
inline double rawVisible(const QString &file, const QByteArray &sql, int pageRows, int *count)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const double start = cpuMs();
    sqlite3_stmt *st = nullptr;
    const QByteArray counting = "select count(*) from (" + withoutOrder(sql) + ")";
    sqlite3_prepare_v2(db, counting.constData(), -1, &st, nullptr);
    *count = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    const QByteArray page = sql + " limit " + QByteArray::number(pageRows);
    sqlite3_prepare_v2(db, page.constData(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            sqlite3_column_value(st, c);
    sqlite3_finalize(st);
    const double ms = cpuMs() - start;
    sqlite3_close(db);
    return ms;
}
