/*
 * Builds the program's windows in Spanish and in English and checks what the user would read in
 * them, then tests the catalogue, locale, message and counter code beneath. WindowWalk supplies
 * factories over a sample data set, captionsOf flattens each window into a map from path to text,
 * and neutral excuses words that both languages share; a caption equal in both passes is reported.
 * The language set through Idioma's static calls outlasts a window, so it must be chosen before a
 * window is shown, and tests that start a language finish by switching it off. Spanish passes run
 * before English ones because translateLabels changes the field labels of the open data module in
 * place. The slots share one temporary folder, so files made by one are found by the next.
 */
#include "support/TestSupport.h"
#include "admin/TFormAdmin.h"
#include "admin/TFormEditarUsuario.h"
#include "datastore/TFormModuloDatos.h"
#include "ui/Idioma.h"
#include "ui/Utilidades.h"
#include "formats/OptionsRecord.h"
#include "shell/TFormPrincipal.h"
#include "grid/tFormMdi.h"
#include "grid/TFormComun.h"
#include "grid/TFormBuscarTexto.h"
#include "grid/TFormConfig.h"
#include "grid/TcxGrid.h"
#include "grid/InfoPanel.h"
#include <QTreeWidget>
#include "datastore/DataSetModel.h"
#include "grid/TFormLocalizarRegistro.h"
#include "base/TextCatalogue.h"
#include "catalogues/CatalogueWindows.h"
#include "catalogues/TFormEditarCatalogo.h"
#include "datastore/InstallData.h"
#include "datastore/BackupProcedure.h"
#include "datastore/Schema.h"
#include "documents/TFormDocumentos.h"
#include "documents/TFormEditarDocumento.h"
#include "editors/TFormEditarDocRtf.h"
#include "editors/SpellCheckDialog.h"
#include "editors/TFormEditarHojaCalc.h"
#include "loans/TFormEditarPrestamo.h"
#include "loans/TFormPrestamos.h"
#include "protection/TFormHacerBackup.h"
#include "protection/TFormPalabraAcceso.h"
#include "protection/TFormPassword.h"
#include "protection/TFormRestaurarBackup.h"
#include "registry/TFormEditarRegistroDoc.h"
#include "registry/TFormRegistroDoc.h"
#include "shell/TFormAvisoDatosInseguros.h"
#include "shell/TFormOpciones.h"
#include "ui/TFmCalendario.h"
#include "tools/TFmCalculadora.h"
#include "ui/TFormAvisos.h"
#include "ui/TFormAyuda.h"
#include "ui/TFormEstructuraBd.h"
#include "ui/TFormProgreso.h"
#include "ui/DialogPlacement.h"
#include "ui/WindowRules.h"
#include "server/TFormConexionServidor.h"

#include <QAbstractButton>
#include <QFormLayout>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTabBar>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Texts that read the same in both languages: names, symbols, numbers and a few shared words.
bool neutral(const QString &raw)
{
    // The decorations go first, so the tests below see the bare word: "&Zoom..." becomes "Zoom"
    // and "Total:" becomes "Total". Ampersands are removed wherever they stand, and outer spaces
    // are trimmed last because removing dots or a colon can expose them.
    QString text = raw;
    text.remove(QLatin1Char('&')).remove(QLatin1Char(':')).remove(QStringLiteral("...")).remove(QChar(0x2026));
    text = text.trimmed();
    // A text needs two adjacent letters to count as words. "A4", "12 %" and an empty string are
    // therefore neutral, while "de 3" goes on to the next tests.
    if (text.size() < 2 || !text.contains(QRegularExpression(QStringLiteral("[A-Za-zÀ-ÿ]{2}"))))
        return true;
    // Membership is exact and case-sensitive after the stripping above, so "Total" is excused but
    // "Totals" is not. Adding a word here excuses it in every window and in the grid menu, so it
    // should really read the same in both languages.
    static const QSet<QString> shared = {
        QStringLiteral("Internet"), QStringLiteral("Error"), QStringLiteral("Total"), QStringLiteral("E-mail"), QStringLiteral("Fax"),
        QStringLiteral("Web"), QStringLiteral("OK"), QStringLiteral("Copyright"), QStringLiteral("Zoom"), QStringLiteral("PDF"),
        QStringLiteral("Excel"), QStringLiteral("HTML"), QStringLiteral("XML"), QStringLiteral("CSV"), QStringLiteral("RTF"),
        QStringLiteral("Id"), QStringLiteral("General"), QStringLiteral("Normal"), QStringLiteral("Español"), QStringLiteral("English"),
        QStringLiteral("Arial"), QStringLiteral("Sans Serif"), QStringLiteral("Email"), QStringLiteral("ISBN"), QStringLiteral("URL"),
        QStringLiteral("IP"), QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("Alt"), QStringLiteral("Tab"),
        QStringLiteral("No"), QStringLiteral("EAN / ISBN")};
    if (shared.contains(text))
        return true;
    // A colour, a font with its size, a date.
    if (text.startsWith(QLatin1Char('#')) || text.contains(QRegularExpression(QStringLiteral("^[A-Za-z ]+, \\d+$")))
        || text.contains(QRegularExpression(QStringLiteral("\\b(19|20)\\d\\d\\b"))))
        return true;
    // The product's name and version, a file name or a pattern of files.
    if (text.startsWith(QLatin1String("VEK Documents")) || text.startsWith(QLatin1String("DocumentosVek"))
        || text.contains(QRegularExpression(QStringLiteral("^\\S+\\.[a-z]{2,4}$"))) || text.startsWith(QLatin1String("*.")))
        return true;
    // Whatever gets this far is expected to differ between the languages. The patterns above let
    // through "Arial, 10" as a font, "01/05/2026" because it holds a year from 1900 to 2099 as a
    // whole word, and "manual.pdf" as a file name.
    return false;
}

// Every caption of a window, by a path that names it the same way in either language.
QMap<QString, QString> captionsOf(QObject *window)
{
    // The key says where a text sits and the value is the text, so two maps of the same window can
    // be compared key by key. Two objects that end up with the same path share one entry, and the
    // later one replaces the earlier.
    QMap<QString, QString> out;
    QHash<const QObject *, QString> paths;
    // The path is built from the object upwards through its parents until none is left, past the
    // window itself if that has a parent, with each part put in front of the previous ones.
    const auto pathOf = [&paths](const QObject *o) {
        QStringList parts;
        for (const QObject *p = o; p; p = p->parent()) {
            QString part = p->objectName();
            // An object without a name is told apart by its class and the number of earlier
            // siblings of that class. With children QLabel "a" and then two unnamed QLabels, those
            // two become "QLabel#1" and "QLabel#2", since the named one is counted too. The path
            // matches between languages only while the children are created in the same order.
            if (part.isEmpty()) {
                int ordinal = 0;
                if (p->parent())
                    for (const QObject *sibling : p->parent()->children()) {
                        if (sibling == p)
                            break;
                        // Comparing the meta-objects counts siblings of exactly the same class; a
                        // subclass has its own meta-object and its own numbering.
                        if (sibling->metaObject() == p->metaObject())
                            ++ordinal;
                    }
                part = QStringLiteral("%1#%2").arg(QLatin1String(p->metaObject()->className())).arg(ordinal);
            }
            parts.prepend(part);
        }
        return parts.join(QLatin1Char('/'));
    };
    // Empty texts get no entry. A key that is absent from a map therefore means either no such
    // object or nothing written on it.
    const auto put = [&out](const QString &path, const QString &text) {
        if (!text.isEmpty())
            out.insert(path, text);
    };
    // findChildren searches the whole tree below the window but leaves out the window itself, so
    // that is put in front when it is a widget. Without this its own title would be missed.
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    if (window->isWidgetType())
        widgets.prepend(static_cast<QWidget *>(window));
    for (QWidget *w : widgets) {
        const QString path = pathOf(w);
        // Only top-level widgets have a title to show, but dialogs and menus owned by the window
        // are top-level too, so their titles are collected as well.
        if (w->isWindow())
            put(path + QStringLiteral(":title"), w->windowTitle());
        put(path + QStringLiteral(":tip"), w->toolTip());
        // The first cast that succeeds decides which property is read, so each widget gives one
        // kind of text besides its title and tip. The suffixes keep a placeholder, tab, item or
        // column from overwriting another text of the same path.
        if (auto *l = qobject_cast<QLabel *>(w))
            put(path, l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            put(path, b->text());
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            put(path, g->title());
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            put(path + QStringLiteral(":placeholder"), e->placeholderText());
        else if (auto *m = qobject_cast<QMenu *>(w))
            put(path, m->title());
        else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                put(path + QStringLiteral(":tab%1").arg(i), tabs->tabText(i));
        } else if (auto *c = qobject_cast<QComboBox *>(w); c && !c->isEditable() && qobject_cast<QStandardItemModel *>(c->model())
                                                             && !c->objectName().startsWith(QLatin1String("lu"))) {
            // Items are read only from a fixed choice list: not editable, still on a standard item
            // model, and without a name starting with "lu". Other combos may offer rows of data,
            // which have no translation to check.
            for (int i = 0; i < c->count(); ++i)
                put(path + QStringLiteral(":item%1").arg(i), c->itemText(i));
        } else if (auto *header = qobject_cast<QHeaderView *>(w); header && header->orientation() == Qt::Horizontal && header->model()) {
            // The caption is asked of the model, and hidden columns are left out because the user
            // never reads them.
            for (int i = 0; i < header->count(); ++i)
                if (!header->isSectionHidden(i))
                    put(path + QStringLiteral(":column%1").arg(i), header->model()->headerData(i, Qt::Horizontal).toString());
        }
    }
    // Actions are not widgets, so the search above does not find them. The ":action" suffix keeps
    // their keys apart from those of widgets.
    for (QAction *a : window->findChildren<QAction *>()) {
        if (a->isSeparator())
            continue;
        const QString path = pathOf(a) + QStringLiteral(":action");
        put(path, a->text());
        // QAction gives its own text as tooltip when none was set, so one untranslated action
        // usually shows up twice in a report, under its text and under its tip.
        put(path + QStringLiteral(":tip"), a->toolTip());
    }
    return out;
}


// Every window of both programs, each made by a function, over a data set with the sample rows.
struct WindowWalk
{
    using Factory = std::function<QWidget *()>;
    // The data directory is initialised first and sits below the root given by the caller. Two
    // walks over the same root therefore use the same database.
    QString dataDir;
    TFormModuloDatos data;
    OptionsRecord options;
    QString optionsPath;
    BackupContext backup;
    // The factories capture this object's address and hand pointers to its members to the windows.
    // A WindowWalk must not be copied or moved, and it has to outlive each window made from it.
    QList<QPair<QString, Factory>> windows;

    explicit WindowWalk(const QString &root)
        : dataDir(root + QStringLiteral("/Todas")), options(OptionsRecord::defaults(root)), optionsPath(root + QStringLiteral("/DocumentosVek.opc"))
    {
        // The sample data set is created only when the database file is absent. Later walks in the
        // same folder reuse it, with any changes earlier tests made to its rows.
        if (!QFileInfo::exists(dataDir + QStringLiteral("/BdDocumentosVek.db"))) {
            auto engine = Engine::openLocal(dataDir);
            InstallData::createDataSet(*engine);
        }
        // The local base is opened before the permanent tables, and both before the factories are
        // used, since many of the windows receive a pointer to this data module.
        data.Abrir_Base_Datos_Local(dataDir);
        QVERIFY(data.Abrir_Bases_Datos_Permanentes(false));
        // The backup context borrows the options and the data module by pointer, so the two backup
        // dialogs work on the same objects as the other windows.
        backup.options = &options;
        backup.optionsPath = optionsPath;
        backup.dataDir = dataDir;
        backup.data = &data;
        // Nothing is built here: each entry is a name and a function that makes a fresh window
        // when called. That lets a test create the same window once per language. The name is what
        // a report shows and what byScreen matches on.
        windows = {
            {"TFormPrincipal", [this] {
                 auto *w = new TFormPrincipal(options, &data, optionsPath);
                 // The callback makes a list for codes 1 and 2 with the given page as parent, and
                 // gives null for any other code. It is assigned before openFunction is called.
                 w->createMainList = [this](int code, QWidget *page) -> tFormMdi * {
                     if (code == 1)
                         return new TFormDocumentos(&data, options, page);
                     return code == 2 ? new TFormRegistroDoc(&data, options, page) : nullptr;
                 };
                 // Unlike the other factories, this one shows its window itself, because functions
                 // 0 and 1 are opened on it before it is handed over.
                 w->show();
                 w->openFunction(0);
                 w->openFunction(1);
                 return w;
             }},
            {"TFormComun", [] { return static_cast<QWidget *>(nullptr); }},
            {"TFormEditarDocumento", [this] { return new TFormEditarDocumento(&data, options); }},
            {"TFormEditarRegistroDoc", [this] { return new TFormEditarRegistroDoc(&data, options); }},
            {"TFormOpciones", [this] { return new TFormOpciones(options, optionsPath, &data, false); }},
            {"TFormHacerBackup", [this] { return new TFormHacerBackup(backup); }},
            {"TFmCalculadora", [] { return new TFmCalculadora(true); }},
            {"TFormRestaurarBackup", [this] { return new TFormRestaurarBackup(backup); }},
            {"TFormPalabraAcceso", [] { return new TFormPalabraAcceso; }},
            {"TFormPassword", [] { return new TFormPassword(QStringLiteral("Contraseña"), QByteArray()); }},
            {"TFormBuscarTexto", [] { return new TFormBuscarTexto; }},
            {"TFmCalendario", [] { return new TFmCalendario; }},
            {"TFormAyuda", [] { return new TFormAyuda; }},
            {"TFormEstructuraBd", [] { return new TFormEstructuraBd; }},
            {"TFormAvisoDatosInseguros", [] { return new TFormAvisoDatosInseguros(QStringLiteral("VEK Documents 3.00")); }},
            {"TFormAvisos", [] { return new TFormAvisos(QString(), QStringLiteral("x"), false, Messages::YesNo, Messages::Confirmation); }},
            {"TFormEditarPrestamo", [this] { return new TFormEditarPrestamo(&data, options); }},
            {"TFormPrestamos", [this] { return new TFormPrestamos(&data, options); }},
            {"TFormEditarDocRtf", [] { return new TFormEditarDocRtf(1, QStringLiteral("x"), false); }},
            {"TFormEditarHojaCalc", [] { return new TFormEditarHojaCalc(1); }},
            {"TFormConfig", [this] {
                 return new TFormConfig(*data.engine(), 0, QStringLiteral("TFormDocumentos"), QStringLiteral("cxGrid"), QStringLiteral("documentos"));
             }},
            {"TFormLocalizarRegistro", [this] {
                 return new TFormLocalizarRegistro(*data.engine(), QStringLiteral("documentos"), QStringLiteral("BdDocumentos"),
                                                   QStringLiteral("sNombre"), QStringLiteral("Título"), QString());
             }},
        };
        // Each code from 3 to 21 gives an editor, and a list as well where hasList says there is
        // one. The prefix "list " has a use beyond the report: byScreen recognises list windows by
        // it.
        for (int code = 3; code <= 21; ++code) {
            if (CatalogueWindows::hasList(code))
                windows.append({QStringLiteral("list %1").arg(code), [this, code] {
                                    // release() gives up the list's ownership, so the caller must
                                    // take it over; the tests do so by wrapping what a factory
                                    // returns in a unique_ptr.
                                    return static_cast<QWidget *>(CatalogueWindows::create(code, &data, options).release());
                                }});
            windows.append({QStringLiteral("editor %1").arg(code), [this, code] {
                                return static_cast<QWidget *>(crearEditorCatalogo(code, &data, options));
                            }});
        }
        // The administration program: its window, the user editor, the first administrator, the server's settings,
        // and the main program's connection dialog.
        windows.append({"TFormAdmin", [] { return new TFormAdmin(ServerCluster::Settings{}); }});
        windows.append({"TFormEditarUsuario", [] { return new TFormEditarUsuario(TFormEditarUsuario::Create, {}); }});
        windows.append({"TFormPrimerAdministrador", [] { return new TFormPrimerAdministrador; }});
        windows.append({"TFormConfigServidor", [] { return new TFormConfigServidor(QString(), 12009); }});
        windows.append({"TFormConexionServidor", [] { return new TFormConexionServidor(ClientConnection::Settings{}, QString()); }});
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, on one object. m_dir therefore
// lasts for the whole run, and the translation file and sample data set made in it stay there for
// later slots.
class TestIdioma : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void translatesTheMainWindow()
    {
        // The variable is set before any program object is made, so whatever reads it later in the
        // slot gets the temporary folder and not the user's own.
        qputenv("DOCUMENTOSVEK_HOME", m_dir.path().toUtf8());
        const QString file = m_dir.filePath("DocumentosVek_eng.dat");
        QVERIFY(Idioma::ensureTranslationFile(file));
        TFormModuloDatos data;
        data.Abrir_Base_Datos_Local(m_dir.filePath("Datos"));
        OptionsRecord options = OptionsRecord::defaults(m_dir.path());
        TFormPrincipal window(options, &data, m_dir.filePath("x.opc"));
        // The Spanish text is checked before the file is read, which proves that the English found
        // afterwards comes from Leer_Idioma and was not there from the start.
        QCOMPARE(window.action("AccSalir")->text(), QStringLiteral("&Salir"));
        // Leer_Idioma rewrites the captions of a window that already exists and returns a count.
        // Asking for more than 40 catches a file that opens but reaches hardly any controls.
        QVERIFY(Idioma::Leer_Idioma(&window, file) > 40);
        QCOMPARE(window.action("AccSalir")->text(), QStringLiteral("E&xit"));
        QCOMPARE(window.findChild<QMenu *>("MenuArchivo")->title(), QStringLiteral("&File"));
        QCOMPARE(window.action("AccOrtografia")->toolTip(), QStringLiteral("Setup the Spell Checker options"));
        // A missing row keeps the Spanish text; a row without text is told.
        QCOMPARE(window.findChild<QMenu *>("MenuInternet")->title(), QStringLiteral("&Internet"));
        {
            // The named connection is still open after the first read and is used here to add a
            // row with a null translation. The inner block drops the query and the handle before
            // the file is read again.
            QSqlDatabase db = QSqlDatabase::database("vek_idioma");
            QSqlQuery q(db);
            QVERIFY(q.exec("insert into BdIdioma (sForm, sControl, sCampo, sTraduccion) values ('TFormPrincipal', 'AccFaq', 'Caption', null)"));
        }
        // The sink is created only now, so notices from the first read are not among those
        // compared below.
        RecordingSink sink;
        Idioma::Leer_Idioma(&window, file);
        QCOMPARE(sink.notices, QStringList{"Campo AccFaq.Caption no traducido"});
        // The list is emptied so that the size checked next counts the notices of the following
        // call alone.
        sink.notices.clear();
        // The folder "none" does not exist, so no database can be opened there. The call has to
        // end with a single notice; only the end of its text is compared.
        Idioma::Leer_Idioma(&window, m_dir.filePath("none/missing.dat"));
        QCOMPARE(sink.notices.size(), 1);
        QVERIFY(sink.notices.first().endsWith(".Leer_Idioma: base de datos de idioma cerrada"));
    }

    // In each language every window shows its own words: a caption that reads the same in Spanish and
    // in English is one the other language never reached (a Spanish text left in the English program,
    // an English one in the Spanish program), unless it is a name or a word both share.
    void everyWindowInOneLanguage()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_dir.path().toUtf8());
        WindowWalk walk(m_dir.path());
        TFormModuloDatos &data = walk.data;
        using Factory = WindowWalk::Factory;
        const QList<QPair<QString, Factory>> &windows = walk.windows;
        // Makes one window, reads its captions and destroys it on return, so no window from the
        // Spanish pass is still around in the English one. A null result stands for the shared
        // TFormComun instance, which is read but not owned here.
        const auto captions = [&](const Factory &make) {
            std::unique_ptr<QWidget> w(make());
            if (!w) {
                // The commands every list shares: their menus translate as they open.
                Idioma::translateWidgets(TFormComun::instance());
                return captionsOf(TFormComun::instance());
            }
            // Showing comes before reading because captions are translated as a window is shown,
            // and the events are processed so that work queued by the showing is done too.
            w->show();
            QCoreApplication::processEvents();
            QMap<QString, QString> texts = captionsOf(w.get());
            w->hide();
            return texts;
        };
        // The maps are appended in the order of windows, and the comparison pairs them by index:
        // spanish.at(i) belongs to windows.at(i).
        QList<QMap<QString, QString>> spanish;
        Idioma::start(Idioma::Language::Spanish);
        for (const auto &[name, make] : windows)
            spanish.append(captions(make));
        Idioma::start(Idioma::Language::English);
        QVERIFY(Idioma::active());
        // Field labels live in the data module, not in the widgets, so they are translated
        // separately. The shared TFormComun instance outlives both passes and is read explicitly
        // for the same reason: it is not made anew in English.
        data.translateLabels(Idioma::fieldLabels());
        Idioma::Leer_Idioma(TFormComun::instance());
        QStringList sameInBoth;
        for (int i = 0; i < windows.size(); ++i) {
            const QMap<QString, QString> english = captions(windows.at(i).second);
            // A key found only in the English map does not count as a fault: value() gives an
            // empty string for it, and no stored text is empty. The colon test in the calculator
            // exception limits it to a key's face: "MS" on a button is excused, but its tip, whose
            // path ends in ":tip", is still checked.
            for (auto it = english.cbegin(); it != english.cend(); ++it)
                // A workbook's sheet names and the rows a lookup offers are data.
                // The calculator's keys (CL, MS, Kx …) are symbols.
                if (spanish.at(i).value(it.key()) == it.value() && !neutral(it.value()) && !it.key().contains(QLatin1String("cxSSBook"))
                    && !(it.key().startsWith(QLatin1String("FmCalculadora/Btn")) && !it.key().contains(QLatin1Char(':')) && it.value().size() <= 2)
                    && !it.key().contains(QLatin1String("QComboBoxPrivateContainer")))
                    sameInBoth << QStringLiteral("%1 | %2 | %3").arg(windows.at(i).first, it.key(), it.value());
        }
        // The language is put back before the checks, because a failing QCOMPARE returns from the
        // slot at once and would leave English on for the tests that follow.
        Idioma::start(Idioma::Language::Spanish);
        Idioma::setActive(false);
        sameInBoth.removeDuplicates();
        // The whole list is printed first, as the comparison below would report only how many
        // captions failed and not which.
        if (!sameInBoth.isEmpty())
            qWarning().noquote() << sameInBoth.join(QLatin1Char('\n'));
        QCOMPARE(sameInBoth.size(), 0);
    }

    // A list's own menu, built as it opens (a column's commands, the table's elements and look),
    // speaks the program's language with its submenus.
    void gridMenuInOneLanguage()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_dir.path().toUtf8());
        WindowWalk walk(m_dir.path());
        Query *docs = walk.data.QryDocumentos;
        docs->open();
        // Each call builds a new grid over the same open query, so the second language does not
        // inherit captions from the first. The menu is read while it is open, since its entries
        // are made as it opens.
        const auto menuTexts = [&] {
            TcxGrid grid(docs, QStringLiteral("cxGridDBTableView1"));
            grid.show();
            QMap<QString, QString> texts;
            // The menu is opened twice, over the column of the title field and with -1 for no
            // column. The number goes in front of each key, because otherwise equal paths of the
            // two menus would overwrite each other.
            for (const int column : {int(grid.model()->columnOfField(QStringLiteral("sNombre"))), -1}) {
                grid.showMenu(QPoint(20, 20), column);
                QCoreApplication::processEvents();
                const QMap<QString, QString> shown = captionsOf(grid.MenucxGrid);
                for (auto it = shown.cbegin(); it != shown.cend(); ++it)
                    texts.insert(QStringLiteral("%1 %2").arg(column).arg(it.key()), it.value());
                grid.MenucxGrid->hide();
            }
            return texts;
        };
        Idioma::start(Idioma::Language::Spanish);
        // The Spanish texts are gathered before translateLabels runs; taken afterwards, they would
        // carry English column labels.
        const QMap<QString, QString> spanish = menuTexts();
        Idioma::start(Idioma::Language::English);
        walk.data.translateLabels(Idioma::fieldLabels());
        const QMap<QString, QString> english = menuTexts();
        Idioma::start(Idioma::Language::Spanish);
        Idioma::setActive(false);
        // The lower bound keeps the test from passing on a menu that came up nearly empty, as no
        // caption at all would also mean no caption in common.
        QVERIFY(english.size() > 40);
        // Both languages must offer the same entries. With equal keys, each English caption below
        // is compared with a real Spanish one and not with the empty default.
        QCOMPARE(english.keys(), spanish.keys());
        QStringList sameInBoth;
        // The last exception matches lower-case letters, then a capital, then word characters up
        // to the end: "sNombre" is taken for a field name, whereas "Nombre" is not.
        for (auto it = english.cbegin(); it != english.cend(); ++it)
            // The values a column offers to filter by are data; the summaries' kinds are names, and so
            // is a field without a label of its own ("pUbicacion").
            if (spanish.value(it.key()) == it.value() && !neutral(it.value()) && !it.key().contains(QLatin1String("OpcFiltrarColumna/"))
                && !QStringList{"SUM", "MIN", "MAX"}.contains(it.value())
                && !it.value().contains(QRegularExpression(QStringLiteral("^[a-z]+[A-Z]\\w*$"))))
                sameInBoth << QStringLiteral("%1 | %2").arg(it.key(), it.value());
        if (!sameInBoth.isEmpty())
            qWarning().noquote() << sameInBoth.join(QLatin1Char('\n'));
        QCOMPARE(sameInBoth.size(), 0);
    }

    // Every window of both programs opens whole on a 1366×768 screen, and every form there at its natural size:
    // no wider than its fields ask for, each caption next to its box, no caption with a mnemonic that leads nowhere.
    void everyWindowFitsWithItsCaptionsByTheirBoxes()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_dir.path().toUtf8());
        WindowWalk walk(m_dir.path());
        const QRect screen(0, 0, 1366, 768 - 60);   // less a panel and a title bar
        // The same 24 pixels serve twice: as the largest gap allowed between a caption and its
        // box, and as the extra width a form may open with beyond its natural one.
        const int nearBox = 24;
        // Windows whose room goes to a list, a text, a sheet or a manual: sized by the screen, not by fields.
        const auto byScreen = [](const QString &name) {
            static const QSet<QString> names = {"TFormPrincipal", "TFormPrestamos", "TFormEditarDocRtf", "TFormEditarHojaCalc",
                                                "TFormAyuda", "TFormAdmin", "TFormConfig", "TFormLocalizarRegistro"};
            return names.contains(name) || name.startsWith(QLatin1String("list "));
        };
        QStringList faults;
        const auto checkCaptions = [&](const QString &name, QWidget *w) {
            for (QLabel *l : w->findChildren<QLabel *>()) {
                // Only captions now on view can be measured, which is why the tab pages are
                // brought forward one by one further down. Rich text is passed over, as an
                // ampersand there may begin an entity.
                if (!l->isVisible() || l->text().isEmpty() || Qt::mightBeRichText(l->text()))
                    continue;
                QWidget *box = l->buddy();
                if (!box) {
                    // A mnemonic is a single ampersand directly before a character: "&Name"
                    // matches, while "R & D" and the escaped "Q && A" do not. Without a buddy, the
                    // key would have no box to move to.
                    if (l->text().contains(QRegularExpression(QStringLiteral("(^|[^&])&[^&\\s]"))))
                        faults << QStringLiteral("%1 | %2 | a mnemonic that leads to no box").arg(name, l->text());
                    continue;
                }
                if (!box->isVisible())
                    continue;
                // Caption and box may have different parents, so both are mapped to the window's
                // coordinates before they are compared.
                const QRect a(l->mapTo(w, QPoint()), l->size()), b(box->mapTo(w, QPoint()), box->size());
                // The gap on an axis is the distance between facing edges, or 0 where the two
                // overlap. A caption 80 wide at x 10 ends at 89; with its box starting at 100 the
                // gap is 11, well inside the limit. Both axes must stay within it.
                const int dx = std::max({0, a.left() - b.right(), b.left() - a.right()});
                const int dy = std::max({0, a.top() - b.bottom(), b.top() - a.bottom()});
                if (dx > nearBox || dy > nearBox)
                    faults << QStringLiteral("%1 | %2 | %3 px from its box").arg(name, l->text()).arg(std::max(dx, dy));
            }
        };
        // Spanish is first again because the labels translated for English are not turned back.
        // Captions differ in length between the languages, so each window is measured in both.
        for (Idioma::Language language : {Idioma::Language::Spanish, Idioma::Language::English}) {
            Idioma::start(language);
            if (language == Idioma::Language::English)
                walk.data.translateLabels(Idioma::fieldLabels());
            for (const auto &[name, make] : std::as_const(walk.windows)) {
                std::unique_ptr<QWidget> w(make());
                // The TFormComun entry gives null and has no form to measure.
                if (!w)
                    continue;
                // The size its code gave it, if any: else the window opens at its natural size.
                const std::optional<QSize> sized = w->testAttribute(Qt::WA_Resized) ? std::optional<QSize>(w->size()) : std::nullopt;
                // The size set by the window's own code was read before this call, because show()
                // gives an unsized window a size of its own and the two could no longer be told
                // apart.
                w->show();
                QCoreApplication::processEvents();
                // The least size takes the larger of hint and explicit minimum in each dimension,
                // and the natural size is raised to it. A hint of 300×200 with a minimum of
                // 400×100 makes 400×200.
                const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
                const QSize natural = w->sizeHint().expandedTo(least);
                const QSize given = sized.value_or(natural);
                // This fails a window that cannot be made small enough for the 1366×708 area; the
                // check after placeDialog fails one that could fit but would open larger.
                if (least.width() > screen.width() || least.height() > screen.height())
                    faults << QStringLiteral("%1 | needs %2×%3").arg(name).arg(least.width()).arg(least.height());
                const WindowRules::DialogPlace place = WindowRules::placeDialog({}, natural, given, screen);
                if (!screen.contains(QRect(screen.topLeft(), place.size)))
                    faults << QStringLiteral("%1 | opens %2×%3").arg(name).arg(place.size.width()).arg(place.size.height());
                // A form sized by its fields may open at most 24 pixels wider than its natural
                // width, and that width may take no more than four fifths of the screen: 1366 * 4
                // / 5 is 1092 in whole pixels.
                if (!byScreen(name) && natural.isValid() && (place.size.width() > natural.width() + nearBox || natural.width() > screen.width() * 4 / 5))
                    faults << QStringLiteral("%1 | %2 px wide for %3 px of fields").arg(name).arg(place.size.width()).arg(natural.width());
                // Each page of each set of tabs in turn, the pages holding the tabs brought forward first.
                checkCaptions(name, w.get());
                for (QTabWidget *tabs : w->findChildren<QTabWidget *>()) {
                    // Walks from the tab widget up to the window and makes each enclosing stacked
                    // page current. For tabs nested in a page that is not showing, the captions
                    // would otherwise stay invisible and be skipped.
                    for (QWidget *p = tabs; p && p != w.get(); p = p->parentWidget())
                        if (auto *stack = qobject_cast<QStackedWidget *>(p->parentWidget()))
                            stack->setCurrentWidget(p);
                    for (int i = 0; i < tabs->count(); ++i) {
                        tabs->setCurrentIndex(i);
                        // The page just chosen is laid out before it is measured; otherwise
                        // positions could be those from before it was shown.
                        QCoreApplication::processEvents();
                        checkCaptions(name, w.get());
                    }
                }
                w->hide();
            }
        }
        Idioma::start(Idioma::Language::Spanish);
        Idioma::setActive(false);
        // Captions outside the tabs are checked again for each page, so the same fault can be
        // collected several times.
        faults.removeDuplicates();
        if (!faults.isEmpty())
            qWarning().noquote() << faults.join(QLatin1Char('\n'));
        QCOMPARE(faults.size(), 0);
    }

    // A catalogue editor's title ("New ", "Edit " … and the record's kind) reads in the program's language.
    void editorTitlesInBothLanguages()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_dir.path().toUtf8());
        Idioma::start(Idioma::Language::Spanish);
        QStringList untranslated;
        for (int code = 3; code <= 21; ++code)
            for (const char *verb : {"New ", "Add ", "Edit ", "Copy ", "Delete "}) {
                // The title is composed as the editors' English titles are, and a text that the
                // catalogue does not know comes back unchanged. Equality therefore means that this
                // verb and kind have no Spanish wording.
                const QString title = QLatin1String(verb) + Schema::singularName(code);
                if (Idioma::translated(title) == title)
                    untranslated << title;
            }
        // A loan's editor: made from the lent record, returned, edited or deleted.
        for (const char *verb : {"New ", "Return ", "Edit ", "Delete "})
            if (const QString title = QLatin1String(verb) + Schema::singularName(22); Idioma::translated(title) == title)
                untranslated << title;
        // One full title is compared word for word because the Spanish adjective agrees with the
        // noun: "Nueva" goes with the feminine "ubicación", so the verb cannot be translated
        // without its noun.
        QCOMPARE(Idioma::translated(QStringLiteral("New Location")), QStringLiteral("Nueva ubicación"));
        Idioma::setActive(false);
        QCOMPARE(untranslated, QStringList());
    }

    // A title the code sets again before a window is shown again, and the spelling dialog's captions,
    // reach a Spanish user in Spanish.
    void titlesSetLaterAndTheSpellingDialog()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_dir.path().toUtf8());
        Idioma::start(Idioma::Language::Spanish);
        // A plain QDialog is enough, as the translation acts on any window being shown. The second
        // title is set while the dialog is hidden, and it must be translated by the second showing
        // even though the first has already been handled.
        QDialog editor;
        editor.setWindowTitle(QStringLiteral("View document"));
        editor.show();
        QCOMPARE(editor.windowTitle(), QStringLiteral("Ver documento"));
        editor.hide();
        editor.setWindowTitle(QStringLiteral("Edit document"));
        editor.show();
        QCOMPARE(editor.windowTitle(), QStringLiteral("Editar documento"));
        editor.hide();
        // The document is declared before the dialog that points to it, so it is destroyed after
        // it.
        QTextDocument text;
        SpellCheckDialog spelling(nullptr, &text, {});
        spelling.show();
        // These are the dialog's English captions with their mnemonics, and any found on show is
        // collected as a fault. The match is exact, so a caption reworded in the dialog must be
        // reworded here too, or it is no longer looked for.
        const QStringList written = {"Spell check", "Not in dictionary:", "Change &to:", "Suggestions:", "&Ignore", "I&gnore all",
                                     "&Change", "Change a&ll", "&Add", "Close"};
        QStringList english;
        for (const QLabel *l : spelling.findChildren<QLabel *>())
            if (written.contains(l->text()))
                english << l->text();
        for (const QPushButton *b : spelling.findChildren<QPushButton *>())
            if (written.contains(b->text()))
                english << b->text();
        if (written.contains(spelling.windowTitle()))
            english << spelling.windowTitle();
        spelling.hide();
        Idioma::setActive(false);
        QCOMPARE(english, QStringList());
    }

    // Messages reach the user in the program's language, whichever language the code wrote them in.
    void messagesInTheProgramsLanguage()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_dir.path().toUtf8());
        RecordingSink sink;
        Idioma::start(Idioma::Language::Spanish);
        // The sink records the message as the user gets it, after translation. The five calls
        // cover English to Spanish, a message with a path that must survive untouched, Spanish
        // left as it is, Spanish to English, and English left as it is.
        Messages::Avisar(QStringLiteral("Warning"), QStringLiteral("The passwords do not match"));
        Messages::Avisar(QString(), QStringLiteral("The following folder cannot be created:\r\r/srv/Árbol"));
        Messages::Avisar(QString(), QStringLiteral("No se puede hacer un borrado total y enviar los ficheros borrados a la papelera"));
        Idioma::start(Idioma::Language::English);
        Messages::Avisar(QString(), QStringLiteral("No se puede hacer un borrado total y enviar los ficheros borrados a la papelera"));
        Messages::Avisar(QString(), QStringLiteral("The passwords do not match"));
        Idioma::start(Idioma::Language::Spanish);
        Idioma::setActive(false);
        // Messages keeps its own translator, so switching Idioma off is followed by emptying that
        // as well. Both happen before the comparison, so a failure does not carry the translation
        // into later tests.
        Messages::setTranslator({});
        QCOMPARE(sink.notices, (QStringList{QStringLiteral("Las contraseñas no coinciden"),
                                            QStringLiteral("No se puede crear la siguiente carpeta:\r\r/srv/Árbol"),
                                            QStringLiteral("No se puede hacer un borrado total y enviar los ficheros borrados a la papelera"),
                                            QStringLiteral("A full deletion cannot be made while sending the deleted files to the recycle bin"),
                                            QStringLiteral("The passwords do not match")}));
    }

    // The progress windows show what code writes in the program's language: the structure check's
    // window and the shared one, its caption, its text and its steps.
    void progressWindowsInTheProgramsLanguage()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_dir.path().toUtf8());
        Idioma::start(Idioma::Language::Spanish);
        TFormEstructuraBd structure;
        // The product's name is already filled in when the caption reaches the window, so the
        // translation has to recognise the pattern "%1, rebuilding indexes" in the finished text
        // and put the name back.
        structure.start(QStringLiteral("%1, rebuilding indexes").arg(QStringLiteral("DocumentosVek")),
                        QStringLiteral("This process is rebuilding the indexes of your databases.\r\rPlease, wait a moment..."), 2);
        QCOMPARE(structure.windowTitle(), QStringLiteral("DocumentosVek, reconstruyendo los índices"));
        // The carriage returns written by the code arrive in the label as line feeds, so the
        // expected text has \n where the source text has \r.
        QCOMPARE(structure.LblInfo->text(), QStringLiteral("Este proceso está reconstruyendo los índices de sus bases de datos.\n\nPor favor, espere un momento..."));
        structure.finish();
        // The longer text of an upgrade is shown whole: the window is as high as its text at its width.
        structure.start(QStringLiteral("%1, upgrading data structure").arg(QStringLiteral("DocumentosVek")),
                        QStringLiteral("This process is upgrading the structure of your databases to adapt them to the new format used by "
                                       "this version of the program.\r\rPlease, wait a moment..."), 2);
        // heightForWidth gives the height the wrapped text needs at the label's present width; a
        // smaller label would cut off its last lines.
        QVERIFY(structure.LblInfo->height() >= structure.LblInfo->heightForWidth(structure.LblInfo->width()));
        structure.finish();
        // The shared progress window is reached through static calls, in the order open, step,
        // current, closeProgress. "Backup in progress..." is a pattern filled with a word that has
        // its own translation, so both the pattern and the piece must be turned.
        QVERIFY(TFormProgreso::open(nullptr, QStringLiteral("Backup"), QStringLiteral("%1 in progress...").arg(QStringLiteral("Backup")), nullptr,
                                    QPixmap(), 100));
        TFormProgreso::step(QStringLiteral("Backup"));
        QCOMPARE(TFormProgreso::current()->windowTitle(), QStringLiteral("Copia de seguridad"));
        QVERIFY2(TFormProgreso::current()->LblInfo->text().endsWith(QStringLiteral(" en curso...")),
                 qPrintable(TFormProgreso::current()->LblInfo->text()));
        QCOMPARE(TFormProgreso::current()->LblProgreso->text(), QStringLiteral("Copia de seguridad"));
        // The shared window is closed here so that it does not stay open for the next test.
        TFormProgreso::closeProgress();
        // Every text of the structure check's windows is in the catalogue.
        for (const char *text : {"%1, upgrading data version", "%1, upgrading data structure", "%1, rebuilding indexes",
                                 "This process is upgrading the structure of your databases to adapt them to the new format used by "
                                 "this version of the program.\r\rPlease, wait a moment..."})
            QVERIFY2(Idioma::catalogue().knows(QString::fromUtf8(text), TextCatalogue::ToSpanish), text);
        Idioma::setActive(false);
        Messages::setTranslator({});
    }

    // The chosen language is kept; the first start takes the system's.
    void languageChosenOnce()
    {
        const QString ini = m_dir.filePath("idioma.ini");
        // Any earlier setting is removed, so the next call sees a first start and has to decide
        // from the system's locale.
        QFile::remove(ini);
        const Idioma::Language first = Idioma::chosenLanguage(ini);
        QCOMPARE(first, QLocale::system().language() == QLocale::Spanish ? Idioma::Language::Spanish : Idioma::Language::English);
        // The language stored is the opposite of the default just found. Storing the same one
        // would prove nothing, as the second reading could have come from the system again.
        const Idioma::Language other = first == Idioma::Language::Spanish ? Idioma::Language::English : Idioma::Language::Spanish;
        Idioma::setChosenLanguage(ini, other);
        QCOMPARE(Idioma::chosenLanguage(ini), other);
    }

    // Day and month names speak the program's language whatever the system's locale; a system that
    // speaks it keeps its own country's conventions.
    void localeSpeaksTheProgramsLanguage()
    {
        using L = Idioma::Language;
        // The C locale stands for a system that speaks neither language, and the other two for
        // systems that speak one of them in a given country.
        const QLocale c(QLocale::C), mexico(QLocale::Spanish, QLocale::Mexico), britain(QLocale::English, QLocale::UnitedKingdom);
        QCOMPARE(Idioma::localeFor(L::Spanish, c).dayName(1), QStringLiteral("lunes"));
        QCOMPARE(Idioma::localeFor(L::English, mexico).monthName(12), QStringLiteral("December"));
        QCOMPARE(Idioma::localeFor(L::Spanish, mexico), mexico);
        QCOMPARE(Idioma::localeFor(L::English, britain), britain);
        // With a system in the other language, only the resulting language is checked and no
        // country is fixed.
        QCOMPARE(Idioma::localeFor(L::Spanish, britain).language(), QLocale::Spanish);
        // Dates are typed in the order the program's locale writes them, whatever the system's.
        QCOMPARE(Utilidades::dateSettingsFor(Idioma::localeFor(L::English, c)).shortDateFormat, QStringLiteral("MM/dd/yyyy"));
        // English alone does not settle the order of a date: a British system keeps the day first,
        // whereas English on the C locale puts the month first.
        QCOMPARE(Utilidades::dateSettingsFor(Idioma::localeFor(L::English, britain)).shortDateFormat, QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(Utilidades::dateSettingsFor(Idioma::localeFor(L::Spanish, c)).shortDateFormat, QStringLiteral("dd/MM/yyyy"));
    }

    // The catalogue turns texts both ways, fills its placeholders with pieces it knows too, and keeps a
    // label's colon and a caption's mnemonic place.
    void catalogueBothWays()
    {
        TextCatalogue c;
        // The table has a heading line and then one pair per line, parted by a tab. A carriage
        // return within a text is written as a backslash and an r, because a real line break would
        // end the pair.
        c.addTable("english\tspanish\nDo you want to print %1?\tÂ¿" "Desea imprimir %1?\nthe report\tel informe\n"
                   "&Name\t&Nombre\nRecord %1 of %2\tRegistro %1 de %2\nLine\\rbreak\tSalto\\rde lÃ­nea\n"
                   "%2 before %1\t%1 tras %2\n");
        // Six pairs were given, so the heading is not counted as one.
        QCOMPARE(c.size(), 6);
        // "b before a" matches "%2 before %1" with %2 = b and %1 = a, and the Spanish "%1 tras %2"
        // then gives "a tras b": pieces go by number, not by position. An unfilled "%2" passes
        // through as a piece, and an unknown text comes back as it was.
        const struct { const char *text; TextCatalogue::Direction to; const char *expected; } cases[] = {
            {"Do you want to print the report?", TextCatalogue::ToSpanish, "Â¿" "Desea imprimir el informe?"},
            {"Â¿" "Desea imprimir el informe?", TextCatalogue::ToEnglish, "Do you want to print the report?"},
            {"Do you want to print %2?", TextCatalogue::ToSpanish, "Â¿" "Desea imprimir %2?"},
            {"Record 3 of 10", TextCatalogue::ToSpanish, "Registro 3 de 10"},
            {"b before a", TextCatalogue::ToSpanish, "a tras b"},
            {"Name:", TextCatalogue::ToSpanish, "Nombre:"},
            {"&Nombre", TextCatalogue::ToEnglish, "&Name"},
            {"  Nombre...", TextCatalogue::ToEnglish, "  Name..."},
            {"Line\rbreak", TextCatalogue::ToSpanish, "Salto\rde lÃ­nea"},
            {"Unknown", TextCatalogue::ToSpanish, "Unknown"},
        };
        for (const auto &k : cases)
            QCOMPARE(c.translate(QString::fromUtf8(k.text), k.to), QString::fromUtf8(k.expected));
    }

    // The names the program stores itself (an entry's kind, a loan's object) read in the program's language
    // in the lists and the record pane, whatever language they were stored in.
    void storedProgramNamesInBothLanguages()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_dir.path().toUtf8());
        WindowWalk walk(m_dir.path());
        Engine &e = *walk.data.engine();
        // The entries all get kind 1 and a loan is inserted, so the first row of each data set has
        // a known name to show. The walk is used here for its data module only.
        e.exec("update BdRegistroDoc set pTipoDocReg = 1");
        e.exec("insert into BdPrestamos (pFuncion, pRegistro, sNombre, FechaPrestamo) values (1, 1, 'Lent', ?)", {QDate(2026, 5, 4)});
        // Reads the first row's field in two ways, through the list's model and through the record
        // pane, and returns both texts. The data set is closed and reopened so that it takes in
        // the changed rows and the language now in force.
        const auto shown = [&](DataSet *ds, const char *field) {
            ds->close();
            ds->open();
            DataSetModel model(ds);
            const QString grid = model.index(0, model.columnOfField(QString::fromLatin1(field))).data().toString();
            QWidget page;
            QTreeWidget *tree = InfoPanel::recordTree(&page, 200, Qt::white);
            // The pane is given one group with one field, so the first child of the first
            // top-level item is that field, and its column 1 holds the value.
            InfoPanel::fillRecord(tree, ds, {{QStringLiteral("Record"), {QString::fromLatin1(field)}}});
            return QStringList{grid, tree->topLevelItem(0)->child(0)->text(1)};
        };
        Idioma::start(Idioma::Language::Spanish);
        QCOMPARE(shown(walk.data.QryRegistroDoc, "sTipoDocReg"), QStringList({"Entrada", "Entrada"}));
        QCOMPARE(shown(walk.data.TblPrestamos, "sFuncion"), QStringList({"Documento", "Documento"}));
        // The search dialog's own texts, set as it opens over a list.
        TFormBuscarTexto search;
        // The dialog is never shown here: prepare alone must leave its title and first choice in
        // Spanish.
        search.prepare(*walk.data.QryRegistroDoc, Schema::pluralName(2), {}, {});
        QCOMPARE(search.windowTitle(), QStringLiteral("Buscando correspondencia"));
        QCOMPARE(search.cbCampoBusqueda->itemText(0), QStringLiteral("En todos los campos"));
        // And the age of the last backup the backup dialogs show.
        const QDateTime now = QDateTime::currentDateTime();
        // The same moment is passed as backup time and as present, so the age is zero days
        // whatever the clock says; three days earlier gives the counted form.
        QVERIFY(BackupProcedure::lastBackupText(now, now).endsWith(QStringLiteral("(hoy)")));
        QVERIFY(BackupProcedure::lastBackupText(now.addDays(-3), now).endsWith(QStringLiteral("(hace 3 días)")));
        Idioma::start(Idioma::Language::English);
        QCOMPARE(shown(walk.data.QryRegistroDoc, "sTipoDocReg"), QStringList({"Input", "Input"}));
        QCOMPARE(shown(walk.data.TblPrestamos, "sFuncion"), QStringList({"Document", "Document"}));
        Idioma::start(Idioma::Language::Spanish);
        Idioma::setActive(false);
    }

    // The record counter writes the number as the language does, and the noun in its number.
    void recordCounterInBothLanguages()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_dir.path().toUtf8());
        QVERIFY(Idioma::ensureTranslationFile(Idioma::translationFile()));
        // With the translation off, the counter is Spanish: a point between the thousands, and the
        // singular for 1 alone.
        QCOMPARE(tFormMdi::textoNumRegistros(12345), QStringLiteral("12.345 registros"));
        QCOMPARE(tFormMdi::textoNumRegistros(1), QStringLiteral("1 registro"));
        // The translation is switched on directly, without starting a language, after the file it
        // needs has been made sure of.
        Idioma::setActive(true);
        // Zero takes the plural in English, and 2004 is large enough to need the thousands comma.
        const struct { int count; const char *text; } cases[] = {{2004, "2,004 records"}, {1, "1 record"}, {0, "0 records"}};
        for (const auto &c : cases)
            QCOMPARE(tFormMdi::textoNumRegistros(c.count), QString::fromLatin1(c.text));
        Idioma::setActive(false);
    }
};

// Supplies the main function that runs the slots. The class is declared in a source file and uses
// Q_OBJECT, so its generated .moc file has to be included after the declaration.
QTEST_MAIN(TestIdioma)
#include "tst_idioma.moc"
