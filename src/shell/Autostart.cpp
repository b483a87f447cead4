/*
 * Keeps one .desktop file per product in the user's autostart folder. entryPath derives the file
 * from the product name and the other functions go through it, so writing, removing and querying
 * an entry must use the same name. A run-once entry differs from a lasting one by a single marker
 * line, which isRunOnce looks for.
 */
#include "shell/Autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace Autostart {
namespace {

void write(const QString &productName, const QString &executable, bool once)
{
    const QString path = entryPath(productName);
    QDir().mkpath(QFileInfo(path).path());
    // QSaveFile replaces the old entry only at commit, so a failed write leaves it whole.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QString exec = executable;
    exec.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\"\nX-GNOME-Autostart-enabled=true\n%3")
                             .arg(productName, exec, once ? QStringLiteral("X-DocumentosVek-RunOnce=true\n") : QString());
    f.write(text.toUtf8());
    f.commit();
}

} // namespace

QString entryPath(const QString &productName)
{
    QString name = productName;
    // "My Program" gives autostart/My-Program.desktop.
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart/%1.desktop").arg(name));
}

void writeRun(const QString &productName, const QString &executable)
{
    write(productName, executable, false);
}

void writeRunOnce(const QString &productName, const QString &executable)
{
    write(productName, executable, true);
}

void remove(const QString &productName)
{
    QFile::remove(entryPath(productName));
}

bool isRunOnce(const QString &productName)
{
    QFile f(entryPath(productName));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("X-DocumentosVek-RunOnce=true");
}

} // namespace Autostart
