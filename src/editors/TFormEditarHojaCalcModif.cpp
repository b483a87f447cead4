/*
 * Offers four exclusive ways to insert or delete cells and turns the checked one into a number. Ok
 * and Cancel only end the dialog; the choice stays in the radio buttons, where kind() reads it.
 */
#include "editors/TFormEditarHojaCalcModif.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFormEditarHojaCalcModif::TFormEditarHojaCalcModif(bool inserting, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormEditarHojaCalcModif"));
    setWindowTitle(inserting ? QStringLiteral("Insert") : QStringLiteral("Delete"));
    rbHorizontal = new QRadioButton(inserting ? QStringLiteral("Shift cells right") : QStringLiteral("Shift cells left"), this);
    rbVertical = new QRadioButton(inserting ? QStringLiteral("Shift cells bottom") : QStringLiteral("Shift cells top"), this);
    rbFila = new QRadioButton(QStringLiteral("Entire row"), this);
    rbColumna = new QRadioButton(QStringLiteral("Entire column"), this);
    // Sibling radio buttons exclude each other, so checking one here means there is a choice from
    // the start: accepting at once gives kind() 3.
    rbFila->setChecked(true);
    BtnAceptar = new QPushButton(QStringLiteral("Ok"), this);
    BtnCancelar = new QPushButton(QStringLiteral("Cancel"), this);
    BtnAceptar->setDefault(true);
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    for (QRadioButton *b : {rbHorizontal, rbVertical, rbFila, rbColumna})
        layout->addWidget(b);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);
}

int TFormEditarHojaCalcModif::kind() const
{
    if (rbHorizontal->isChecked())
        return 0;
    if (rbVertical->isChecked())
        return 1;
    // The numbers do not follow the order on screen: the row button stands third but gives 3, the
    // column button stands last but gives 2.
    return rbColumna->isChecked() ? 2 : 3;
}
