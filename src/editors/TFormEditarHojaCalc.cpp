#include "editors/TFormEditarHojaCalc.h"

#include "ui/DataControls.h"
#include "base/FileSafety.h"
#include "base/Messages.h"
#include "editors/SheetModel.h"
#include "editors/SheetView.h"
#include "editors/TFormEditarHojaCalcModif.h"
#include "formats/OptionsRecord.h"
#include "formats/XlsEdit.h"
#include "formats/XlsFormat.h"
#include "formats/XlsFormula.h"
#include "formats/XlsPrint.h"
#include "formats/XlsWriter.h"
#include "ui/Idioma.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {
// Each undo step is a copy of the whole workbook, so this number bounds the memory the history
// takes.
constexpr int UndoLimit = 100;
// The start of a question that the callers finish with "open a spreadsheet?", "edit a new
// spreadsheet?" or "exit?". Yes means the changes are given up, so the callers stop on any other
// answer.
const char *const Modified = "The spreadsheet has been modified.\r\rDo you want to DISCARD the changes and ";
const QString Filter = QStringLiteral("Microsoft Excel 97 and later (*.xls)");
// Where the options keep the editor's window, its switches and its folder.
constexpr int PlacementOffset = 10348, SettingsOffset = 10415, FolderOffset = 10923, FolderCapacity = 255;
// Indexed by the Switch values, as are the defaults below; the three must keep the same order and
// length.
const char *const SwitchNames[] = {"Buffered paint", "Beveled Look and Feel", "Show captions", "Show grid",
                                   "Show headers", "Show formulas", "Automatic calculation"};
const bool SwitchDefaults[] = {false, true, true, true, true, false, true};

// A small square of a palette colour for the colour menu.
QIcon swatch(quint32 rgb)
{
    QPixmap p(16, 16);
    // QColor made from a QRgb ignores the alpha part, so 0x000000 gives a solid black square and
    // not a transparent one.
    p.fill(QColor(QRgb(rgb)));
    return QIcon(p);
}

// One of the border presets drawn as its button shows it.
QIcon borderIcon(int preset)
{
    // The preset itself is asked for its edges, so the picture follows what borders() will apply
    // for the same number. The dotted grey grid is a backdrop for the edges drawn over it.
    const Xls::BorderPreset b = Xls::borderPreset(preset);
    QPixmap p(20, 20);
    p.fill(Qt::white);
    QPainter g(&p);
    g.setPen(QPen(Qt::lightGray, 1, Qt::DotLine));
    g.drawRect(2, 2, 15, 15);
    g.drawLine(10, 2, 10, 17);
    g.drawLine(2, 10, 17, 10);
    const auto edge = [&g](int style, QLine line) {
        // An edge the preset leaves as it is gets no line of its own, and the grey backdrop stays
        // visible there.
        if (style == Xls::Keep)
            return;
        // Style 0 means no border, which could not be seen if drawn as nothing; the red dashes
        // show that the preset removes the line.
        if (style == 0) {
            g.setPen(QPen(Qt::red, 1, Qt::DashLine));
        } else {
            g.setPen(QPen(Qt::black, style == 5 ? 3 : 1));
        }
        g.drawLine(line);
        if (style == 6)
            g.drawLine(line.translated(0, -2));
    };
    edge(b.left, QLine(2, 2, 2, 17));
    edge(b.top, QLine(2, 2, 17, 2));
    edge(b.right, QLine(17, 2, 17, 17));
    edge(b.bottom, QLine(2, 17, 17, 17));
    if (b.inner != Xls::Keep) {
        edge(b.inner, QLine(10, 2, 10, 17));
        edge(b.inner, QLine(2, 10, 17, 10));
    }
    return QIcon(p);
}

} // namespace

// Builds the actions first, then the menus and tool bars that share them, then the sheet view, and
// last the enabling by mode and the first rebuild(). The order matters: controls get their
// starting values before their signals are connected, since the slots use cxSSBook, which is
// created late. The dialog starts with a blank workbook, so m_book always points to one.
TFormEditarHojaCalc::TFormEditarHojaCalc(int mode, QWidget *parent)
    : QDialog(parent), m_mode(mode), m_book(std::make_shared<Xls::Workbook>(Xls::Workbook::blank()))
{
    setObjectName(QStringLiteral("TFormEditarHojaCalc"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    // Modes 1 and 2 edit. In the other modes the editing actions are disabled below, and change()
    // refuses to work as well.
    const bool editable = mode == 1 || mode == 2;
    const auto action = [this](const QString &text, auto slot) {
        auto *a = new QAction(text, this);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Like action(), but the result also joins m_editing, the list that is disabled in the view
    // modes. A new command that alters the workbook belongs here, because several of the methods
    // it may call do not test the mode themselves.
    const auto editing = [this, &action](const QString &text, auto slot) {
        QAction *a = action(text, slot);
        m_editing << a;
        return a;
    };

    // File commands.
    QAction *nuevo = editing(QStringLiteral("New "), [this] { newBook(); });
    QAction *abrir = editing(QStringLiteral("Open SpreadSheet"), [this] {
        if (m_changed && !Messages::Preguntar(QString(), QString::fromLatin1(Modified) + QStringLiteral("open a spreadsheet?"), true,
                                              Messages::YesNo, Messages::Warning))
            return;
        const QString path = QFileDialog::getOpenFileName(this, QString(), lastFolder(), Filter);
        if (path.isEmpty())
            return;
        rememberFolder(path);
        m_changed = false;   // asked already
        openFile(path);
    });
    // Returns false both when the user cancels the file dialog and when the writing fails, so that
    // "Save and Close" can keep the window open in either case.
    const auto saveAs = [this] {
        const QString path = QFileDialog::getSaveFileName(this, QString(), lastFolder(), Filter);
        if (path.isEmpty())
            return false;
        rememberFolder(path);
        return saveFile(path);
    };
    AccGuardar = action(QStringLiteral("Save SpreadSheet"), [this, saveAs] {
        if (m_fileName.isEmpty())
            saveAs();
        else
            saveFile(m_fileName);
    });
    QAction *guardarComo = action(QStringLiteral("Save SpreadSheet As..."), saveAs);
    // Writes to the place the workbook came from: the database through m_store, or a file, asking
    // for a name when there is none yet. A failure returns before accept(), so the window stays
    // open with the changes still in it.
    AccSalvarCerrar = action(QStringLiteral("&Save and Close"), [this, saveAs] {
        if (m_database) {
            if (m_store && !m_store(Xls::write(*m_book))) {
                Messages::Avisar(QString(),
                                 QStringLiteral("An error has occurred while writing the spreadsheet into the database.\r\r"
                                                "If you do not want to lose its contents, please save it to a disk file."),
                                 Messages::Warning);
                return;
            }
        } else if (!(m_fileName.isEmpty() ? saveAs() : saveFile(m_fileName))) {
            return;
        }
        // Cleared before the dialog ends, so that a close event finds nothing unsaved and does not
        // ask about discarding.
        m_modified = false;
        storeSettings();
        accept();
    });
    AccSalvarCerrar->setToolTip(QStringLiteral("Save SpreadSheet and close the window"));
    AccCerrar = action(QStringLiteral("&Close"), [this] { close(); });
    AccCerrar->setToolTip(QStringLiteral("Close the window"));
    // The printer object lives just for this dialog. Of all that can be set there, the orientation
    // alone is taken back into the sheet, and just in the edit modes when it differs from the
    // sheet's own.
    QAction *preparar = action(QStringLiteral("Print Set&up..."), [this] {
        QPrinter printer;
        printer.setPageOrientation(m_book->sheets.value(cxSSBook->currentIndex()).landscape ? QPageLayout::Landscape
                                                                                              : QPageLayout::Portrait);
        QPageSetupDialog d(&printer, this);
        if (d.exec() != QDialog::Accepted)
            return;
        const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
        if (landscape != m_book->sheets.value(cxSSBook->currentIndex()).landscape && (m_mode == 1 || m_mode == 2))
            change(QStringLiteral("Page setup"), [landscape](Xls::Workbook &b, int s, const Xls::Range &) { b.sheets[s].landscape = landscape; });
    });
    QAction *fijarArea = action(QStringLiteral("Set Print &Area"), [this] { setPrintArea(); });
    AccBorrarArea = action(QStringLiteral("&Clear Print Area"), [this] { clearPrintArea(); });
    QAction *vista = action(QStringLiteral("Print Preview"), [this] {
        QPrinter printer;
        QPrintPreviewDialog d(&printer, this);
        d.setWindowTitle(reportTitle());
        // The preview asks for its pages again when its settings change, so printTo() can run
        // several times for one preview.
        connect(&d, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) { printTo(p); });
        d.exec();
    });
    QAction *imprimir = action(QStringLiteral("&Print..."), [this] {
        QPrinter printer;
        QPrintDialog d(&printer, this);
        if (d.exec() == QDialog::Accepted)
            printTo(&printer);
    });
    QMenu *file = menus->addMenu(QStringLiteral("&File"));
    file->addActions({nuevo, abrir, AccGuardar, guardarComo, AccSalvarCerrar});
    file->addSeparator();
    file->addAction(preparar);
    QMenu *area = file->addMenu(QStringLiteral("Prin&t Area"));
    area->addActions({fijarArea, AccBorrarArea});
    file->addActions({vista, imprimir});
    file->addSeparator();
    file->addAction(AccCerrar);

    // Edit commands.
    AccDeshacer = editing(QStringLiteral("Undo"), [this] { undo(); });
    AccDeshacer->setShortcut(QKeySequence::Undo);
    AccRehacer = editing(QStringLiteral("Redo"), [this] { redo(); });
    AccRehacer->setShortcut(QKeySequence::Redo);
    // Copies the cells as they are displayed, not their formulas: columns are parted by tabs and
    // rows by line feeds, which is the form Paste reads back. Limiting the loops to the model's
    // size keeps a selection from asking for cells the model does not have.
    QAction *copiar = action(QStringLiteral("Copy"), [this] {
        const Xls::Range r = selection();
        SheetModel *m = cxSSBook->sheetModel(cxSSBook->currentIndex());
        QStringList lines;
        for (int row = r.firstRow; row <= std::min(r.lastRow, m->rowCount() - 1); ++row) {
            QStringList cells;
            for (int c = r.firstColumn; c <= std::min(r.lastColumn, m->columnCount() - 1); ++c)
                cells << m->index(row, c).data().toString();
            lines << cells.join(QLatin1Char('\t'));
        }
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    });
    copiar->setShortcut(QKeySequence::Copy);
    QAction *cortar = editing(QStringLiteral("Cut"), [this, copiar] {
        copiar->trigger();
        // Values and formulas are removed, each keyed by a pair of row and column; the formats of
        // the cells are not touched. The copy has been made just before from the same selection.
        change(QStringLiteral("Cut"), [](Xls::Workbook &b, int s, const Xls::Range &r) {
            Xls::Sheet &sheet = b.sheets[s];
            sheet.cells.removeIf([&r](const auto &it) { return r.contains(it.key().first, it.key().second); });
            sheet.formulas.removeIf([&r](const auto &it) { return r.contains(it.key().first, it.key().second); });
        });
    });
    cortar->setShortcut(QKeySequence::Cut);
    QAction *pegar = editing(QStringLiteral("Paste"), [this] {
        const QString text = QApplication::clipboard()->text();
        if (text.isEmpty())
            return;
        change(QStringLiteral("Paste"), [text](Xls::Workbook &b, int s, const Xls::Range &r) {
            // Carriage returns are dropped first, so text with Windows line ends does not leave
            // one at the end of each row's last cell.
            const QStringList lines = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
            Xls::Sheet &sheet = b.sheets[s];
            // Pasting starts at the top-left cell of the selection and may run beyond it. What
            // would fall past the last row or column a sheet can have is left out.
            for (int i = 0; i < lines.size() && r.firstRow + i < Xls::MaxRows; ++i) {
                // Text that ends in a line feed splits into one extra empty line: "a", "b" and ""
                // for two rows. Without this break the cell below the pasted block would be
                // cleared.
                if (i == lines.size() - 1 && lines.at(i).isEmpty())
                    break;
                const QStringList cells = lines.at(i).split(QLatin1Char('\t'));
                for (int j = 0; j < cells.size() && r.firstColumn + j < Xls::MaxColumns; ++j) {
                    const Xls::Cell at(r.firstRow + i, r.firstColumn + j);
                    QByteArray tokens;
                    // The old formula goes first in each case; if it stayed under a plain value,
                    // the next recalculation could bring its result back.
                    sheet.formulas.remove(at);
                    // The text after the equals sign is compiled. If that fails, the cell takes
                    // the whole text, sign included, through the branch for typed values.
                    if (cells.at(j).startsWith(QLatin1Char('=')) && Xls::compileFormula(cells.at(j).mid(1), b, tokens)) {
                        sheet.formulas.insert(at, Xls::Formula{tokens, {}});
                        // A placeholder for the result: with automatic calculation on, change()
                        // recalculates as soon as this edit returns.
                        sheet.cells.insert(at, 0.0);
                    } else {
                        // An invalid result means there is nothing to store, so the cell is
                        // removed rather than kept with an empty value.
                        const QVariant v = Xls::parseTyped(cells.at(j), b);
                        if (v.isValid())
                            sheet.cells.insert(at, v);
                        else
                            sheet.cells.remove(at);
                    }
                    sheet.extendTo(at.first, at.second);
                }
            }
        });
    });
    pegar->setShortcut(QKeySequence::Paste);
    // Serves the times when automatic calculation is off. It bypasses change(), so it makes no
    // undo step and does not mark the workbook as modified.
    QAction *recalcular = action(QStringLiteral("Recalculate formulas "), [this] {
        Xls::recalculate(*m_book);
        refreshSheet();
    });
    QMenu *edit = menus->addMenu(QStringLiteral("&Edit"));
    edit->addActions({AccDeshacer, AccRehacer});
    edit->addSeparator();
    edit->addActions({cortar, copiar, pegar});
    edit->addSeparator();

    // Insert and delete.
    QAction *insertar = editing(QStringLiteral("Insert cells"), [this] {
        TFormEditarHojaCalcModif d(true, this);
        // Centres the dialog on the mouse pointer. The size hint is used because the dialog has
        // not been shown yet: with a hint of 200 by 100 and the pointer at 500, 400 it goes to
        // 400, 350.
        d.move(QCursor::pos() - QPoint(d.sizeHint().width() / 2, d.sizeHint().height() / 2));
        if (d.exec() == QDialog::Accepted)
            insertOrDelete(true, d.kind());
    });
    QAction *borrar = editing(QStringLiteral("Delete cells"), [this] {
        TFormEditarHojaCalcModif d(false, this);
        d.move(QCursor::pos() - QPoint(d.sizeHint().width() / 2, d.sizeHint().height() / 2));
        if (d.exec() == QDialog::Accepted)
            insertOrDelete(false, d.kind());
    });
    QAction *celdas = editing(QStringLiteral("Cells..."), [this] {
        TFormEditarHojaCalcModif d(true, this);
        if (d.exec() == QDialog::Accepted)
            insertOrDelete(true, d.kind());
    });
    // Kind 3 works on whole rows and kind 2 on whole columns. insertOrDelete() casts the number to
    // Xls::Shift, so these must follow that enum and the kinds the dialog returns.
    QAction *fila = editing(QStringLiteral("Row"), [this] { insertOrDelete(true, 3); });
    QAction *columna = editing(QStringLiteral("Column"), [this] { insertOrDelete(true, 2); });
    QAction *hoja = editing(QStringLiteral("New sheet"), [this] { addSheet(); });
    QMenu *insert = menus->addMenu(QStringLiteral("&Insert"));
    insert->addActions({celdas, fila, columna, hoja});

    // Format commands.
    QAction *formato = editing(QStringLiteral("Format cells..."), [this] {
        const Xls::Range r = selection();
        const int sheet = cxSSBook->currentIndex();
        const Xls::CellFormat now = m_book->formats.value(m_book->sheets.at(sheet).formatAt(r.firstRow, r.firstColumn));
        QDialog d(this);
        d.setWindowTitle(QStringLiteral("Format cells"));
        auto *form = formLayout(&d);
        auto *numero = new QComboBox(&d);
        numero->setEditable(true);
        numero->addItems({QStringLiteral("General"), QStringLiteral("0"), QStringLiteral("0.00"), QStringLiteral("#,##0"),
                          QStringLiteral("#,##0.00"), QStringLiteral("0%"), QStringLiteral("0.00%"), QStringLiteral("0.00E+00"),
                          QStringLiteral("dd/mm/yyyy"), QStringLiteral("dd/mm/yyyy hh:mm"), QStringLiteral("hh:mm:ss"), QStringLiteral("@")});
        numero->setCurrentText(Xls::numberFormatCode(*m_book, now.numberFormat));
        auto *ajuste = new QComboBox(&d);
        ajuste->addItems({QStringLiteral("General"), QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
        ajuste->setCurrentIndex(std::clamp(now.horizontal, 0, 3));
        auto *relleno = new QComboBox(&d);
        // The item's data holds the palette number that becomes fillColour, and -1 stands for no
        // fill. The row in the box is not that number: colour 8 is at row 1.
        relleno->addItem(QStringLiteral("None"), -1);
        for (int i = 8; i < 64; ++i)
            relleno->addItem(swatch(m_book->colour(i)), QString::number(i), i);
        // findData() gives -1 for a colour that is not in the list; the maximum turns that into
        // row 0, "None", instead of leaving the box without a choice.
        relleno->setCurrentIndex(now.pattern ? std::max(int(relleno->findData(now.patternColour)), 0) : 0);
        form->addRow(QStringLiteral("Number"), numero);
        form->addRow(QStringLiteral("Alignment"), ajuste);
        form->addRow(QStringLiteral("Fill"), relleno);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        form->addRow(buttons);
        if (d.exec() != QDialog::Accepted)
            return;
        const QString code = numero->currentText().trimmed().isEmpty() ? QStringLiteral("General") : numero->currentText().trimmed();
        const int align = ajuste->currentIndex(), fill = relleno->currentData().toInt();
        change(QStringLiteral("Format cells"), [code, align, fill](Xls::Workbook &b, int s, const Xls::Range &range) {
            Xls::FormatChange c;
            // Looked up inside the edit, on the workbook being changed, so that whatever the
            // lookup does to the workbook is part of the same undo step.
            c.numberFormat = Xls::numberFormatIndex(b, code);
            c.horizontal = align;
            c.fillColour = fill;
            Xls::applyFormat(b, s, range, c);
        });
    });
    QAction *combinar = editing(QStringLiteral("Merge and center"), [this] { merge(true); });
    QAction *dividir = editing(QStringLiteral("Split cells"), [this] { merge(false); });
    QAction *ocultar = editing(QStringLiteral("Hide"), [this] { hideRowsColumns(true, true, true); });
    QAction *mostrar = editing(QStringLiteral("Show"), [this] { hideRowsColumns(true, true, false); });
    QMenu *filas = new QMenu(QStringLiteral("Row"), this);
    filas->addAction(editing(QStringLiteral("Hide rows"), [this] { hideRowsColumns(true, false, true); }));
    filas->addAction(editing(QStringLiteral("Unhide rows"), [this] { hideRowsColumns(true, false, false); }));
    filas->addAction(editing(QStringLiteral("Row height..."), [this] {
        const Xls::Range r = selection();
        const Xls::Sheet &s = m_book->sheets.at(cxSSBook->currentIndex());
        bool ok = false;
        // A negative height means the row has none of its own and follows the sheet's default.
        // Heights are kept at 15 units per pixel, so 300 is offered as 20 pixels.
        const int now = s.rows.value(r.firstRow).height >= 0 ? s.rows.value(r.firstRow).height : s.defaultRowHeight;
        const int pixels = QInputDialog::getInt(this, QStringLiteral("Row height"), QStringLiteral("Pixels"), now / 15, 2, 400, 1, &ok);
        if (ok)
            change(QStringLiteral("Row height"), [pixels](Xls::Workbook &b, int s, const Xls::Range &range) {
                Xls::setRowHeight(b, s, range.firstRow, range.lastRow, pixels * 15);
            }, true);
    }));
    QMenu *columnas = new QMenu(QStringLiteral("Columns"), this);
    columnas->addAction(editing(QStringLiteral("Hide columns"), [this] { hideRowsColumns(false, true, true); }));
    columnas->addAction(editing(QStringLiteral("Unhide columns"), [this] { hideRowsColumns(false, true, false); }));
    columnas->addAction(editing(QStringLiteral("Column width..."), [this] {
        const Xls::Range r = selection();
        const Xls::Sheet &s = m_book->sheets.at(cxSSBook->currentIndex());
        bool ok = false;
        // A pixel is 0.75 points here: a column of 48 points is offered as 64 pixels. A value
        // under the box's minimum, as for a very narrow column, is raised to 2.
        const int now = int(Xls::columnPoints(s, r.firstColumn) / 0.75);
        const int pixels = QInputDialog::getInt(this, QStringLiteral("Column width"), QStringLiteral("Pixels"), std::max(now, 2), 2, 1000, 1, &ok);
        if (ok)
            change(QStringLiteral("Column width"), [pixels](Xls::Workbook &b, int s, const Xls::Range &range) {
                // The stored width counts 256 units for each 7 pixels: 64 pixels become 64 * 256 /
                // 7 = 2340, with the fraction dropped.
                Xls::setColumnWidth(b, s, range.firstColumn, range.lastColumn, pixels * 256 / 7);
            }, true);
    }));
    // The workbook's default sizes, in pixels as the boxes show them.
    const auto sizeBox = [this](QMenu *menu, const QString &text, int low, int high, QSpinBox *&box) {
        auto *holder = new QWidget(this);
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(24, 2, 4, 2);
        row->addWidget(new QLabel(text, holder));
        box = new QSpinBox(holder);
        box->setRange(low, high);
        row->addWidget(box);
        auto *wa = new QWidgetAction(this);
        wa->setDefaultWidget(holder);
        menu->addAction(wa);
        m_editing << wa;
    };
    sizeBox(filas, QStringLiteral("Default row height    "), 5, 200, seAltoFila);
    sizeBox(columnas, QStringLiteral("Default column width"), 25, 200, seAnchoColumna);
    connect(seAltoFila, &QSpinBox::valueChanged, this, [this](int pixels) {
        // syncFormatBar() also sets this box when the selection or the sheet changes. Without the
        // test, such a move would be recorded as an edit of the workbook.
        if (!m_syncing)
            change(QStringLiteral("Default row height"), [pixels](Xls::Workbook &b, int, const Xls::Range &) {
                for (Xls::Sheet &s : b.sheets)
                    s.defaultRowHeight = pixels * 15;
            }, true);
    });
    connect(seAnchoColumna, &QSpinBox::valueChanged, this, [this](int pixels) {
        if (!m_syncing)
            change(QStringLiteral("Default column width"), [pixels](Xls::Workbook &b, int, const Xls::Range &) {
                for (Xls::Sheet &s : b.sheets)
                    s.defaultColumnWidth = std::max((pixels - 5 + 3) / 7, 1);
            }, true);
    });
    QAction *ascendente = editing(QStringLiteral("Sort Ascending"), [this] { sort(true); });
    QAction *descendente = editing(QStringLiteral("Sort Descending"), [this] { sort(false); });
    QAction *inmovilizar = editing(QStringLiteral("Freeze panes"), [this] { freezePanes(true); });
    QAction *movilizar = editing(QStringLiteral("Unfreeze panes"), [this] { freezePanes(false); });

    // The switches.
    QMenu *config = menus->addMenu(QStringLiteral("C&onfiguration"));
    for (int i = 0; i < SwitchCount; ++i) {
        auto *a = new QAction(QString::fromLatin1(SwitchNames[i]), this);
        a->setCheckable(true);
        // Set before the connection on purpose: toggled leads to setSwitch(), which uses the sheet
        // view, and that does not exist yet.
        a->setChecked(SwitchDefaults[i]);
        connect(a, &QAction::toggled, this, [this, i](bool on) { setSwitch(Switch(i), on); });
        m_switches << a;
        if (i == AutomaticCalculation)
            edit->addAction(a);
        else
            config->addAction(a);
    }
    edit->addAction(recalcular);

    QMenu *format = menus->addMenu(QStringLiteral("Fo&rmat"));
    format->addActions({formato, combinar, dividir});
    format->addSeparator();
    format->addMenu(filas);
    format->addMenu(columnas);
    format->addActions({ocultar, mostrar, inmovilizar, movilizar});
    format->addSeparator();
    format->addActions({ascendente, descendente});

    // Tool bars: "Standard", "Format", "SpreadSheet information".
    auto *standard = new QToolBar(QStringLiteral("Standard"), this);
    standard->addActions({nuevo, abrir, AccGuardar, vista});
    // Makes a button that undoes or redoes one step when pressed and offers the recorded steps in
    // its menu. The menu is filled anew at each opening, since the history changes in between, and
    // lists at most 25 steps.
    const auto historyButton = [this, standard](QAction *a, bool undoing) {
        auto *b = new QToolButton(standard);
        b->setDefaultAction(a);
        b->setPopupMode(QToolButton::MenuButtonPopup);
        auto *list = new QMenu(b);
        // The recorded actions, newest first; choosing row k undoes (redoes) k of them.
        connect(list, &QMenu::aboutToShow, this, [this, list, undoing] {
            list->clear();
            const QStringList names = undoing ? m_undoNames : m_redoNames;
            // The lists keep the newest name last, so they are read from the end. With three names
            // the third line has k = 2, shows the oldest one and undoes three steps.
            for (int k = 0; k < std::min<int>(names.size(), 25); ++k)
                list->addAction(names.at(names.size() - 1 - k) + QString(16, QLatin1Char(' ')), this,
                                [this, k, undoing] { undoing ? undo(k + 1) : redo(k + 1); });
            list->addSeparator();
            list->addAction(QStringLiteral("Cancel"));
        });
        b->setMenu(list);
        standard->addWidget(b);
        return b;
    };
    BtnDeshacer = historyButton(AccDeshacer, true);
    BtnRehacer = historyButton(AccRehacer, false);
    standard->addActions({AccSalvarCerrar, AccCerrar});

    auto *formatBar = new QToolBar(QStringLiteral("Format"), this);
    cbFuente = new QFontComboBox(formatBar);
    cbFuente->setCurrentFont(QFont(QStringLiteral("Tahoma")));
    seTamano = new QSpinBox(formatBar);
    seTamano->setRange(6, 76);
    seTamano->setSingleStep(2);
    // Like the font above, set before valueChanged is connected, so building the dialog does not
    // count as a change of font size.
    seTamano->setValue(10);
    formatBar->addWidget(cbFuente);
    formatBar->addWidget(seTamano);
    connect(cbFuente, &QFontComboBox::currentFontChanged, this, [this](const QFont &f) {
        if (m_syncing)
            return;
        const QString family = f.family();
        change(QStringLiteral("Font"), [family](Xls::Workbook &b, int s, const Xls::Range &r) {
            Xls::FormatChange c;
            c.fontName = family;
            Xls::applyFormat(b, s, r, c);
        });
    });
    connect(seTamano, &QSpinBox::valueChanged, this, [this](int points) {
        if (m_syncing)
            return;
        change(QStringLiteral("Font size"), [points](Xls::Workbook &b, int s, const Xls::Range &r) {
            Xls::FormatChange c;
            // Font heights are kept in twentieths of a point: size 10 is stored as 200, and
            // syncFormatBar() divides by 20 to show it.
            c.fontHeight = points * 20;
            Xls::applyFormat(b, s, r, c);
        }, true);
    });
    BtnColor = new QToolButton(formatBar);
    BtnColor->setText(QStringLiteral("Font colour"));
    BtnColor->setToolTip(QStringLiteral("Font colour"));
    BtnColor->setPopupMode(QToolButton::InstantPopup);
    auto *colours = new QMenu(BtnColor);
    // Filled when it opens because the colours come from the workbook's own palette, and another
    // workbook may have been opened since the last time.
    connect(colours, &QMenu::aboutToShow, this, [this, colours] {
        colours->clear();
        for (int i = 8; i < 64; ++i)
            colours->addAction(swatch(m_book->colour(i)), QString::number(i), this, [this, i] {
                change(QStringLiteral("Font colour"), [i](Xls::Workbook &b, int s, const Xls::Range &r) {
                    Xls::FormatChange c;
                    c.fontColour = i;
                    Xls::applyFormat(b, s, r, c);
                });
                BtnColor->setIcon(swatch(m_book->colour(i)));
            });
    });
    BtnColor->setMenu(colours);
    formatBar->addWidget(BtnColor);
    // Makes a check button for one yes-or-no part of the font. The pointer to member says which
    // part; the other parts of the FormatChange stay unset, so changing bold asks for no change of
    // italic.
    const auto styleSwitch = [this, formatBar](const QString &text, const QKeySequence &key, std::optional<bool> Xls::FormatChange::*part) {
        auto *a = new QAction(text, this);
        a->setCheckable(true);
        a->setShortcut(key);
        // Connected to triggered, not toggled: syncFormatBar() sets the check marks with
        // setChecked(), which emits toggled but not triggered, and so merely selecting a bold cell
        // does not write a format.
        connect(a, &QAction::triggered, this, [this, text, part](bool on) {
            change(text, [part, on](Xls::Workbook &b, int s, const Xls::Range &r) {
                Xls::FormatChange c;
                c.*part = on;
                Xls::applyFormat(b, s, r, c);
            });
        });
        formatBar->addAction(a);
        m_editing << a;
        return a;
    };
    AccNegrita = styleSwitch(QStringLiteral("Bold"), QKeySequence::Bold, &Xls::FormatChange::bold);
    AccCursiva = styleSwitch(QStringLiteral("Italic"), QKeySequence::Italic, &Xls::FormatChange::italic);
    AccSubrayado = styleSwitch(QStringLiteral("Underline"), QKeySequence::Underline, &Xls::FormatChange::underline);
    AccTachado = styleSwitch(QStringLiteral("Strikeout"), QKeySequence(), &Xls::FormatChange::strikeout);
    formatBar->addSeparator();
    const auto alignSwitch = [this, formatBar](const QString &text, int value) {
        auto *a = new QAction(text, this);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, text, value](bool on) {
            // The pressed button releases the other two; releasing all goes back to the general alignment.
            const int h = on ? value : 0;
            change(text, [h](Xls::Workbook &b, int s, const Xls::Range &r) {
                Xls::FormatChange c;
                c.horizontal = h;
                Xls::applyFormat(b, s, r, c);
            });
            syncFormatBar();
        });
        formatBar->addAction(a);
        m_editing << a;
        return a;
    };
    AccIzquierda = alignSwitch(QStringLiteral("Align left"), 1);
    AccCentro = alignSwitch(QStringLiteral("Center"), 2);
    AccDerecha = alignSwitch(QStringLiteral("Align right"), 3);
    formatBar->addSeparator();
    BtnBordes = new QToolButton(formatBar);
    BtnBordes->setText(QStringLiteral("Borders"));
    BtnBordes->setToolTip(QStringLiteral("Borders"));
    BtnBordes->setIcon(borderIcon(8));
    BtnBordes->setPopupMode(QToolButton::InstantPopup);
    auto *presets = new QMenu(BtnBordes);
    // The loop's number is both the picture and the preset that borders() applies, so a button
    // cannot show one preset and set another.
    for (int i = 0; i < Xls::BorderPresetCount; ++i)
        presets->addAction(borderIcon(i), QString(), this, [this, i] { borders(i); });
    BtnBordes->setMenu(presets);
    formatBar->addWidget(BtnBordes);
    QAction *unir = editing(QStringLiteral("Merge cells"), [this] { merge(true); });
    QAction *separar = editing(QStringLiteral("Split merged cells"), [this] { merge(false); });
    formatBar->addActions({unir, separar});
    auto *resumen = new QToolButton(formatBar);
    resumen->setPopupMode(QToolButton::MenuButtonPopup);
    auto *funciones = new QMenu(resumen);
    const QList<std::pair<QString, QString>> summaries = {{QStringLiteral("&Sum"), QStringLiteral("SUM")},
                                                          {QStringLiteral("&Average"), QStringLiteral("AVERAGE")},
                                                          {QStringLiteral("&Count"), QStringLiteral("COUNT")},
                                                          {QStringLiteral("&Max"), QStringLiteral("MAX")},
                                                          {QStringLiteral("M&in"), QStringLiteral("MIN")}};
    for (const auto &[text, function] : summaries) {
        QAction *a = editing(text, [this, function] { summary(function); });
        funciones->addAction(a);
        // The sum is what the button does when pressed directly, and it is the one summary that
        // also stands in the Insert menu.
        if (function == QStringLiteral("SUM")) {
            resumen->setDefaultAction(a);
            insert->addAction(a);
        }
    }
    resumen->setMenu(funciones);
    resumen->setToolTip(QStringLiteral("Summary Information"));
    formatBar->addWidget(resumen);
    formatBar->addActions({ascendente, descendente});

    auto *info = new QToolBar(QStringLiteral("SpreadSheet information"), this);
    edSeleccion = new QLineEdit(info);
    edSeleccion->setObjectName(QStringLiteral("edSeleccion"));
    edSeleccion->setReadOnly(true);
    edSeleccion->setToolTip(QStringLiteral("Selection cells"));
    edSeleccion->setMaximumWidth(170);
    info->addWidget(edSeleccion);
    auto *cellLabel = new QLabel(QStringLiteral(" Cell &text  = "), info);
    info->addWidget(cellLabel);
    edTextoCelda = new QLineEdit(info);
    edTextoCelda->setObjectName(QStringLiteral("edTextoCelda"));
    cellLabel->setBuddy(edTextoCelda);   // Alt+T goes to the cell's text
    info->addWidget(edTextoCelda);

    // The slots written above name cxSSBook but run after the constructor; code that runs at once
    // above this line must not use it.
    cxSSBook = new SheetView(this);
    layout->addWidget(standard);
    layout->addWidget(formatBar);
    layout->addWidget(info);
    layout->addWidget(cxSSBook, 1);

    // The sheet menu and the sheet-tab menu.
    cxSSBook->setContextMenuPolicy(Qt::NoContextMenu);
    auto *sheetMenu = new QMenu(this);
    sheetMenu->addActions({formato, combinar, dividir});
    sheetMenu->addSeparator();
    sheetMenu->addActions({cortar, copiar, pegar, insertar, borrar});
    sheetMenu->addMenu(filas);
    sheetMenu->addMenu(columnas);
    sheetMenu->addActions({ocultar, mostrar});
    sheetMenu->addSeparator();
    sheetMenu->addAction(AccCerrar);
    // The view reports where its menu is wanted and the dialog opens it there. The menu reuses the
    // main menu's actions and submenus, so enabling or disabling one takes effect in both places.
    connect(cxSSBook, &SheetView::cellMenuRequested, this, [sheetMenu](const QPoint &global) { sheetMenu->popup(global); });
    auto *tabMenu = new QMenu(this);
    tabMenu->addAction(editing(QStringLiteral("&Insert new sheet"), [this] { addSheet(); }));
    tabMenu->addAction(editing(QStringLiteral("&Rename current sheet"), [this] {
        const int i = cxSSBook->currentIndex();
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Rename sheet"), QStringLiteral("Name"), QLineEdit::Normal,
                                                   m_book->sheets.at(i).name, &ok);
        if (ok)
            renameSheet(i, name);
    }));
    tabMenu->addAction(editing(QStringLiteral("&Delete current sheet"), [this] {
        const int i = cxSSBook->currentIndex();
        if (Messages::Preguntar(QString(), QStringLiteral("Do you want to delete the sheet \"%1\"?").arg(m_book->sheets.at(i).name),
                                true, Messages::YesNo, Messages::Confirmation))
            deleteSheet(i);
    }));
    cxSSBook->tabs()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxSSBook->tabs(), &QWidget::customContextMenuRequested, this, [this, tabMenu](const QPoint &at) {
        // Renaming and deleting work on the current sheet, so the tab under the pointer is made
        // current before the menu opens. Beside the tabs tabAt() gives -1 and the current sheet
        // stays.
        const int tab = cxSSBook->tabs()->tabAt(at);
        if (tab >= 0)
            cxSSBook->setCurrentIndex(tab);
        tabMenu->popup(cxSSBook->tabs()->mapToGlobal(at));
    });
    // Dragging a tab changes the order of the sheets in the workbook, so the view modes do not
    // offer it.
    cxSSBook->tabs()->setMovable(editable);
    connect(cxSSBook->tabs(), &QTabBar::tabMoved, this, [this](int from, int to) {
        // The tab bar has moved its page already; the workbook follows, then the pages are rebuilt in order.
        QMetaObject::invokeMethod(this, [this, from, to] { moveSheet(from, to); }, Qt::QueuedConnection);
    });
    connect(cxSSBook, &QTabWidget::currentChanged, this, [this](int) {
        // During rebuild() the pages are being replaced, and the current page and the workbook may
        // not match yet; rebuild() does these same updates itself at its end.
        if (m_syncing)
            return;
        // The print area in force is the sheet's own.
        m_printArea = m_book->sheets.value(cxSSBook->currentIndex()).hasPrintArea;
        syncFormatBar();
        refreshCommands();
    });

    // Runs after all editing actions exist and before rebuild(), whose refreshCommands() then
    // narrows some of them: Undo and Redo stay disabled while their lists are empty, even in the
    // edit modes.
    for (QAction *a : std::as_const(m_editing))
        a->setEnabled(editable);
    for (QAction *a : formatBar->actions())
        a->setEnabled(editable);
    for (QWidget *w : std::initializer_list<QWidget *>{cbFuente, seTamano, BtnColor, BtnBordes, resumen, edTextoCelda})
        w->setEnabled(editable);
    edTextoCelda->setReadOnly(!editable);
    // Typing in the box writes the top-left cell as it changes, and again when the box is left.
    const auto writeBox = [this] {
        QTableView *t = currentTable();
        // Nothing is written while the box is being filled by code or when the mode is read-only.
        if (!t || m_syncing || edTextoCelda->isReadOnly())
            return;
        const Xls::Range r = selection();
        const QModelIndex i = t->model()->index(r.firstRow, r.firstColumn);
        // Leaving the box with the text unchanged writes nothing; otherwise just passing through
        // it would change the workbook and its history.
        if (i.isValid() && i.data(Qt::EditRole).toString() != edTextoCelda->text()) {
            // Keeps the write from setting off the box's own signals, which would lead back to
            // this code.
            const QSignalBlocker block(edTextoCelda);
            t->model()->setData(i, edTextoCelda->text());
        }
    };
    connect(edTextoCelda, &QLineEdit::editingFinished, this, writeBox);
    connect(edTextoCelda, &QLineEdit::textEdited, this, [this, writeBox] {
        // A formula is written once it is whole, when the box is left; a value as it is typed.
        if (!edTextoCelda->text().startsWith(QLatin1Char('=')))
            writeBox();
    });
    // Sets up the pages for the blank workbook, so the dialog can be used even when nothing is
    // loaded into it.
    rebuild();
    resize(1000, 650);
}

void TFormEditarHojaCalc::setOptions(OptionsRecord *options)
{
    // The pointer alone is kept, so the options must outlive the dialog. Set them before the first
    // show: showEvent() reads the window's place and the switches just once.
    m_options = options;
}

bool TFormEditarHojaCalc::switchOn(Switch s) const
{
    // The check mark of the menu action is the one place where a switch's state is kept.
    return m_switches.at(s)->isChecked();
}

void TFormEditarHojaCalc::setSwitch(Switch s, bool on)
{
    // A new value is first put into the action, whose toggled signal calls this method again with
    // both equal; that second call does the work. A call with the present value does the work
    // directly, which lets showEvent() apply the stored switches even when they match the
    // defaults.
    if (m_switches.at(s)->isChecked() != on) {
        m_switches.at(s)->setChecked(on);   // comes back here through toggled
        return;
    }
    switch (s) {
    case ShowGrid:
    case ShowHeaders:
    case ShowFormulas:
        // View switches of the control: every sheet shows them alike; they change no data.
        for (Xls::Sheet &sheet : m_book->sheets) {
            if (s == ShowGrid)
                sheet.showGrid = on;
            else if (s == ShowHeaders)
                sheet.showHeaders = on;
            else
                sheet.showFormulas = on;
        }
        // These flags live in the workbook but are not an undo step. Moving the base along keeps
        // the undo of a later typed cell from also turning the switch back.
        m_last = *m_book;
        refreshSheet();
        break;
    case ShowCaptions:
        cxSSBook->tabs()->setVisible(on);
        break;
    case AutomaticCalculation:
        setAutomaticCalculation(on);
        break;
    case Beveled:
        for (int i = 0; i < cxSSBook->count(); ++i)
            cxSSBook->sheetTable(i)->setFrameShadow(on ? QFrame::Raised : QFrame::Plain);
        break;
    case BufferedPaint:
    case SwitchCount:
        break;   // Qt paints through a back buffer always
    }
}

void TFormEditarHojaCalc::setAutomaticCalculation(bool on)
{
    // Each sheet's model holds its own copy of the setting, so all are told; rebuild() gives it to
    // the pages it sets up.
    for (int i = 0; i < cxSSBook->count(); ++i)
        cxSSBook->sheetModel(i)->setAutomaticCalculation(on);
    // Turning it on catches up with the edits made while it was off. Turning it off leaves the
    // last results standing.
    if (on) {
        Xls::recalculate(*m_book);
        refreshSheet();
    }
}

void TFormEditarHojaCalc::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Placing the window and reading the switches happen at the first show alone, so a dialog
    // hidden and shown again stays where the user put it.
    if (m_shown)
        return;
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    bool placed = false;
    if (m_options && m_options->value(QStringLiteral("chbPosicionVentanas")).toBool()) {
        // Five numbers of four bytes in a row: state, left, top, width and height. storeSettings()
        // writes the same layout, so the two must be changed together.
        const int state = m_options->int32(PlacementOffset), left = m_options->int32(PlacementOffset + 4),
                  top = m_options->int32(PlacementOffset + 8), width = m_options->int32(PlacementOffset + 12),
                  height = m_options->int32(PlacementOffset + 16);
        // A width or height of zero or less counts as no stored place, and the default below is
        // used. The geometry is set before maximising, so leaving the maximised state has a normal
        // size to return to.
        if (width > 0 && height > 0) {
            setGeometry(left, top, width, height);
            if (state == 2)
                setWindowState(windowState() | Qt::WindowMaximized);
            placed = true;
        }
    }
    if (!placed) {
        // Nine tenths of the free screen area, centred: on 1920 by 1040 that is 1728 by 936.
        resize(screen.width() * 9 / 10, screen.height() * 9 / 10);
        move(screen.center() - rect().center());
    }
    // storeSettings() writes 255 in this byte to mark that the switches after it are real values.
    // Without the mark the built-in defaults stay. Stored view switches are applied to all sheets
    // of the workbook on show.
    if (m_options && m_options->byte(SettingsOffset) == 255 && m_options->value(QStringLiteral("chbParamVentanas")).toBool())
        for (int i = 0; i < SwitchCount; ++i)
            setSwitch(Switch(i), m_options->byte(SettingsOffset + 1 + i) != 0);
    if (QTableView *t = currentTable())
        t->setFocus();
    m_shown = true;
}

void TFormEditarHojaCalc::storeSettings()
{
    if (!m_options)
        return;
    const bool maximised = isMaximized();
    m_options->setInt32(PlacementOffset, maximised ? 2 : 0);
    // A maximised or minimised window keeps the numbers stored earlier, so its normal size is not
    // replaced by that of the whole screen.
    if (!maximised && !isMinimized()) {
        m_options->setInt32(PlacementOffset + 4, x());
        m_options->setInt32(PlacementOffset + 8, y());
        m_options->setInt32(PlacementOffset + 12, width());
        m_options->setInt32(PlacementOffset + 16, height());
    }
    m_options->setByte(SettingsOffset, 255);
    for (int i = 0; i < SwitchCount; ++i)
        m_options->setByte(SettingsOffset + 1 + i, switchOn(Switch(i)) ? 1 : 0);
}

QString TFormEditarHojaCalc::lastFolder() const
{
    const QString folder = m_options ? m_options->string(FolderOffset, FolderCapacity) : QString();
    // A stored folder that no longer exists counts as none, and the file dialog then picks its own
    // starting place.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

void TFormEditarHojaCalc::rememberFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // A path longer than the field is not stored at all: cut short, it could name a different
    // folder. The earlier one stays in that case.
    if (m_options && folder.size() <= FolderCapacity)
        m_options->setString(FolderOffset, FolderCapacity, folder);
}

// Shows m_book from scratch: new content in the view, settings and connections for each page, then
// the state that depends on the current sheet. Code that replaces the workbook or changes its list
// of sheets has to end up here, or its pages would not be wired to the undo history.
void TFormEditarHojaCalc::rebuild()
{
    const int current = std::max(cxSSBook->currentIndex(), 0);
    // Set while the pages are exchanged, so that signals from the tabs and the format bar are not
    // taken for actions of the user.
    m_syncing = true;
    cxSSBook->showWorkbook(m_book);
    const bool editable = m_mode == 1 || m_mode == 2;
    for (int i = 0; i < cxSSBook->count(); ++i) {
        SheetModel *model = cxSSBook->sheetModel(i);
        model->setMargin(100, 26);
        model->setReadOnly(!editable);
        model->setAutomaticCalculation(m_switches.value(AutomaticCalculation) ? switchOn(AutomaticCalculation) : true);
        QTableView *table = cxSSBook->sheetTable(i);
        SheetView::applyLayout(table, m_book->sheets.at(i));
        table->setFrameShadow(switchOn(Beveled) ? QFrame::Raised : QFrame::Plain);
        // Typing or a double click edits a cell; moving the current cell does not open an editor.
        table->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                        : QAbstractItemView::NoEditTriggers);
        connect(model, &SheetModel::formulaRefused, this, [this](const QString &text, const QString &why) {
            Messages::Avisar(QString(), QStringLiteral("%1\r\r%2").arg(text, why), Messages::Warning);
        });
        // Every typed cell is one undo step: the workbook as it stood before is kept.
        connect(model, &SheetModel::edited, this, [this] {
            // The signal comes after the cell has been written, so the state before it can no
            // longer be read from m_book; m_last was kept for this. It is moved on at once to
            // serve the next cell.
            record(m_last, QStringLiteral("Typing"));
            m_last = *m_book;
            markChanged();
            syncFormatBar();
        });
        connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { syncFormatBar(); });
        connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { syncFormatBar(); });
        // Enter ends the typing and goes on to the cell below, as in every spreadsheet.
        connect(table->itemDelegate(), &QAbstractItemDelegate::closeEditor, table,
                [table](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                    const QModelIndex at = table->currentIndex();
                    // The row moves just when the editor was closed with that hint, and the last
                    // row has no next one, so the current cell stays there.
                    if (hint == QAbstractItemDelegate::SubmitModelCache && at.row() + 1 < table->model()->rowCount())
                        table->setCurrentIndex(table->model()->index(at.row() + 1, at.column()));
                },
                Qt::QueuedConnection);
    }
    // The same sheet position is kept where possible. After the third of three sheets is gone,
    // position 2 becomes 1.
    cxSSBook->setCurrentIndex(std::min(current, int(cxSSBook->count()) - 1));
    cxSSBook->tabs()->setVisible(m_switches.isEmpty() || switchOn(ShowCaptions));
    m_syncing = false;
    // The base for the next typed cell. Each way into this method has changed the workbook, so an
    // older copy would make that cell's undo go back too far.
    m_last = *m_book;
    m_printArea = m_book->sheets.value(cxSSBook->currentIndex()).hasPrintArea;
    syncFormatBar();
    refreshCommands();
}

void TFormEditarHojaCalc::refreshSheet()
{
    const int i = cxSSBook->currentIndex();
    // Works on the current sheet alone. The model is refreshed before the layout, so sizes and
    // merged cells are applied to its new content; without a page nothing happens.
    if (SheetModel *model = cxSSBook->sheetModel(i)) {
        model->refresh();
        SheetView::applyLayout(cxSSBook->sheetTable(i), m_book->sheets.at(i));
        cxSSBook->sheetTable(i)->viewport()->update();
    }
}

void TFormEditarHojaCalc::record(const Xls::Workbook &before, const QString &name)
{
    // States and names are two lists of equal length, so each addition or removal is made in both.
    // After the 101st step the oldest is dropped and 100 remain.
    m_undo.append(before);
    m_undoNames.append(name);
    if (m_undo.size() > UndoLimit) {
        m_undo.removeFirst();
        m_undoNames.removeFirst();
    }
    // A new edit starts from the present state, and the undone steps no longer follow from it, so
    // they cannot be redone.
    m_redo.clear();
    m_redoNames.clear();
}

QStringList TFormEditarHojaCalc::undoNames() const
{
    return m_undoNames;
}

// The common path for edits of the current sheet. The edit gets the workbook, the sheet's number
// and the selection, and must change the workbook in place. relayout asks for the fuller refresh
// that edits of sizes, hidden rows, merges or panes use.
void TFormEditarHojaCalc::change(const QString &name, const std::function<void(Xls::Workbook &, int, const Xls::Range &)> &edit,
                                 bool relayout)
{
    if (!(m_mode == 1 || m_mode == 2))
        return;
    const int sheet = cxSSBook->currentIndex();
    if (sheet < 0)
        return;
    const Xls::Range r = selection();
    // Copied before the edit, which changes the shared workbook directly; this copy becomes the
    // undo step.
    const Xls::Workbook before = *m_book;
    edit(*m_book, sheet, r);
    // Done before m_last is taken, so that the base for the next typed cell holds the recalculated
    // results too.
    if (switchOn(AutomaticCalculation))
        Xls::recalculate(*m_book);
    record(before, name);
    m_last = *m_book;
    if (relayout || m_book->sheets.size() != cxSSBook->count())
        refreshSheet();
    else if (SheetModel *model = cxSSBook->sheetModel(sheet))
        model->refresh();
    SheetView::applyLayout(cxSSBook->sheetTable(sheet), m_book->sheets.at(sheet));
    markChanged();
    syncFormatBar();
}

void TFormEditarHojaCalc::markChanged()
{
    // m_modified stands for contents that are not stored and drives the title, the save commands
    // and the question on closing. m_changed is read by the questions before opening or starting a
    // workbook. The view modes set neither of them here.
    m_modified = m_mode == 1 || m_mode == 2;
    if (m_modified)
        m_changed = true;
    refreshCommands();
}

// Derives the commands and the title from the flags and the history. It has to run after each
// change of m_modified, m_printArea, the lists, the title or the file name.
void TFormEditarHojaCalc::refreshCommands()
{
    const bool editable = m_mode == 1 || m_mode == 2;
    AccSalvarCerrar->setEnabled(editable && m_modified);
    // A database spreadsheet has no plain Save; "Save and Close" is what writes it back to its
    // record.
    AccGuardar->setEnabled(!m_database && m_modified);
    AccBorrarArea->setEnabled(m_printArea);
    AccDeshacer->setEnabled(editable && !m_undo.isEmpty());
    AccRehacer->setEnabled(editable && !m_redo.isEmpty());
    setWindowTitle(caption());
}

void TFormEditarHojaCalc::syncFormatBar()
{
    QTableView *t = currentTable();
    if (!t)
        return;
    // The earlier value is put back at the end instead of false: this method can be called by
    // signals during rebuild(), and clearing the flag there would end its protection early.
    const bool was = m_syncing;
    m_syncing = true;
    const Xls::Range r = selection();
    QString text = Xls::cellName(r.firstRow, r.firstColumn);
    // A selection of more than one cell shows both corners, such as "B2 x D5"; a single cell shows
    // just "B2".
    if (r.lastRow != r.firstRow || r.lastColumn != r.firstColumn)
        text += QStringLiteral(" x ") + Xls::cellName(r.lastRow, r.lastColumn);
    // Blanks in front move short texts towards the middle of the box: "B2" has two characters and
    // gets 12, "B2 x D5" has seven and gets 6.
    if (text.size() >= 2 && text.size() <= 3)
        text.prepend(QString(12, QLatin1Char(' ')));
    else if (text.size() >= 7 && text.size() <= 9)
        text.prepend(QString(6, QLatin1Char(' ')));
    edSeleccion->setText(text);
    // While the user types in the box its text is left alone; otherwise the refresh after each
    // written character would replace what is being typed.
    if (!edTextoCelda->hasFocus())
        edTextoCelda->setText(t->model()->index(r.firstRow, r.firstColumn).data(Qt::EditRole).toString());
    const Xls::Sheet &s = m_book->sheets.at(cxSSBook->currentIndex());
    // The top-left cell speaks for the whole selection: a range that is bold elsewhere but not
    // there shows Bold released.
    const Xls::CellFormat f = m_book->formats.value(s.formatAt(r.firstRow, r.firstColumn));
    const Xls::Font font = m_book->fonts.value(f.font);
    cbFuente->setCurrentFont(QFont(font.name));
    seTamano->setValue(font.height / 20);
    // Colour numbers outside 8 to 63 are not offered in the menu, and the button shows black for
    // them.
    BtnColor->setIcon(swatch(font.colour >= 8 && font.colour < 64 ? m_book->colour(font.colour) : 0x000000));
    AccNegrita->setChecked(font.bold);
    AccCursiva->setChecked(font.italic);
    AccSubrayado->setChecked(font.underline);
    AccTachado->setChecked(font.strikeout);
    AccIzquierda->setChecked(f.horizontal == 1);
    AccCentro->setChecked(f.horizontal == 2);
    AccDerecha->setChecked(f.horizontal == 3);
    seAltoFila->setValue(std::clamp(s.defaultRowHeight / 15, 5, 200));
    // Characters to pixels: a default width of 8 gives 8 * 7 + 5 = 61. Both values are held within
    // the range of their boxes.
    seAnchoColumna->setValue(std::clamp(s.defaultColumnWidth * 7 + 5, 25, 200));
    m_syncing = was;
}

QString TFormEditarHojaCalc::caption() const
{
    QString text;
    if (m_database) {
        text = Idioma::translated(m_mode == 0 ? QStringLiteral("View DB spreadsheet") : QStringLiteral("Edit DB spreadsheet"));
        if (!m_title.isEmpty())
            text += QStringLiteral(" [%1]").arg(m_title);
    } else {
        text = Idioma::translated(QStringLiteral("Edit disk spreadsheet"));
        if (!m_title.isEmpty())
            text += QLatin1Char(' ') + m_title;
        if (!m_fileName.isEmpty())
            text += QStringLiteral(" [%1]").arg(QFileInfo(m_fileName).fileName());
    }
    if (m_modified)
        text += Idioma::translated(QStringLiteral("(modified)")).prepend(QLatin1Char(' '));
    return text;
}

QString TFormEditarHojaCalc::reportTitle() const
{
    // For a disk workbook the file name comes before the title, and the title is used while there
    // is no file yet. The result heads both the preview window and the printed sheet.
    if (m_database)
        return m_title.isEmpty() ? QStringLiteral("DB Spreadsheet") : QStringLiteral("DB Spreadsheet [%1]").arg(m_title);
    if (!m_fileName.isEmpty())
        return QStringLiteral("Disk Spreadsheet [%1]").arg(QFileInfo(m_fileName).fileName());
    return m_title.isEmpty() ? QStringLiteral("Disk Spreadsheet") : QStringLiteral("Disk Spreadsheet [%1]").arg(m_title);
}

void TFormEditarHojaCalc::setTitle(const QString &title)
{
    m_title = title;
    refreshCommands();
}

bool TFormEditarHojaCalc::loadStored(const QByteArray &xls)
{
    m_database = true;
    auto book = std::make_shared<Xls::Workbook>();
    // Just mode 2 treats empty data as a new spreadsheet; in the other modes empty data goes to
    // the reader like any other.
    const bool fresh = xls.isEmpty() && m_mode == 2;   // a record without a spreadsheet starts from a blank one
    const bool ok = fresh || Xls::read(xls, *book);
    if (fresh)
        *book = Xls::Workbook::blank();
    if (!ok)
        Messages::Avisar(QString(), QStringLiteral("Invalid or incompatible data has been found in the database spreadsheet."),
                         Messages::Warning);
    // After unreadable data the dialog still shows a blank workbook, so the rest of the code has
    // one to work on; the false result tells the caller that it is not the stored one.
    m_book = ok ? book : std::make_shared<Xls::Workbook>(Xls::Workbook::blank());
    // The history belongs to the workbook shown before. Kept, it would let Undo bring that
    // workbook's contents into this record.
    m_undo.clear();
    m_redo.clear();
    m_undoNames.clear();
    m_redoNames.clear();
    m_modified = false;
    rebuild();
    if (!m_book->sheets.isEmpty())
        m_switches.at(ShowGrid)->setChecked(m_book->sheets.value(cxSSBook->currentIndex()).showGrid);
    return ok;
}

bool TFormEditarHojaCalc::openFile(const QString &path)
{
    if (m_changed && !Messages::Preguntar(QString(), QString::fromLatin1(Modified) + QStringLiteral("open a spreadsheet?"), true,
                                          Messages::YesNo, Messages::Warning))
        return false;
    QFile f(path);
    auto book = std::make_shared<Xls::Workbook>();
    // Read into a new workbook and swap only on success: a failed open leaves the current one as it was.
    if (!f.open(QIODevice::ReadOnly) || !Xls::read(f.readAll(), *book)) {
        Messages::Avisar(QString(), QStringLiteral("Invalid or incompatible data has been found in this file:\r\r%1").arg(path),
                         Messages::Warning);
        return false;
    }
    // Recorded before the pointer is exchanged, so Undo can bring back the contents that were open
    // before.
    record(*m_book, QStringLiteral("Open"));
    m_book = book;
    m_fileName = path;
    m_changed = true;
    // For a database record the opened file is new content still to be stored; for a disk workbook
    // it equals the file it came from.
    m_modified = m_database;
    rebuild();
    m_switches.at(ShowGrid)->setChecked(m_book->sheets.value(cxSSBook->currentIndex()).showGrid);
    return true;
}

bool TFormEditarHojaCalc::saveFile(const QString &path)
{
    // Written beside the target and renamed over it: a failed save never leaves half a file.
    const QString staged = path + QStringLiteral(".tmp");
    const QByteArray bytes = Xls::write(*m_book);
    QFile f(staged);
    // The steps run in order and stop at the first failure. A short write counts as one, and the
    // data is forced to disk before the rename, so the target's name is not given to contents
    // still on their way.
    const bool written = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && FileSafety::syncToDisk(f);
    // Closed before the rename because Windows does not normally rename a file that is open.
    f.close();
    if (!written || !FileSafety::renameOver(staged, path)) {
        QFile::remove(staged);
        Messages::Avisar(QString(), QStringLiteral("The spreadsheet could not be written to this file:\r\r%1").arg(path),
                         Messages::Warning);
        return false;
    }
    m_fileName = path;
    // A copy on disk does not store the database record, so its changes still count as unsaved
    // there.
    m_modified = m_database;
    refreshCommands();
    return true;
}

void TFormEditarHojaCalc::newBook()
{
    if (m_changed && !Messages::Preguntar(QString(), QString::fromLatin1(Modified) + QStringLiteral("edit a new spreadsheet?"), true,
                                          Messages::YesNo, Messages::Warning))
        return;
    m_fileName.clear();
    m_book = std::make_shared<Xls::Workbook>(Xls::Workbook::blank(QStringLiteral("Sheet 1")));
    // Reads m_changed before the next line clears it: a database record whose earlier contents
    // were changed still has something to store.
    m_modified = m_database && m_changed;
    m_changed = false;
    m_undo.clear();
    m_redo.clear();
    m_undoNames.clear();
    m_redoNames.clear();
    rebuild();
}

QTableView *TFormEditarHojaCalc::currentTable() const
{
    return cxSSBook->sheetTable(cxSSBook->currentIndex());
}

Xls::Range TFormEditarHojaCalc::selection() const
{
    QTableView *t = currentTable();
    if (!t)
        return {};
    // The bounding box of the selected ranges (not of every selected cell: a whole column is 65,536 of them).
    const QItemSelection ranges = t->selectionModel()->selection();
    if (ranges.isEmpty()) {
        const QModelIndex i = t->currentIndex();
        // Without a selection the current cell is used. If there is none either, row and column
        // are -1 and become 0, so the range is A1.
        return Xls::Range{std::max(i.row(), 0), std::max(i.column(), 0), std::max(i.row(), 0), std::max(i.column(), 0)};
    }
    // Starts inside out, with the first row and column at the maximum and the last at zero, so the
    // first range sets all four. The ranges A1:B2 and D5 together give A1:D5, including cells
    // between them that were not selected.
    Xls::Range r{Xls::MaxRows, Xls::MaxColumns, 0, 0};
    for (const QItemSelectionRange &s : ranges) {
        r.firstRow = std::min(r.firstRow, s.top());
        r.firstColumn = std::min(r.firstColumn, s.left());
        r.lastRow = std::max(r.lastRow, s.bottom());
        r.lastColumn = std::max(r.lastColumn, s.right());
    }
    return r;
}

void TFormEditarHojaCalc::select(const Xls::Range &r)
{
    QTableView *t = currentTable();
    if (!t)
        return;
    QAbstractItemModel *m = t->model();
    const QModelIndex a = m->index(r.firstRow, r.firstColumn), b = m->index(r.lastRow, r.lastColumn);
    // The current cell is set first because that changes the selection by itself; the range is
    // selected afterwards and replaces it.
    t->setCurrentIndex(a);
    t->selectionModel()->select(QItemSelection(a, b), QItemSelectionModel::ClearAndSelect);
}

bool TFormEditarHojaCalc::insertOrDelete(bool inserting, int kind)
{
    // This method and the sheet commands below do not pass through change(), so each keeps its own
    // copy and calls record() once the operation has succeeded. A refusal shows the reason and
    // leaves no step in the history.
    const Xls::Workbook before = *m_book;
    QString error;
    const int sheet = cxSSBook->currentIndex();
    const bool ok = inserting ? Xls::insertCells(*m_book, sheet, selection(), Xls::Shift(kind), &error)
                              : Xls::deleteCells(*m_book, sheet, selection(), Xls::Shift(kind), &error);
    if (!ok) {
        Messages::Avisar(QString(), error, Messages::Warning);
        return false;
    }
    record(before, inserting ? QStringLiteral("Insert cells") : QStringLiteral("Delete cells"));
    rebuild();
    markChanged();
    return true;
}

void TFormEditarHojaCalc::summary(const QString &function)
{
    // Puts the formula under the last column of the selection: for A1:B3 and SUM, B4 gets
    // =SUM(A1:B3), and for A1 alone A2 gets =SUM(A1). A selection reaching the sheet's last row
    // has no cell below it, and nothing is done.
    const Xls::Range r = selection();
    QString range = Xls::cellName(r.firstRow, r.firstColumn);
    if (r.lastRow != r.firstRow || r.lastColumn != r.firstColumn)
        range += QLatin1Char(':') + Xls::cellName(r.lastRow, r.lastColumn);
    if (r.lastRow + 1 >= Xls::MaxRows)
        return;
    SheetModel *model = cxSSBook->sheetModel(cxSSBook->currentIndex());
    // Written through the model like a typed formula and not through change(), so compiling and
    // refusing it are handled as for the user's own typing.
    model->setData(model->index(std::min(r.lastRow + 1, model->rowCount() - 1), r.lastColumn),
                   QStringLiteral("=%1(%2)").arg(function, range));
}

void TFormEditarHojaCalc::borders(int preset)
{
    change(QStringLiteral("Borders change"), [preset](Xls::Workbook &b, int s, const Xls::Range &r) { Xls::applyBorders(b, s, r, preset); });
}

void TFormEditarHojaCalc::merge(bool on)
{
    change(on ? QStringLiteral("Merge cells") : QStringLiteral("Split cells"), [on](Xls::Workbook &b, int s, const Xls::Range &r) {
        if (on) {
            Xls::mergeCells(b, s, r);
            Xls::FormatChange centre;
            // The value 2 is centred, as in the format bar. It is given to the top-left cell
            // alone, and splitting later does not take it back.
            centre.horizontal = 2;
            Xls::applyFormat(b, s, Xls::Range{r.firstRow, r.firstColumn, r.firstRow, r.firstColumn}, centre);
        } else {
            Xls::splitCells(b, s, r);
        }
    }, true);
}

// The plain Hide and Show commands pass true for both, so they act on the selection's rows and its
// columns at once. To show hidden rows again, the selection has to reach across them.
void TFormEditarHojaCalc::hideRowsColumns(bool rows, bool columns, bool hidden)
{
    change(hidden ? QStringLiteral("Hide") : QStringLiteral("Show"), [=](Xls::Workbook &b, int s, const Xls::Range &r) {
        if (rows)
            Xls::setRowsHidden(b, s, r.firstRow, r.lastRow, hidden);
        if (columns)
            Xls::setColumnsHidden(b, s, r.firstColumn, r.lastColumn, hidden);
    }, true);
}

void TFormEditarHojaCalc::sort(bool ascending)
{
    change(ascending ? QStringLiteral("Sort Ascending") : QStringLiteral("Sort Descending"),
           [ascending](Xls::Workbook &b, int s, const Xls::Range &r) { Xls::sortRange(b, s, r, r.firstColumn, ascending); });
}

void TFormEditarHojaCalc::freezePanes(bool on)
{
    change(on ? QStringLiteral("Freeze panes") : QStringLiteral("Unfreeze panes"), [on](Xls::Workbook &b, int s, const Xls::Range &r) {
        // The first selected cell becomes the first one that scrolls. Positions count from zero,
        // so with C3 both are 2: rows 1 and 2 and columns A and B stay fixed. Zero means nothing
        // is fixed, and A1 therefore freezes nothing.
        b.sheets[s].frozenRows = on ? r.firstRow : 0;
        b.sheets[s].frozenColumns = on ? r.firstColumn : 0;
    }, true);
}

void TFormEditarHojaCalc::setPrintArea()
{
    const Xls::Range r = selection();
    // A single cell is more often a slip than a wish, so it needs a confirmation; a larger range
    // is taken at once.
    if (r.firstRow == r.lastRow && r.firstColumn == r.lastColumn
        && !Messages::Preguntar(QString(),
                                QStringLiteral("You've selected a single cell for print area.\r\n\r\nIf this is correct, click Accept.\r\n\r\n"
                                               "If you selected a single cell by mistake, click Cancel, select the cells you want to "
                                               "include, and then click \"Set Print Area\" again."),
                                true, Messages::AcceptCancel, Messages::Confirmation))
        return;
    const bool editable = m_mode == 1 || m_mode == 2;
    if (editable) {
        change(QStringLiteral("Print area"), [](Xls::Workbook &b, int sheet, const Xls::Range &range) {
            b.sheets[sheet].hasPrintArea = true;
            b.sheets[sheet].printArea = range;
        });
    } else {
        // Viewing: the area serves this print only and changes nothing stored.
        m_book->sheets[cxSSBook->currentIndex()].hasPrintArea = true;
        m_book->sheets[cxSSBook->currentIndex()].printArea = r;
    }
    // Set after change(), which has already refreshed the commands with the old value; the refresh
    // below is what enables "Clear Print Area".
    m_printArea = true;
    refreshCommands();
    Messages::Avisar(QString(), QStringLiteral("Only the selected print area will be shown in the reports."), Messages::Information);
}

void TFormEditarHojaCalc::clearPrintArea()
{
    if (!m_book->sheets.value(cxSSBook->currentIndex()).hasPrintArea)
        return;
    // Clearing is an undo step in the edit modes. In a view mode the flag is changed directly,
    // without history or a modified mark, as when the area was set there.
    if (m_mode == 1 || m_mode == 2)
        change(QStringLiteral("Clear print area"), [](Xls::Workbook &b, int sheet, const Xls::Range &) { b.sheets[sheet].hasPrintArea = false; });
    else
        m_book->sheets[cxSSBook->currentIndex()].hasPrintArea = false;
    m_printArea = false;
    refreshCommands();
}

void TFormEditarHojaCalc::addSheet()
{
    const Xls::Workbook before = *m_book;
    const int added = Xls::addSheet(*m_book, Xls::newSheetName(*m_book));
    record(before, QStringLiteral("New sheet"));
    rebuild();
    // rebuild() keeps the former position, so the new sheet is selected afterwards, once its page
    // exists.
    cxSSBook->setCurrentIndex(added);
    markChanged();
}

bool TFormEditarHojaCalc::renameSheet(int sheet, const QString &name)
{
    const Xls::Workbook before = *m_book;
    QString error;
    // Blanks around the name are cut before it is checked, so a name of blanks is judged as an
    // empty one.
    if (!Xls::renameSheet(*m_book, sheet, name.trimmed(), &error)) {
        Messages::Avisar(QString(), error, Messages::Warning);
        return false;
    }
    record(before, QStringLiteral("Rename sheet"));
    // The text is read back from the workbook, so the tab shows the name that was really stored.
    cxSSBook->setTabText(sheet, m_book->sheets.at(sheet).name);
    // There is no rebuild() here to do it: without this line the undo step of the next typed cell
    // would hold the old sheet name.
    m_last = *m_book;
    refreshSheet();
    markChanged();
    return true;
}

bool TFormEditarHojaCalc::deleteSheet(int sheet)
{
    const Xls::Workbook before = *m_book;
    QString error;
    if (!Xls::deleteSheet(*m_book, sheet, &error)) {
        Messages::Avisar(QString(), error, Messages::Warning);
        return false;
    }
    // Done before rebuild(), so that m_last and the pages start with the results as they are
    // without the deleted sheet.
    if (switchOn(AutomaticCalculation))
        Xls::recalculate(*m_book);
    record(before, QStringLiteral("Delete sheet"));
    rebuild();
    // Selects the sheet that took the deleted one's place, or the last sheet when the deleted one
    // was at the end.
    cxSSBook->setCurrentIndex(std::min(sheet, int(cxSSBook->count()) - 1));
    markChanged();
    return true;
}

// Called through the event queue after a tab was dragged: the tab bar is then done with its own
// move before rebuild() touches the pages. The moved sheet is made current at its new place.
void TFormEditarHojaCalc::moveSheet(int from, int to)
{
    const Xls::Workbook before = *m_book;
    Xls::moveSheet(*m_book, from, to);
    record(before, QStringLiteral("Move sheet"));
    rebuild();
    cxSSBook->setCurrentIndex(to);
    markChanged();
}

// Goes back step by step, passing each state and its name to the redo lists, so that redo() can
// retrace the same way. Asking for more steps than there are stops at the oldest. Going back to
// the first state still marks the workbook as modified.
void TFormEditarHojaCalc::undo(int steps)
{
    for (int i = 0; i < steps && !m_undo.isEmpty(); ++i) {
        m_redo.append(*m_book);
        m_redoNames.append(m_undoNames.takeLast());
        *m_book = m_undo.takeLast();
    }
    rebuild();
    markChanged();
}

// The mirror of undo(). It fills the undo lists directly and not through record(), which would
// clear the very steps still to be redone.
void TFormEditarHojaCalc::redo(int steps)
{
    for (int i = 0; i < steps && !m_redo.isEmpty(); ++i) {
        m_undo.append(*m_book);
        m_undoNames.append(m_redoNames.takeLast());
        *m_book = m_redo.takeLast();
    }
    rebuild();
    markChanged();
}

void TFormEditarHojaCalc::printTo(QPrinter *printer)
{
    // Prints the current sheet alone; without a current page the number would be -1, and the first
    // sheet is used instead.
    const int index = std::max(cxSSBook->currentIndex(), 0);
    SheetView::printSheet(printer, *m_book, index, reportTitle());
}

void TFormEditarHojaCalc::closeEvent(QCloseEvent *event)
{
    // Closing with nothing unsaved gives the result Accepted, just as after saving. Rejected is
    // given when the user agreed to discard changes.
    if (result() == QDialog::Accepted || !m_modified) {
        setResult(QDialog::Accepted);
        storeSettings();
        event->accept();
        return;
    }
    if (!Messages::Preguntar(QString(), QString::fromLatin1(Modified) + QStringLiteral("exit?"), true, Messages::YesNo,
                             Messages::Confirmation)) {
        // The window stays open and the result is left as it was, so the user can go on editing or
        // save.
        event->ignore();
        return;
    }
    setResult(QDialog::Rejected);
    // The window's place and the switches are stored even when the changes to the workbook are
    // given up, as they belong to the program's options and not to the workbook.
    storeSettings();
    event->accept();
}
