#pragma once

#include <QString>

// Where the program keeps its own files: DOCUMENTOSVEK_HOME when set, else the
// executable's folder when it is writable, else the user's data folder.
namespace ProgramDir {

QString path();
QString executableBaseName();            // "DocumentosVek", "AdminDocumentosVek", "docvek"
QString fileBesideProgram(const QString &suffix);   // executable name + suffix in the program directory
QString tempDir();                       // "Temp" under the program directory
QString sessionTempDir();                // "DatosTemp" under the program directory
QString defaultDataDir();                // "Datos" under the program directory

} // namespace ProgramDir
