#pragma once

#include <QString>

// Files of a data directory that several procedures share.
namespace DataFiles {

// Deletes the copies an engine leaves after altering or upgrading a table
// (mask + ".BBK", ".DBK", ".IBK", ".BUP", ".IUP", ".DUP"); a failure goes to
// the error reporter as "Error deleting obsolete database files".
void deleteObsoleteBackups(const QString &directory, const QString &nameMask = QStringLiteral("Bd*"));

} // namespace DataFiles
