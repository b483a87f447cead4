#pragma once

#include "formats/XlsReader.h"

#include <QDialog>

#include <functional>
#include <memory>

class OptionsRecord;
class QAction;
class QCheckBox;
class QFontComboBox;
class QLineEdit;
class QMenu;
class QPageLayout;
class QPrinter;
class QSpinBox;
class QTableView;
class QToolButton;
class SheetView;

// The spreadsheet editor: a workbook edited in its own window, either a record's stored workbook
// (database mode: the caller stores the bytes) or free files on disk (disk mode).
class TFormEditarHojaCalc : public QDialog
{
    Q_OBJECT
public:
    // mode 0 view, 1 edit an existing workbook, 2 create a new one.
    explicit TFormEditarHojaCalc(int mode, QWidget *parent = nullptr);

    // Database mode: the stored workbook, the title and where "&Save and Close" writes; false from store keeps the window open.
    bool loadStored(const QByteArray &xls);
    void setStore(std::function<bool(const QByteArray &)> store) { m_store = std::move(store); }
    void setTitle(const QString &title);
    // The program's options: the window's placement, its seven switches and the last folder are kept there.
    void setOptions(OptionsRecord *options);

    bool modified() const { return m_modified; }
    Xls::Workbook &workbook() { return *m_book; }
    QTableView *currentTable() const;
    SheetView *sheets() const { return cxSSBook; }
    QString caption() const;
    QString reportTitle() const;

    // Commands, reachable by tests as the menus reach them.
    bool openFile(const QString &path);
    bool saveFile(const QString &path);
    void newBook();
    bool insertOrDelete(bool inserting, int kind);
    void summary(const QString &function);
    void undo(int steps = 1);
    void redo(int steps = 1);
    int undoCount() const { return int(m_undo.size()); }
    QStringList undoNames() const;
    void markChanged();
    Xls::Range selection() const;
    void select(const Xls::Range &range);
    void borders(int preset);
    void merge(bool on);
    void hideRowsColumns(bool rows, bool columns, bool hidden);
    void sort(bool ascending);
    void setPrintArea();
    void clearPrintArea();
    bool printAreaSet() const { return m_printArea; }
    void addSheet();
    bool renameSheet(int sheet, const QString &name);
    bool deleteSheet(int sheet);
    void moveSheet(int from, int to);
    void freezePanes(bool on);
    void setAutomaticCalculation(bool on);
    // Renders the active sheet's pages as the print and the preview show them.
    void printTo(QPrinter *printer);

    // The seven switches of the "C&onfiguration" menu, in the order the options keep them.
    enum Switch { BufferedPaint, Beveled, ShowCaptions, ShowGrid, ShowHeaders, ShowFormulas, AutomaticCalculation, SwitchCount };
    bool switchOn(Switch s) const;
    void setSwitch(Switch s, bool on);

    QAction *AccSalvarCerrar, *AccCerrar, *AccDeshacer, *AccRehacer;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // One recorded, undoable change of the workbook over the current sheet and selection.
    void change(const QString &name, const std::function<void(Xls::Workbook &, int, const Xls::Range &)> &edit, bool relayout = false);
    void record(const Xls::Workbook &before, const QString &name);
    void rebuild();
    void refreshSheet();
    void refreshCommands();
    void syncFormatBar();
    void storeSettings();
    QString lastFolder() const;
    void rememberFolder(const QString &path);

    int m_mode;
    bool m_database = false;
    bool m_modified = false, m_changed = false, m_printArea = false, m_shown = false;
    bool m_syncing = false;
    QString m_title, m_fileName;
    std::shared_ptr<Xls::Workbook> m_book;
    QList<Xls::Workbook> m_undo, m_redo;
    QStringList m_undoNames, m_redoNames;
    Xls::Workbook m_last;   // the workbook as it stood after the last recorded change
    std::function<bool(const QByteArray &)> m_store;
    OptionsRecord *m_options = nullptr;
    QList<QAction *> m_switches;
    QList<QAction *> m_editing;   // enabled only in modes 1 and 2
    SheetView *cxSSBook;
    QLineEdit *edSeleccion, *edTextoCelda;
    QFontComboBox *cbFuente;
    QSpinBox *seTamano, *seAltoFila, *seAnchoColumna;
    QAction *AccNegrita, *AccCursiva, *AccSubrayado, *AccTachado, *AccIzquierda, *AccCentro, *AccDerecha;
    QAction *AccGuardar, *AccBorrarArea;
    QToolButton *BtnColor, *BtnBordes, *BtnDeshacer, *BtnRehacer;
};
