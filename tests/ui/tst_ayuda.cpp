/*
 * Checks the help system against the pages built into the program: the Spanish and English sets
 * must match, and contents, help numbers and links must lead to pages and anchors that exist. The
 * tests go through the lookup functions first, then through the F1 key and the help window itself.
 * A page is named by its file, optionally followed by # and an anchor, and that one form is used
 * throughout.
 */
#include "support/TestSupport.h"
#include "ui/Idioma.h"
#include "ui/TFormAyuda.h"

#include <QDialog>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

// The manual: every help number has a page in both languages, the pages and their links hold together,
// and F1 opens the topic of the window that has the focus.
class TestAyuda : public QObject
{
    Q_OBJECT

    static QStringList pagesOf(const QString &lang)
    {
        // The pages are Qt resources, one folder per language. The names are sorted because a
        // directory iterator promises no order and the two lists are compared item by item.
        QStringList out;
        QDirIterator it(QStringLiteral(":/help/") + lang);
        while (it.hasNext())
            if (const QString name = QFileInfo(it.next()).fileName(); name.endsWith(QLatin1String(".html")))
                out << name;
        out.sort();
        return out;
    }

    static bool hasTopic(const QString &page, const QString &lang)
    {
        const QString html = Ayuda::pageHtml(page, lang);
        // For maintenance.html#samples the anchor is samples, and the page must hold id="samples"
        // written just so, with double quotes. Without a # the anchor is empty and it is enough
        // that the page has text.
        const QString anchor = page.section(QLatin1Char('#'), 1);
        return !html.isEmpty() && (anchor.isEmpty() || html.contains(QStringLiteral("id=\"%1\"").arg(anchor)));
    }

private slots:
    void everyPageInBothLanguages()
    {
        const QStringList english = pagesOf("en");
        QVERIFY(english.size() >= 20);
        // Compares names only, so a page added in one language must be added in the other under
        // the same file name.
        QCOMPARE(pagesOf("es"), english);
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("es")})
            for (const QString &page : english) {
                const QString html = Ayuda::pageHtml(page, lang);
                QVERIFY2(html.contains("<h1>"), qPrintable(lang + "/" + page));
                // Every link leads to a page (and a part of it) that exists.
                QRegularExpressionMatchIterator links = QRegularExpression(QStringLiteral("href=\"([^\"]+)\"")).globalMatch(html);
                while (links.hasNext()) {
                    const QString target = links.next().captured(1);
                    // Web links are left out; the test does not need a network.
                    if (!target.startsWith("http"))
                        QVERIFY2(hasTopic(target, lang), qPrintable(lang + "/" + page + " -> " + target));
                }
            }
    }

    void everyHelpNumberHasItsTopic()
    {
        const QList<int> numbers = Ayuda::contexts();
        // The numbers the windows of both programs carry.
        for (int n : {10, 180, 210, 215, 2470, 32010, 32020, 33010, 33020, 37010, 37020, 4105, 4110, 4112, 4113, 4114, 4120, 4150,
                      41102, 4210, 420, 430, 450, 470, 47011, 47030, 510, 515, 530, 532, 534, 536, 15010, 15050, 15110, 4100, 4200,
                      4300, 4310})
            QVERIFY2(numbers.contains(n), qPrintable(QString::number(n)));
        for (int n : numbers)
            for (const QString &lang : {QStringLiteral("en"), QStringLiteral("es")})
                QVERIFY2(hasTopic(Ayuda::pageOfContext(n), lang), qPrintable(QString::number(n) + " " + lang));
        QCOMPARE(Ayuda::pageOfContext(536), QStringLiteral("maintenance.html#samples"));
        QCOMPARE(Ayuda::pageOfContext(99999), QStringLiteral("index.html"));
    }

    void contentsListEveryPage()
    {
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("es")}) {
            QStringList listed;
            for (const Ayuda::Entry &e : Ayuda::contents(lang)) {
                QVERIFY2(hasTopic(e.page, lang), qPrintable(e.page));
                QVERIFY(!e.title.isEmpty());
                // Anchors are cut off, so an entry for maintenance.html#samples also counts as
                // listing maintenance.html.
                listed << e.page.section(QLatin1Char('#'), 0, 0);
            }
            for (const QString &page : pagesOf(lang))
                QVERIFY2(listed.contains(page), qPrintable(page));
        }
    }

    void searchIgnoresCaseAndAccents()
    {
        // The Spanish page is found by capitals without the accent.
        QStringList found = Ayuda::search("UBICACION", "es");
        QVERIFY(found.contains("catalogues.html"));
        found = Ayuda::search("sample records", "en");
        QVERIFY(found.contains("maintenance.html"));
        QVERIFY(!found.contains("calculator.html"));
        QVERIFY(Ayuda::search("xyzzy", "en").isEmpty());
        // A blank search finds nothing instead of matching each page.
        QVERIFY(Ayuda::search("  ", "en").isEmpty());
    }

    void f1OpensTheTopicOfTheFocusedWindow()
    {
        QStringList shown;
        // The function that shows a page is shared by the whole program. It is replaced by one
        // that notes the page, and put back at the end because the replacement refers to a local
        // list.
        const auto saved = Ayuda::shower;
        Ayuda::shower = [&](const QString &page) { shown << page; };
        Ayuda::installF1();
        QDialog editor;
        // The number is set on the dialog while the key goes to the line edit inside it, so the
        // lookup has to climb from the focused widget to its parents.
        editor.setProperty("helpContext", 32020);
        auto *box = new QLineEdit(&editor);
        (new QVBoxLayout(&editor))->addWidget(box);
        editor.setModal(true);
        editor.show();
        // Focus only takes hold in an active window, so the test waits before setting it.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_F1);
        QCOMPARE(shown, QStringList{"document-editor.html"});
        QCOMPARE(Ayuda::contextOf(box), 32020);
        // A window without a number of its own opens the contents.
        editor.setProperty("helpContext", QVariant());
        QTest::keyClick(box, Qt::Key_F1);
        QCOMPARE(shown.last(), QStringLiteral("index.html"));
        Ayuda::shower = saved;
    }

    void theWindowHasContentsIndexAndSearch()
    {
        TFormAyuda window;
        QCOMPARE(window.tabs->count(), 3);
        QVERIFY(window.treeContents->topLevelItemCount() >= 6);
        window.showPage("maintenance.html#samples");
        // fileName() leaves out the part after the #, so this checks the page and not the anchor.
        QCOMPARE(window.browser->source().fileName(), QStringLiteral("maintenance.html"));
        QVERIFY(window.browser->toPlainText().contains(Idioma::active() ? "sample" : "prueba"));
        // The texts follow the language in use: active() being true goes with the English words.
        window.edIndice->setText(Idioma::active() ? "locat" : "ubicac");
        QVERIFY(window.lstIndice->count() > 0);
        window.lstIndice->setCurrentRow(0);
        // Selecting a row from code does not emit itemClicked, so the signal is sent by hand.
        emit window.lstIndice->itemClicked(window.lstIndice->item(0));
        QCOMPARE(window.browser->source().fileName(), QStringLiteral("catalogues.html"));
        window.edBuscar->setText(Idioma::active() ? "backup" : "copia");
        // Calls the signal by name, as if Enter had been pressed in the search box.
        QMetaObject::invokeMethod(window.edBuscar, "returnPressed");
        QVERIFY(window.lstResultados->count() > 0);
        QVERIFY(window.lstResultados->item(0)->data(Qt::UserRole).toString().endsWith(".html"));
    }
};

QTEST_MAIN(TestAyuda)
#include "tst_ayuda.moc"
