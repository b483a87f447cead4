#pragma once

#include <QHash>
#include <QString>

class QObject;

// The translation table: a small SQLite file beside the program ("<program>_eng.dat")
// whose rows replace the Spanish texts of the windows by form, component and property.
namespace Idioma {

QString translationFile();
// Writes the table shipped with the program when the file is missing.
bool ensureTranslationFile(const QString &path = translationFile());
// Translates a window: rows of its class name; a form without rows keeps its texts.
// Returns the number of texts replaced.
int Leer_Idioma(QObject *form, const QString &path = translationFile());

// Windows translate themselves once the program has its table (start-up turns this on).
void setActive(bool on);
bool active();
void traducir(QObject *form);

// Texts the code writes (not a window's own): the row of the key under "Textos", or the Spanish text
// itself while the program speaks Spanish or the row is missing.
QString text(const QString &key, const QString &spanish);
// The labels of the data's fields under "Campos": "field" for every table, "table.field" for one.
QHash<QString, QString> fieldLabels(const QString &path = translationFile());

} // namespace Idioma
