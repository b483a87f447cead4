#pragma once

#include <QWidget>

#include <functional>

class DataSet;
class QAction;
class QMenu;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class tFormMdi;

// The information panel under a list's grid: pages about the current record,
// chosen from its menu or in turn; the last page ("none") folds the panel away.
class InfoPanel : public QWidget
{
    Q_OBJECT

public:
    explicit InfoPanel(tFormMdi *window);

    QTabWidget *pcInfo;
    QMenu *MenuInfo;
    QAction *AccVentanaInfo;

    QWidget *addPage(const QString &name, const QString &caption);
    void addMenuSeparator();
    QWidget *page(const QString &name) const;
    QWidget *currentPage() const;

    void selectPage(int index);      // -1 = the next page, wrapping; past the last = the last
    int panelHeight() const;         // 0 while folded; the height to come while not yet laid out
    int rememberedHeight() const { return m_rememberedHeight; }
    void restore(int page, int height);
    void showFirstPage();            // the first page at a third of the list's height

    // Content marks of the pages, and the move to the first page with content.
    void setMark(QWidget *page, bool on);
    bool isMarked(QWidget *page) const;
    // With the option on: an unmarked active page among these moves to the first marked one of them.
    bool followContent(const QStringList &order);

    // A record as a tree of categories and rows; rowButton may give a row a button.
    struct Category
    {
        QString caption;
        QStringList fields;
    };
    // The tree of a full-record page: caption and value columns, a narrow column for row buttons.
    static QTreeWidget *recordTree(QWidget *page, int valueWidth, const QColor &background);
    static void fillRecord(QTreeWidget *tree, const DataSet *ds, const QList<Category> &categories,
                           const std::function<QWidget *(const QString &field, const QString &text)> &rowButton = {});

    // The pop-up menu of a record tree: a report of the record, expand and collapse, copy the focused value
    // (refused for the fields named in noCopy).
    static QMenu *recordMenu(QTreeWidget *tree, const QString &title, const QStringList &noCopy = {});
    static QString recordReportHtml(const QTreeWidget *tree, const QString &title);

signals:
    void pageChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void afterPageChange();
    void applyHeight(int height);
    tFormMdi *m_window;
    int m_rememberedHeight = 0;
    int m_pendingHeight = 0;    // a height to apply once the splitter is laid out
};
