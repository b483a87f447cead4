/*
 * Shows a workbook as a row of tabs, one table per sheet, and prints single sheets. The bytes are
 * read into a shared workbook, each table gets a SheetModel over it, and applyLayout then copies
 * sizes, hidden sections, merges and frozen panes from the sheet to the table. applyLayout needs
 * the model in place and can be run again after the sheet's layout changes. Screen and paper draw
 * cell edges with the same function and take fonts, colours and texts from the same model roles.
 */
#include "editors/SheetView.h"

#include "editors/SheetModel.h"
#include "formats/XlsPrint.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QPrinter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>

namespace {

// Draws the edges a cell's format gives it, in the line styles of the format.
void drawEdges(QPainter &p, const QRectF &r, const QVariantList &edges, double unit)
{
    // The list comes from BordersRole in the order left, top, right, bottom, which the arrays
    // below follow. A list of another length draws nothing.
    if (edges.size() != 4)
        return;
    const QLineF lines[4] = {{r.topLeft(), r.bottomLeft()}, {r.topLeft(), r.topRight()},
                             {r.topRight(), r.bottomRight()}, {r.bottomLeft(), r.bottomRight()}};
    // Inward, for the second line of a double edge.
    const QPointF inward[4] = {{2 * unit, 0}, {0, 2 * unit}, {-2 * unit, 0}, {0, -2 * unit}};
    p.save();
    for (int i = 0; i < 4; ++i) {
        const int style = edges.at(i).toInt();
        if (style == 0)
            continue;
        // Style 5 is 3 units wide, the medium styles 2 and the others 1. A unit is one pixel on
        // screen and half a point in print, so a medium edge prints 1 point wide. Style 8 is both
        // medium and dashed.
        const bool thick = style == 5, medium = style == 2 || style == 8 || style == 10 || style == 12;
        QPen pen(Qt::black, (thick ? 3 : medium ? 2 : 1) * unit);
        if (style == 3 || style == 8)
            pen.setStyle(Qt::DashLine);
        else if (style == 4 || style == 7)
            pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.drawLine(lines[i]);
        // The second line lies 2 units further in, which leaves a gap of one unit between two
        // lines of one unit and keeps the pair inside the cell.
        if (style == 6)
            p.drawLine(lines[i].translated(inward[i]));
    }
    p.restore();
}

// Adds the cell's edges to the normal painting. They are drawn last, as the background would cover
// them, and the rectangle is one pixel smaller so that the right and bottom lines fall within the
// cell: one 100 pixels wide from 0 gets its right line at 99.
class BorderDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QVariant edges = index.data(SheetModel::BordersRole);
        if (edges.isValid())
            drawEdges(*painter, QRectF(option.rect).adjusted(0, 0, -1, -1), edges.toList(), 1);
    }
};

// Frozen headers: views over the same model and selection laid over the top rows, the left
// columns or both, that keep still while the table scrolls beneath them.
class FrozenPanes : public QObject
{
public:
    FrozenPanes(QTableView *table, int rows, int columns) : QObject(table), m_table(table), m_rows(rows), m_columns(columns)
    {
        // applyLayout finds the object by this name to remove it before building a new one.
        setObjectName(QStringLiteral("frozenPanes"));
        if (rows > 0)
            m_top = pane(true, false);
        if (columns > 0)
            m_left = pane(false, true);
        if (rows > 0 && columns > 0)
            m_corner = pane(false, false);
        // The viewport is watched because it resizes with the window and also when scroll bars
        // come or go.
        table->viewport()->installEventFilter(this);
        connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, &FrozenPanes::place);
        connect(table->verticalHeader(), &QHeaderView::sectionResized, this, &FrozenPanes::place);
        // The top pane follows only sideways scrolling and the left pane only downward scrolling.
        // The corner follows neither, so it stays on the first rows and columns.
        if (m_top)
            connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, m_top->horizontalScrollBar(), &QScrollBar::setValue);
        if (m_left)
            connect(table->verticalScrollBar(), &QScrollBar::valueChanged, m_left->verticalScrollBar(), &QScrollBar::setValue);
        place();
    }
    ~FrozenPanes() override
    {
        // The panes are children of the table, not of this object, so they would stay on screen if
        // only this object were deleted. Panes that were not made are null, which delete accepts.
        for (QTableView *v : {m_top, m_left, m_corner})
            delete v;
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Resize)
            place();
        // The event is only observed; returning true would keep the resize from the table.
        return false;
    }

private:
    QTableView *pane(bool scrollsAcross, bool scrollsDown)
    {
        auto *v = new QTableView(m_table);
        v->setModel(m_table->model());
        // This has to follow setModel, which installs a selection model of its own. Sharing the
        // table's makes a selection made in either view show in both.
        v->setSelectionModel(m_table->selectionModel());
        v->setItemDelegate(new BorderDelegate(v));
        v->setFocusPolicy(Qt::NoFocus);
        v->setFrameShape(QFrame::NoFrame);
        // The hidden bars still hold the scroll position, and that is how the pane is moved along
        // with the table.
        v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Edit triggers, grid and header visibility are copied once, when the pane is made, so
        // they must be set on the table beforehand.
        v->setEditTriggers(m_table->editTriggers());
        v->setShowGrid(m_table->showGrid());
        v->horizontalHeader()->setVisible(m_table->horizontalHeader()->isVisible());
        v->verticalHeader()->setVisible(m_table->verticalHeader()->isVisible());
        v->horizontalHeader()->setDefaultSectionSize(m_table->horizontalHeader()->defaultSectionSize());
        v->verticalHeader()->setDefaultSectionSize(m_table->verticalHeader()->defaultSectionSize());
        v->verticalHeader()->setFixedWidth(m_table->verticalHeader()->width());
        v->setStyleSheet(QStringLiteral("QTableView { border-right: 1px solid gray; border-bottom: 1px solid gray; }"));
        Q_UNUSED(scrollsAcross);
        Q_UNUSED(scrollsDown);
        v->show();
        return v;
    }

    void place()
    {
        // The frozen area is the visible headers plus the first columns and rows: a header 40
        // pixels wide and two columns of 64 give a width of 168.
        QHeaderView *h = m_table->horizontalHeader(), *vh = m_table->verticalHeader();
        int width = vh->isVisible() ? vh->width() : 0, height = h->isVisible() ? h->height() : 0;
        for (int c = 0; c < m_columns; ++c)
            width += m_table->columnWidth(c);
        for (int r = 0; r < m_rows; ++r)
            height += m_table->rowHeight(r);
        const QRect inside = m_table->contentsRect();
        for (QTableView *v : {m_top, m_left, m_corner}) {
            if (!v)
                continue;
            // Only the sections that differ from the default are copied: a sheet has 65,536 rows.
            const int columnSize = h->defaultSectionSize(), rowSize = vh->defaultSectionSize();
            // The pane's own state is tested as well as the table's, so a column that went back to
            // the default size or was shown again is also corrected in the pane.
            for (int c = 0; c < m_table->model()->columnCount(); ++c)
                if (m_table->isColumnHidden(c) || m_table->columnWidth(c) != columnSize || v->isColumnHidden(c)
                    || v->columnWidth(c) != columnSize) {
                    v->setColumnHidden(c, m_table->isColumnHidden(c));
                    v->setColumnWidth(c, m_table->columnWidth(c));
                }
            for (int r = 0; r < m_table->model()->rowCount(); ++r)
                if (m_table->isRowHidden(r) || m_table->rowHeight(r) != rowSize || v->isRowHidden(r) || v->rowHeight(r) != rowSize) {
                    v->setRowHidden(r, m_table->isRowHidden(r));
                    v->setRowHeight(r, m_table->rowHeight(r));
                }
            v->verticalHeader()->setFixedWidth(vh->width());
        }
        // The table's visible scroll bars are left out, or the panes would lie over them.
        const int across = inside.width() - (m_table->verticalScrollBar()->isVisible() ? m_table->verticalScrollBar()->width() : 0);
        const int down = inside.height() - (m_table->horizontalScrollBar()->isVisible() ? m_table->horizontalScrollBar()->height() : 0);
        if (m_top)
            m_top->setGeometry(inside.x(), inside.y(), across, height);
        if (m_left)
            m_left->setGeometry(inside.x(), inside.y(), width, down);
        if (m_corner)
            m_corner->setGeometry(inside.x(), inside.y(), width, height);
        // The scroll positions are copied after sizes and geometry, since a scroll bar limits its
        // value to a range that depends on both.
        if (m_top)
            m_top->horizontalScrollBar()->setValue(m_table->horizontalScrollBar()->value());
        if (m_left)
            m_left->verticalScrollBar()->setValue(m_table->verticalScrollBar()->value());
        // The widget raised last ends on top, so the corner must come last to cover the place
        // where the top and left panes overlap.
        for (QTableView *v : {m_left, m_top, m_corner})
            if (v)
                v->raise();
    }

    QTableView *m_table;
    int m_rows, m_columns;
    QTableView *m_top = nullptr, *m_left = nullptr, *m_corner = nullptr;
};

} // namespace

SheetView::SheetView(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("cxSSBook"));
    setTabPosition(QTabWidget::South);
    setDocumentMode(true);
}

void SheetView::clearBook()
{
    // removeTab only takes the page out of the tabs and does not delete it. Deleting the table
    // also deletes its model, which is its child and shares ownership of the book.
    while (count() > 0) {
        QWidget *w = widget(0);
        removeTab(0);
        delete w;
    }
    m_book.reset();
}

bool SheetView::showBook(const QByteArray &xls)
{
    // The old book goes before the new one is read, so a failed read returns false and leaves the
    // view empty.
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
    // Every section is set, not only the sheet's own: a size or a hidden state undone must go back too.
    // Reading a section's state is cheap, so only the sections that differ are touched.
    const int rowSize = table->verticalHeader()->defaultSectionSize();
    for (int c = 0; c < columns; ++c) {
        const Xls::ColumnInfo info = sheet.columns.value(c);
        // A negative width means that the column has none of its own. A width of 2560, ten
        // characters, gives 2560 * 7 / 256 = 70 pixels.
        const int width = info.width >= 0 ? std::max(info.width * 7 / 256, 2) : defaultWidth;
        if (table->isColumnHidden(c) != info.hidden)
            table->setColumnHidden(c, info.hidden);
        // Qt reports size 0 for a hidden section, so comparing its width would find a difference
        // on each run. Rows below are treated the same way.
        if (!info.hidden && table->columnWidth(c) != width)
            table->setColumnWidth(c, width);
    }
    for (int r = 0; r < rows; ++r) {
        const auto found = sheet.rows.constFind(r);
        const bool hidden = found != sheet.rows.cend() && found->hidden;
        // Fifteen twips make a pixel, so a height of 300 gives 20.
        const int height = found != sheet.rows.cend() && found->height >= 0 ? std::max(found->height / 15, 2) : rowSize;
        if (table->isRowHidden(r) != hidden)
            table->setRowHidden(r, hidden);
        if (!hidden && table->rowHeight(r) != height)
            table->setRowHeight(r, height);
    }
    // Old spans go first, so that cells no longer merged come apart. Merges are cut to the model's
    // size: rows 8 to 12 in a model of 10 rows span 9 - 8 + 1 = 2. Those starting outside it are
    // skipped.
    table->clearSpans();
    for (const Xls::Range &m : sheet.merges)
        if (m.firstRow < rows && m.firstColumn < columns)
            table->setSpan(m.firstRow, m.firstColumn, std::min(m.lastRow, rows - 1) - m.firstRow + 1,
                           std::min(m.lastColumn, columns - 1) - m.firstColumn + 1);
    table->setShowGrid(sheet.showGrid);
    table->horizontalHeader()->setVisible(sheet.showHeaders);
    table->verticalHeader()->setVisible(sheet.showHeaders);
    // The panes are rebuilt last because they copy sizes, grid and headers from the finished
    // table. The old set is deleted first, or two sets would lie over each other; if there is
    // none, the null pointer does no harm.
    delete table->findChild<QObject *>(QStringLiteral("frozenPanes"), Qt::FindDirectChildrenOnly);
    if (sheet.frozenRows > 0 || sheet.frozenColumns > 0)
        new FrozenPanes(table, std::min(sheet.frozenRows, rows), std::min(sheet.frozenColumns, columns));
}

void SheetView::showWorkbook(std::shared_ptr<Xls::Workbook> book)
{
    // The book is passed by value, so even the one now on show survives clearBook, because the
    // parameter still holds it.
    clearBook();
    m_book = std::move(book);
    for (int i = 0; i < m_book->sheets.size(); ++i) {
        auto *table = new QTableView(this);
        // The models share one workbook, so a write through one changes the data the others read.
        // Tabs are added in sheet order, and sheetTable relies on the tab index being the sheet
        // index.
        auto *model = new SheetModel(m_book, i, table);
        table->setModel(model);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setItemDelegate(new BorderDelegate(table));
        table->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(table, &QWidget::customContextMenuRequested, this,
                [this, table](const QPoint &at) { emit cellMenuRequested(table->viewport()->mapToGlobal(at)); });
        applyLayout(table, m_book->sheets.at(i));
        addTab(table, m_book->sheets.at(i).name);
    }
    // With no sheets count() - 1 is -1, and std::clamp must not get an upper bound below its lower
    // one, hence the inner max.
    setCurrentIndex(std::clamp(m_book->activeSheet, 0, std::max(int(count()) - 1, 0)));
}

QTableView *SheetView::sheetTable(int sheet) const
{
    // widget() gives null for an index out of range and the cast passes it on, so callers have to
    // test the result.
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
    // A cell outside the model gets an invalid index, for which data() returns nothing, so the
    // text is empty.
    return model ? model->data(model->index(row, column)).toString() : QString();
}

// Prints one sheet over as many pages as paginate needs, with a title above and a page count
// below. The temporary model only borrows the book: its shared pointer has a deleter that does
// nothing, and the model stays read-only by default, so the const book is not written.
void SheetView::printSheet(QPrinter *printer, const Xls::Workbook &book, int sheetIndex, const QString &title)
{
    if (sheetIndex < 0 || sheetIndex >= book.sheets.size())
        return;
    const Xls::Sheet &sheet = book.sheets.at(sheetIndex);
    // The orientation must be set before the page layout is read and painting begins, as the page
    // size follows from it.
    if (sheet.landscape)
        printer->setPageOrientation(QPageLayout::Landscape);
    // The model gives each cell's text, font, colours and edges as the screen shows them.
    SheetModel model(std::shared_ptr<Xls::Workbook>(const_cast<Xls::Workbook *>(&book), [](Xls::Workbook *) {}), sheetIndex);
    model.setMargin(0, 0);
    QPainter p;
    if (!p.begin(printer))
        return;
    const QRectF page = printer->pageLayout().paintRectPoints();
    const double scale = printer->resolution() / 72.0;   // painting in points
    p.scale(scale, scale);
    QFont titleFont(QStringLiteral("Tahoma"), 12, QFont::Bold);
    const double titleHeight = QFontMetricsF(titleFont).height() * 2;
    const double footerHeight = 20;
    // paginate gets the height between title and footer; the clip rectangle and the first row's
    // position below rest on the same two heights and must change with them.
    const QList<Xls::PrintPage> pages = Xls::paginate(sheet, page.width(), page.height() - titleHeight - footerHeight);
    for (int n = 0; n < pages.size(); ++n) {
        // Starting the painter already opens the first page, so only later ones need newPage.
        if (n > 0)
            printer->newPage();
        const Xls::PrintPage &pp = pages.at(n);
        p.setFont(titleFont);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, page.width(), titleHeight), Qt::AlignHCenter | Qt::AlignTop, title);
        p.setFont(QFont(QStringLiteral("Tahoma"), 8));
        p.drawText(QRectF(0, page.height() - footerHeight, page.width(), footerHeight), Qt::AlignHCenter | Qt::AlignBottom,
                   QStringLiteral("%1 / %2").arg(n + 1).arg(pages.size()));
        QHash<int, double> left, top;
        double x = 0, y = titleHeight;
        for (int c : pp.columns) {
            left.insert(c, x);
            x += Xls::columnPoints(sheet, c);
        }
        for (int r : pp.rows) {
            top.insert(r, y);
            y += Xls::rowPoints(sheet, r);
        }
        // Sets the size a cell is drawn at and returns false for cells hidden under a merge. Two
        // merged columns of 48 points and two rows of 12 give 96 by 24, counted in full even where
        // the merge runs past the page.
        const auto spanOf = [&](int r, int c, QRectF &out) {
            for (const Xls::Range &m : sheet.merges)
                if (m.contains(r, c)) {
                    if (m.firstRow != r || m.firstColumn != c)
                        return false;   // covered by the merge's first cell
                    double w = 0, h = 0;
                    for (int i = m.firstColumn; i <= m.lastColumn; ++i)
                        w += Xls::columnPoints(sheet, i);
                    for (int i = m.firstRow; i <= m.lastRow; ++i)
                        h += Xls::rowPoints(sheet, i);
                    out.setSize(QSizeF(w, h));
                    return true;
                }
            out.setSize(QSizeF(Xls::columnPoints(sheet, c), Xls::rowPoints(sheet, r)));
            return true;
        };
        p.save();
        // The clip keeps oversized merged cells out of the title and footer, and the restore after
        // the loop lifts it before the next page's title.
        p.setClipRect(QRectF(0, titleHeight, page.width(), page.height() - titleHeight - footerHeight));
        for (int r : pp.rows)
            for (int c : pp.columns) {
                QRectF cell(left.value(c), top.value(r), 0, 0);
                if (!spanOf(r, c, cell))
                    continue;
                const QModelIndex i = model.index(r, c);
                const QVariant fill = i.data(Qt::BackgroundRole);
                // Fill, text and edges go down in this order, so the fill hides neither of the
                // others.
                if (fill.isValid())
                    p.fillRect(cell, fill.value<QColor>());
                const QString text = i.data(Qt::DisplayRole).toString();
                if (!text.isEmpty()) {
                    const QVariant font = i.data(Qt::FontRole);
                    QFont f = font.isValid() ? font.value<QFont>() : QFont(QStringLiteral("Arial"), 10);
                    p.setFont(f);
                    const QVariant colour = i.data(Qt::ForegroundRole);
                    p.setPen(colour.isValid() ? colour.value<QColor>() : QColor(Qt::black));
                    p.drawText(cell.adjusted(2, 0, -2, 0), i.data(Qt::TextAlignmentRole).toInt(), text);
                }
                // The edges take the merged size too, so a merged block gets one frame from its
                // first cell's format.
                const QVariant edges = i.data(SheetModel::BordersRole);
                if (edges.isValid())
                    drawEdges(p, cell, edges.toList(), 0.5);
            }
        p.restore();
    }
    p.end();
}
