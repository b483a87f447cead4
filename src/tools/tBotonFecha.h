#pragma once

#include <QToolButton>

class QLineEdit;

// A small button beside a box of an editor: placed right of its box on the
// first paint, enabled while the box can be written.
class tBotonCaja : public QToolButton
{
    Q_OBJECT

public:
    explicit tBotonCaja(QLineEdit *box, QWidget *parent = nullptr);

    QLineEdit *EditComp;
    QString Titulo;

    void place();           // 2 pixels right of the box, as high as it, at least 24 wide
    void updateEnabled();   // enabled with an enabled, writable box

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_placed = false;
};

// The date button: opens the picker; a right click offers today's date.
class tBotonFecha : public tBotonCaja
{
    Q_OBJECT

public:
    explicit tBotonFecha(QLineEdit *box, QWidget *parent = nullptr);

    bool fVacia = true;
    QString format;         // the program's order of day and month (Utilidades::dateSettings) when made
    void today();           // today's date, asking first when the box holds one

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The calculator button: opens the calculator to send a number into the box.
class tBotonCalculadora : public tBotonCaja
{
    Q_OBJECT

public:
    explicit tBotonCalculadora(QLineEdit *box, QWidget *parent = nullptr);

    bool fVacio = true;
    bool open();            // modally for its box; the result goes into the box on "&Enviar"
};
