#pragma once

#include "datastore/TableUtils.h"
#include "grid/TextSearch.h"

#include <functional>

#include <QDialog>
#include <QPointer>

class QLabel;
class QSplitter;
class QToolBar;
class TcxGrid;
class TFormBuscarTexto;
class TFormModuloDatos;
class OptionsRecord;

// The base of every list window: bound to one table by its function code,
// with the grid, the title panel and the record counter; its place on the
// screen and its grid layout are remembered.
class tFormMdi : public QDialog
{
    Q_OBJECT

public:
    tFormMdi(int functionCode, bool modal, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
    ~tFormMdi() override;

    int functionCode() const { return m_code; }
    DataSet *dataSet() const { return m_dataSet; }
    TcxGrid *cxGrid = nullptr;
    QLabel *cxLblTitulo = nullptr;
    QLabel *PanelNumReg = nullptr;
    QSplitter *Splitter = nullptr;
    QToolBar *tbPpal = nullptr;       // the record commands of a window of its own
    // An information panel under the grid, behind a splitter.
    void setInfoPanel(QWidget *panel);

    void MostrarNumRegistros();   // slot 3 of the framework: the record counter
    static QString textoNumRegistros(int count);   // "2,004 records", "1 record"
    void ActualizarAcciones(int records);
    int recordCount() const;
    int rights() const;
    // False where records are made elsewhere (a loan from its lent record): add and copy stay off.
    virtual bool createsRecords() const { return true; }

    // The shared commands, as the list window answers them.
    std::function<void(int action)> openEditor;    // the window's editor: 0 add, 1 edit, 2 copy, 3 delete
    void accionRegistro(int action);               // 0 add, 1 edit, 2 copy, 3 delete, 4 report
    void buscar(bool repeat);
    static std::function<bool(TFormBuscarTexto &)> searchDialogRunner;   // tests answer the search dialog here
    bool runSearch(const SearchRequest &request);  // the search itself; false with the not-found message
    const SearchRequest &lastSearch() const { return m_search; }
    void borrarDisponibles();
    void localizar();                              // WM_LOCALIZAR
    void applySort();                              // the grid's sort, by the window's statement when it has one
    void restoreToolbars();                        // the commands the user hid on each toolbar
    static QStringList hiddenCommands(QToolBar *bar);
    static void showCommand(QToolBar *bar, QAction *command, bool shown);
    static QList<QAction *> designedCommands(QToolBar *bar);   // as the window built the toolbar
    void saveLayout();                             // the grid's layout and the window's place, for the next show
    void embed();                                  // a page of the main window instead of a window of its own

    // The window-position file beside the program: one section per window.
    static QString positionsFile();

    TFormModuloDatos *dataModule() const { return m_data; }
    OptionsRecord &options() const { return m_options; }

    // A page of the main window stays until its page closes: Escape or a reject never hide it.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    int m_code;
    bool m_modal;
    TFormModuloDatos *m_data;
    OptionsRecord &m_options;
    DataSet *m_dataSet;
    TableUtils::DataSetState m_savedState;
    bool m_firstShowDone = false;
    bool m_embedded = false;
    SearchRequest m_search;
    // The window that was active before this one; it may close first (QPointer then reads null).
    QPointer<tFormMdi> m_previousActive;
};
