/*
 * Declares the record editors whose fields or checks go beyond a name and notes, plus one general
 * editor for the tables that need nothing more. The specific classes fix their own function code,
 * while the general one receives code, class name and label as arguments and so serves several
 * tables. The widgets they add are public pointers beside those inherited from
 * TFormEditarCatalogo.
 */
#pragma once

#include "catalogues/TFormEditarCatalogo.h"

class tBotonFecha;

// The members whose editors differ from the plain name-and-notes editor.

class TFormEditarAutor : public TFormEditarCatalogo
{
    Q_OBJECT
public:
    TFormEditarAutor(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
    QLineEdit *edCargo;
};

class TFormEditarPais : public TFormEditarCatalogo
{
    Q_OBJECT
public:
    TFormEditarPais(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
};

class TFormEditarTipoFichero : public TFormEditarCatalogo
{
    Q_OBJECT
public:
    TFormEditarTipoFichero(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
    QPlainTextEdit *mExtensiones;

protected:
    bool acceptAllowed() const override;
    bool acceptRuleOnShow() const override { return false; }
};

class TFormEditarProyecto : public TFormEditarCatalogo
{
    Q_OBJECT
public:
    TFormEditarProyecto(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
    bool Validar_Datos() override;

    QLineEdit *edCodigo;
    LookupBox *luCliente;
    QToolButton *BtnClientes;
    QToolButton *BtnLimpiarCliente;
    QLineEdit *edFechaIni;
    QLineEdit *edFechaFin;
    tBotonFecha *BtnFechaIni;
    tBotonFecha *BtnFechaFin;
};

// The editor of the members with a name and notes only, named after its member (TFormEditarGrupoDoc …).
class TFormEditarSencillo : public TFormEditarCatalogo
{
    Q_OBJECT
public:
    TFormEditarSencillo(int functionCode, const QString &className, const QString &nameLabel, TFormModuloDatos *data,
                        OptionsRecord &options, QWidget *parent = nullptr);
};

// Reached from the default case of crearEditorCatalogo, so it receives whatever code has no editor
// class of its own.
TFormEditarCatalogo *crearEditorSencillo(int functionCode, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent);
