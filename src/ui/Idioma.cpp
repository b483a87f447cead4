/*
 * Shows the program in Spanish or English. start fixes the language and installs an
 * application-wide event filter, which translates windows and menus as they appear: traducir
 * applies the rows of an SQLite table, found by form, control and property, and translateWidgets
 * then looks the texts up in a catalogue by their own wording. The SQLite table serves English
 * only and is rebuilt from one embedded in the program when its stored hash differs. Messages and
 * field labels reach the same catalogue through hooks. Until start runs, translated returns texts
 * unchanged.
 */
#include "ui/Idioma.h"

#include "base/FileSafety.h"
#include "base/Messages.h"
#include "base/ProgramDir.h"
#include "base/TextCatalogue.h"
#include "datastore/Engine.h"
#include "datastore/Field.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTranslator>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QWidget>

namespace Idioma {
namespace {

const char *const Connection = "vek_idioma";

QSqlDatabase open(const QString &path)
{
    Engine::configureLocalLibrary();
    // The false stops Qt from opening the connection by itself, so that the path can be checked
    // first.
    QSqlDatabase db = QSqlDatabase::contains(QLatin1String(Connection)) ? QSqlDatabase::database(QLatin1String(Connection), false)
                                                                        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(Connection));
    // A new database name takes effect only at the next open, so a connection to another file is
    // closed first.
    if (db.databaseName() != path) {
        db.close();
        db.setDatabaseName(path);
    }
    if (!db.isOpen())
        db.open();
    // A failed open is not reported here; the caller gets a closed connection and has to check it
    // or let its query fail.
    return db;
}

// True only when the language is English and the table file is there, so it can be false while the
// catalogue is translating into English.
bool translating = false;

// Windows of one class that stand for several members go by their own names (TFormEditarGrupoDoc …).
QString formName(const QObject *form)
{
    const QString own = form->objectName();
    return own.startsWith(QLatin1String("TForm")) ? own : QString::fromLatin1(form->metaObject()->className());
}

bool apply(QObject *target, const QString &property, const QString &text)
{
    const bool caption = property == QLatin1String("Caption") || property == QLatin1String("Titulo");
    const bool hint = property == QLatin1String("Hint");
    if (auto *a = qobject_cast<QAction *>(target)) {
        if (caption)
            a->setText(text);
        else if (hint)
            a->setToolTip(text.section(QLatin1Char('|'), -1));
        return caption || hint;
    }
    if (auto *m = qobject_cast<QMenu *>(target)) {
        if (caption)
            m->setTitle(text);
        return caption;
    }
    if (auto *c = qobject_cast<QComboBox *>(target)) {
        if (property == QLatin1String("Items")) {
            // Refilling loses the current row, so its position is kept; the translated items must
            // come in the same order as the old ones.
            const int current = c->currentIndex();
            c->clear();
            c->addItems(text.split(QLatin1Char('\n')));
            c->setCurrentIndex(current);
            return true;
        }
    }
    auto *w = qobject_cast<QWidget *>(target);
    if (!w)
        return false;
    // A page of a tab control (or the inside of a scrolled page): its caption is the tab's text.
    QWidget *page = w;
    // A scroll area holds its widget inside a viewport, so the area is two parents up.
    if (auto *scroll = qobject_cast<QScrollArea *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
        page = scroll;
    // Tab pages sit in a stacked widget inside the tab control, so the control is the page's
    // grandparent.
    if (caption && page->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget()->parentWidget()); tabs && tabs->indexOf(page) >= 0) {
            tabs->setTabText(tabs->indexOf(page), text);
            return true;
        }
    if (hint) {
        w->setToolTip(text.section(QLatin1Char('|'), -1));
        return true;
    }
    if (!caption)
        return false;
    // The caption goes wherever this kind of widget shows one; a widget of no listed kind gets it
    // as its window title.
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(text);
    else if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(text);
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        g->setTitle(text);
    else
        w->setWindowTitle(text);
    return true;
}

} // namespace

QString translationFile()
{
    return ProgramDir::fileBesideProgram(QStringLiteral("_eng.dat"));
}

bool ensureTranslationFile(const QString &path)
{
    QFile source(QStringLiteral(":/translations/eng.tsv"));
    // Without the embedded table nothing can be built, and a file already on disk has to do.
    if (!source.open(QIODevice::ReadOnly))
        return QFileInfo::exists(path);
    const QByteArray table = source.readAll();
    // The hash of the whole table serves as its version, so any edit to the table leads to a new
    // file.
    const QString version = QString::fromLatin1(QCryptographicHash::hash(table, QCryptographicHash::Sha1).toHex());
    // A file made from this program's table is kept; one from another version is made again, so new
    // windows speak the language too.
    if (QFileInfo::exists(path)) {
        // A file without the info table makes the query fail and is rebuilt like an outdated one.
        // The query ends with this block, before the file is replaced.
        QSqlQuery q(open(path));
        if (q.exec(QStringLiteral("select sValor from BdIdiomaInfo where sClave = 'tabla'")) && q.next() && q.value(0).toString() == version)
            return true;
    }
    const QString staged = path + QStringLiteral(".part");
    // A part file left by an interrupted run would already hold the tables and make the create
    // statements fail.
    QFile::remove(staged);
    bool written = false;
    {
        Engine::configureLocalLibrary();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("vek_idioma_build"));
        db.setDatabaseName(staged);
        if (db.open()) {
            QSqlQuery q(db);
            // The rows go into one transaction, which spares a disk write for each insert.
            written = q.exec(QStringLiteral("create table BdIdioma (sForm varchar(50), sControl varchar(50), sCampo varchar(20), sTraduccion text)"))
                      && q.exec(QStringLiteral("create table BdIdiomaInfo (sClave varchar(20), sValor text)")) && db.transaction();
            if (written) {
                q.prepare(QStringLiteral("insert into BdIdioma (sForm, sControl, sCampo, sTraduccion) values (?, ?, ?, ?)"));
                bool header = true;
                for (const QByteArray &line : table.split('\n')) {
                    // The first line holds the column titles and is skipped, as are blank lines.
                    if (header || line.trimmed().isEmpty()) {
                        header = false;
                        continue;
                    }
                    const QList<QByteArray> cols = line.split('\t');
                    if (cols.size() != 4)
                        continue;
                    // A line break inside a text is written in the table as a backslash and an n,
                    // since a real one would end the row. Combo items are later split at these
                    // breaks.
                    for (int i = 0; i < 4; ++i)
                        q.bindValue(i, QString::fromUtf8(cols.at(i)).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
                    q.exec();
                }
                q.prepare(QStringLiteral("insert into BdIdiomaInfo (sClave, sValor) values ('tabla', ?)"));
                q.bindValue(0, version);
                // Only a stored version followed by a successful commit counts as written.
                written = q.exec() && db.commit();
            }
            db.close();
        }
    }
    // The query and the database handle went out of scope above; Qt wants a connection unused
    // before it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("vek_idioma_build"));
    if (!written) {
        // After a failed build the previous file, if there is one, stays in use even though its
        // version differs.
        QFile::remove(staged);
        return QFileInfo::exists(path);
    }
    // The old file goes only when the new one is whole.
    if (QSqlDatabase::contains(QLatin1String(Connection)))
        QSqlDatabase::database(QLatin1String(Connection), false).close();
    // The shared connection was closed just before, because Windows does not let an open file be
    // replaced. open will open it again when it is next needed.
    if (FileSafety::renameOver(staged, path))
        return true;
    QFile::remove(staged);
    return QFileInfo::exists(path);
}

// Applies the table's rows for one form and returns how many texts were set. A missing form, a
// closed database or a failed query gives 0.
int Leer_Idioma(QObject *form, const QString &path)
{
    if (!form)
        return 0;
    QSqlDatabase db = open(path);
    if (!db.isOpen() || !QFileInfo::exists(path)) {
        Messages::Avisar(QStringLiteral("Error"),
                         QStringLiteral("Error %1.Leer_Idioma: base de datos de idioma cerrada").arg(form->objectName()), Messages::Warning);
        return 0;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select sControl, sCampo, sTraduccion from BdIdioma where sForm = ?"));
    q.addBindValue(formName(form));
    if (!q.exec())
        return 0;
    int replaced = 0;
    while (q.next()) {
        const QString control = q.value(0).toString();
        const QString property = q.value(1).toString();
        // A null translation is reported and skipped, leaving the text as it was; an empty one is
        // applied.
        if (q.value(2).isNull()) {
            Messages::Avisar(QString(), QStringLiteral("Campo %1.%2 no traducido").arg(control, property), Messages::Warning);
            continue;
        }
        const QString text = q.value(2).toString();
        QObject *target = control.isEmpty() ? nullptr : form->findChild<QObject *>(control);
        if (!target) {
            // The window's own title has no control to be found by, so its row is known by the
            // property name. Other rows without a matching control are passed over.
            if (property == QLatin1String("FormCaption"))
                if (auto *w = qobject_cast<QWidget *>(form)) {
                    w->setWindowTitle(text);
                    ++replaced;
                }
            continue;
        }
        if (apply(target, property, text))
            ++replaced;
    }
    return replaced;
}

QString text(const QString &key, const QString &spanish)
{
    if (!translating)
        return spanish;
    static QHash<QString, QString> cache;
    static bool read = false;
    if (!read) {
        // Set before the query, so a read that fails is not tried again and each key then gives
        // its Spanish text.
        read = true;
        QSqlQuery q(open(translationFile()));
        if (q.exec(QStringLiteral("select sControl, sTraduccion from BdIdioma where sForm = 'Textos'")))
            while (q.next())
                cache.insert(q.value(0).toString(), q.value(1).toString());
    }
    return cache.value(key, spanish);
}

QHash<QString, QString> fieldLabels(const QString &path)
{
    QHash<QString, QString> out;
    if (!QFileInfo::exists(path))
        return out;
    QSqlQuery q(open(path));
    // The names are stored in lower case, so the caller has to look them up in lower case too.
    if (q.exec(QStringLiteral("select sControl, sTraduccion from BdIdioma where sForm = 'Campos' and sCampo = 'Label'")))
        while (q.next())
            out.insert(q.value(0).toString().toLower(), q.value(1).toString());
    return out;
}

void setActive(bool on)
{
    translating = on;
}

bool active()
{
    return translating;
}

void traducir(QObject *form)
{
    // The property marks the form so that its rows are applied once. It is set before the reading,
    // which may show warnings and let events through.
    if (translating && form && !form->property("vekTranslated").toBool()) {
        form->setProperty("vekTranslated", true);
        Leer_Idioma(form);
    }
}

namespace {

Language current = Language::Spanish;
bool started = false;   // until a language is chosen, texts are shown as written

// Windows are translated the first time they are shown, and menus each time they open (their entries
// may have been made since).
class ShowTranslator : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            // Besides menus and real windows, an embedded widget counts as a form when its class
            // name starts with "tform" in any case.
            const bool form = qobject_cast<QMenu *>(w) || w->isWindow()
                              || QByteArray(w->metaObject()->className()).toLower().startsWith("tform");
            if (form && (qobject_cast<QMenu *>(w) || !w->property("vekTextsTranslated").toBool())) {
                w->setProperty("vekTextsTranslated", true);
                if (!qobject_cast<QMenu *>(w))
                    traducir(w);   // the table's rows first, when the window did not ask for them itself
                translateWidgets(w);
            } else if (w->isWindow() && !w->windowTitle().isEmpty()) {
                // A window shown again may carry a title its code set since (an editor's "Edit ...").
                const QString title = translated(w->windowTitle());
                if (title != w->windowTitle())
                    w->setWindowTitle(title);
            }
        }
        // The event is only watched, so it always goes on to the widget.
        return false;
    }
};

ShowTranslator *showTranslator = nullptr;
QTranslator *qtTranslator = nullptr;

// A text in the program's language, set only where it changes.
template <class Setter>
void swapText(const QString &text, Setter set)
{
    if (const QString other = translated(text); other != text)
        set(other);
}

void translateAction(QAction *a)
{
    if (a->isSeparator())
        return;
    const QString text = a->text();
    const QString plain = QString(text).remove(QLatin1Char('&'));
    // A short caption of its own under the toolbar's icon, and a hint of its own: the ones Qt makes
    // from the text follow the text.
    const bool ownIconText = a->iconText() != plain;
    const bool ownTip = a->toolTip() != plain;
    const QString iconText = a->iconText();
    const QString tip = a->toolTip();
    // Changed only after the comparisons above: Qt makes a missing icon text and hint from the
    // text, and they would already follow the new one.
    swapText(text, [a](const QString &t) { a->setText(t); });
    if (ownIconText)
        swapText(iconText, [a](const QString &t) { a->setIconText(t); });
    if (ownTip)
        swapText(tip, [a](const QString &t) { a->setToolTip(t); });
    if (QMenu *m = a->menu())
        swapText(m->title(), [m](const QString &t) { m->setTitle(t); });
}

} // namespace

QString settingsFile()
{
    return QDir(ProgramDir::path()).filePath(QStringLiteral("DocumentosVek.ini"));
}

Language chosenLanguage(const QString &settingsPath)
{
    QSettings s(settingsPath, QSettings::IniFormat);
    const QString stored = s.value(QStringLiteral("Idioma/Lenguaje")).toString();
    if (stored == QLatin1String("es"))
        return Language::Spanish;
    if (stored == QLatin1String("en"))
        return Language::English;
    // Anything but "es" or "en" in the settings, or nothing at all, means no choice yet. A Spanish
    // system then gives Spanish, and any other, such as a French one, gives English.
    const Language system = QLocale::system().language() == QLocale::Spanish ? Language::Spanish : Language::English;
    // Stored at once, so a later change of the system's language does not switch the program.
    setChosenLanguage(settingsPath, system);
    return system;
}

void setChosenLanguage(const QString &settingsPath, Language language)
{
    QSettings s(settingsPath, QSettings::IniFormat);
    s.setValue(QStringLiteral("Idioma/Lenguaje"), language == Language::Spanish ? QStringLiteral("es") : QStringLiteral("en"));
}

const TextCatalogue &catalogue()
{
    // Built on first use and kept for the whole run; a table that cannot be opened is left out.
    static const TextCatalogue texts = [] {
        TextCatalogue c;
        for (const char *name : {":/translations/messages.tsv", ":/translations/captions.tsv"}) {
            QFile f(QString::fromLatin1(name));
            if (f.open(QIODevice::ReadOnly))
                c.addTable(f.readAll());
        }
        return c;
    }();
    return texts;
}

QString translated(const QString &text)
{
    if (text.isEmpty() || !started)
        return text;
    return catalogue().translate(text, current == Language::Spanish ? TextCatalogue::ToSpanish : TextCatalogue::ToEnglish);
}

void start(Language language)
{
    current = language;
    started = true;
    // With Spanish the && stops before the table file is looked at or built. If English finds no
    // file, the catalogue still translates.
    setActive(language == Language::English && ensureTranslationFile());
    // The hooks ask for the language each time they are called, so they stay right if start is
    // called again with the other one.
    Messages::setTranslator([](const QString &text) { return translated(text); });
    Field::labelTranslator = [](const QString &label) { return translated(label); };
    // Made once, since start may be called again; a later call only installs or removes it.
    if (!qtTranslator && qApp) {
        qtTranslator = new QTranslator(qApp);
        // Without Qt's translations installed its own dialogs stay in English; nothing else changes.
        (void)qtTranslator->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }
    if (qtTranslator) {
        if (language == Language::Spanish)
            QCoreApplication::installTranslator(qtTranslator);
        else
            QCoreApplication::removeTranslator(qtTranslator);
    }
    // A second filter would handle each show event twice.
    if (!showTranslator && qApp) {
        showTranslator = new ShowTranslator(qApp);
        qApp->installEventFilter(showTranslator);
    }
}

Language language()
{
    return current;
}

QLocale localeFor(Language language, const QLocale &system)
{
    const QLocale::Language wanted = language == Language::Spanish ? QLocale::Spanish : QLocale::English;
    // A system locale in the wanted language is kept with its regional formats: Spanish on a
    // Mexican system stays Mexican, while on a German one it becomes that of Spain.
    if (system.language() == wanted)
        return system;
    return language == Language::Spanish ? QLocale(QLocale::Spanish, QLocale::Spain) : QLocale(QLocale::English, QLocale::UnitedStates);
}

void applyLocale(Language language)
{
    // Reaches only QLocale objects made by default from now on, so it belongs before windows that
    // format dates or numbers.
    QLocale::setDefault(localeFor(language, QLocale::system()));
}

void translateWidgets(QObject *window)
{
    if (!window)
        return;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    // findChildren leaves out the window itself, which has a title, a hint and actions of its own.
    if (window->isWidgetType())
        widgets.prepend(static_cast<QWidget *>(window));
    for (QWidget *w : widgets) {
        // The mark covers this widget's texts only; its children are in the list by themselves and
        // are still translated.
        if (w->property("vekKeepText").toBool())
            continue;
        if (w->isWindow())
            swapText(w->windowTitle(), [w](const QString &t) { w->setWindowTitle(t); });
        swapText(w->toolTip(), [w](const QString &t) { w->setToolTip(t); });
        if (auto *l = qobject_cast<QLabel *>(w))
            swapText(l->text(), [l](const QString &t) { l->setText(t); });
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            swapText(b->text(), [b](const QString &t) { b->setText(t); });
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            swapText(g->title(), [g](const QString &t) { g->setTitle(t); });
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            swapText(e->placeholderText(), [e](const QString &t) { e->setPlaceholderText(t); });
        else if (auto *m = qobject_cast<QMenu *>(w))
            swapText(m->title(), [m](const QString &t) { m->setTitle(t); });
        else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            // The tab control's captions belong to its tab bar, which is met here as a child
            // widget of its own.
            for (int i = 0; i < tabs->count(); ++i) {
                swapText(tabs->tabText(i), [tabs, i](const QString &t) { tabs->setTabText(i, t); });
                swapText(tabs->tabToolTip(i), [tabs, i](const QString &t) { tabs->setTabToolTip(i, t); });
            }
        } else if (auto *c = qobject_cast<QComboBox *>(w); c && !c->isEditable() && qobject_cast<QStandardItemModel *>(c->model())
                                                             && !c->objectName().startsWith(QLatin1String("lu"))) {
            // Fixed choices only: a lookup ("lu…") or any combo over a table's rows shows data, not captions.
            for (int i = 0; i < c->count(); ++i)
                swapText(c->itemText(i), [c, i](const QString &t) { c->setItemText(i, t); });
        }
        for (QAction *a : w->actions())
            translateAction(a);
    }
    // Catches actions that belong to the window but were not added to a widget, which the loop
    // above cannot see.
    for (QAction *a : window->findChildren<QAction *>())
        translateAction(a);
}

} // namespace Idioma
