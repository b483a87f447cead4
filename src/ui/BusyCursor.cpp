/*
 * Keeps the shape in force in current and the earlier ones on a stack, so nested waits each bring
 * back what they replaced.
 */
#include "ui/BusyCursor.h"

#include <QGuiApplication>
#include <QList>

namespace BusyCursor {
namespace {
constexpr int MaxDepth = 20;
QList<Qt::CursorShape> &stack()
{
    static QList<Qt::CursorShape> s;
    return s;
}
Qt::CursorShape current = Qt::ArrowCursor;

void set(Qt::CursorShape shape)
{
    current = shape;
    // Without a GUI application only the bookkeeping changes.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // Qt stacks override cursors too; emptying its stack keeps at most one in place.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (shape != Qt::ArrowCursor)
        QGuiApplication::setOverrideCursor(QCursor(shape));
}
} // namespace

void push(Qt::CursorShape shape)
{
    if (stack().size() >= MaxDepth)
        return;
    stack().append(current);
    set(shape);
}

void pop()
{
    set(stack().isEmpty() ? Qt::ArrowCursor : stack().takeLast());
}

void reset(Qt::CursorShape shape)
{
    stack().clear();
    set(shape);
}

int depth()
{
    return int(stack().size());
}

} // namespace BusyCursor
