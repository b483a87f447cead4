/*
 * Builds icons from the application's style on first request, so the QApplication must exist by
 * then.
 */
#include "ui/Icons.h"

#include <QApplication>
#include <QHash>
#include <QPixmap>

namespace Icons {

QIcon standard(QStyle::StandardPixmap which)
{
    // An entry is not remade if the style changes later.
    static QHash<int, QIcon> made;
    auto it = made.constFind(int(which));
    if (it == made.cend())
        it = made.insert(int(which), QApplication::style()->standardIcon(which));
    return *it;
}

QIcon blank()
{
    static const QIcon none = [] {
        const int side = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
        QPixmap pm(side, side);
        // A new QPixmap holds uninitialised pixels until filled.
        pm.fill(Qt::transparent);
        return QIcon(pm);
    }();
    return none;
}

} // namespace Icons
