#include "editors/SheetView.h"

#include "editors/SheetModel.h"

#include <QHeaderView>
#include <QTableView>

SheetView::SheetView(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("cxSSBook"));
    setTabPosition(QTabWidget::South);
    setDocumentMode(true);
}

void SheetView::clearBook()
{
    while (count() > 0) {
        QWidget *w = widget(0);
        removeTab(0);
        delete w;
    }
    m_book.reset();
}

bool SheetView::showBook(const QByteArray &xls)
{
    clearBook();
    auto book = std::make_shared<Xls::Workbook>();
    if (!Xls::read(xls, *book))
        return false;
    showWorkbook(book);
    return true;
}

void SheetView::applyLayout(QTableView *table, const Xls::Sheet &sheet)
{
    // Widths in 1/256 of a character and heights in twips, at the screen's usual 7 pixels a character.
    const int defaultWidth = std::max(sheet.defaultColumnWidth * 7 + 5, 20);
    table->horizontalHeader()->setDefaultSectionSize(defaultWidth);
    table->verticalHeader()->setDefaultSectionSize(std::max(sheet.defaultRowHeight / 15, 14));
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const int columns = table->model()->columnCount();
    const int rows = table->model()->rowCount();
    for (auto it = sheet.columns.cbegin(); it != sheet.columns.cend() && it.key() < columns; ++it) {
        if (it.value().width >= 0)
            table->setColumnWidth(it.key(), std::max(it.value().width * 7 / 256, 2));
        table->setColumnHidden(it.key(), it.value().hidden);
    }
    for (auto it = sheet.rows.cbegin(); it != sheet.rows.cend() && it.key() < rows; ++it) {
        if (it.value().height >= 0)
            table->setRowHeight(it.key(), std::max(it.value().height / 15, 2));
        table->setRowHidden(it.key(), it.value().hidden);
    }
    table->clearSpans();
    for (const Xls::Range &m : sheet.merges)
        if (m.firstRow < rows && m.firstColumn < columns)
            table->setSpan(m.firstRow, m.firstColumn, std::min(m.lastRow, rows - 1) - m.firstRow + 1,
                           std::min(m.lastColumn, columns - 1) - m.firstColumn + 1);
    table->setShowGrid(sheet.showGrid);
    table->horizontalHeader()->setVisible(sheet.showHeaders);
    table->verticalHeader()->setVisible(sheet.showHeaders);
}

void SheetView::showWorkbook(std::shared_ptr<Xls::Workbook> book)
{
    clearBook();
    m_book = std::move(book);
    for (int i = 0; i < m_book->sheets.size(); ++i) {
        auto *table = new QTableView(this);
        auto *model = new SheetModel(m_book, i, table);
        table->setModel(model);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        applyLayout(table, m_book->sheets.at(i));
        addTab(table, m_book->sheets.at(i).name);
    }
    setCurrentIndex(std::clamp(m_book->activeSheet, 0, std::max(int(count()) - 1, 0)));
}

QTableView *SheetView::sheetTable(int sheet) const
{
    return qobject_cast<QTableView *>(widget(sheet));
}

SheetModel *SheetView::sheetModel(int sheet) const
{
    QTableView *table = sheetTable(sheet);
    return table ? qobject_cast<SheetModel *>(table->model()) : nullptr;
}

QString SheetView::cellText(int sheet, int row, int column) const
{
    SheetModel *model = sheetModel(sheet);
    return model ? model->data(model->index(row, column)).toString() : QString();
}
