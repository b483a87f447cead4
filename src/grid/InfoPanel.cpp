/*
 * Builds the tabbed panel that sits second in the window's splitter, and fills the record trees
 * its pages can hold. Pages are added one after another, each with a tab and a checkable menu
 * action, and the tab added last stands for "no panel". Choices from the menu and the shortcut go
 * through selectPage(), which shows or hides the panel, and every page change ends in
 * afterPageChange(), which ticks the menu and emits pageChanged(). Heights take one of two paths:
 * set at once when the splitter is laid out, or kept in m_pendingHeight until its resize event.
 * The static functions work on any tree laid out by recordTree() and filled by fillRecord(), and
 * keep no state in the panel.
 */
#include "grid/InfoPanel.h"

#include "datastore/DataSet.h"
#include "grid/TcxGrid.h"
#include "grid/tFormMdi.h"
#include "ui/Idioma.h"
#include "ui/Icons.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QDateTime>
#include <QLocale>
#include <QHeaderView>
#include <QMenu>
#include <QEvent>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

InfoPanel::InfoPanel(tFormMdi *window) : QWidget(window), m_window(window)
{
    setObjectName(QStringLiteral("PanelInfo"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    pcInfo = new QTabWidget(this);
    pcInfo->setObjectName(QStringLiteral("pcInfo"));
    pcInfo->setTabPosition(QTabWidget::South);
    box->addWidget(pcInfo);
    MenuInfo = new QMenu(this);
    MenuInfo->setObjectName(QStringLiteral("MenuInfo"));
    pcInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pcInfo, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { MenuInfo->popup(pcInfo->mapToGlobal(p)); });
    AccVentanaInfo = new QAction(QStringLiteral("Ventana de In&formación"), window);
    AccVentanaInfo->setObjectName(QStringLiteral("AccVentanaInfo"));
    AccVentanaInfo->setToolTip(QStringLiteral("Seleccionar la siguiente ventana de información"));
    AccVentanaInfo->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    window->addAction(AccVentanaInfo);
    connect(AccVentanaInfo, &QAction::triggered, this, [this] { selectPage(-1); });
    // A page chosen on the tabs goes the same way as from the menu: "none" folds the panel at once.
    connect(pcInfo, &QTabWidget::currentChanged, this, [this](int index) {
        // An unhidden panel folds when its last tab is clicked. selectPage() blocks the signals of
        // pcInfo while it sets the index, so this handler does not run again from within it.
        if (index == pcInfo->count() - 1 && !isHidden())
            selectPage(index);
        else
            afterPageChange();
    });
    window->setInfoPanel(this);
    window->Splitter->setSizes({300, 160});
    // A remembered height is applied once the splitter has its real height: before that the
    // splitter would share it out in proportion and hand the grid's room to the panel.
    window->Splitter->installEventFilter(this);
}

bool InfoPanel::eventFilter(QObject *watched, QEvent *event)
{
    // With a splitter 604 high, a handle of 4 and 160 pending, total is 600 and the sizes become
    // 440 and 160. The pending height is then cleared, so that later resizes leave the user's own
    // division alone. While the splitter is too low, the height goes on waiting.
    if (watched == m_window->Splitter && event->type() == QEvent::Resize && m_pendingHeight > 0 && !isHidden()) {
        const int total = m_window->Splitter->height() - m_window->Splitter->handleWidth();
        if (total > m_pendingHeight + 50) {
            m_window->Splitter->setSizes({total - m_pendingHeight, m_pendingHeight});
            m_pendingHeight = 0;
        }
    }
    // The event is only watched, not consumed: the splitter must still lay itself out.
    return QWidget::eventFilter(watched, event);
}

void InfoPanel::applyHeight(int height)
{
    QSplitter *splitter = m_window->Splitter;
    const int total = splitter->height() - splitter->handleWidth();
    // At least 50 pixels must remain for the grid above; otherwise the height waits for
    // eventFilter().
    if (splitter->isVisible() && total > height + 50) {
        splitter->setSizes({total - height, height});
        m_pendingHeight = 0;
    } else {
        m_pendingHeight = height;
    }
}

// The tab index is captured by the menu action, so pages must not be removed or reordered
// afterwards, and the folding page has to be added last.
QWidget *InfoPanel::addPage(const QString &name, const QString &caption)
{
    auto *page = new QWidget(pcInfo);
    page->setObjectName(name);
    // The tab takes the caption without its "&", while the menu action keeps it as its shortcut
    // key.
    const int index = pcInfo->addTab(page, QString(caption).remove(QLatin1Char('&')));
    QAction *a = MenuInfo->addAction(caption);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, index] { selectPage(index); });
    return page;
}

void InfoPanel::addMenuSeparator()
{
    MenuInfo->addSeparator();
}

QWidget *InfoPanel::page(const QString &name) const
{
    for (int i = 0; i < pcInfo->count(); ++i)
        if (pcInfo->widget(i)->objectName() == name)
            return pcInfo->widget(i);
    return nullptr;
}

QWidget *InfoPanel::currentPage() const
{
    return pcInfo->currentWidget();
}

int InfoPanel::panelHeight() const
{
    if (isHidden())
        return 0;
    // A pending height wins over the splitter's sizes, which are provisional until it has been
    // applied. Index 1 is the panel's place in the splitter.
    return m_pendingHeight > 0 ? m_pendingHeight : m_window->Splitter->sizes().value(1);
}

void InfoPanel::selectPage(int index)
{
    const int last = pcInfo->count() - 1;
    // With four tabs, a call with -1 goes from 2 to 3, which folds the panel, and from 3 to 0,
    // which opens it again.
    if (index < 0)
        index = pcInfo->currentIndex() >= last ? 0 : pcInfo->currentIndex() + 1;
    index = std::min(index, last);
    {
        // Without the blocker the currentChanged handler would also run, and pageChanged() would
        // be emitted twice for one choice.
        const QSignalBlocker block(pcInfo);
        pcInfo->setCurrentIndex(index);
    }
    QSplitter *splitter = m_window->Splitter;
    if (index == last) {
        // The height has to be read before hide(), as a hidden widget has no size in the splitter.
        // A height still pending is not overwritten by a provisional one.
        if (!isHidden() && splitter->sizes().value(1) > 0 && m_pendingHeight == 0)
            m_rememberedHeight = splitter->sizes().value(1);
        hide();     // the splitter's handle goes with it
    } else if (isHidden()) {
        // Shown before the height is applied, because the splitter gives no room to a hidden
        // widget. Without a remembered height it opens at 160, as in the constructor.
        show();
        applyHeight(m_rememberedHeight > 0 ? m_rememberedHeight : 160);
    }
    afterPageChange();
    // Focus goes back to the grid after each choice, also when the call comes from restore() or
    // followContent().
    m_window->cxGrid->setFocus();
}

void InfoPanel::restore(int page, int height)
{
    // Set before selectPage(), which opens a hidden panel at the remembered height. A height of 0
    // leaves the splitter alone here and leads to the default there.
    m_rememberedHeight = height;
    if (height > 0)
        applyHeight(height);
    selectPage(page);
}

void InfoPanel::showFirstPage()
{
    QSplitter *splitter = m_window->Splitter;
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    // Of 600 pixels the panel asks for 200 and leaves 400; below 360 the minimum of 120 takes
    // over, and the grid's share is not set under 50.
    const int height = std::max(120, total / 3);
    splitter->setSizes({std::max(total - height, 50), height});
    selectPage(0);
}

void InfoPanel::afterPageChange()
{
    // Separators are not counted, so the nth action matches the nth tab. This holds as long as the
    // menu contains only separators and the actions made by addPage().
    int i = 0;
    for (QAction *a : MenuInfo->actions())
        if (!a->isSeparator())
            a->setChecked(i++ == pcInfo->currentIndex());
    emit pageChanged();
}

void InfoPanel::setMark(QWidget *page, bool on)
{
    // A widget that is not one of the tabs gets neither icon nor property.
    const int i = pcInfo->indexOf(page);
    if (i < 0)
        return;
    pcInfo->setTabIcon(i, on ? Icons::standard(QStyle::SP_FileIcon) : Icons::blank());
    // This property is what isMarked() reads; the icon only shows it.
    page->setProperty("marked", on);
}

bool InfoPanel::isMarked(QWidget *page) const
{
    return page && page->property("marked").toBool();
}

bool InfoPanel::followContent(const QStringList &order)
{
    QWidget *current = currentPage();
    // A current page outside the list, or one that already has content, stays where it is. The
    // order of the names decides which marked page is taken.
    if (!current || !order.contains(current->objectName()) || isMarked(current))
        return false;
    for (const QString &name : order)
        if (QWidget *p = page(name); p && isMarked(p)) {
            selectPage(pcInfo->indexOf(p));
            return true;
        }
    return false;
}

QString InfoPanel::recordReportHtml(const QTreeWidget *tree, const QString &title)
{
    // Titles, captions and values are escaped, so that a "<" in a record prints as text instead of
    // being read as markup.
    QString html = QStringLiteral("<h3>%1</h3><table cellspacing=2>").arg(title.toHtmlEscaped());
    for (int c = 0; c < tree->topLevelItemCount(); ++c) {
        const QTreeWidgetItem *category = tree->topLevelItem(c);
        html += QStringLiteral("<tr><td colspan=2><b>%1</b></td></tr>").arg(category->text(0).toHtmlEscaped());
        for (int r = 0; r < category->childCount(); ++r)
            html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                        .arg(category->child(r)->text(0).toHtmlEscaped(), category->child(r)->text(1).toHtmlEscaped());
    }
    return html + QStringLiteral("</table>");
}

QMenu *InfoPanel::recordMenu(QTreeWidget *tree, const QString &title, const QStringList &noCopy)
{
    auto *menu = new QMenu(tree);
    menu->setObjectName(QStringLiteral("MenucxVerticalGrid"));
    QAction *report = menu->addAction(QStringLiteral("Report of current record"));
    report->setObjectName(QStringLiteral("OpcInforme"));
    report->setToolTip(QStringLiteral("Show a report with the information of current record"));
    QAction *expand = menu->addAction(QStringLiteral("Expand all groups"), tree, &QTreeWidget::expandAll);
    expand->setObjectName(QStringLiteral("OpcExpandir"));
    QAction *collapse = menu->addAction(QStringLiteral("Collapse all groups"), tree, &QTreeWidget::collapseAll);
    collapse->setObjectName(QStringLiteral("OpcContraer"));
    QAction *copy = menu->addAction(QStringLiteral("Copy "));
    copy->setObjectName(QStringLiteral("OpcCopiar"));
    QObject::connect(report, &QAction::triggered, tree, [tree, title] {
        QPrinter printer;
        QPrintPreviewDialog preview(&printer, tree->window());
        // The document is built from the tree each time the preview asks for painting, for
        // instance after a change of paper size.
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, tree, [tree, title](QPrinter *p) {
            QTextDocument doc;
            doc.setHtml(recordReportHtml(tree, title));
            doc.print(p);
        });
        preview.exec();
    });
    QObject::connect(copy, &QAction::triggered, tree, [tree] {
        if (QTreeWidgetItem *item = tree->currentItem())
            QGuiApplication::clipboard()->setText(item->text(1));
    });
    // The items follow the row under the mouse and the record shown.
    QObject::connect(menu, &QMenu::aboutToShow, tree, [tree, report, copy, noCopy] {
        QTreeWidgetItem *item = tree->currentItem();
        // Categories are the top-level items, so only an item with a parent has a value to copy.
        const bool row = item && item->parent();
        copy->setText(QStringLiteral("Copy ") + (row ? item->text(0) : QString()));
        // noCopy is compared with the field name that fillRecord() stores in the row, not with the
        // label on screen.
        copy->setEnabled(row && !item->text(1).isEmpty() && !noCopy.contains(item->data(0, Qt::UserRole).toString()));
        report->setEnabled(tree->topLevelItemCount() > 0);
    });
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tree, &QWidget::customContextMenuRequested, menu, [tree, menu](const QPoint &p) {
        // The row under the mouse becomes current before the menu opens, since aboutToShow and the
        // copy action both work on the current item. A click on empty space keeps the previous
        // one.
        if (QTreeWidgetItem *item = tree->itemAt(p))
            tree->setCurrentItem(item);
        menu->popup(tree->viewport()->mapToGlobal(p));
    });
    return menu;
}

QTreeWidget *InfoPanel::recordTree(QWidget *page, int valueWidth, const QColor &background)
{
    auto *tree = new QTreeWidget(page);
    tree->setObjectName(QStringLiteral("cxVerticalGrid"));
    tree->setColumnCount(3);
    tree->setHeaderHidden(true);
    tree->setColumnWidth(0, 150);
    tree->setColumnWidth(1, valueWidth);
    tree->setColumnWidth(2, 28);
    // Otherwise the narrow button column, being the last, would stretch over the remaining width.
    tree->header()->setStretchLastSection(false);
    QPalette p = tree->palette();
    p.setColor(QPalette::Base, background);
    tree->setPalette(p);
    (new QVBoxLayout(page))->addWidget(tree);
    return tree;
}

namespace {

QString recordText(const Field &f, const QVariant &v)
{
    // A null Boolean shows as blank, which keeps it apart from "No".
    if (f.type == FieldType::Boolean)
        return v.isNull() ? QString() : Idioma::translated(v.toBool() ? QStringLiteral("Yes") : QStringLiteral("No"));
    if (f.type == FieldType::Date)
        return QLocale().toString(v.toDate(), QLocale::ShortFormat);
    if (f.type == FieldType::DateTime)
        return QLocale().toString(v.toDateTime(), QLocale::ShortFormat);
    if (f.type == FieldType::Blob)
        return QString();
    if (f.fixedName)
        return f.displayValue(v).toString();
    // Windows line ends become spaces to keep a multi-line value on one line.
    return v.toString().replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

const char *const LayoutProperty = "vekRecordLayout";

} // namespace

// Moving from record to record keeps the tree's rows (and what the user folded) and changes the
// values only; the rows are made again when the categories or the fields differ.
void InfoPanel::fillRecord(QTreeWidget *tree, const DataSet *ds, const QList<Category> &categories,
                           const std::function<QWidget *(const QString &, const QString &)> &rowButton)
{
    if (!ds || !ds->isOpen() || ds->recNo() < 0) {
        tree->clear();
        return;
    }
    // The layout is a fingerprint of the rows: a category gives "\nGeneral", a field
    // "sNombre\tName". Captions are translated and labels included, so a change in either makes
    // the rows again. Fields the dataset lacks are skipped, just as when the rows are built.
    QStringList layout;
    for (const Category &c : categories) {
        layout << QLatin1Char('\n') + Idioma::translated(c.caption);
        for (const QString &field : c.fields)
            if (const Field *f = ds->field(field))
                layout << field + QLatin1Char('\t') + f->label();
    }
    const auto setButton = [&](QTreeWidgetItem *row, const QString &field, const QString &text) {
        if (rowButton)
            if (QWidget *button = rowButton(field, text))
                tree->setItemWidget(row, 2, button);
    };
    // A tree emptied elsewhere has lost its rows, whatever it was last filled with.
    if (tree->topLevelItemCount() > 0 && tree->property(LayoutProperty).toStringList() == layout) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *category = tree->topLevelItem(i);
            for (int j = 0; j < category->childCount(); ++j) {
                QTreeWidgetItem *row = category->child(j);
                const QString field = row->data(0, Qt::UserRole).toString();
                // The field pointer needs no check here: an equal layout means this dataset has
                // the field of every row.
                const QString text = recordText(*ds->field(field), ds->value(field));
                if (row->text(1) == text)
                    continue;
                row->setText(1, text);
                // A row's button may act on its value: it is made again with the value.
                tree->removeItemWidget(row, 2);
                // rowButton may return null for the new text, which is why the old button is
                // removed first.
                setButton(row, field, text);
            }
        }
        return;
    }
    tree->clear();
    for (const Category &c : categories) {
        auto *category = new QTreeWidgetItem(tree, {Idioma::translated(c.caption)});
        QFont bold = category->font(0);
        bold.setBold(true);
        category->setFont(0, bold);
        for (const QString &field : c.fields) {
            const Field *f = ds->field(field);
            if (!f)
                continue;
            const QString text = recordText(*f, ds->value(field));
            auto *row = new QTreeWidgetItem(category, {f->label(), text});
            // The name is kept for later refreshes, which look the field up by it.
            row->setData(0, Qt::UserRole, field);
            setButton(row, field, text);
        }
    }
    tree->setProperty(LayoutProperty, layout);
    tree->expandAll();
}
