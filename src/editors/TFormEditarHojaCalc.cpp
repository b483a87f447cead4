#include "editors/TFormEditarHojaCalc.h"

#include "base/FileSafety.h"
#include "base/Messages.h"
#include "editors/SheetModel.h"
#include "editors/SheetView.h"
#include "editors/TFormEditarHojaCalcModif.h"
#include "formats/XlsEdit.h"
#include "formats/XlsFormula.h"
#include "formats/XlsWriter.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
constexpr int UndoLimit = 100;
const char *const Modified = "The spreadsheet has been modified.\r\rDo you want to DISCARD the changes and ";
} // namespace

TFormEditarHojaCalc::TFormEditarHojaCalc(int mode, QWidget *parent)
    : QDialog(parent), m_mode(mode), m_book(std::make_shared<Xls::Workbook>(Xls::Workbook::blank()))
{
    setObjectName(QStringLiteral("TFormEditarHojaCalc"));
    auto *layout = new QVBoxLayout(this);
    auto *menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    auto *bar = new QToolBar(QStringLiteral("Standard"), this);
    edTextoCelda = new QLineEdit(this);
    edTextoCelda->setObjectName(QStringLiteral("edTextoCelda"));
    cxSSBook = new SheetView(this);
    layout->addWidget(bar);
    layout->addWidget(edTextoCelda);
    layout->addWidget(cxSSBook);
    const bool editable = mode == 1 || mode == 2;
    const auto action = [this](const QString &text, auto slot) {
        auto *a = new QAction(text, this);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu *file = menus->addMenu(QStringLiteral("&File"));
    QAction *nuevo = action(QStringLiteral("New "), [this] { newBook(); });
    QAction *abrir = action(QStringLiteral("Open SpreadSheet"), [this] {
        const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("Microsoft Excel 97 and later (*.xls)"));
        if (!path.isEmpty())
            openFile(path);
    });
    QAction *guardarComo = action(QStringLiteral("Save SpreadSheet As..."), [this] {
        const QString path = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("Microsoft Excel 97 and later (*.xls)"));
        if (!path.isEmpty())
            saveFile(path);
    });
    AccSalvarCerrar = action(QStringLiteral("&Save and Close"), [this] {
        if (m_database && m_store && !m_store(Xls::write(*m_book))) {
            Messages::Avisar(QString(), QStringLiteral("An error has occurred while writing the spreadsheet into the database.\r\r"
                                                       "If you do not want to lose its contents, please save it to a disk file."),
                             Messages::Warning);
            return;
        }
        m_modified = false;
        accept();
    });
    AccSalvarCerrar->setToolTip(QStringLiteral("Save SpreadSheet and close the window"));
    AccCerrar = action(QStringLiteral("&Close"), [this] { close(); });
    AccCerrar->setToolTip(QStringLiteral("Close the window"));
    file->addActions({abrir, guardarComo, AccSalvarCerrar, AccCerrar});
    QMenu *edit = menus->addMenu(QStringLiteral("&Edit"));
    AccDeshacer = action(QStringLiteral("Undo"), [this] { undo(); });
    AccRehacer = action(QStringLiteral("Redo"), [this] { redo(); });
    edit->addActions({AccDeshacer, AccRehacer});
    QMenu *insert = menus->addMenu(QStringLiteral("&Insert"));
    QAction *insertar = action(QStringLiteral("Insert cells"), [this] {
        TFormEditarHojaCalcModif d(true, this);
        if (d.exec() == QDialog::Accepted)
            insertOrDelete(true, d.kind());
    });
    QAction *borrar = action(QStringLiteral("Delete cells"), [this] {
        TFormEditarHojaCalcModif d(false, this);
        if (d.exec() == QDialog::Accepted)
            insertOrDelete(false, d.kind());
    });
    QAction *fila = action(QStringLiteral("Row"), [this] { insertOrDelete(true, 3); });
    QAction *columna = action(QStringLiteral("Column"), [this] { insertOrDelete(true, 2); });
    QAction *suma = action(QStringLiteral("&Sum"), [this] { summary(QStringLiteral("SUM")); });
    insert->addActions({insertar, borrar, fila, columna, suma});
    bar->addActions({nuevo, abrir, AccDeshacer, AccRehacer, suma, AccSalvarCerrar, AccCerrar});
    for (QAction *a : {nuevo, abrir, AccDeshacer, AccRehacer, insertar, borrar, fila, columna, suma})
        a->setEnabled(editable);
    edTextoCelda->setReadOnly(!editable);
    connect(edTextoCelda, &QLineEdit::editingFinished, this, [this] {
        QTableView *t = currentTable();
        if (!t || edTextoCelda->isReadOnly() || !t->currentIndex().isValid())
            return;
        if (t->currentIndex().data(Qt::EditRole).toString() != edTextoCelda->text())
            t->model()->setData(t->currentIndex(), edTextoCelda->text());
    });
    rebuild();
    resize(900, 600);
}

void TFormEditarHojaCalc::rebuild()
{
    const int current = std::max(cxSSBook->currentIndex(), 0);
    cxSSBook->showWorkbook(m_book);
    const bool editable = m_mode == 1 || m_mode == 2;
    for (int i = 0; i < cxSSBook->count(); ++i) {
        SheetModel *model = cxSSBook->sheetModel(i);
        model->setMargin(100, 26);
        model->setReadOnly(!editable);
        QTableView *table = cxSSBook->sheetTable(i);
        SheetView::applyLayout(table, m_book->sheets.at(i));
        table->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
        // Every edit is one undo step: the workbook is remembered before the model changes it.
        connect(model, &SheetModel::formulaRefused, this, [this](const QString &text, const QString &why) {
            Messages::Avisar(QString(), QStringLiteral("%1\r\r%2").arg(text, why), Messages::Warning);
        });
        connect(model, &SheetModel::edited, this, [this] {
            m_undo.append(m_last);
            if (m_undo.size() > UndoLimit)
                m_undo.removeFirst();
            m_redo.clear();
            m_last = *m_book;
            markChanged();
            if (QTableView *t = currentTable())
                edTextoCelda->setText(t->currentIndex().data(Qt::EditRole).toString());
        });
        connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &i) {
            edTextoCelda->setText(i.data(Qt::EditRole).toString());
        });
        // Enter ends the typing and goes on to the cell below, as in every spreadsheet.
        connect(table->itemDelegate(), &QAbstractItemDelegate::closeEditor, table,
                [table](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                    const QModelIndex at = table->currentIndex();
                    if (hint == QAbstractItemDelegate::SubmitModelCache && at.row() + 1 < table->model()->rowCount())
                        table->setCurrentIndex(table->model()->index(at.row() + 1, at.column()));
                },
                Qt::QueuedConnection);
    }
    cxSSBook->setCurrentIndex(std::min(current, int(cxSSBook->count()) - 1));
    m_last = *m_book;
    refreshCommands();
}

void TFormEditarHojaCalc::remember()
{
    m_undo.append(*m_book);
    if (m_undo.size() > UndoLimit)
        m_undo.removeFirst();
    m_redo.clear();
}

void TFormEditarHojaCalc::markChanged()
{
    m_modified = m_mode == 1 || m_mode == 2;
    if (m_modified)
        m_changed = true;
    refreshCommands();
}

void TFormEditarHojaCalc::refreshCommands()
{
    AccSalvarCerrar->setEnabled((m_mode == 1 || m_mode == 2) && m_modified);
    AccDeshacer->setEnabled((m_mode == 1 || m_mode == 2) && !m_undo.isEmpty());
    AccRehacer->setEnabled((m_mode == 1 || m_mode == 2) && !m_redo.isEmpty());
    setWindowTitle(caption());
}

QString TFormEditarHojaCalc::caption() const
{
    QString text;
    if (m_database) {
        text = m_mode == 0 ? QStringLiteral("View DB spreadsheet") : QStringLiteral("Edit DB spreadsheet");
        if (!m_title.isEmpty())
            text += QStringLiteral(" [%1]").arg(m_title);
    } else {
        text = QStringLiteral("Edit disk spreadsheet");
        if (!m_title.isEmpty())
            text += QLatin1Char(' ') + m_title;
        if (!m_fileName.isEmpty())
            text += QStringLiteral(" [%1]").arg(QFileInfo(m_fileName).fileName());
    }
    if (m_modified)
        text += QStringLiteral(" (modified)");
    return text;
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
    const bool fresh = xls.isEmpty() && m_mode == 2;   // a record without a spreadsheet starts from a blank one
    const bool ok = fresh || Xls::read(xls, *book);
    if (fresh)
        *book = Xls::Workbook::blank();
    if (!ok)
        Messages::Avisar(QString(), QStringLiteral("Invalid or incompatible data has been found in the database spreadsheet."),
                         Messages::Warning);
    m_book = ok ? book : std::make_shared<Xls::Workbook>(Xls::Workbook::blank());
    m_undo.clear();
    m_redo.clear();
    m_modified = false;
    rebuild();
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
    remember();
    m_book = book;
    m_fileName = path;
    m_changed = true;
    m_modified = m_database;
    rebuild();
    return true;
}

bool TFormEditarHojaCalc::saveFile(const QString &path)
{
    // Written beside the target and renamed over it: a failed save never leaves half a file.
    const QString staged = path + QStringLiteral(".tmp");
    const QByteArray bytes = Xls::write(*m_book);
    QFile f(staged);
    const bool written = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && FileSafety::syncToDisk(f);
    f.close();
    if (!written || !FileSafety::renameOver(staged, path)) {
        QFile::remove(staged);
        return false;
    }
    m_fileName = path;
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
    m_modified = m_database && m_changed;
    m_changed = false;
    m_undo.clear();
    m_redo.clear();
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
    const QModelIndexList cells = t->selectionModel()->selectedIndexes();
    if (cells.isEmpty()) {
        const QModelIndex i = t->currentIndex();
        return Xls::Range{std::max(i.row(), 0), std::max(i.column(), 0), std::max(i.row(), 0), std::max(i.column(), 0)};
    }
    Xls::Range r{Xls::MaxRows, Xls::MaxColumns, 0, 0};
    for (const QModelIndex &i : cells) {
        r.firstRow = std::min(r.firstRow, i.row());
        r.firstColumn = std::min(r.firstColumn, i.column());
        r.lastRow = std::max(r.lastRow, i.row());
        r.lastColumn = std::max(r.lastColumn, i.column());
    }
    return r;
}

bool TFormEditarHojaCalc::insertOrDelete(bool inserting, int kind)
{
    const Xls::Workbook before = *m_book;
    QString error;
    const int sheet = cxSSBook->currentIndex();
    const bool ok = inserting ? Xls::insertCells(*m_book, sheet, selection(), Xls::Shift(kind), &error)
                              : Xls::deleteCells(*m_book, sheet, selection(), Xls::Shift(kind), &error);
    if (!ok) {
        Messages::Avisar(QString(), error, Messages::Warning);
        return false;
    }
    m_undo.append(before);
    if (m_undo.size() > UndoLimit)
        m_undo.removeFirst();
    m_redo.clear();
    rebuild();
    markChanged();
    return true;
}

void TFormEditarHojaCalc::summary(const QString &function)
{
    const Xls::Range r = selection();
    QString range = Xls::cellName(r.firstRow, r.firstColumn);
    if (r.lastRow != r.firstRow || r.lastColumn != r.firstColumn)
        range += QLatin1Char(':') + Xls::cellName(r.lastRow, r.lastColumn);
    if (r.lastRow + 1 >= Xls::MaxRows)
        return;
    SheetModel *model = cxSSBook->sheetModel(cxSSBook->currentIndex());
    model->setData(model->index(std::min(r.lastRow + 1, model->rowCount() - 1), r.lastColumn),
                   QStringLiteral("=%1(%2)").arg(function, range));
}

void TFormEditarHojaCalc::undo()
{
    if (m_undo.isEmpty())
        return;
    m_redo.append(*m_book);
    *m_book = m_undo.takeLast();
    rebuild();
    markChanged();
}

void TFormEditarHojaCalc::redo()
{
    if (m_redo.isEmpty())
        return;
    m_undo.append(*m_book);
    *m_book = m_redo.takeLast();
    rebuild();
    markChanged();
}

void TFormEditarHojaCalc::closeEvent(QCloseEvent *event)
{
    if (result() == QDialog::Accepted || !m_modified) {
        setResult(QDialog::Accepted);
        event->accept();
        return;
    }
    if (!Messages::Preguntar(QString(), QString::fromLatin1(Modified) + QStringLiteral("exit?"), true, Messages::YesNo,
                             Messages::Confirmation)) {
        event->ignore();
        return;
    }
    setResult(QDialog::Rejected);
    event->accept();
}
