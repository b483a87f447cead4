#pragma once

#include <functional>

class QDialog;

namespace ProtectionDialogs {

// How the password, backup and restore dialogs are run modally; tests script them instead of exec().
extern std::function<int(QDialog &)> runModal;

} // namespace ProtectionDialogs
