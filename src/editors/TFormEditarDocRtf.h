#pragma once

#include "editors/RtfEditorSettings.h"
#include "editors/RtfView.h"
#include "richtext/RtfDocument.h"
#include "richtext/RtfPrint.h"

#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QTextCharFormat>
#include <QTimer>

#include <functional>

class DataSet;
class OptionsRecord;
class QPrinter;
class SpellHighlighter;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QToolBar;
class QComboBox;
class QFontComboBox;
class QMainWindow;
class QTabBar;
class QTextCursor;
class QTextDocument;
class QTextEdit;

// The word processor of a record's text document (the mDocRtf field) or of a file on disk.
// Modes: 0 view, 1 and 2 edit, 3 shows the text of a record being deleted (read-only).
class TFormEditarDocRtf : public QDialog
{
    Q_OBJECT

public:
    TFormEditarDocRtf(int mode, const QString &title, bool database, QWidget *parent = nullptr);
    ~TFormEditarDocRtf() override;

    // Opens the editor on the field of the data set's current record; true after "Save and exit".
    // Only an edit mode with a changed text writes the field back; post posts the record then.
    static bool Editar_Texto(int mode, DataSet *ds, const QString &field, const QString &title, bool post,
                             QWidget *parent = nullptr);
    // The per-user recovery file in the given folder: a shared program folder must not hand one
    // user's unsaved text to another.
    static QString recoveryFile(const QString &folder);
    // How a modal dialog runs; tests replace it.
    static std::function<int(QDialog &)> runModal;

    void load(const QByteArray &rtf);
    QByteArray rtf() const;
    bool isModified() const { return m_modified; }
    bool readOnly() const { return m_mode == 0 || m_mode == 3; }
    void setAutoSaveMinutes(int minutes);
    void autoSave();                    // the timer's step, callable by tests
    QString recoveryPath() const { return m_recovery; }
    void checkRecovery();               // offers a text left by an earlier session
    void markSaved();

    // The page of the body the cursor is on, as printed.
    int currentPage() const;
    // Prints the choice of pages on the printer (already set up by the caller).
    int printOn(QPrinter *printer, const Rtf::PrintChoice &choice);
    // Writes the whole document to a PDF file with the status texts; false when it could not.
    bool createPdf(const QString &path);
    Rtf::Document &document() { return m_doc; }
    // Links the cursor's text to a bookmark of the document or an address; an empty target unlinks.
    void setLink(QTextCursor cursor, const QString &target);
    // Goes to the bookmark a link names, or opens its address with the desktop's program.
    void followLink(const QString &href);
    // Puts a picture file into the text at the cursor, kept in the document itself.
    void insertPicture(const QString &path);
    // Reads a file into the editor as its document (RTF, or plain text); false when it cannot.
    bool loadFile(const QString &path);
    // Puts a picture into the text as a link to its file: the document keeps the file's name.
    void insertLinkedPicture(const QString &path);
    // Inserts an RTF or text file at the cursor; the document keeps its own file name.
    bool insertFile(const QString &path);
    // A character in the given font at the cursor.
    void insertSymbol(QChar symbol, const QString &family);
    // Creates or updates the table of contents after asking; false when not asked for.
    bool tableOfContents();
    // How a finished PDF is opened; tests replace it.
    static std::function<void(const QString &)> openFile;
    // The program's options: the editor's view settings and its last PDF folder live there.
    static void setOptions(OptionsRecord *options);

    // View: the zoom in percent (10-500), the page width and whole page zooms, the switches,
    // the layout and the units, as they are stored in the options.
    void setZoom(int percent);
    int zoom() const { return m_settings.zoom; }
    void zoomToPageWidth();
    void zoomToFullPage();
    const RtfEditorSettings &settings() const { return m_settings; }
    void applySettings(const RtfEditorSettings &settings);
    // The status bar's page "current/count" of the body, worked out now.
    void updatePageStatus();
    QString pageStatus() const;
    QString zoomStatus() const;

    RtfTextView *texto = nullptr;
    RtfRuler *m_ruler = nullptr;
    QTabBar *partes = nullptr;
    QAction *AccSaveExit = nullptr, *AccSave = nullptr, *AccSaveAs = nullptr, *AccNew = nullptr, *AccOpen = nullptr;
    QAction *AccPrint = nullptr, *AccPrintPages = nullptr, *AccPreview = nullptr, *AccCreatePdf = nullptr, *AccPageLayout = nullptr;
    QAction *AccSpellCheck = nullptr, *AccSpellOptions = nullptr;
    QAction *AccBorders = nullptr, *AccNumbers = nullptr, *AccLegalOutline = nullptr, *AccDefaultOutline = nullptr;
    QAction *AccGraphicLinked = nullptr, *AccSymbol = nullptr, *AccInsertFile = nullptr, *AccStyles = nullptr, *AccEditStyle = nullptr,
            *AccDeactivateStyle = nullptr, *AccAutoStyles = nullptr, *AccTableOfContents = nullptr;
    QList<QAction *> AccSwitches;       // in the order of RtfEditorSettings::Switch
    QAction *AccFullPageLayout = nullptr, *AccNormalLayout = nullptr, *AccCentimeters = nullptr, *AccInches = nullptr;
    QList<QAction *> AccToolBars;       // shows or hides each tool bar, in the order of RtfEditorSettings::ToolBar
    QList<QToolBar *> m_toolBars;
    QMainWindow *m_frame = nullptr;     // docks the tool bars round the text
    QComboBox *m_styleBox = nullptr, *m_sizeBox = nullptr;
    QFontComboBox *m_fontBox = nullptr;

public slots:
    void done(int result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static OptionsRecord *s_options;
    int m_mode;
    QString m_title;
    bool m_database;
    QString m_fileName;
    Rtf::Document m_doc;
    bool m_modified = false, m_changedSinceAutoSave = false, m_autoSaved = false, m_closing = false, m_checked = false;
    QDateTime m_firstChange, m_autoSaveTime;
    QTimer m_autoSaveTimer, m_captionTimer;
    QString m_recovery;
    QLabel *m_status = nullptr;
    SpellHighlighter *m_speller = nullptr;
    RtfEditorSettings m_settings = RtfEditorSettings::defaults();
    QImage m_zoomDevice;                // lays the text out at the zoom's resolution
    QLabel *m_zoomLabel = nullptr, *m_pageLabel = nullptr;
    QTimer m_pageTimer;
    bool m_leaveConfirmed = false;
    std::function<void()> m_showAutoSave;   // the auto-save menu's caption and check mark

    void buildViewMenu(QMenuBar *bar);
    void applyZoom();
    void applyWrap();
    void applySwitches();
    void storeSettings();
    void placeToolBars(const RtfEditorSettings &settings);
    void readToolBars();            // where the user left the tool bars, into the settings
    void alignCells(QTextCharFormat::VerticalAlignment align);
    void showFormat();
    bool confirmLeave();
    QList<QTextDocument *> parts() const;

    void buildMenus();
    void buildPrintMenu(QMenu *file);
    void printDialog(const Rtf::PrintChoice &choice);
    void preview();
    void askPdf();
    void pageLayout();
    void insertField(const QString &instruction);
    void watch(QTextDocument *doc);
    void showPart(int part);
    void changed();
    void updateCaption();
    void updateActions();
    bool saveToFile(const QString &path);
};
