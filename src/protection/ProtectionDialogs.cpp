/*
 * Defines the replaceable modal runner, which by default calls exec().
 */
#include "protection/ProtectionDialogs.h"

#include <QDialog>

namespace ProtectionDialogs {

std::function<int(QDialog &)> runModal = [](QDialog &d) { return d.exec(); };

} // namespace ProtectionDialogs
