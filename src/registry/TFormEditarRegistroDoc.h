#pragma once

#include "documents/TFormEditarDocumento.h"
#include "registry/RegisterFilters.h"

class QGroupBox;

// The dialog in which one entry of the correspondence register is viewed, added (incoming,
// outgoing, as a copy or as a reply to another entry), edited or deleted. New entries take their
// automatic number when they are saved, under the numbering lock.
class TFormEditarRegistroDoc : public TFormEditarDocumento
{
    Q_OBJECT

public:
    TFormEditarRegistroDoc(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);

    // direction: 1 incoming, 2 outgoing, -1 not given (a reply to the list's entry, or its own when editing).
    int Ejecutar(tModoEdicion mode, int direction, bool copy = false);
    int direction() const { return m_direction; }
    RegisterFilters::State presetFilters;     // the list's filters: a new entry takes the group's key
    QDate today;                              // the day new entries are registered (tests set it)

    QWidget *tsCatalogacion;
    QLineEdit *edNumDoc, *edNumDocManual, *edFechaRegistro, *edFechaRecepcion, *edFechaDoc, *edFechaRespuesta;
    QComboBox *cbTipoRegistro, *cbRespuesta;
    LookupBox *luOrigen, *luRemitente, *luPorOrdenDe, *luDestino, *luDestinatario, *luTipoDocReg, *luGrupoReg, *luDocRespuesta,
        *luExpediente;
    QPlainTextEdit *mDirecRemitente, *mDirecDestinatario, *mNotificadoA;
    QGroupBox *gbProcedencia, *gbDestino;
    // Address of the origin entity, of the sender, of the destination entity, of the recipient.
    QToolButton *BtnDirEntidadOrigen, *BtnDirRemitente, *BtnDirEntidadDestino, *BtnDirDestinatario;
    void copyAddress(QToolButton *button);
    void filterContacts();                    // each side's contacts follow its entity
    void updateMarks() override;
    bool deleteRecord() override;         // the entries that answer it answer nothing any more

protected:
    QString captionFor(tModoEdicion mode, bool copy) const override;
    void initNewRecord(bool copying) override;
    bool presetsProject() const override { return false; }
    void afterShowRecord() override;
    bool validate() override;
    bool postRecord() override;
    void changed() override;

private:
    QWidget *addressRow(QWidget *group, QPlainTextEdit *&memo, const char *name, const char *caption, const char *field,
                        QToolButton *&fromEntity, QToolButton *&fromContact, const QString &entityHint, const QString &contactHint);
    void updateAddressButtons();
    void addDateRow(QWidget *page, const QString &caption, QLineEdit *box);
    void setAnsweredList(const QString &condition);
    int m_direction = 1;
    bool m_reply = false;
    bool m_copy = false;
    QVariantHash m_replySource;               // the answered entry's values a reply starts from
    Query *m_answered;                        // the entries this one may answer
};
