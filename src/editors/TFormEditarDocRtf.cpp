#include "editors/TFormEditarDocRtf.h"

#include "base/FileSafety.h"
#include "base/Messages.h"
#include "base/ProgramDir.h"
#include "datastore/DataSet.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>

std::function<int(QDialog &)> TFormEditarDocRtf::runModal = [](QDialog &d) { return d.exec(); };

namespace {
const QString kTitle = QStringLiteral("Text document");
}

TFormEditarDocRtf::TFormEditarDocRtf(int mode, const QString &title, bool database, QWidget *parent)
    : QDialog(parent), m_mode(mode), m_title(title), m_database(database),
      m_recovery(recoveryFile(ProgramDir::tempDir()))
{
    setObjectName(QStringLiteral("TFormEditarDocRtf"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    texto = new QTextEdit(this);
    texto->setObjectName(QStringLiteral("texto"));
    partes = new QTabBar(this);
    partes->setObjectName(QStringLiteral("partes"));
    for (const QString &t : {QStringLiteral("Body"), QStringLiteral("Header"), QStringLiteral("Footer")})
        partes->addTab(t);
    auto *status = new QStatusBar(this);
    m_status = new QLabel(status);
    status->addWidget(m_status, 1);
    buildMenus();
    layout->addWidget(partes);
    layout->addWidget(texto, 1);
    layout->addWidget(status);
    connect(partes, &QTabBar::currentChanged, this, &TFormEditarDocRtf::showPart);

    texto->setReadOnly(readOnly());
    QPalette pal = texto->palette();
    pal.setColor(QPalette::Base, m_mode == 0 ? QColor(0xff, 0xff, 0xe1) : m_mode == 3 ? QColor(0xff, 0xd0, 0xd0) : QColor(Qt::white));
    texto->setPalette(pal);

    m_autoSaveTimer.setSingleShot(true);
    connect(&m_autoSaveTimer, &QTimer::timeout, this, &TFormEditarDocRtf::autoSave);
    m_captionTimer.setInterval(60000);
    connect(&m_captionTimer, &QTimer::timeout, this, &TFormEditarDocRtf::updateCaption);
    setAutoSaveMinutes(5);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        resize(r.width() * 9 / 10, r.height() * 9 / 10);
    }
    load({});
}

TFormEditarDocRtf::~TFormEditarDocRtf()
{
    // The parts die with this window before its text box: the box lets go of them first.
    for (QTextDocument *d : {m_doc.body(), m_doc.header(), m_doc.footer(), m_doc.firstHeader(), m_doc.firstFooter()})
        disconnect(d, nullptr, this, nullptr);
    texto->setDocument(new QTextDocument(texto));
}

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
    auto *tools = new QToolBar(this);
    static_cast<QVBoxLayout *>(layout())->addWidget(tools);
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    AccSaveExit = file->addAction(QStringLiteral("Save and exit"), this, [this] {
        if (m_database) {
            showPart(0);
            m_closing = true;
            accept();
            return;
        }
        if (AccSave->isEnabled())
            AccSave->trigger();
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
        if (!path.isEmpty() && saveToFile(path))
            m_fileName = path;
        updateCaption();
    });
    AccSaveAs->setObjectName(QStringLiteral("AccSaveAs"));
    file->addSeparator();
    file->addAction(QStringLiteral("Exit"), this, &QDialog::close);

    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->addAction(QStringLiteral("Undo"), QKeySequence::Undo, texto, &QTextEdit::undo);
    edit->addAction(QStringLiteral("Redo"), QKeySequence::Redo, texto, &QTextEdit::redo);
    edit->addSeparator();
    edit->addAction(QStringLiteral("Cut"), QKeySequence::Cut, texto, &QTextEdit::cut);
    edit->addAction(QStringLiteral("Copy"), QKeySequence::Copy, texto, &QTextEdit::copy);
    edit->addAction(QStringLiteral("Paste"), QKeySequence::Paste, texto, &QTextEdit::paste);
    edit->addSeparator();
    edit->addAction(QStringLiteral("Page break"), this, [this] {
        QTextCursor c = texto->textCursor();
        QTextBlockFormat f;
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        c.insertBlock(f);
    });

    QMenu *format = bar->addMenu(QStringLiteral("F&ormat"));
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
    tools->addSeparator();
    for (const auto &[caption, align] : {std::pair{QStringLiteral("Align left"), Qt::AlignLeft}, {QStringLiteral("Center"), Qt::AlignHCenter},
                                         {QStringLiteral("Align right"), Qt::AlignRight}, {QStringLiteral("Justify"), Qt::AlignJustify}}) {
        QAction *a = format->addAction(caption, this, [this, align = align] { texto->setAlignment(align); });
        tools->addAction(a);
    }
    format->addSeparator();
    const auto listAction = [&](const QString &caption, QTextListFormat::Style style) {
        QAction *a = format->addAction(caption, this, [this, style] {
            QTextCursor c = texto->textCursor();
            if (c.currentList())
                c.currentList()->remove(c.block());
            else
                c.createList(style);
        });
        tools->addAction(a);
    };
    listAction(QStringLiteral("Numbers"), QTextListFormat::ListDecimal);
    listAction(QStringLiteral("Bullets"), QTextListFormat::ListDisc);
    format->addAction(QStringLiteral("Heading 1"), this, [this] {
        QTextCursor c = texto->textCursor();
        QTextBlockFormat b = c.blockFormat();
        b.setHeadingLevel(1);
        c.setBlockFormat(b);
        QTextCharFormat f;
        f.setFontWeight(QFont::Bold);
        f.setFontPointSize(16);
        c.select(QTextCursor::BlockUnderCursor);
        c.mergeCharFormat(f);
    });
    format->addAction(QStringLiteral("Table"), this, [this] {
        QTextTableFormat f;
        f.setBorder(1);
        f.setBorderCollapse(true);
        f.setCellPadding(4);
        texto->textCursor().insertTable(2, 2, f);
    });

    QMenu *parts = bar->addMenu(QStringLiteral("&Header and footer"));
    parts->addAction(QStringLiteral("Edit body"), this, [this] { partes->setCurrentIndex(0); });
    parts->addAction(QStringLiteral("Edit header"), this, [this] { partes->setCurrentIndex(1); });
    parts->addAction(QStringLiteral("Edit footer"), this, [this] { partes->setCurrentIndex(2); });
    parts->addSeparator();
    auto *print = new QActionGroup(this);
    using P = Rtf::HeaderFooterPrint;
    for (const auto &[caption, choice] : {std::pair{QStringLiteral("Never"), P::Never}, {QStringLiteral("On all pages"), P::AllPages},
                                          {QStringLiteral("Not on first page"), P::NotFirstPage}, {QStringLiteral("Only on first page"), P::OnlyFirstPage}}) {
        QAction *a = parts->addAction(caption);
        a->setCheckable(true);
        a->setData(int(choice));
        print->addAction(a);
        connect(a, &QAction::triggered, this, [this, choice = choice] {
            const int part = partes->currentIndex();
            showPart(0);
            m_doc.setHeaderFooterPrint(choice);
            showPart(part);
            changed();
        });
    }
    connect(parts, &QMenu::aboutToShow, this, [this, print] {
        for (QAction *a : print->actions())
            a->setChecked(a->data().toInt() == int(m_doc.headerFooterPrint()));
        for (QAction *a : print->actions())
            a->setEnabled(!readOnly());
    });
    if (readOnly()) {
        format->setEnabled(false);
        tools->setEnabled(false);
    }
}

void TFormEditarDocRtf::showPart(int part)
{
    if (part < 0)
        return;
    const bool first = m_doc.headerFooterPrint() == Rtf::HeaderFooterPrint::OnlyFirstPage;
    QTextDocument *doc = part == 1 ? (first ? m_doc.firstHeader() : m_doc.header())
                         : part == 2 ? (first ? m_doc.firstFooter() : m_doc.footer())
                                     : m_doc.body();
    if (texto->document() != doc) {
        disconnect(texto->document(), nullptr, this, nullptr);
        texto->setDocument(doc);
        texto->setReadOnly(readOnly());
        connect(doc, &QTextDocument::contentsChanged, this, &TFormEditarDocRtf::changed);
    }
    if (partes->currentIndex() != part) {
        const QSignalBlocker block(partes);
        partes->setCurrentIndex(part);
    }
    m_status->setText(part == 1 ? QStringLiteral("Editing the header") : part == 2 ? QStringLiteral("Editing the footer") : QString());
}

void TFormEditarDocRtf::load(const QByteArray &rtf)
{
    texto->setDocument(nullptr);
    // Reading clears the document set: the text box must not be left on a part being rebuilt.
    Rtf::read(rtf, m_doc);
    for (QTextDocument *d : {m_doc.body(), m_doc.header(), m_doc.footer(), m_doc.firstHeader(), m_doc.firstFooter()})
        disconnect(d, nullptr, this, nullptr);
    texto->setDocument(m_doc.body());
    connect(m_doc.body(), &QTextDocument::contentsChanged, this, &TFormEditarDocRtf::changed);
    texto->setReadOnly(readOnly());
    texto->moveCursor(QTextCursor::Start);
    m_modified = m_changedSinceAutoSave = m_autoSaved = false;
    m_firstChange = {};
    updateCaption();
    updateActions();
}

QByteArray TFormEditarDocRtf::rtf() const
{
    return Rtf::write(m_doc);
}

void TFormEditarDocRtf::changed()
{
    if (readOnly())
        return;
    if (!m_modified) {
        m_firstChange = QDateTime::currentDateTime();
        m_captionTimer.start();
    }
    m_modified = true;
    m_changedSinceAutoSave = true;
    if (!m_autoSaveTimer.isActive() && m_autoSaveTimer.interval() > 0)
        m_autoSaveTimer.start();
    updateCaption();
    updateActions();
}

void TFormEditarDocRtf::updateActions()
{
    AccSaveExit->setEnabled(!readOnly() && (m_database ? m_modified : (m_fileName.isEmpty() || m_modified)));
    AccSave->setEnabled(!readOnly() && !m_database && QFileInfo::exists(m_fileName) && m_modified);
    AccSaveAs->setEnabled(!m_database || true);
}

void TFormEditarDocRtf::updateCaption()
{
    QString caption;
    if (m_database) {
        caption = readOnly() ? QStringLiteral("View database document") : QStringLiteral("Edit database document");
        if (!m_title.isEmpty())
            caption += QStringLiteral(" [%1]").arg(m_title);
    } else {
        caption = QStringLiteral("Edit file document");
        if (!m_title.isEmpty())
            caption += QLatin1Char(' ') + m_title;
        if (!m_fileName.isEmpty())
            caption += QStringLiteral(" [%1]").arg(m_fileName);
    }
    const QDateTime now = QDateTime::currentDateTime();
    if (m_autoSaved) {
        const qint64 minutes = m_autoSaveTime.secsTo(now) / 60;
        caption += m_changedSinceAutoSave && minutes >= 1 ? QStringLiteral(" - (autosaved %1 min. ago)").arg(minutes)
                                                          : QStringLiteral(" - (autosaved)");
    } else if (m_modified) {
        const qint64 minutes = m_firstChange.secsTo(now) / 60;
        caption += minutes < 1 ? QStringLiteral(" - (modified)") : QStringLiteral(" - (modified %1 min. ago)").arg(minutes);
    }
    setWindowTitle(caption);
}

void TFormEditarDocRtf::setAutoSaveMinutes(int minutes)
{
    m_autoSaveTimer.stop();
    m_autoSaveTimer.setInterval(minutes * 60000);
    if (minutes > 0 && m_changedSinceAutoSave)
        m_autoSaveTimer.start();
}

void TFormEditarDocRtf::autoSave()
{
    if (!m_changedSinceAutoSave || readOnly())
        return;
    if (isVisible() && !isActiveWindow()) {
        m_autoSaveTimer.start(10000);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_status->setText(QStringLiteral("Saving file %1").arg(m_recovery));
    QDir().mkpath(QFileInfo(m_recovery).path());
    QSaveFile f(m_recovery);
    const bool ok = FileSafety::writableTarget(m_recovery) && f.open(QIODevice::WriteOnly) && f.write(rtf()) >= 0 && f.commit();
    if (ok)
        FileSafety::restrictToOwner(m_recovery);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        setAutoSaveMinutes(0);
        Messages::Avisar(kTitle, QStringLiteral("Cannot save %1\r\rAuto-Save disabled!").arg(m_recovery), Messages::Warning);
        return;
    }
    m_autoSaved = true;
    m_changedSinceAutoSave = false;
    m_autoSaveTime = QDateTime::currentDateTime();
    m_captionTimer.start();
    m_autoSaveTimer.setInterval(m_autoSaveTimer.interval() > 10000 ? m_autoSaveTimer.interval() : 5 * 60000);
    updateCaption();
}

void TFormEditarDocRtf::markSaved()
{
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
    const bool ok = FileSafety::writableTarget(path) && f.open(QIODevice::WriteOnly) && f.write(rtf()) >= 0 && f.commit();
    QApplication::restoreOverrideCursor();
    if (!ok) {
        Messages::Avisar(kTitle, QStringLiteral("Cannot save %1").arg(path), Messages::Error);
        return false;
    }
    markSaved();
    return true;
}

void TFormEditarDocRtf::checkRecovery()
{
    if (!QFileInfo::exists(m_recovery))
        return;
    // The default answer keeps the text: Enter must not throw away what the last session left.
    while (Messages::Preguntar(kTitle, QStringLiteral("There is a previous text document not saved.\r\rDo you want to save it to disk in order to edit it later?"), false)) {
        const QString target = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), QString(), QStringLiteral("RTF Files (*.rtf)"), nullptr,
                                                            QFileDialog::DontConfirmOverwrite);
        if (target.isEmpty())
            continue;
        if (QFileInfo::exists(target)
            && !Messages::Preguntar(kTitle, QStringLiteral("The file already exists:\r%1\r\rDo you want to overwrite it?").arg(target), true))
            continue;
        QFile::remove(target);
        if (QFile::copy(m_recovery, target))
            break;
    }
    QFile::remove(m_recovery);
}

void TFormEditarDocRtf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_checked) {
        m_checked = true;
        QTimer::singleShot(0, this, &TFormEditarDocRtf::checkRecovery);
    }
}

void TFormEditarDocRtf::closeEvent(QCloseEvent *event)
{
    if (!m_closing && m_modified && !readOnly()
        && !Messages::Preguntar(kTitle, QStringLiteral("The document has been modified.\r\rDo you want to DISCARD the changes and exit?"), true,
                                Messages::YesNo, Messages::Warning)) {
        event->ignore();
        return;
    }
    if (!m_closing) {
        // Leaving without saving: the recovery file goes with the discarded text.
        QFile::remove(m_recovery);
    }
    QDialog::closeEvent(event);
}

bool TFormEditarDocRtf::Editar_Texto(int mode, DataSet *ds, const QString &field, const QString &title, bool post, QWidget *parent)
{
    static bool open = false;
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
    if (ds->state() != DataSet::Edit && ds->state() != DataSet::Insert)
        return false;
    // Stored as 7-bit text: the field is a text column.
    ds->setValue(field, QString::fromLatin1(editor.rtf()));
    editor.markSaved();
    if (post)
        ds->post();
    return true;
}
