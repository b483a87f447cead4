#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

// Shown at close when the data stay unprotected: help cancels the close.
class TFormAvisoDatosInseguros : public QDialog
{
    Q_OBJECT

public:
    explicit TFormAvisoDatosInseguros(const QString &productName, QWidget *parent = nullptr);

    QPushButton *BtnAceptar;     // "Obtener &ayuda " (default): accepted = help wanted
    QPushButton *BtnCancelar;    // "&Cerrar el programa"
    QCheckBox *chbNoMostrarMensaje;
};
