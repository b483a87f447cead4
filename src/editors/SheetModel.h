#pragma once

#include "formats/XlsReader.h"

#include <QAbstractTableModel>

#include <memory>

// One sheet of a workbook as a table model. It reads the workbook's sparse
// cells on demand, so a sheet whose only cell sits at IV65536 costs no more
// than one with its only cell at A1. The information panel and the editor
// share it; the editor also writes through it.
class SheetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    SheetModel(std::shared_ptr<Xls::Workbook> book, int sheet, QObject *parent = nullptr);

    // The line styles of a cell's left, top, right and bottom edges, as a list of four numbers.
    static constexpr int BordersRole = Qt::UserRole + 1;

    // Rows and columns shown beyond the used area (the editor offers room to type).
    void setMargin(int rows, int columns);
    int sheetIndex() const { return m_sheet; }
    Xls::Workbook &book() { return *m_book; }
    const Xls::Sheet &sheet() const { return m_book->sheets.at(m_sheet); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    void setReadOnly(bool on) { m_readOnly = on; }
    // Off: typed cells are stored but formulas keep their results until the next recalculation.
    void setAutomaticCalculation(bool on) { m_automatic = on; }
    // Tells the views that cells, sizes or the used area changed.
    void refresh();

    // The text a cell shows: numbers in the sheet's way, dates by their format, truth values and errors in capitals.
    static QString displayText(const Xls::Workbook &book, const Xls::Sheet &sheet, int row, int column);
    // The text a user edits: a formula with its "=", else the value.
    static QString editText(const Xls::Workbook &book, const Xls::Sheet &sheet, int row, int column);

signals:
    // A cell was written through setData.
    void edited();
    // A typed text that is not a formula this program understands; the cell is left as it was.
    void formulaRefused(const QString &text, const QString &why);

private:
    std::shared_ptr<Xls::Workbook> m_book;
    int m_sheet;
    int m_marginRows = 0, m_marginColumns = 0;
    int m_rows = 0, m_columns = 0;
    bool m_readOnly = true;
    bool m_automatic = true;
};
