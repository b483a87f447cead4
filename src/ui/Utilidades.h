#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class DataSet;
class QWidget;

// The small routines every window uses: the program's date conventions,
// the record questions, opening a document or address, files and folders.
namespace Utilidades {

// Date settings, fixed by the program whatever the regional settings say.
struct DateSettings
{
    bool monthFirst = false;
    bool twelveHour = false;
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy");
    QString timeFormat = QStringLiteral("HH:mm");
};
DateSettings dateSettingsFor(const QLocale &locale);
void applyDateSettings(const QLocale &locale = QLocale());
const DateSettings &dateSettings();

// Entry of a masked date box: false when refused (the user has been told).
bool dateEntry(const QString &text, bool required, QDate &value);
bool floatEntry(const QString &text, double &value);
bool integerEntry(const QString &text, qint64 &value);

// Texts that describe a date.
QString capitalise(const QString &text);
QString longDate(const QDate &d, bool withWeek = false);
QString longDateWithWeekday(const QDate &d, bool withWeek = false);
QString shortDate(const QDate &d, bool withWeek = false);
QString shortDateWithWeekday(const QDate &d, bool withWeek = false);
QString dateAndTime(const QDateTime &when, bool withWeek = false);
QString relativeDays(const QDate &date, const QDate &reference, bool capitalised = false);
qint64 minutesBetween(const QDateTime &a, const QDateTime &b);
QDate addMonths(const QDate &d, int months);

// Record questions (Yes/No, No by default).
bool preguntarCancelar();
bool preguntarBorrar(const QString &name = {});
bool preguntarImprimir(const QString &description = {});
bool hayRegistros(const DataSet &ds);

// Opening a document or an address with the desktop's program.
QUrl documentUrl(const QString &target);   // e-mail addresses get "mailto:"
// A failure (no file, no program for it) is told to the user with the file's name; false then.
bool abrirDocumento(const QString &target);
// The desktop's opening of an address; tests put their own in its place.
extern std::function<bool(const QUrl &)> opener;

// Files and folders.
QString joinPath(const QString &folder, const QString &name);
bool fileExists(const QString &path);
qint64 fileSize(const QString &path);
int countFiles(const QString &folder, const QString &pattern);
QStringList listFiles(const QString &pattern, bool withoutExtension = false);
QStringList listFolders(const QString &folder, const bool *cancel = nullptr);
bool copyFile(const QString &source, const QString &target, bool askOverwrite);
bool deleteFiles(const QString &folder, const QString &pattern, bool toTrash = false, bool direct = false);
QString driveKindText(int kind);

// Shows a window and has it painted before the caller goes on: a progress window shown just before
// long work would otherwise stay blank until the work lets the window system in, which exposes a
// window a moment after it is shown. Waits at most a quarter of a second.
void showPainted(QWidget *window);

} // namespace Utilidades
