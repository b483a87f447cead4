#include "editors/SheetView.h"

#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>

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
}

bool SheetView::showBook(const QByteArray &xls)
{
    clearBook();
    Xls::Workbook book;
    if (!Xls::read(xls, book))
        return false;
    const QLocale locale;
    for (const Xls::Sheet &sheet : std::as_const(book.sheets)) {
        auto *table = new QTableWidget(std::max(sheet.rowCount, 1), std::max(sheet.columnCount, 1), this);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        QStringList columns;
        for (int c = 0; c < table->columnCount(); ++c) {
            // Spreadsheet column names: A … Z, AA …
            QString name;
            for (int n = c + 1; n > 0; n = (n - 1) / 26)
                name.prepend(QChar('A' + (n - 1) % 26));
            columns << name;
        }
        table->setHorizontalHeaderLabels(columns);
        for (auto it = sheet.cells.cbegin(); it != sheet.cells.cend(); ++it) {
            const QVariant &v = it.value();
            QString text;
            if (v.typeId() == QMetaType::Double)
                text = locale.toString(v.toDouble(), 'g', 15);
            else if (v.typeId() == QMetaType::Bool)
                text = v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            else
                text = v.toString();
            auto *item = new QTableWidgetItem(text);
            if (v.typeId() == QMetaType::Double)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(it.key().first, it.key().second, item);
        }
        addTab(table, sheet.name);
    }
    return true;
}

QString SheetView::cellText(int sheet, int row, int column) const
{
    auto *table = qobject_cast<QTableWidget *>(widget(sheet));
    QTableWidgetItem *item = table ? table->item(row, column) : nullptr;
    return item ? item->text() : QString();
}
