#pragma once

#include <QCursor>

// The busy-cursor stack of the program: at most 20 saved cursors; every long
// operation pushes before and pops after.
namespace BusyCursor {

void push(Qt::CursorShape shape = Qt::WaitCursor);
void pop();
void reset(Qt::CursorShape shape = Qt::ArrowCursor);
int depth();

// Pushes on construction, pops on destruction.
class Scope
{
public:
    explicit Scope(Qt::CursorShape shape = Qt::WaitCursor) { push(shape); }
    ~Scope() { pop(); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

} // namespace BusyCursor
