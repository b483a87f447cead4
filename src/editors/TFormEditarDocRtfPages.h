#pragma once

#include "richtext/RtfPrint.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Print selected pages": which pages, how many copies, which sides and mirrored margins.
class TFormEditarDocRtfPages : public QDialog
{
    Q_OBJECT

public:
    explicit TFormEditarDocRtfPages(QWidget *parent = nullptr);

    Rtf::PrintChoice choice() const;

    QRadioButton *Actual = nullptr, *Seleccion = nullptr, *Todas = nullptr;
    QLineEdit *Paginas = nullptr;
    QComboBox *Copias = nullptr, *Caras = nullptr;
    QCheckBox *Espejo = nullptr;
    QPushButton *Imprimir = nullptr;

private:
    void updateState();
};
