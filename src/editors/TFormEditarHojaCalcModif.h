#pragma once

#include <QDialog>

class QRadioButton;
class QPushButton;

// The insert and delete dialog of the spreadsheet editor: which way the cells move.
class TFormEditarHojaCalcModif : public QDialog
{
    Q_OBJECT
public:
    TFormEditarHojaCalcModif(bool inserting, QWidget *parent = nullptr);
    // 0 shift horizontally, 1 shift vertically, 2 entire columns, 3 entire rows.
    int kind() const;

    QRadioButton *rbHorizontal, *rbVertical, *rbFila, *rbColumna;
    QPushButton *BtnAceptar, *BtnCancelar;
};
