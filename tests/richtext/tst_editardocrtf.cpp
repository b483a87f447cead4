#include "support/TestSupport.h"
#include "base/Messages.h"
#include "editors/FormatDialogs.h"
#include "editors/SpellCheckDialog.h"
#include "editors/TFormEditarDocRtf.h"
#include "editors/TFormEditarDocRtfPages.h"
#include "richtext/Bookmarks.h"
#include "richtext/SpellChecker.h"
#include "ui/Utilidades.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextTable>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {

// Answers questions with a set answer and keeps what was asked and which button was the default.
class Answers : public Messages::Sink
{
public:
    QStringList asked;
    QList<bool> secondDefault;
    QList<bool> replies;
    bool preguntar(const QString &, const QString &text, bool second, Messages::Buttons, Messages::Kind) override
    {
        asked << text;
        secondDefault << second;
        return replies.isEmpty() ? !second : replies.takeFirst();
    }
    void avisar(const QString &, const QString &text, Messages::Kind) override { asked << text; }
};

QAction *menuAction(QWidget *window, const QString &text)
{
    for (QAction *a : window->findChild<QMenuBar *>()->actions())
        if (a->menu())
            for (QAction *b : a->menu()->actions())
                if (b->text() == text)
                    return b;
    return nullptr;
}

const QByteArray kThreePages = "{\\rtf1\\ansi One\\par\\page Two\\par\\page Three\\par}";

// The Spanish dictionary where it is installed: the checker's tests need one.
std::unique_ptr<SpellChecker> spanish(const QString &userDictionary)
{
    for (const QString &folder : SpellChecker::dictionaryFolders())
        if (QFile::exists(folder + QStringLiteral("/es_ES.dic"))) {
            auto checker = std::make_unique<SpellChecker>(folder, userDictionary);
            SpellChecker::Settings s;
            s.languages = {QStringLiteral("es_ES")};
            checker->setSettings(s);
            return checker;
        }
    return nullptr;
}

} // namespace

class TestEditarDocRtf : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    Answers m_answers;

private slots:
    void init()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_home.path().toUtf8());
        m_answers = Answers();
        Messages::install(&m_answers);
    }
    void cleanup() { Messages::install(nullptr); }

    // Viewing shows the text read-only and offers no saving; the text never changes.
    void viewIsReadOnly_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("view") << 0;
        QTest::newRow("deletion") << 3;
    }
    void viewIsReadOnly()
    {
        QFETCH(int, mode);
        TFormEditarDocRtf editor(mode, QStringLiteral("Documentos: Informe"), true);
        editor.load("{\\rtf1 Hola\\par}");
        editor.show();
        QVERIFY(editor.texto->isReadOnly());
        QVERIFY(!editor.AccSaveExit->isEnabled());
        QTest::keyClicks(editor.texto, QStringLiteral("xyz"));
        QVERIFY(!editor.isModified());
        QCOMPARE(editor.windowTitle(), QStringLiteral("View database document [Documentos: Informe]"));
    }

    // Typing marks the text modified; closing asks the DISCARD question and No keeps the editor open.
    void closeAsksBeforeDiscarding()
    {
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load("{\\rtf1 Hola\\par}");
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTest::keyClicks(editor.texto, QStringLiteral("abc"));
        QVERIFY(editor.isModified());
        QVERIFY(editor.AccSaveExit->isEnabled());
        QCOMPARE(editor.windowTitle(), QStringLiteral("Edit database document - (modified)"));
        m_answers.replies = {false};
        editor.close();
        QVERIFY(editor.isVisible());
        QCOMPARE(m_answers.asked.last(), QStringLiteral("The document has been modified.\r\rDo you want to DISCARD the changes and exit?"));
        QCOMPARE(m_answers.secondDefault.last(), true);
        QVERIFY(editor.rtf().contains("abcHola"));
    }

    // Auto-save writes the per-user recovery file; the next editor offers it with keeping as the default.
    void autoSaveAndRecovery()
    {
        QString path;
        {
            TFormEditarDocRtf editor(1, QString(), true);
            editor.load("{\\rtf1 Hola\\par}");
            QTextCursor(editor.texto->document()).insertText(QStringLiteral("Nuevo "));
            editor.autoSave();
            path = editor.recoveryPath();
            QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("DocRtf-")));
            QVERIFY(QFile::exists(path));
            QVERIFY(editor.windowTitle().endsWith(QLatin1String(" - (autosaved)")));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll().contains("Nuevo Hola"));
            QCOMPARE(QFile::permissions(path) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        }
        // A crash left the file: a later editor asks, and Enter (the default) would keep it.
        QVERIFY(QFile::exists(path));
        TFormEditarDocRtf next(1, QString(), true);
        m_answers.replies = {false};
        next.checkRecovery();
        QCOMPARE(m_answers.asked.value(0), QStringLiteral("There is a previous text document not saved.\r\rDo you want to save it to disk in order to edit it later?"));
        QCOMPARE(m_answers.secondDefault.value(0), false);
        QVERIFY(!QFile::exists(path));
    }

    // The recovery file is one per user, in the program's work folder.
    void recoveryFilePerUser()
    {
        qputenv("USER", "ana/../x");
        const QString a = TFormEditarDocRtf::recoveryFile(QStringLiteral("/w"));
        qputenv("USER", "luis");
        const QString b = TFormEditarDocRtf::recoveryFile(QStringLiteral("/w"));
        QVERIFY(a != b);
        QCOMPARE(b, QStringLiteral("/w/DocRtf-luis.tmp"));
        QVERIFY(a.startsWith(QLatin1String("/w/DocRtf-")) && !a.mid(3).contains(QLatin1Char('/')));
    }

    // Save and exit hands back the text with a header and a footer of its own.
    void saveAndExitKeepsParts()
    {
        TFormEditarDocRtf editor(2, QString(), true);
        editor.load({});
        editor.show();
        QTest::keyClicks(editor.texto, QStringLiteral("Cuerpo"));
        editor.partes->setCurrentIndex(1);
        QTest::keyClicks(editor.texto, QStringLiteral("Cabecera"));
        editor.partes->setCurrentIndex(0);
        editor.AccSaveExit->trigger();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        Rtf::Document back;
        Rtf::read(editor.rtf(), back);
        QCOMPARE(back.body()->toPlainText(), QStringLiteral("Cuerpo"));
        QCOMPARE(back.header()->toPlainText(), QStringLiteral("Cabecera"));
        // What was typed is shown in the font it is written in.
        QTextCursor typed(back.body());
        typed.setPosition(1);
        QCOMPARE(typed.charFormat().fontFamilies().toStringList().value(0), editor.texto->document()->defaultFont().family());
    }

    // The pages dialog refuses an empty list and reads unreadable copies as one.
    void selectedPagesDialog()
    {
        TFormEditarDocRtfPages dialog;
        QVERIFY(dialog.Todas->isChecked());
        QVERIFY(!dialog.Paginas->isEnabled());
        dialog.Seleccion->setChecked(true);
        QVERIFY(dialog.Paginas->isEnabled());
        QVERIFY(!dialog.Imprimir->isEnabled());
        dialog.Paginas->setText(QStringLiteral("2-3"));
        QVERIFY(dialog.Imprimir->isEnabled());
        dialog.Copias->setEditText(QStringLiteral("2"));
        dialog.Caras->setCurrentIndex(2);
        dialog.Espejo->setChecked(true);
        Rtf::PrintChoice c = dialog.choice();
        QCOMPARE(c.range, Rtf::PageRange::Selected);
        QCOMPARE(c.pages, QStringLiteral("2-3"));
        QCOMPARE(c.copies, 2);
        QCOMPARE(c.sides, Rtf::PageSides::Odd);
        QVERIFY(c.mirrorMargins);
        dialog.Copias->setEditText(QString());
        QCOMPARE(dialog.choice().copies, 1);
    }

    // Pages 2-3 twice, then a plain print sends every page once: the choice does not stick.
    void printChoiceOnlyOnce()
    {
        QTemporaryDir dir;
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load(kThreePages);
        Rtf::PrintChoice choice;
        choice.range = Rtf::PageRange::Selected;
        choice.pages = QStringLiteral("2-3");
        choice.copies = 2;
        for (const auto &[c, sent] : {std::pair{choice, 4}, {Rtf::PrintChoice(), 3}}) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            const QString out = dir.filePath(QStringLiteral("p%1.pdf").arg(sent));
            printer.setOutputFileName(out);
            QCOMPARE(editor.printOn(&printer, c), sent);
            if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
                QCOMPARE(pdfPages(out), sent);
        }
    }

    // The PDF command writes every page and says how long it took; the cursor finds its page.
    void createPdf()
    {
        QTemporaryDir dir;
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load(kThreePages);
        QTextCursor c(editor.texto->document());
        c.movePosition(QTextCursor::End);
        editor.texto->setTextCursor(c);
        QCOMPARE(editor.currentPage(), 3);
        const QString out = dir.filePath(QStringLiteral("doc.pdf"));
        QVERIFY(editor.createPdf(out));
        QVERIFY(QFileInfo(out).size() > 0);
        QVERIFY(editor.findChild<QLabel *>()->text().startsWith(QLatin1String("Created PDF file in ")));
        if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QCOMPARE(pdfPages(out), 3);
        // A folder where the file should be is reported, not written over.
        QDir(dir.path()).mkdir(QStringLiteral("taken.pdf"));
        QVERIFY(!editor.createPdf(dir.filePath(QStringLiteral("taken.pdf"))));
        QVERIFY(m_answers.asked.last().startsWith(QLatin1String("Cannot create the PDF file")));
    }

    // A page number typed into the footer is a field: every page prints its own, and it survives saving.
    void pageNumberInFooter()
    {
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load(kThreePages);
        editor.show();
        editor.partes->setCurrentIndex(2);
        QTest::keyClicks(editor.texto, QStringLiteral("Page "));
        menuAction(&editor, QStringLiteral("Insert page number"))->trigger();
        QTest::keyClicks(editor.texto, QStringLiteral(" of "));
        menuAction(&editor, QStringLiteral("Insert number of pages"))->trigger();
        Rtf::Document back;
        Rtf::read(editor.rtf(), back);
        QCOMPARE(Rtf::partForPage(back, true, 2, 3)->toPlainText(), QStringLiteral("Page 2 of 3"));
        QCOMPARE(Rtf::partForPage(back, true, 3, 3)->toPlainText(), QStringLiteral("Page 3 of 3"));
    }

    // A misspelt Spanish word is underlined as one types, found by the check and replaced by its
    // suggestion; a word added to the user's dictionary passes from then on.
    void spelling()
    {
        QTemporaryDir dir;
        const QString userFile = dir.filePath(QStringLiteral("user.dic"));
        auto checker = spanish(userFile);
        if (!checker)
            QSKIP("The Spanish Hunspell dictionary (hunspell-es) is not installed");
        QVERIFY(checker->available());
        QVERIFY(checker->isCorrect(QStringLiteral("jardín")));
        QVERIFY(!checker->isCorrect(QStringLiteral("jardin")));
        QVERIFY(checker->isCorrect(QStringLiteral("IVA")));

        QTextDocument doc;
        doc.setPlainText(QStringLiteral("Tengo un jardin bonito con Vekdoc."));
        SpellHighlighter highlighter(checker.get(), &doc);
        highlighter.rehighlight();
        const QList<QTextLayout::FormatRange> marks = doc.firstBlock().layout()->formats();
        QCOMPARE(marks.size(), 2);
        QCOMPARE(marks[0].start, 9);
        QCOMPARE(marks[0].length, 6);
        QCOMPARE(marks[0].format.underlineStyle(), QTextCharFormat::SpellCheckUnderline);

        SpellCheckDialog dialog(checker.get(), &doc, {});
        QVERIFY(dialog.findNext());
        QCOMPARE(dialog.word(), QStringLiteral("jardin"));
        QCOMPARE(dialog.Cambiar->text(), QStringLiteral("jardín"));
        dialog.change(dialog.Cambiar->text());
        QCOMPARE(doc.toPlainText(), QStringLiteral("Tengo un jardín bonito con Vekdoc."));
        QCOMPARE(dialog.word(), QStringLiteral("Vekdoc"));
        dialog.addWord();
        QVERIFY(!dialog.findNext());
        QVERIFY(checker->isCorrect(QStringLiteral("Vekdoc")));
        const auto again = spanish(userFile);
        QVERIFY(again->isCorrect(QStringLiteral("Vekdoc")));
    }

    // Underlining misspelt words as one types never counts as a change of the text.
    void underlineIsNoChange()
    {
        if (!SpellChecker::shared()->available())
            QSKIP("No Hunspell dictionary is installed");
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load("{\\rtf1 Tengo un jardin\\par}");
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QCoreApplication::processEvents();
        QVERIFY(!editor.isModified());
        QVERIFY(editor.AccSpellCheck->isEnabled());
    }

    // Enter at the end of a page's first paragraph starts a paragraph on the same page.
    void enterAfterPageBreak()
    {
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load("{\\rtf1\\ansi One\\par\\page Two\\par}");
        editor.show();
        QTextCursor c(editor.texto->document());
        c.movePosition(QTextCursor::End);
        if (c.block().text().isEmpty())
            c.movePosition(QTextCursor::PreviousCharacter);
        editor.texto->setTextCursor(c);
        QTest::keyClick(editor.texto, Qt::Key_Return);
        QTest::keyClicks(editor.texto, QStringLiteral("Three"));
        QImage image(10, 10, QImage::Format_RGB32);
        QCOMPARE(Rtf::Pages(editor.document(), &image).count(), 2);
        QCOMPARE(editor.texto->textCursor().block().text(), QStringLiteral("Three"));
    }

    // Tab moves on to the next cell of a table and adds a row after the last cell.
    void tabMovesBetweenCells()
    {
        TFormEditarDocRtf editor(1, QString(), false);
        editor.show();
        menuAction(&editor, QStringLiteral("Table"))->trigger();
        QTest::keyClicks(editor.texto, QStringLiteral("A1"));
        QTest::keyClick(editor.texto, Qt::Key_Tab);
        QTest::keyClicks(editor.texto, QStringLiteral("B1"));
        QTextTable *table = editor.texto->textCursor().currentTable();
        QVERIFY(table);
        QCOMPARE(table->cellAt(0, 1).firstCursorPosition().block().text(), QStringLiteral("B1"));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(editor.texto, Qt::Key_Tab);
        QCOMPARE(table->rows(), 3);
        QCOMPARE(table->cellAt(editor.texto->textCursor()).row(), 2);
        QTest::keyClick(editor.texto, Qt::Key_Backtab);
        QCOMPARE(table->cellAt(editor.texto->textCursor()).column(), 1);
        QCOMPARE(table->cellAt(editor.texto->textCursor()).row(), 1);
    }

    // A bookmark named on a word is kept through saving and found again; one lying over another
    // keeps both.
    void bookmarks()
    {
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("Uno dos tres cuatro"));
        QTextCursor c(&doc);
        c.setPosition(5);
        QVERIFY(Rtf::addBookmark(c, QStringLiteral("Book1")));
        c.setPosition(4);
        c.setPosition(12, QTextCursor::KeepAnchor);
        QVERIFY(Rtf::addBookmark(c, QStringLiteral("Largo")));
        QVERIFY(!Rtf::addBookmark(QTextCursor(&doc), QString()));

        Rtf::Document rtf;
        QTextCursor(rtf.body()).insertFragment(QTextDocumentFragment(&doc));
        Rtf::Document back;
        Rtf::read(Rtf::write(rtf), back);
        QCOMPARE(Rtf::bookmarks(back.body()), (QStringList{QStringLiteral("Book1"), QStringLiteral("Largo")}));
        QCOMPARE(Rtf::findBookmark(back.body(), QStringLiteral("Book1")).selectedText(), QStringLiteral("dos"));
        QCOMPARE(Rtf::findBookmark(back.body(), QStringLiteral("Largo")).selectedText(), QStringLiteral("dos tres"));
        QVERIFY(Rtf::findBookmark(back.body(), QStringLiteral("Otro")).isNull());
    }

    // Ctrl+click on a link to a bookmark goes there; a link to an address is handed to the desktop.
    void followLinks()
    {
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load("{\\rtf1\\ansi Ir al final y a la web.\\par\\page {\\*\\bkmkstart Fin}Fin{\\*\\bkmkend Fin}\\par}");
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTextCursor c(editor.texto->document());
        c.setPosition(0);
        c.setPosition(2, QTextCursor::KeepAnchor);
        editor.setLink(c, QStringLiteral("Fin"));
        c.setPosition(19);
        c.setPosition(22, QTextCursor::KeepAnchor);
        QCOMPARE(c.selectedText(), QStringLiteral("web"));
        editor.setLink(c, QStringLiteral("https://example.org"));
        QUrl opened;
        const auto keep = Utilidades::opener;
        Utilidades::opener = [&](const QUrl &url) { opened = url; return true; };

        QTextCursor at(editor.texto->document());
        at.setPosition(1);
        const QPoint link = editor.texto->cursorRect(at).center();
        QTest::mouseClick(editor.texto->viewport(), Qt::LeftButton, {}, link);
        QVERIFY(editor.texto->textCursor().selectedText().isEmpty());
        QTest::mouseClick(editor.texto->viewport(), Qt::LeftButton, Qt::ControlModifier, link);
        QCOMPARE(editor.texto->textCursor().selectedText(), QStringLiteral("Fin"));
        editor.followLink(QStringLiteral("https://example.org"));
        Utilidades::opener = keep;
        QCOMPARE(opened, QUrl(QStringLiteral("https://example.org")));
        // The link to the bookmark is written as one.
        Rtf::Document back;
        Rtf::read(editor.rtf(), back);
        QTextCursor first(back.body());
        first.setPosition(1);
        QCOMPARE(first.charFormat().anchorHref(), QStringLiteral("#Fin"));
    }

    // Find wraps round to the start; replacing every match is one step to undo, and a replacement
    // holding the searched text is not replaced again.
    void findAndReplace()
    {
        QTextEdit edit;
        edit.setPlainText(QStringLiteral("casa, Casa y casas"));
        FindReplaceDialog dialog(&edit);
        dialog.Buscar->setText(QStringLiteral("casa"));
        dialog.Palabras->setChecked(true);
        QTextCursor c(edit.document());
        c.movePosition(QTextCursor::End);
        edit.setTextCursor(c);
        QVERIFY(dialog.findNext());
        QCOMPARE(edit.textCursor().selectionStart(), 0);
        dialog.Reemplazar->setText(QStringLiteral("casa grande"));
        QCOMPARE(dialog.replaceAll(), 2);
        QCOMPARE(edit.toPlainText(), QStringLiteral("casa grande, casa grande y casas"));
        edit.undo();
        QCOMPARE(edit.toPlainText(), QStringLiteral("casa, Casa y casas"));
        dialog.Buscar->setText(QStringLiteral("nada"));
        QVERIFY(!dialog.findNext());
    }

    // The paragraph dialog shows a paragraph's settings and gives them back in the same units.
    void paragraphSettings()
    {
        QTextBlockFormat f;
        f.setAlignment(Qt::AlignJustify);
        f.setLeftMargin(96.0 / 2.54 * 2);
        f.setTopMargin(96.0 / 72 * 6);
        f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        ParagraphDialog dialog(f);
        QCOMPARE(dialog.Alineacion->currentIndex(), 3);
        QCOMPARE(dialog.Izquierda->value(), 2.0);
        QCOMPARE(dialog.Antes->value(), 6.0);
        QCOMPARE(dialog.Interlineado->currentIndex(), 1);
        QVERIFY(dialog.SaltoAntes->isChecked());
        const QTextBlockFormat back = dialog.format();
        QCOMPARE(back.alignment(), Qt::AlignJustify);
        QVERIFY(qAbs(back.leftMargin() - f.leftMargin()) < 0.01);
        QCOMPARE(back.lineHeight(), 150.0);
        QCOMPARE(back.pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);
    }
};

QTEST_MAIN(TestEditarDocRtf)
#include "tst_editardocrtf.moc"
