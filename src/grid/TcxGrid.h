#pragma once

#include "grid/GridExport.h"
#include "grid/GridViewState.h"

#include <QWidget>

#include <functional>

class DataSet;
class DataSetModel;
class QScrollBar;
class RowWindow;
class QMenu;
class QLabel;
class QListView;
class QStackedWidget;
class QTabBar;
class QTableView;

// The grid of every list window: a table view over the dataset's model whose
// sort is done by the database, with the shared grid menu of layout commands.
class TcxGrid : public QWidget
{
    Q_OBJECT

public:
    TcxGrid(DataSet *dataSet, const QString &viewName, QWidget *parent = nullptr);

    DataSet *dataSet() const { return m_dataSet; }
    DataSetModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }
    GridViewState &state() { return m_state; }

    void rebuildState();            // the designed state from the dataset's fields
    void showCurrentRow();          // the dataset's current record selected and in view
    void selectRow(int row);        // a row of the list made the current record, selected and in view
    // The views are given only the rows in sight; the grid's own scroll bar moves them over the list.
    RowWindow *rowWindow() const { return m_window; }
    RowWindow *cardWindow() const { return m_cardWindow; }
    void selectCard(int row);       // a row of the list made the current record, its card chosen and in view
    QScrollBar *rowScrollBar() const { return m_rowScroll; }
    // The window's designed columns, in this order; the dataset's other fields start hidden.
    void designColumns(const QStringList &fields);
    void applyState();              // state -> view, and the sort to the database
    void captureState();            // view -> state (order, widths, visibility)
    void applyOptions();            // the view's options (lines, indicator, header, footer …) to the widgets
    void setOption(const QString &key, const QVariant &value);
    QWidget *navigator = nullptr;   // first, previous, next, last, refresh
    QLabel *filterBar = nullptr;    // the grid's own filter, as text
    QList<int> visibleColumns() const;

    // Grid mode: the list query is rebuilt with the sort (set by the window); otherwise the dataset sorts.
    std::function<void(const QString &sortClause)> sortInDatabase;
    std::function<void()> restoreDefault;
    std::function<void()> saveNamed;        // "Guardar la configuración actual de la tabla"
    std::function<void()> restoreNamed;     // "Restaurar una configuración de tabla grabada"
    QStringList designedColumns;
    QStringList sortableFields;     // looked-up names the window's statement can sort by (joined in)
    // Columns the chooser leaves out while they are hidden: the keys a list shows through a looked-up name
    // (the chooser offers the name, not the number behind it), or a name a list shows through its key.
    QStringList unofferedColumns;
    QString title;                  // the plural function name, for exports and reports

    QMenu *MenucxGrid;              // the grid menu
    void showMenu(const QPoint &globalPos, int column);
    bool exportTo(GridExport::Format format, const QString &path);
    // The report of the rows: more than 4000 ask first; the preview offers the PDF file.
    void report(bool preview = true);
    // Column filters: the distinct values of a column, and filtering on one of them.
    QVariantList distinctValues(const QString &field, int limit = 1000) const;
    // (caption, value) pairs of a column's filter list: a looked-up column gives its names with the keys behind them.
    QList<QPair<QString, QVariant>> distinctChoices(const QString &field, int limit = 1000) const;
    void filterColumn(const QString &field, const QVariant &value);
    void clearFilter();
    // Footer summaries (SUM, MIN, MAX, Count) asked of the database over the rows the grid shows.
    void setSummary(const QString &field, const QString &kind);
    QMap<QString, QVariant> summaries() const;
    void refreshFooter();
    QLabel *footer = nullptr;

    // The levels: table, bands (when the window gives bands), cards and a chart of the rows counted by one column.
    enum LevelKind { LevelTable = 0, LevelBands = 1, LevelCards = 2, LevelChart = 3 };
    int levelKind() const;
    QTabBar *levels = nullptr;
    QStackedWidget *viewStack = nullptr;
    QListView *cardView = nullptr;
    QWidget *chartView = nullptr;
    QString chartField;
    QList<QPair<QString, qint64>> chartData() const;   // (value, rows), at most 30 values
    QString defaultChartField() const;
    void showLevel(int tab);
    void showCurrentCard();               // the cards' current card is the list's record

    // The banded view: the same rows, the columns of each band under the band's caption.
    struct Band
    {
        QString caption;
        QStringList fields;
    };
    void setBands(const QList<Band> &bands);
    QList<Band> bands() const { return m_bands; }
    QWidget *bandedView = nullptr;
    QTableView *bandTable = nullptr;
    QWidget *bandHeader = nullptr;
    void syncBandedColumns();

    // Grouping by columns: the table becomes a tree of group values with their row
    // counts; a group's rows are read when it is opened.
    void groupBy(const QString &field);      // a stored column, or a looked-up name (grouped by its key)
    QString groupColumn(const QString &field) const;            // the stored column behind it, empty when none
    QString groupCaption(const QString &field, const QVariant &stored) const;   // a group's value as the grid shows it
    void ungroup(const QString &field = {});
    QStringList groupFields() const;
    class QTreeView *groupView = nullptr;
    class QStandardItemModel *groupModel = nullptr;
    QLabel *groupBox = nullptr;     // "Agrupado por: …"
    void rebuildGroups();
    QStringList storedGroupColumns() const;
    void expandGroup(const QModelIndex &index);
    GridExport::ReportTexts reportTexts;

signals:
    void rowDoubleClicked(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sortChanged();
    void fitRowWindow();            // the window as tall as the shown table, and the scroll bar over the list
    void showRowWindow();           // the scroll bar at the window, and the current record selected when in it
    void fitCardWindow();           // as many whole lines of cards as the view shows, as wide as it is
    void showCardWindow();          // the scroll bar at the cards' window, and the record's card chosen when in it
    bool cardsShown() const;
    void placeRowScroll(int maximum, int page, int value, bool visible);   // the bar over rows or lines
    void headerClicked(int column);
    void addLookMenus();
    QPair<QStringList, QStringList> summaryItems(const QString &alias) const;   // SQL items and their fields
    int m_dragColumn = -1;
    QList<Band> m_bands;

    DataSet *m_dataSet;
    DataSetModel *m_model;
    QTableView *m_view;
    RowWindow *m_window;
    RowWindow *m_cardWindow = nullptr;   // the cards in sight, in whole lines
    QScrollBar *m_rowScroll;
    bool m_wholeRows = false;       // rows as high as their text: the view is given them all
    bool m_fitting = false;         // the window changing height: the view's current row is not the user's
    GridViewState m_state;
    int m_menuColumn = -1;
};
