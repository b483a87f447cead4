#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

class Engine;

// The rules of register entries that need no window: directions, the reply chain and the dates.
namespace RegisterEntries {

// The direction a reply to an entry of this direction takes: incoming answered by outgoing and back.
int replyDirection(int direction);

// The entries an entry of this direction may answer: those of the other direction still waiting for
// a reply, and the one it answers now (an Id above 0).
QString answerableCondition(int direction, qint64 answeredNow);

// The answered entry has had its reply: "Received", by its key, whatever list shows it.
void markAnswered(Engine &engine, qint64 answeredId);

// An entry deleted: the replies that named it answer nothing now (no reference to a missing entry).
void forgetAnswered(Engine &engine, qint64 deletedId);

// The field to focus and the message when the dates may not be saved; nothing when they may.
struct Problem
{
    QString field;
    QString text;
};
std::optional<Problem> checkDates(const QDate &registered, const QDate &received);

} // namespace RegisterEntries
