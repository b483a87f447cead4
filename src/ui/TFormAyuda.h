#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

// The user manual: HTML pages in the program's resources, one set per language ("en", "es"), a
// contents file per language and one table from the windows' help numbers to pages.
namespace Ayuda {

struct Entry
{
    QString page;       // "documents.html", with "#anchor" where the topic is a part of a page
    QString title;
    int level = 0;      // 0 = chapter, 1 = topic under it
    QStringList keywords;
};

// The language of the manual: English while the program speaks English, else Spanish.
QString language();
QList<Entry> contents(const QString &lang = language());
// The page of a help number; the contents page for a number without a page of its own.
QString pageOfContext(int context);
QList<int> contexts();                                   // every number with a page
QString pageHtml(const QString &page, const QString &lang = language());
// Pages whose text holds every word (case and accents aside), the most hits first.
QStringList search(const QString &words, const QString &lang = language());

// The help number of a widget: the first one set ("helpContext" property) on it or its parents.
int contextOf(const QWidget *widget);

// Opens the help window on the topic of a help number, or of a page.
void mostrar(int context);
void mostrarPagina(const QString &page);
// F1 anywhere, modal dialogs included, opens the topic of the focused window.
void installF1();

// Where the topic goes; tests put their own in its place.
extern std::function<void(const QString &page)> shower;

} // namespace Ayuda

// The help window: contents, index and search beside the page.
class TFormAyuda : public QWidget
{
    Q_OBJECT

public:
    explicit TFormAyuda(QWidget *parent = nullptr);

    static TFormAyuda *instance(bool create = true);
    void showPage(const QString &page);
    QString currentPage() const { return m_page; }

    QTabWidget *tabs;
    QTreeWidget *treeContents;
    QLineEdit *edIndice;
    QListWidget *lstIndice;
    QLineEdit *edBuscar;
    QListWidget *lstResultados;
    QTextBrowser *browser;

private:
    void fillIndex(const QString &filter);
    void runSearch();

    QString m_lang;
    QString m_page;
    QHash<QString, QString> m_titles;
};
