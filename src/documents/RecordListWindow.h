#pragma once

#include "datastore/TFormModuloDatos.h"
#include "grid/tFormMdi.h"

#include <QDate>
#include <QStyle>

class InfoPanel;
class SheetView;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;

// The main page lists of documents and of the register: the commands' toolbar, the bar of global
// filters (each box with its spin and suppress buttons), the information panel with the record,
// its summary, notes, text document, spreadsheet and image, and the settings the window keeps.
class RecordListWindow : public tFormMdi
{
    Q_OBJECT

public:
    // settingsPrefix names the window's remembered settings ("documentos", "registro").
    RecordListWindow(int functionCode, const QString &settingsPrefix, TFormModuloDatos *data, OptionsRecord &options,
                     QWidget *parent = nullptr);
    ~RecordListWindow() override;

    Query *listQuery() const;

    // Global filters.
    QWidget *PanelFiltros;
    void Actualizar_Filtro();
    void chooseFilter(QComboBox *box, int index);   // as a click on an item of the box
    bool suppressFilter(QComboBox *box);            // false when the user keeps it
    void suppressAll();                             // AccSupFiltrosCategorias
    QList<QComboBox *> filterBoxes() const { return m_boxes; }
    QToolButton *suppressButtonOf(QComboBox *box) const { return m_suppress.value(box); }
    QDate today;                                    // the day the date filters count from (tests set it)

    // Commands.
    QToolBar *tbLista;
    QAction *AccAbrirDoc, *AccInformes, *AccSupFiltrosCategorias, *AccVerBarraFiltros;
    QToolButton *BtnPrestamos;                      // the loan commands of the current record
    QMenu *OpcPrestamos;
    QMenu *MenuVentana;                             // the window's menu, joined to the main window's menu bar
    QString attachedPath() const;                   // folder joined with the file name of the current row

    // Information panel.
    InfoPanel *PanelInfo;
    QWidget *tsTodos, *tsInfo, *tsNotas, *tsDocRtf, *tsHojaCalc, *tsImagen, *tsNinguna;
    QTreeWidget *cxVerticalGrid;
    QLabel *InfoResumen, *InfoImagen, *ImagenGrande;
    SheetView *HojaCalc;
    QTimer *TimerHojaCalc;              // the sheet is read once the list stops on a row
    void loadSheet();
    QPlainTextEdit *InfoNotas;
    QTextEdit *InfoDocRtf;
    void afterScroll();                             // the panel and the open command for the current row

    // The sort of the grid, joined into the statement.
    QString sortText;

protected:
    // What each list tells the framework.
    virtual QString filterText() const = 0;                 // the conditions of the global filters
    virtual int activeFilters() const = 0;
    virtual QString firstLine(const QString &sort) const = 0;   // the select line with the joins the sort needs
    virtual QList<QPair<QString, QStringList>> recordCategories() const = 0;   // the full-record page
    virtual QString summaryHtml() const = 0;                // the rows of the summary page
    // The filters the window keeps, in the order they are restored: a lookup box keeps its entry's key, a
    // list of items the item's index.
    struct RememberedFilter
    {
        QComboBox *box;
        const char *setting;
        bool lookup;
    };
    void rememberFilters(const QList<RememberedFilter> &filters) { m_remembered = filters; }
    virtual void afterScrollExtra() {}
    virtual void filtersChanged() {}                        // after every change of the global filters
    virtual QString cardSort() const { return {}; }         // the order of the card view
    // Summary rows of the current record: caption (the field's label unless given) and value of each field, the
    // value in its colour when one is given.
    QString summaryRows(const QStringList &fields, const std::function<QColor(const QString &field)> &colourOf = {},
                        const QHash<QString, QString> &captions = {}) const;

    // Building.
    QAction *makeAction(const char *name, const QString &caption, const char *shortcut, QStyle::StandardPixmap icon);
    // The record commands on the toolbar, before the reports, search, locate and filter-bar commands. Enter
    // and Delete (edit, remove) act from the grid only; the shared edit command and a double click edit.
    void placeRecordCommands(const QList<QAction *> &commands, QAction *edit, QAction *remove);
    // The window's commands follow the shared ones of the same meaning, which the framework enables by
    // count and rights; view follows the count alone.
    void followShared(const QList<std::pair<QAction *, const char *>> &followers, QAction *view);
    // Runs the window's editor: refused without records except to add; afterwards the list shows its
    // record and the keys go back to the rows, also when the editor was left with Escape.
    void runRecordEditor(bool adding, const std::function<void()> &run);
    QComboBox *filterBox(QWidget *bar, const QString &name, const QString &caption, QToolButton *&suppress, const QString &suppressName);
    QWidget *filterRow();                            // a new row of the filter bar
    void fillLookupBox(QComboBox *box, DataSet *list);
    // The menu, the filter bar as it was left; called once the derived window has built its commands and filters.
    void finishBuilding(const QList<QAction *> &menuActions);
    QString settingsKey(const char *name) const { return m_prefix + QString::fromLatin1(name); }
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool m_rebuilding = false;

private:
    void showFilterBar(bool on);
    void refreshPanel();
    void rememberSettings();
    QString m_prefix;
    bool m_firstShow = true;
    QList<QComboBox *> m_boxes;
    QList<RememberedFilter> m_remembered;
    QHash<QComboBox *, QToolButton *> m_suppress;
    TFormModuloDatos::GridViewFn m_previousGridView;
    QVariant m_sheetRow;
};
