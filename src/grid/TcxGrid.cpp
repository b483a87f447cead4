/*
 * Shows a data set's rows as a table, a banded table, cards, a chart or a tree of groups, and
 * sorts, filters, groups, prints and exports them. Tables and cards read the model through two
 * RowWindow objects, and one scroll bar moves those windows over the list. The data set's record
 * is the shared position: selections move it with moveTo, and m_fitting holds that back while a
 * window is fitted. The look lives in m_state: captureState reads the header into it and
 * applyState writes it back to the views.
 */
#include "grid/TcxGrid.h"

#include "ui/Idioma.h"
#include "ui/BusyCursor.h"
#include "ui/TFormProgreso.h"

#include "grid/FilterBuilder.h"
#include "grid/RowWindow.h"

#include "base/Messages.h"
#include "datastore/DataSet.h"
#include "datastore/DataSetModel.h"
#include "datastore/Engine.h"
#include "datastore/SqlText.h"
#include "ui/Icons.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QListView>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTreeView>
#include <QValueAxis>
#include <QLocale>
#include <QMap>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QActionGroup>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolBar>
#include <QFileDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The drag's data is a field name in UTF-8. TcxGrid::eventFilter writes it when a header is
// dragged out, and GroupByBox reads it on the drop, so both ends have to keep the same format.
const char *const ColumnMime = "application/x-vek-column";

// The group box: a column header dropped here groups the rows by that column.
class GroupByBox : public QLabel
{
public:
    // The right-click menu is built anew on each request from the levels grouped at that moment,
    // one entry a level. With no grouping it stays empty and is not opened.
    GroupByBox(TcxGrid *grid, QWidget *parent) : QLabel(parent), m_grid(grid)
    {
        setAcceptDrops(true);
        setFrameShape(QFrame::StyledPanel);
        setMargin(1);
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
            QMenu menu(this);
            for (const QString &f : m_grid->groupFields())
                menu.addAction(QStringLiteral("Eliminar agrupación por ") + f, m_grid, [this, f] { m_grid->ungroup(f); });
            if (!menu.isEmpty())
                menu.exec(mapToGlobal(p));
        });
    }

protected:
    // A drag without the column format is not accepted here, so text or files dragged over the box
    // bring no drop event for them.
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasFormat(QString::fromLatin1(ColumnMime)))
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent *event) override
    {
        // The format may be missing or empty, which gives an empty name, and a column that is
        // grouped already would add a second level for the same values; neither reaches groupBy.
        const QString field = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(ColumnMime)));
        if (!field.isEmpty() && !m_grid->groupFields().contains(field))
            m_grid->groupBy(field);
        event->acceptProposedAction();
    }

private:
    TcxGrid *m_grid;
};

// The notes preview: each cell keeps its value on the first line; below it the row's notes
// are drawn across the whole row, each cell painting its own stretch of them.
class PreviewDelegate : public QStyledItemDelegate
{
public:
    // The view is the delegate's parent as well as its source of header positions, so the delegate
    // lives no longer than the header it asks.
    PreviewDelegate(TcxGrid *grid, QTableView *view) : QStyledItemDelegate(view), m_grid(grid), m_view(view) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The height of the value's line. TcxGrid::applyOptions computes the row height from the
        // same sum, font height plus 4; if one changes without the other, the last line of notes
        // is cut or a gap is left.
        const int line = option.fontMetrics.height() + 4;
        // The standard painting gets a copy of the option cut to the first line, so the value, its
        // selection and its check mark stay at the top of the tall row instead of being centred in
        // it.
        QStyleOptionViewItem top = option;
        top.rect.setHeight(line);
        QStyledItemDelegate::paint(p, top, index);
        const QRect below(option.rect.left(), option.rect.top() + line, option.rect.width(), option.rect.height() - line);
        if (below.height() <= 0)
            return;
        p->save();
        p->fillRect(below, option.state & QStyle::State_Selected ? option.palette.highlight() : option.palette.base());
        // Every cell draws the same text from the same origin, and the clip lets through just the
        // part over its own column. With three columns of 100 starting at 0, the text is laid out
        // from x 12 in a width of 284, and the second cell shows what falls between 100 and 200.
        p->setClipRect(below);
        p->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color() : QColor(0, 0, 128));
        // The delegate is given a row of the window, while the data set counts rows of the list,
        // so the row goes through toSource first. The notes are read from the data set and need
        // not be a visible column.
        const QString notes = m_grid->dataSet()->valueAt(m_grid->rowWindow()->toSource(index.row()), m_grid->state().previewField).toString().replace(
            QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QHeaderView *h = m_view->horizontalHeader();
        // The left edge is that of the section shown first, wherever the user has moved the
        // columns. It goes negative when the table is scrolled sideways, which moves the notes
        // along with the cells.
        const int rowLeft = h->sectionViewportPosition(h->logicalIndex(0));
        p->drawText(QRect(rowLeft + 12, below.top(), h->length() - 16, below.height()), Qt::TextWordWrap | Qt::AlignTop, notes);
        p->restore();
    }

private:
    TcxGrid *m_grid;
    QTableView *m_view;
};

// A card: the visible columns of one row, one "caption: value" line each.
class CardDelegate : public QStyledItemDelegate
{
public:
    CardDelegate(TcxGrid *grid, QObject *parent) : QStyledItemDelegate(parent), m_grid(grid) {}

    // The size depends on the number of visible columns and the font, not on the row, which is
    // what lets fitCardWindow measure one card and use uniform cells. With a font 16 high and ten
    // visible columns it is 8 lines: 8 * 16 + 12 = 140. The limit of 8 is repeated in paint and
    // has to match it.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const int lines = std::min<int>(8, int(m_grid->visibleColumns().size()));
        return QSize(260, option.fontMetrics.height() * lines + 12);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        // Two pixels are left free on each side, so neighbouring cards do not touch and the frame
        // is drawn inside the item's own area.
        const QRect r = option.rect.adjusted(2, 2, -2, -2);
        p->fillRect(r, option.state & QStyle::State_Selected ? option.palette.highlight() : option.palette.base());
        p->setPen(option.palette.mid().color());
        p->drawRect(r);
        p->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color() : option.palette.text().color());
        int y = r.top() + 4;
        const QAbstractItemModel *m = index.model();
        int shown = 0;
        // The columns come in the order the table's header shows them, so moving or hiding a
        // column there changes the cards too. From the ninth on they are left out, as sizeHint
        // made no room for them.
        for (int column : m_grid->visibleColumns()) {
            if (++shown > 8)
                break;
            // Caption and value are both asked of the view's own model, the card window, with the
            // row as the view knows it; no conversion to the list's rows is needed here.
            const QString text = m->headerData(column, Qt::Horizontal).toString() + QStringLiteral(": ")
                                 + m->data(m->index(index.row(), column)).toString();
            p->drawText(QRect(r.left() + 4, y, r.width() - 8, option.fontMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(text, Qt::ElideRight, r.width() - 8));
            y += option.fontMetrics.height();
        }
        p->restore();
    }

private:
    TcxGrid *m_grid;
};

// A table view given a window of the list's rows. The keys that move the current row go by the
// list's rows and move the window with them; the view itself has nothing beyond the window to go to.
class WindowedTable : public QTableView
{
public:
    WindowedTable(TcxGrid *grid, QWidget *parent) : QTableView(parent), m_grid(grid) {}

protected:
    // Turns a movement key into a row of the whole list, makes it the record through selectRow,
    // and returns where that row now stands in the window. Keys that stay within a row, such as
    // left, right and plain Home or End, are left to QTableView.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        RowWindow *window = m_grid->rowWindow();
        const bool ctrl = modifiers & Qt::ControlModifier;
        const bool byRows = action == MoveUp || action == MoveDown || action == MovePageUp || action == MovePageDown
                            || ((action == MoveHome || action == MoveEnd) && ctrl);
        // A window of height Whole already gives the view the full list, so the standard movement
        // is right there too.
        if (!byRows || window->height() == RowWindow::Whole)
            return QTableView::moveCursor(action, modifiers);
        const int rows = window->sourceRows();
        if (rows == 0)
            return {};
        // The column under the cursor is kept. Without a current cell it is the column at the left
        // edge in sight, or 0 when the header has none there.
        const int column = currentIndex().isValid() ? currentIndex().column() : std::max(horizontalHeader()->logicalIndexAt(0), 0);
        // Movement starts from the data set's record even when it has been scrolled out of sight,
        // so a key after scrolling goes on from the record. With no record it starts at the
        // window's first row.
        const int now = m_grid->dataSet()->recNo() >= 0 ? m_grid->dataSet()->recNo() : window->first();
        const int page = window->height();
        int target = now;
        switch (action) {
        case MoveUp: target = now - 1; break;
        case MoveDown: target = now + 1; break;
        case MovePageUp: target = now - page; break;
        case MovePageDown: target = now + page; break;
        case MoveHome: target = 0; break;
        default: target = rows - 1; break;
        }
        // The row is made current here: when the window moves under the cursor, the view's own
        // current row keeps its place in the window and the view would see no move to make.
        target = std::clamp(target, 0, rows - 1);
        m_grid->selectRow(target);
        // selectRow may have moved the window, so the position is worked out afterwards. With 1000
        // rows and a window of 20, Page Down on row 990 aims at 1010, is held to 999, and the
        // index returned is that of row 999 inside the moved window.
        const int row = window->fromSource(target);
        return row < 0 ? QModelIndex() : window->index(row, column);
    }

private:
    TcxGrid *m_grid;
};

// The cards given a window of the list's rows, in whole lines. The keys go by the list's rows as in
// the table: left and right a card, up and down a line, a page the lines in sight.
class WindowedCards : public QListView
{
public:
    WindowedCards(TcxGrid *grid, QWidget *parent) : QListView(parent), m_grid(grid) {}

protected:
    // The same scheme as in WindowedTable, but no key is passed to QListView: its own movement
    // would know just the cards of the window. An action without a case leaves the target at the
    // present card.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers) override
    {
        RowWindow *window = m_grid->cardWindow();
        const int rows = window->sourceRows();
        if (rows == 0)
            return {};
        const int now = m_grid->dataSet()->recNo() >= 0 ? m_grid->dataSet()->recNo() : window->first();
        // The window's step is the number of cards in a line, set by fitCardWindow, so adding it
        // lands in the same place one line further down.
        const int line = window->step();
        int target = now;
        switch (action) {
        case MoveLeft: case MovePrevious: target = now - 1; break;
        case MoveRight: case MoveNext: target = now + 1; break;
        case MoveUp: target = now - line; break;
        case MoveDown: target = now + line; break;
        case MovePageUp: target = now - window->height(); break;
        case MovePageDown: target = now + window->height(); break;
        case MoveHome: target = 0; break;
        case MoveEnd: target = rows - 1; break;
        }
        // With 10 cards in lines of 4, Down on card 9 stays there, since 9 / 4 equals 9 / 4, the
        // last line. Down on card 7 aims at 11 and is held to card 9, because its line, 1, is not
        // the last one, 2. Up on card 2 stays, being in the first line.
        if ((action == MoveUp && now < line) || (action == MoveDown && now / line == (rows - 1) / line))
            target = now;   // no line above the first or below the last
        m_grid->selectCard(std::clamp(target, 0, rows - 1));
        // The record is read back after the move instead of trusting the target, so the index
        // returned agrees with the record the data set really has.
        const int card = window->fromSource(m_grid->dataSet()->recNo());
        return card < 0 ? QModelIndex() : window->index(card, 0);
    }

private:
    TcxGrid *m_grid;
};

// One height for every row of a view. The header reports each row it resizes to the view, a signal a
// row: on a list of a million rows that is most of a second for what needs one new layout.
void setRowHeight(QTableView *view, int height)
{
    QHeaderView *rows = view->verticalHeader();
    // The default size alone does not tell whether single rows were resized. The total length
    // does: 100 rows of 22 must make 2200. If both agree there is nothing to lay out, and the call
    // costs no repaint.
    if (rows->defaultSectionSize() == height && rows->length() == rows->count() * height)
        return;
    {
        // With the header's signals blocked the table does not hear of the new heights, so the
        // layout and both repaints after this block have to be asked for by hand. updateGeometries
        // is a protected slot, hence the call by name.
        const QSignalBlocker quiet(rows);
        rows->setDefaultSectionSize(height);
    }
    QMetaObject::invokeMethod(view, "updateGeometries");
    rows->viewport()->update();
    view->viewport()->update();
}

} // namespace

// Builds the views on one model, then the bars around them, then the connections, and ends with
// rebuildState, which needs nearly all of them in place. The banded table is not made here but in
// setBands, and the cards get their model in showLevel, so code that runs from here on must allow
// for both being absent.
TcxGrid::TcxGrid(DataSet *dataSet, const QString &viewName, QWidget *parent) : QWidget(parent), m_dataSet(dataSet)
{
    setObjectName(QStringLiteral("cxGrid"));
    m_view = new WindowedTable(this, this);
    m_view->setObjectName(viewName);
    m_model = new DataSetModel(dataSet, this);
    // The table's model is this window, not m_model. Row numbers from the view's indexes are
    // therefore window rows, and go through toSource before they reach the data set or a signal.
    m_window = new RowWindow(m_model, this);
    // The row height before the rows: set afterwards, it is a resize of every row already there.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    // The view's own bar could go no further than the window's rows; m_rowScroll, which counts the
    // rows of the list, takes its place. applyOptions brings this bar back when the view is given
    // the full list.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setModel(m_window);
    // The filter sees the viewport's resizing, from which the window's height follows, and the
    // wheel, which has to scroll the list.
    m_view->viewport()->installEventFilter(this);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->horizontalHeader()->setSectionsMovable(true);
    m_view->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    viewStack = new QStackedWidget(this);
    viewStack->addWidget(m_view);
    cardView = new WindowedCards(this, this);
    cardView->setObjectName(QStringLiteral("cxGridDBCardView1"));
    cardView->setViewMode(QListView::ListMode);   // a grid of cards, laid out in cells of one size
    cardView->setFlow(QListView::LeftToRight);
    cardView->setWrapping(true);
    cardView->setResizeMode(QListView::Adjust);
    cardView->setUniformItemSizes(true);
    cardView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);   // the grid's own bar goes over the list
    cardView->setItemDelegate(new CardDelegate(this, cardView));
    m_cardWindow = new RowWindow(m_model, this);
    cardView->viewport()->installEventFilter(this);
    viewStack->addWidget(cardView);
    auto *chart = new QChartView(this);
    chart->setObjectName(QStringLiteral("cxGridDBChartView1"));
    chart->setRenderHint(QPainter::Antialiasing);
    chartView = chart;
    viewStack->addWidget(chartView);
    groupView = new QTreeView(this);
    groupView->setObjectName(QStringLiteral("cxGridGroups"));
    groupModel = new QStandardItemModel(this);
    groupView->setModel(groupModel);
    groupView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Groups are read from the database when they are first opened, so a deep grouping costs one
    // query for its top level at the start.
    connect(groupView, &QTreeView::expanded, this, &TcxGrid::expandGroup);
    viewStack->addWidget(groupView);
    groupBox = new GroupByBox(this, this);
    groupBox->setObjectName(QStringLiteral("GroupBox"));
    groupBox->hide();
    // This one watches for a column being dragged out of the header towards the group box.
    m_view->horizontalHeader()->viewport()->installEventFilter(this);
    layout->addWidget(groupBox);
    m_rowScroll = new QScrollBar(Qt::Vertical, this);
    m_rowScroll->setObjectName(QStringLiteral("BarraFilas"));
    m_rowScroll->hide();
    auto *rows = new QHBoxLayout;
    rows->setSpacing(0);
    rows->addWidget(viewStack, 1);
    rows->addWidget(m_rowScroll);
    layout->addLayout(rows, 1);
    // The bar goes over the list's rows in the table, over its lines of cards in the cards.
    connect(m_rowScroll, &QScrollBar::valueChanged, this, [this](int value) {
        // In the cards one unit of the bar is a line. With 4 cards in a line the value 3 makes
        // card 12 the first, so the window starts at the beginning of a line.
        if (cardsShown())
            m_cardWindow->setFirst(value * m_cardWindow->step());
        else
            m_window->setFirst(value);
    });
    connect(m_window, &RowWindow::moved, this, &TcxGrid::showRowWindow);
    connect(m_cardWindow, &RowWindow::moved, this, &TcxGrid::showCardWindow);
    // The table, the banded table and the cards have different needs of the bar and of the
    // window's height, so a change of view fits them again.
    connect(viewStack, &QStackedWidget::currentChanged, this, &TcxGrid::fitRowWindow);
    levels = new QTabBar(this);
    levels->setShape(QTabBar::RoundedSouth);
    levels->setDocumentMode(true);
    levels->setExpanding(false);
    // The kind of view is kept as the tab's data and read from there. The position would not do,
    // since setBands puts its tab in at 1 and moves cards and chart along.
    const std::pair<const char *, int> kinds[] = {{"Table", LevelTable}, {"Cards", LevelCards}, {"Chart", LevelChart}};
    for (const auto &[caption, kind] : kinds)
        levels->setTabData(levels->addTab(QString::fromLatin1(caption)), kind);
    // Connected after the tabs are added: the first addTab makes its tab current, and showLevel
    // would then run before the bars and the state exist.
    connect(levels, &QTabBar::currentChanged, this, &TcxGrid::showLevel);
    // The footer's summaries belong to the rows: right under them, above the view tabs.
    footer = new QLabel(this);
    footer->setObjectName(QStringLiteral("Pie"));
    footer->hide();
    layout->addWidget(footer);
    layout->addWidget(levels);
    filterBar = new QLabel(this);
    filterBar->setObjectName(QStringLiteral("BarraFiltro"));
    filterBar->hide();
    layout->addWidget(filterBar);
    auto *nav = new QToolBar(this);
    nav->setObjectName(QStringLiteral("Navegador"));
    nav->setIconSize(QSize(14, 14));
    // The step codes: 1 and -1 are a row, 3 and -3 a page, 2 and -2 the last and first record. On
    // record 50 of 60 with a page of 20, step 3 gives 70, which the clamp below makes 59.
    const struct { QStyle::StandardPixmap icon; const char *hint; int step; } moves[] = {
        {QStyle::SP_MediaSkipBackward, "Go to the first record", -2}, {QStyle::SP_MediaSeekBackward, "Go to the previous page", -3},
        {QStyle::SP_ArrowLeft, "Go to the previous record", -1}, {QStyle::SP_ArrowRight, "Go to the next record", 1},
        {QStyle::SP_MediaSeekForward, "Go to the next page", 3}, {QStyle::SP_MediaSkipForward, "Go to the last record", 2}};
    for (const auto &m : moves) {
        const int step = m.step;
        QAction *a = nav->addAction(Icons::standard(m.icon), QString(), this, [this, step] {
            const int rows = m_dataSet->recordCount();
            if (rows == 0)
                return;
            // With the full list in the view the window has no page of its own, so it is the rows
            // that fit in the viewport, and at least one.
            const int page = m_window->height() != RowWindow::Whole
                                 ? m_window->height()
                                 : std::max(1, m_view->viewport()->height() / std::max(1, m_view->verticalHeader()->defaultSectionSize()));
            const int now = std::max(m_dataSet->recNo(), 0);
            const int target = step == -2 ? 0 : step == 2 ? rows - 1 : step == -3 ? now - page : step == 3 ? now + page : now + step;
            selectRow(std::clamp(target, 0, rows - 1));
        });
        a->setToolTip(QString::fromLatin1(m.hint));
    }
    nav->addAction(Icons::standard(QStyle::SP_BrowserReload), QString(), this, [this] { m_dataSet->refresh(); })
        ->setToolTip(QStringLiteral("Refresh the table information"));
    nav->addAction(Icons::standard(QStyle::SP_FileDialogDetailedView), QString(), this, [this] {
        TFormFiltro builder(*m_dataSet, this);
        if (builder.exec() == QDialog::Accepted) {
            clearFilter();
            m_dataSet->setGridFilter(builder.condition());
        }
    })->setToolTip(QStringLiteral("Show the filter builder dialog"));
    nav->hide();
    navigator = nav;
    layout->addWidget(navigator);
    // The list read again, once every view of the model has taken its reset (the banded table's
    // headers share the selection and clear it as they do): its columns, totals and record in view.
    connect(m_dataSet, &DataSet::dataReset, this, [this] {
        applyState();
        refreshFooter();
        showCurrentRow();
    });
    // rebuildState, at the end, carries the name over from the old state into the new one, so it
    // must be set by then.
    m_state.name = viewName;

    // A click on a header sorts by it (Ctrl adds it to the sort); again reverses it.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, &TcxGrid::headerClicked);
    connect(m_view->horizontalHeader(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint &p) {
        showMenu(m_view->horizontalHeader()->mapToGlobal(p), m_view->horizontalHeader()->logicalIndexAt(p));
    });
    connect(m_view, &QTableView::customContextMenuRequested, this, [this](const QPoint &p) {
        showMenu(m_view->viewport()->mapToGlobal(p), -1);
    });
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { emit rowDoubleClicked(m_window->toSource(i.row())); });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &i) {
        // Two tests keep the record still. m_fitting is set while the window is resized, when the
        // view's current row may change without the user's choice; and a row that is the record
        // already is not moved to again, which ends the round between selection and data set.
        if (i.isValid() && !m_fitting && m_window->toSource(i.row()) != m_dataSet->recNo())
            m_dataSet->moveTo(m_window->toSource(i.row()));
    });

    MenucxGrid = new QMenu(this);
    MenucxGrid->setObjectName(QStringLiteral("MenucxGrid"));
    rebuildState();
}

// Brings the record into the cards and into the table. With a closed data set, no record, or a
// record the model has no row for, nothing moves.
void TcxGrid::showCurrentRow()
{
    showCurrentCard();
    const int row = m_dataSet->isOpen() ? m_dataSet->recNo() : -1;
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_window->bringIntoView(row);
    // Called even if the window did not have to move, because the selection may still have to be
    // set on the record's row. The scroll after it uses the index set here.
    showRowWindow();
    const QModelIndex index = m_view->currentIndex();
    if (index.isValid())
        m_view->scrollTo(index);
}

// Does nothing until showLevel has given the cards their model. It is also the slot for the data
// set's currentChanged, so a record moved from elsewhere brings its card into view.
void TcxGrid::showCurrentCard()
{
    const int row = m_dataSet->isOpen() ? m_dataSet->recNo() : -1;
    // A card the user chose is the record already: its selection is the view's own to make.
    if (!cardView->model() || row < 0 || row >= m_model->rowCount() || m_cardWindow->toSource(cardView->currentIndex().row()) == row)
        return;
    m_cardWindow->bringIntoView(row);
    showCardWindow();
}

// Moves the record first and then shows its card. Where showLevel has connected currentChanged,
// the card may be shown already by then, and the second call finds nothing to do.
void TcxGrid::selectCard(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (row != m_dataSet->recNo())
        m_dataSet->moveTo(row);
    showCurrentCard();
}

bool TcxGrid::cardsShown() const
{
    return viewStack && cardView && viewStack->currentWidget() == cardView;
}

// Works out how many whole cards fit and gives the window that many. With cells of 272 by 152 in a
// viewport of 1000 by 500, there are 3 in a line and 3 lines, so the window holds 9 cards with a
// step of 3.
void TcxGrid::fitCardWindow()
{
    if (!cardView->model())
        return;
    // Cells of one size: the lines and the cards in a line are what the viewport holds whole.
    QStyleOptionViewItem option;
    option.initFrom(cardView);
    // The 12 pixels added each way are the space between cards. The index passed is not looked at
    // by CardDelegate, so an empty list is measured as well.
    QSize cell = cardView->itemDelegate()->sizeHint(option, m_cardWindow->index(0, 0)) + QSize(12, 12);
    // A cell no larger than the viewport keeps one card in sight in a narrow window, and a cell of
    // at least 1 by 1 keeps the divisions below away from zero.
    cell = cell.boundedTo(QSize(std::max(cardView->viewport()->width(), 1), std::max(cardView->viewport()->height(), 1)));
    if (cardView->gridSize() != cell)
        cardView->setGridSize(cell);
    const int perLine = std::max(1, cardView->viewport()->width() / cell.width());
    const int lines = std::max(1, cardView->viewport()->height() / cell.height());
    {
        const QScopedValueRollback fitting(m_fitting, true);
        // The height is a multiple of the step, so the window ends with a full line except where
        // the list itself runs out.
        m_cardWindow->setStep(perLine);
        m_cardWindow->setHeight(perLine * lines);
        if (m_dataSet->isOpen() && m_dataSet->recNo() >= 0)
            m_cardWindow->bringIntoView(m_dataSet->recNo());
    }
    showCardWindow();
}

// Sets the bar to match a window that has moved or changed its size. The signals are blocked
// because a new range or value would come back through valueChanged as a request to move the
// window again.
void TcxGrid::placeRowScroll(int maximum, int page, int value, bool visible)
{
    {
        const QSignalBlocker quiet(m_rowScroll);
        m_rowScroll->setRange(0, maximum);
        m_rowScroll->setPageStep(page);
        m_rowScroll->setValue(value);
    }
    m_rowScroll->setVisible(visible);
}

// Brings the bar and the selection into line with the card window. While another view is shown it
// returns at once, as the bar then belongs to that view.
void TcxGrid::showCardWindow()
{
    if (!cardsShown())
        return;
    const int line = m_cardWindow->step();
    // The bar counts lines, so the three figures are divided by the cards in a line. If the first
    // card can go up to 8 with 4 in a line, the bar runs from 0 to 2. It is hidden when the window
    // has nowhere to go.
    placeRowScroll(m_cardWindow->lastFirst() / line, std::max(1, m_cardWindow->height() / line), m_cardWindow->first() / line,
                   m_cardWindow->lastFirst() > 0);
    // The record's card is chosen while it is in the window; out of it, no card is.
    QItemSelectionModel *selection = cardView->selectionModel();
    const int card = m_dataSet->isOpen() ? m_cardWindow->fromSource(m_dataSet->recNo()) : -1;
    // The selection set below shows the record and must not choose one, so the currentChanged
    // handler is held off until the method returns.
    const QScopedValueRollback fitting(m_fitting, true);
    if (card < 0) {
        if (selection->currentIndex().isValid() || selection->hasSelection())
            selection->clear();
        return;
    }
    if (selection->currentIndex().row() != card || !selection->isSelected(selection->currentIndex()))
        selection->setCurrentIndex(m_cardWindow->index(card, 0), QItemSelectionModel::ClearAndSelect);
}

// Makes a row of the list current. The window is moved first, since the view can select just what
// is in it; the record then follows through the currentRowChanged handler, not from here.
void TcxGrid::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_window->bringIntoView(row);
    const int shown = m_window->fromSource(row);
    if (shown >= 0)
        m_view->selectRow(shown);
}

// Sets how many rows the table is given, from the height of the viewport and of a row. A viewport
// of 505 with rows of 22 gives 22 whole rows. It has to run after a change of either height, which
// is why applyOptions ends with it.
void TcxGrid::fitRowWindow()
{
    // The banded table has the caption band above it and so a smaller viewport than the plain
    // table; the one in sight is measured.
    QTableView *table = bandedView && viewStack->currentWidget() == bandedView ? bandTable : m_view;
    const int record = m_dataSet->isOpen() ? m_dataSet->recNo() : -1;
    // Noted before the height changes. A record that was in sight is kept in sight, while a list
    // the user has scrolled away from its record stays where it is.
    const bool inSight = m_window->fromSource(record) >= 0;
    {
        // Rows taken off the window's end would move the view's current row, and the record with it.
        const QScopedValueRollback fitting(m_fitting, true);
        if (m_wholeRows) {
            m_window->setHeight(RowWindow::Whole);
        } else {
            const int rowHeight = std::max(1, table->verticalHeader()->defaultSectionSize());
            m_window->setHeight(std::max(1, table->viewport()->height() / rowHeight));
        }
        if (inSight)
            m_window->bringIntoView(record);
    }
    showRowWindow();
}

// The table's counterpart of showCardWindow: bar first, then the selection. The banded table
// shares the selection model, so setting it here serves both tables.
void TcxGrid::showRowWindow()
{
    if (!cardsShown()) {
        const QWidget *shown = viewStack->currentWidget();
        // The bar is shown if there are rows beyond the window and one of the two tables is in
        // front; the group tree and the chart get none. In the Whole mode the table scrolls with
        // its own bar.
        placeRowScroll(m_window->lastFirst(), m_window->height() == RowWindow::Whole ? 1 : m_window->height(), m_window->first(),
                       m_window->lastFirst() > 0 && (shown == m_view || (bandedView && shown == bandedView)));
    }
    // The current record keeps its selection while it is in the window; out of it, nothing is selected.
    QItemSelectionModel *selection = m_view->selectionModel();
    const int row = m_dataSet->isOpen() ? m_window->fromSource(m_dataSet->recNo()) : -1;
    if (row < 0) {
        // Clearing leaves an invalid current index, which the currentRowChanged handler ignores,
        // so the record stays where it was while it is out of sight.
        if (selection->currentIndex().isValid() || selection->hasSelection())
            selection->clear();
        return;
    }
    if (selection->currentIndex().row() == row && selection->isRowSelected(row))
        return;
    const int column = selection->currentIndex().isValid() ? selection->currentIndex().column()
                                                            : std::max(m_view->horizontalHeader()->logicalIndexAt(0), 0);
    // The row selected is the record's own, so the handler finds no difference and does not move
    // the data set.
    selection->setCurrentIndex(m_window->index(row, column), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Makes a fresh state from the data set, keeping just the view's name. Widths, sorting, grouping
// and options held in the old state are replaced.
void TcxGrid::rebuildState()
{
    const QString name = m_state.name;
    m_state = GridViewState::forDataSet(*m_dataSet, name);
    // sortableFields can add to the columns that may be sorted by, but not take one away.
    for (GridColumn &c : m_state.columns)
        if (sortableFields.contains(c.field, Qt::CaseInsensitive))
            c.sortable = true;
    if (!designedColumns.isEmpty()) {
        // The designed columns come first, in the order given, and the others follow hidden. With
        // fields A, B and C and the design B, A the order is B, A, C with C hidden. A designed
        // name the state does not know is skipped.
        QList<GridColumn> ordered, rest;
        for (const QString &field : designedColumns) {
            const int i = m_state.columnOf(field);
            if (i >= 0)
                ordered << m_state.columns.at(i);
        }
        for (GridColumn c : m_state.columns)
            if (!designedColumns.contains(c.field, Qt::CaseInsensitive)) {
                c.visible = false;
                rest << c;
            }
        m_state.columns = ordered + rest;
    }
    applyState();
}

// The list is kept, so a later rebuildState applies the same design again. An empty list leaves
// the columns as the data set gives them.
void TcxGrid::designColumns(const QStringList &fields)
{
    designedColumns = fields;
    rebuildState();
}

// Returns the model's column numbers in the order the header shows them, without the hidden ones.
// Cards, group tree, printing and export go by this list, so they follow what the user has
// arranged in the table.
QList<int> TcxGrid::visibleColumns() const
{
    QList<int> out;
    QHeaderView *h = m_view->horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (!h->isSectionHidden(logical))
            out << logical;
    }
    return out;
}

// Writes the columns' order, width, visibility and alignment from m_state to the header and model,
// then the options. What the user has changed in the header since the last captureState is
// overwritten.
void TcxGrid::applyState()
{
    QHeaderView *h = m_view->horizontalHeader();
    // Moving and resizing the sections would send a signal for each step; they are held back until
    // the header is complete.
    const QSignalBlocker block(h);
    int visual = 0;
    for (const GridColumn &c : m_state.columns) {
        const int logical = m_model->columnOfField(c.field);
        if (logical < 0)
            continue;
        // The columns are put in place from the left. A section brought to position 2 shifts just
        // those from 2 on, so positions 0 and 1 are settled. A column the model does not have
        // takes no position.
        h->moveSection(h->visualIndex(logical), visual++);
        h->setSectionHidden(logical, !c.visible);
        h->resizeSection(logical, c.width);
        // The stored alignment is 0 for left, 1 for right and 2 for centre, the same numbers as
        // the order of the alignment entries in showMenu.
        m_model->setColumnAlignment(logical, c.alignment == 1 ? Qt::AlignRight : c.alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
        m_model->setImportant(logical, c.important);
    }
    // The sort indicator shows the first sorted column.
    h->setSortIndicatorShown(false);
    for (const GridColumn &c : m_state.columns)
        if (c.sortIndex == 0) {
            h->setSortIndicatorShown(true);
            h->setSortIndicator(m_model->columnOfField(c.field), c.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        }
    applyOptions();
}

// Handles three things on the watched viewports: a new size, which fits the window again; the
// wheel, which is passed to the list's bar; and a header dragged out, which becomes a drag for the
// group box. The other events go on to their widget.
bool TcxGrid::eventFilter(QObject *watched, QEvent *event)
{
    const bool cards = cardView && watched == cardView->viewport();
    if (cards || watched == m_view->viewport() || (bandTable && watched == bandTable->viewport())) {
        if (event->type() == QEvent::Resize && cards)
            fitCardWindow();
        else if (event->type() == QEvent::Resize)
            fitRowWindow();
        // The wheel scrolls the list, not the window the view is given.
        if (event->type() == QEvent::Wheel && (cards || !m_wholeRows)) {
            // Mostly vertical turns go to the bar and are taken from the view. A mostly sideways
            // turn is left to the view, whose columns may need scrolling. A table holding the full
            // list keeps its wheel, as its own bar is in use.
            const auto *wheel = static_cast<QWheelEvent *>(event);
            if (std::abs(wheel->angleDelta().y()) >= std::abs(wheel->angleDelta().x())) {
                QCoreApplication::sendEvent(m_rowScroll, event);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    // A header dragged out of the header row, up onto the group box above it or down, can be dropped on the box.
    QHeaderView *h = m_view->horizontalHeader();
    if (watched == h->viewport()) {
        // The press notes the column under the pointer, or -1 beside the columns. The release
        // forgets it, so a move without a press on a column starts no drag.
        if (event->type() == QEvent::MouseButtonPress) {
            m_dragColumn = h->logicalIndexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseMove && m_dragColumn >= 0 && groupBox->isVisible()
                   && (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton)
                   && (static_cast<QMouseEvent *>(event)->position().y() > h->height() + 8
                       || static_cast<QMouseEvent *>(event)->position().y() < -4)) {
            // The drag starts when the pointer is more than 8 pixels below the header or 4 above
            // it; within that margin the movement still belongs to the header's own reordering.
            // The note is cleared first, since one press may start one drag.
            const int field = m_model->fieldIndexOfColumn(m_dragColumn);
            m_dragColumn = -1;
            if (field >= 0) {
                // The header's own move of the section ends here.
                QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton, Qt::NoButton,
                                    Qt::NoModifier);
                QCoreApplication::sendEvent(h->viewport(), &release);
                // The QDrag takes over the mime data. exec returns when the drag has ended, by
                // which time a drop on the box has already grouped the rows.
                auto *mime = new QMimeData;
                mime->setData(QString::fromLatin1(ColumnMime), m_dataSet->fields().at(field).name.toUtf8());
                auto *drag = new QDrag(this);
                drag->setMimeData(mime);
                drag->exec(Qt::MoveAction);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_dragColumn = -1;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Stores one option and applies the whole set. The menus change the look through here, so a new
// option needs a line in applyOptions to have a visible effect.
void TcxGrid::setOption(const QString &key, const QVariant &value)
{
    m_state.options[key] = value;
    applyOptions();
}

// Brings the views into line with m_state.options, where a missing key counts as the fallback
// given here. The row height is set near the end and the window is fitted last, because the number
// of rows that fit depends on it.
void TcxGrid::applyOptions()
{
    const auto opt = [this](const char *key, const QVariant &fallback) { return m_state.options.value(QString::fromLatin1(key), fallback); };
    QHeaderView *h = m_view->horizontalHeader();
    m_view->verticalHeader()->setVisible(opt("Indicator", true).toBool());
    h->setSectionResizeMode(opt("ColumnAutoWidth", false).toBool() ? QHeaderView::Stretch : QHeaderView::Interactive);
    m_view->setTextElideMode(opt("CellEndEllipsis", true).toBool() ? Qt::ElideRight : Qt::ElideNone);
    m_view->setShowGrid(opt("GridLines", 3).toInt() != 0);
    m_model->cellHints = opt("CellHints", true).toBool();
    m_view->setSelectionBehavior(opt("CellSelect", false).toBool() ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    // Rows as high as their text: only where the rows are few enough to measure them all.
    const bool autoHeight = opt("CellAutoHeight", false).toBool() && m_dataSet->recordCount() <= 2000;
    m_view->setWordWrap(autoHeight);
    // Rows resized one by one would not fit the window of rows the view is given.
    m_view->verticalHeader()->setSectionResizeMode(autoHeight ? QHeaderView::ResizeToContents : QHeaderView::Fixed);
    if (autoHeight != m_wholeRows) {
        // m_wholeRows decides what fitRowWindow gives the view and who handles the wheel, so it
        // changes together with the bars: the table's own bar for the full list, m_rowScroll for a
        // window.
        m_wholeRows = autoHeight;
        m_view->setVerticalScrollBarPolicy(autoHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        if (bandTable)
            bandTable->setVerticalScrollBarPolicy(autoHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
    h->setVisible(opt("Header", true).toBool());
    navigator->setVisible(opt("Navigator", false).toBool());
    if (bandHeader)
        bandHeader->setVisible(opt("BandHeaders", true).toBool());
    groupBox->setVisible(opt("GroupByBox", true).toBool() && levelKind() != LevelChart);
    // The hint is for a box without levels. With levels the text is written by rebuildGroups and
    // must not be replaced here.
    if (groupFields().isEmpty())
        groupBox->setText(Idioma::text(QStringLiteral("AgruparColumnas"), QStringLiteral("Arrastre aquí la cabecera de una columna para agrupar por ella")));
    const int filterShown = opt("FilterBox", 2).toInt();
    const QString filterText = m_dataSet->gridFilter();
    filterBar->setText(Idioma::translated(QStringLiteral("Filtro:")) + QLatin1Char(' ') + filterText);
    // The FilterBox option is 0 for hidden, 1 for shown and 2 for shown while there is a filter,
    // as offered in addLookMenus.
    filterBar->setVisible(filterShown == 1 || (filterShown == 2 && !filterText.isEmpty()));
    if (!opt("Footer", true).toBool())
        footer->hide();
    // The notes under each row: as many lines as asked (four for "full height").
    const int line = m_view->fontMetrics().height() + 4;
    // The notes need a field name, a line count that is not negative and a data set that has the
    // field, so a state naming an unknown field shows plain rows.
    const bool preview = !m_state.previewField.isEmpty() && m_state.previewMaxLineCount >= 0 && m_dataSet->hasField(m_state.previewField);
    // The delegate in use is tested by its type, so repeated calls leave it as it is and a new one
    // is made just when the notes are switched on or off.
    if (preview && !dynamic_cast<PreviewDelegate *>(m_view->itemDelegate()))
        m_view->setItemDelegate(new PreviewDelegate(this, m_view));
    else if (!preview && dynamic_cast<PreviewDelegate *>(m_view->itemDelegate()))
        m_view->setItemDelegate(new QStyledItemDelegate(m_view));
    const int previewLines = preview ? (m_state.previewMaxLineCount > 0 ? m_state.previewMaxLineCount : 4) : 0;
    // With a font 16 high the line is 20, so five lines of notes make rows of 20 * 6 + 2 = 122,
    // and rows without notes are 22. Under automatic height the header measures the rows itself
    // and no fixed height is set.
    if (!autoHeight)
        setRowHeight(m_view, previewLines ? line * (1 + previewLines) + 2 : m_view->fontMetrics().height() + 6);
    fitRowWindow();
}

// Reads the header's order, visibility and widths back into m_state, keeping the other properties
// of each column. Without it, changes made with the mouse would be lost at the next applyState.
void TcxGrid::captureState()
{
    QHeaderView *h = m_view->horizontalHeader();
    QList<GridColumn> ordered;
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        const int field = m_model->fieldIndexOfColumn(logical);
        if (field < 0)
            continue;
        const int at = m_state.columnOf(m_dataSet->fields().at(field).name);
        if (at < 0)
            continue;
        GridColumn c = m_state.columns.at(at);
        c.visible = !h->isSectionHidden(logical);
        // A hidden section has size 0. The stored width is kept for it, so the column comes back
        // as wide as it was.
        c.width = h->sectionSize(logical) > 0 ? h->sectionSize(logical) : c.width;
        ordered << c;
    }
    // Columns the header does not have are added at the end instead of being dropped, so their
    // settings survive.
    for (const GridColumn &c : m_state.columns)
        if (std::none_of(ordered.cbegin(), ordered.cend(), [&](const GridColumn &o) { return o.field == c.field; }))
            ordered << c;
    m_state.columns = ordered;
}

// Applies the sorting held in m_state. The header is captured first, because applyState at the end
// puts the columns where the state has them and would undo the user's moves.
void TcxGrid::sortChanged()
{
    captureState();
    const QString clause = m_state.sortClause();
    try {
        // A window may supply its own way of sorting through sortInDatabase; otherwise the data
        // set gets the clause as its order.
        if (sortInDatabase)
            sortInDatabase(clause);
        else
            m_dataSet->setOrderOverride(clause);
    } catch (const std::exception &e) {
        Messages::Avisar(QStringLiteral("Error"), QString::fromLocal8Bit(e.what()), Messages::Error);
    }
    // Runs after a failed sort as well, so the header's indicator shows what m_state holds.
    applyState();
}

// Fills the menu anew for the place clicked and opens it. A column of -1 stands for the body of
// the table and leaves out the column's submenu. A null position fills the menu without opening
// it.
void TcxGrid::showMenu(const QPoint &globalPos, int column)
{
    // The entries below keep positions in m_state.columns, and capturing can reorder that list, so
    // it comes before the first position is looked up.
    captureState();
    m_menuColumn = column;
    MenucxGrid->clear();
    const int field = column >= 0 ? m_model->fieldIndexOfColumn(column) : -1;
    if (field >= 0) {
        const QString name = m_dataSet->fields().at(field).name;
        const int at = m_state.columnOf(name);
        QMenu *col = MenucxGrid->addMenu(QStringLiteral("Column: %1").arg(m_model->headerData(column, Qt::Horizontal).toString()));
        col->setObjectName(QStringLiteral("OpcColumnaSeleccionada"));
        const bool sortable = at >= 0 && m_state.columns.at(at).sortable;
        QAction *asc = col->addAction(QStringLiteral("Orden ascendente"), this, [this, name] { m_state.sortBy(name, false); sortChanged(); });
        asc->setObjectName(QStringLiteral("OpcOrdenAscendente"));
        asc->setEnabled(sortable);
        QAction *desc = col->addAction(QStringLiteral("Orden descendente"), this, [this, name] { m_state.sortBy(name, true); sortChanged(); });
        desc->setObjectName(QStringLiteral("OpcOrdenDescendente"));
        desc->setEnabled(sortable);
        col->addAction(QStringLiteral("Eliminar orden en todas las columnas"), this, [this] { m_state.clearSort(); sortChanged(); })
            ->setObjectName(QStringLiteral("OpcEliminarOrden"));
        col->addSeparator();
        const char *aligns[] = {"Alinear a la izquierda", "Alinear a la derecha", "Alinear al centro"};
        for (int a = 0; a < 3; ++a)
            col->addAction(QString::fromUtf8(aligns[a]), this, [this, at, a] {
                if (at >= 0)
                    m_state.columns[at].alignment = a;
                applyState();
            });
        col->addAction(QStringLiteral("Ajustar anchura de esta columna"), this, [this, column] { m_view->resizeColumnToContents(column); })
            ->setObjectName(QStringLiteral("OpcAjustarAnchoColumna"));
        const Field &bound = m_dataSet->fields().at(field);
        // Filtering by value asks the database for the values, which a calculated column does not
        // have there; memo and blob columns are left out as well.
        if (bound.kind != Field::Calculated && bound.type != FieldType::Memo && bound.type != FieldType::Blob
            && m_state.options.value(QStringLiteral("ColumnFiltering"), true).toBool()) {
            QMenu *values = col->addMenu(QStringLiteral("Filtrar por un valor"));
            values->setObjectName(QStringLiteral("OpcFiltrarColumna"));
            // A looked-up column offers the names it shows and filters on the key behind them.
            const QString filtered = bound.kind == Field::Lookup ? bound.keyField : name;
            // The values are read while the menu is being built. If the query fails the submenu is
            // disabled, and the rest of the menu opens as usual. At most 200 values are offered.
            try {
                for (const auto &[caption, choice] : distinctChoices(name, 200)) {
                    const QVariant v = choice;   // clang before 16 cannot capture a structured binding
                    values->addAction(caption, this, [this, filtered, v] { filterColumn(filtered, v); });
                }
            } catch (const std::exception &) {
                values->setEnabled(false);
            }
        }
        QMenu *summary = col->addMenu(QStringLiteral("Sumario en el pie"));
        summary->setObjectName(QStringLiteral("OpcSumario"));
        for (const char *kind : {"", "SUM", "MIN", "MAX", "Count"}) {
            const QString k = QString::fromLatin1(kind);
            const bool numeric = bound.type == FieldType::Integer || bound.type == FieldType::Currency || bound.type == FieldType::Float;
            QAction *a = summary->addAction(k.isEmpty() ? Idioma::text(QStringLiteral("SumarioNinguno"), QStringLiteral("Ninguno")) : k, this, [this, name, k] { setSummary(name, k); });
            // In effect just SUM is tied to the type: it is enabled for integer, currency and
            // float columns. None, Count, MIN and MAX are enabled for the others too.
            a->setEnabled(k.isEmpty() || k == QLatin1String("Count") || numeric || k != QLatin1String("SUM"));
        }
        const bool grouped = at >= 0 && m_state.columns.at(at).groupIndex >= 0;
        QAction *group = col->addAction(grouped ? QStringLiteral("Eliminar agrupación por esta columna") : QStringLiteral("Agrupar por esta columna"),
                                        this, [this, name, grouped] { grouped ? ungroup(name) : groupBy(name); });
        group->setObjectName(grouped ? QStringLiteral("OpcEliminarAgrupacionColumna") : QStringLiteral("OpcAgruparColumna"));
        // Ungrouping is possible for a column that is a level now; grouping needs a stored column
        // to group by, which groupColumn finds or answers with an empty name.
        group->setEnabled(grouped || !groupColumn(name).isEmpty());
        col->addAction(QStringLiteral("Ocultar columna"), this, [this, column] { m_view->horizontalHeader()->setSectionHidden(column, true); captureState(); })
            ->setObjectName(QStringLiteral("OpcOcultarColumna"));
    }
    QMenu *chooser = MenucxGrid->addMenu(QStringLiteral("Diálogo de selección de columnas"));
    chooser->setObjectName(QStringLiteral("OpcConfigColumnas"));
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const bool hidden = m_view->horizontalHeader()->isSectionHidden(c);
        const int field = m_model->fieldIndexOfColumn(c);
        // A column in unofferedColumns is left out while it is hidden. One that is visible stays
        // in the list, so it can be hidden from here.
        if (hidden && field >= 0 && unofferedColumns.contains(m_dataSet->fields().at(field).name, Qt::CaseInsensitive))
            continue;
        QAction *a = chooser->addAction(m_model->headerData(c, Qt::Horizontal).toString());
        a->setCheckable(true);
        // The mark is set before the signal is connected, so building the menu does not hide or
        // show columns or capture the state.
        a->setChecked(!hidden);
        connect(a, &QAction::toggled, this, [this, c](bool on) { m_view->horizontalHeader()->setSectionHidden(c, !on); captureState(); });
    }
    MenucxGrid->addAction(QStringLiteral("Diálogo constructor de filtros"), this, [this] {
        TFormFiltro builder(*m_dataSet, this);
        if (builder.exec() == QDialog::Accepted) {
            // The values chosen by column are dropped before the new condition is set. If they
            // stayed in m_state, the next filterColumn would build its filter from them as though
            // they were still in force.
            clearFilter();
            m_dataSet->setGridFilter(builder.condition());
        }
    })->setObjectName(QStringLiteral("OpcConfigFiltros"));
    QAction *noFilter = MenucxGrid->addAction(QStringLiteral("Eliminar el filtro"), this, &TcxGrid::clearFilter);
    noFilter->setObjectName(QStringLiteral("OpcEliminarFiltro"));
    noFilter->setEnabled(!m_state.filter.isEmpty() || !m_dataSet->gridFilter().isEmpty());
    addLookMenus();
    MenucxGrid->addSeparator();
    // The configuration window's own grid offers no named configurations.
    if (saveNamed)
        MenucxGrid->addAction(QStringLiteral("Guardar la configuración actual de la tabla"), this, [this] { saveNamed(); })
            ->setObjectName(QStringLiteral("OpcGrabarConfiguracion"));
    if (restoreNamed)
        MenucxGrid->addAction(QStringLiteral("Restaurar una configuración de tabla grabada"), this, [this] { restoreNamed(); })
            ->setObjectName(QStringLiteral("OpcRestaurarConfigGrabada"));
    QAction *def = MenucxGrid->addAction(QStringLiteral("Restaurar la configuración por defecto de la tabla"), this, [this] {
        if (restoreDefault)
            restoreDefault();
    });
    def->setObjectName(QStringLiteral("OpcRestaurarConfigDefecto"));
    def->setEnabled(bool(restoreDefault));
    QMenu *exportMenu = MenucxGrid->addMenu(QStringLiteral("Export table data"));
    exportMenu->setObjectName(QStringLiteral("OpcExportar"));
    const struct { const char *caption; GridExport::Format format; } formats[] = {
        {"Export data in Text format", GridExport::Format::Text},
        {"Export data in Html format", GridExport::Format::Html},
        {"Export data in XML format", GridExport::Format::Xml},
        {"Export data in Excel format", GridExport::Format::Excel},
    };
    for (const auto &f : formats) {
        const GridExport::Format format = f.format;
        exportMenu->addAction(QString::fromLatin1(f.caption), this, [this, format] {
            const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Select the export file"), QString(),
                                                              GridExport::dialogFilter(format));
            if (!path.isEmpty())
                exportTo(format, GridExport::withSuffix(path, GridExport::suffixOf(format)));
        });
    }
    // The menu is shown with popup, which returns at once, so the entries must capture names and
    // numbers by value; references to variables of this method would be gone when one is chosen.
    if (!globalPos.isNull())
        MenucxGrid->popup(globalPos);
}

// Adds the entries that change the look. Their marks are read from m_state.options while the menu
// is filled, so they agree with the options at the moment it opens.
void TcxGrid::addLookMenus()
{
    const bool cards = levelKind() == LevelCards;
    // Adds an entry that switches one option. An inverted entry is worded as the opposite of its
    // option: the one for whole-row selection is marked while CellSelect is false, and marking it
    // stores on != inverted, that is true != true, which is false.
    const auto toggle = [this](QMenu *menu, const char *caption, const char *key, bool inverted = false) {
        QAction *a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QStringLiteral("Opc") + QString::fromLatin1(key));
        a->setCheckable(true);
        a->setChecked(m_state.options.value(QString::fromLatin1(key)).toBool() != inverted);
        const QString name = QString::fromLatin1(key);
        connect(a, &QAction::toggled, this, [this, name, inverted](bool on) { setOption(name, on != inverted); });
        return a;
    };
    // Adds a submenu that stores one number out of several. The two lists run in step, the value
    // at a position belonging to the text there. The group makes the marks exclusive, and
    // triggered reports a choice by the user, not the marks set here.
    const auto choice = [this](QMenu *menu, const char *caption, const char *key, const QStringList &items, const QList<int> &values) {
        QMenu *sub = menu->addMenu(QString::fromUtf8(caption));
        sub->setObjectName(QStringLiteral("Opc") + QString::fromLatin1(key));
        auto *group = new QActionGroup(sub);
        const int current = m_state.options.value(QString::fromLatin1(key)).toInt();
        for (int i = 0; i < items.size(); ++i) {
            QAction *a = sub->addAction(items.at(i));
            a->setCheckable(true);
            a->setChecked(values.at(i) == current);
            group->addAction(a);
            const QString name = QString::fromLatin1(key);
            const int v = values.at(i);
            connect(a, &QAction::triggered, this, [this, name, v] { setOption(name, v); });
        }
        return sub;
    };
    QMenu *elements = MenucxGrid->addMenu(QStringLiteral("Elementos de la tabla"));
    elements->setObjectName(QStringLiteral("Elementosvisuales1"));
    toggle(elements, "Barra de agrupación por columnas", "GroupByBox");
    choice(elements, "Barra de filtros", "FilterBox", {"Nunca", "Siempre", "Cuando haya filtro"}, {0, 1, 2});
    toggle(elements, "Navegador", "Navigator");
    toggle(elements, "Cabecera", "Header");
    toggle(elements, "Pie", "Footer");
    choice(elements, "Pie de grupos", "GroupFooter", {"Nunca", "Siempre", "Al expandir grupos"}, {0, 1, 2});
    // Offered for data sets with an mNotas field. The numbers are those applyOptions reads: -1 for
    // no notes, 0 for the height it takes as four lines, and otherwise the number of lines.
    if (m_dataSet->hasField(QStringLiteral("mNotas"))) {
        QMenu *notes = elements->addMenu(QStringLiteral("Campo Notas en horizontal"));
        notes->setObjectName(QStringLiteral("OpcPreview"));
        auto *group = new QActionGroup(notes);
        const std::pair<const char *, int> items[] = {{"No visible", -1}, {"Visible de altura completa", 0}, {"Visible hasta 5 líneas", 5},
                                                      {"Visible hasta 10 líneas", 10}, {"Visible hasta 15 líneas", 15},
                                                      {"Visible hasta 20 líneas", 20}};
        for (const auto &[caption, n] : items) {
            QAction *a = notes->addAction(QString::fromUtf8(caption));
            a->setCheckable(true);
            a->setChecked(n < 0 ? m_state.previewField.isEmpty() || m_state.previewMaxLineCount < 0
                                : !m_state.previewField.isEmpty() && m_state.previewMaxLineCount == n);
            group->addAction(a);
            const int lines = n;
            connect(a, &QAction::triggered, this, [this, lines] {
                m_state.previewField = lines < 0 ? QString() : QStringLiteral("mNotas");
                m_state.previewMaxLineCount = lines;
                // Two values change together, so they are written directly and applied once
                // instead of through setOption.
                applyOptions();
                m_view->viewport()->update();
            });
        }
    }
    toggle(elements, "Título de las bandas", "BandHeaders")->setVisible(levelKind() == LevelBands);

    QMenu *look = MenucxGrid->addMenu(QStringLiteral("Aspecto visual de la tabla"));
    look->setObjectName(QStringLiteral("Aspectovisualdelatabla1"));
    QMenu *heights = look->addMenu(QStringLiteral("Altura de filas automática"));
    heights->setObjectName(QStringLiteral("OpcCellAutoHeight"));
    const bool autoHeight = m_state.options.value(QStringLiteral("CellAutoHeight")).toBool();
    const int lines = m_state.options.value(QStringLiteral("CellTextMaxLineCount")).toInt();
    const std::pair<const char *, int> heightItems[] = {{"Desactivada", -1}, {"Activada con altura completa", 0}, {"Activada hasta 5 líneas", 5},
                                                        {"Activada hasta 10 líneas", 10}, {"Activada hasta 15 líneas", 15},
                                                        {"Activada hasta 20 líneas", 20}};
    auto *heightGroup = new QActionGroup(heights);
    for (const auto &[caption, n] : heightItems) {
        QAction *a = heights->addAction(QString::fromUtf8(caption));
        a->setCheckable(true);
        // The mark comes from two options: off when CellAutoHeight is false, otherwise the entry
        // with the stored count. The entry for 5 stores 5 and true, the one for full height 0 and
        // true, and the one that switches it off 0 and false.
        a->setChecked(n < 0 ? !autoHeight : autoHeight && lines == n);
        heightGroup->addAction(a);
        const int count = n;
        connect(a, &QAction::triggered, this, [this, count] {
            m_state.options[QStringLiteral("CellTextMaxLineCount")] = std::max(count, 0);
            setOption(QStringLiteral("CellAutoHeight"), count >= 0);
        });
    }
    toggle(look, "Anchura de columnas automática", "ColumnAutoWidth");
    look->addAction(QStringLiteral("Ajustar anchura de todas las columnas"), this, [this] {
        m_view->resizeColumnsToContents();
        captureState();
    })->setObjectName(QStringLiteral("OpcAjustarColumnas"));
    toggle(look, "Altura de cabecera automática", "HeaderAutoHeight");
    toggle(look, "Filtro por columna", "ColumnFiltering");
    toggle(look, "Ocultar campos agrupados", "ColumnHidingOnGrouping");
    toggle(look, "Grupos siempre expandidos", "GroupsAlwaysExpanded")->setVisible(!cards);
    toggle(look, "Ignorar campos vacíos en los sumarios ", "SumariosNoVacios")->setVisible(!cards);
    toggle(look, "Ocultar campos vacíos", "EmptyRows", true)->setVisible(cards);
    choice(look, "Líneas de separación", "GridLines", {"Ninguna", "Horizontales", "Verticales", "Ambas"}, {0, 1, 2, 3});
    toggle(look, "Indicador de fila activa", "Indicator");
    toggle(look, "Seleccionar fila completa", "CellSelect", true);
    toggle(look, "Invertir selección", "InvertSelect")->setVisible(m_view->selectionMode() == QAbstractItemView::MultiSelection);
    toggle(look, "Información del ratón en columnas incompletas", "CellHints");
    toggle(look, "Puntos suspensivos en columnas incompletas", "CellEndEllipsis");

    const bool grouped = !groupFields().isEmpty();
    // The entries act on the group tree and are disabled while nothing is grouped. Opening a group
    // there goes through expandGroup, so expanding them can bring a query for each group not read
    // yet.
    MenucxGrid->addAction(QStringLiteral("Expandir todos los grupos"), groupView, &QTreeView::expandAll)->setEnabled(grouped);
    MenucxGrid->addAction(QStringLiteral("Contraer todos los grupos"), groupView, &QTreeView::collapseAll)->setEnabled(grouped);
    // The work mode follows the window; its submenu is never offered.
    QMenu *mode = MenucxGrid->addMenu(QStringLiteral("Modo de trabajo"));
    mode->setObjectName(QStringLiteral("OpcModoFuncionamiento"));
    mode->menuAction()->setVisible(false);
}

// Pairs of the text to show and the value to filter by. For a looked-up column the values are keys
// and the texts are the names found for them; an empty value is shown as "(vacío)".
QList<QPair<QString, QVariant>> TcxGrid::distinctChoices(const QString &field, int limit) const
{
    QList<QPair<QString, QVariant>> out;
    const Field *f = m_dataSet->field(field);
    if (!f)
        return out;
    const bool lookup = f->kind == Field::Lookup && f->lookupDataSet;
    for (const QVariant &v : distinctValues(lookup ? f->keyField : field, limit)) {
        QString caption = v.isNull() ? QStringLiteral("(vacío)") : v.toString();
        if (lookup && !v.isNull())
            caption = f->lookupDataSet->lookup(v, f->lookupResultField, f->lookupKeyField).toString();
        out.append({caption, v});
    }
    // The database gives keys in key order, so the names are sorted here. The limit has been
    // applied to the keys before that: with more than the limit, the list holds the names of the
    // first keys, not the first names.
    if (lookup)
        std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first.localeAwareCompare(b.first) < 0; });
    return out;
}

// The different values of a stored field, in order. Looked-up and calculated fields give an empty
// list, so distinctChoices passes the key field for a looked-up one. A failing query throws to the
// caller.
QVariantList TcxGrid::distinctValues(const QString &field, int limit) const
{
    QVariantList out;
    const Field *f = m_dataSet->field(field);
    if (!f || f->kind != Field::Data || !m_dataSet->engine())
        return out;
    // The list's own statement is put in as a subquery, so the values are those of the rows it
    // reads. Its parameters have to be passed along, as its placeholders are still in the text.
    QSqlQuery q = m_dataSet->engine()->exec(QStringLiteral("select distinct vek_d.%1 from (%2) vek_d order by 1 limit %3")
                                                .arg(f->name, m_dataSet->unorderedStatement())
                                                .arg(limit),
                                            m_dataSet->statementParams());
    while (q.next())
        out << f->fromDb(q.value(0));
    return out;
}

// Holds at most one value for a field: choosing another replaces the first, and values on
// different fields stay side by side. The names are compared without regard to case.
void TcxGrid::filterColumn(const QString &field, const QVariant &value)
{
    m_state.filter.erase(std::remove_if(m_state.filter.begin(), m_state.filter.end(),
                                        [&](const GridFilterItem &i) { return i.field.compare(field, Qt::CaseInsensitive) == 0; }),
                         m_state.filter.end());
    m_state.filter << GridFilterItem{field, value};
    m_dataSet->setGridFilter(m_state.whereClause());
}

void TcxGrid::clearFilter()
{
    m_state.filter.clear();
    m_dataSet->setGridFilter(QString());
}

// One pair of caption and row count for each bar. It is empty for a closed data set or a field
// that cannot be grouped by. A failing query throws, and showLevel catches it.
QList<QPair<QString, qint64>> TcxGrid::chartData() const
{
    QList<QPair<QString, qint64>> out;
    const Field *f = m_dataSet->field(chartField);
    const QString column = groupColumn(chartField);
    if (!f || column.isEmpty() || !m_dataSet->isOpen())
        return out;
    // Dates are counted per year; the statement gives the rows per day and the years are summed here,
    // which needs nothing of either engine's date functions.
    const bool perYear = f->kind == Field::Data && (f->type == FieldType::Date || f->type == FieldType::DateTime);
    // The largest groups come first and 30 are read. A date column is read without a limit,
    // because days of one year are spread over the result and each of them counts.
    QSqlQuery q = m_dataSet->engine()->exec(QStringLiteral("select vek_c.%1, count(*) from (%2) vek_c group by vek_c.%1 order by 2 desc%3")
                                                .arg(column, m_dataSet->unorderedStatement(), perYear ? QString() : QStringLiteral(" limit 30")),
                                            m_dataSet->statementParams());
    if (perYear) {
        QMap<int, qint64> years;
        qint64 undated = 0;
        while (q.next()) {
            const QVariant v = f->fromDb(q.value(0));
            const QDate d = f->type == FieldType::Date ? v.toDate() : v.toDateTime().date();
            if (d.isValid())
                years[d.year()] += q.value(1).toLongLong();
            else
                undated += q.value(1).toLongLong();
        }
        for (auto it = years.cbegin(); it != years.cend(); ++it)
            out << qMakePair(QString::number(it.key()), it.value());
        if (undated)
            out << qMakePair(groupCaption(chartField, QVariant()), undated);
        // The map gives the years in ascending order with the undated rows after them, and the
        // last 30 entries are kept. With 35 years and some undated rows there are 36 entries; the
        // first 6 go, leaving the latest 29 years and the undated.
        return out.mid(std::max<qsizetype>(0, out.size() - 30));
    }
    while (q.next())
        out << qMakePair(groupCaption(chartField, q.value(0)), q.value(1).toLongLong());
    return out;
}

// What the chart counts by default: the rows per group, else per another looked-up name (project,
// client …), else per year of the first date column — never one bar per code.
QString TcxGrid::defaultChartField() const
{
    QStringList lookups, dates;
    // Just visible columns that can be grouped by are candidates, since chartData gives nothing
    // for the others. They are gathered in the order of m_state.columns, which decides between
    // several of a kind.
    for (const GridColumn &c : m_state.columns) {
        const Field *f = m_dataSet->field(c.field);
        if (!c.visible || !f || groupColumn(c.field).isEmpty())
            continue;
        if (f->kind == Field::Lookup)
            lookups << c.field;
        else if (f->type == FieldType::Date || f->type == FieldType::DateTime)
            dates << c.field;
    }
    for (const QString &name : lookups)
        if (name.startsWith(QLatin1String("sGrupo")))
            return name;
    if (!lookups.isEmpty())
        return lookups.first();
    if (!dates.isEmpty())
        return dates.first();
    // With neither a name nor a date to count by, the first column that is marked important or
    // leads the sorting is taken. The result may still be empty, and the chart then has no bars.
    for (const GridColumn &c : m_state.columns)
        if (c.important || c.sortIndex == 0)
            return c.field;
    return {};
}

// The grouped fields from the outermost level inwards. The level is the column's groupIndex and
// has nothing to do with its place in the table; -1 means it is not grouped.
QStringList TcxGrid::groupFields() const
{
    QList<const GridColumn *> grouped;
    for (const GridColumn &c : m_state.columns)
        if (c.groupIndex >= 0)
            grouped << &c;
    std::sort(grouped.begin(), grouped.end(), [](const GridColumn *a, const GridColumn *b) { return a->groupIndex < b->groupIndex; });
    QStringList out;
    for (const GridColumn *c : grouped)
        out << c->field;
    return out;
}

// The stored column a column groups by: its own, or for a looked-up name the key it is looked up by.
QString TcxGrid::groupColumn(const QString &field) const
{
    const Field *f = m_dataSet->field(field);
    if (!f)
        return {};
    // Memo and blob columns give an empty name, which the callers take as a column that cannot be
    // grouped by.
    if (f->kind == Field::Data)
        return f->type == FieldType::Memo || f->type == FieldType::Blob ? QString() : f->name;
    if (f->kind == Field::Lookup && f->lookupDataSet) {
        const Field *key = m_dataSet->field(f->keyField);
        // The key has to be a stored field of this data set, because the name goes into the SQL
        // text as a column.
        return key && key->kind == Field::Data ? key->name : QString();
    }
    return {};
}

// A stored value of a grouped column as the grid shows it: the looked-up name, the date in the
// locale's short form, the amount with two decimals, a flag as yes or no.
QString TcxGrid::groupCaption(const QString &field, const QVariant &stored) const
{
    const Field *f = m_dataSet->field(field);
    if (stored.isNull() || !f)
        return Idioma::text(QStringLiteral("GrupoVacio"), QStringLiteral("(vacío)"));
    // The stored key is converted by the key field, not by the looked-up one, and the name is then
    // searched with it. A key without a name, or with an empty one, gets the same caption as a
    // missing value.
    if (f->kind == Field::Lookup) {
        const Field *key = m_dataSet->field(f->keyField);
        const QVariant k = key ? key->fromDb(stored) : stored;
        const QVariant name = f->lookupDataSet->lookup(k, f->lookupResultField, f->lookupKeyField);
        return name.isNull() || name.toString().isEmpty() ? Idioma::text(QStringLiteral("GrupoVacio"), QStringLiteral("(vacío)")) : name.toString();
    }
    const QVariant v = f->fromDb(stored);
    const QLocale locale;
    switch (f->type) {
    case FieldType::Date: return locale.toString(v.toDate(), QLocale::ShortFormat);
    case FieldType::DateTime: return locale.toString(v.toDateTime(), QLocale::ShortFormat);
    case FieldType::Currency: return locale.toString(v.toDouble(), 'f', 2);
    case FieldType::Boolean:
        return v.toBool() ? Idioma::text(QStringLiteral("Si"), QStringLiteral("Sí")) : Idioma::text(QStringLiteral("No"), QStringLiteral("No"));
    default: return v.toString();
    }
}

// Adds a column as the innermost level. The levels run from 0 without gaps, so their number is the
// next index: with levels 0 and 1 the new one gets 2. An unknown, already grouped or ungroupable
// column changes nothing.
void TcxGrid::groupBy(const QString &field)
{
    const int at = m_state.columnOf(field);
    if (at < 0 || groupColumn(field).isEmpty() || m_state.columns.at(at).groupIndex >= 0)
        return;
    m_state.columns[at].groupIndex = int(groupFields().size());
    rebuildGroups();
}

// Runs in step with groupFields, and so with a group's path: the value at position i of the path
// belongs to the column at position i here.
QStringList TcxGrid::storedGroupColumns() const
{
    QStringList out;
    for (const QString &f : groupFields())
        out << groupColumn(f);
    return out;
}

// Takes one level away, or all of them when the name is empty, and reads the groups again.
void TcxGrid::ungroup(const QString &field)
{
    for (GridColumn &c : m_state.columns)
        if (field.isEmpty() || c.field == field)
            c.groupIndex = -1;
    // Keep the levels numbered 0, 1, … in their order.
    const QStringList left = groupFields();
    // indexOf gives -1 for a column that is not a level, which is just the mark for ungrouped. If
    // B is removed from A 0, B 1, C 2, then A stays 0 and C becomes 1, so groupBy can go on
    // counting from the number of levels.
    for (GridColumn &c : m_state.columns)
        c.groupIndex = int(left.indexOf(c.field));
    rebuildGroups();
}

// The rows under a group path: the statement narrowed by each level's value, bound.
static QPair<QString, QVariantList> groupQuery(const DataSet &ds, const QStringList &fields, const QVariantList &values,
                                               const QString &select)
{
    QStringList conditions;
    // The statement's own parameters come first, because its text stands before the conditions and
    // the placeholders are filled in order.
    QVariantList binds = ds.statementParams();
    for (int i = 0; i < values.size(); ++i) {
        // A comparison with null is not true in SQL, so the empty group needs "is null" and binds
        // nothing. For columns a and b and the path X, null the conditions are "vek_g.a = ? and
        // vek_g.b is null", with X as the one value added.
        if (values.at(i).isNull()) {
            conditions << QStringLiteral("vek_g.%1 is null").arg(fields.at(i));
        } else {
            conditions << QStringLiteral("vek_g.%1 = ?").arg(fields.at(i));
            binds << values.at(i);
        }
    }
    QString sql = QStringLiteral("select %1 from (%2) vek_g").arg(select, ds.unorderedStatement());
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    return {sql, binds};
}

// Builds the group tree from the start: box text, headers and the top level. Lower levels are read
// as they are opened, by expandGroup.
void TcxGrid::rebuildGroups()
{
    const QStringList fields = groupFields();
    // Clearing gives the model a new root item, without the mark that it has been read.
    // expandGroup would otherwise take the top level as done.
    groupModel->clear();
    if (fields.isEmpty()) {
        // With no level left, applyOptions puts the hint back into the group box, and the table
        // takes the tree's place.
        applyOptions();
        viewStack->setCurrentWidget(m_view);
        return;
    }
    QStringList captions;
    for (const QString &f : fields) {
        const int at = m_state.columnOf(f);
        captions << (at >= 0 && !m_state.columns.at(at).caption.isEmpty() ? m_state.columns.at(at).caption
                     : m_dataSet->field(f) ? m_dataSet->field(f)->label() : f);
    }
    groupBox->setText(Idioma::text(QStringLiteral("AgrupadoPor"), QStringLiteral("Agrupado por: ")) + captions.join(QStringLiteral(" › ")));
    groupBox->setVisible(m_state.options.value(QStringLiteral("GroupByBox"), true).toBool());
    QStringList headers;
    for (int c : visibleColumns())
        headers << m_model->headerData(c, Qt::Horizontal).toString();
    groupModel->setHorizontalHeaderLabels(headers);
    viewStack->setCurrentWidget(groupView);
    // An invalid index stands for the root, so this reads the outermost groups.
    expandGroup(QModelIndex());
    // The columns keep the widths they have in the table.
    const QList<int> shown = visibleColumns();
    for (int i = 0; i < shown.size(); ++i)
        groupView->header()->resizeSection(i, m_view->horizontalHeader()->sectionSize(shown.at(i)));
    // Opens the groups of the top level, each of which is read by the expanded signal as it opens.
    if (m_state.options.value(QStringLiteral("GroupsAlwaysExpanded")).toBool())
        for (int r = 0; r < groupModel->rowCount(); ++r)
            groupView->expand(groupModel->index(r, 0));
}

// Reads what lies directly under a group, once. The item keeps two things: its path of values from
// the outermost level down, in role UserRole + 1, and the mark that it has been read, in UserRole
// + 2.
void TcxGrid::expandGroup(const QModelIndex &index)
{
    // Path and mark are kept in the item of the first column, so an index from another column is
    // led back to column 0 of the same row.
    QStandardItem *parent = index.isValid() ? groupModel->itemFromIndex(groupModel->index(index.row(), 0, index.parent()))
                                            : groupModel->invisibleRootItem();
    if (!parent || parent->data(Qt::UserRole + 2).toBool())
        return;   // read already
    parent->setData(true, Qt::UserRole + 2);
    if (index.isValid())
        parent->removeRows(0, parent->rowCount());
    const QStringList fields = groupFields();
    const QVariantList path = index.isValid() ? parent->data(Qt::UserRole + 1).toList() : QVariantList();
    try {
        // The length of the path tells the level. With two levels the root's path is empty and
        // brings the groups of the first field, a path of one value brings those of the second,
        // and a path of two brings the rows themselves.
        if (path.size() < fields.size()) {
            const QString field = fields.at(path.size());
            const QString column = groupColumn(field);
            // Group footers: the summaries of each group beside its count.
            const auto [sums, sumFields] = m_state.options.value(QStringLiteral("GroupFooter")).toInt() != 0
                                               ? summaryItems(QStringLiteral("vek_g"))
                                               : QPair<QStringList, QStringList>();
            // The order of the result's columns is fixed here and relied on below: the group's
            // value at 0, the count at 1 and the summaries from 2 on, in the order of sumFields.
            QString select = QStringLiteral("vek_g.%1, count(*)").arg(column);
            if (!sums.isEmpty())
                select += QStringLiteral(", ") + sums.join(QStringLiteral(", "));
            auto [sql, binds] = groupQuery(*m_dataSet, storedGroupColumns(), path, select);
            sql += QStringLiteral(" group by vek_g.%1 order by vek_g.%1").arg(column);
            QSqlQuery q = m_dataSet->engine()->exec(sql, binds);
            const int at = m_state.columnOf(field);
            const QString label = at >= 0 && !m_state.columns.at(at).caption.isEmpty() ? m_state.columns.at(at).caption
                                  : m_dataSet->field(field) ? m_dataSet->field(field)->label() : field;
            while (q.next()) {
                const QVariant value = q.value(0);
                QString caption = QStringLiteral("%1: %2 (%3)").arg(label, groupCaption(field, value)).arg(q.value(1).toLongLong());
                for (int i = 0; i < sumFields.size(); ++i) {
                    const int at = m_state.columnOf(sumFields.at(i));
                    caption += QStringLiteral("   %1 %2: %3").arg(m_state.columns.at(at).caption, m_state.columns.at(at).summary,
                                                                   q.value(2 + i).toString());
                }
                auto *item = new QStandardItem(caption);
                // The value is stored as the database gave it, not as the caption shows it, since
                // groupQuery binds it again to find the rows below this group.
                QVariantList childPath = path;
                childPath << value;
                item->setData(childPath, Qt::UserRole + 1);
                item->appendRow(new QStandardItem);   // a placeholder, so that it can be opened
                parent->appendRow(item);
                // A group's caption runs across the columns, as the grid's group rows do.
                groupView->setFirstColumnSpanned(item->row(), parent->index(), true);
            }
        } else {
            // The cells are made in the order of the visible columns, the same order that gave the
            // tree its headers.
            const QList<int> columns = visibleColumns();
            auto [sql, binds] = groupQuery(*m_dataSet, storedGroupColumns(), path, QStringLiteral("vek_g.*"));
            // A group brings in at most 5000 rows; the count in its caption is that of the whole
            // group.
            sql += QStringLiteral(" limit 5000");
            QSqlQuery q = m_dataSet->engine()->exec(sql, binds);
            const QSqlRecord record = q.record();
            while (q.next()) {
                QList<QStandardItem *> row;
                for (int column : columns) {
                    const Field &f = m_dataSet->fields().at(m_model->fieldIndexOfColumn(column));
                    QVariant v;
                    if (f.kind == Field::Data) {
                        v = f.fromDb(q.value(record.indexOf(f.name)));
                    } else if (f.kind == Field::Lookup && f.lookupDataSet) {
                        // The looked-up name is not part of the statement's row, so it is searched
                        // with the key found there. An empty key leaves the cell empty.
                        const QVariant key = q.value(record.indexOf(f.keyField));
                        if (!key.isNull())
                            v = f.lookupDataSet->lookup(key, f.lookupResultField, f.lookupKeyField);
                    }
                    // As the grid shows them: flags as check marks, dates and amounts in the locale's form.
                    auto *item = new QStandardItem;
                    // The order of the tests matters. Flags become check marks, and stored values
                    // with content go through groupCaption. An empty value is kept out of that, as
                    // it would read "(vacío)" in the cell. Of a memo the first line is shown.
                    if (f.kind == Field::Data && f.type == FieldType::Boolean)
                        item->setData(v.toBool() ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
                    else if (f.kind == Field::Data && !v.isNull() && f.type != FieldType::Memo)
                        item->setText(groupCaption(f.name, q.value(record.indexOf(f.name))));
                    else if (f.type == FieldType::Memo)
                        item->setText(v.toString().section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r')));
                    else
                        item->setText(v.toString());
                    row << item;
                }
                parent->appendRow(row);
            }
        }
    } catch (const std::exception &e) {
        Messages::Avisar(QStringLiteral("Error"), QString::fromLocal8Bit(e.what()), Messages::Error);
    }
}

// Serves the headers of both the plain and the banded table. The section number is the model's
// column, so it needs no conversion for moved columns.
void TcxGrid::headerClicked(int column)
{
    // A click on a header sorts by it (Ctrl adds it to the sort); again reverses it.
    const int field = m_model->fieldIndexOfColumn(column);
    if (field < 0)
        return;
    const QString name = m_dataSet->fields().at(field).name;
    const int at = m_state.columnOf(name);
    if (at < 0 || !m_state.columns.at(at).sortable)
        return;
    // A column not sorted by yet starts ascending. A click on one that is ascending turns it to
    // descending, and the next one back again.
    const bool again = m_state.columns.at(at).sortIndex >= 0;
    const bool descending = again && !m_state.columns.at(at).descending;
    m_state.sortBy(name, descending, QApplication::keyboardModifiers() & Qt::ControlModifier);
    sortChanged();
}

namespace {
// The captions of the bands, each over the columns of its band.
class BandHeader : public QWidget
{
public:
    // The captions' positions are taken from the header while painting, so the widget has to be
    // repainted whenever the sections change or the table is scrolled sideways. The connections
    // below see to that.
    BandHeader(TcxGrid *grid, QTableView *table, QWidget *parent) : QWidget(parent), m_grid(grid), m_table(table)
    {
        setObjectName(QStringLiteral("BandHeaders"));
        setFixedHeight(fontMetrics().height() + 8);
        QHeaderView *h = table->horizontalHeader();
        connect(h, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
        connect(h, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
        connect(h, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
        connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QHeaderView *h = m_table->horizontalHeader();
        // The header's positions start to the right of the row indicator, while this widget starts
        // at the edge of the table; the offset makes up for the indicator, if shown, and the
        // frame.
        const int offset = m_table->verticalHeader()->isVisible() ? m_table->verticalHeader()->width() + m_table->frameWidth()
                                                                  : m_table->frameWidth();
        for (const TcxGrid::Band &band : m_grid->bands()) {
            // A band reaches from its leftmost to its rightmost visible column. Columns at 0 and
            // 100, with widths of 100 and 80, give a caption from 0 to 180. Without a visible
            // column the two limits keep their start values and the band is skipped.
            // syncBandedColumns puts a band's columns side by side, which this relies on.
            int left = INT_MAX, right = INT_MIN;
            for (const QString &field : band.fields) {
                const int c = m_grid->model()->columnOfField(field);
                if (c < 0 || h->isSectionHidden(c))
                    continue;
                left = std::min(left, h->sectionViewportPosition(c));
                right = std::max(right, h->sectionViewportPosition(c) + h->sectionSize(c));
            }
            if (left >= right)
                continue;
            QStyleOptionHeader option;
            option.initFrom(this);
            option.rect = QRect(offset + left, 0, right - left, height());
            option.text = band.caption;
            option.textAlignment = Qt::AlignCenter;
            style()->drawControl(QStyle::CE_Header, &option, &p, this);
        }
    }

private:
    TcxGrid *m_grid;
    QTableView *m_table;
};
} // namespace

// The banded table is built on the first call; later ones replace the bands and arrange the
// columns again.
void TcxGrid::setBands(const QList<Band> &bands)
{
    m_bands = bands;
    if (!bandedView) {
        bandedView = new QWidget(this);
        bandedView->setObjectName(QStringLiteral("cxGridDBBandedTableView1"));
        auto *box = new QVBoxLayout(bandedView);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        bandTable = new WindowedTable(this, bandedView);
        bandTable->setObjectName(QStringLiteral("cxGridBandedTable"));
        bandTable->verticalHeader()->setDefaultSectionSize(m_view->verticalHeader()->defaultSectionSize());
        bandTable->setVerticalScrollBarPolicy(m_wholeRows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // The model is the same window the plain table has, so both show the same rows. It has to
        // be set before the selection model, which a view accepts just when it belongs to its own
        // model.
        bandTable->setModel(m_window);
        bandTable->viewport()->installEventFilter(this);
        // With one selection for both tables the handler connected in the constructor moves the
        // record for this one too, and showRowWindow needs to set the selection once.
        bandTable->setSelectionModel(m_view->selectionModel());
        bandTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        bandTable->setSelectionMode(QAbstractItemView::SingleSelection);
        bandTable->setContextMenuPolicy(Qt::CustomContextMenu);
        bandTable->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
        bandHeader = new BandHeader(this, bandTable, bandedView);
        box->addWidget(bandHeader);
        box->addWidget(bandTable, 1);
        viewStack->addWidget(bandedView);
        connect(bandTable->horizontalHeader(), &QHeaderView::sectionClicked, this, &TcxGrid::headerClicked);
        connect(bandTable, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { emit rowDoubleClicked(m_window->toSource(i.row())); });
        connect(bandTable, &QTableView::customContextMenuRequested, this,
                [this](const QPoint &p) { showMenu(bandTable->viewport()->mapToGlobal(p), -1); });
        connect(bandTable->horizontalHeader(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint &p) {
            showMenu(bandTable->horizontalHeader()->mapToGlobal(p), bandTable->horizontalHeader()->logicalIndexAt(p));
        });
        // A reset may bring other columns, and the new header sections do not know the bands.
        connect(m_model, &QAbstractItemModel::modelReset, this, &TcxGrid::syncBandedColumns);
        levels->insertTab(1, QStringLiteral("Bands"));
        levels->setTabData(1, LevelBands);
    }
    syncBandedColumns();
}

// Puts the columns of the bands side by side from the left, in the order of the bands, and hides
// the rest. Before setBands has built the table there is nothing to do.
void TcxGrid::syncBandedColumns()
{
    if (!bandTable)
        return;
    QHeaderView *h = bandTable->horizontalHeader();
    const QSignalBlocker block(h);
    int visual = 0;
    QSet<int> banded;
    for (const Band &band : std::as_const(m_bands))
        for (const QString &field : band.fields) {
            const int c = m_model->columnOfField(field);
            // A column named in two bands is placed in the first. The header can show it just
            // once, and moving it again would tear the first band apart.
            if (c < 0 || banded.contains(c))
                continue;
            banded.insert(c);
            h->moveSection(h->visualIndex(c), visual++);
            // The width is taken over from the plain table. A column hidden there has width 0 and
            // gets 100, since a band may show it all the same.
            h->resizeSection(c, m_view->columnWidth(c) > 0 ? m_view->columnWidth(c) : 100);
        }
    for (int c = 0; c < m_model->columnCount(); ++c)
        h->setSectionHidden(c, !banded.contains(c));
    bandHeader->setVisible(m_state.options.value(QStringLiteral("BandHeaders"), true).toBool());
    bandHeader->update();
}

int TcxGrid::levelKind() const
{
    return levels->tabData(levels->currentIndex()).toInt();
}

// Shows the view that belongs to a tab. The table's tab shows the group tree while there are
// levels. The chart is counted again on each showing, while cards and tables keep their contents.
void TcxGrid::showLevel(int tab)
{
    const int kind = levels->tabData(tab).toInt();
    if (kind == LevelTable && !groupFields().isEmpty()) {
        viewStack->setCurrentWidget(groupView);
        return;
    }
    if (kind == LevelBands) {
        syncBandedColumns();
        viewStack->setCurrentWidget(bandedView);
        return;
    }
    // The cards are given their window of the list when they are first shown.
    if (kind == LevelCards && !cardView->model()) {
        cardView->setModel(m_cardWindow);
        // The card chosen is the list's record, and the record moved by other means is the card chosen.
        connect(cardView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &i) {
            const int row = m_cardWindow->toSource(i.row());
            // As in the table, m_fitting and the comparison with the record keep a selection set
            // by the grid itself from moving the data set.
            if (i.isValid() && !m_fitting && row != m_dataSet->recNo())
                m_dataSet->moveTo(row);
        });
        connect(m_dataSet, &DataSet::currentChanged, this, &TcxGrid::showCurrentCard);
        connect(cardView, &QListView::doubleClicked, this, [this](const QModelIndex &i) { emit rowDoubleClicked(m_cardWindow->toSource(i.row())); });
    }
    viewStack->setCurrentWidget(kind == LevelCards ? static_cast<QWidget *>(cardView)
                                : kind == LevelChart ? chartView
                                                     : static_cast<QWidget *>(m_view));
    // Runs after the cards have become the current widget: showCardWindow, which it ends with,
    // returns without effect while another view is in front.
    if (kind == LevelCards)
        fitCardWindow();
    if (kind != LevelChart)
        return;
    // The default is chosen once and kept in chartField, so the chart stays with the same column
    // afterwards even if the visible columns change.
    if (chartField.isEmpty())
        chartField = defaultChartField();
    auto *chart = new QChart;
    chart->setTitle(title);
    auto *series = new QBarSeries(chart);
    auto *set = new QBarSet(m_dataSet->field(chartField) ? m_dataSet->field(chartField)->label() : chartField);
    QStringList categories;
    try {
        for (const auto &[value, rows] : chartData()) {
            categories << value;
            *set << double(rows);
        }
    } catch (const std::exception &) {
        // An unreadable column leaves the chart empty.
    }
    series->append(set);
    chart->addSeries(series);
    auto *axis = new QBarCategoryAxis(chart);
    axis->append(categories);
    chart->addAxis(axis, Qt::AlignBottom);
    series->attachAxis(axis);
    auto *values = new QValueAxis(chart);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    static_cast<QChartView *>(chartView)->setChart(chart);
}

// An empty kind takes the column's summary away. A field that the state does not have is ignored.
void TcxGrid::setSummary(const QString &field, const QString &kind)
{
    const int at = m_state.columnOf(field);
    if (at < 0)
        return;
    m_state.columns[at].summary = kind;
    refreshFooter();
}

// Gives the SQL expressions and the fields they belong to, in step, so a caller can match result
// columns by position. The alias has to be the one the caller gives the subquery. A SUM on a field
// n under vek_s becomes "sum(vek_s.n)".
QPair<QStringList, QStringList> TcxGrid::summaryItems(const QString &alias) const
{
    QStringList items, fields;
    const bool ignoreEmpty = m_state.options.value(QStringLiteral("SumariosNoVacios")).toBool();
    for (const GridColumn &c : m_state.columns) {
        const Field *f = m_dataSet->field(c.field);
        // Looked-up and calculated fields are left out, as they are no columns of the statement.
        // So is a kind that is none of the four known ones.
        if (c.summary.isEmpty() || !f || f->kind != Field::Data)
            continue;
        const QString fn = c.summary.compare(QLatin1String("Count"), Qt::CaseInsensitive) == 0 ? QStringLiteral("count")
                           : c.summary.compare(QLatin1String("SUM"), Qt::CaseInsensitive) == 0 ? QStringLiteral("sum")
                           : c.summary.compare(QLatin1String("MIN"), Qt::CaseInsensitive) == 0 ? QStringLiteral("min")
                           : c.summary.compare(QLatin1String("MAX"), Qt::CaseInsensitive) == 0 ? QStringLiteral("max")
                                                                                              : QString();
        if (fn.isEmpty())
            continue;
        // A count counts every row, or only those with a value when empty values are ignored.
        items << (fn == QLatin1String("count") && !ignoreEmpty ? QStringLiteral("count(*)")
                                                                : QStringLiteral("%1(%2.%3)").arg(fn, alias, f->name));
        fields << c.field;
    }
    return {items, fields};
}

// One query gives all the totals over the rows of the list's statement. Without a summary, or with
// the data set closed, no query is made and the result is empty.
QMap<QString, QVariant> TcxGrid::summaries() const
{
    QMap<QString, QVariant> out;
    const auto [items, fields] = summaryItems(QStringLiteral("vek_s"));
    if (items.isEmpty() || !m_dataSet->isOpen())
        return out;
    QSqlQuery q = m_dataSet->engine()->exec(QStringLiteral("select %1 from (%2) vek_s").arg(items.join(QStringLiteral(", ")),
                                                                                          m_dataSet->unorderedStatement()),
                                            m_dataSet->statementParams());
    if (q.next())
        for (int i = 0; i < fields.size(); ++i)
            out.insert(fields.at(i), m_dataSet->field(fields.at(i))->fromDb(q.value(i)));
    return out;
}

// Asks the totals again and writes them under the rows, in the order of the columns. With nothing
// to show, or the Footer option off, the line is hidden.
void TcxGrid::refreshFooter()
{
    QStringList parts;
    try {
        const QMap<QString, QVariant> values = summaries();
        for (const GridColumn &c : m_state.columns)
            if (values.contains(c.field))
                parts << QStringLiteral("%1 %2: %3").arg(c.caption, c.summary, values.value(c.field).toString());
    } catch (const std::exception &) {
        // A footer that cannot be counted stays empty.
    }
    footer->setText(parts.join(QStringLiteral("    ")));
    footer->setVisible(!parts.isEmpty() && m_state.options.value(QStringLiteral("Footer"), true).toBool());
}

// Prints the list or shows its preview, with the visible columns in their order. The report's text
// is made once, before either, so the preview's repeated painting does not read the rows again.
void TcxGrid::report(bool preview)
{
    if (!confirmLargeReport(m_model->rowCount()))
        return;
    // The list must not follow the printer's reading of the rows.
    const DataSet::Hook scroll = m_dataSet->afterScroll;
    m_dataSet->afterScroll = nullptr;
    // Works on a copy, so taking the grid's title for an empty one leaves reportTexts as the
    // window set it.
    GridExport::ReportTexts texts = reportTexts;
    if (texts.title.isEmpty())
        texts.title = title;
    const QString html = GridExport::reportHtml(*m_model, visibleColumns(), texts);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(GridExport::reportPageLayout());
    // Laying out a long report takes seconds: the progress window says so.
    const auto printWithProgress = [this](const QString &html, QPagedPaintDevice &device) {
        // From 500 rows on the progress window is opened. Whether it really was is remembered, so
        // that closeProgress is called just for a window opened here.
        const bool shown = m_model->rowCount() >= 500
                           && TFormProgreso::open(this, Idioma::text(QStringLiteral("InformePreparando"), QStringLiteral("Informe")),
                                                  Idioma::text(QStringLiteral("InformePaginas"),
                                                               QStringLiteral("Preparando las páginas del informe (%1 filas)..."))
                                                      .arg(QLocale().toString(m_model->rowCount())),
                                                  nullptr, {}, 0);
        BusyCursor::Scope busy;
        GridExport::printReport(html, device);
        if (shown)
            TFormProgreso::closeProgress();
    };
    if (preview) {
        QPrintPreviewDialog dialog(&printer, this);
        auto *pdf = new QPushButton(QStringLiteral("PDF"), &dialog);
        pdf->setToolTip(QStringLiteral("Save the report to a file in PDF format"));
        // The dialog and the printer are captured by reference, which holds because exec keeps
        // this method running while the button can be clicked. The texts are copied.
        connect(pdf, &QPushButton::clicked, &dialog, [this, texts, &dialog, &printer] {
            QString path = QFileDialog::getSaveFileName(&dialog, QStringLiteral("Save the report to a file in PDF format"),
                                                        QString(), QStringLiteral("PDF files (*.pdf)"));
            if (path.isEmpty())
                return;
            path = GridExport::withSuffix(path, QStringLiteral("pdf"));
            // The file takes the preview's page, orientation and margins included, so it has the preview's pages.
            QString error;
            BusyCursor::Scope busy;
            if (!GridExport::writePdf(*m_model, visibleColumns(), texts, path, &error, printer.pageLayout(), printer.resolution()))
                Messages::Avisar(QStringLiteral("Error"), error, Messages::Error);
        });
        if (auto *bar = dialog.findChild<QToolBar *>())
            bar->addWidget(pdf);
        // The preview asks for painting when it opens and again after a change of page or
        // orientation, and the report is laid out anew for the page each time.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [html, printWithProgress](QPrinter *p) { printWithProgress(html, *p); });
        dialog.exec();
    } else {
        printWithProgress(html, printer);
    }
    m_dataSet->afterScroll = scroll;
}

// Writes the visible columns in the order shown. On failure the reason is shown to the user here,
// so the caller needs the result just to know whether the file was written.
bool TcxGrid::exportTo(GridExport::Format format, const QString &path)
{
    QString error;
    if (GridExport::write(*m_model, visibleColumns(), format, path, title, &error))
        return true;
    Messages::Avisar(QStringLiteral("Error"), error, Messages::Error);
    return false;
}
