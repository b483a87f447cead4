#pragma once

#include <QHash>
#include <QLocale>
#include <QString>

class QObject;
class QWidget;
class TextCatalogue;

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

// One language at a time. Spanish is the language the windows are written in; English comes from the
// translation table. What code writes (messages, captions made at run time) is written in either and goes
// through the text catalogue to the user's language.
enum class Language { Spanish, English };

// The language chosen in the programs' settings (the main program's ".ini", shared with the admin program);
// on the first start the system's, kept from then on.
QString settingsFile();
Language chosenLanguage(const QString &settingsPath = settingsFile());
void setChosenLanguage(const QString &settingsPath, Language language);
// Puts the program in a language: the table for the windows, the catalogue for messages and captions
// written by code, Qt's own dialogs in Spanish, and every window translated as it is first shown.
void start(Language language);
// The program's default locale speaks its language (day and month names, the calendar): the
// system's own locale when it speaks it, else the language in its usual country.
QLocale localeFor(Language language, const QLocale &system);
void applyLocale(Language language);
Language language();
const TextCatalogue &catalogue();
// A text of either language in the program's language.
QString translated(const QString &text);
// Translates the texts of a window (or of a holder of commands) and its children that the table did not reach.
void translateWidgets(QObject *window);

} // namespace Idioma
