#pragma once

#include <QString>

#include <functional>

class Engine;

// The automatic numbers of the correspondence register: "YYYY-NNNNN-I" for incoming entries and
// "YYYY-NNNNN-O" for outgoing ones, counted within each year and direction.
namespace RegisterNumbering {

constexpr int Incoming = 1;
constexpr int Outgoing = 2;
constexpr int MaxCounter = 99999;

QString format(int year, int counter, int direction);
// The parts of a well-formed number; false for any other text.
bool parse(const QString &number, int *year = nullptr, int *counter = nullptr, int *direction = nullptr);

// The largest counter among that year's well-formed numbers of the direction; 0 when there is none.
int lastCounter(Engine &engine, int direction, int year);

// The number the next entry of the direction takes in year: one past the largest counter among
// that year's well-formed numbers of the direction in the database. Numbers of another form or
// year are passed over. Throws EngineError when the year's counter is spent.
QString next(Engine &engine, int direction, int year);

// Numbers a new entry and writes it as one step: inside one transaction that holds the numbering
// lock (released with the transaction, whatever happens), computes the number and calls write
// with it, which posts the row. keepWaiting is asked every time the lock is refused; false gives
// up without writing. Returns the number written, empty when the wait was given up. Without
// keepWaiting the lock is tried the engine's retry count of times, then EngineError 10241.
QString assign(Engine &engine, int direction, int year, const std::function<void(const QString &number)> &write,
               const std::function<bool()> &keepWaiting = {});

} // namespace RegisterNumbering
