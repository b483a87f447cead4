/*
 * Drives the RTF editor window, its dialogs and the rich-text helpers through Qt Test, mostly the
 * way a user would, by key clicks and triggered menu actions. A typical test builds an editor,
 * loads RTF bytes, acts on it, then takes the result of rtf() and reads it back into a fresh
 * document or a second editor, so that what is checked has survived saving. Questions and notices
 * go to a scripted sink instead of the screen, and modal dialogs are filled in by replacing the
 * static runModal hook. That hook, the options record, the measuring units, the link opener and
 * the language are shared by the whole process, so a test that changes them puts them back before
 * it ends.
 */
#include "support/TestSupport.h"
#include "base/Messages.h"
#include "editors/FormatDialogs.h"
#include "editors/SpellCheckDialog.h"
#include "editors/TFormEditarDocRtf.h"
#include "editors/TFormEditarDocRtfPages.h"
#include "formats/OptionsRecord.h"
#include "editors/TFormVerMemo.h"
#include "ui/Idioma.h"
#include "richtext/Paragraphs.h"
#include "richtext/Styles.h"
#include "richtext/Bookmarks.h"
#include "richtext/SpellChecker.h"
#include "ui/Utilidades.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QAction>
#include <QComboBox>
#include <QMainWindow>
#include <QScopeGuard>
#include <QTextTable>
#include <QToolBar>
#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {

// Answers questions with a set answer and keeps what was asked and which button was the default.
class Answers : public Messages::Sink
{
public:
    // Holds questions and notices in the order they came, so last() may be either. Its indexes
    // match those of secondDefault only as long as no notice has been shown.
    QStringList asked;
    QList<bool> secondDefault;
    // Answers for the coming questions, used up from the front, one for each question. True stands
    // for the first button and false for the second.
    QList<bool> replies;
    // Records the question and answers at once, so no window opens and no test waits for a click.
    // The value of second says that the second button is the default.
    bool preguntar(const QString &, const QString &text, bool second, Messages::Buttons, Messages::Kind) override
    {
        asked << text;
        secondDefault << second;
        // With no answer queued the default button is pressed: second == true gives false, second
        // == false gives true. With {false} queued the first question gets false and the next one
        // falls back to its default.
        return replies.isEmpty() ? !second : replies.takeFirst();
    }
    // A notice needs no answer, so it leaves replies alone and adds nothing to secondDefault.
    void avisar(const QString &, const QString &text, Messages::Kind) override { asked << text; }
};

// Finds a menu entry by its exact text, looking through the menus of the menu bar in order and one
// level deep; entries inside submenus are not reached. The first match wins. Callers trigger the
// result directly, so the text passed must be the one the menu shows in English.
QAction *menuAction(QWidget *window, const QString &text)
{
    for (QAction *a : window->findChild<QMenuBar *>()->actions())
        if (a->menu())
            for (QAction *b : a->menu()->actions())
                if (b->text() == text)
                    return b;
    return nullptr;
}

// Each \page opens a new page before the next paragraph, which gives three pages with one word
// each. The tests for printing, PDF, headers, footers and zoom count on exactly three.
const QByteArray kThreePages = "{\\rtf1\\ansi One\\par\\page Two\\par\\page Three\\par}";

// The Spanish dictionary where it is installed: the checker's tests need one.
std::unique_ptr<SpellChecker> spanish(const QString &userDictionary)
{
    // The folders are tried in the order the checker gives them and the first one that holds
    // es_ES.dic is used.
    for (const QString &folder : SpellChecker::dictionaryFolders())
        if (QFile::exists(folder + QStringLiteral("/es_ES.dic"))) {
            // The caller owns the checker. The highlighter and the dialog in the spelling test
            // take it as a plain pointer, so it has to be declared before them and go after them.
            auto checker = std::make_unique<SpellChecker>(folder, userDictionary);
            SpellChecker::Settings s;
            // With Spanish as the one language, a word cannot pass because another installed
            // dictionary happens to know it.
            s.languages = {QStringLiteral("es_ES")};
            checker->setSettings(s);
            return checker;
        }
    // Null means that no folder has the dictionary; the caller skips its test on that instead of
    // failing.
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test, apart from init() and cleanup(), which it calls around
// each test and each data row, and the slots ending in _data, which supply the rows for the test
// of the same name.
class TestEditarDocRtf : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Its address is handed to Messages in init(), so it has to live as long as it is installed.
    // Being a member, it outlives each test, and cleanup() takes it out again.
    Answers m_answers;

private slots:
    void init()
    {
        // Points the program's home at a temporary folder, so that files written by a test stay
        // out of the user's own folder. It has to be set before a test builds an editor.
        qputenv("DOCUMENTOSVEK_HOME", m_home.path().toUtf8());
        // Drops the questions and unused answers of the previous test; a reply left in the queue
        // would otherwise answer the first question of the next one.
        m_answers = Answers();
        Messages::install(&m_answers);
    }
    // Runs after a failed test too, so the sink does not stay installed between tests.
    void cleanup() { Messages::install(nullptr); }

    // Viewing shows the text read-only and offers no saving; the text never changes.
    void viewIsReadOnly_data()
    {
        // Both modes must behave alike, so they share one test body and differ only in the number
        // given to the constructor.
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
        // The keys go straight to the text widget, which drops them because it is read-only. The
        // disabled save action alone would not prove that.
        QTest::keyClicks(editor.texto, QStringLiteral("xyz"));
        QVERIFY(!editor.isModified());
        // Nor does a change that comes other than by typing mark it.
        QTextCursor(editor.texto->document()).insertText(QStringLiteral("abc"));
        QVERIFY(!editor.isModified());
        // The title carries the name given to the constructor and ends there: no modified mark
        // follows, although the text was changed through a cursor just before.
        QCOMPARE(editor.windowTitle(), QStringLiteral("View database document [Documentos: Informe]"));
    }

    // Typing marks the text modified; closing asks the DISCARD question and No keeps the editor open.
    void closeAsksBeforeDiscarding()
    {
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load("{\\rtf1 Hola\\par}");
        editor.show();
        // Key clicks are sent once the window is really on screen; the later checks of isVisible()
        // also need a window that was shown.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // After loading, the cursor stands at the start of the text, so the letters land in front
        // of "Hola". This is why "abcHola" is looked for further down.
        QTest::keyClicks(editor.texto, QStringLiteral("abc"));
        QVERIFY(editor.isModified());
        QVERIFY(editor.AccSaveExit->isEnabled());
        QCOMPARE(editor.windowTitle(), QStringLiteral("Edit database document - (modified)"));
        // False is the second button, No. The close must then be refused and the window stay
        // visible with its text.
        m_answers.replies = {false};
        editor.close();
        QVERIFY(editor.isVisible());
        QCOMPARE(m_answers.asked.last(), QStringLiteral("The document has been modified.\r\rDo you want to DISCARD the changes and exit?"));
        // No is the default button here, so pressing Enter without reading keeps the text.
        QCOMPARE(m_answers.secondDefault.last(), true);
        QVERIFY(editor.rtf().contains("abcHola"));
        // Escape leaves the same way: it asks too, and No keeps the text.
        m_answers.replies = {false};
        // The count is taken before Escape, so that the check of asked + 1 shows that one key
        // press leads to one question and not to two.
        const int asked = m_answers.asked.size();
        QTest::keyClick(editor.texto, Qt::Key_Escape);
        QVERIFY(editor.isVisible());
        QCOMPARE(m_answers.asked.size(), asked + 1);
        m_answers.replies = {true};
        QTest::keyClick(editor.texto, Qt::Key_Escape);
        QVERIFY(!editor.isVisible());
    }

    // Auto-save writes the per-user recovery file; the next editor offers it with keeping as the default.
    void autoSaveAndRecovery()
    {
        // Declared outside the block because the file has to be looked at after the editor that
        // wrote it is gone.
        QString path;
        {
            TFormEditarDocRtf editor(1, QString(), true);
            editor.load("{\\rtf1 Hola\\par}");
            QTextCursor(editor.texto->document()).insertText(QStringLiteral("Nuevo "));
            // Called directly instead of waiting for a timer, which keeps the test quick and its
            // moment certain. The text has been changed before, so there is something to save.
            editor.autoSave();
            path = editor.recoveryPath();
            QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("DocRtf-")));
            QVERIFY(QFile::exists(path));
            QVERIFY(editor.windowTitle().endsWith(QLatin1String(" - (autosaved)")));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll().contains("Nuevo Hola"));
            // Masks out the read rights of group and others and expects nothing to be left: the
            // recovery file can hold private text, so other users may not read it.
            QCOMPARE(QFile::permissions(path) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        }
        // A crash left the file: a later editor asks, and Enter (the default) would keep it.
        QVERIFY(QFile::exists(path));
        // The first editor was destroyed without being closed, so its file is still on disk, just
        // as after a crash. This second editor has loaded nothing; it finds the file by its path
        // alone.
        TFormEditarDocRtf next(1, QString(), true);
        // Answering No must delete the file, as the last check of this test shows, or the same
        // question would come back at each start.
        m_answers.replies = {false};
        next.checkRecovery();
        QCOMPARE(m_answers.asked.value(0), QStringLiteral("There is a previous text document not saved.\r\rDo you want to save it to disk in order to edit it later?"));
        // False means that the first button is the default, the opposite of the DISCARD question.
        // In both cases plain Enter is the choice that loses nothing.
        QCOMPARE(m_answers.secondDefault.value(0), false);
        QVERIFY(!QFile::exists(path));
    }

    // The recovery file is one per user, in the program's work folder.
    void recoveryFilePerUser()
    {
        // A user name with slashes and dots would lead out of the work folder if it were put into
        // the path as it is.
        qputenv("USER", "ana/../x");
        const QString a = TFormEditarDocRtf::recoveryFile(QStringLiteral("/w"));
        qputenv("USER", "luis");
        const QString b = TFormEditarDocRtf::recoveryFile(QStringLiteral("/w"));
        QVERIFY(a != b);
        QCOMPARE(b, QStringLiteral("/w/DocRtf-luis.tmp"));
        // mid(3) cuts off "/w/", so what remains is the bare file name. It may hold no further
        // slash, which proves that the file lies directly in the folder.
        QVERIFY(a.startsWith(QLatin1String("/w/DocRtf-")) && !a.mid(3).contains(QLatin1Char('/')));
    }

    // Save and exit hands back the text with a header and a footer of its own.
    void saveAndExitKeepsParts()
    {
        TFormEditarDocRtf editor(2, QString(), true);
        // Empty bytes are valid input and give an empty document to type into.
        editor.load({});
        editor.show();
        QTest::keyClicks(editor.texto, QStringLiteral("Cuerpo"));
        // The box chooses which part the text widget shows: 0 is the body, 1 the header and 2 the
        // footer. The same widget is typed into each time, so the index decides where the letters
        // go.
        editor.partes->setCurrentIndex(1);
        QTest::keyClicks(editor.texto, QStringLiteral("Cabecera"));
        editor.partes->setCurrentIndex(0);
        editor.AccSaveExit->trigger();
        // Triggering the action closes the window as accepted, with nothing asked; rtf() can still
        // be read afterwards for the text to hand back.
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        Rtf::Document back;
        Rtf::read(editor.rtf(), back);
        QCOMPARE(back.body()->toPlainText(), QStringLiteral("Cuerpo"));
        QCOMPARE(back.header()->toPlainText(), QStringLiteral("Cabecera"));
        // What was typed is shown in the font it is written in.
        QTextCursor typed(back.body());
        // A cursor's charFormat() describes the character before it, so position 1 reads the
        // format of the first letter. Other tests here step one character on for the same reason.
        typed.setPosition(1);
        QCOMPARE(typed.charFormat().fontFamilies().toStringList().value(0), editor.texto->document()->defaultFont().family());
    }

    // The pages dialog refuses an empty list and reads unreadable copies as one.
    void selectedPagesDialog()
    {
        // The dialog starts with all pages chosen and the page list switched off, so that a list
        // left empty does no harm.
        TFormEditarDocRtfPages dialog;
        QVERIFY(dialog.Todas->isChecked());
        QVERIFY(!dialog.Paginas->isEnabled());
        // Choosing the selection opens the list, but it is still empty, so printing stays disabled
        // until a range is typed.
        dialog.Seleccion->setChecked(true);
        QVERIFY(dialog.Paginas->isEnabled());
        QVERIFY(!dialog.Imprimir->isEnabled());
        dialog.Paginas->setText(QStringLiteral("2-3"));
        QVERIFY(dialog.Imprimir->isEnabled());
        // The number of copies is an editable box, so it can hold text that is no number. The last
        // check empties it and expects 1 copy.
        dialog.Copias->setEditText(QStringLiteral("2"));
        // The third entry, index 2, stands for the odd pages.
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
        // Pages 2 and 3 twice make 2 x 2 = 4 pages sent; a default choice sends the 3 pages once.
        // Both go through the same editor, in this order, because the second round has to show
        // that nothing of the first is remembered.
        for (const auto &[c, sent] : {std::pair{choice, 4}, {Rtf::PrintChoice(), 3}}) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            // The expected count is part of the name, p4.pdf and p3.pdf, so the second round does
            // not write over the first file.
            const QString out = dir.filePath(QStringLiteral("p%1.pdf").arg(sent));
            printer.setOutputFileName(out);
            QCOMPARE(editor.printOn(&printer, c), sent);
            // printOn() reports its own count; where pdfinfo is installed, the pages in the
            // finished file are counted as well.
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
        // The end of the text lies in the third paragraph, which stands behind two page breaks,
        // hence page 3.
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
        // A folder cannot be opened for writing as a file, so creating fails: the result is false
        // and the message reaches the sink.
        QVERIFY(!editor.createPdf(dir.filePath(QStringLiteral("taken.pdf"))));
        QVERIFY(m_answers.asked.last().startsWith(QLatin1String("Cannot create the PDF file")));
    }

    // The header typed is the one the print choice prints: the first page's own when only the first has one.
    void headerEditedIsTheOnePrinted_data()
    {
        // Each row names a menu entry, a page that must show the header and a page that must not.
        // The two rows are mirror images, so a header printed on both pages fails in each of them.
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("shownOn");
        QTest::addColumn<int>("notOn");
        QTest::newRow("only on the first page") << "Only on first page" << 1 << 2;
        QTest::newRow("not on the first page") << "Not on first page" << 2 << 1;
    }
    void headerEditedIsTheOnePrinted()
    {
        QFETCH(QString, choice);
        QFETCH(int, shownOn);
        QFETCH(int, notOn);
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load(kThreePages);
        editor.show();
        // The choice comes before the typing, because it decides which header the editor opens
        // when the header part is selected.
        menuAction(&editor, choice)->trigger();
        editor.partes->setCurrentIndex(1);
        QTest::keyClicks(editor.texto, QStringLiteral("Cabecera"));
        Rtf::Document back;
        Rtf::read(editor.rtf(), back);
        // Asks for the header as it would be printed on one page of three; the second argument is
        // false for a header and true for a footer. A page without one gives null, which is turned
        // into an empty text so that it can be compared.
        const auto header = [&back](int page) {
            const auto part = Rtf::partForPage(back, false, page, 3);
            return part ? part->toPlainText() : QString();
        };
        QCOMPARE(header(shownOn), QStringLiteral("Cabecera"));
        QCOMPARE(header(notOn), QString());
    }

    // A page number typed into the footer is a field: every page prints its own, and it survives saving.
    void pageNumberInFooter()
    {
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load(kThreePages);
        editor.show();
        // Index 2 is the footer. The fields are inserted between typed words to show that text and
        // fields mix in one line.
        editor.partes->setCurrentIndex(2);
        QTest::keyClicks(editor.texto, QStringLiteral("Page "));
        menuAction(&editor, QStringLiteral("Insert page number"))->trigger();
        QTest::keyClicks(editor.texto, QStringLiteral(" of "));
        menuAction(&editor, QStringLiteral("Insert number of pages"))->trigger();
        Rtf::Document back;
        Rtf::read(editor.rtf(), back);
        // Two different pages are asked for, because a number stored as plain text would read the
        // same on both. Page 2 of 3 must give "Page 2 of 3" and page 3 must give "Page 3 of 3".
        QCOMPARE(Rtf::partForPage(back, true, 2, 3)->toPlainText(), QStringLiteral("Page 2 of 3"));
        QCOMPARE(Rtf::partForPage(back, true, 3, 3)->toPlainText(), QStringLiteral("Page 3 of 3"));
    }

    // A misspelt Spanish word is underlined as one types, found by the check and replaced by its
    // suggestion; a word added to the user's dictionary passes from then on.
    void spelling()
    {
        QTemporaryDir dir;
        // The user's dictionary lies in the temporary folder, so the word added below does not end
        // up in the real one.
        const QString userFile = dir.filePath(QStringLiteral("user.dic"));
        auto checker = spanish(userFile);
        if (!checker)
            QSKIP("The Spanish Hunspell dictionary (hunspell-es) is not installed");
        QVERIFY(checker->available());
        // The two words differ by the accent alone, so the checker must not treat the plain letter
        // as equal to the accented one.
        QVERIFY(checker->isCorrect(QStringLiteral("jardín")));
        QVERIFY(!checker->isCorrect(QStringLiteral("jardin")));
        QVERIFY(checker->isCorrect(QStringLiteral("IVA")));

        QTextDocument doc;
        doc.setPlainText(QStringLiteral("Tengo un jardin bonito con Vekdoc."));
        SpellHighlighter highlighter(checker.get(), &doc);
        // The highlighter would otherwise do its first pass later, from the event loop. Calling it
        // here makes the marks ready for the next line.
        highlighter.rehighlight();
        // The marks are kept in the layout of the block and not in the document's own character
        // formats, so they are read from there and never reach the saved text.
        const QList<QTextLayout::FormatRange> marks = doc.firstBlock().layout()->formats();
        QCOMPARE(marks.size(), 2);
        // "Tengo" takes 0 to 4, "un" 6 and 7, so "jardin" starts at 9 and is 6 letters long. The
        // second mark is "Vekdoc".
        QCOMPARE(marks[0].start, 9);
        QCOMPARE(marks[0].length, 6);
        QCOMPARE(marks[0].format.underlineStyle(), QTextCharFormat::SpellCheckUnderline);

        SpellCheckDialog dialog(checker.get(), &doc, {});
        QVERIFY(dialog.findNext());
        QCOMPARE(dialog.word(), QStringLiteral("jardin"));
        // The box is filled in advance with the suggestion, so accepting it takes no typing.
        QCOMPARE(dialog.Cambiar->text(), QStringLiteral("jardín"));
        // change() replaces the word and goes on to the next misspelt one by itself, which is why
        // word() gives "Vekdoc" below without another findNext().
        dialog.change(dialog.Cambiar->text());
        QCOMPARE(doc.toPlainText(), QStringLiteral("Tengo un jardín bonito con Vekdoc."));
        QCOMPARE(dialog.word(), QStringLiteral("Vekdoc"));
        dialog.addWord();
        QVERIFY(!dialog.findNext());
        QVERIFY(checker->isCorrect(QStringLiteral("Vekdoc")));
        // A second checker on the same file knows the word only if it was written to disk; the
        // first checker could simply have it in memory.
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
        // Lets the highlighter do the pass it has put off to the event loop. Without this the text
        // would be checked before any word is underlined, and the test would prove nothing.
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
        // The closing \par can leave an empty block at the end. In that case the cursor steps back
        // one character to stand right after "Two", where Enter is to be pressed.
        if (c.block().text().isEmpty())
            c.movePosition(QTextCursor::PreviousCharacter);
        editor.texto->setTextCursor(c);
        // A new paragraph normally takes over the format of the one it is split from, the page
        // break before it included. Two pages and not three show that the break was not copied.
        QTest::keyClick(editor.texto, Qt::Key_Return);
        QTest::keyClicks(editor.texto, QStringLiteral("Three"));
        // The image only provides a device to lay the pages out for; nothing on it is looked at.
        QImage image(10, 10, QImage::Format_RGB32);
        QCOMPARE(Rtf::Pages(editor.document(), &image).count(), 2);
        QCOMPARE(editor.texto->textCursor().block().text(), QStringLiteral("Three"));
    }

    // Tab moves on to the next cell of a table and adds a row after the last cell.
    void tabMovesBetweenCells()
    {
        TFormEditarDocRtf editor(1, QString(), false);
        editor.show();
        // The command leaves the cursor in the first cell, so typing can start at once with the
        // cell in row 0, column 0.
        menuAction(&editor, QStringLiteral("Table"))->trigger();
        QTest::keyClicks(editor.texto, QStringLiteral("A1"));
        QTest::keyClick(editor.texto, Qt::Key_Tab);
        QTest::keyClicks(editor.texto, QStringLiteral("B1"));
        QTextTable *table = editor.texto->textCursor().currentTable();
        QVERIFY(table);
        QCOMPARE(table->cellAt(0, 1).firstCursorPosition().block().text(), QStringLiteral("B1"));
        // The cursor is in row 0, column 1. The first Tab goes to (1, 0), the second to (1, 1),
        // the last cell, and the third adds a row and goes to (2, 0). So there are now 3 rows.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(editor.texto, Qt::Key_Tab);
        QCOMPARE(table->rows(), 3);
        QCOMPARE(table->cellAt(editor.texto->textCursor()).row(), 2);
        // Going back from the first cell of a row leads to the last cell of the row above: from
        // (2, 0) to (1, 1).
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
        // Position 5 lies inside "dos", which takes 4 to 6. With nothing selected the bookmark
        // covers the whole word around the cursor, as the selected text at the end shows.
        c.setPosition(5);
        QVERIFY(Rtf::addBookmark(c, QStringLiteral("Book1")));
        c.setPosition(4);
        // From 4 to 12 is "dos tres", which contains the first bookmark whole. Both must keep
        // their own extent on the shared word.
        c.setPosition(12, QTextCursor::KeepAnchor);
        QVERIFY(Rtf::addBookmark(c, QStringLiteral("Largo")));
        // A bookmark without a name could not be found again, so it is refused.
        QVERIFY(!Rtf::addBookmark(QTextCursor(&doc), QString()));

        Rtf::Document rtf;
        // The text is copied as a fragment, so the bookmarks have to travel with it into the RTF
        // document before they are written.
        QTextCursor(rtf.body()).insertFragment(QTextDocumentFragment(&doc));
        Rtf::Document back;
        Rtf::read(Rtf::write(rtf), back);
        QCOMPARE(Rtf::bookmarks(back.body()), (QStringList{QStringLiteral("Book1"), QStringLiteral("Largo")}));
        QCOMPARE(Rtf::findBookmark(back.body(), QStringLiteral("Book1")).selectedText(), QStringLiteral("dos"));
        QCOMPARE(Rtf::findBookmark(back.body(), QStringLiteral("Largo")).selectedText(), QStringLiteral("dos tres"));
        // A name that does not exist gives a null cursor, which callers can test for.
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
        // Positions 0 to 2 select "Ir". The target is given as the bare bookmark name; the end of
        // the test shows that it is stored as "#Fin".
        c.setPosition(2, QTextCursor::KeepAnchor);
        editor.setLink(c, QStringLiteral("Fin"));
        c.setPosition(19);
        // Counting from "Ir" at 0, the word "web" takes 19 to 21, so the selection ends at 22. The
        // next check guards these numbers against a change in the sample text.
        c.setPosition(22, QTextCursor::KeepAnchor);
        QCOMPARE(c.selectedText(), QStringLiteral("web"));
        editor.setLink(c, QStringLiteral("https://example.org"));
        QUrl opened;
        const auto keep = Utilidades::opener;
        // Stands in for the desktop, so that no browser starts; it notes the address and reports
        // success. It captures a local variable by reference, so the old opener is put back before
        // the test ends.
        Utilidades::opener = [&](const QUrl &url) { opened = url; return true; };

        QTextCursor at(editor.texto->document());
        at.setPosition(1);
        // cursorRect() gives viewport coordinates, so the clicks below go to the viewport and not
        // to the text widget around it.
        const QPoint link = editor.texto->cursorRect(at).center();
        // A plain click on a link only places the cursor. The bookmark must not be selected yet,
        // or the Ctrl+click that follows would show nothing new.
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
        // Whole words only: "casas" contains the searched text but must be left alone. Upper and
        // lower case count as equal, so "Casa" is a match as well.
        dialog.Palabras->setChecked(true);
        QTextCursor c(edit.document());
        // From the end there is nothing left to find, so the hit at position 0 can only come from
        // starting over at the top.
        c.movePosition(QTextCursor::End);
        edit.setTextCursor(c);
        QVERIFY(dialog.findNext());
        QCOMPARE(edit.textCursor().selectionStart(), 0);
        dialog.Reemplazar->setText(QStringLiteral("casa grande"));
        // "casa" and "Casa" make two. The new text holds "casa" itself, so the search has to go on
        // behind each replacement; looking inside it would never come to an end.
        QCOMPARE(dialog.replaceAll(), 2);
        QCOMPARE(edit.toPlainText(), QStringLiteral("casa grande, casa grande y casas"));
        // A single undo must bring back both places, so the replacements have to form one edit
        // block.
        edit.undo();
        QCOMPARE(edit.toPlainText(), QStringLiteral("casa, Casa y casas"));
        dialog.Buscar->setText(QStringLiteral("nada"));
        QVERIFY(!dialog.findNext());
    }

    // The paragraph dialog shows a paragraph's settings and gives them back in the same units.
    void paragraphSettings()
    {
        // The unit is shared by the whole program. It is set before the dialog is built, because
        // the dialog shows its values in the unit in force.
        FormatUnits::setInches(false);
        QTextBlockFormat f;
        f.setAlignment(Qt::AlignJustify);
        // Formats hold pixels at 96 to the inch, so 96 / 2.54 x 2 = 75.6 pixels are 2 cm. The
        // space before on the next line is 96 / 72 x 6 = 8 pixels, or 6 points.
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
        // The spin box rounds to its decimals, so the margin comes back very close but perhaps not
        // bit for bit; hence the tolerance.
        QVERIFY(qAbs(back.leftMargin() - f.leftMargin()) < 0.01);
        QCOMPARE(back.lineHeight(), 150.0);
        QCOMPARE(back.pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);
        // In inches the same indent shows as its inches.
        FormatUnits::setInches(true);
        ParagraphDialog inches(f);
        // 2 cm are 0.787 inches, and the box may round that, so a hundredth of an inch is allowed.
        QVERIFY(qAbs(inches.Izquierda->value() - 2 / 2.54) < 0.01);
        QVERIFY(inches.Izquierda->suffix().contains(QLatin1String("in")));
        // Back to centimetres, because the tests that follow run in the same process.
        FormatUnits::setInches(false);
    }

    // The borders dialog boxes a paragraph (drawn on screen, kept in the RTF) and the numbers
    // dialog builds an outline whose levels the legal style numbers with their upper levels.
    void bordersAndNumbers()
    {
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load("{\\rtf1\\ansi Boxed\\par One\\par One.a\\par Two\\par}");
        editor.resize(800, 600);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Kept so that it can be put back: the hook is static and serves each editor in the
        // process.
        const auto restore = TFormEditarDocRtf::runModal;
        int level = 0;
        // Fills in the dialog and accepts it in place of the modal loop, which would wait for a
        // user. The type of the dialog tells which command opened it.
        TFormEditarDocRtf::runModal = [&level](QDialog &d) {
            if (auto *b = qobject_cast<BordersDialog *>(&d)) {
                b->Arriba->setChecked(true);
                b->Abajo->setChecked(true);
                b->Izquierda->setChecked(true);
                b->Derecha->setChecked(true);
                b->Estilo->setCurrentIndex(1);
                // RTF counts line widths in twentieths of a point, so 2 points are written as
                // \brdrw40. Style index 1 is the double line, \brdrdb.
                b->Grosor->setValue(2);
                b->Sombreado->setCurrentIndex(3);
            } else if (auto *n = qobject_cast<NumbersDialog *>(&d)) {
                n->Tipo->setCurrentIndex(int(Rtf::Numbering::Decimal));
                // The dialog counts levels from 1, the document from 0. The lambda sees level by
                // reference, so the loop below sets it before each trigger.
                n->Nivel->setValue(level + 1);
            }
            return int(QDialog::Accepted);
        };
        QTextCursor c(editor.texto->document());
        editor.texto->setTextCursor(c);
        editor.AccBorders->trigger();
        // The cursor starts in "Boxed" and moves on before each step, so "One", "One.a" and "Two"
        // get the levels 0, 1 and 0.
        for (int l : {0, 1, 0}) {
            c.movePosition(QTextCursor::NextBlock);
            editor.texto->setTextCursor(c);
            level = l;
            editor.AccNumbers->trigger();
        }
        TFormEditarDocRtf::runModal = restore;
        m_answers.replies = {true};
        editor.AccLegalOutline->trigger();
        QVERIFY(editor.isModified());

        // The box is drawn around the first paragraph: its right side stands past the lines' end,
        // where no text is.
        QCoreApplication::processEvents();
        const QImage shot = editor.texto->viewport()->grab().toImage();
        const QRectF first = editor.texto->document()->documentLayout()->blockBoundingRect(editor.texto->document()->firstBlock());
        // Makes sure that the strip of 12 pixels read below lies inside the picture; pixel() must
        // not be asked for points beyond its edge.
        QVERIFY(first.right() + 12 < shot.width());
        int dark = 0;
        // Counts dark pixels just to the right of the paragraph, where only the right side of the
        // box can be. Two rows are left out at the top and at the bottom, so that the horizontal
        // lines cannot make up the count.
        for (int y = int(first.top()) + 2; y < int(first.bottom()) - 2; ++y)
            for (int x = int(first.right()); x < int(first.right()) + 12; ++x)
                dark += qGray(shot.pixel(x, y)) < 80;
        QVERIFY2(dark > 5, qPrintable(QString::number(dark)));
        const QByteArray rtf = editor.rtf();
        // Shading is counted in hundredths of a percent, so \shading2000 is 20 percent. Passing
        // the RTF as the message shows what was written when a word is absent.
        QVERIFY2(rtf.contains("\\brdrt\\brdrdb\\brdrw40") && rtf.contains("\\brdrr\\brdrdb") && rtf.contains("\\shading2000"), rtf.constData());
        TFormEditarDocRtf again(1, QString(), true);
        again.load(rtf);
        QTextBlock b = again.texto->document()->firstBlock();
        // One entry for each side of the box; a side lost in saving or loading would make it fewer
        // than 4.
        QCOMPARE(Rtf::bordersOf(b.blockFormat().property(Rtf::Borders).toMap()).size(), 4);
        const QList<int> levels{0, 1, 0};
        for (int i = 0; i < 3; ++i) {
            b = b.next();
            QVERIFY(b.textList());
            QCOMPARE(b.textList()->format().property(Rtf::ListLevel).toInt(), levels.at(i));
            // The text of a level is compared with what the legal style produces for it, so the
            // numbering style has to survive the file and not just the depth.
            QCOMPARE(b.textList()->format().property(Rtf::ListLevelText).toString(), Rtf::outlineLevelText(levels.at(i), true));
        }
        // Writing what was read gives the same bytes, so saving a document again and again does
        // not let it drift.
        QCOMPARE(again.rtf(), rtf);
    }

    // The zoom lays the text out larger (fonts and page width alike); the status bar shows it and
    // the page of the cursor out of the pages.
    void zoomAndStatus()
    {
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load(kThreePages);
        editor.resize(900, 600);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTextDocument *doc = editor.texto->document();
        // The height is measured before zooming and is the base for each comparison below.
        const QSizeF normal = doc->documentLayout()->documentSize();
        editor.setZoom(150);
        const QSizeF zoomed = doc->documentLayout()->documentSize();
        // At 150 % the height should grow by half. A tenth either way is allowed (1.35 to 1.65),
        // because rounded font sizes move the line breaks a little.
        QVERIFY2(zoomed.height() > normal.height() * 1.35 && zoomed.height() < normal.height() * 1.65,
                 qPrintable(QStringLiteral("%1 %2").arg(normal.height()).arg(zoomed.height())));
        QCOMPARE(editor.zoomStatus(), QStringLiteral("150%"));
        QCOMPARE(editor.findChild<QLabel *>(QStringLiteral("zoom"))->text(), QStringLiteral("150%"));
        // Zooming in and out goes through fixed steps: from 150 up to 200 and down again to 150.
        menuAction(&editor, QStringLiteral("Zoom in"))->trigger();
        QCOMPARE(editor.zoom(), 200);
        menuAction(&editor, QStringLiteral("Zoom out"))->trigger();
        QCOMPARE(editor.zoom(), 150);
        menuAction(&editor, QStringLiteral("Zoom page width"))->trigger();
        // The value depends on the window and the screen, so only a sensible range can be checked.
        QVERIFY(editor.zoom() > 50 && editor.zoom() < 200);
        menuAction(&editor, QStringLiteral("Zoom 100%"))->trigger();
        QCOMPARE(editor.zoom(), 100);
        QVERIFY(qAbs(doc->documentLayout()->documentSize().height() - normal.height()) < 2);
        // Zooming changes no text.
        QVERIFY(!editor.isModified());
        QTextCursor c(doc);
        c.movePosition(QTextCursor::End);
        editor.texto->setTextCursor(c);
        // The page shown is brought up to date from the event loop, so the check is repeated until
        // it holds or the time runs out.
        QTRY_COMPARE(editor.pageStatus(), QStringLiteral("3/3"));
        c.movePosition(QTextCursor::Start);
        editor.texto->setTextCursor(c);
        QTRY_COMPARE(editor.pageStatus(), QStringLiteral("1/3"));
    }

    // The view settings go into the options when the editor closes and come back in the next
    // editor while the options keep the windows' settings; otherwise the next one starts afresh.
    void settingsKeptInOptions()
    {
        OptionsRecord options;
        // The switch that makes the options keep the windows' settings. With it off, the record is
        // neither used for a new editor nor expected to help it, as the third block shows.
        options.setValue(QStringLiteral("chbParamVentanas"), true);
        TFormEditarDocRtf::setOptions(&options);
        // The editor class keeps a pointer to the local record. The guard is declared after the
        // record and therefore runs before it is destroyed, also when a check fails and returns
        // early.
        const auto forget = qScopeGuard([] {
            TFormEditarDocRtf::setOptions(nullptr);
            FormatUnits::setInches(false);
        });
        {
            TFormEditarDocRtf editor(1, QString(), true);
            QCOMPARE(editor.zoom(), 100);
            QVERIFY(editor.AccSwitches.at(RtfEditorSettings::ShowGridlines)->isChecked());
            // Each value changed here differs from its default, so finding it again in the next
            // editor cannot be chance.
            editor.AccSwitches.at(RtfEditorSettings::ShowSpecialCharacters)->setChecked(true);
            editor.setZoom(150);
            editor.AccInches->trigger();
            editor.AccNormalLayout->trigger();
            for (QAction *a : editor.findChild<QMenu *>(QStringLiteral("MenuAutoSave"))->actions())
                if (a->text() == QLatin1String("2 minutes"))
                    a->trigger();
            editor.show();
            // Closing is what writes the settings into the record, and nothing was typed, so no
            // question is asked.
            editor.close();
        }
        const RtfEditorSettings stored = RtfEditorSettings::read(options);
        QCOMPARE(stored.zoom, 150);
        QVERIFY(stored.inches);
        QVERIFY(!stored.pageLayout);
        QVERIFY(stored.switches[RtfEditorSettings::ShowSpecialCharacters]);
        QCOMPARE(stored.autoSaveMinutes, 2);
        {
            TFormEditarDocRtf editor(1, QString(), true);
            QCOMPARE(editor.zoom(), 150);
            QVERIFY(editor.AccInches->isChecked());
            QVERIFY(editor.AccSwitches.at(RtfEditorSettings::ShowSpecialCharacters)->isChecked());
            // The menu tick alone would not show that the setting is in force; the text options
            // and the wrap mode on the next lines do.
            QVERIFY(editor.texto->document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
            QCOMPARE(editor.texto->lineWrapMode(), QTextEdit::WidgetWidth);
            QVERIFY(editor.findChild<QMenu *>(QStringLiteral("MenuAutoSave"))->title().endsWith(QLatin1String("(2 min)")));
        }
        // The record still holds 150 %, but with the switch off the new editor must start from its
        // defaults.
        options.setValue(QStringLiteral("chbParamVentanas"), false);
        {
            TFormEditarDocRtf editor(1, QString(), true);
            QCOMPARE(editor.zoom(), 100);
            QVERIFY(editor.AccFullPageLayout->isChecked());
            QCOMPARE(editor.texto->lineWrapMode(), QTextEdit::FixedPixelWidth);
        }
        // A damaged zoom in the record is not applied.
        options.setValue(QStringLiteral("chbParamVentanas"), true);
        // The sum is the place of the zoom in the record, behind the switches and the tool bars.
        // If the layout of the record changes, this place has to change with it.
        options.setInt16(RtfEditorSettings::Offset + 1 + RtfEditorSettings::SwitchCount + RtfEditorSettings::ToolBarCount + 1, 9999);
        QCOMPARE(RtfEditorSettings::read(options).zoom, 100);
    }

    // Each view switch shows something on the window that it did not show before, and turned off
    // again leaves the window as it was; none of them changes the text.
    void viewSwitches_data()
    {
        // The number is an index into both AccSwitches and the stored switches. The second column
        // says whether turning the switch on must change the picture of the window.
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("bookmarks") << int(RtfEditorSettings::ShowBookmarks) << true;
        QTest::newRow("gridlines") << int(RtfEditorSettings::ShowGridlines) << true;
        QTest::newRow("special characters") << int(RtfEditorSettings::ShowSpecialCharacters) << true;
        QTest::newRow("anchors") << int(RtfEditorSettings::ShowAnchors) << true;
        QTest::newRow("word wrap") << int(RtfEditorSettings::WordWrap) << true;
        QTest::newRow("background") << int(RtfEditorSettings::ShowBackground) << true;
        QTest::newRow("rulers") << int(RtfEditorSettings::ShowRulers) << true;
        QTest::newRow("pages") << int(RtfEditorSettings::ShowPages) << true;
        QTest::newRow("gutter") << int(RtfEditorSettings::ShowGutter) << true;
        QTest::newRow("edition area") << int(RtfEditorSettings::ShowEditionArea) << true;
        QTest::newRow("hidden text") << int(RtfEditorSettings::ShowHiddenText) << true;
        QTest::newRow("embedded graphics") << int(RtfEditorSettings::EmbeddedGraphics) << false;
        // The fonts' own measures: where the screen's fonts are unhinted the lines break the same.
        QTest::newRow("wysiwyg") << int(RtfEditorSettings::Wysiwyg) << false;
    }
    void viewSwitches()
    {
        QFETCH(int, which);
        QFETCH(bool, drawn);
        // A steady caret: the shots differ only by what the switch draws.
        const int flash = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
        // The blinking time belongs to the whole application, so it is put back however the test
        // ends.
        const auto steady = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // The sample gives the switches something to show: a heading, a bookmark, a tab, hidden
        // words, a paragraph wider than the page, a table, a picture and a second page.
        const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\pard\\outlinelevel0\\fs28 Heading\\par"
                               "\\pard\\fs20 A {\\*\\bkmkstart Mark}marked{\\*\\bkmkend Mark} word,\\tab a tab and {\\v hidden words} here. "
                               "A long paragraph goes on past the width of the page so its lines break where the page breaks them, "
                               "or at the window's edge when the text wraps there instead.\\par"
                               "\\trowd\\cellx2000\\cellx4000\\pard\\intbl one\\cell two\\cell\\row"
                               "\\pard {\\pict\\pngblip\\picw40\\pich30 " + png.toHex() + "}\\par\\page Second page\\par}";
        TFormEditarDocRtf editor(1, QString(), true);
        RtfEditorSettings settings = RtfEditorSettings::defaults();
        // With each switch off, the first picture shows the bare window, and a difference can come
        // only from the one switch turned on later. This is applied before loading, so the text is
        // laid out that way from the start.
        settings.switches.fill(false);
        editor.applySettings(settings);
        editor.load(rtf);
        editor.resize(1000, 700);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Waits until both pages are counted; a layout still under way would make the pictures
        // differ for no reason of the switch.
        QTRY_COMPARE(editor.pageStatus(), QStringLiteral("1/2"));
        // Pending events are handled first, so that delayed painting and layout are in the
        // picture.
        const auto shot = [&editor] {
            QCoreApplication::processEvents();
            return editor.grab().toImage();
        };
        const QImage off = shot();
        // Number of characters on the first line of the second paragraph, the one with the hidden
        // words. Once they take up room, fewer characters fit, so the number falls.
        const auto firstLine = [&editor] { return editor.texto->document()->firstBlock().next().layout()->lineAt(0).textLength(); };
        const int hiddenOff = firstLine();
        editor.AccSwitches.at(which)->setChecked(true);
        QVERIFY(editor.settings().switches[which]);
        // Holds at once for the other switches. For the pages it waits until the places where they
        // begin have been worked out.
        QTRY_VERIFY(which != RtfEditorSettings::ShowPages || !editor.texto->pageStarts().isEmpty());
        const QImage on = shot();
        QCOMPARE(on != off, drawn);
        switch (which) {
        case RtfEditorSettings::ShowRulers:
            QVERIFY(editor.m_ruler->isVisible());
            break;
        case RtfEditorSettings::WordWrap:
            QCOMPARE(editor.texto->lineWrapMode(), QTextEdit::WidgetWidth);
            break;
        case RtfEditorSettings::ShowHiddenText:
            // The hidden words take their room on the line again.
            QVERIFY2(firstLine() < hiddenOff, qPrintable(QStringLiteral("%1 %2").arg(firstLine()).arg(hiddenOff)));
            break;
        case RtfEditorSettings::EmbeddedGraphics:
            QVERIFY(!editor.AccGraphicLinked->isEnabled());
            break;
        case RtfEditorSettings::Wysiwyg:
            QVERIFY(editor.texto->document()->defaultTextOption().useDesignMetrics());
            break;
        case RtfEditorSettings::ShowPages:
            // Two pages give one entry: the list holds the starts after the first page.
            QCOMPARE(editor.texto->pageStarts().size(), 1);
            break;
        default:
            break;
        }
        editor.AccSwitches.at(which)->setChecked(false);
        // Compared pixel by pixel, so a switch may leave nothing behind, not even a shifted line.
        QCOMPARE(shot(), off);
        QVERIFY(!editor.isModified());
        // The result is compared with that of a fresh editor and not with the sample text, because
        // the writer words the RTF in its own way.
        QCOMPARE(editor.rtf(), [&rtf] {
            TFormEditarDocRtf fresh(1, QString(), true);
            fresh.load(rtf);
            return fresh.rtf();
        }());
    }

    // Ten tool bars, each shown or hidden from the View menu and docked where the user leaves it;
    // both kept in the options. Their boxes apply styles and fonts, their buttons align cells.
    void toolBars()
    {
        OptionsRecord options;
        options.setValue(QStringLiteral("chbParamVentanas"), true);
        TFormEditarDocRtf::setOptions(&options);
        const auto forget = qScopeGuard([] { TFormEditarDocRtf::setOptions(nullptr); });
        // The order has to be that of the bars in RtfEditorSettings, since the same index picks
        // the title, the bar and its menu action.
        const QStringList titles{"File", "Edit", "View", "Links", "Table", "Style", "Font", "Font style", "Paragraph", "Bookmark"};
        {
            TFormEditarDocRtf editor(1, QString(), true);
            editor.load("{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0\\b\\fs32 heading 1;}}"
                        "\\pard Title\\par\\trowd\\cellx2000\\cellx4000\\pard\\intbl one\\cell two\\cell\\row\\pard end\\par}");
            editor.show();
            QVERIFY(QTest::qWaitForWindowExposed(&editor));
            QCOMPARE(editor.m_toolBars.size(), titles.size());
            QCOMPARE(editor.AccToolBars.size(), titles.size());
            for (int i = 0; i < titles.size(); ++i) {
                QToolBar *bar = editor.m_toolBars.at(i);
                QCOMPARE(bar->windowTitle(), titles.at(i));
                QVERIFY2(!bar->actions().isEmpty(), qPrintable(titles.at(i)));
                QVERIFY(bar->isVisible());
                QCOMPARE(editor.m_frame->toolBarArea(bar), Qt::TopToolBarArea);
            }
            // The style bar begins a new row, so the bars need not all fit side by side.
            QVERIFY(editor.m_frame->toolBarBreak(editor.m_toolBars.at(RtfEditorSettings::StyleBar)));
            // One bar goes, the others stay.
            editor.AccToolBars.at(RtfEditorSettings::TableBar)->trigger();
            QVERIFY(!editor.m_toolBars.at(RtfEditorSettings::TableBar)->isVisible());
            QVERIFY(editor.m_toolBars.at(RtfEditorSettings::FontBar)->isVisible());
            // Adding a bar again moves it, which does the same as a user dragging it to the bottom
            // edge.
            editor.m_frame->addToolBar(Qt::BottomToolBarArea, editor.m_toolBars.at(RtfEditorSettings::ParagraphBar));

            // The style box gives the paragraph its style; the font boxes follow the cursor.
            QTextCursor c(editor.texto->document());
            editor.texto->setTextCursor(c);
            editor.m_styleBox->setCurrentIndex(editor.m_styleBox->findText(QStringLiteral("heading 1")));
            // Changing the index from code does not send activated(), which Qt keeps for a choice
            // made by the user, so it is sent by hand.
            emit editor.m_styleBox->activated(editor.m_styleBox->currentIndex());
            QCOMPARE(editor.texto->document()->firstBlock().blockFormat().intProperty(Rtf::ParagraphStyle), 1);
            c.setPosition(2);
            editor.texto->setTextCursor(c);
            // RTF counts font sizes in half points, so \fs32 of the style is 16 points. The box
            // follows the cursor, which stands inside the title.
            QCOMPARE(editor.m_sizeBox->currentText(), QStringLiteral("16"));
            // The cell's text in the middle, written as RTF says it.
            c.setPosition(editor.texto->document()->findBlockByNumber(2).position());
            editor.texto->setTextCursor(c);
            QVERIFY(c.currentTable());
            menuAction(&editor, QStringLiteral("Align cell middle"))->trigger();
            // Block 0 is the title, 1 is "one" and 2 is "two", so the cursor stood in the second
            // cell, at row 0, column 1.
            QCOMPARE(c.currentTable()->cellAt(0, 1).format().toTableCellFormat().verticalAlignment(), QTextCharFormat::AlignMiddle);
            QVERIFY(editor.rtf().contains("\\clvertalc\\cellx4000"));
            // The text was changed, so closing asks the DISCARD question. The yes lets the window
            // go, and its settings are written.
            m_answers.replies = {true};
            QVERIFY(editor.close());
        }
        const RtfEditorSettings stored = RtfEditorSettings::read(options);
        QVERIFY(!stored.toolBars[RtfEditorSettings::TableBar]);
        // The two lowest bits hold the edge a bar is docked at; the mask leaves out whatever else
        // the number carries.
        QCOMPARE(stored.toolBarDocks[RtfEditorSettings::ParagraphBar] & 3, int(RtfEditorSettings::Bottom));
        {
            // This editor only views, in mode 0, yet it takes its bars from the same record that
            // the editing one wrote.
            TFormEditarDocRtf editor(0, QString(), true);
            editor.show();
            QVERIFY(QTest::qWaitForWindowExposed(&editor));
            QVERIFY(!editor.m_toolBars.at(RtfEditorSettings::TableBar)->isVisible());
            QVERIFY(!editor.AccToolBars.at(RtfEditorSettings::TableBar)->isChecked());
            QCOMPARE(editor.m_frame->toolBarArea(editor.m_toolBars.at(RtfEditorSettings::ParagraphBar)), Qt::BottomToolBarArea);
            QCOMPARE(editor.m_frame->toolBarArea(editor.m_toolBars.at(RtfEditorSettings::FontBar)), Qt::TopToolBarArea);
            // Read-only text: the bars that would change it are off, printing and the view are not.
            QVERIFY(!editor.m_toolBars.at(RtfEditorSettings::FontBar)->isEnabled());
            QVERIFY(editor.m_toolBars.at(RtfEditorSettings::FileBar)->isEnabled());
            QVERIFY(editor.m_toolBars.at(RtfEditorSettings::ViewBar)->isEnabled());
        }
    }

    // A symbol goes in with its font; an RTF file goes in at the cursor with its formats and styles,
    // a text file as its paragraphs; the document keeps its own name; a missing file is reported.
    void insertSymbolAndFiles()
    {
        QTemporaryDir dir;
        TFormEditarDocRtf editor(1, QString(), false);
        editor.load("{\\rtf1\\ansi Start\\par End\\par}");
        QTextCursor c(editor.texto->document());
        c.movePosition(QTextCursor::EndOfBlock);
        editor.texto->setTextCursor(c);
        editor.insertSymbol(QChar(0x20AC), QStringLiteral("DejaVu Sans"));
        QVERIFY(editor.rtf().contains("\\u8364"));
        QCOMPARE(editor.texto->document()->firstBlock().text(), QStringLiteral("Start\u20AC"));
        const QString title = editor.windowTitle();

        const QString rtfFile = dir.filePath(QStringLiteral("part.rtf"));
        writeTestFile(rtfFile, "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s7\\b Quote;}}\\pard\\s7\\b Bold part\\b0\\par}");
        QVERIFY(editor.insertFile(rtfFile));
        const QString textFile = dir.filePath(QStringLiteral("part.txt"));
        // The line ends with a carriage return and a line feed, which must make one new paragraph
        // and no stray character.
        writeTestFile(textFile, "ñandú\r\nsecond line");
        QVERIFY(editor.insertFile(textFile));
        const QString plain = Rtf::plainText(*editor.texto->document());
        QVERIFY2(plain.contains(QStringLiteral("Bold part")) && plain.contains(QStringLiteral("ñandú\nsecond line")), qPrintable(plain));
        // A negative number would mean that the style is unknown; the inserted file's own style
        // has to join those of the document.
        QVERIFY(Rtf::styleNumber(editor.document(), QStringLiteral("Quote")) >= 0);
        QVERIFY(editor.rtf().contains("Quote;"));
        // Only the part before the first " - " is compared, because what follows it changes with
        // the state of the document.
        QCOMPARE(editor.windowTitle().section(QLatin1String(" - "), 0, 0), title.section(QLatin1String(" - "), 0, 0));
        QVERIFY(!editor.insertFile(dir.filePath(QStringLiteral("missing.rtf"))));
        QVERIFY(m_answers.asked.last().startsWith(QLatin1String("Cannot read the file")));
    }

    // Three headings make a table of contents at the start, on a page of its own, each line linked
    // to its heading with the heading's page; updating replaces it instead of adding another.
    void tableOfContents()
    {
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load("{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0\\b\\fs32 heading 1;}{\\s2\\outlinelevel1\\b\\fs28 heading 2;}}"
                    "\\pard\\s1\\outlinelevel0 First\\par\\pard text\\par\\pard\\s2\\outlinelevel1\\page Second\\par\\pard\\s1\\outlinelevel0\\page Third\\par}");
        // Answers the question whether to create the table; each later call asks again and needs
        // an answer of its own.
        m_answers.replies = {true};
        QVERIFY(editor.tableOfContents());
        QVERIFY(m_answers.asked.last().startsWith(QLatin1String("Do you want to create the Table of Contents")));
        QTextDocument *doc = editor.texto->document();
        QStringList lines;
        for (QTextBlock b = doc->firstBlock(); b.isValid() && lines.size() < 4; b = b.next())
            lines << b.text();
        // The headings stood on pages 1, 2 and 3. The table takes a page of its own in front of
        // them, so the numbers listed are 2, 3 and 4 and have to be worked out with the table in
        // place.
        QCOMPARE(lines, QStringList({"Table Of Contents:", "First\t2", "Second\t3", "Third\t4"}));
        QVERIFY(Rtf::hasTableOfContents(doc));
        // The fifth block is the first heading. The break before it is what keeps the table alone
        // on its page.
        QVERIFY(doc->firstBlock().next().next().next().next().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
        const int blocks = doc->blockCount();
        m_answers.replies = {true};
        QVERIFY(editor.tableOfContents());
        QCOMPARE(m_answers.asked.last(), QStringLiteral("Do you want to update the Table of Contents"));
        // The same number of blocks shows that the old table was taken out before the new one went
        // in.
        QCOMPARE(doc->blockCount(), blocks);
        // Saved and read back: the bookmark, the links and the lines.
        TFormEditarDocRtf again(1, QString(), true);
        again.load(editor.rtf());
        QTextDocument *back = again.texto->document();
        QVERIFY(Rtf::hasTableOfContents(back));
        // One table of contents field around its lines, for the headings of every level.
        QCOMPARE(editor.rtf().count("{\\field{\\*\\fldinst TOC \\\\o \"1-9\" \\\\h}{\\fldrslt "), 1);
        // The title and its three lines, blocks 0 to 3, carry the field; the heading after them
        // must not, or an update would take it away with the table.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(back->findBlockByNumber(i).blockFormat().stringProperty(Rtf::TocField), QStringLiteral("TOC \\o \"1-9\" \\h"));
        QVERIFY(!back->findBlockByNumber(4).blockFormat().hasProperty(Rtf::TocField));
        QTextCursor link(back->firstBlock().next());
        link.movePosition(QTextCursor::NextCharacter);
        QVERIFY(link.charFormat().anchorHref().startsWith(QLatin1String("#_Toc")));
        // mid(1) drops the "#" of the link, which leaves the name of the bookmark set on the
        // heading.
        QVERIFY(!Rtf::findBookmark(back, link.charFormat().anchorHref().mid(1)).isNull());
        QCOMPARE(back->firstBlock().next().text(), QStringLiteral("First\t2"));
        // Read back it writes the same.
        QCOMPARE(again.rtf(), editor.rtf());
        m_answers.replies = {false};
        QVERIFY(!again.tableOfContents());
        // Its title in the program's language.
        Idioma::start(Idioma::Language::Spanish);
        m_answers.replies = {true};
        // The result is kept and checked only after the language is back: a failing check returns
        // at once and would leave the later tests in Spanish.
        const bool made = again.tableOfContents();
        Idioma::start(Idioma::Language::English);
        Idioma::setActive(false);
        QVERIFY(made);
        QCOMPARE(back->firstBlock().text(), QStringLiteral("Índice de contenido:"));
        QCOMPARE(back->blockCount(), blocks);
    }

    // Enter at the end of a heading starts body text, not another heading: the table of contents
    // lists the heading alone. Enter inside a heading leaves both halves headings.
    void enterAfterHeading()
    {
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load("{\\rtf1\\ansi Title\\par}");
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTextDocument *doc = editor.texto->document();
        QTextCursor c(doc);
        editor.texto->setTextCursor(c);
        menuAction(&editor, QStringLiteral("Heading 1"))->trigger();
        c.movePosition(QTextCursor::EndOfBlock);
        editor.texto->setTextCursor(c);
        QTest::keyClick(editor.texto, Qt::Key_Return);
        QTest::keyClicks(editor.texto, QStringLiteral("Body"));
        const QTextBlock body = doc->firstBlock().next();
        QCOMPARE(body.text(), QStringLiteral("Body"));
        // The new paragraph has to lose three things: the style, the heading level and the bold
        // letters. Each has its own check.
        QCOMPARE(body.blockFormat().intProperty(Rtf::ParagraphStyle), Rtf::styleNumber(editor.document(), QStringLiteral("Normal")));
        QCOMPARE(body.blockFormat().headingLevel(), 0);
        QCOMPARE(body.begin().fragment().charFormat().fontWeight(), int(QFont::Normal));
        // Position 2 lies inside "Title", so Enter splits it into "Ti" and "tle", and both stay
        // headings.
        c.setPosition(2);
        editor.texto->setTextCursor(c);
        QTest::keyClick(editor.texto, Qt::Key_Return);
        QCOMPARE(doc->findBlockByNumber(1).blockFormat().intProperty(Rtf::ParagraphStyle), Rtf::styleNumber(editor.document(), QStringLiteral("heading 1")));
        // A heading that opens a page: the body text after it stays on that page and is no heading.
        c.movePosition(QTextCursor::End);
        editor.texto->setTextCursor(c);
        menuAction(&editor, QStringLiteral("Page break"))->trigger();
        menuAction(&editor, QStringLiteral("Heading 1"))->trigger();
        QTest::keyClicks(editor.texto, QStringLiteral("Next"));
        QTest::keyClick(editor.texto, Qt::Key_Return);
        QTest::keyClicks(editor.texto, QStringLiteral("More"));
        const QTextBlock more = doc->lastBlock();
        QCOMPARE(more.text(), QStringLiteral("More"));
        QCOMPARE(more.blockFormat().headingLevel(), 0);
        // The break stays with the heading before. If it were copied, "More" would begin yet
        // another page.
        QVERIFY(!(more.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore));
        QVERIFY(more.previous().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
        // The halves of the split heading and "Next" are listed; "Body" and "More" are not, which
        // sums up the whole test.
        QCOMPARE(Rtf::buildTableOfContents(editor.document()), QStringList({"Ti", "tle", "Next"}));
    }

    // A linked picture is kept as its file's name: shown from the file, written without its
    // bytes; once the file is gone, or the link names no plain file, a placeholder shows.
    void linkedGraphics()
    {
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("logo.png"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(png));
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load("{\\rtf1\\ansi Logo: \\par}");
        editor.insertLinkedPicture(png);
        const QByteArray rtf = editor.rtf();
        QVERIFY2(rtf.contains("INCLUDEPICTURE") && rtf.contains("logo.png") && !rtf.contains("\\pict"), rtf.constData());
        // Opens the RTF in a viewer and returns the size of the first picture found along with its
        // field instruction. With no picture the size is invalid and matches neither of the sizes
        // expected below.
        const auto shown = [](const QByteArray &text) {
            TFormEditarDocRtf viewer(0, QString(), true);
            viewer.load(text);
            for (QTextBlock b = viewer.texto->document()->firstBlock(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it)
                    if (it.fragment().charFormat().isImageFormat()) {
                        const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                        const QImage i = viewer.texto->document()->resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
                        return std::pair{i.size(), f.property(Rtf::FieldInstruction).toString()};
                    }
            return std::pair{QSize(), QString()};
        };
        QCOMPARE(shown(rtf).first, QSize(40, 30));
        QVERIFY(QFile::remove(png));
        // 96 x 96 is the placeholder. It differs from the 40 x 30 of the real picture, so the size
        // tells which one is shown.
        QCOMPARE(shown(rtf).first, QSize(96, 96));
        // The link itself is kept while its file is missing, so saving the document again does not
        // lose it.
        QVERIFY(shown(rtf).second.startsWith(QLatin1String("INCLUDEPICTURE")));
        // A device, a folder, a web address and a network share: none is a plain local file, so
        // none may be opened. The backslashes are doubled once for C++ and once for RTF, so the
        // last target reads \\server\share\a.png.
        for (const char *target : {"/dev/zero", "/tmp", "http://example.com/a.png", "\\\\\\\\server\\\\share\\\\a.png"}) {
            const QByteArray link = "{\\rtf1\\ansi{\\field{\\*\\fldinst INCLUDEPICTURE \"" + QByteArray(target) + "\" \\\\d}{\\fldrslt }}\\par}";
            QCOMPARE(shown(link).first, QSize(96, 96));
        }
        // While graphics are embedded, pictures are not linked.
        editor.AccSwitches.at(RtfEditorSettings::EmbeddedGraphics)->setChecked(true);
        QVERIFY(!editor.AccGraphicLinked->isEnabled());
        editor.AccSwitches.at(RtfEditorSettings::EmbeddedGraphics)->setChecked(false);
        QVERIFY(editor.AccGraphicLinked->isEnabled());
    }

    // The style catalogue applies a style of the style sheet and defines one from a paragraph;
    // both are in the RTF's style sheet and come back.
    void styleCatalogue()
    {
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load("{\\rtf1\\ansi Title\\par Said\\par}");
        editor.AccAutoStyles->trigger();
        // The command adds the three headings to "Normal", and the catalogue can then offer them.
        QCOMPARE(Rtf::paragraphStyles(editor.document()), QStringList({"Normal", "heading 1", "heading 2", "heading 3"}));
        const auto restore = TFormEditarDocRtf::runModal;
        QString name;
        bool define = false;
        TFormEditarDocRtf::runModal = [&](QDialog &d) {
            auto *catalogue = qobject_cast<StyleCatalogDialog *>(&d);
            // A dialog that is not the catalogue is turned down, so an unexpected one leads to a
            // failed check and not to a hanging test.
            if (!catalogue)
                return int(QDialog::Rejected);
            catalogue->Nombre->setText(name);
            (define ? catalogue->Definir : catalogue->Aplicar)->click();
            // The button clicked sets the result, so it is the dialog that decides whether it was
            // accepted.
            return d.result();
        };
        // The cursor is still at the start, so the style goes to the first paragraph. The lambda
        // reads name and define by reference, which lets the same hook serve both calls.
        name = QStringLiteral("heading 2");
        editor.AccStyles->trigger();
        QTextCursor c(editor.texto->document()->firstBlock().next());
        QTextCharFormat italic;
        italic.setFontItalic(true);
        // The whole second paragraph is selected and made italic first, because the new style
        // takes its letters from it.
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        c.mergeCharFormat(italic);
        editor.texto->setTextCursor(c);
        name = QStringLiteral("Quote");
        define = true;
        editor.AccStyles->trigger();
        TFormEditarDocRtf::runModal = restore;
        QCOMPARE(editor.texto->document()->firstBlock().blockFormat().headingLevel(), 2);

        TFormEditarDocRtf again(1, QString(), true);
        again.load(editor.rtf());
        // Looked up by name, since the name is what a user knows the style by and the number is
        // chosen by the program.
        const int quote = Rtf::styleNumber(again.document(), QStringLiteral("Quote"));
        QVERIFY(quote >= 0);
        const QTextBlock first = again.texto->document()->firstBlock();
        QCOMPARE(first.blockFormat().intProperty(Rtf::ParagraphStyle), Rtf::styleNumber(again.document(), QStringLiteral("heading 2")));
        QCOMPARE(first.blockFormat().headingLevel(), 2);
        QCOMPARE(first.next().blockFormat().intProperty(Rtf::ParagraphStyle), quote);
        for (const Rtf::Style &st : again.document().styles)
            if (st.number == quote)
                QVERIFY(st.charFormat.fontItalic());
        // A paragraph let go of its style keeps its look.
        QTextCursor q(again.texto->document()->firstBlock().next());
        again.texto->setTextCursor(q);
        menuAction(&again, QStringLiteral("Deactivate style"))->trigger();
        // The style number must be gone altogether, not set to some other style.
        QVERIFY(!again.texto->document()->firstBlock().next().blockFormat().hasProperty(Rtf::ParagraphStyle));
    }

    // Page set-up: paper, orientation and margins chosen in the dialog are the document's, survive
    // the RTF and reach the PDF's pages.
    void pageSetupReachesPdf()
    {
        QTemporaryDir dir;
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load(kThreePages);
        const auto restore = TFormEditarDocRtf::runModal;
        // The margins below are typed in centimetres, so the unit is fixed before the dialog
        // opens.
        FormatUnits::setInches(false);
        TFormEditarDocRtf::runModal = [](QDialog &d) {
            auto *setup = qobject_cast<PageSetupDialog *>(&d);
            if (!setup)
                return int(QDialog::Rejected);
            setup->Papel->setCurrentIndex(setup->Papel->findText(QStringLiteral("A5")));
            setup->Orientacion->setCurrentIndex(1);
            // 1.27 cm are half an inch, or 720 twips. The others are 1440, 2160 and 2880: four
            // different values, so that two margins swapped by mistake would show.
            setup->Izquierda->setValue(1.27);
            setup->Arriba->setValue(2.54);
            setup->Derecha->setValue(3.81);
            setup->Abajo->setValue(5.08);
            return int(QDialog::Accepted);
        };
        editor.AccPageLayout->trigger();
        TFormEditarDocRtf::runModal = restore;
        const Rtf::PageSetup &page = editor.document().page;
        QVERIFY(page.landscape);
        // 210 x 148 mm in twips, turned.
        QCOMPARE(page.paperWidth, 11906);
        // 148 mm / 25.4 x 1440 = 8390.6, rounded to 8391; the 210 mm of the width give 11905.5,
        // rounded to 11906.
        QCOMPARE(page.paperHeight, 8391);
        QCOMPARE(page.marginLeft, 720);
        QCOMPARE(page.marginTop, 1440);
        QCOMPARE(page.marginRight, 2160);
        QCOMPARE(page.marginBottom, 2880);
        QVERIFY(editor.isModified());
        const QByteArray rtf = editor.rtf();
        QVERIFY2(rtf.contains("\\landscape") && rtf.contains("\\margl720") && rtf.contains("\\margb2880"), rtf.constData());
        TFormEditarDocRtf again(1, QString(), true);
        again.load(rtf);
        // Compares the complete set-up after loading, where the checks on the RTF look only for a
        // few words.
        QVERIFY(again.document().page == page);
        const QString out = dir.filePath(QStringLiteral("a5.pdf"));
        QVERIFY(again.createPdf(out));
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed");
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {out});
        QVERIFY(info.waitForFinished(30000));
        // A point is 20 twips: 11906 give 595.3 and 8391 give 419.55. Depending on how the height
        // is rounded it prints as 419.something or 420, and the pattern accepts both.
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        // A5 turned: 595 x 420 points, three pages.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 419(\\.\\d+)?|Page size:\\s+595(\\.\\d+)? x 420"))), qPrintable(text));
        QCOMPARE(pdfPages(out), 3);
    }

    // The memo's pop-up menu offers spelling when the checker has dictionaries: the check only
    // where the memo can be written, the options always.
    void memoMenuSpelling()
    {
        if (!SpellChecker::shared()->available())
            QSKIP("No Hunspell dictionary is installed");
        OptionsRecord options;
        QPlainTextEdit memo;
        memo.setPlainText(QStringLiteral("Tengo un jardin."));
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        Configurar_Memo(&memo, nullptr, QStringLiteral("mNotas"), options);
        QStringList seen;
        // Both start as the opposite of what is expected, so if the menu never appears the checks
        // fail.
        bool checkEnabled = true, optionsEnabled = false;
        // Set up before the menu is asked for, because an open menu holds up the code that opened
        // it. The timer then looks at the menu from inside and closes it.
        QTimer::singleShot(100, &memo, [&] {
            QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *a : menu->actions())
                if (a->menu() && a->text() == QLatin1String("Spelling"))
                    for (QAction *b : a->menu()->actions()) {
                        seen << b->text();
                        if (b->text() == QLatin1String("Spell check"))
                            checkEnabled = b->isEnabled();
                        else if (b->text() == QLatin1String("Options"))
                            optionsEnabled = b->isEnabled();
                    }
            // Without this the menu would stay open and the signal sent below would not return.
            menu->close();
        });
        emit memo.customContextMenuRequested(QPoint(5, 5));
        QCOMPARE(seen, QStringList({"Spell check", "Options"}));
        QVERIFY(!checkEnabled);
        QVERIFY(optionsEnabled);
    }

    // Tab stop leaders chosen in the dialog are written as RTF's leader words and read back.
    void tabLeadersSurvive()
    {
        TabStopsDialog dialog(QTextBlockFormat{});
        // A right-aligned stop with leader number 1, the dotted line, which RTF calls \tldot.
        dialog.addStop(5, QTextOption::RightTab, 1);
        QTextBlockFormat f;
        dialog.apply(f);
        Rtf::Document doc;
        QTextCursor(doc.body()).setBlockFormat(f);
        const QByteArray rtf = Rtf::write(doc);
        // In RTF the kind of tab and its leader come before the \tx that sets the position, so the
        // order of the words matters.
        QVERIFY2(rtf.contains("\\tqr\\tldot\\tx"), rtf.constData());
        Rtf::Document back;
        Rtf::read(rtf, back);
        QCOMPARE(back.body()->firstBlock().blockFormat().property(Rtf::TabLeaders).toList().value(0).toByteArray(), QByteArray("tldot"));
    }
};

// Provides main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestEditarDocRtf)
#include "tst_editardocrtf.moc"
