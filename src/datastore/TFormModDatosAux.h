#pragma once

#include "datastore/DataSet.h"

#include <QObject>

class TFormModuloDatos;

// The address book: BdAgenda and its three filtered views (contacts,
// publishers, purchase centres), sharing the main module's engine and hooks.
class TFormModDatosAux : public QObject
{
    Q_OBJECT

public:
    explicit TFormModDatosAux(TFormModuloDatos *main);

    Table *TblAgenda;
    Table *TblContactos;
    Table *TblEditoriales;
    Table *TblCentrosCompra;

    void BeforePost_Comun(DataSet &ds);
    QList<Table *> tables() const { return {TblAgenda, TblContactos, TblEditoriales, TblCentrosCompra}; }

private:
    TFormModuloDatos *m_main;
};
