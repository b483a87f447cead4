/*
 * Serves the manual from the program's resources and shows it in one shared window. Tab-separated
 * files give the contents and the table of help numbers; the functions parse them, and the
 * window's tree, index and search lists are built from the same entries. An F1 press is caught by
 * an application-wide filter, turned into a number by climbing the widget's parents, then into a
 * page, and handed to shower, which by default opens the window. A list row carries its page in
 * Qt::UserRole, and showPage loads it. The window is rebuilt when the language changes.
 */
#include "ui/TFormAyuda.h"

#include "ui/Idioma.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace Ayuda {

namespace {

// A resource that cannot be opened reads as an empty string, so the callers see an empty table or
// page instead of an error.
QString readResource(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QHash<int, QString> contextTable()
{
    // Parsed on the first call and kept for the life of the process. A line whose first column is
    // not a number is skipped, and a repeated number keeps its last page. Trimming drops a
    // carriage return and a trailing tab too, so a number with an empty page is left with one
    // column and is skipped.
    static const QHash<int, QString> table = [] {
        QHash<int, QString> t;
        for (const QString &line : readResource(QStringLiteral(":/help/contexts.tsv")).split(QLatin1Char('\n'))) {
            const QStringList cols = line.trimmed().split(QLatin1Char('\t'));
            bool ok = false;
            const int number = cols.value(0).toInt(&ok);
            if (ok && cols.size() >= 2)
                t.insert(number, cols.at(1));
        }
        return t;
    }();
    return table;
}

// Case and accents aside, as a reader types a word.
QString folded(const QString &text)
{
    // Form D splits "í" into "i" and a combining accent, which the loop then drops: "Índice"
    // becomes "indice". The tilde of "ñ" goes the same way, so "año" and "ano" are the same word
    // here. Text and search words must both pass through this function to match.
    const QString decomposed = text.toLower().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out;
}

// "documents.html#print" gives "documents.html"; a page without an anchor comes back unchanged.
QString pageFile(const QString &page)
{
    return page.section(QLatin1Char('#'), 0, 0);
}

} // namespace

std::function<void(const QString &page)> shower = [](const QString &page) {
    TFormAyuda *window = TFormAyuda::instance();
    window->showPage(page);
    window->show();
    window->raise();
    window->activateWindow();
};

QString language()
{
    return Idioma::active() ? QStringLiteral("en") : QStringLiteral("es");
}

// Reads the contents file again on each call. "1", "documents.html#print", "Printing" and
// "paper;printer", parted by tabs, make a level 1 entry with two keywords. The keyword column may
// be absent; blank lines, lines starting with "#" and lines with fewer than three columns are
// skipped.
QList<Entry> contents(const QString &lang)
{
    QList<Entry> out;
    for (const QString &line : readResource(QStringLiteral(":/help/%1/toc.tsv").arg(lang)).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cols = line.split(QLatin1Char('\t'));
        if (cols.size() < 3)
            continue;
        Entry e;
        e.level = cols.at(0).toInt();
        e.page = cols.at(1).trimmed();
        e.title = cols.at(2).trimmed();
        for (const QString &k : cols.value(3).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            e.keywords << k.trimmed();
        out << e;
    }
    return out;
}

QString pageOfContext(int context)
{
    return contextTable().value(context, QStringLiteral("index.html"));
}

QList<int> contexts()
{
    // A hash gives its keys in no fixed order, hence the sort.
    QList<int> out = contextTable().keys();
    std::sort(out.begin(), out.end());
    return out;
}

QString pageHtml(const QString &page, const QString &lang)
{
    return readResource(QStringLiteral(":/help/%1/%2").arg(lang, pageFile(page)));
}

QStringList search(const QString &words, const QString &lang)
{
    // Without a word there is nothing to require, and the test below would accept each page with
    // zero hits.
    const QStringList wanted = folded(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (wanted.isEmpty())
        return {};
    QList<QPair<int, QString>> hits;
    QStringList seen;
    for (const Entry &e : contents(lang)) {
        const QString file = pageFile(e.page);
        // Several topics can be anchors in one file, so the file is searched once, at its first
        // entry. Only pages named in the contents are reached.
        if (seen.contains(file))
            continue;
        seen << file;
        QTextDocument doc;
        // The words are looked for in the rendered text, so tag and attribute names in the HTML do
        // not count as hits.
        doc.setHtml(pageHtml(file, lang));
        const QString text = folded(doc.toPlainText());
        int count = 0;
        bool all = true;
        for (const QString &w : wanted) {
            // Counts substrings, so "doc" also hits "documento". For "copia datos", a page with 3
            // and 2 hits scores 5, while one with 9 and 0 is dropped because a word is missing.
            const int n = int(text.count(w));
            all = all && n > 0;
            count += n;
        }
        if (all)
            hits << qMakePair(count, file);
    }
    // Stable, so pages with equal counts stay in the order of the contents.
    std::stable_sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList out;
    for (const auto &h : hits)
        out << h.second;
    return out;
}

// An unset property reads as 0 and the climb goes on. It also passes from a dialog to its parent
// window, so a dialog without a number takes that of its owner. The result is 0 when no number is
// found.
int contextOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const int context = w->property("helpContext").toInt();
        if (context > 0)
            return context;
    }
    return 0;
}

void mostrarPagina(const QString &page)
{
    if (shower)
        shower(page);
}

void mostrar(int context)
{
    mostrarPagina(pageOfContext(context));
}

namespace {

// Sees the events of the whole application before their receivers do. Returning true consumes the
// key; returning false lets it go on as usual.
class F1Filter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The type test comes first because the casts are valid only for key events. Qt offers a
        // key press to the native window object before the widget, and isWidgetType() passes over
        // that first delivery, so one press opens the help once.
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1
            || static_cast<QKeyEvent *>(event)->modifiers() != Qt::NoModifier || !watched->isWidgetType())
            return false;
        // The topic follows the focused widget, or the active window when nothing has the focus.
        // Inside the help window itself F1 is left alone.
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (!focus || qobject_cast<TFormAyuda *>(focus->window()))
            return false;
        const int context = contextOf(focus);
        mostrar(context > 0 ? context : 10);
        return true;
    }
};

} // namespace

void installF1()
{
    // Calling this again does nothing while the filter lives. The application owns the filter, and
    // the QPointer turns null when it dies with it, so a later application object can get its own.
    static QPointer<F1Filter> filter;
    if (!filter && qApp)
        qApp->installEventFilter(filter = new F1Filter(qApp));
}

} // namespace Ayuda

namespace {
// Becomes null by itself when the window is deleted, whether by closing or together with its
// parent.
QPointer<TFormAyuda> theWindow;
}

// With create false the result may be null, but a window with the wrong owner or language is still
// discarded.
TFormAyuda *TFormAyuda::instance(bool create)
{
    // Over a modal dialog the window must belong to it, or the dialog would block it.
    QWidget *modal = QApplication::activeModalWidget();
    if (theWindow && ((modal && theWindow->parentWidget() != modal && !qobject_cast<TFormAyuda *>(modal))
                      || theWindow->m_lang != Ayuda::language())) {
        theWindow->close();
        theWindow->deleteLater();
        // Deletion is deferred, so the pointer must be cleared here or the old window would be
        // returned instead of a new one.
        theWindow = nullptr;
    }
    if (!theWindow && create)
        theWindow = new TFormAyuda(modal);
    return theWindow;
}

TFormAyuda::TFormAyuda(QWidget *parent) : QWidget(parent, Qt::Window), m_lang(Ayuda::language())
{
    setObjectName(QStringLiteral("TFormAyuda"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Idioma::text(QStringLiteral("AyudaTitulo"), QStringLiteral("Ayuda de DocumentosVek")));
    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("browser"));
    browser->setOpenExternalLinks(true);
    // Lets relative links and images in a page resolve within the folder of the window's language.
    browser->setSearchPaths({QStringLiteral(":/help/") + m_lang});

    tabs = new QTabWidget(this);
    treeContents = new QTreeWidget(tabs);
    treeContents->setHeaderHidden(true);
    QTreeWidgetItem *chapter = nullptr;
    for (const Ayuda::Entry &e : Ayuda::contents(m_lang)) {
        // A topic hangs under the last chapter read; one that comes before any chapter is placed
        // at the top level.
        auto *item = e.level > 0 && chapter ? new QTreeWidgetItem(chapter) : new QTreeWidgetItem(treeContents);
        if (e.level == 0)
            chapter = item;
        item->setText(0, e.title);
        item->setData(0, Qt::UserRole, e.page);
        m_titles.insert(e.page, e.title);
    }
    treeContents->expandAll();
    connect(treeContents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { showPage(item->data(0, Qt::UserRole).toString()); });
    connect(treeContents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { showPage(item->data(0, Qt::UserRole).toString()); });
    tabs->addTab(treeContents, Idioma::text(QStringLiteral("AyudaContenido"), QStringLiteral("Contenido")));

    auto *indexPage = new QWidget(tabs);
    edIndice = new QLineEdit(indexPage);
    edIndice->setPlaceholderText(Idioma::text(QStringLiteral("AyudaIndiceBuscar"), QStringLiteral("Escriba la palabra que busca")));
    lstIndice = new QListWidget(indexPage);
    auto *indexLayout = new QVBoxLayout(indexPage);
    indexLayout->setContentsMargins(4, 4, 4, 4);
    indexLayout->addWidget(edIndice);
    indexLayout->addWidget(lstIndice, 1);
    connect(edIndice, &QLineEdit::textChanged, this, &TFormAyuda::fillIndex);
    // Enter opens the first row of the filtered list.
    connect(edIndice, &QLineEdit::returnPressed, this, [this] {
        if (lstIndice->count() > 0)
            showPage(lstIndice->item(0)->data(Qt::UserRole).toString());
    });
    connect(lstIndice, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { showPage(item->data(Qt::UserRole).toString()); });
    connect(lstIndice, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { showPage(item->data(Qt::UserRole).toString()); });
    tabs->addTab(indexPage, Idioma::text(QStringLiteral("AyudaIndice"), QStringLiteral("Índice")));

    auto *searchPage = new QWidget(tabs);
    edBuscar = new QLineEdit(searchPage);
    edBuscar->setPlaceholderText(Idioma::text(QStringLiteral("AyudaBuscarPalabras"), QStringLiteral("Palabras que deben aparecer")));
    auto *btnBuscar = new QPushButton(Idioma::text(QStringLiteral("AyudaBuscarBoton"), QStringLiteral("&Buscar")), searchPage);
    lstResultados = new QListWidget(searchPage);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(edBuscar, 1);
    searchRow->addWidget(btnBuscar);
    auto *searchLayout = new QVBoxLayout(searchPage);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    searchLayout->addLayout(searchRow);
    searchLayout->addWidget(lstResultados, 1);
    connect(btnBuscar, &QPushButton::clicked, this, &TFormAyuda::runSearch);
    connect(edBuscar, &QLineEdit::returnPressed, this, &TFormAyuda::runSearch);
    connect(lstResultados, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { showPage(item->data(Qt::UserRole).toString()); });
    connect(lstResultados, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { showPage(item->data(Qt::UserRole).toString()); });
    tabs->addTab(searchPage, Idioma::text(QStringLiteral("AyudaBuscar"), QStringLiteral("Buscar")));

    auto *bar = new QToolBar(this);
    bar->addAction(Icons::standard(QStyle::SP_ArrowBack), Idioma::text(QStringLiteral("AyudaAtras"), QStringLiteral("Atrás")), browser,
                   &QTextBrowser::backward);
    bar->addAction(Icons::standard(QStyle::SP_ArrowForward), Idioma::text(QStringLiteral("AyudaAdelante"), QStringLiteral("Adelante")),
                   browser, &QTextBrowser::forward);
    bar->addAction(Icons::standard(QStyle::SP_DirHomeIcon), Idioma::text(QStringLiteral("AyudaInicio"), QStringLiteral("Inicio")), this,
                   [this] { showPage(QStringLiteral("index.html")); });

    auto *splitter = new QSplitter(this);
    splitter->addWidget(tabs);
    splitter->addWidget(browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 640});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(splitter, 1);

    // textChanged fires only on a change, so the full index has to be filled once by hand.
    fillIndex(QString());
    // A window that fits the screen, beside the program rather than over all of it.
    const QSize wanted(900, 640);
    const QRect screen = (parent && parent->screen() ? parent->screen() : QApplication::primaryScreen())->availableGeometry();
    // Each side is capped apart: an available area of 800 x 600 gives 720 x 540, while a large
    // screen gives the full 900 x 640.
    resize(wanted.boundedTo(screen.size() * 0.9));
    // Keeps m_page right when the reader follows a link or goes back or forward, which does not
    // pass through showPage.
    connect(browser, &QTextBrowser::sourceChanged, this, [this](const QUrl &url) { m_page = url.fileName() + (url.hasFragment() ? QLatin1Char('#') + url.fragment() : QString()); });
}

// An empty page means index.html. "documents.html#print" is split at the first "#": the file makes
// the path and the rest the fragment, to which the browser scrolls.
void TFormAyuda::showPage(const QString &page)
{
    m_page = page.isEmpty() ? QStringLiteral("index.html") : page;
    const QString file = m_page.section(QLatin1Char('#'), 0, 0);
    QUrl url(QStringLiteral("qrc:/help/%1/%2").arg(m_lang, file));
    if (m_page.contains(QLatin1Char('#')))
        url.setFragment(m_page.section(QLatin1Char('#'), 1));
    browser->setSource(url);
}

// Lists an entry's title and each of its keywords as separate rows leading to the same page. The
// filter matches anywhere in the row, accents aside: "indi" finds "Índice".
void TFormAyuda::fillIndex(const QString &filter)
{
    lstIndice->clear();
    QList<QPair<QString, QString>> words;
    for (const Ayuda::Entry &e : Ayuda::contents(m_lang)) {
        words << qMakePair(e.title, e.page);
        for (const QString &k : e.keywords)
            words << qMakePair(k, e.page);
    }
    std::sort(words.begin(), words.end(), [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    const QString wanted = Ayuda::folded(filter.trimmed());
    for (const auto &w : words)
        if (wanted.isEmpty() || Ayuda::folded(w.first).contains(wanted)) {
            auto *item = new QListWidgetItem(w.first, lstIndice);
            item->setData(Qt::UserRole, w.second);
        }
}

void TFormAyuda::runSearch()
{
    lstResultados->clear();
    for (const QString &page : Ayuda::search(edBuscar->text(), m_lang)) {
        // Titles are keyed by the full page, anchor included, while search returns bare files. A
        // file listed only through anchors therefore shows its file name.
        QString title = m_titles.value(page);
        if (title.isEmpty())
            title = page;
        auto *item = new QListWidgetItem(title, lstResultados);
        item->setData(Qt::UserRole, page);
    }
    // This row carries no page, so choosing it leads to index.html through showPage.
    if (lstResultados->count() == 0)
        new QListWidgetItem(Idioma::text(QStringLiteral("AyudaSinResultados"), QStringLiteral("Ninguna página contiene esas palabras")),
                            lstResultados);
}
