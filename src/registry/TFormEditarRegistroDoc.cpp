/*
 * Runs the dialog that views, adds, copies, answers, edits and deletes an entry of the
 * correspondence register. Ejecutar settles the direction and, for a reply or a copy, takes values
 * from the list's current entry before it hands over to the base form. initNewRecord fills a new
 * record from them, and afterShowRecord brings the boxes, title and lists into line with the
 * record. A change of entity goes through filterContacts, which narrows the contact boxes and ends
 * in updateAddressButtons. postRecord writes the entry together with the mark on the answered one,
 * and deleteRecord pairs the deletion with forgetAnswered in one transaction.
 */
#include "registry/TFormEditarRegistroDoc.h"

#include "base/EngineError.h"
#include "base/Messages.h"
#include "base/tExcepcion.h"
#include "catalogues/TFormEditarCatalogo.h"
#include "datastore/Engine.h"
#include "datastore/RegisterNumbering.h"
#include "editors/TFormVerMemo.h"
#include "formats/OptionsRecord.h"
#include "registry/RegisterEntries.h"
#include "registry/RegisterImages.h"
#include "ui/BusyCursor.h"
#include "ui/DataControls.h"
#include "ui/Icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The cast is unchecked, so the widget must already have a QFormLayout as its layout: the tab
// pages and the group boxes made by side() are used this way.
QFormLayout *formOf(QWidget *w)
{
    return static_cast<QFormLayout *>(w->layout());
}

// What a reply starts from: the answered entry's subject, parties and catalogue.
const char *const replySourceFields[] = {"Id", "pTipoDocReg", "sNombre", "pOrigen", "pRemitente", "pDestino", "pDestinatario",
                                         "pGrupo", "pTipoDoc", "pExpediente", "pProyecto", "pCliente"};

// True for the two modes that write field values; viewing and deleting leave the record's fields
// alone.
bool editing(tModoEdicion mode)
{
    return mode == meEditar || mode == meCrear;
}
} // namespace

TFormEditarRegistroDoc::TFormEditarRegistroDoc(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : TFormEditarDocumento(2, data, options, parent), today(QDate::currentDate()),
      m_answered(new Query(data->engine(), QStringLiteral("QryRespuestaA"), this))
{
    setObjectName(QStringLiteral("TFormEditarRegistroDoc"));
    setProperty("helpContext", 33020);
    // The condition 1 = 0 matches no row, so the query names its columns but is empty until
    // setAnsweredList puts the real statement in.
    m_answered->sql = {QStringLiteral("select Id, sNumDoc, sNombre from BdRegistroDoc where 1 = 0")};

    // Datos.
    tsDatos = page(QStringLiteral("tsDatos"), QStringLiteral("Datos"), 0);
    formOf(tsDatos)->addRow(QStringLiteral("As&unto"), edNombre);
    formOf(tsDatos)->labelForField(edNombre)->setObjectName(QStringLiteral("LblNombre"));
    edNumDoc = new QLineEdit(tsDatos);
    edNumDoc->setObjectName(QStringLiteral("edNumDoc"));
    edNumDoc->setReadOnly(true);
    m_binder->bindDisplay(edNumDoc, QStringLiteral("sNumDoc"));
    cbTipoRegistro = new QComboBox(tsDatos);
    cbTipoRegistro->setObjectName(QStringLiteral("cbTipoRegistro"));
    const QStringList types = RegisterFilters::typeItems();
    // Combo indexes start at 0 and direction codes at 1, so item 0 gets the picture of direction
    // 1. afterShowRecord relies on the same shift when it selects m_direction - 1.
    for (int i = 0; i < types.size(); ++i)
        cbTipoRegistro->addItem(RegisterImages::direction(i + 1), types.at(i));
    cbTipoRegistro->setEnabled(false);
    auto *typeLabel = new QLabel(QStringLiteral("Tipo de registro"), tsDatos);
    typeLabel->setObjectName(QStringLiteral("LblTipoRegistro"));
    QWidget *numberRow = boxRow(tsDatos, {edNumDoc, typeLabel, cbTipoRegistro});
    formOf(tsDatos)->addRow(QStringLiteral("Nº doc. automático"), numberRow);
    formOf(tsDatos)->labelForField(numberRow)->setObjectName(QStringLiteral("LblNumDoc"));
    edNumDocManual = textBox(tsDatos, "edNumDocManual", "&Nº doc. manual", "sNumDocManual");
    edFechaRegistro = dateBox(QStringLiteral("edFechaRegistro"), QStringLiteral("FechaRegistro"), QStringLiteral("Fecha de registro"));
    addDateRow(tsDatos, QStringLiteral("Fec&ha de registro"), edFechaRegistro);
    edFechaRecepcion = dateBox(QStringLiteral("edFechaRecepcion"), QStringLiteral("FechaRecepcion"), QStringLiteral("Fecha de recepción"));
    addDateRow(tsDatos, QStringLiteral("&Fecha de recepción"), edFechaRecepcion);
    edFechaDoc = dateBox(QStringLiteral("edFechaDoc"), QStringLiteral("FechaDoc"), QStringLiteral("Fecha del documento"));
    addDateRow(tsDatos, QStringLiteral("Fecha del docu&mento"), edFechaDoc);

    // The group gets its own form layout before anything is added to it, because formOf() is later
    // applied to the group itself. The group then takes a whole row of the page's form.
    const auto side = [this](const char *name, const char *caption) {
        auto *g = new QGroupBox(QString::fromUtf8(caption), tsDatos);
        g->setObjectName(QString::fromLatin1(name));
        formLayout(g);
        formOf(tsDatos)->addRow(g);
        return g;
    };
    // Builds a contact box tied to the entity box of its side. The entity is passed as the address
    // of the form's member, and the handler reads it when it runs, so a new contact is created
    // with the entity text shown at that moment. That address must stay valid as long as the box,
    // which rules out passing the address of a local variable.
    const auto contactBox = [this](QWidget *group, const char *name, const char *caption, DataSet *list, const char *field,
                                   LookupBox *const *entity) {
        LookupBox *box = lookup(group, QString::fromLatin1(name), QString::fromUtf8(caption), 15, list, QString::fromLatin1(field),
                                QStringLiteral("sCargo"), QStringLiteral("AccContactosReg"));
        box->setSecondColumn(QStringLiteral("sNombre"), QStringLiteral("Cargo"), QStringLiteral("Contacto"));
        // A new contact belongs to the entity of its side.
        box->notInList = [this, entity](LookupBox *b, const QString &text) {
            Crear_Desde_Lookup(15, b, text, m_data, m_options, (*entity)->currentText());
            filterContacts();
        };
        return box;
    };
    gbProcedencia = side("gbProcedencia", " Procedencia del documento ");
    luOrigen = lookup(gbProcedencia, QStringLiteral("luOrigen"), QStringLiteral("&Entidad"), 14, data->TblEntidadesRegEd, QStringLiteral("pOrigen"),
                      QStringLiteral("sNombre"), QStringLiteral("AccEntidadesReg"));
    luRemitente = contactBox(gbProcedencia, "luRemitente", "&Remitente", data->TblContactosRegEd1, "pRemitente", &luOrigen);
    luPorOrdenDe = contactBox(gbProcedencia, "luPorOrdenDe", "&Por orden de", data->TblContactosRegEd1, "pPorOrdenDe", &luOrigen);
    addressRow(gbProcedencia, mDirecRemitente, "mDirecRemitente", "&Dirección del remitente", "mDirecRemitente", BtnDirEntidadOrigen,
               BtnDirRemitente, QStringLiteral("Asignar al remitente la dirección de la entidad de procedencia seleccionada"),
               QStringLiteral("Asignar al remitente la dirección del remitente seleccionado"));
    gbDestino = side("gbDestino", " Destino del documento ");
    luDestino = lookup(gbDestino, QStringLiteral("luDestino"), QStringLiteral("En&tidad"), 14, data->TblEntidadesRegEd, QStringLiteral("pDestino"),
                       QStringLiteral("sNombre"), QStringLiteral("AccEntidadesReg"));
    luDestinatario = contactBox(gbDestino, "luDestinatario", "De&stinatario", data->TblContactosRegEd2, "pDestinatario", &luDestino);
    addressRow(gbDestino, mDirecDestinatario, "mDirecDestinatario", "D&irección del destinatario", "mDirecDestinatario",
               BtnDirEntidadDestino, BtnDirDestinatario,
               QStringLiteral("Asignar al destinatario la dirección de la entidad de destino seleccionada"),
               QStringLiteral("Asignar al destinatario la dirección del destinatario seleccionado"));
    // Changes that arrive before m_shown is set are ignored here; afterShowRecord calls
    // filterContacts itself once the record's direction and lists are settled.
    for (LookupBox *entity : {luOrigen, luDestino})
        connect(entity, &LookupBox::keyChanged, this, [this] {
            if (m_shown)
                filterContacts();
        });
    // Connected after both address rows are built, since updateAddressButtons uses all four
    // buttons whichever contact box has changed.
    for (LookupBox *contact : {luRemitente, luPorOrdenDe, luDestinatario})
        connect(contact, &LookupBox::keyChanged, this, &TFormEditarRegistroDoc::updateAddressButtons);

    // Catalogación.
    tsCatalogacion = page(QStringLiteral("tsCatalogacion"), QStringLiteral("Catalogación"), 1);
    luTipoDocReg = lookup(tsCatalogacion, QStringLiteral("luTipoDoc"), QStringLiteral("&Tipo documento"), 6, data->TblTiposDocReg,
                          QStringLiteral("pTipoDoc"), QStringLiteral("sNombre"), QStringLiteral("AccTiposDocReg"));
    luGrupoReg = lookup(tsCatalogacion, QStringLiteral("luGrupo"), QStringLiteral("&Grupo"), 4, data->TblGruposReg, QStringLiteral("pGrupo"),
                        QStringLiteral("sNombre"), QStringLiteral("AccGruposReg"));
    cbRespuesta = new QComboBox(tsCatalogacion);
    cbRespuesta->setObjectName(QStringLiteral("cbRespuesta"));
    // An entry can store just the first three reply states; the later items of replyItems() serve
    // the list's filter and have no code of their own here.
    const QStringList replies = RegisterFilters::replyItems().mid(0, 3);
    for (int i = 0; i < replies.size(); ++i)
        cbRespuesta->addItem(RegisterImages::reply(i + 1), replies.at(i));
    formOf(tsCatalogacion)->addRow(QStringLiteral("Re&spuesta"), cbRespuesta);
    formOf(tsCatalogacion)->labelForField(cbRespuesta)->setObjectName(QStringLiteral("LblRespuesta"));
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // showing a record does not write to it. Choosing index 1 stores pRespuesta 2 and opens the
    // due date box; index 0 stores 1 and disables it.
    connect(cbRespuesta, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (!m_shown || !editing(m_mode))
            return;
        m_ds->setValue(QStringLiteral("pRespuesta"), index + 1);
        edFechaRespuesta->setEnabled(index > 0);
        changed();
    });
    edFechaRespuesta = dateBox(QStringLiteral("edFechaRespuesta"), QStringLiteral("FechaRespuesta"), QStringLiteral("Límite respuesta"));
    addDateRow(tsCatalogacion, QStringLiteral("Lí&mite respuesta"), edFechaRespuesta);
    luDocRespuesta = lookup(tsCatalogacion, QStringLiteral("luDocRespuesta"), QStringLiteral("Es &respuesta a"), 0, m_answered,
                            QStringLiteral("pDocRespuesta"), QStringLiteral("sNumDoc"));
    luDocRespuesta->setSecondColumn(QStringLiteral("sNombre"), QStringLiteral("Número"), QStringLiteral("Asunto"));
    // Text that matches no entry is dropped and the stored value shown again: an answered entry
    // can be picked here but not created.
    luDocRespuesta->notInList = [](LookupBox *b, const QString &) { b->resetToField(); };
    luExpediente = lookup(tsCatalogacion, QStringLiteral("luExpediente"), QStringLiteral("E&xpediente"), 16, data->TblExpedientesReg,
                          QStringLiteral("pExpediente"), QStringLiteral("sNumero"), QStringLiteral("AccExpedientesReg"));
    luExpediente->setSecondColumn(QStringLiteral("sDescripcion"), QStringLiteral("Número"), QStringLiteral("Descripción"));
    mNotificadoA = new QPlainTextEdit(tsCatalogacion);
    mNotificadoA->setObjectName(QStringLiteral("mNotificadoA"));
    mNotificadoA->setTabChangesFocus(true);
    mNotificadoA->setFixedHeight(60);
    formOf(tsCatalogacion)->addRow(QStringLiteral("&Notificado a"), mNotificadoA);
    formOf(tsCatalogacion)->labelForField(mNotificadoA)->setObjectName(QStringLiteral("LblNotificadoA"));
    m_binder->bind(mNotificadoA, QStringLiteral("mNotificadoA"));
    Configurar_Memo(mNotificadoA, m_live, QStringLiteral("mNotificadoA"), options);
    luProyecto = lookup(tsCatalogacion, QStringLiteral("luProyecto"), QStringLiteral("&Proyecto"), 7, data->TblProyectos, QStringLiteral("pProyecto"),
                        QStringLiteral("sNombre"), QStringLiteral("AccProyectos"));
    luCliente = lookup(tsCatalogacion, QStringLiteral("luCliente"), QStringLiteral("C&liente"), 17, data->TblClientes, QStringLiteral("pCliente"),
                       QStringLiteral("sNombre"), QStringLiteral("AccClientes"));
    chbConfidencial = new QCheckBox(QStringLiteral("Documento con&fidencial"), tsCatalogacion);
    chbConfidencial->setObjectName(QStringLiteral("chbConfidencial"));
    formOf(tsCatalogacion)->addRow(QString(), chbConfidencial);
    m_binder->bind(chbConfidencial, QStringLiteral("fConfidencial"));
    // Both pairs of names point to the same boxes, so code that works through luGrupo or luTipoDoc
    // reaches the register's own lookups.
    luGrupo = luGrupoReg;
    luTipoDoc = luTipoDocReg;
    PageControl->setCurrentIndex(0);
    connectProjectRule();
}

// The form row holds the box's parent widget, not the box, so the label must be looked up through
// that parent too. The box therefore needs a container of its own before it is passed in.
void TFormEditarRegistroDoc::addDateRow(QWidget *page, const QString &caption, QLineEdit *box)
{
    formOf(page)->addRow(caption, box->parentWidget());
    formOf(page)->labelForField(box->parentWidget())->setObjectName(captionName(box->objectName()));
}

// Builds an address memo with its two copy buttons and hands all three back through the reference
// parameters. These must be the form's own members, because copyAddress finds out which button was
// pressed by comparing pointers with them.
QWidget *TFormEditarRegistroDoc::addressRow(QWidget *group, QPlainTextEdit *&memo, const char *name, const char *caption, const char *field,
                                            QToolButton *&fromEntity, QToolButton *&fromContact, const QString &entityHint,
                                            const QString &contactHint)
{
    memo = new QPlainTextEdit(group);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setTabChangesFocus(true);
    memo->setFixedHeight(56);
    m_binder->bind(memo, QString::fromLatin1(field));
    Configurar_Memo(memo, m_live, QString::fromLatin1(field), m_options);
    const auto button = [this, group](const QString &hint, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(group);
        b->setIcon(Icons::standard(icon));
        b->setToolTip(hint);
        // Buttons start disabled; updateAddressButtons enables them once there is an address to
        // copy.
        b->setEnabled(false);
        connect(b, &QToolButton::clicked, this, [this, b] { copyAddress(b); });
        return b;
    };
    fromEntity = button(entityHint, QStyle::SP_DirHomeIcon);
    // mid(6) cuts the prefix "mDirec" off the name: "mDirecRemitente" leaves "Remitente", giving
    // BtnDirEntidadRemitente here and BtnDirRemitente below. A memo name with a prefix of another
    // length would give wrong object names.
    fromEntity->setObjectName(QStringLiteral("BtnDirEntidad") + QString::fromLatin1(name).mid(6));
    fromContact = button(contactHint, QStyle::SP_FileDialogInfoView);
    fromContact->setObjectName(QStringLiteral("BtnDir") + QString::fromLatin1(name).mid(6));
    auto *buttons = new QWidget(group);
    auto *column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(fromEntity);
    column->addWidget(fromContact);
    column->addStretch();
    QWidget *row = boxRow(group, {memo, buttons});
    formOf(group)->addRow(QString::fromUtf8(caption), row);
    formOf(group)->labelForField(row)->setObjectName(captionName(QString::fromLatin1(name)));
    return row;
}

// When adding, direction -1 without copy asks for a reply, 2 for an outgoing entry and other
// values for an incoming one. With copy set, the direction argument is not used, as the copied
// entry decides. In the other modes m_direction keeps its old value until afterShowRecord reads
// the record.
int TFormEditarRegistroDoc::Ejecutar(tModoEdicion mode, int direction, bool copy)
{
    m_reply = mode == meCrear && direction == -1 && !copy;
    m_copy = mode == meCrear && copy;
    // The form can be run more than once, so values left from an earlier reply must not reach this
    // run.
    m_replySource.clear();
    if (mode == meCrear && (m_reply || copy)) {
        // A reply and a copy start from the list's entry.
        if (!m_list->isOpen() || m_list->isEmpty())
            return QDialog::Rejected;
        // The values are copied out now, so initNewRecord does not depend on where the list stands
        // once the dialog is running.
        for (const char *f : replySourceFields)
            m_replySource.insert(QString::fromLatin1(f), m_list->value(QString::fromLatin1(f)));
        // A missing or unknown type counts as incoming: null converts to 0, which is not 2, so
        // current becomes 1.
        const int current = m_replySource.value(QStringLiteral("pTipoDocReg")).toInt() == 2 ? 2 : 1;
        m_direction = m_reply ? RegisterEntries::replyDirection(current) : current;
    } else if (mode == meCrear) {
        m_direction = direction == 2 ? 2 : 1;
    }
    m_answered->setEngine(m_data->engine());
    const int result = TFormEditarDocumento::Ejecutar(mode, copy && !m_reply);
    // After the dialog ends, the query is closed and the contact boxes lose their entity filter,
    // so neither carries over to the next run. An exception here does not change the result
    // already obtained.
    try {
        m_answered->close();
        for (LookupBox *b : {luRemitente, luPorOrdenDe, luDestinatario})
            b->setRowFilter({}, {});
    } catch (const std::exception &) {
    }
    return result;
}

// An existing record tells its own direction, while a new one uses m_direction. For a new entry
// m_reply is tested before copy, and modes other than view, edit and create get the delete
// caption.
QString TFormEditarRegistroDoc::captionFor(tModoEdicion mode, bool copy) const
{
    int dir = m_direction;
    if (mode != meCrear && m_ds && m_ds->isOpen() && m_ds->recNo() >= 0)
        dir = m_ds->value(QStringLiteral("pTipoDocReg")).toInt() == 2 ? 2 : 1;
    const QString kind = dir == 2 ? QStringLiteral("output correspondence") : QStringLiteral("input correspondence");
    switch (mode) {
    case meVer: return QStringLiteral("View ") + kind;
    case meEditar: return QStringLiteral("Edit ") + kind;
    case meCrear: return (m_reply ? QStringLiteral("New response: ") : copy ? QStringLiteral("Copy ") : QStringLiteral("Add ")) + kind;
    default: return QStringLiteral("Delete ") + kind;
    }
}

// Fills a new record in layers, where later values win. Unless copying, it first sets the type,
// the reply state and the values of the answered entry or of the options; then, in each case, it
// sets a new number, the dates and the preset group.
void TFormEditarRegistroDoc::initNewRecord(bool copying)
{
    const auto set = [this](const char *field, const QVariant &v) { m_ds->setValue(QString::fromLatin1(field), v); };
    // Reads a key from the answered entry. Null, zero and negative values become null, so an empty
    // link is not stored as a key of 0.
    const auto source = [this](const char *field) {
        const QVariant v = m_replySource.value(QString::fromLatin1(field));
        return v.isNull() || v.toLongLong() <= 0 ? QVariant() : v;
    };
    const auto option = [this](const char *name) {
        const qint64 key = m_options.value(QString::fromLatin1(name)).toLongLong();
        return key > 0 ? QVariant(key) : QVariant();
    };
    if (!copying) {
        set("pTipoDocReg", m_direction);
        set("pRespuesta", RegisterFilters::ReplyNotExpected);
        if (m_reply) {
            // The parties swap sides; subject and catalogue go on.
            set("pOrigen", source("pDestino"));
            set("pRemitente", source("pDestinatario"));
            set("pDestino", source("pOrigen"));
            set("pDestinatario", source("pRemitente"));
            set("sNombre", m_replySource.value(QStringLiteral("sNombre")));
            for (const char *f : {"pGrupo", "pTipoDoc", "pExpediente", "pProyecto", "pCliente"})
                set(f, source(f));
            set("pDocRespuesta", source("Id"));
        } else if (m_direction == 1 && m_options.value(QStringLiteral("chbInicializarDestinatario")).toBool()) {
            set("pDestino", option("luDestino"));
            set("pDestinatario", option("luDestinatario"));
        } else if (m_direction == 2 && m_options.value(QStringLiteral("chbInicializarRemitente")).toBool()) {
            set("pOrigen", option("luOrigen"));
            set("pRemitente", option("luRemitente"));
            set("pPorOrdenDe", option("luPorOrdenDe"));
        }
    }
    // The type is read back from the record because a copy skips the block above; the number and
    // the reception date below must follow the record's own direction.
    const int dir = m_ds->value(QStringLiteral("pTipoDocReg")).toInt() == 2 ? 2 : 1;
    m_direction = dir;
    // The number shown; the one saved is worked out again when the entry is written.
    set("sNumDoc", RegisterNumbering::next(*m_data->engine(), dir, today.year()));
    if (dir == 1)
        set("FechaRecepcion", today);
    set("FechaRegistro", today);
    // This comes last, so a preset group replaces the one carried over from an answered or copied
    // entry; a negative value means no preset.
    if (presetFilters.grupo >= 0)
        set("pGrupo", presetFilters.grupo);
}

void TFormEditarRegistroDoc::afterShowRecord()
{
    const int dir = m_ds->value(QStringLiteral("pTipoDocReg")).toInt();
    if (dir == 1 || dir == 2)
        m_direction = dir;
    cbTipoRegistro->setCurrentIndex(m_direction - 1);
    // Stored values outside the range are brought into it for display: null or 0 shows as 1, not
    // expected, and 7 would show as 3.
    const int reply = std::clamp(m_ds->value(QStringLiteral("pRespuesta")).toInt(), 1, 3);
    cbRespuesta->setCurrentIndex(reply - 1);
    cbRespuesta->setEnabled(editing(m_mode));
    edFechaRespuesta->setEnabled(reply > 1);
    setWindowTitle(captionFor(m_mode, m_copy));
    setWindowIcon(RegisterImages::direction(m_direction));
    // The other party's side is in bold: the destination of an incoming entry, the origin of an outgoing one.
    for (QGroupBox *g : {gbProcedencia, gbDestino}) {
        // The two tests must agree: with direction 1 the destination group is bold and the origin
        // is not, and with direction 2 it is the other way round.
        const bool bold = (g == gbDestino) == (m_direction == 1);
        for (QLabel *l : g->findChildren<QLabel *>()) {
            QFont f = l->font();
            f.setBold(bold);
            l->setFont(f);
        }
    }
    const qint64 answered = m_ds->value(QStringLiteral("pDocRespuesta")).toLongLong();
    // While editing, the list offers the entries that answerableCondition admits for this
    // direction, and the link already stored is passed along with it. Otherwise it holds just the
    // linked entry, or no rows when there is none.
    if (editing(m_mode))
        setAnsweredList(RegisterEntries::answerableCondition(m_direction, answered));
    else
        setAnsweredList(answered > 0 ? QStringLiteral("Id = %1").arg(answered) : QStringLiteral("1 = 0"));
    filterContacts();
}

// The condition goes into the statement as it stands, so it must be a complete SQL condition. If
// the query fails, the error is reported and the box is still reloaded, so that it does not go on
// showing rows of the earlier list.
void TFormEditarRegistroDoc::setAnsweredList(const QString &condition)
{
    try {
        m_answered->close();
        m_answered->sql = {QStringLiteral("select Id, sNumDoc, sNombre from BdRegistroDoc"), QStringLiteral("where ") + condition,
                           QStringLiteral("order by sNumDoc")};
        m_answered->open();
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    luDocRespuesta->reload();
    luDocRespuesta->resetToField();
}

// Narrows each side's contacts to its entity. This happens only while the mode allows editing and
// the record is in the Edit or Insert state; otherwise, or with no entity chosen, the filter value
// is null.
void TFormEditarRegistroDoc::filterContacts()
{
    const bool writing = editing(m_mode) && (m_ds->state() == DataSet::Edit || m_ds->state() == DataSet::Insert);
    const auto follow = [&](LookupBox *entity, std::initializer_list<LookupBox *> contacts) {
        const QVariant key = entity->key();
        const QVariant filter = writing && !key.isNull() && key.toLongLong() > 0 ? key : QVariant();
        for (LookupBox *c : contacts) {
            // A false result skips the box, so its key is neither cleared nor reset.
            if (!c->setRowFilter(QStringLiteral("pEntidad"), filter))
                continue;
            // A contact of another entity no longer fits its side.
            const QVariant contact = c->key();
            // If the entity changes from 5 to 9, a contact of entity 5 is not found among the
            // filtered rows and its key is cleared. When not writing, the box just returns to the
            // stored value, so viewing a record cannot alter it.
            if (writing && !contact.isNull() && c->findData(contact) < 0)
                c->setKey(QVariant());
            else
                c->resetToField();
        }
    };
    follow(luOrigen, {luRemitente, luPorOrdenDe});
    follow(luDestino, {luDestinatario});
    updateAddressButtons();
}

void TFormEditarRegistroDoc::updateAddressButtons()
{
    const bool writing = m_shown ? editing(m_mode) : editing(m_mode);
    // Gives an empty text for a missing key, a key below 1 or a closed list, so in those cases the
    // button stays disabled, just as for a record without an address.
    const auto address = [](DataSet *list, const QVariant &key) {
        if (key.isNull() || key.toLongLong() <= 0 || !list->isOpen())
            return QString();
        return list->lookup(key, QStringLiteral("mDireccion")).toString();
    };
    DataSet *entities = m_data->TblEntidadesRegEd;
    BtnDirEntidadOrigen->setEnabled(writing && !address(entities, luOrigen->key()).isEmpty());
    BtnDirRemitente->setEnabled(writing && !address(m_data->TblContactosRegEd1, luRemitente->key()).isEmpty());
    BtnDirEntidadDestino->setEnabled(writing && !address(entities, luDestino->key()).isEmpty());
    BtnDirDestinatario->setEnabled(writing && !address(m_data->TblContactosRegEd2, luDestinatario->key()).isEmpty());
}

// Copies the address of the chosen entity or contact into the memo of the same side. The pressed
// button decides both the source and the target.
void TFormEditarRegistroDoc::copyAddress(QToolButton *button)
{
    if (!editing(m_mode))
        return;
    // The starting values serve the origin's entity button. The destination's entity button
    // changes only the box, since both entity boxes share one list, while the contact buttons
    // change list and box.
    DataSet *list = m_data->TblEntidadesRegEd;
    LookupBox *box = luOrigen;
    if (button == BtnDirRemitente) {
        list = m_data->TblContactosRegEd1;
        box = luRemitente;
    } else if (button == BtnDirEntidadDestino) {
        box = luDestino;
    } else if (button == BtnDirDestinatario) {
        list = m_data->TblContactosRegEd2;
        box = luDestinatario;
    }
    const bool toSender = button == BtnDirEntidadOrigen || button == BtnDirRemitente;
    QPlainTextEdit *memo = toSender ? mDirecRemitente : mDirecDestinatario;
    const QVariant key = box->key();
    if (key.isNull())
        return;
    const QString address = list->lookup(key, QStringLiteral("mDireccion")).toString();
    if (address.isEmpty())
        return;
    // An empty memo is filled without asking; existing text is replaced only after the user
    // agrees, and a refusal leaves field and memo as they were.
    if (!memo->toPlainText().isEmpty()
        && !Messages::Preguntar(QString(), QStringLiteral("Do you want to substitute current address by the address of the following record?\r\r\"%1\"")
                                               .arg(list->lookup(key, QStringLiteral("sNombre")).toString())))
        return;
    m_ds->setValue(toSender ? QStringLiteral("mDirecRemitente") : QStringLiteral("mDirecDestinatario"), address);
    memo->setPlainText(address);
    memo->setFocus();
}

// Checks the subject first and then the two dates, stopping at the first problem. A date problem
// brings up the first tab and puts the focus on the registration date, whichever of the two dates
// caused it.
bool TFormEditarRegistroDoc::validate()
{
    if (!requireText(edNombre, tsDatos))
        return false;
    const QDate registered = m_ds->value(QStringLiteral("FechaRegistro")).toDate();
    const QDate received = m_ds->value(QStringLiteral("FechaRecepcion")).toDate();
    if (const auto problem = RegisterEntries::checkDates(registered, received)) {
        Messages::Avisar(QStringLiteral("Warning"), problem->text, Messages::Warning);
        showPage(tsDatos);
        edFechaRegistro->setFocus();
        return false;
    }
    return true;
}

bool TFormEditarRegistroDoc::postRecord()
{
    // The combo is the source here, so a stored value that afterShowRecord brought into range for
    // display is saved in its corrected form.
    const int reply = cbRespuesta->currentIndex() + 1;
    m_ds->setValue(QStringLiteral("pRespuesta"), reply);
    // An entry that expects no reply must not keep a due date chosen earlier, while its box was
    // still enabled.
    if (reply == RegisterFilters::ReplyNotExpected)
        m_ds->setValue(QStringLiteral("FechaRespuesta"), QVariant());
    const qint64 answered = m_ds->value(QStringLiteral("pDocRespuesta")).toLongLong();
    Engine &engine = *m_data->engine();
    if (m_mode != meCrear) {
        // The entry and the mark on the answered one are written in one transaction, and the
        // commit is reached only when both calls have returned without an exception.
        Transaction tx(engine);
        m_ds->post();
        RegisterEntries::markAnswered(engine, answered);
        tx.commit();
    } else {
        // The number is worked out again under the numbering lock, then written with the entry.
        const int dir = m_ds->value(QStringLiteral("pTipoDocReg")).toInt() == 2 ? 2 : 1;
        int refused = 0;
        BusyCursor::Scope busy;
        const QString number = RegisterNumbering::assign(
            engine, dir, today.year(),
            [&](const QString &n) {
                // The number shown in the dialog may have been used by someone else in the
                // meantime, so the assigned one replaces it if they differ. Posting and marking
                // happen inside this callback, so they are part of the numbering step and not a
                // later one.
                if (n != m_ds->value(QStringLiteral("sNumDoc")).toString())
                    m_ds->setValue(QStringLiteral("sNumDoc"), n);
                m_ds->post();
                RegisterEntries::markAnswered(engine, answered);
            },
            [&refused] {
                // About every five seconds the user may stop waiting for the other user's numbering.
                return ++refused % 25 != 0
                       || Messages::Preguntar(QString(), QStringLiteral("Another user is numbering a register entry.\r\rDo you want to keep waiting?"));
            });
        // An empty number means that none was assigned; returning false here also leaves the
        // counters in the options unchanged.
        if (number.isEmpty())
            return false;
        int year = 0, counter = 0;
        // Incoming and outgoing entries have separate counters and years. A number that cannot be
        // parsed leaves both options as they were.
        if (RegisterNumbering::parse(number, &year, &counter)) {
            // The last number used, kept as the options say; the database is the one that counts.
            m_options.setValue(dir == 1 ? QStringLiteral("registroContadorEntrada") : QStringLiteral("registroContadorSalida"), counter);
            m_options.setValue(dir == 1 ? QStringLiteral("registroAnoEntrada") : QStringLiteral("registroAnoSalida"), year);
        }
    }
    if (answered > 0) {
        // The answered entry shows "Received" in the list too.
        m_data->TblRegistroDocAux->invalidateLookups();
        if (m_list->isOpen()) {
            // The key is read before the refresh and used after it, so that the list goes back to
            // the entry just written.
            const QVariant key = m_ds->value(QStringLiteral("Id"));
            m_list->refresh();
            m_list->locate(QStringLiteral("Id"), key);
        }
    }
    return true;
}

// Any change in the form may alter a key or the editing state, so the buttons are worked out
// again, but not while the record is still being loaded.
void TFormEditarRegistroDoc::changed()
{
    TFormEditarDocumento::changed();
    if (m_shown)
        updateAddressButtons();
}

void TFormEditarRegistroDoc::updateMarks()
{
    TFormEditarDocumento::updateMarks();
    // The catalogue tab is marked when one of these fields is filled or the reply has been
    // received. A pending reply, a due date or the confidential box alone does not mark it.
    setMark(tsCatalogacion, anyFilled({"pGrupo", "pTipoDoc", "pExpediente", "pDocRespuesta", "pProyecto", "pCliente", "mNotificadoA"})
                                || m_ds->value(QStringLiteral("pRespuesta")).toInt() == RegisterFilters::ReplyReceived);
}

bool TFormEditarRegistroDoc::deleteRecord()
{
    // The Id is read first, because once the base form has deleted the record it can no longer be
    // taken from there.
    const qint64 id = m_ds->value(QStringLiteral("Id")).toLongLong();
    Engine &engine = *m_data->engine();
    {
        // The inner block limits the transaction's life, so it is over before the lookups and the
        // list are read again. Each early return leaves the block without reaching the commit.
        Transaction tx(engine);
        if (!TFormEditarDocumento::deleteRecord())
            return false;
        try {
            RegisterEntries::forgetAnswered(engine, id);
            tx.commit();
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
            return false;
        }
    }
    m_data->TblRegistroDocAux->invalidateLookups();
    if (m_list->isOpen())
        m_list->refresh();
    return true;
}
