/*
 * Presents a dataset to Qt's item views as a table. m_columns maps a model column to a field's
 * index and is worked out at construction and at each dataset reset; row numbers are the dataset's
 * own. A call to data goes through that map, then the window's cellStyle hook, then the model's
 * own defaults, and reads the stored value last. The dataset is held weakly: once it is destroyed,
 * cells and headers come back empty and the row count is zero.
 */
#include "datastore/DataSetModel.h"

#include "datastore/DataSet.h"
#include "base/Messages.h"

#include <QDate>
#include <QFont>
#include <QDateTime>
#include <QLocale>

DataSetModel::DataSetModel(DataSet *dataSet, QObject *parent) : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    // The map is rebuilt between the two reset calls, so views have let go of their old indexes
    // before columns change place and ask for the new counts afterwards.
    connect(dataSet, &DataSet::dataReset, this, [this] {
        beginResetModel();
        rebuild();
        endResetModel();
    });
    // The signal names a row and no field, so the row is announced from its first column to its
    // last.
    connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    // The dataset may be open already, in which case no reset is due to fill the map.
    rebuild();
}

// Hidden fields and blobs get no column, so column and field numbers drift apart: with fields 0
// and 2 shown and 1 hidden, the map is 0, 2 and column 1 stands for field 2.
void DataSetModel::rebuild()
{
    m_columns.clear();
    if (!m_dataSet)
        return;
    const auto &fields = m_dataSet->fields();
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).visible && fields.at(i).type != FieldType::Blob)
            m_columns << i;
}

// Gives -1 also for a field that exists but is hidden or a blob, as only mapped columns are
// searched.
int DataSetModel::columnOfField(const QString &field) const
{
    if (!m_dataSet)
        return -1;
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_dataSet->fields().at(m_columns.at(c)).name.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void DataSetModel::setColumnAlignment(int column, Qt::Alignment alignment)
{
    // Kept by column number, not by field, and left alone by rebuild.
    m_alignment.insert(column, alignment);
    // With no rows there is no last cell to build an index from.
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::TextAlignmentRole});
}

void DataSetModel::setImportant(int column, bool on)
{
    if (on)
        m_important.insert(column);
    else
        m_important.remove(column);
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return (parent.isValid() || !m_dataSet || m_dataSet->controlsDisabled()) ? 0 : m_dataSet->recordCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataSet)
        return {};
    const int fieldIndex = m_columns.value(index.column(), -1);
    if (fieldIndex < 0)
        return {};
    const Field &f = m_dataSet->fields().at(fieldIndex);
    // Asked before the defaults, so a valid answer replaces the bold font, the document mark and
    // the formatted value alike.
    if (cellStyle && (role == Qt::ForegroundRole || role == Qt::FontRole || role == Qt::DecorationRole || role == Qt::DisplayRole)) {
        // The window's marks (loans due, expired documents) and the pictures and names of coded
        // columns; a mark that cannot be worked out is left off.
        try {
            const QVariant styled = cellStyle(index.row(), f.name, role);
            if (styled.isValid())
                return styled;
        } catch (const std::exception &) {
        }
    }
    if (role == Qt::FontRole && m_important.contains(index.column())) {
        QFont f;
        f.setBold(true);
        return f;
    }
    if (role == Qt::TextAlignmentRole) {
        if (m_alignment.contains(index.column()))
            return QVariant::fromValue(Qt::AlignVCenter | m_alignment.value(index.column()));
        const bool numeric = f.type == FieldType::Integer || f.type == FieldType::AutoInc || f.type == FieldType::Currency
                             || f.type == FieldType::Float;
        return QVariant::fromValue(Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role == Qt::ToolTipRole) {
        if (!cellHints || f.type == FieldType::Boolean)
            return {};
        // Goes through the display role, so a text given by cellStyle is the one measured and
        // shown. Twelve characters give no tooltip, thirteen do.
        const QVariant text = data(index, Qt::DisplayRole);
        return text.toString().size() > 12 ? text : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole)
        return {};
    if (role == Qt::DisplayRole)
        if (const std::optional<bool> has = m_dataSet->hasAskedValue(index.row(), fieldIndex))
            // A cell tells that the row has a document, not its text: a document is read by its
            // row's key when asked, and a painted column would read one per row in sight.
            return *has ? QVariant(Messages::translated(QStringLiteral("Text document"))) : QVariant();
    const QVariant v = m_dataSet->valueAt(index.row(), fieldIndex);
    if (f.type == FieldType::Boolean) {
        if (role == Qt::CheckStateRole)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        // A boolean shows as a check box alone, without a word beside it.
        return {};
    }
    if (role == Qt::CheckStateRole)
        return {};
    // Editors get the raw value, and a null skips the formatting.
    if (role == Qt::EditRole || v.isNull())
        return v;
    return f.displayValue(v);
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_dataSet)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    const int fieldIndex = m_columns.value(section, -1);
    return fieldIndex < 0 ? QVariant() : QVariant(m_dataSet->fields().at(fieldIndex).label());
}
