/*
 * Shows a memo's text in a large window of its own and attaches the ways to open that window to
 * the memos of other forms. Configurar_Memo gives a memo one MemoHook, whose menu or double click
 * runs TFormVerMemo modally over that memo. The viewer works on a copy of the text, and done()
 * carries a changed copy back to the source memo, never to the data set itself. Searching and
 * printing use the copy, so they see edits not yet carried back.
 */
#include "editors/TFormVerMemo.h"

#include "ui/DataControls.h"
#include "editors/SpellCheckDialog.h"
#include "richtext/SpellChecker.h"

#include "base/Messages.h"
#include "datastore/Schema.h"
#include "datastore/DataSet.h"
#include "grid/GridExport.h"
#include "formats/OptionsRecord.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

TFormVerMemo::TFormVerMemo(QPlainTextEdit *source, DataSet *ds, const QString &field, const QString &nameField, OptionsRecord &options,
                           QWidget *parent)
    : QDialog(parent), m_source(source), m_ds(ds), m_field(field), m_options(options)
{
    setObjectName(QStringLiteral("TFormVerMemo"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // Editing needs both a record in edit or insert state and a writable source memo. This is
    // decided once, here, and later governs the title, the read-only state of Memo and whether
    // done() writes back.
    m_editing = ds && (ds->state() == DataSet::Edit || ds->state() == DataSet::Insert) && source && !source->isReadOnly();
    const Field *f = ds ? ds->field(field) : nullptr;
    m_fieldLabel = f ? f->label() : field;
    // A function code of 0, or no data set, leaves m_table empty, and the window and report titles
    // then leave out the table part.
    const int code = ds ? ds->functionCode : 0;
    m_table = code ? Schema::pluralName(code) : QString();
    const QString word = m_editing ? QStringLiteral("Edit") : QStringLiteral("View");
    setWindowTitle(m_table.isEmpty() ? QStringLiteral("%1 field \"%2\"").arg(word, m_fieldLabel)
                                     : QStringLiteral("%1 field \"%2\" in \"%3\"").arg(word, m_fieldLabel, m_table));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    edNombre = new QLineEdit(this);
    edNombre->setObjectName(QStringLiteral("edNombre"));
    edNombre->setReadOnly(true);
    edNombre->setText(ds && ds->isOpen() && ds->hasField(nameField) ? ds->value(nameField).toString() : QString());
    layout->addWidget(edNombre);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(!m_editing);
    const OptionsRecord::FontRecord font = options.font(5538);
    QFont qf(font.name, font.size);
    // The style is a set of bits: 1 is bold and 2 is italic, so 3 gives both.
    qf.setBold(font.style & 1);
    qf.setItalic(font.style & 2);
    Memo->setFont(qf);
    if (source) {
        Memo->setPalette(source->palette());
        Memo->setPlainText(source->toPlainText());
        QTextCursor c = Memo->textCursor();
        // The character count includes the closing paragraph separator, so the last valid position
        // is one less: "abc" counts 4 and allows 0 to 3. The limit keeps the source's cursor
        // position inside the copied text.
        c.setPosition(std::min(source->textCursor().position(), int(Memo->document()->characterCount()) - 1));
        Memo->setTextCursor(c);
    }
    // Taken from Memo after loading rather than from the source, so done() compares two texts read
    // from the same widget and sees only real edits.
    m_original = Memo->toPlainText();
    // Mouse events of a text edit arrive at its viewport, so a filter on Memo itself would not see
    // the double click.
    Memo->viewport()->installEventFilter(this);
    layout->addWidget(Memo, 1);
    auto make = [this, bar](const char *name, const char *caption, const char *key) {
        auto *a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(QKeySequence(QString::fromLatin1(key)));
        // Adding the action to the window as well as to the toolbar ties its shortcut to the
        // window.
        addAction(a);
        bar->addAction(a);
        return a;
    };
    QAction *find = make("AccBuscar", "&Buscar", "Ctrl+F");
    QAction *again = make("AccRepBuscar", "&Repetir búsqueda", "Ctrl+R");
    QAction *print = make("AccImprimir", "Imprimir", "Ctrl+P");
    QAction *close = make("AccCerrar", "&Cerrar", "Esc");
    // A second shortcut for closing, left off the toolbar because it has no caption.
    QAction *closeAlt = new QAction(this);
    closeAlt->setShortcut(QKeySequence(QStringLiteral("Alt+Return")));
    addAction(closeAlt);
    connect(closeAlt, &QAction::triggered, this, &QDialog::accept);
    connect(close, &QAction::triggered, this, &QDialog::accept);
    connect(print, &QAction::triggered, this, [this] { imprimir(); });
    connect(find, &QAction::triggered, this, [this] {
        QDialog dialog(this);
        dialog.setWindowTitle(QStringLiteral("Buscar"));
        auto *form = formLayout(&dialog);
        auto *text = new QLineEdit(m_lastSearch, &dialog);
        auto *matchCase = new QCheckBox(QStringLiteral("Mayúsculas/minúsculas"), &dialog);
        auto *whole = new QCheckBox(QStringLiteral("Palabras completas"), &dialog);
        matchCase->setChecked(m_case);
        whole->setChecked(m_whole);
        form->addRow(QStringLiteral("Texto"), text);
        form->addRow(matchCase);
        form->addRow(whole);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        form->addRow(buttons);
        connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        if (dialog.exec() == QDialog::Accepted && !text->text().isEmpty())
            buscar(text->text(), matchCase->isChecked(), whole->isChecked(), false);
    });
    // Does nothing until a search text has been given; afterwards it reuses that text with the
    // same two options, without asking.
    connect(again, &QAction::triggered, this, [this] {
        if (!m_lastSearch.isEmpty())
            buscar(m_lastSearch, m_case, m_whole, true);
    });
    const QRect monitor = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // Takes 60% of the available width and 90% of the height, centred: the fallback of 1024 by 768
    // gives 614 by 691, as the integer division drops the fraction.
    const QSize size(monitor.width() * 6 / 10, monitor.height() * 9 / 10);
    setGeometry(QRect(monitor.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

bool TFormVerMemo::buscar(const QString &text, bool caseSensitive, bool wholeWords, bool repeat)
{
    // Stored before searching, so the dialog offers the text again and a repeat can use it even
    // when nothing was found.
    m_lastSearch = text;
    m_case = caseSensitive;
    m_whole = wholeWords;
    QTextDocument::FindFlags flags;
    if (caseSensitive)
        flags |= QTextDocument::FindCaseSensitively;
    if (wholeWords)
        flags |= QTextDocument::FindWholeWords;
    // A hit is left selected, so its start is where the next search begins. With a hit at 4, a new
    // search starts at 4 and may find the same place, while a repeat starts at 5 and moves on.
    // Overlapping hits count: "aa" in "aaa" is found at 0 and then at 1.
    const int from = Memo->textCursor().selectionStart() + (repeat ? 1 : 0);
    const QTextCursor hit = Memo->document()->find(text, from, flags);
    // The search runs forward to the end and does not wrap round; on failure the cursor and
    // selection stay as they were.
    if (hit.isNull()) {
        Messages::Avisar(QString(), (repeat ? QStringLiteral("The text \"%1\"\rhas not been found again %2")
                                            : QStringLiteral("The text \"%1\"\rhas not been found %2"))
                                        .arg(text, QString()),
                         Messages::Warning);
        return false;
    }
    Memo->setTextCursor(hit);
    return true;
}

QString TFormVerMemo::reportTitle() const
{
    return m_table.isEmpty() ? QStringLiteral("Content of field \"%1\"").arg(m_fieldLabel)
                             : QStringLiteral("Content of field \"%1\" in \"%2\"").arg(m_fieldLabel, m_table);
}

void TFormVerMemo::imprimir(bool preview)
{
    const GridExport::ReportTexts texts = GridExport::reportTextsOf(m_options);
    const QString header = texts.header, footer = texts.footer;
    // Preview and direct printing share this routine. The page number and height are local to it,
    // so each call the preview makes starts again at page 1 and measures the page layout then in
    // force.
    const auto render = [this, header, footer](QPrinter *printer) {
        QPainter p(printer);
        const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
        const int width = page.width();
        QFont title = p.font();
        title.setBold(true);
        title.setPointSize(12);
        const OptionsRecord::FontRecord mf = m_options.font(4142);
        const QFont text(mf.name, mf.size);
        int pageNo = 1;
        int y = 0;
        // Draws the title, a line with the name and header, and the footer line at the bottom,
        // then leaves the text font set and y at the first body line. With a title 20 high and
        // lines of 15, the name line covers 20 to 35, a blank line follows and the body starts at
        // 50.
        const auto startPage = [&] {
            p.setFont(title);
            const int h = p.fontMetrics().height();
            p.drawText(QRect(0, 0, width, h), Qt::AlignCenter, reportTitle());
            p.setFont(text);
            const int line = p.fontMetrics().height();
            p.drawText(QRect(0, h, width, line), Qt::AlignLeft, edNombre->text());
            p.drawText(QRect(0, h, width, line), Qt::AlignRight, header);
            p.drawText(QRect(0, page.height() - line, width, line), Qt::AlignLeft, footer);
            p.drawText(QRect(0, page.height() - line, width, line), Qt::AlignRight, QStringLiteral("Page %1").arg(pageNo));
            y = h + 2 * line;
        };
        startPage();
        // Measured after startPage() because only then is the text font, not the title font,
        // active.
        const int line = p.fontMetrics().height();
        // Each line as it is, without wrapping.
        for (QTextBlock b = Memo->document()->begin(); b.isValid(); b = b.next()) {
            // Room is kept for this line and the footer. On a page 1000 high with lines of 15, a
            // line at 970 still fits, ending at 985 where the footer begins; the next one opens a
            // new page.
            if (y + 2 * line > page.height()) {
                printer->newPage();
                ++pageNo;
                startPage();
            }
            // This form of drawText takes the baseline, so the ascent is added to make y the top
            // of the line.
            p.drawText(0, y + p.fontMetrics().ascent(), b.text());
            y += line;
        }
    };
    QPrinter printer;
    if (!preview) {
        render(&printer);
        return;
    }
    QPrintPreviewDialog dialog(&printer, this);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, render);
    dialog.exec();
}

// Accepting and rejecting both pass through here, so an edited text is carried back whichever way
// the window is closed.
void TFormVerMemo::done(int result)
{
    // An edited text goes back to the memo it came from; the record is posted by that memo's dialog.
    if (m_editing && m_source && Memo->toPlainText() != m_original) {
        m_source->setPlainText(Memo->toPlainText());
        // Setting the text sends the source's cursor to the start, so it is moved to where the
        // reader was in Memo, within the same limit as in the constructor.
        QTextCursor c = m_source->textCursor();
        c.setPosition(std::min(Memo->textCursor().position(), int(m_source->document()->characterCount()) - 1));
        m_source->setTextCursor(c);
    }
    QDialog::done(result);
}

bool TFormVerMemo::eventFilter(QObject *watched, QEvent *event)
{
    // Accepting goes through done(), so this double click also keeps the edits. Without flag 701
    // it falls through to the usual word selection.
    if (watched == Memo->viewport() && event->type() == QEvent::MouseButtonDblClick && m_options.flag(701)) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

namespace {
// The double click and the pop-up menu of a memo.
class MemoHook : public QObject
{
public:
    // The memo is the parent and deletes the hook with itself. The data set and the options are
    // only referred to, so they must last as long as the memo is in use.
    MemoHook(QPlainTextEdit *memo, DataSet *ds, const QString &field, const QString &nameField, OptionsRecord &options)
        : QObject(memo), m_memo(memo), m_ds(ds), m_field(field), m_nameField(nameField), m_options(options)
    {
        memo->viewport()->installEventFilter(this);
        memo->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scroll area reports the menu position in viewport coordinates, so the viewport does
        // the mapping to the screen.
        connect(memo, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { menu(m_memo->viewport()->mapToGlobal(p)); });
    }

    void maximise()
    {
        // The viewer runs modally on the stack, and its done() has updated the memo by the time
        // exec() returns.
        TFormVerMemo viewer(m_memo, m_ds, m_field, m_nameField, m_options, m_memo->window());
        viewer.exec();
    }

    void menu(const QPoint &at)
    {
        QMenu menu(m_memo);
        menu.setObjectName(QStringLiteral("MenuMemo"));
        // Worked out each time the menu opens, since the record can enter or leave editing between
        // two openings. Commands that change the text need it; copying needs just a selection.
        const bool writable = !m_memo->isReadOnly() && m_memo->isEnabled() && m_ds
                              && (m_ds->state() == DataSet::Edit || m_ds->state() == DataSet::Insert);
        const bool selection = m_memo->textCursor().hasSelection();
        menu.addAction(QStringLiteral("&Maximizar"), this, &MemoHook::maximise);
        menu.addSeparator();
        menu.addAction(QStringLiteral("&Deshacer"), m_memo, &QPlainTextEdit::undo)->setEnabled(writable && m_memo->document()->isUndoAvailable());
        menu.addAction(QStringLiteral("Cor&tar"), m_memo, &QPlainTextEdit::cut)->setEnabled(writable && selection);
        menu.addAction(QStringLiteral("&Copiar"), m_memo, &QPlainTextEdit::copy)->setEnabled(selection);
        menu.addAction(QStringLiteral("&Pegar"), m_memo, &QPlainTextEdit::paste)
            ->setEnabled(writable && !QGuiApplication::clipboard()->text().isEmpty());
        // Removes the selection through the document, leaving the clipboard as it was, unlike
        // cutting.
        menu.addAction(QStringLiteral("&Borrar"), m_memo, [this] { m_memo->textCursor().removeSelectedText(); })->setEnabled(writable && selection);
        menu.addSeparator();
        menu.addAction(QStringLiteral("Seleccionar &todo"), m_memo, &QPlainTextEdit::selectAll);
        if (SpellChecker *checker = SpellChecker::shared(); checker->available()) {
            QMenu *spelling = menu.addMenu(QStringLiteral("Spelling"));
            spelling->addAction(QStringLiteral("Spell check"), m_memo, [this, checker] {
                // The callback makes the cursor it receives the memo's own and scrolls to it, so
                // the place in question shows behind the dialog.
                SpellCheckDialog::check(checker, m_memo->document(), [this](const QTextCursor &c) {
                    m_memo->setTextCursor(c);
                    m_memo->ensureCursorVisible();
                }, m_memo->window());
            })->setEnabled(writable);
            spelling->addAction(QStringLiteral("Options"), m_memo, [this, checker] { SpellOptionsDialog::edit(checker, m_memo->window()); });
        }
        menu.exec(at);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick && m_options.flag(701)) {
            maximise();
            // Consuming the event keeps the memo from also selecting the word under the mouse.
            return true;
        }
        return false;
    }

private:
    QPlainTextEdit *m_memo;
    DataSet *m_ds;
    QString m_field, m_nameField;
    OptionsRecord &m_options;
};
} // namespace

void Configurar_Memo(QPlainTextEdit *memo, DataSet *ds, const QString &field, OptionsRecord &options, const QString &nameField)
{
    // The object name marks a memo that already has its hook, so a repeated call changes nothing
    // and the first data set and field stay in force. A second hook would show the menu twice.
    if (memo && !memo->findChild<QObject *>(QStringLiteral("MemoHook"))) {
        auto *hook = new MemoHook(memo, ds, field, nameField, options);
        hook->setObjectName(QStringLiteral("MemoHook"));
    }
}
