/*
 * Keeps the links between a register entry and its reply consistent: which entries may be
 * answered, what changes when one is answered or deleted, and which dates are acceptable. Ids of 0
 * or less mean no entry and leave the database untouched.
 */
#include "registry/RegisterEntries.h"

#include "datastore/Engine.h"
#include "registry/RegisterFilters.h"

#include <QDateTime>

namespace RegisterEntries {

// Any value other than 1 gives 1, not just 2.
int replyDirection(int direction)
{
    return direction == 1 ? 2 : 1;
}

// An answered entry is no longer pending, so its Id is added or it would vanish from the choices.
// With 7 the result ends in "or (Id = 7)"; bracket it before joining it to other conditions.
QString answerableCondition(int direction, qint64 answeredNow)
{
    const QString waiting = QStringLiteral("(pTipoDocReg = %1) and (pRespuesta = %2)")
                                .arg(replyDirection(direction))
                                .arg(RegisterFilters::ReplyPending);
    return answeredNow > 0 ? QStringLiteral("(%1) or (Id = %2)").arg(waiting).arg(answeredNow) : waiting;
}

void markAnswered(Engine &engine, qint64 answeredId)
{
    if (answeredId <= 0)
        return;
    // Drops the milliseconds, so whole seconds are stored.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    // Skipping rows already received keeps their modification date on a repeated call. Null is
    // tested apart because "<>" does not match it in SQL.
    engine.exec(QStringLiteral("update BdRegistroDoc set pRespuesta = ?, FechaModif = ? where Id = ? and (pRespuesta is null or pRespuesta <> ?)"),
                {RegisterFilters::ReplyReceived, now, answeredId, RegisterFilters::ReplyReceived});
}

void forgetAnswered(Engine &engine, qint64 deletedId)
{
    if (deletedId > 0)
        engine.exec(QStringLiteral("update BdRegistroDoc set pDocRespuesta = null where pDocRespuesta = ?"), {deletedId});
}

// Equal days pass, and a missing entry date is accepted.
std::optional<Problem> checkDates(const QDate &registered, const QDate &received)
{
    if (!registered.isValid())
        return Problem{QStringLiteral("FechaRegistro"), QStringLiteral("This field can not be empty")};
    if (received.isValid() && received > registered)
        return Problem{QStringLiteral("FechaRegistro"), QStringLiteral("The registration date cannot be prior to the entry date")};
    return std::nullopt;
}

} // namespace RegisterEntries
