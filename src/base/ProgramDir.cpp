/*
 * Works out the program directory afresh at each call and joins the other names to it; no folder
 * is created here.
 */
#include "base/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ProgramDir {

QString path()
{
    const QString home = qEnvironmentVariable("DOCUMENTOSVEK_HOME");
    // An empty variable counts as unset, and a relative path is taken from the current directory.
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty() && QFileInfo(exeDir).isWritable())
        return exeDir;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("DocumentosVek"));
}

QString executableBaseName()
{
    const QString exe = QCoreApplication::applicationFilePath();
    // Only the last extension is cut: "a.b.exe" gives "a.b". An empty path falls back to the fixed
    // name.
    return exe.isEmpty() ? QStringLiteral("DocumentosVek") : QFileInfo(exe).completeBaseName();
}

QString fileBesideProgram(const QString &suffix)
{
    return QDir(path()).filePath(executableBaseName() + suffix);
}

QString tempDir()
{
    return QDir(path()).filePath(QStringLiteral("Temp"));
}

QString sessionTempDir()
{
    return QDir(path()).filePath(QStringLiteral("DatosTemp"));
}

QString defaultDataDir()
{
    return QDir(path()).filePath(QStringLiteral("Datos"));
}

} // namespace ProgramDir
