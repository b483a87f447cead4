#pragma once

#include "tools/Calculadora.h"

#include <QDialog>
#include <QHash>

class QLabel;
class QPushButton;

// The calculator window: shows the panels of the arithmetic and sends its keys.
// Opened for a number box it can send the result back ("&Enviar").
class TFmCalculadora : public QDialog
{
    Q_OBJECT

public:
    explicit TFmCalculadora(bool sendMode, QWidget *parent = nullptr);

    Calculadora calc;
    Calculadora::Currency currency;
    QLabel *PnlDisplay, *PnlOperando1, *PnlOperacion, *PnlOperando2, *PnlOperacionNueva, *PnlMemoria, *PnlConstante;
    QPushButton *BtnEnviar, *BtnCancelar;
    QPushButton *button(const QString &name) const { return m_buttons.value(name); }
    double result() const { return calc.value(); }
    void refresh();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPushButton *key(const char *name, const QString &caption, const std::function<void()> &action);
    bool m_sendMode;
    QHash<QString, QPushButton *> m_buttons;
};
