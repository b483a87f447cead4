#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include <limits>

// The rows a table view is given: a window of the list's rows as tall as the view, moved over the
// list by the grid's own scroll bar. A Qt view keeps a record for every row of its model, so a list
// of a million rows gives the view only the few dozen in sight and its memory stays the same.
// Whole: the window covers every row (rows as high as their text, where the view must measure them all).
class RowWindow : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int Whole = std::numeric_limits<int>::max();

    explicit RowWindow(QAbstractItemModel *source, QObject *parent = nullptr);

    int first() const { return m_first; }
    int height() const { return m_height; }
    int sourceRows() const;
    int lastFirst() const;                   // the first row of the window at the end of the list
    int toSource(int row) const { return row < 0 ? -1 : m_first + row; }
    int fromSource(int row) const;           // -1 when the row is outside the window
    void setHeight(int rows);                // rows the view shows whole; Whole for every row
    void setFirst(int row);                  // kept within the list
    void bringIntoView(int sourceRow);       // moved as little as it takes to show the row
    // Rows laid out in lines of `rows` (cards): the window starts at a line's first row, so a
    // row keeps its place in its line wherever the window is moved.
    void setStep(int rows);
    int step() const { return m_step; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void moved();                            // the window shows other rows of the same list

private:
    void resize(int oldRows);
    int placed(int row) const;               // within the list, at a line's first row
    void showOther(int oldRows);
    QStringList columnTitles() const;
    QPointer<QAbstractItemModel> m_source;
    int m_first = 0;
    int m_rowsTold = 0;                     // the rows and column titles the views were last told of
    QStringList m_columnsTold;
    int m_height = 1;           // until the view is laid out: a view given every row keeps room for them all
    int m_step = 1;
};
