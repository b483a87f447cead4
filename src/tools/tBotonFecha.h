#pragma once

#include <QToolButton>

class QLineEdit;

// The small buttons beside the boxes of the editors: a date button opening
// the picker, a calculator button opening the calculator to send a number.
class tBotonFecha : public QToolButton
{
    Q_OBJECT

public:
    explicit tBotonFecha(QLineEdit *box, QWidget *parent = nullptr);

    QLineEdit *EditComp;
    bool fVacia = true;
    QString Titulo;
    QString format = QStringLiteral("dd/MM/yyyy");

    void place();           // beside its box: 2 pixels right of it, as high as it, at least 24 wide
    void updateEnabled();   // enabled with an enabled, writable box
    void today();           // the right click: today's date (asking when the box holds one)

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_placed = false;
};

class tBotonCalculadora : public QToolButton
{
    Q_OBJECT

public:
    explicit tBotonCalculadora(QLineEdit *box, QWidget *parent = nullptr);

    QLineEdit *EditComp;
    bool fVacio = true;
    QString Titulo;

    void place();
    void updateEnabled();
    bool open();            // the calculator, modally for its box; the result goes into the box on "&Enviar"

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_placed = false;
};
