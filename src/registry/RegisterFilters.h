#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

// The global filters of the correspondence register's list, its statement and its reply marks.
namespace RegisterFilters {

constexpr int ReplyNotExpected = 1;
constexpr int ReplyPending = 2;
constexpr int ReplyReceived = 3;

struct State
{
    int fecha = -1, anio = -1, estado = -1;   // item indexes as in the document list; -1 = no filter
    qint64 grupo = -1;                       // key
    int tipo = -1;                           // 0 incoming, 1 outgoing
    int respuesta = -1;                      // an item of replyItems()
    bool any() const { return count() > 0; }
    int count() const;
};

QStringList typeItems();    // "Input", "Output"
QStringList replyItems();   // "Not expected" … "Pending and expired"

// "(c1) and (c2) …" in the order date, year, state, group, type, reply, on the registration date.
// warningDays: the days of warning before a reply is due (never below 1).
QString filterText(const State &state, const QDate &today, int warningDays);

// The select line of the list: the joins that the sort by looked-up names needs. Contacts are
// shown and sorted by their position.
QString firstLine(const QString &sortText);
QStringList joinedNames();

// A pending entry's reply due date: Close (maroon) within the warning days, Due (red) today or
// earlier, None otherwise and for entries that are not pending.
enum class Mark { None, Close, Due };
Mark replyMark(const QVariant &dueDate, const QVariant &replyState, const QDate &today, int warningDays);

} // namespace RegisterFilters
