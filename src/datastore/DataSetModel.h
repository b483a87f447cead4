#pragma once

#include <QAbstractTableModel>

#include <functional>
#include <QHash>
#include <QPointer>
#include <QSet>

class DataSet;

// A Qt item model over a dataset for the grids: one column per visible field,
// rows read from the dataset's pages only when a view asks for them.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit DataSetModel(DataSet *dataSet, QObject *parent = nullptr);

    DataSet *dataSet() const { return m_dataSet; }
    int fieldIndexOfColumn(int column) const { return m_columns.value(column, -1); }
    int columnOfField(const QString &field) const;
    // Per-column look the grid asks for: alignment, and bold for the important column.
    void setColumnAlignment(int column, Qt::Alignment alignment);
    void setImportant(int column, bool on);
    // The window's own look of a cell (Qt::ForegroundRole, Qt::FontRole, Qt::DecorationRole) and the text of a coded
    // column (Qt::DisplayRole); an invalid value leaves the default.
    std::function<QVariant(int row, const QString &field, int role)> cellStyle;
    bool cellHints = true;        // a cell's whole text as its tooltip

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void rebuild();
    QPointer<DataSet> m_dataSet;
    QVector<int> m_columns;   // column -> field index
    QHash<int, Qt::Alignment> m_alignment;
    QSet<int> m_important;
};
