/*
 * Declares the address dialog, whose layout and defaults depend on the function code given at
 * construction.
 */
#pragma once

#include "catalogues/TFormEditarCatalogo.h"
#include "catalogues/TapiDialer.h"

// The editor of clients (17) and of the address book's contacts (19),
// publishing houses (20) and shops (21).
class TFormEditarAgenda : public TFormEditarCatalogo
{
    Q_OBJECT

public:
    TFormEditarAgenda(int functionCode, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);

    // edCodigoCliente is the entry's own code (sCodigoCliente) while edCodigo is the postal code
    // (sCodigo); edNif is bound to sId.
    QLineEdit *edCodigoCliente, *edContacto, *edNif, *edTelefono, *edMovil, *edFax, *edEmail, *edWeb, *edCodigo,
        *edPoblacion, *edProvincia;
    QPlainTextEdit *mDireccion;
    LookupBox *luPais;
    QToolButton *BtnTfno, *BtnMovil, *BtnFax, *BtnMail, *BtnWeb;
    TTapiDialer TapiDialer;

protected:
    void afterInsert(const QString &name) override;
    void beforeShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
