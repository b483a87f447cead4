#pragma once

#include <QMainWindow>

class TFormModuloDatos;
class DataSetModel;
class QTableView;

// The main window. For now a plain list of the documents over the data.
class TFormPrincipal : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFormPrincipal(TFormModuloDatos *data, QWidget *parent = nullptr);

private:
    TFormModuloDatos *m_data;
    QTableView *m_view;
    DataSetModel *m_model;
};
