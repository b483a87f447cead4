/*
 * Clears a directory of leftover table copies, matching the name mask joined to each backup
 * extension in turn, and sends a failed delete to the error reporter.
 */
#include "datastore/DataFiles.h"

#include "base/tExcepcion.h"
#include "base/EngineError.h"

#include <QDir>

namespace DataFiles {

void deleteObsoleteBackups(const QString &directory, const QString &nameMask)
{
    // The first failed delete leaves both loops, so files not yet reached stay.
    try {
        QDir dir(directory);
        for (const char *ext : {".BBK", ".DBK", ".IBK", ".BUP", ".IUP", ".DUP"})
            for (const QString &name : dir.entryList({nameMask + QString::fromLatin1(ext)}, QDir::Files))
                if (!dir.remove(name))
                    throw EngineError(EngineCode::WriteError, QStringLiteral("Cannot delete %1").arg(dir.filePath(name)),
                                      EngineError::Database);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e, QStringLiteral("Error deleting obsolete database files"));
    }
}

} // namespace DataFiles
