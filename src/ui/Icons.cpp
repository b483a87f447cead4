/*
 * Hands out the style's icons from a table; icons already kept ignore a later style change.
 */
#include "ui/Icons.h"

#include <QApplication>
#include <QHash>

namespace Icons {

QIcon standard(QStyle::StandardPixmap which)
{
    static QHash<int, QIcon> made;
    auto it = made.constFind(int(which));
    if (it == made.cend())
        it = made.insert(int(which), QApplication::style()->standardIcon(which));
    return *it;
}

} // namespace Icons
