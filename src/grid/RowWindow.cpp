#include "grid/RowWindow.h"

#include <algorithm>

RowWindow::RowWindow(QAbstractItemModel *source, QObject *parent) : QAbstractTableModel(parent), m_source(source)
{
    const auto told = [this] {
        m_rowsTold = rowCount();
        m_columnsTold = columnTitles();
    };
    told();
    const auto renew = [this, told] {
        beginResetModel();
        m_first = placed(m_first);
        endResetModel();
        told();
        emit moved();
    };
    // The list has changed by the time its model tells of it, so the views are told once it is read
    // again, against what they were last told. A list read again with the same columns (filtered,
    // sorted, refreshed) is told to them as rows added or taken at the end and new values: a new list
    // would have the table's header lay out and measure every column again.
    connect(source, &QAbstractItemModel::modelReset, this, [this, renew] {
        if (columnTitles() != m_columnsTold) {
            renew();
            return;
        }
        m_first = placed(m_first);
        showOther(m_rowsTold);
    });
    // Anything else that changes the rows or columns of the list is taken as a new list.
    connect(source, &QAbstractItemModel::rowsInserted, this, renew);
    connect(source, &QAbstractItemModel::rowsRemoved, this, renew);
    connect(source, &QAbstractItemModel::rowsMoved, this, renew);
    connect(source, &QAbstractItemModel::columnsInserted, this, renew);
    connect(source, &QAbstractItemModel::columnsRemoved, this, renew);
    connect(source, &QAbstractItemModel::columnsMoved, this, renew);
    connect(source, &QAbstractItemModel::layoutChanged, this, renew);
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                const int top = std::max(topLeft.row() - m_first, 0);
                const int bottom = std::min(bottomRight.row() - m_first, rowCount() - 1);
                if (top <= bottom)
                    emit dataChanged(index(top, topLeft.column()), index(bottom, bottomRight.column()), roles);
            });
    connect(source, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation orientation, int first, int last) {
        if (orientation == Qt::Horizontal)
            emit headerDataChanged(orientation, first, last);
        else if (rowCount() > 0)
            emit headerDataChanged(orientation, 0, rowCount() - 1);
    });
}

QStringList RowWindow::columnTitles() const
{
    QStringList titles;
    const int columns = columnCount();
    for (int c = 0; c < columns; ++c)
        titles << m_source->headerData(c, Qt::Horizontal).toString();
    return titles;
}

int RowWindow::sourceRows() const
{
    return m_source ? m_source->rowCount() : 0;
}

int RowWindow::lastFirst() const
{
    if (m_height == Whole)
        return 0;
    // The last line may be short: the window ends with it, starting at a line's first row.
    const int lines = (sourceRows() + m_step - 1) / m_step;
    const int inSight = std::max(m_height / m_step, 1);
    return std::max(lines - inSight, 0) * m_step;
}

int RowWindow::placed(int row) const
{
    row = std::clamp(row, 0, lastFirst());
    return row - row % m_step;
}

void RowWindow::setStep(int rows)
{
    rows = std::max(rows, 1);
    if (rows == m_step)
        return;
    m_step = rows;
    setFirst(m_first);
}

int RowWindow::fromSource(int row) const
{
    return row >= m_first && row - m_first < rowCount() ? row - m_first : -1;
}

void RowWindow::resize(int oldRows)
{
    const int rows = rowCount();
    if (rows > oldRows) {
        beginInsertRows({}, oldRows, rows - 1);
        endInsertRows();
    } else if (rows < oldRows) {
        beginRemoveRows({}, rows, oldRows - 1);
        endRemoveRows();
    }
    m_rowsTold = rows;
}

void RowWindow::setHeight(int rows)
{
    rows = std::max(rows, 1);
    if (rows == m_height)
        return;
    // The rows kept in view are told to the view as rows added or taken at the end, not as a new list:
    // a new list would reset the view's columns.
    const int oldRows = rowCount();
    m_height = rows;
    resize(oldRows);
    setFirst(m_first);
    emit moved();
}

void RowWindow::setFirst(int row)
{
    row = placed(row);
    if (row == m_first)
        return;
    const int oldRows = rowCount();
    m_first = row;
    showOther(oldRows);
}

// Other rows in the window, with the same columns: told as rows added or taken at its end and as
// new values of every row and row header.
void RowWindow::showOther(int oldRows)
{
    resize(oldRows);
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    if (rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    emit moved();
}

void RowWindow::bringIntoView(int sourceRow)
{
    if (m_height == Whole || sourceRow < 0)
        return;
    if (sourceRow < m_first)
        setFirst(sourceRow);
    else if (sourceRow >= m_first + m_height)
        setFirst((sourceRow - m_height + m_step) / m_step * m_step);   // the first line start that shows it
}

int RowWindow::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return std::clamp(sourceRows() - m_first, 0, m_height);
}

int RowWindow::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_source ? 0 : m_source->columnCount();
}

QVariant RowWindow::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_source)
        return {};
    return m_source->data(m_source->index(m_first + index.row(), index.column()), role);
}

QVariant RowWindow::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_source)
        return {};
    return m_source->headerData(orientation == Qt::Vertical ? m_first + section : section, orientation, role);
}

Qt::ItemFlags RowWindow::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !m_source)
        return Qt::NoItemFlags;
    return m_source->flags(m_source->index(m_first + index.row(), index.column()));
}
