#pragma once

#include "formats/XlsReader.h"

#include <QTabWidget>

// A workbook shown read-only: one tab per sheet, its cells in a table.
class SheetView : public QTabWidget
{
    Q_OBJECT
public:
    explicit SheetView(QWidget *parent = nullptr);
    void clearBook();
    // Shows the stored workbook; false (and an empty book) when its bytes cannot be read.
    bool showBook(const QByteArray &xls);
    QString cellText(int sheet, int row, int column) const;
};
