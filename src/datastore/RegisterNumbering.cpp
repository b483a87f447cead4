/*
 * Hands out consecutive register numbers, counted separately for each year and direction. No
 * counter is stored: the next number comes from the highest one already in BdRegistroDoc. assign
 * therefore holds one lock and one transaction around finding the number, the caller's write and
 * the commit.
 */
#include "datastore/RegisterNumbering.h"

#include "datastore/Engine.h"

#include <QSqlQuery>
#include <QThread>

namespace RegisterNumbering {

namespace {

QChar letterOf(int direction)
{
    return direction == Incoming ? QLatin1Char('I') : QLatin1Char('O');
}

// The lock every numbering client takes; on a server it is held by the transaction.
constexpr int NumberingLock = 1;
constexpr int LockWaitMs = 200;

} // namespace

// Year 2024, counter 37, incoming gives "2024-00037-I". The zero padding makes text order equal
// numeric order, which lastCounter relies on.
QString format(int year, int counter, int direction)
{
    return QStringLiteral("%1-%2-%3")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(counter, 5, 10, QLatin1Char('0'))
        .arg(letterOf(direction));
}

// The length is checked before any position is read. Outputs may be null and are set only once the
// whole number has proved valid.
bool parse(const QString &number, int *year, int *counter, int *direction)
{
    if (number.size() != 12 || number.at(4) != QLatin1Char('-') || number.at(10) != QLatin1Char('-'))
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8, 9})
        if (number.at(i) < QLatin1Char('0') || number.at(i) > QLatin1Char('9'))
            return false;
    const QChar letter = number.at(11);
    if (letter != QLatin1Char('I') && letter != QLatin1Char('O'))
        return false;
    if (year)
        *year = number.left(4).toInt();
    if (counter)
        *counter = number.mid(5, 5).toInt();
    if (direction)
        *direction = letter == QLatin1Char('I') ? Incoming : Outgoing;
    return true;
}

int lastCounter(Engine &engine, int direction, int year)
{
    // Well-formed numbers sort by their counter: the first of them from the top is the largest.
    // Anything else that matches the pattern (a letter among the digits) is passed over.
    const QString pattern = QStringLiteral("%1-_____-%2").arg(year, 4, 10, QLatin1Char('0')).arg(letterOf(direction));
    QSqlQuery q = engine.exec(QStringLiteral("select sNumDoc from BdRegistroDoc where pTipoDocReg = ? and sNumDoc like ? "
                                             "order by sNumDoc desc"),
                              {direction, pattern});
    while (q.next()) {
        int y = 0, counter = 0, d = 0;
        if (parse(q.value(0).toString(), &y, &counter, &d) && y == year && d == direction)
            return counter;
    }
    return 0;
}

// Only reads, so two callers without the lock could get the same number. An empty year starts at
// 00001.
QString next(Engine &engine, int direction, int year)
{
    const int last = lastCounter(engine, direction, year);
    if (last >= MaxCounter)
        throw EngineError(EngineCode::WriteError,
                          QStringLiteral("The register has no more numbers for %1 in %2: the last one is %3")
                              .arg(direction == Incoming ? QStringLiteral("incoming entries") : QStringLiteral("outgoing entries"))
                              .arg(year)
                              .arg(format(year, last, direction)),
                          EngineError::Database);
    return format(year, last + 1, direction);
}

QString assign(Engine &engine, int direction, int year, const std::function<void(const QString &)> &write,
               const std::function<bool()> &keepWaiting)
{
    Transaction tx(engine);
    for (int refused = 0; !engine.tryTransactionLock(NumberingLock); ++refused) {
        // Without keepWaiting, a lockRetryCount of 3 gives up on the fourth refusal, after three
        // waits. With it, the callback alone decides, and stopping returns an empty string.
        if (keepWaiting ? !keepWaiting() : refused >= engine.lockRetryCount) {
            if (keepWaiting)
                return {};   // the transaction rolls back: nothing was written
            throw EngineError(EngineCode::TableLocked, QStringLiteral("The register is being numbered by another user"));
        }
        QThread::msleep(LockWaitMs);
    }
    // Read only once the lock is held, or another client could take the same number.
    const QString number = next(engine, direction, year);
    // If write throws, the commit is not reached and the number remains free.
    write(number);
    tx.commit();
    return number;
}

} // namespace RegisterNumbering
