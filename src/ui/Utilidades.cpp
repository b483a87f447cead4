/*
 * Date texts and typed dates all draw on one settings object, built from the system locale at
 * first use and replaced through applyDateSettings, so what is shown and what is accepted change
 * together. The entry checks write their result only on success and tell the user why they refuse.
 * The document and file routines keep no state but the replaceable opener, and report failure
 * through their return value, some with a message as well. listFolders and showPainted run the
 * event loop, so other code of the program can run before they return.
 */
#include "ui/Utilidades.h"

#include "base/Messages.h"
#include "datastore/DataSet.h"
#include "ui/Idioma.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace Utilidades {
namespace {

// Built at the first call, not at program start. It is assigned in place later, so a reference
// handed out by dateSettings stays valid and shows the new values.
DateSettings &settings()
{
    static DateSettings s = dateSettingsFor(QLocale::system());
    return s;
}

QString withWeekNumber(const QString &text, const QDate &d, bool withWeek)
{
    // QDate counts ISO weeks, so the last days of December can belong to week 1: 30 December 2024
    // gives "week 1".
    return withWeek ? QStringLiteral("%1, week %2").arg(text).arg(d.weekNumber()) : text;
}

QString monthName(const QDate &d)
{
    // The words come from the default QLocale, while the order of day and month comes from
    // settings(); the two can differ.
    return capitalise(QLocale().standaloneMonthName(d.month(), QLocale::LongFormat));
}

} // namespace

DateSettings dateSettingsFor(const QLocale &locale)
{
    DateSettings s;
    const QString fmt = locale.dateFormat(QLocale::ShortFormat).toUpper();
    // Only the order of the letters counts: "M/d/yy" and "yyyy-MM-dd" both give month first,
    // "dd/MM/yy" does not. The separators and year length of the locale are dropped for the fixed
    // formats below.
    s.monthFirst = fmt.indexOf(QLatin1Char('M')) >= 0 && fmt.indexOf(QLatin1Char('M')) < fmt.indexOf(QLatin1Char('D'));
    s.shortDateFormat = s.monthFirst ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy");
    QString time = locale.timeFormat(QLocale::ShortFormat);
    s.twelveHour = time.contains(QLatin1String("AP"), Qt::CaseInsensitive) || time.contains(QLatin1String("AM"))
                   || time.contains(QLatin1String("PM"));
    // Hours always show two digits.
    for (const QChar h : {QLatin1Char('H'), QLatin1Char('h')}) {
        // A lone hour letter is doubled: "h:mm AP" has it at 0 followed by ":", so it becomes
        // "hh:mm AP". "HH:mm" already has two and stays as it is.
        const int at = int(time.indexOf(h));
        if (at >= 0 && (at + 1 >= time.size() || time.at(at + 1) != h) && (at == 0 || time.at(at - 1) != h))
            time.insert(at, h);
    }
    s.timeFormat = time;
    return s;
}

void applyDateSettings(const QLocale &locale)
{
    settings() = dateSettingsFor(locale);
}

const DateSettings &dateSettings()
{
    return settings();
}

bool dateEntry(const QString &text, bool required, QDate &value)
{
    const QString t = text;
    // An untouched mask still holds its slashes, so trimming alone would not show it as empty;
    // hence the two literal forms.
    const bool empty = t.isEmpty() || t == QLatin1String("  /  /    ") || t == QLatin1String("__/__/____") || t.trimmed().isEmpty();
    if (empty) {
        if (required) {
            Messages::Avisar(QString(), QStringLiteral("The date field cannot be empty"), Messages::Warning);
            return false;
        }
        // An optional blank field succeeds with a null date, so callers must test the value as
        // well as the result.
        value = QDate();
        return true;
    }
    // The same digits mean different days by setting: "03/04/2024" is 4 March with month first, 3
    // April otherwise.
    const QDate d = QDate::fromString(t.trimmed(), settings().shortDateFormat);
    if (!d.isValid()) {
        Messages::Avisar(QString(), QStringLiteral("\"%1\" is not a valid date").arg(t), Messages::Warning);
        return false;
    }
    value = d;
    return true;
}

bool floatEntry(const QString &text, double &value)
{
    bool ok = false;
    // The decimal separator is that of the default locale, unlike in integerEntry, which takes
    // plain digits with an optional sign and refuses grouping marks.
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok) {
        Messages::Avisar(QStringLiteral("Error"), QStringLiteral("\"%1\" is not a valid floating point value").arg(text), Messages::Error);
        return false;
    }
    value = v;
    return true;
}

bool integerEntry(const QString &text, qint64 &value)
{
    bool ok = false;
    // A number beyond the 64-bit range also clears ok and is refused like any other bad text.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok) {
        Messages::Avisar(QStringLiteral("Error"), QStringLiteral("\"%1\" is not a valid integer value").arg(text), Messages::Error);
        return false;
    }
    value = v;
    return true;
}

QString capitalise(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.at(0).toUpper() + text.mid(1);
}

QString longDate(const QDate &d, bool withWeek)
{
    const QString text = settings().monthFirst
                             ? QStringLiteral("%1 %2, %3").arg(monthName(d)).arg(d.day()).arg(d.year())
                             : QStringLiteral("%1 %2 %3").arg(d.day()).arg(monthName(d)).arg(d.year());
    return withWeekNumber(text, d, withWeek);
}

QString longDateWithWeekday(const QDate &d, bool withWeek)
{
    // The inner longDate is called without the week, so that the week is added once, at the end:
    // "Monday, 5 August 2024, week 32".
    return withWeekNumber(capitalise(QLocale().dayName(d.dayOfWeek(), QLocale::LongFormat)) + QStringLiteral(", ") + longDate(d), d, withWeek);
}

QString shortDate(const QDate &d, bool withWeek)
{
    // The month is cut to three letters after capitalising, giving "5-Aug-2024" or "Aug-5-2024".
    const QString month = monthName(d).left(3);
    const QString text = settings().monthFirst ? QStringLiteral("%1-%2-%3").arg(month).arg(d.day()).arg(d.year())
                                               : QStringLiteral("%1-%2-%3").arg(d.day()).arg(month).arg(d.year());
    return withWeekNumber(text, d, withWeek);
}

QString shortDateWithWeekday(const QDate &d, bool withWeek)
{
    return withWeekNumber(capitalise(QLocale().dayName(d.dayOfWeek(), QLocale::LongFormat)) + QStringLiteral(", ") + shortDate(d), d, withWeek);
}

QString dateAndTime(const QDateTime &when, bool withWeek)
{
    return withWeekNumber(longDateWithWeekday(when.date()) + QStringLiteral(" at ") + when.time().toString(settings().timeFormat),
                          when.date(), withWeek);
}

QString relativeDays(const QDate &date, const QDate &reference, bool capitalised)
{
    // Positive when the date lies after the reference: from 10 May to 13 May is 3, "3 days to go";
    // the other way round is "3 days ago".
    const qint64 d = reference.daysTo(date);
    QString text;
    if (d == 0) {
        text = QStringLiteral("today");
    } else {
        const qint64 n = d > 0 ? d : -d;
        const QString count = n == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(n);
        text = d > 0 ? QStringLiteral("%1 to go").arg(count) : QStringLiteral("%1 ago").arg(count);
    }
    return capitalised ? capitalise(text) : text;
}

qint64 minutesBetween(const QDateTime &a, const QDateTime &b)
{
    // Rounds to the nearest minute, halves away from zero: 90 seconds give 2, and -2 when b is the
    // earlier.
    return std::llround(a.msecsTo(b) / 60000.0);
}

QDate addMonths(const QDate &d, int months)
{
    // Months count from 0 here so that division and remainder carry the year. 31 January 2024 less
    // 2 months gives -2, with no year carried by the division.
    int month = d.month() - 1 + months;
    int year = d.year() + month / 12;
    month %= 12;
    // C++ division truncates towards zero, so a negative remainder must borrow a year: -2 becomes
    // 10, November, of 2023.
    if (month < 0) {
        month += 12;
        --year;
    }
    const QDate first(year, month + 1, 1);
    // The day is held to the length of the new month: 31 January 2024 plus one month is 29
    // February.
    return QDate(year, month + 1, std::min(d.day(), first.daysInMonth()));
}

bool preguntarCancelar()
{
    return Messages::Preguntar(QStringLiteral("Cancel modifications"),
                               QStringLiteral("Do you want to CANCEL the modifications made to this record?"), true);
}

bool preguntarBorrar(const QString &name)
{
    QString text = QStringLiteral("Do you want to DELETE this record?");
    if (!name.isEmpty())
        text += QStringLiteral("\r\r\"%1\"").arg(name);
    return Messages::Preguntar(QStringLiteral("Delete record"), text, true, Messages::YesNo, Messages::Confirmation);
}

bool preguntarImprimir(const QString &description)
{
    return Messages::Preguntar(QStringLiteral("Print"),
                               QStringLiteral("Do you want to print %1?").arg(description.isEmpty() ? QStringLiteral("the report") : description),
                               true);
}

bool hayRegistros(const DataSet &ds)
{
    // A closed set is treated like an empty one, and isEmpty is asked only of an open set.
    if (ds.isOpen() && !ds.isEmpty())
        return true;
    Messages::Avisar(QString(), QStringLiteral("The database has not available records"), Messages::Warning);
    return false;
}

QUrl documentUrl(const QString &target)
{
    const QString t = target.trimmed();
    if (t.isEmpty())
        return {};
    const QString upper = t.toUpper();
    // A web or FTP address may itself contain "@", so those prefixes are ruled out before the text
    // is taken for e-mail.
    if (t.contains(QLatin1Char('@')) && !upper.startsWith(QLatin1String("HTTP://")) && !upper.startsWith(QLatin1String("HTTPS://"))
        && !upper.startsWith(QLatin1String("FTP://")))
        return QUrl(upper.startsWith(QLatin1String("MAILTO:")) ? t : QStringLiteral("mailto:") + t);
    const QUrl url(t);
    // A drive letter parses as a one-letter scheme: "C:/docs/a.pdf" has scheme "c" and must go on
    // to be a local file.
    if (url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(t);
}

std::function<bool(const QUrl &)> opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

bool abrirDocumento(const QString &target)
{
    const QUrl url = documentUrl(target);
    // A blank target ends here without a message; the later failures are told to the user.
    if (!url.isValid() || url.isEmpty())
        return false;
    const QString shown = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    // Only local files can be checked beforehand; other addresses go straight to the opener.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        Messages::Avisar(QString(),
                         Idioma::text(QStringLiteral("FicheroNoExiste"), QStringLiteral("No se encuentra el fichero:\r\r%1")).arg(shown),
                         Messages::Warning);
        return false;
    }
    if (opener && opener(url))
        return true;
    Messages::Avisar(QString(),
                     Idioma::text(QStringLiteral("SinProgramaAsociado"),
                                  QStringLiteral("No hay ningún programa asociado que pueda abrir:\r\r%1")).arg(shown),
                     Messages::Warning);
    return false;
}

QString joinPath(const QString &folder, const QString &name)
{
    // Without a folder the name is resolved against the current working directory.
    if (folder.trimmed().isEmpty())
        return name.trimmed().isEmpty() ? QString() : QFileInfo(name.trimmed()).absoluteFilePath();
    QString joined = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + name;
    joined = joined.trimmed();
    // Doubled separators collapse, except a leading network "//".
    const bool network = joined.startsWith(QLatin1String("//"));
    // The search starts at 1 to spare a leading "//". "//srv/docs/" with "/a.txt" gives
    // "//srv/docs//a.txt", then "//srv/docs/a.txt".
    while (joined.indexOf(QLatin1String("//"), 1) > 0)
        joined.replace(int(joined.indexOf(QLatin1String("//"), 1)), 2, QStringLiteral("/"));
    const QString full = QFileInfo(joined).absoluteFilePath();
    // Resolving the path can reduce the leading pair to one slash, which would turn a network path
    // into a local one, so it is put back.
    return network && !full.startsWith(QLatin1String("//")) ? QLatin1Char('/') + full : full;
}

bool fileExists(const QString &path)
{
    const QString p = path.trimmed();
    // Folders count as existing too.
    return !p.isEmpty() && QFileInfo::exists(p);
}

qint64 fileSize(const QString &path)
{
    QFile f(path);
    // 0 means either an empty file or one that could not be opened.
    return f.open(QIODevice::ReadOnly) ? f.size() : 0;
}

int countFiles(const QString &folder, const QString &pattern)
{
    return int(QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden).size());
}

QStringList listFiles(const QString &pattern, bool withoutExtension)
{
    const QFileInfo fi(pattern);
    QStringList out;
    // The pattern carries both folder and wildcard. Without extension only the last suffix goes:
    // "a.tar.gz" becomes "a.tar".
    for (const QFileInfo &f : QDir(fi.absolutePath()).entryInfoList({fi.fileName()}, QDir::Files | QDir::Hidden, QDir::Name))
        out << (withoutExtension ? QDir(f.absolutePath()).filePath(f.completeBaseName()) : f.absoluteFilePath());
    return out;
}

QStringList listFolders(const QString &folder, const bool *cancel)
{
    QStringList out;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    // The flag is read before each folder, and a cancelled search returns what it had found so
    // far.
    while (it.hasNext() && !(cancel && *cancel)) {
        out << it.next();
        // Lets a cancel button be handled, which is how the flag can change during the loop.
        QCoreApplication::processEvents();
    }
    return out;
}

bool copyFile(const QString &source, const QString &target, bool askOverwrite)
{
    // Must come before the removal below, which would otherwise delete the source itself. Case is
    // ignored, so paths differing only in case count as one file.
    if (QFileInfo(source).absoluteFilePath().compare(QFileInfo(target).absoluteFilePath(), Qt::CaseInsensitive) == 0)
        return false;
    if (QFileInfo::exists(target)) {
        if (askOverwrite && !Messages::Preguntar(QString(), QStringLiteral("The file already exists:\r%1\r\rDo you want to overwrite it?").arg(target), true))
            return false;
        // QFile::copy refuses to overwrite, so the old target has to go first.
        QFile::remove(target);
    }
    return QFile::copy(source, target);
}

bool deleteFiles(const QString &folder, const QString &pattern, bool toTrash, bool direct)
{
    if (direct && toTrash) {
        Messages::Avisar(QString(), QStringLiteral("No se puede hacer un borrado total y enviar los ficheros borrados a la papelera"),
                         Messages::Warning);
        return false;
    }
    const QStringList files = QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden);
    bool ok = true;
    for (const QString &name : files) {
        const QString path = QDir(folder).filePath(name);
        const bool done = toTrash ? QFile::moveToTrash(path) : QFile::remove(path);
        // One failure does not stop the rest; the result is true only if every file went, and also
        // when none matched.
        ok = ok && done;
    }
    if (!ok && direct)
        Messages::Avisar(QString(), QStringLiteral("An error has occurred while deleting the following files:\r\r%1")
                                        .arg(QDir(folder).filePath(pattern)),
                         Messages::Error);
    return ok;
}

QString driveKindText(int kind)
{
    static const char *names[] = {"Unknown", "Does not exist", "Removable", "Fixed disk", "Network disk", "CD-ROM", "RAM disk"};
    return kind >= 0 && kind <= 6 ? QString::fromLatin1(names[kind]) : QStringLiteral("Indeterminate");
}

void showPainted(QWidget *window)
{
    // What runs meanwhile may close the window (a cancel, say): then there is nothing left to paint.
    const QPointer<QWidget> shown(window);
    window->show();
    QElapsedTimer waited;
    waited.start();
    // The handle is tested first because a widget may have no native window yet. Events run in
    // slices of at most about 10 ms, so exposure is noticed soon after it happens.
    while (shown && !(shown->windowHandle() && shown->windowHandle()->isExposed()) && waited.elapsed() < 250)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // repaint draws at once, whereas update would only queue the painting.
    if (shown)
        shown->repaint();
    QCoreApplication::processEvents();
}

} // namespace Utilidades
