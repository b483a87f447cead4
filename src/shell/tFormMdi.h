#pragma once

#include "datastore/TableUtils.h"

#include <QDialog>

class QLabel;
class TcxGrid;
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

    void MostrarNumRegistros();   // slot 3 of the framework: the record counter

    // The window-position file beside the program: one section per window.
    static QString positionsFile();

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
};
