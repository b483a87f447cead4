#pragma once

#include "datastore/TFormModuloDatos.h"
#include "documents/DocumentFilters.h"
#include "grid/tFormMdi.h"

class InfoPanel;
class SheetView;
class QTimer;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTextEdit;
class QToolBar;
class QToolButton;
class QTreeWidget;
class TFormEditarDocumento;

// The list of documents: the page of the main window with the global filters,
// the information panel and the document editor behind its commands.
class TFormDocumentos : public tFormMdi
{
    Q_OBJECT

public:
    TFormDocumentos(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
    ~TFormDocumentos() override;

    // Global filters.
    QWidget *PanelFiltros;
    QComboBox *luCliente, *luGrupo, *luProyecto, *cbFiltroEstado, *cbFiltroFecha, *cbFiltroAnio;
    QToolButton *BtnSupFiltroCliente, *BtnSupFiltroGrupo, *BtnSupFiltroEstado, *BtnSupFiltroProyecto, *BtnSupFiltroFecha,
        *BtnSupFiltroAnio;
    DocumentFilters::State filters() const;
    void Actualizar_Filtro();
    void chooseFilter(QComboBox *box, int index);   // as a click on an item of the box
    bool suppressFilter(QComboBox *box);            // false when the user keeps it
    void suppressAll();                             // AccSupFiltrosCategorias
    QDate today;                                    // the day the date filters count from (tests set it)

    // Commands.
    QToolBar *tbDocumentos;
    QAction *AccAbrirDoc, *AccVer, *AccEditar, *AccCrear, *AccCopiar, *AccEliminar, *AccInformes, *AccSupFiltrosCategorias,
        *AccVerBarraFiltros;
    TFormEditarDocumento *editor;
    void runEditor(tModoEdicion mode, bool copy = false);
    QMenu *MenuDocumentos;              // the window's menu, joined to the main window's menu bar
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

    // Marks of loans due and expired documents: (colour, bold) of a cell, invalid when unmarked.
    static QVariant markOf(const QString &field, const QVariant &value, const QDate &today, int warningDays, int role);

    // The sort of the grid, joined into the statement.
    QString sortText;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *filterBox(QWidget *bar, const QString &name, const QString &caption, QToolButton *&suppress, const QString &suppressName);
    void fillLookupBox(QComboBox *box, DataSet *list);
    QToolButton *suppressButtonOf(QComboBox *box) const;
    void showFilterBar(bool on);
    void refreshPanel();
    void rememberSettings();
    bool m_rebuilding = false;
    bool m_firstShow = true;
    TFormModuloDatos::GridViewFn m_previousGridView;
    QVariant m_sheetRow;
};
