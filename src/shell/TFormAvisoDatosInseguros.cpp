/*
 * Builds a question with two outcomes: the help button accepts and the close button rejects, so
 * the caller reads the choice from the dialog's result. The check box is connected to nothing
 * here; its state is read through the public field.
 */
#include "shell/TFormAvisoDatosInseguros.h"

#include "base/Messages.h"
#include "ui/Idioma.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormAvisoDatosInseguros::TFormAvisoDatosInseguros(const QString &productName, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAvisoDatosInseguros"));
    setWindowTitle(QStringLiteral("Aviso de seguridad - ") + productName);
    auto *label = new QLabel(Messages::displayText(QStringLiteral(
                                 "The program is going to be closed without encrypting the data. This means that anyone with "
                                 "the appropriate software tools could have a look at your information.\r\rIf you want to keep "
                                 "your information safe after the program is closed, press the Help button and follow the "
                                 "instructions that will be shown.")),
                             this);
    label->setWordWrap(true);
    chbNoMostrarMensaje = new QCheckBox(QStringLiteral("&No volver a mostrar este mensaje"), this);
    BtnAceptar = new QPushButton(QStringLiteral("Obtener &ayuda "), this);
    BtnCancelar = new QPushButton(QStringLiteral("&Cerrar el programa"), this);
    // Enter goes to the help button, so leaving the data unencrypted takes a deliberate choice.
    // Escape rejects, like the close button.
    BtnAceptar->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chbNoMostrarMensaje);
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(buttons);
    // The fixed width gives the wrapped label a measure to break its lines at.
    setFixedWidth(520);
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it can only reach widgets that already exist.
    Idioma::traducir(this);
}
