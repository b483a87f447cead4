#pragma once

#include <QString>

// Starting with the desktop session, as XDG autostart entries: "Run" starts
// the program at every session; "RunOnce" at the next session only, removed
// once the program has started.
namespace Autostart {

QString entryPath(const QString &productName);
void writeRun(const QString &productName, const QString &executable);
void writeRunOnce(const QString &productName, const QString &executable);
void remove(const QString &productName);
bool isRunOnce(const QString &productName);

} // namespace Autostart
