#pragma once

#include <QIcon>
#include <QStyle>

namespace Icons {
// The style's own icon, read from its files once per program run and shared afterwards.
QIcon standard(QStyle::StandardPixmap which);
}
