#pragma once

#include "formats/XlsReader.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QTableView;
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

    bool modified() const { return m_modified; }
    Xls::Workbook &workbook() { return *m_book; }
    QTableView *currentTable() const;
    QString caption() const;

    // Commands, reachable by tests as the menus reach them.
    bool openFile(const QString &path);
    bool saveFile(const QString &path);
    void newBook();
    bool insertOrDelete(bool inserting, int kind);
    void summary(const QString &function);
    void undo();
    void redo();
    int undoCount() const { return int(m_undo.size()); }
    void markChanged();

    QAction *AccSalvarCerrar, *AccCerrar, *AccDeshacer, *AccRehacer;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void rebuild();
    void remember();
    void refreshCommands();
    Xls::Range selection() const;

    int m_mode;
    bool m_database = false;
    bool m_modified = false, m_changed = false;
    QString m_title, m_fileName;
    std::shared_ptr<Xls::Workbook> m_book;
    QList<Xls::Workbook> m_undo, m_redo;
    Xls::Workbook m_last;   // the workbook as it stood after the last recorded change
    std::function<bool(const QByteArray &)> m_store;
    SheetView *cxSSBook;
    QLineEdit *edTextoCelda;
};
