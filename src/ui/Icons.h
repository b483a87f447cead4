#pragma once

#include <QIcon>
#include <QStyle>

namespace Icons {
// The style's own icon, read from its files once per program run and shared afterwards.
QIcon standard(QStyle::StandardPixmap which);
// A clear icon of the small size: a tab without its mark keeps the room of one, so marking it moves nothing.
QIcon blank();
}
