#pragma once

#include "formats/XlsReader.h"

#include <QTabWidget>

#include <memory>

class QPrinter;
class QTabBar;
class QTableView;
class SheetModel;

// A workbook shown read-only: one tab per sheet, each a view on the shared sparse sheet model.
class SheetView : public QTabWidget
{
    Q_OBJECT
public:
    explicit SheetView(QWidget *parent = nullptr);
    void clearBook();
    // Shows the stored workbook; false (and an empty book) when its bytes cannot be read.
    bool showBook(const QByteArray &xls);
    // Shows a workbook already read.
    void showWorkbook(std::shared_ptr<Xls::Workbook> book);
    QString cellText(int sheet, int row, int column) const;
    QTableView *sheetTable(int sheet) const;
    SheetModel *sheetModel(int sheet) const;
    std::shared_ptr<Xls::Workbook> workbook() const { return m_book; }

    QTabBar *tabs() const { return tabBar(); }

    // The look of one sheet's table: sizes, hidden rows and columns, merges, frozen headers, grid.
    static void applyLayout(QTableView *table, const Xls::Sheet &sheet);
    // Prints one sheet, page after page as Xls::paginate cuts it, under the title; without row
    // and column headings and without grid lines, borders and fills as the cells have them.
    static void printSheet(QPrinter *printer, const Xls::Workbook &book, int sheet, const QString &title);

signals:
    // A right click on a cell, at that place on the screen.
    void cellMenuRequested(const QPoint &global);

private:
    std::shared_ptr<Xls::Workbook> m_book;
};
