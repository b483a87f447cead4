/*
 * Edits one RTF document, from a data set field or a file, in a dialog with menus, dockable tool
 * bars and a ruler. One text box shows one part of m_doc at a time: load() fills the parts,
 * showPart() swaps them, and watch() turns their edits into changed(), which starts the auto-save
 * and refreshes caption and actions. Saving writes rtf() and ends in markSaved(). m_settings holds
 * the view options that the apply methods carry to the widgets; they are read from and stored in
 * the shared s_options. Editar_Texto() runs the editor modally and writes the field back.
 */
#include "editors/TFormEditarDocRtf.h"

#include "base/FileSafety.h"
#include "base/Messages.h"
#include "base/ProgramDir.h"
#include "datastore/DataSet.h"
#include "editors/FormatDialogs.h"
#include "editors/RtfView.h"
#include "formats/OptionsRecord.h"
#include "richtext/Paragraphs.h"
#include "richtext/Styles.h"
#include "editors/SpellCheckDialog.h"
#include "editors/TFormEditarDocRtfPages.h"
#include "richtext/Bookmarks.h"
#include "richtext/SpellChecker.h"
#include "ui/Idioma.h"
#include "ui/Utilidades.h"

#include <QAbstractTextDocumentLayout>
#include <QActionGroup>
#include <QPainter>
#include <QApplication>
#include <QBuffer>
#include <QColorDialog>
#include <QFontDialog>
#include <QImageReader>
#include <QInputDialog>
#include <QUuid>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSettings>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <QMainWindow>
#include <QIntValidator>
#include <QFontDatabase>
#include <QFontComboBox>
#include <QComboBox>
#include <QVBoxLayout>

// Assigning another function changes how the dialogs passed to it are run, and likewise below how
// a finished PDF is opened. Dialogs shown by static Qt calls, such as QFileDialog::getOpenFileName
// or QColorDialog::getColor, do not pass through here.
std::function<int(QDialog &)> TFormEditarDocRtf::runModal = [](QDialog &d) { return d.exec(); };
std::function<void(const QString &)> TFormEditarDocRtf::openFile = [](const QString &path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
};

// Shared by the editor windows and not owned by them. While it is null the constructor takes the
// default settings, storeSettings() writes nothing back and the PDF folder is kept in QSettings.
OptionsRecord *TFormEditarDocRtf::s_options = nullptr;

namespace {
const QString kTitle = QStringLiteral("Text document");
const QString kPdfFolder = QStringLiteral("Editor/pdfFolder");
// Place and capacity handed to the options record for the PDF folder; askPdf() does not store a
// path longer than 255 characters.
constexpr int kFolderOffset = 10092, kFolderCapacity = 255;
// Must stay in ascending order: Zoom in and Zoom out search it with upper_bound and lower_bound.
const QList<int> kZoomSteps{10, 25, 50, 75, 100, 125, 150, 200, 300, 400, 500};

// A choice of a menu that is one of its group (one on at a time); chosen runs when it is picked.
QAction *addChoice(QMenu *menu, QActionGroup *group, const QString &caption, const QVariant &data, QObject *context,
                   const std::function<void()> &chosen)
{
    QAction *a = menu->addAction(caption);
    a->setCheckable(true);
    a->setData(data);
    group->addAction(a);
    // Connected to triggered and not to toggled: setChecked() called from code moves the mark
    // without running chosen, which applySettings() and the aboutToShow handlers rely on.
    QObject::connect(a, &QAction::triggered, context, chosen);
    return a;
}
} // namespace

// The order of the steps matters. buildMenus() connects to texto and creates m_frame, the parent
// of the central widget; load() uses the actions, the labels and m_speller; applySettings() works
// on all of these and so comes last.
TFormEditarDocRtf::TFormEditarDocRtf(int mode, const QString &title, bool database, QWidget *parent)
    : QDialog(parent), m_mode(mode), m_title(title), m_database(database),
      m_recovery(recoveryFile(ProgramDir::tempDir()))
{
    setObjectName(QStringLiteral("TFormEditarDocRtf"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    texto = new RtfTextView(this);
    texto->setView(&m_settings);
    m_ruler = new RtfRuler(texto, this);
    texto->setObjectName(QStringLiteral("texto"));
    partes = new QTabBar(this);
    partes->setObjectName(QStringLiteral("partes"));
    for (const QString &t : {QStringLiteral("Body"), QStringLiteral("Header"), QStringLiteral("Footer")})
        partes->addTab(t);
    auto *status = new QStatusBar(this);
    m_status = new QLabel(status);
    status->addWidget(m_status, 1);
    m_pageLabel = new QLabel(status);
    m_pageLabel->setObjectName(QStringLiteral("pagina"));
    m_zoomLabel = new QLabel(status);
    m_zoomLabel->setObjectName(QStringLiteral("zoom"));
    status->addPermanentWidget(m_pageLabel);
    status->addPermanentWidget(m_zoomLabel);
    // Each edit or cursor move restarts this single shot, so the pages are counted when the user
    // has paused for 400 ms and not at every key: counting lays out the whole document.
    m_pageTimer.setSingleShot(true);
    m_pageTimer.setInterval(400);
    connect(&m_pageTimer, &QTimer::timeout, this, &TFormEditarDocRtf::updatePageStatus);
    buildMenus();
    auto *centre = new QWidget(m_frame);
    auto *inner = new QVBoxLayout(centre);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(partes);
    inner->addWidget(m_ruler);
    inner->addWidget(texto, 1);
    m_frame->setCentralWidget(centre);
    layout->addWidget(m_frame, 1);
    layout->addWidget(status);
    connect(partes, &QTabBar::currentChanged, this, &TFormEditarDocRtf::showPart);
    connect(texto, &QTextEdit::cursorPositionChanged, this, [this] { m_pageTimer.start(); });

    texto->setReadOnly(readOnly());
    // Key presses arrive at the text box and mouse releases at its viewport, so eventFilter() has
    // to be installed on both.
    texto->installEventFilter(this);
    texto->viewport()->installEventFilter(this);
    QPalette pal = texto->palette();
    // The paper colour tells the mode: pale yellow for 0, pale red for 3, white for the others.
    pal.setColor(QPalette::Base, m_mode == 0 ? QColor(0xff, 0xff, 0xe1) : m_mode == 3 ? QColor(0xff, 0xd0, 0xd0) : QColor(Qt::white));
    texto->setPalette(pal);

    m_autoSaveTimer.setSingleShot(true);
    connect(&m_autoSaveTimer, &QTimer::timeout, this, &TFormEditarDocRtf::autoSave);
    // Ticks once a minute, the unit in which the caption gives the age of the changes.
    m_captionTimer.setInterval(60000);
    connect(&m_captionTimer, &QTimer::timeout, this, &TFormEditarDocRtf::updateCaption);
    setAutoSaveMinutes(5);
    // Spelling as one types where the text may change; hidden text kept from sight in any case.
    m_speller = new SpellHighlighter(!readOnly() && SpellChecker::shared()->available() ? SpellChecker::shared() : nullptr,
                                     texto->document(), this);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        resize(r.width() * 9 / 10, r.height() * 9 / 10);
    }
    load({});
    applySettings(s_options && s_options->value(QStringLiteral("chbParamVentanas")).toBool() ? RtfEditorSettings::read(*s_options)
                                                                                           : RtfEditorSettings::defaults());
}

void TFormEditarDocRtf::setOptions(OptionsRecord *options)
{
    // Only the pointer is kept, so the record must outlive the windows that use it. A window reads
    // it while it is being built: set it before the first editor is made.
    s_options = options;
}

QList<QTextDocument *> TFormEditarDocRtf::parts() const
{
    return {m_doc.body(), m_doc.header(), m_doc.footer(), m_doc.firstHeader(), m_doc.firstFooter()};
}

TFormEditarDocRtf::~TFormEditarDocRtf()
{
    // The highlighter goes first, while the document it is attached to still exists.
    delete m_speller;
    // The parts die with this window before its text box: the box lets go of them first.
    for (QTextDocument *d : {m_doc.body(), m_doc.header(), m_doc.footer(), m_doc.firstHeader(), m_doc.firstFooter()})
        disconnect(d, nullptr, this, nullptr);
    texto->setDocument(new QTextDocument(texto));
}

// Characters outside letters, digits, dot, underscore and hyphen become underscores, so the user
// name cannot add a folder to the path: "a b/c" gives DocRtf-a_b_c.tmp. An empty name becomes
// "user". The result depends on folder and user alone, so a later session finds the file an
// earlier one left.
QString TFormEditarDocRtf::recoveryFile(const QString &folder)
{
    QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    user.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    if (user.isEmpty())
        user = QStringLiteral("user");
    return QDir(folder).filePath(QStringLiteral("DocRtf-%1.tmp").arg(user));
}

void TFormEditarDocRtf::buildMenus()
{
    auto *bar = new QMenuBar(this);
    layout()->setMenuBar(bar);
    // The tool bars dock round the text inside a frame of their own: each one can be moved to
    // another side or row, or hidden.
    m_frame = new QMainWindow(this);
    m_frame->setWindowFlags(Qt::Widget);     // a main window is a window of its own unless told otherwise
    m_frame->setObjectName(QStringLiteral("marco"));
    const QStringList barNames{QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"), QStringLiteral("Links"),
                               QStringLiteral("Table"), QStringLiteral("Style"), QStringLiteral("Font"), QStringLiteral("Font style"),
                               QStringLiteral("Paragraph"), QStringLiteral("Bookmark")};
    // The index ties three things together: the caption in barNames, the
    // RtfEditorSettings::ToolBar value that barOf() looks up and the object name. Keep barNames in
    // the order of that enumeration.
    for (int i = 0; i < RtfEditorSettings::ToolBarCount; ++i) {
        auto *b = new QToolBar(barNames.at(i), m_frame);
        b->setObjectName(QStringLiteral("Barra%1").arg(i));
        m_toolBars << b;
    }
    const auto barOf = [this](RtfEditorSettings::ToolBar which) { return m_toolBars.at(which); };
    // The helpers below capture this variable by reference, so the bar it points to at the time of
    // each call is the one that gets the action. It is switched to the paragraph bar further down.
    QToolBar *tools = barOf(RtfEditorSettings::FontStyleBar);
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    // New and Open belong to file documents; unsaved text is only thrown away when the user says so.
    const auto mayDiscard = [this](const QString &then) {
        return !m_modified || readOnly()
               || Messages::Preguntar(kTitle, QStringLiteral("The document has been modified.\r\rDo you want to DISCARD the changes and %1").arg(then), true,
                                      Messages::YesNo, Messages::Warning);
    };
    AccNew = file->addAction(QStringLiteral("New"), this, [this, mayDiscard] {
        if (!mayDiscard(QStringLiteral("edit a new document?")))
            return;
        // Cleared before load(), which builds the caption and the state of the actions from
        // m_fileName.
        m_fileName.clear();
        load({});
    });
    AccNew->setObjectName(QStringLiteral("AccNew"));
    AccOpen = file->addAction(QStringLiteral("Open"), this, [this, mayDiscard] {
        if (!mayDiscard(QStringLiteral("load a document from disk?")))
            return;
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QFileInfo(m_fileName).path(),
                                                          QStringLiteral("RTF Files (*.rtf);;Text files (*.txt);;All files (*)"));
        if (!path.isEmpty())
            loadFile(path);
    });
    AccOpen->setObjectName(QStringLiteral("AccOpen"));
    for (QAction *a : {AccNew, AccOpen})
        a->setVisible(!m_database);
    AccNew->setEnabled(!readOnly());
    AccSaveExit = file->addAction(QStringLiteral("Save and exit"), this, [this] {
        if (m_database) {
            // Nothing is written here: Editar_Texto() stores the text in the field after accept()
            // has ended the dialog. m_closing tells confirmLeave() and reject() that the user has
            // already chosen to leave with the text kept.
            showPart(0);
            m_closing = true;
            accept();
            return;
        }
        if (AccSave->isEnabled())
            AccSave->trigger();
        // markSaved() clears m_modified after a successful write, so a save that failed or was
        // declined leaves the window open.
        if (!m_modified) {
            m_closing = true;
            accept();
        }
    });
    AccSaveExit->setObjectName(QStringLiteral("AccSaveExit"));
    AccSave = file->addAction(QStringLiteral("Save"), this, [this] {
        const QString ext = QFileInfo(m_fileName).suffix().toLower();
        if (ext != QLatin1String("rtf") && ext != QLatin1String("txt")
            && !Messages::Preguntar(kTitle, QStringLiteral("The format of the file you are going to save is not one of the default formats of this wordprocessor (Rtf or Txt):\r%1\r\rIt is advisable to save the document to another file using the option \"Save As\".\r\rDo you want to save the document to current file although the format of the information could be changed?").arg(m_fileName), true))
            return;
        saveToFile(m_fileName);
    });
    AccSave->setObjectName(QStringLiteral("AccSave"));
    AccSaveAs = file->addAction(QStringLiteral("Save  As"), this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), m_fileName, QStringLiteral("RTF Files (*.rtf)"));
        // The name changes after a successful write only; a failed one leaves Save aimed at the
        // previous file.
        if (!path.isEmpty() && saveToFile(path))
            m_fileName = path;
        updateCaption();
    });
    AccSaveAs->setObjectName(QStringLiteral("AccSaveAs"));
    AccInsertFile = file->addAction(QStringLiteral("Insert file"), this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Insert file"), QString(),
                                                          QStringLiteral("RTF Files (*.rtf);;Text files (*.txt);;All files (*)"));
        if (!path.isEmpty())
            insertFile(path);
    });
    AccInsertFile->setObjectName(QStringLiteral("AccInsertFile"));
    AccInsertFile->setEnabled(!readOnly());
    file->addSeparator();
    buildPrintMenu(file);
    file->addSeparator();
    file->addAction(QStringLiteral("Exit"), this, &QDialog::close);
    barOf(RtfEditorSettings::FileBar)->addActions({AccNew, AccOpen, AccSave, AccSaveExit});
    barOf(RtfEditorSettings::FileBar)->addSeparator();
    barOf(RtfEditorSettings::FileBar)->addActions({AccPrint, AccPreview, AccCreatePdf, AccPageLayout});

    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    QToolBar *editBar = barOf(RtfEditorSettings::EditBar);
    editBar->addAction(edit->addAction(QStringLiteral("Undo"), QKeySequence::Undo, texto, &QTextEdit::undo));
    editBar->addAction(edit->addAction(QStringLiteral("Redo"), QKeySequence::Redo, texto, &QTextEdit::redo));
    edit->addSeparator();
    editBar->addSeparator();
    editBar->addAction(edit->addAction(QStringLiteral("Cut"), QKeySequence::Cut, texto, &QTextEdit::cut));
    editBar->addAction(edit->addAction(QStringLiteral("Copy"), QKeySequence::Copy, texto, &QTextEdit::copy));
    editBar->addAction(edit->addAction(QStringLiteral("Paste"), QKeySequence::Paste, texto, &QTextEdit::paste));
    edit->addSeparator();
    edit->addAction(QStringLiteral("Page break"), this, [this] {
        QTextCursor c = texto->textCursor();
        // A fresh format: the new paragraph gets the page break and none of the other paragraph
        // settings of the one it follows.
        QTextBlockFormat f;
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        c.insertBlock(f);
    });

    edit->addSeparator();
    QAction *find = edit->addAction(QStringLiteral("Find and replace"), this, [this] {
        // The dialog does not block the window and is its child, so a later call finds the same
        // one again and brings it to the front instead of opening a second.
        auto *dialog = findChild<FindReplaceDialog *>();
        if (!dialog)
            dialog = new FindReplaceDialog(texto, this);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    });
    find->setShortcut(QKeySequence::Find);
    editBar->addSeparator();
    editBar->addAction(find);
    QAction *graphic = edit->addAction(QStringLiteral("Graphic (embedded)"), this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Graphic"), QString(),
                                                          QStringLiteral("Graphic Files (*.bmp *.jpg *.jpeg *.png *.gif)"));
        if (!path.isEmpty())
            insertPicture(path);
    });
    graphic->setEnabled(!readOnly());
    AccGraphicLinked = edit->addAction(QStringLiteral("Graphic (linked)"), this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Graphic"), QString(),
                                                          QStringLiteral("Graphic Files (*.bmp *.jpg *.jpeg *.png *.gif *.emf *.wmf)"));
        if (!path.isEmpty())
            insertLinkedPicture(path);
    });
    AccGraphicLinked->setObjectName(QStringLiteral("AccGraphicLinked"));
    AccSymbol = edit->addAction(QStringLiteral("Symbol"), this, [this] {
        SymbolDialog dialog(texto->currentCharFormat().font().family(), this);
        if (runModal(dialog) == QDialog::Accepted && !dialog.symbol().isNull())
            insertSymbol(dialog.symbol(), dialog.family());
    });
    AccSymbol->setObjectName(QStringLiteral("AccSymbol"));
    AccSymbol->setEnabled(!readOnly());
    barOf(RtfEditorSettings::LinksBar)->addActions({graphic, AccGraphicLinked});
    edit->addSeparator();
    QAction *bookmark = edit->addAction(QStringLiteral("Bookmark"), this, [this] {
        // The proposal counts the bookmarks put in during this run of the program.
        static int counter = 0;
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Insert Bookmark"), QStringLiteral("Bookmark name"),
                                                   QLineEdit::Normal, QStringLiteral("Book%1").arg(counter + 1), &ok).trimmed();
        // The number moves on only when a bookmark was really inserted: after Cancel, an empty
        // name or a refused insertion the next proposal is the same again, for example Book1.
        if (ok && !name.isEmpty() && Rtf::addBookmark(texto->textCursor(), name))
            ++counter;
    });
    bookmark->setEnabled(!readOnly());
    QAction *link = edit->addAction(QStringLiteral("Hyperlink"), this, [this] {
        QTextCursor c = texto->textCursor();
        // Without a selection the link covers the word at the cursor; where there is no word
        // either, there is nothing to link and the question is not asked.
        if (!c.hasSelection())
            c.select(QTextCursor::WordUnderCursor);
        if (!c.hasSelection())
            return;
        bool ok = false;
        const QString target = QInputDialog::getText(this, QStringLiteral("Hyperlink"), QStringLiteral("Address or bookmark"), QLineEdit::Normal,
                                                     c.charFormat().anchorHref(), &ok).trimmed();
        // Cancel leaves the link as it was, whereas OK with an empty text goes on to setLink() and
        // removes it.
        if (!ok)
            return;
        setLink(c, target);
    });
    link->setEnabled(!readOnly());
    barOf(RtfEditorSettings::LinksBar)->addAction(link);
    QAction *goTo = edit->addAction(QStringLiteral("Go to bookmark"), this, [this] {
        const QStringList names = Rtf::bookmarks(texto->document());
        if (names.isEmpty())
            return;
        bool ok = false;
        const QString name = QInputDialog::getItem(this, QStringLiteral("Go to bookmark"), QStringLiteral("Bookmark name"), names, 0, false, &ok);
        if (const QTextCursor c = Rtf::findBookmark(texto->document(), name); ok && !c.isNull()) {
            texto->setTextCursor(c);
            texto->ensureCursorVisible();
        }
    });
    barOf(RtfEditorSettings::BookmarkBar)->addActions({bookmark, goTo});

    QMenu *format = bar->addMenu(QStringLiteral("F&ormat"));
    QAction *fontDialog = format->addAction(QStringLiteral("Font"), this, [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, texto->currentCharFormat().font(), this, QStringLiteral("Font"));
        if (!ok)
            return;
        QTextCharFormat f;
        // Copies just the properties the font marks as specified. The setters that follow put
        // family, size, weight, slant, underline and strike-out into the format in any case, so
        // choosing plain text over bold text takes effect in the merge.
        f.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        f.setFontFamilies({font.family()});
        f.setFontPointSize(font.pointSizeF());
        f.setFontWeight(font.weight());
        f.setFontItalic(font.italic());
        f.setFontUnderline(font.underline());
        f.setFontStrikeOut(font.strikeOut());
        texto->mergeCurrentCharFormat(f);
    });
    QAction *colour = format->addAction(QStringLiteral("Text colour"), this, [this] {
        const QColor c = QColorDialog::getColor(texto->textColor(), this, QStringLiteral("Text colour"));
        // An invalid colour is how QColorDialog reports Cancel.
        if (c.isValid())
            texto->setTextColor(c);
    });
    QAction *paragraph = format->addAction(QStringLiteral("Paragraph"), this, [this] {
        ParagraphDialog dialog(texto->textCursor().blockFormat(), this);
        if (runModal(dialog) == QDialog::Accepted)
            texto->textCursor().mergeBlockFormat(dialog.format());
    });
    AccBorders = format->addAction(QStringLiteral("Borders"), this, [this] {
        BordersDialog dialog(texto->textCursor(), this);
        if (runModal(dialog) == QDialog::Accepted)
            dialog.apply(texto->textCursor());
        texto->viewport()->update();
    });
    AccBorders->setObjectName(QStringLiteral("AccBorders"));
    AccNumbers = format->addAction(QStringLiteral("Numbers"), this, [this] {
        NumbersDialog dialog(texto->textCursor(), this);
        if (runModal(dialog) == QDialog::Accepted)
            dialog.apply(texto->textCursor());
    });
    AccNumbers->setObjectName(QStringLiteral("AccNumbers"));
    QAction *tabStops = format->addAction(QStringLiteral("Tabstops"), this, [this] {
        TabStopsDialog dialog(texto->textCursor().blockFormat(), this);
        if (runModal(dialog) != QDialog::Accepted)
            return;
        // Starts empty, so the merge changes what the dialog puts in and leaves the other settings
        // of the selected paragraphs alone.
        QTextBlockFormat f;
        dialog.apply(f);
        texto->textCursor().mergeBlockFormat(f);
    });
    format->addSeparator();
    // Makes a checkable action for one character property. apply fills an empty format, which is
    // merged into the text, so making a selection bold keeps the different fonts and sizes inside
    // it.
    const auto charAction = [&](const QString &caption, const QKeySequence &key, std::function<void(QTextCharFormat &, bool)> apply) {
        QAction *a = format->addAction(caption);
        a->setShortcut(key);
        a->setCheckable(true);
        tools->addAction(a);
        connect(a, &QAction::triggered, this, [this, apply](bool on) {
            QTextCharFormat f;
            apply(f, on);
            texto->mergeCurrentCharFormat(f);
        });
        return a;
    };
    charAction(QStringLiteral("Bold"), QKeySequence::Bold, [](QTextCharFormat &f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    charAction(QStringLiteral("Italic"), QKeySequence::Italic, [](QTextCharFormat &f, bool on) { f.setFontItalic(on); });
    charAction(QStringLiteral("Underline"), QKeySequence::Underline, [](QTextCharFormat &f, bool on) { f.setFontUnderline(on); });
    format->addSeparator();
    tools->addAction(colour);
    // From here on the actions made through tools go to the paragraph bar.
    tools = barOf(RtfEditorSettings::ParagraphBar);
    for (const auto &[caption, align] : {std::pair{QStringLiteral("Align left"), Qt::AlignLeft}, {QStringLiteral("Center"), Qt::AlignHCenter},
                                         {QStringLiteral("Align right"), Qt::AlignRight}, {QStringLiteral("Justify"), Qt::AlignJustify}}) {
        // The lambda needs its own copy of align, since it runs long after the loop variable is
        // gone.
        QAction *a = format->addAction(caption, this, [this, align = align] { texto->setAlignment(align); });
        tools->addAction(a);
    }
    format->addSeparator();
    // The tool bar's quick lists; the menu's "Numbers" opens the dialog.
    const auto listAction = [&](const QString &caption, QTextListFormat::Style style) {
        QAction *a = new QAction(caption, this);
        connect(a, &QAction::triggered, this, [this, style] {
            QTextCursor c = texto->textCursor();
            // Works as a switch that does not look at the kind of list: Numbering on a bulleted
            // paragraph takes it out of its list, and a second click makes it numbered.
            if (c.currentList())
                c.currentList()->remove(c.block());
            else
                c.createList(style);
        });
        tools->addAction(a);
    };
    tools->addSeparator();
    listAction(QStringLiteral("Numbering"), QTextListFormat::ListDecimal);
    listAction(QStringLiteral("Bullets"), QTextListFormat::ListDisc);
    tools->addSeparator();
    tools->addActions({paragraph, AccBorders, tabStops});
    AccLegalOutline = format->addAction(QStringLiteral("Legal outline style"), this, [this] {
        if (Messages::Preguntar(kTitle, QStringLiteral("Do you want to change the outline format to a legal structure (eg: 1.2.1.4)?"), true))
            Rtf::setOutlineStyle(texto->document(), true);
    });
    AccDefaultOutline = format->addAction(QStringLiteral("Default outline style"), this, [this] {
        if (Messages::Preguntar(kTitle, QStringLiteral("Do you want to restore the outline format to its default structure?"), true))
            Rtf::setOutlineStyle(texto->document(), false);
    });
    format->addSeparator();
    AccStyles = format->addAction(QStringLiteral("Style catalog"), this, [this] {
        const QTextBlockFormat bf = texto->textCursor().blockFormat();
        QString current;
        // The catalogue opens on the style of the paragraph at the cursor. Character styles are
        // passed over, and current stays empty when the paragraph has no style or its number is
        // not in the style sheet.
        for (const Rtf::Style &st : m_doc.styles)
            if (!st.character && bf.hasProperty(Rtf::ParagraphStyle) && st.number == bf.intProperty(Rtf::ParagraphStyle))
                current = st.name;
        StyleCatalogDialog dialog(Rtf::paragraphStyles(m_doc), current, this);
        if (runModal(dialog) != QDialog::Accepted)
            return;
        // Define gives the named style the look of the paragraph at the cursor; the other answer
        // goes the opposite way and gives the paragraph the look of the style.
        if (dialog.choice() == StyleCatalogDialog::Define)
            Rtf::defineStyle(m_doc, dialog.styleName(), texto->textCursor());
        else
            Rtf::applyStyle(m_doc, Rtf::styleNumber(m_doc, dialog.styleName()), texto->textCursor());
        // Called directly because the style sheet belongs to m_doc and not to a text document, so
        // watch() would not notice that it changed.
        changed();
    });
    AccEditStyle = format->addAction(QStringLiteral("Edit style"), this, [this] {
        // The paragraph's style takes the paragraph's look.
        const QTextBlockFormat bf = texto->textCursor().blockFormat();
        for (const Rtf::Style &st : m_doc.styles)
            if (!st.character && bf.hasProperty(Rtf::ParagraphStyle) && st.number == bf.intProperty(Rtf::ParagraphStyle)) {
                // The handler leaves the loop right after this: defineStyle() receives m_doc,
                // whose styles are being walked here.
                Rtf::defineStyle(m_doc, st.name, texto->textCursor());
                changed();
                return;
            }
    });
    AccDeactivateStyle = format->addAction(QStringLiteral("Deactivate style"), this, [this] { Rtf::clearStyle(texto->textCursor()); });
    AccAutoStyles = format->addAction(QStringLiteral("Create autoStyles"), this, [this] {
        if (Rtf::createAutoStyles(m_doc) > 0)
            changed();
    });
    AccTableOfContents = format->addAction(QStringLiteral("Create/update Table of Contents"), this, &TFormEditarDocRtf::tableOfContents);
    for (QAction *a : {AccStyles, AccEditStyle, AccDeactivateStyle, AccAutoStyles, AccTableOfContents})
        a->setObjectName(a == AccStyles ? QStringLiteral("AccStyles") : a == AccEditStyle ? QStringLiteral("AccEditStyle")
                         : a == AccDeactivateStyle ? QStringLiteral("AccDeactivateStyle") : a == AccAutoStyles ? QStringLiteral("AccAutoStyles")
                                                                                             : QStringLiteral("AccTableOfContents"));
    format->addAction(QStringLiteral("Heading 1"), this, [this] {
        // The style sheet's heading, made when the document has none.
        if (Rtf::createAutoStyles(m_doc) > 0)
            changed();
        Rtf::applyStyle(m_doc, Rtf::styleNumber(m_doc, QStringLiteral("heading 1")), texto->textCursor());
    });
    QAction *newTable = format->addAction(QStringLiteral("Table"), this, [this] {
        QTextTableFormat f;
        f.setBorder(1);
        f.setBorderCollapse(true);
        f.setCellPadding(4);
        f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // Two rows by two columns across the full text width; Tab in the last cell adds further
        // rows, see eventFilter().
        QTextTable *table = texto->textCursor().insertTable(2, 2, f);
        // Typing goes on in the first cell of the new table.
        texto->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    });
    QToolBar *tableBar = barOf(RtfEditorSettings::TableBar);
    tableBar->addAction(newTable);
    // The cells the cursor or the selection is in keep their text at the top, middle or bottom.
    for (const auto &[caption, align] : {std::pair{QStringLiteral("Align cell top"), QTextCharFormat::AlignTop},
                                         {QStringLiteral("Align cell middle"), QTextCharFormat::AlignMiddle},
                                         {QStringLiteral("Align cell bottom"), QTextCharFormat::AlignBottom}}) {
        QAction *a = format->addAction(caption, this, [this, align = align] { alignCells(align); });
        a->setEnabled(!readOnly());
        tableBar->addAction(a);
    }

    // The paragraph styles at hand, the fonts and their sizes.
    QToolBar *styleBar = barOf(RtfEditorSettings::StyleBar);
    m_styleBox = new QComboBox(styleBar);
    m_styleBox->setObjectName(QStringLiteral("Estilos"));
    m_styleBox->setMinimumContentsLength(14);
    styleBar->addWidget(m_styleBox);
    styleBar->addAction(AccStyles);
    // activated reports what the user picks, including the entry already shown, so picking the
    // same style again reapplies it to the paragraph.
    connect(m_styleBox, &QComboBox::activated, this, [this](int index) {
        const int number = Rtf::styleNumber(m_doc, m_styleBox->itemText(index));
        // A negative number means the style sheet has no style of that name.
        if (number >= 0 && !readOnly()) {
            Rtf::applyStyle(m_doc, number, texto->textCursor());
            changed();
        }
        texto->setFocus();
    });
    QToolBar *fontBar = barOf(RtfEditorSettings::FontBar);
    m_fontBox = new QFontComboBox(fontBar);
    m_fontBox->setObjectName(QStringLiteral("Fuentes"));
    fontBar->addWidget(m_fontBox);
    m_sizeBox = new QComboBox(fontBar);
    m_sizeBox->setObjectName(QStringLiteral("Tamanos"));
    m_sizeBox->setEditable(true);
    m_sizeBox->setToolTip(QStringLiteral("Font size"));
    for (int size : QFontDatabase::standardSizes())
        m_sizeBox->addItem(QString::number(size));
    // Typed sizes are whole points from 1 to 999.
    m_sizeBox->setValidator(new QIntValidator(1, 999, m_sizeBox));
    fontBar->addWidget(m_sizeBox);
    fontBar->addAction(fontDialog);
    connect(m_fontBox, &QFontComboBox::textActivated, this, [this](const QString &family) {
        QTextCharFormat f;
        f.setFontFamilies({family});
        texto->mergeCurrentCharFormat(f);
        texto->setFocus();
    });
    connect(m_sizeBox, &QComboBox::textActivated, this, [this](const QString &size) {
        // Text that is no number converts to 0 and leaves the font size alone.
        if (const double points = size.toDouble(); points > 0) {
            QTextCharFormat f;
            f.setFontPointSize(points);
            texto->mergeCurrentCharFormat(f);
        }
        texto->setFocus();
    });
    connect(texto, &QTextEdit::currentCharFormatChanged, this, [this] { showFormat(); });
    // Both signals are needed: moving to a paragraph of another style may leave the character
    // format the same, and choosing a font at a standing cursor changes the format without a move.
    connect(texto, &QTextEdit::cursorPositionChanged, this, [this] { showFormat(); });

    buildViewMenu(bar);

    QMenu *parts = bar->addMenu(QStringLiteral("&Header and footer"));
    parts->addAction(QStringLiteral("Edit body"), this, [this] { partes->setCurrentIndex(0); });
    parts->addAction(QStringLiteral("Edit header"), this, [this] { partes->setCurrentIndex(1); });
    parts->addAction(QStringLiteral("Edit footer"), this, [this] { partes->setCurrentIndex(2); });
    parts->addSeparator();
    QAction *pageNumber = parts->addAction(QStringLiteral("Insert page number"), this, [this] { insertField(QStringLiteral("PAGE")); });
    QAction *pageCount = parts->addAction(QStringLiteral("Insert number of pages"), this, [this] { insertField(QStringLiteral("NUMPAGES")); });
    parts->addSeparator();
    auto *print = new QActionGroup(this);
    using P = Rtf::HeaderFooterPrint;
    for (const auto &[caption, choice] : {std::pair{QStringLiteral("Never"), P::Never}, {QStringLiteral("On all pages"), P::AllPages},
                                          {QStringLiteral("Not on first page"), P::NotFirstPage}, {QStringLiteral("Only on first page"), P::OnlyFirstPage}}) {
        addChoice(parts, print, caption, int(choice), this, [this, choice = choice] {
            // The text box goes back to the body while the choice changes and then returns to the
            // same tab. The second showPart() picks the header or footer document that fits the
            // new choice, since "Only on first page" has documents of its own.
            const int part = partes->currentIndex();
            showPart(0);
            m_doc.setHeaderFooterPrint(choice);
            showPart(part);
            changed();
        });
    }
    // Marks are set each time the menu opens because the choice belongs to the document and may
    // differ after another one was loaded.
    connect(parts, &QMenu::aboutToShow, this, [this, print, pageNumber, pageCount] {
        for (QAction *a : print->actions())
            a->setChecked(a->data().toInt() == int(m_doc.headerFooterPrint()));
        for (QAction *a : print->actions())
            a->setEnabled(!readOnly());
        pageNumber->setEnabled(!readOnly());
        pageCount->setEnabled(!readOnly());
    });

    QMenu *spelling = bar->addMenu(QStringLiteral("&Spelling"));
    AccSpellCheck = spelling->addAction(QStringLiteral("Spell check"), this, [this] {
        SpellCheckDialog::check(SpellChecker::shared(), texto->document(), [this](const QTextCursor &c) {
            texto->setTextCursor(c);
            texto->ensureCursorVisible();
        }, this);
    });
    AccSpellCheck->setObjectName(QStringLiteral("AccSpellCheck"));
    AccSpellOptions = spelling->addAction(QStringLiteral("Options"), this, [this] { SpellOptionsDialog::edit(SpellChecker::shared(), this); });
    // Without a dictionary the whole Spelling menu is hidden and its two actions are disabled.
    // This is looked up once, when the window is built.
    const bool speller = SpellChecker::shared()->available();
    spelling->menuAction()->setVisible(speller);
    AccSpellCheck->setEnabled(speller && !readOnly());
    AccSpellOptions->setEnabled(speller);

    texto->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(texto, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // exec() at the end returns after the choice was handled, so the menu and the actions
        // parented to it can be freed when this handler ends.
        std::unique_ptr<QMenu> menu(texto->createStandardContextMenu(at));
        SpellChecker *checker = SpellChecker::shared();
        if (checker->available() && !readOnly()) {
            // The suggestions for the word clicked on come first.
            QTextCursor word = texto->cursorForPosition(at);
            word.select(QTextCursor::WordUnderCursor);
            const QString text = word.selectedText();
            QAction *first = menu->actions().value(0);
            if (!text.isEmpty() && !checker->isCorrect(text)) {
                // Six suggestions at most, to keep the usual entries of the menu within reach.
                const QStringList suggestions = checker->suggestions(text).mid(0, 6);
                for (const QString &s : suggestions)
                    menu->insertAction(first, new QAction(s, menu.get()));
                // All suggestions were inserted before the same action and so stand in order at
                // the top: with three of them they are actions 0 to 2. The loop connects exactly
                // those, each with its own copy of the cursor that selects the word.
                for (QAction *a : menu->actions().mid(0, suggestions.size()))
                    connect(a, &QAction::triggered, this, [word, s = a->text()]() mutable { word.insertText(s); });
                QAction *add = new QAction(QStringLiteral("Add to dictionary"), menu.get());
                connect(add, &QAction::triggered, this, [checker, text] { checker->addToUserDictionary(text); });
                menu->insertAction(first, add);
                menu->insertSeparator(first);
            }
            menu->addSeparator();
            QMenu *sub = menu->addMenu(QStringLiteral("Spelling"));
            sub->addAction(AccSpellCheck);
            sub->addAction(AccSpellOptions);
        }
        menu->exec(texto->viewport()->mapToGlobal(at));
    });
    // Menus and bars that would change the text are switched off as a whole; the file, view and
    // bookmark bars stay usable on read-only text.
    if (readOnly()) {
        format->setEnabled(false);
        for (auto which : {RtfEditorSettings::EditBar, RtfEditorSettings::LinksBar, RtfEditorSettings::TableBar, RtfEditorSettings::StyleBar,
                           RtfEditorSettings::FontBar, RtfEditorSettings::FontStyleBar, RtfEditorSettings::ParagraphBar})
            barOf(which)->setEnabled(false);
    }
}

// Aligns the cell at the cursor, or the block of cells when the selection spans several. Outside a
// table it does nothing.
void TFormEditarDocRtf::alignCells(QTextCharFormat::VerticalAlignment align)
{
    QTextCursor c = texto->textCursor();
    QTextTable *table = c.currentTable();
    if (!table)
        return;
    int row = 0, rows = 1, column = 0, columns = 1;
    if (c.hasComplexSelection()) {
        // Fills first row, row count, first column and column count. Rows 1 and 2 over three
        // columns give 1, 2, 0, 3, and the loops below visit six cells.
        c.selectedTableCells(&row, &rows, &column, &columns);
    } else {
        const QTextTableCell cell = table->cellAt(c);
        row = cell.row();
        column = cell.column();
    }
    // One edit block, so a single Undo takes back the alignment of the whole selection.
    c.beginEditBlock();
    for (int r = row; r < row + rows; ++r)
        for (int col = column; col < column + columns; ++col) {
            QTextTableCell cell = table->cellAt(r, col);
            // Starts from the cell's present format, so fill, borders and padding survive
            // setFormat().
            QTextTableCellFormat f = cell.format().toTableCellFormat();
            f.setVerticalAlignment(align);
            cell.setFormat(f);
        }
    c.endEditBlock();
}

void TFormEditarDocRtf::showFormat()
{
    // The boxes of the tool bars follow the text at the cursor.
    const QTextCharFormat f = texto->currentCharFormat();
    // The boxes are being set to match the text here, so they send no signals meanwhile.
    const QSignalBlocker fonts(m_fontBox), sizes(m_sizeBox), styles(m_styleBox);
    const QStringList families = f.fontFamilies().toStringList();
    // Text that names no font or size is displayed in the document's defaults, and the boxes show
    // those rather than staying blank.
    m_fontBox->setCurrentFont(QFont(families.isEmpty() ? m_doc.defaultFont : families.first()));
    const double size = f.fontPointSize() > 0 ? f.fontPointSize() : m_doc.defaultSize;
    m_sizeBox->setEditText(QString::number(size));
    const QStringList names = Rtf::paragraphStyles(m_doc);
    // Runs at each cursor move, so the list is refilled only when the names of the styles differ
    // from those already in the box.
    if (QStringList(names) != [this] {
            QStringList shown;
            for (int i = 0; i < m_styleBox->count(); ++i)
                shown << m_styleBox->itemText(i);
            return shown;
        }()) {
        m_styleBox->clear();
        m_styleBox->addItems(names);
    }
    const QTextBlockFormat bf = texto->textCursor().blockFormat();
    // Stays -1, which leaves the box without a selection, for a paragraph that has no style or
    // whose number the style sheet does not know.
    int current = -1;
    if (bf.hasProperty(Rtf::ParagraphStyle))
        for (const Rtf::Style &st : m_doc.styles)
            if (!st.character && st.number == bf.intProperty(Rtf::ParagraphStyle))
                current = m_styleBox->findText(st.name);
    m_styleBox->setCurrentIndex(current);
}

// Puts one part into the text box: 0 the body, 1 the header, 2 the footer. It is run by the tab
// bar and also called directly by code that needs a certain part, for example the body before the
// table of contents is built.
void TFormEditarDocRtf::showPart(int part)
{
    // A tab bar reports -1 when it has no current tab.
    if (part < 0)
        return;
    // When header and footer are printed on the first page only, the two tabs edit the documents
    // of the first page instead of the general ones.
    const bool first = m_doc.headerFooterPrint() == Rtf::HeaderFooterPrint::OnlyFirstPage;
    QTextDocument *doc = part == 1 ? (first ? m_doc.firstHeader() : m_doc.header())
                         : part == 2 ? (first ? m_doc.firstFooter() : m_doc.footer())
                                     : m_doc.body();
    if (texto->document() != doc) {
        // Drops the watch() connection of the part being left. Without this, coming back to it
        // would connect a second time and each edit would be handled twice.
        disconnect(texto->document(), nullptr, this, nullptr);
        texto->setDocument(doc);
        texto->setReadOnly(readOnly());
        watch(doc);
        // The highlighter follows the text box, so spelling marks and hidden text are treated in
        // the part on view.
        if (m_speller)
            m_speller->setDocument(doc);
    }
    if (partes->currentIndex() != part) {
        // Called directly, the method must move the tab itself; blocked, so that currentChanged
        // does not call it again.
        const QSignalBlocker block(partes);
        partes->setCurrentIndex(part);
    }
    m_pageTimer.start();
    m_status->setText(part == 1 ? Idioma::translated(QStringLiteral("Editing the header")) : part == 2 ? Idioma::translated(QStringLiteral("Editing the footer")) : QString());
}

// Replaces the whole document with the given RTF and shows its body as unmodified text. Empty
// bytes give the new, empty document. m_fileName is left alone: the callers set or clear it.
void TFormEditarDocRtf::load(const QByteArray &rtf)
{
    texto->setDocument(nullptr);
    // Reading clears the document set: the text box must not be left on a part being rebuilt.
    Rtf::read(rtf, m_doc);
    // Removes connections that watch() made for earlier contents, so the body, watched again
    // below, reports each edit once.
    for (QTextDocument *d : {m_doc.body(), m_doc.header(), m_doc.footer(), m_doc.firstHeader(), m_doc.firstFooter()})
        disconnect(d, nullptr, this, nullptr);
    texto->setDocument(m_doc.body());
    if (m_speller)
        m_speller->setDocument(m_doc.body());
    // Text typed where no font is given is written in the document's default font: it is shown in it too.
    QFont font(m_doc.defaultFont);
    font.setPointSizeF(m_doc.defaultSize);
    for (QTextDocument *d : {m_doc.body(), m_doc.header(), m_doc.footer(), m_doc.firstHeader(), m_doc.firstFooter()}) {
        d->setDefaultFont(font);
        // Filling a part marks it as modified, and watch() takes a modified part for one the user
        // has edited.
        d->setModified(false);
    }
    watch(m_doc.body());
    texto->setReadOnly(readOnly());
    texto->moveCursor(QTextCursor::Start);
    if (m_zoomLabel) {
        // Zoom, text options and line width are set on the parts themselves, so they are applied
        // again after each load.
        applyZoom();
        applySwitches();
    }
    // Reset after the steps above, so nothing that loading did counts as an edit by the user. The
    // caption and the actions are computed from these flags and follow them.
    m_modified = m_changedSinceAutoSave = m_autoSaved = false;
    m_firstChange = {};
    updateCaption();
    updateActions();
}

QByteArray TFormEditarDocRtf::rtf() const
{
    return Rtf::write(m_doc);
}

// The one place that records an edit. Text edits get here through watch(); changes to the page,
// the style sheet or the header choice live outside the text documents and call it themselves.
void TFormEditarDocRtf::changed()
{
    if (readOnly())
        return;
    if (!m_modified) {
        // Set by the first change since the last load or save alone: the caption counts the age of
        // the oldest unsaved change.
        m_firstChange = QDateTime::currentDateTime();
        m_captionTimer.start();
    }
    m_modified = true;
    m_changedSinceAutoSave = true;
    // A running timer is not restarted, so steady typing cannot put the auto-save off: with 5
    // minutes it fires 5 minutes after the first change. An interval of 0 means auto-save is
    // disabled.
    if (!m_autoSaveTimer.isActive() && m_autoSaveTimer.interval() > 0)
        m_autoSaveTimer.start();
    updateCaption();
    updateActions();
}

void TFormEditarDocRtf::updateActions()
{
    // A field document can be saved and left once it is modified; a file document also while it
    // has no file name yet.
    AccSaveExit->setEnabled(!readOnly() && (m_database ? m_modified : (m_fileName.isEmpty() || m_modified)));
    // Save needs a file document that still exists on disk and has changes; a new text has to go
    // through Save As first.
    AccSave->setEnabled(!readOnly() && !m_database && QFileInfo::exists(m_fileName) && m_modified);
    AccSaveAs->setEnabled(!m_database || true);
}

void TFormEditarDocRtf::updateCaption()
{
    QString caption;
    if (m_database) {
        caption = readOnly() ? Idioma::translated(QStringLiteral("View database document")) : Idioma::translated(QStringLiteral("Edit database document"));
        if (!m_title.isEmpty())
            caption += QStringLiteral(" [%1]").arg(m_title);
    } else {
        caption = Idioma::translated(QStringLiteral("Edit file document"));
        if (!m_title.isEmpty())
            caption += QLatin1Char(' ') + m_title;
        if (!m_fileName.isEmpty())
            caption += QStringLiteral(" [%1]").arg(m_fileName);
    }
    const QDateTime now = QDateTime::currentDateTime();
    if (m_autoSaved) {
        // Whole minutes, rounded down: 150 seconds give 2. The age is shown only if the text
        // changed after the auto-save; otherwise the recovery copy is up to date and the caption
        // just says autosaved.
        const qint64 minutes = m_autoSaveTime.secsTo(now) / 60;
        caption += m_changedSinceAutoSave && minutes >= 1 ? Idioma::translated(QStringLiteral(" - (autosaved %1 min. ago)")).arg(minutes)
                                                          : Idioma::translated(QStringLiteral(" - (autosaved)"));
    } else if (m_modified) {
        const qint64 minutes = m_firstChange.secsTo(now) / 60;
        caption += minutes < 1 ? Idioma::translated(QStringLiteral(" - (modified)")) : Idioma::translated(QStringLiteral(" - (modified %1 min. ago)")).arg(minutes);
    }
    setWindowTitle(caption);
}

// 0 disables auto-save: the timer keeps the interval 0, which changed() tests before starting it.
// Otherwise a text with changes not yet auto-saved starts a full new interval at once.
void TFormEditarDocRtf::setAutoSaveMinutes(int minutes)
{
    m_autoSaveTimer.stop();
    m_autoSaveTimer.setInterval(minutes * 60000);
    if (minutes > 0 && m_changedSinceAutoSave)
        m_autoSaveTimer.start();
}

// Writes the text to the recovery file, never to the document's own file or field. It does nothing
// when the text has not changed since the last auto-save.
void TFormEditarDocRtf::autoSave()
{
    if (!m_changedSinceAutoSave || readOnly())
        return;
    // While the user works in another window the save is put off and tried again after 10 seconds.
    // A window not on screen is not held back.
    if (isVisible() && !isActiveWindow()) {
        m_autoSaveTimer.start(10000);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_status->setText(Idioma::translated(QStringLiteral("Saving file %1")).arg(m_recovery));
    QDir().mkpath(QFileInfo(m_recovery).path());
    // QSaveFile writes beside the target and replaces it in commit(), so a failure halfway leaves
    // the previous recovery copy whole.
    QSaveFile f(m_recovery);
    const bool ok = FileSafety::writableTarget(m_recovery) && f.open(QIODevice::WriteOnly) && f.write(rtf()) >= 0 && f.commit();
    // After the commit, because that is when the new file takes the place of the old one.
    if (ok)
        FileSafety::restrictToOwner(m_recovery);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // Auto-save is switched off after a failure, so the warning does not come back at every
        // interval; the setting follows, so the menu shows it as disabled.
        setAutoSaveMinutes(0);
        m_settings.autoSaveMinutes = 0;
        Messages::Avisar(kTitle, QStringLiteral("Cannot save %1\r\rAuto-Save disabled!").arg(m_recovery), Messages::Warning);
        return;
    }
    // m_modified stays true: a recovery copy is not a save, and leaving the window still asks
    // about the changes.
    m_autoSaved = true;
    m_changedSinceAutoSave = false;
    m_autoSaveTime = QDateTime::currentDateTime();
    m_captionTimer.start();
    m_autoSaveTimer.setInterval(m_autoSaveTimer.interval() > 10000 ? m_autoSaveTimer.interval() : 5 * 60000);
    updateCaption();
}

void TFormEditarDocRtf::watch(QTextDocument *doc)
{
    // Underlining misspelt words redraws the text without changing it: only an edit the
    // document can undo counts.
    connect(doc, &QTextDocument::contentsChanged, this, [this, doc] {
        if (doc->isModified())
            changed();
        // Restarted on redraws as well as on edits, since a new layout can move the page breaks.
        m_pageTimer.start();
    });
}

// Ends a successful save: the text counts as unchanged, both timers rest until the next edit, and
// the recovery file is deleted because the saved text replaces it.
void TFormEditarDocRtf::markSaved()
{
    // Cleared in each part, or the next redraw of a part still marked as modified would reach
    // changed() through watch().
    for (QTextDocument *d : {m_doc.body(), m_doc.header(), m_doc.footer(), m_doc.firstHeader(), m_doc.firstFooter()})
        d->setModified(false);
    m_modified = m_changedSinceAutoSave = m_autoSaved = false;
    m_captionTimer.stop();
    m_autoSaveTimer.stop();
    QFile::remove(m_recovery);
    updateCaption();
    updateActions();
}

bool TFormEditarDocRtf::saveToFile(const QString &path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QSaveFile f(path);
    // Steps run from left to right and stop at the first failure. Without commit() QSaveFile
    // throws its temporary file away, so the existing document is untouched when a write fails.
    const bool ok = FileSafety::writableTarget(path) && f.open(QIODevice::WriteOnly) && f.write(rtf()) >= 0 && f.commit();
    QApplication::restoreOverrideCursor();
    if (!ok) {
        Messages::Avisar(kTitle, QStringLiteral("Cannot save %1").arg(path), Messages::Error);
        return false;
    }
    // Reached on success only; after a failure the text still counts as modified and the recovery
    // file stays.
    markSaved();
    return true;
}

// Offers the text that an earlier session left in the recovery file. The loop ends when the user
// declines or a copy succeeds; a cancelled file dialog, a refused overwrite or a failed copy leads
// back to the question.
void TFormEditarDocRtf::checkRecovery()
{
    if (!QFileInfo::exists(m_recovery))
        return;
    // The default answer keeps the text: Enter must not throw away what the last session left.
    while (Messages::Preguntar(kTitle, QStringLiteral("There is a previous text document not saved.\r\rDo you want to save it to disk in order to edit it later?"), false)) {
        // The dialog's own overwrite question is off because the one below asks it.
        const QString target = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), QString(), QStringLiteral("RTF Files (*.rtf)"), nullptr,
                                                            QFileDialog::DontConfirmOverwrite);
        if (target.isEmpty())
            continue;
        if (QFileInfo::exists(target)
            && !Messages::Preguntar(kTitle, QStringLiteral("The file already exists:\r%1\r\rDo you want to overwrite it?").arg(target), true))
            continue;
        // QFile::copy() refuses to write over an existing file, so the target has to go first.
        QFile::remove(target);
        if (QFile::copy(m_recovery, target))
            break;
    }
    // Runs after a successful copy and after a refusal alike, so the same text is not offered a
    // second time.
    QFile::remove(m_recovery);
}

// Handles link clicks, Enter and Tab before the text box sees them. Returning true keeps the event
// from the box; whatever is not handled here goes on to QDialog.
bool TFormEditarDocRtf::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == texto->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // A link is followed by a click on read-only text and by Ctrl+click while editing.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QString href = texto->anchorAt(mouse->position().toPoint());
        if (!href.isEmpty() && mouse->button() == Qt::LeftButton && (readOnly() || (mouse->modifiers() & Qt::ControlModifier))) {
            followLink(href);
            return true;
        }
    }
    if (watched == texto && event->type() == QEvent::KeyPress && !readOnly()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        QTextCursor c = texto->textCursor();
        // Enter at the end of a paragraph whose style names another for the next one (a heading is
        // followed by body text) starts that one, so the new paragraph is not a heading too.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)
            && c.atBlockEnd() && !c.hasSelection() && c.blockFormat().hasProperty(Rtf::ParagraphStyle)) {
            const int number = c.blockFormat().intProperty(Rtf::ParagraphStyle);
            int next = number;      // -1: no style at all
            // The style's own successor wins; a heading without one is followed by Normal, and any
            // other style by itself. With a heading numbered 1 and Normal numbered 0, next becomes
            // 0. If there is no style called Normal it turns negative, and the paragraph ends up
            // without a style.
            for (const Rtf::Style &st : m_doc.styles)
                if (!st.character && st.number == number)
                    next = st.next >= 0 ? st.next : st.blockFormat.headingLevel() > 0 ? Rtf::styleNumber(m_doc, QStringLiteral("Normal")) : number;
            // Where the style follows itself, nothing is done here and the key falls through to
            // the page break test and then to the text box.
            if (next != number) {
                c.beginEditBlock();
                QTextBlockFormat following = c.blockFormat();
                following.setPageBreakPolicy(following.pageBreakPolicy() & ~QTextFormat::PageBreak_AlwaysBefore);
                c.insertBlock(following);
                // When no style could be applied, the new paragraph still carries the format
                // copied from the heading, so its style and heading level are taken off by hand.
                if (!Rtf::applyStyle(m_doc, next, c)) {
                    Rtf::clearStyle(c);
                    QTextBlockFormat plain = c.blockFormat();
                    plain.setHeadingLevel(0);
                    c.setBlockFormat(plain);
                }
                c.endEditBlock();
                texto->setTextCursor(c);
                // The box would otherwise go on typing in the look of the heading; the new
                // paragraph's own character format takes over.
                texto->setCurrentCharFormat(c.blockCharFormat());
                return true;
            }
        }
        // A new paragraph takes its format from the one it splits, but the page break stays with
        // the paragraph that opens the page: one Enter must not start another page.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)
            && (c.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) && !c.currentTable()) {
            QTextBlockFormat next = c.blockFormat();
            next.setPageBreakPolicy(next.pageBreakPolicy() & ~QTextFormat::PageBreak_AlwaysBefore);
            // Removing the selection and splitting the paragraph form one step, so one Undo
            // reverses the whole Enter.
            c.beginEditBlock();
            c.removeSelectedText();
            c.insertBlock(next, c.charFormat());
            c.endEditBlock();
            texto->setTextCursor(c);
            return true;
        }
        // In a table Tab moves between cells, adding a row after the last one.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && c.currentTable()
            && !(key->modifiers() & Qt::ControlModifier)) {
            QTextTable *table = c.currentTable();
            const QTextTableCell cell = table->cellAt(c);
            // Cells are numbered row by row, and a merged cell counts by its last column. In a
            // table of 2 rows and 3 columns Tab at row 0, column 2 gives 2, then 3: row 1, column
            // 0. At row 1, column 2 it gives 6, past the end, so a row is added and the cursor
            // goes to row 2, column 0. Backtab counts down from the cell's first column and stops
            // at 0.
            int index = cell.row() * table->columns() + cell.column() + cell.columnSpan() - 1;
            if (key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier))
                index = std::max(0, cell.row() * table->columns() + cell.column() - 1);
            else if (++index >= table->rows() * table->columns())
                table->appendRows(1);
            texto->setTextCursor(table->cellAt(index / table->columns(), index % table->columns()).firstCursorPosition());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormEditarDocRtf::showEvent(QShowEvent *event)
{
    // First showing only: a window that is hidden and shown again keeps the size and place the
    // user gave it.
    if (!m_checked) {
        // 90% of the monitor the window opens on, centred on it.
        if (const QScreen *screen = this->screen()) {
            const QRect r = screen->availableGeometry();
            resize(r.width() * 9 / 10, r.height() * 9 / 10);
            move(r.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QDialog::showEvent(event);
    if (!m_checked) {
        m_checked = true;
        texto->setFocus();
        // Left to the event loop, so the question about a recovered text comes up after the window
        // has finished showing and not inside this event.
        QTimer::singleShot(0, this, &TFormEditarDocRtf::checkRecovery);
    }
}

// True when the window may close: after Save and exit, with nothing changed, on read-only text, or
// when the user agrees to discard the changes. The question is reached only if none of the others
// holds.
bool TFormEditarDocRtf::confirmLeave()
{
    return m_closing || !m_modified || readOnly()
           || Messages::Preguntar(kTitle, QStringLiteral("The document has been modified.\r\rDo you want to DISCARD the changes and exit?"), true,
                                  Messages::YesNo, Messages::Warning);
}

void TFormEditarDocRtf::closeEvent(QCloseEvent *event)
{
    if (!confirmLeave()) {
        event->ignore();
        return;
    }
    // The dialog's own close runs reject(): asked once is enough.
    m_leaveConfirmed = true;
    QDialog::closeEvent(event);
    m_leaveConfirmed = false;
}

void TFormEditarDocRtf::reject()
{
    // Escape leaves through here: it asks like the window's close button does.
    if (!m_leaveConfirmed && !confirmLeave())
        return;
    if (!m_closing) {
        // Leaving without saving: the recovery file goes with the discarded text.
        QFile::remove(m_recovery);
    }
    QDialog::reject();
}

// accept() and reject() both end here, so the view settings are stored however the window is left,
// even if the text is discarded.
void TFormEditarDocRtf::done(int result)
{
    storeSettings();
    QDialog::done(result);
}

// Edits one field and returns true when the user left with Save and exit and the text was stored
// or needed no storing. With a null ds the window works on files and the result is false. The
// record must already be in Edit or Insert state for the field to be written.
bool TFormEditarDocRtf::Editar_Texto(int mode, DataSet *ds, const QString &field, const QString &title, bool post, QWidget *parent)
{
    static bool open = false;
    // One editor at a time: a call made while one is open, for example from an event handled by
    // its modal loop, returns false at once.
    if (open)
        return false;
    open = true;
    TFormEditarDocRtf editor(mode, title, ds != nullptr, parent);
    if (ds)
        editor.load(ds->value(field).toByteArray());
    const bool saved = runModal(editor) == QDialog::Accepted;
    open = false;
    // Viewing, deleting or closing unchanged never writes the field back.
    if (!saved || !ds || editor.readOnly() || !editor.isModified())
        return saved && ds && !editor.readOnly();
    // Setting a field needs a record being edited or inserted; in another state the field is left
    // as it is and the caller gets false.
    if (ds->state() != DataSet::Edit && ds->state() != DataSet::Insert)
        return false;
    // Stored as 7-bit text: the field is a text column.
    ds->setValue(field, QString::fromLatin1(editor.rtf()));
    // After the field has its value: this also deletes the recovery file, which is no longer
    // needed.
    editor.markSaved();
    // Without post the new value stays in the record being edited, and the caller decides whether
    // to post it.
    if (post)
        ds->post();
    return true;
}

// Print covers the whole document; Print selected pages asks for the choice first and hands it to
// the same printDialog().
void TFormEditarDocRtf::buildPrintMenu(QMenu *file)
{
    AccPrint = file->addAction(QStringLiteral("Print"), this, [this] { printDialog({}); });
    AccPrint->setShortcut(QKeySequence::Print);
    AccPrintPages = file->addAction(QStringLiteral("Print selected pages"), this, [this] {
        TFormEditarDocRtfPages pages(this);
        if (runModal(pages) == QDialog::Accepted)
            printDialog(pages.choice());
    });
    AccPreview = file->addAction(QStringLiteral("Preview"), this, &TFormEditarDocRtf::preview);
    AccCreatePdf = file->addAction(QStringLiteral("Create PDF"), this, &TFormEditarDocRtf::askPdf);
    AccCreatePdf->setToolTip(QStringLiteral("Create PDF file"));
    AccPageLayout = file->addAction(QStringLiteral("Page layout"), this, &TFormEditarDocRtf::pageLayout);
    for (QAction *a : {AccPrint, AccPrintPages, AccPreview, AccCreatePdf, AccPageLayout})
        a->setObjectName(a == AccPrint ? QStringLiteral("AccPrint") : a == AccPrintPages ? QStringLiteral("AccPrintPages")
                         : a == AccPreview ? QStringLiteral("AccPreview") : a == AccCreatePdf ? QStringLiteral("AccCreatePdf")
                                                                              : QStringLiteral("AccPageLayout"));
    AccPageLayout->setEnabled(!readOnly());
}

// Page of the body that holds the cursor, found by laying the document out again. Header and
// footer have no page of their own and count as page 1.
int TFormEditarDocRtf::currentPage() const
{
    if (texto->document() != m_doc.body())
        return 1;
    // Laid out as the PDF and the printer lay it out.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter device(&buffer);
    // The same device and resolution as in updatePageStatus(), so both methods find the same page
    // breaks. The buffer only gives the PDF device something to write to.
    device.setResolution(600);
    Rtf::preparePaper(m_doc, &device);
    const Rtf::Pages pages(m_doc, &device);
    return pages.pageOf(texto->textCursor().position());
}

// Shared by the print dialog and the preview. The paper is set again here because the user may
// have changed the printer in the dialog. The cursor's page is passed along for choices that
// depend on it; a result of 0 means no page was printed.
int TFormEditarDocRtf::printOn(QPrinter *printer, const Rtf::PrintChoice &choice)
{
    printer->setFullPage(true);
    Rtf::preparePaper(m_doc, printer);
    return Rtf::print(m_doc, printer, choice, currentPage());
}

void TFormEditarDocRtf::printDialog(const Rtf::PrintChoice &choice)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(m_title.isEmpty() ? kTitle : m_title);
    // The paper of the document is set before the dialog opens, so the dialog starts with it.
    Rtf::preparePaper(m_doc, &printer);
    QPrintDialog dialog(&printer, this);
    // The pages are chosen here or in "Print selected pages", not twice.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (runModal(dialog) != QDialog::Accepted)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int sent = printOn(&printer, choice);
    QApplication::restoreOverrideCursor();
    // Happens for instance when the chosen pages lie outside the document.
    if (sent == 0)
        Messages::Avisar(kTitle, QStringLiteral("There is no page to print."), Messages::Warning);
}

void TFormEditarDocRtf::preview()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    Rtf::preparePaper(m_doc, &printer);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(Idioma::translated(QStringLiteral("Print preview")));
    // The dialog asks for the pages whenever it needs them, also after a change of its settings,
    // and each time they are printed again in full.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) { printOn(p, {}); });
    if (const QScreen *screen = this->screen()) {
        const QRect r = screen->availableGeometry();
        dialog.resize(r.width() * 9 / 10, r.height() * 9 / 10);
        dialog.move(r.center() - dialog.rect().center());
    }
    // The zoom mode belongs to the preview widget inside the dialog, which is reached through its
    // children.
    if (auto *view = dialog.findChild<QPrintPreviewWidget *>())
        view->setZoomMode(QPrintPreviewWidget::FitInView);
    runModal(dialog);
}

void TFormEditarDocRtf::askPdf()
{
    QSettings settings;
    // The last folder used comes from the options record if there is one, else from QSettings.
    const QString folder = s_options ? s_options->string(kFolderOffset, kFolderCapacity) : settings.value(kPdfFolder).toString();
    QFileDialog dialog(this, Idioma::translated(QStringLiteral("Select a PDF file")), QDir(folder).exists() && !folder.isEmpty() ? folder : QString(),
                       QStringLiteral("*.pdf"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // The overwrite question is asked below, once the folder has been remembered.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // The folder is remembered before the PDF is made, so it holds even if the user then declines
    // to overwrite. A path beyond the capacity of the record is not stored, and the earlier folder
    // stays.
    if (const QString chosen = QFileInfo(path).absolutePath(); s_options && chosen.size() <= kFolderCapacity)
        s_options->setString(kFolderOffset, kFolderCapacity, chosen);
    else if (!s_options)
        settings.setValue(kPdfFolder, chosen);
    if (QFileInfo::exists(path)
        && !Messages::Preguntar(kTitle, QStringLiteral("The selected PDF file already exists:\r%1\r\rDo you want to save the report in this PDF file?").arg(path), true))
        return;
    // The PDF is opened only when it was written; createPdf() has already reported a failure.
    if (createPdf(path))
        openFile(path);
}

// Writes the whole document as a PDF, with the program's name and version as its creator. The
// status line shows the target while it runs and the time taken afterwards; on failure it is
// cleared and the reason is shown in a message.
bool TFormEditarDocRtf::createPdf(const QString &path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_status->setText(Idioma::translated(QStringLiteral("Creating PDF file: %1")).arg(path));
    QElapsedTimer clock;
    clock.start();
    QString error;
    const QString creator = (QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()).trimmed();
    const bool ok = FileSafety::writableTarget(path) && Rtf::writePdf(m_doc, path, {}, 1, creator, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        m_status->clear();
        Messages::Avisar(kTitle, QStringLiteral("Cannot create the PDF file %1\r\r%2").arg(path, error), Messages::Error);
        return false;
    }
    // Seconds with one decimal: 1234 ms are shown as 1.2.
    m_status->setText(Idioma::translated(QStringLiteral("Created PDF file in %1 seconds")).arg(QString::number(clock.elapsed() / 1000.0, 'f', 1)));
    return true;
}

void TFormEditarDocRtf::pageLayout()
{
    PageSetupDialog dialog(m_doc.page, this);
    if (runModal(dialog) != QDialog::Accepted)
        return;
    const Rtf::PageSetup page = dialog.page();
    // Confirming the dialog without a change does not mark the document as modified.
    if (page == m_doc.page)
        return;
    m_doc.page = page;
    // The line width follows from paper, margins and gutter, so the text is wrapped anew before
    // the change is recorded.
    applyWrap();
    changed();
}

void TFormEditarDocRtf::insertField(const QString &instruction)
{
    if (readOnly())
        return;
    // Numbers of their own keep two fields side by side apart when written.
    static int counter = 100000;
    QTextCursor c = texto->textCursor();
    QTextCharFormat f = c.charFormat();
    f.setProperty(Rtf::FieldInstruction, instruction);
    f.setProperty(Rtf::FieldNumber, ++counter);
    c.insertText(QStringLiteral("1"), f);
    // Text typed next must not inherit the field properties, or it would become part of the field.
    // The cleaned format is set after the cursor, because setTextCursor() takes the format over
    // from the text.
    f.clearProperty(Rtf::FieldInstruction);
    f.clearProperty(Rtf::FieldNumber);
    texto->setTextCursor(c);
    texto->setCurrentCharFormat(f);
}

void TFormEditarDocRtf::insertPicture(const QString &path)
{
    QImageReader reader(path);
    // Turns the picture as its orientation data says, so a photo taken upright is not shown lying
    // down.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        Messages::Avisar(kTitle, QStringLiteral("Cannot read the picture %1\r\r%2").arg(path, reader.errorString()), Messages::Warning);
        return;
    }
    // Named by a number of its own: the text keeps the picture, not a path on this computer.
    const QString name = QStringLiteral("picture:%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The text holds just the name, so the image has to be registered under it before the picture
    // is inserted.
    texto->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    // The picture may take 600 units at most, or 80 % of the view if that is less and the document
    // has a page width. In a view 500 wide the limit is 400, and a picture of 800 by 600 is scaled
    // by 0.5 to 400 by 300. Smaller pictures keep their size.
    const double width = texto->document()->pageSize().width() > 0 ? std::min(600.0, texto->viewport()->width() * 0.8) : 600.0;
    const double scale = image.width() > width ? width / image.width() : 1.0;
    f.setWidth(image.width() * scale);
    f.setHeight(image.height() * scale);
    texto->textCursor().insertImage(f);
}

// Links the text the cursor selects to target, or takes the link off when target is empty. Merging
// touches the link, underline and colour and keeps font and size.
void TFormEditarDocRtf::setLink(QTextCursor cursor, const QString &target)
{
    QTextCharFormat f;
    if (target.isEmpty()) {
        // The look of a link is undone with it: no underline, and the normal text colour in place
        // of blue.
        f.setAnchor(false);
        f.setAnchorHref(QString());
        f.setFontUnderline(false);
        f.setForeground(texto->palette().text());
    } else {
        // A bookmark of the text is linked as one; anything else is an address.
        const bool bookmark = !Rtf::findBookmark(texto->document(), target).isNull();
        f.setAnchor(true);
        // The leading # marks a bookmark: a target "Annex" that exists as one becomes "#Annex",
        // and "#Annex" stays as it is. followLink() reads the mark in the same way.
        f.setAnchorHref(bookmark && !target.startsWith(QLatin1Char('#')) ? QLatin1Char('#') + target : target);
        f.setFontUnderline(true);
        f.setForeground(QColor(Qt::blue));
    }
    cursor.mergeCharFormat(f);
}

// Looks for a bookmark first, with or without the #, and moves the cursor there. A link with #
// whose bookmark is not in the text on view does nothing; other links are opened outside the
// editor.
void TFormEditarDocRtf::followLink(const QString &href)
{
    const QString name = href.startsWith(QLatin1Char('#')) ? href.mid(1) : href;
    if (const QTextCursor c = Rtf::findBookmark(texto->document(), name); !c.isNull()) {
        texto->setTextCursor(c);
        texto->ensureCursorVisible();
        return;
    }
    if (!href.startsWith(QLatin1Char('#')))
        Utilidades::abrirDocumento(href);
}

// Builds the menu and fills the action lists that applySettings() and applySwitches() work on. It
// needs the tool bars to exist already, since it lists them and fills the view bar.
void TFormEditarDocRtf::buildViewMenu(QMenuBar *bar)
{
    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("MenuView"));
    // The index of a caption is also the index of its switch in m_settings and of its action in
    // AccSwitches, so the captions must keep the order of RtfEditorSettings::Switch.
    const QStringList names{QStringLiteral("Show bookmarks"), QStringLiteral("Show gridlines"), QStringLiteral("Show special characters"),
                            QStringLiteral("Show anchors"), QStringLiteral("Word wrap"), QStringLiteral("Show watermark"),
                            QStringLiteral("Show background"), QStringLiteral("Show rulers"), QStringLiteral("Show pages"),
                            QStringLiteral("Show gutter"), QStringLiteral("Show edition area"), QStringLiteral("Show hidden text"),
                            QStringLiteral("Embedded graphics"), QStringLiteral("Wysiwyg")};
    for (int i = 0; i < RtfEditorSettings::SwitchCount; ++i) {
        QAction *a = view->addAction(names.at(i));
        a->setCheckable(true);
        // toggled also fires on setChecked() from code, which is why applySettings() blocks these
        // actions while it sets them.
        connect(a, &QAction::toggled, this, [this, i](bool on) {
            m_settings.switches[i] = on;
            applySwitches();
        });
        AccSwitches << a;
    }
    view->addSeparator();
    auto *layouts = new QActionGroup(this);
    for (const bool page : {true, false}) {
        // The empty data is enough here, because applySettings() sets the marks through the two
        // action members and not by comparing data.
        QAction *a = addChoice(view, layouts, page ? QStringLiteral("Full page layout") : QStringLiteral("Normal layout"), {}, this,
                               [this, page] {
                                   m_settings.pageLayout = page;
                                   applyWrap();
                               });
        (page ? AccFullPageLayout : AccNormalLayout) = a;
    }
    view->addSeparator();
    view->addAction(QStringLiteral("Zoom 100%"), this, [this] { setZoom(100); });
    view->addAction(QStringLiteral("Zoom page width"), this, &TFormEditarDocRtf::zoomToPageWidth);
    view->addAction(QStringLiteral("Zoom full page"), this, &TFormEditarDocRtf::zoomToFullPage);
    view->addAction(QStringLiteral("Zoom in"), QKeySequence::ZoomIn, this, [this] {
        // First step above the present zoom: 100 goes to 125, and so does 110. At 500 it stays at
        // the last step.
        auto next = std::upper_bound(kZoomSteps.cbegin(), kZoomSteps.cend(), zoom());
        setZoom(next == kZoomSteps.cend() ? kZoomSteps.last() : *next);
    });
    view->addAction(QStringLiteral("Zoom out"), QKeySequence::ZoomOut, this, [this] {
        // lower_bound finds the first step not below the present zoom, and the one before it is
        // taken: 100 goes to 75, and 110 goes to 100. At 10 it stays at the first step.
        auto next = std::lower_bound(kZoomSteps.cbegin(), kZoomSteps.cend(), zoom());
        setZoom(next == kZoomSteps.cbegin() ? kZoomSteps.first() : *(next - 1));
    });
    QMenu *zooms = view->addMenu(QStringLiteral("Zoom factor"));
    for (int step : kZoomSteps)
        zooms->addAction(QStringLiteral("%1%").arg(step), this, [this, step] { setZoom(step); });
    view->addSeparator();
    QMenu *units = view->addMenu(QStringLiteral("Units"));
    auto *unitGroup = new QActionGroup(this);
    for (const bool inches : {false, true}) {
        QAction *a = addChoice(units, unitGroup, inches ? QStringLiteral("Inches") : QStringLiteral("Centimeters"), {}, this,
                               [this, inches] {
                                   m_settings.inches = inches;
                                   // The unit is also told to FormatUnits, which is not tied to
                                   // this window, so applySettings() has to do the same.
                                   FormatUnits::setInches(inches);
                                   m_ruler->update();
                               });
        (inches ? AccInches : AccCentimeters) = a;
    }
    view->addSeparator();
    QMenu *autoSave = view->addMenu(QString());
    autoSave->setObjectName(QStringLiteral("MenuAutoSave"));
    auto *intervals = new QActionGroup(this);
    for (int minutes : {0, 2, 5, 10, 15, 20, 25, 30}) {
        addChoice(autoSave, intervals, minutes ? QStringLiteral("%1 minutes").arg(minutes) : QStringLiteral("Disabled"), minutes, this,
                  [this, minutes] {
                      m_settings.autoSaveMinutes = minutes;
                      setAutoSaveMinutes(minutes);
                  });
    }
    // The caption names the interval in use.
    const auto showInterval = [this, autoSave, intervals] {
        const int minutes = m_settings.autoSaveMinutes;
        // 0 stands for disabled. An interval that is not among the menu's choices still appears in
        // the title, but then no choice is marked.
        autoSave->setTitle(minutes ? QStringLiteral("Auto save (%1 min)").arg(minutes) : QStringLiteral("Auto save (disabled)"));
        for (QAction *a : intervals->actions())
            a->setChecked(a->data().toInt() == minutes);
    };
    connect(autoSave, &QMenu::aboutToShow, this, showInterval);
    // The title is part of the View menu, so it has to be right when that menu opens and not only
    // when the submenu does.
    connect(view, &QMenu::aboutToShow, this, showInterval);
    // Kept as a member so that applySettings() can refresh title and marks after replacing the
    // settings.
    m_showAutoSave = showInterval;
    showInterval();
    QMenu *bars = view->addMenu(QStringLiteral("Tool bars"));
    bars->setObjectName(QStringLiteral("MenuToolBars"));
    for (QToolBar *b : std::as_const(m_toolBars)) {
        QAction *a = b->toggleViewAction();
        // The name follows from the bar's own, so Barra0 gives AccBarra0.
        a->setObjectName(QStringLiteral("Acc") + b->objectName());
        bars->addAction(a);
        AccToolBars << a;
    }
    QToolBar *viewBar = m_toolBars.at(RtfEditorSettings::ViewBar);
    // The actions are picked by caption from the menu above: a caption changed there must be
    // changed here too, or its button goes missing from the bar.
    for (const QString &caption : {QStringLiteral("Zoom 100%"), QStringLiteral("Zoom page width"), QStringLiteral("Zoom full page"),
                                   QStringLiteral("Zoom in"), QStringLiteral("Zoom out")})
        for (QAction *a : view->actions())
            if (a->text() == caption)
                viewBar->addAction(a);
    viewBar->addSeparator();
    viewBar->addActions({AccSwitches.at(RtfEditorSettings::ShowSpecialCharacters), AccFullPageLayout, AccNormalLayout});
}

// Takes the bars out of the frame and puts them back in index order, because each one is added at
// the end of its area. The order in which they are added is therefore their order on the screen.
void TFormEditarDocRtf::placeToolBars(const RtfEditorSettings &settings)
{
    static const Qt::ToolBarArea areas[] = {Qt::TopToolBarArea, Qt::BottomToolBarArea, Qt::LeftToolBarArea, Qt::RightToolBarArea};
    for (QToolBar *b : std::as_const(m_toolBars)) {
        // Bars that were never placed, as when the window is being built, have nothing to be taken
        // out of.
        if (m_frame->toolBarArea(b) == Qt::NoToolBarArea)
            continue;
        // The break is found through the bar, so it is removed while the bar is still in the
        // frame.
        if (m_frame->toolBarBreak(b))
            m_frame->removeToolBarBreak(b);
        m_frame->removeToolBar(b);
    }
    for (int i = 0; i < RtfEditorSettings::ToolBarCount; ++i) {
        const int dock = settings.toolBarDocks[i];
        // The two lowest bits choose the area in the order of the array: 0 top, 1 bottom, 2 left,
        // 3 right. The NewRow flag is tested apart from them.
        const Qt::ToolBarArea area = areas[dock & 3];
        // A break is added at the end of the area, so it must come before the bar that is to open
        // the new row.
        if (dock & RtfEditorSettings::NewRow)
            m_frame->addToolBarBreak(area);
        m_frame->addToolBar(area, m_toolBars.at(i));
        // removeToolBar() hides the bar, so its visibility has to be set again after it is added.
        m_toolBars.at(i)->setVisible(settings.toolBars[i]);
    }
}

void TFormEditarDocRtf::readToolBars()
{
    for (int i = 0; i < RtfEditorSettings::ToolBarCount; ++i) {
        QToolBar *b = m_toolBars.at(i);
        // isHidden() and not isVisible(): a bar also counts as not visible while the window around
        // it is not shown, which says nothing about the user's choice.
        m_settings.toolBars[i] = !b->isHidden();
        const Qt::ToolBarArea area = m_frame->toolBarArea(b);
        int dock = area == Qt::BottomToolBarArea ? RtfEditorSettings::Bottom
                   : area == Qt::LeftToolBarArea ? RtfEditorSettings::Left
                   : area == Qt::RightToolBarArea ? RtfEditorSettings::Right : RtfEditorSettings::Top;
        // Turns the present position back into the value that placeToolBars() reads: the side,
        // plus the flag for a bar that starts a row.
        if (m_frame->toolBarBreak(b))
            dock |= RtfEditorSettings::NewRow;
        m_settings.toolBarDocks[i] = dock;
    }
}

// Replaces the settings as a whole and brings the menus, tool bars, timers and text into line with
// them. m_settings is assigned first, because the methods called afterwards read it and not the
// parameter.
void TFormEditarDocRtf::applySettings(const RtfEditorSettings &settings)
{
    m_settings = settings;
    for (int i = 0; i < RtfEditorSettings::SwitchCount; ++i) {
        // Unblocked, each switch would run applySwitches() on its own; one call further down
        // covers them all.
        const QSignalBlocker block(AccSwitches.at(i));
        AccSwitches.at(i)->setChecked(settings.switches[i]);
    }
    // Setting a mark does not run the handler of a choice, so what these handlers do is done
    // explicitly here: the unit just below, the layout through applySwitches() and setZoom(),
    // which both call applyWrap().
    AccFullPageLayout->setChecked(settings.pageLayout);
    AccNormalLayout->setChecked(!settings.pageLayout);
    AccCentimeters->setChecked(!settings.inches);
    AccInches->setChecked(settings.inches);
    FormatUnits::setInches(settings.inches);
    placeToolBars(settings);
    setAutoSaveMinutes(settings.autoSaveMinutes);
    m_showAutoSave();
    applySwitches();
    setZoom(settings.zoom);
}

void TFormEditarDocRtf::storeSettings()
{
    // Moving or hiding a bar is not recorded while it happens, so the bars are read just before
    // the settings are written.
    readToolBars();
    if (s_options)
        m_settings.write(*s_options);
}

void TFormEditarDocRtf::setZoom(int percent)
{
    // Keeps the zoom between 10 and 500 %, whatever the page width or full page calculation
    // returns.
    m_settings.zoom = std::clamp(percent, 10, 500);
    applyZoom();
}

void TFormEditarDocRtf::applyZoom()
{
    // The text is laid out for a device of the zoomed resolution: fonts, indents, pictures and
    // table borders all grow with it, as they do for a printer.
    const double dpi = texto->logicalDpiY() * m_settings.zoom / 100.0;
    // A one-pixel image serves only to carry the resolution. On a 96 dpi screen 150 % means 144
    // dpi, which is 5669 dots per metre.
    m_zoomDevice = QImage(1, 1, QImage::Format_RGB32);
    m_zoomDevice.setDotsPerMeterX(qRound(dpi / 0.0254));
    m_zoomDevice.setDotsPerMeterY(qRound(dpi / 0.0254));
    for (QTextDocument *d : parts()) {
        // At 100 % the layout goes back to the screen's own resolution. The layouts hold on to the
        // pointer, so the image is a member and not a local variable.
        d->documentLayout()->setPaintDevice(m_settings.zoom == 100 ? nullptr : &m_zoomDevice);
        // From one zoom to another the pointer stays the same and only the resolution behind it
        // changes, so a new layout has to be asked for.
        d->markContentsDirty(0, d->characterCount());
    }
    m_zoomLabel->setText(zoomStatus());
    applyWrap();
    texto->viewport()->update();
    m_ruler->update();
}

QString TFormEditarDocRtf::zoomStatus() const
{
    return QStringLiteral("%1%").arg(m_settings.zoom);
}

void TFormEditarDocRtf::applyWrap()
{
    // Page layout breaks the lines where the page breaks them; word wrap at the window's edge.
    const Rtf::PageSetup &p = m_doc.page;
    // Text width in twips, 1440 to the inch. The lower limit of 720, half an inch, covers margins
    // that leave little or nothing of the paper.
    const int twips = std::max(720, p.paperWidth - p.marginLeft - p.marginRight - p.gutter);
    if (m_settings.switches[RtfEditorSettings::WordWrap] || !m_settings.pageLayout) {
        texto->setLineWrapMode(QTextEdit::WidgetWidth);
    } else {
        // The text box keeps a margin of its own on both sides: the page's text width is inside it.
        const double zoom = m_settings.zoom / 100.0;
        texto->setLineWrapMode(QTextEdit::FixedPixelWidth);
        // Paper 12240 wide with margins of 1800 leaves 8640 twips, or 6 inches: 576 pixels at 96
        // dpi. With a document margin of 4 on both sides that is 584, and at 150 % it is 876.
        texto->setLineWrapColumnOrWidth(qRound((twips / 1440.0 * texto->logicalDpiX() + 2 * texto->document()->documentMargin()) * zoom));
    }
}

// Carries the switches over to the parts, the ruler, the highlighter and the text box. It uses
// m_speller without a test, so the highlighter must exist before the first call.
void TFormEditarDocRtf::applySwitches()
{
    const auto on = [this](RtfEditorSettings::Switch which) { return m_settings.switches[which]; };
    // Paragraph, tab and space marks; lines broken by the fonts' own measures, as the printer breaks them.
    const bool special = on(RtfEditorSettings::ShowSpecialCharacters), wysiwyg = on(RtfEditorSettings::Wysiwyg);
    for (QTextDocument *d : parts()) {
        QTextOption option = d->defaultTextOption();
        // Only the two marks are cleared and set again; other flags of the document stay as they
        // are.
        QTextOption::Flags flags = option.flags() & ~(QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators);
        if (special)
            flags |= QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators;
        // Setting the option makes Qt lay the text out again, so parts that already have it right
        // are skipped.
        if (flags != option.flags() || option.useDesignMetrics() != wysiwyg) {
            option.setFlags(flags);
            option.setUseDesignMetrics(wysiwyg);
            d->setDefaultTextOption(option);
        }
    }
    if (AccGraphicLinked)
        AccGraphicLinked->setEnabled(!readOnly() && !on(RtfEditorSettings::EmbeddedGraphics));
    m_ruler->setVisible(on(RtfEditorSettings::ShowRulers));
    m_speller->setHideHidden(!on(RtfEditorSettings::ShowHiddenText));
    applyWrap();
    // Turning on the page display needs the page starts at once if none have been counted yet;
    // later ones come from the timer.
    if (on(RtfEditorSettings::ShowPages) && texto->pageStarts().isEmpty())
        updatePageStatus();
    texto->viewChanged();
    m_ruler->update();
}

void TFormEditarDocRtf::zoomToPageWidth()
{
    // Width of the paper on the screen at 100 %: 12240 twips are 816 pixels at 96 dpi, so a view
    // 1224 pixels wide gives 150 %. The lower limit of 1 avoids dividing by zero.
    const double paper = m_doc.page.paperWidth / 1440.0 * texto->logicalDpiX();
    setZoom(int(texto->viewport()->width() * 100 / std::max(1.0, paper)));
}

void TFormEditarDocRtf::zoomToFullPage()
{
    const double width = m_doc.page.paperWidth / 1440.0 * texto->logicalDpiX();
    const double height = m_doc.page.paperHeight / 1440.0 * texto->logicalDpiY();
    // The tighter of the two directions decides, so the whole sheet fits. Paper of 816 by 1056
    // pixels in a view of 1224 by 792 gives 1.5 and 0.75, so the zoom is 75 %.
    setZoom(int(std::min(texto->viewport()->width() / std::max(1.0, width), texto->viewport()->height() / std::max(1.0, height)) * 100));
}

// Counts the pages, shows "page/pages" in the status bar and hands the page starts to the text
// box. Header and footer have no pages, so the label and the starts are emptied for them.
void TFormEditarDocRtf::updatePageStatus()
{
    if (texto->document() != m_doc.body()) {
        m_pageLabel->clear();
        texto->setPageStarts({});
        return;
    }
    // Laid out on a PDF device as in currentPage(), because screen metrics could break the pages
    // elsewhere.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter device(&buffer);
    device.setResolution(600);
    Rtf::preparePaper(m_doc, &device);
    const Rtf::Pages pages(m_doc, &device);
    m_pageLabel->setText(QStringLiteral("%1/%2").arg(pages.pageOf(texto->textCursor().position())).arg(pages.count()));
    texto->setPageStarts(pages.pageStarts());
}

QString TFormEditarDocRtf::pageStatus() const
{
    return m_pageLabel->text();
}

void TFormEditarDocRtf::insertLinkedPicture(const QString &path)
{
    if (readOnly())
        return;
    // Shown from the file now; written as a link, so a missing file later shows a placeholder.
    const QImage image = Rtf::linkedPicture(path);
    static int counter = 0;
    // The running number and the unique id keep two insertions of one file apart, so each has a
    // resource of its own.
    const QString name = QStringLiteral("link:%1:%2").arg(++counter).arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    texto->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    static int field = 200000;
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(image.width());
    f.setHeight(image.height());
    // The absolute path goes into a field instruction, so the link does not depend on the folder
    // the program happens to run in. The resource name above says nothing about the file.
    f.setProperty(Rtf::FieldInstruction, Rtf::linkInstruction(QFileInfo(path).absoluteFilePath()));
    // These numbers start at 200000 and those of insertField() at 100000, so the two kinds do not
    // meet until 100000 fields have been inserted in one run.
    f.setProperty(Rtf::FieldNumber, ++field);
    texto->textCursor().insertImage(f);
}

// Inserts a file at the cursor, as RTF if it begins like one and as plain text otherwise. The file
// name and the rest of the document stay as they are; returns false for read-only text or a file
// that cannot be read.
bool TFormEditarDocRtf::insertFile(const QString &path)
{
    if (readOnly())
        return false;
    QFile file(path);
    if (!FileSafety::isRegularFile(path) || !file.open(QIODevice::ReadOnly)) {
        Messages::Avisar(kTitle, QStringLiteral("Cannot read the file %1").arg(path), Messages::Warning);
        return false;
    }
    const QByteArray bytes = file.readAll();
    QTextCursor c = texto->textCursor();
    // The whole insertion is one step for Undo.
    c.beginEditBlock();
    if (bytes.trimmed().startsWith("{\\rtf")) {
        Rtf::Document inserted;
        Rtf::read(bytes, inserted);
        // The pictures come along by name; the paragraph styles by their names in this style sheet.
        QMap<int, int> numbers;
        for (const Rtf::Style &st : inserted.styles) {
            if (st.character)
                continue;
            // A style of the same name in this document is used as it is, so the inserted
            // paragraphs point to the local definition.
            int number = Rtf::styleNumber(m_doc, st.name);
            if (number < 0) {
                Rtf::Style copy = st;
                // A style not known here gets the first number above those in use: with 0, 1 and 5
                // taken it becomes 6.
                number = 0;
                for (const Rtf::Style &mine : m_doc.styles)
                    number = std::max(number, mine.number + 1);
                copy.number = number;
                // These two numbers refer to the other document's style sheet and could point to
                // unrelated styles here, so they are cleared.
                copy.basedOn = copy.next = -1;
                m_doc.styles.append(copy);
            }
            numbers.insert(st.number, number);
        }
        QTextCursor all(inserted.body());
        for (QTextBlock b = inserted.body()->begin(); b.isValid(); b = b.next()) {
            QTextBlockFormat bf = b.blockFormat();
            if (bf.hasProperty(Rtf::ParagraphStyle)) {
                // Translates the paragraph's number to this document before the text is copied; a
                // number missing from the other style sheet becomes 0.
                bf.setProperty(Rtf::ParagraphStyle, numbers.value(bf.intProperty(Rtf::ParagraphStyle), 0));
                QTextCursor(b).setBlockFormat(bf);
            }
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    const QString name = it.fragment().charFormat().toImageFormat().name();
                    // A copied fragment carries the names of its pictures only, so the image data
                    // is registered here under the same name.
                    texto->document()->addResource(QTextDocument::ImageResource, QUrl(name),
                                                   inserted.body()->resource(QTextDocument::ImageResource, QUrl(name)));
                }
        }
        all.select(QTextCursor::Document);
        c.insertFragment(all.selection());
    } else {
        // Plain text: UTF-8 when it is that, else the Windows code page of the office.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Stateless, so bytes that break off in the middle of a character count as an error and do
        // not wait for more input.
        QString text = utf8.decode(bytes);
        if (utf8.hasError())
            text = QString::fromLatin1(bytes);
        // The pairs are replaced first; otherwise each \r\n would become two line ends.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        c.insertText(text);
    }
    c.endEditBlock();
    texto->setTextCursor(c);
    return true;
}

void TFormEditarDocRtf::insertSymbol(QChar symbol, const QString &family)
{
    if (readOnly() || symbol.isNull())
        return;
    QTextCursor c = texto->textCursor();
    QTextCharFormat f = c.charFormat();
    // Kept so that typing goes on in the earlier font: the symbol's family is meant for this one
    // character.
    const QTextCharFormat before = f;
    if (!family.isEmpty())
        f.setFontFamilies({family});
    c.insertText(QString(symbol), f);
    texto->setTextCursor(c);
    texto->setCurrentCharFormat(before);
}

// Asks first, in words that depend on whether the body already has a table of contents. Returns
// false when the text is read-only or the user declines.
bool TFormEditarDocRtf::tableOfContents()
{
    if (readOnly())
        return false;
    const bool update = Rtf::hasTableOfContents(m_doc.body());
    if (!Messages::Preguntar(kTitle, update ? QStringLiteral("Do you want to update the Table of Contents")
                                            : QStringLiteral("Do you want to create the Table of Contents at the beginning of the document?"),
                             false))
        return false;
    // The table goes into the body, so the body is brought on view even if a header or footer was
    // being edited.
    showPart(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Rtf::buildTableOfContents(m_doc, Idioma::translated(QStringLiteral("Table Of Contents:")));
    QApplication::restoreOverrideCursor();
    texto->moveCursor(QTextCursor::Start);
    return true;
}

// Opens a file as the document, replacing the present text without asking; the Open action has
// asked beforehand. If the file cannot be read, the present document stays as it is.
bool TFormEditarDocRtf::loadFile(const QString &path)
{
    QFile file(path);
    if (!FileSafety::isRegularFile(path) || !file.open(QIODevice::ReadOnly)) {
        Messages::Avisar(kTitle, QStringLiteral("Cannot read the file %1").arg(path), Messages::Warning);
        return false;
    }
    const QByteArray bytes = file.readAll();
    // Leading white space is allowed for; the opening characters of RTF decide and not the ending
    // of the file name.
    if (bytes.trimmed().startsWith("{\\rtf")) {
        load(bytes);
    } else {
        // Plain text starts from an empty document, so styles, page and header of the previous one
        // do not remain.
        load({});
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        // Bytes that are not valid UTF-8 are read as Latin-1, where each byte stands for one
        // character, so no input is refused.
        if (utf8.hasError())
            text = QString::fromLatin1(bytes);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        QTextCursor c(m_doc.body());
        c.insertText(text);
        // Inserting the text counted as an edit; a file just opened must not appear as modified.
        markSaved();
        texto->moveCursor(QTextCursor::Start);
    }
    // Set once the contents are in place; caption and actions were computed by load() with the old
    // name and are refreshed here.
    m_fileName = QFileInfo(path).absoluteFilePath();
    updateCaption();
    updateActions();
    return true;
}
