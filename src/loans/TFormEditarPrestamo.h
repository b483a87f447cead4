#pragma once

#include "datastore/TFormModuloDatos.h"
#include "loans/Loans.h"

#include <QDialog>

class LookupBox;
class OptionsRecord;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class tBotonFecha;

// The loan editor: lends the current record of a document or register list, edits or returns a
// loan, deletes one. The loan and the record it lends are written together by the Loans functions,
// so a failure leaves both as they were and the dialog open.
class TFormEditarPrestamo : public QDialog
{
    Q_OBJECT

public:
    TFormEditarPrestamo(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);

    // mode meEditar, meCrear or meEliminar; returning runs the edit as a return; origin is the
    // function code of the calling list (1 documents, 2 register; 0 or 22 the loans list).
    int Ejecutar(tModoEdicion mode, bool returning, int origin);
    bool Validar_Datos();
    void BtnAceptarClick();

    tModoEdicion mode() const { return m_mode; }
    bool returning() const { return m_returning; }
    const Loans::Loan &loan() const { return m_loan; }   // as last read or written
    Loans::Loan loanFromControls() const;

    QWidget *PanelDatos;
    QLineEdit *edObjeto, *edNombre, *edFechaPrestamo, *edFechaLimiteDevolucion, *edFechaDevolucion;
    tBotonFecha *BtnFechaPrestamo, *BtnFechaLimiteDevolucion, *BtnFechaDevolucion;
    LookupBox *luPrestadoA;
    QToolButton *BtnPrestadoA, *BtnLimpiarPrestadoA;
    QPlainTextEdit *mNotas;
    QPushButton *BtnAceptar, *BtnCancelar;

    // The message a failed save or delete is reported with, followed by the error.
    static QString errorContext();

private:
    void load();
    void setControlStates();
    void setReadOnly(QWidget *box, bool readOnly);
    void acceptRule();
    bool deleteLoan();                      // false when the user kept it or it failed
    void refreshLists();
    QWidget *fieldOf(const QString &field) const;

    TFormModuloDatos *m_data;
    OptionsRecord &m_options;
    tModoEdicion m_mode = meEditar;
    bool m_returning = false;
    bool m_returned = false;                // the loan had its return date when the editor opened
    bool m_shown = false;
    int m_origin = 0;
    DataSet *m_list = nullptr;              // the lent record's list, refreshed after a change
    Loans::Loan m_loan;
};
