#pragma once

#include "catalogues/TFormEditarCatalogo.h"

class QLineEdit;
class tBotonFecha;

// The editors of the register's own lists: the entities that send and receive mail, their
// contacts and the dossiers. Entities and contacts are written through the lists' live twins.

class TFormEditarEntidadReg : public TFormEditarCatalogo
{
    Q_OBJECT
public:
    TFormEditarEntidadReg(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
    QString singularName() const override { return QStringLiteral("Correspondence entity"); }
    QPlainTextEdit *mDireccion;

protected:
    QString addCaption() const override { return QStringLiteral("Add "); }
};

class TFormEditarContactoReg : public TFormEditarCatalogo
{
    Q_OBJECT
public:
    TFormEditarContactoReg(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
    QString singularName() const override { return QStringLiteral("Correspondence contact"); }

    LookupBox *luEntidad;
    QToolButton *BtnEntidades, *BtnLimpiarEntidad;
    QLineEdit *edCargo;
    QPlainTextEdit *mDireccion;

protected:
    QString addCaption() const override { return QStringLiteral("Add "); }
    bool acceptAllowed() const override;
    // A contact created from a register entry is a position of the entry's entity.
    void afterInsert(const QString &name) override;
    void beforeShow() override;
};

class TFormEditarExpedienteReg : public TFormEditarCatalogo
{
    Q_OBJECT
public:
    TFormEditarExpedienteReg(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
    QString singularName() const override { return QStringLiteral("Correspondence dossier"); }

    QLineEdit *edDescripcion, *edFecha;
    tBotonFecha *BtnFecha;

protected:
    bool acceptAllowed() const override;
    void afterInsert(const QString &name) override;
};
