#pragma once

#include "formats/OptionsRecord.h"

#include <QFont>

class QWidget;

// The appearance options applied to a window: the general, editing, grid,
// header and information fonts, the grid and information colours, and the
// number of rows the drop-down lists show.
namespace Aspecto {
QFont font(const OptionsRecord::FontRecord &f);
void AplicarAspecto(QWidget *window, const OptionsRecord &options);
}
