/*
 * Builds three catalogue editors on TFormEditarCatalogo, for the register's entities (14),
 * contacts (15) and dossiers (16). The constructors lay out the rows and bind the boxes to fields,
 * and the overrides decide when the record can be accepted and where a text handed over at
 * creation goes. The contact editor also depends on the entities table, both for its lookup box
 * and for finding the owner of a new contact.
 */
#include "catalogues/RegisterCatalogueEditors.h"

#include "editors/TFormVerMemo.h"
#include "tools/tBotonFecha.h"
#include "ui/DataControls.h"
#include "ui/Icons.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>

namespace {
// Shared by the entity and contact editors. The row is added through a function passed in, because
// this helper is not a member of the dialogs. Tab leaves the memo instead of being typed into the
// address.
QPlainTextEdit *addressRow(QWidget *panel, DataBinder *binder, DataSet *ds, OptionsRecord &options,
                           const std::function<void(const QString &, QWidget *)> &addRow)
{
    auto *memo = new QPlainTextEdit(panel);
    memo->setObjectName(QStringLiteral("mDireccion"));
    memo->setTabChangesFocus(true);
    memo->setFixedHeight(70);
    addRow(QStringLiteral("&Dirección"), memo);
    binder->bind(memo, QStringLiteral("mDireccion"));
    Configurar_Memo(memo, ds, QStringLiteral("mDireccion"), options);
    return memo;
}
} // namespace

TFormEditarEntidadReg::TFormEditarEntidadReg(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : TFormEditarCatalogo(14, data, options, parent)
{
    setObjectName(QStringLiteral("TFormEditarEntidadReg"));
    addNameRow(QStringLiteral("&Entidad"));
    mDireccion = addressRow(PanelDatos, binder, dataSet(), m_options, [this](const QString &l, QWidget *w) { addRow(l, w); });
    addNotesRow();
}

TFormEditarContactoReg::TFormEditarContactoReg(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : TFormEditarCatalogo(15, data, options, parent)
{
    setObjectName(QStringLiteral("TFormEditarContactoReg"));
    luEntidad = new LookupBox(data->TblEntidadesReg, QStringLiteral("sNombre"), PanelDatos);
    luEntidad->setObjectName(QStringLiteral("luEntidad"));
    BtnEntidades = new QToolButton(PanelDatos);
    BtnEntidades->setObjectName(QStringLiteral("BtnEntidades"));
    BtnEntidades->setIcon(Icons::standard(QStyle::SP_DirHomeIcon));
    BtnEntidades->setToolTip(QStringLiteral("Entidades del registro"));
    BtnLimpiarEntidad = clearButton(QStringLiteral("BtnLimpiarEntidad"));
    addRow(QStringLiteral("&Entidad"), boxRow(PanelDatos, {luEntidad, BtnEntidades, BtnLimpiarEntidad}), luEntidad);
    binder->bind(luEntidad, QStringLiteral("pEntidad"));
    // A text that is not among the entities is handed on with function 14, the entity catalogue,
    // so the missing entity can be created from here.
    luEntidad->notInList = [this](LookupBox *box, const QString &text) { Crear_Desde_Lookup(14, box, text, m_data, m_options); };
    connect(BtnEntidades, &QToolButton::clicked, this, [this] { openCatalogue(QStringLiteral("AccEntidadesReg"), {luEntidad}); });
    connect(BtnLimpiarEntidad, &QToolButton::clicked, luEntidad, &LookupBox::clearKey);
    addNameRow(QStringLiteral("C&ontacto"));
    edCargo = addBoxRow(QStringLiteral("edCargo"), QStringLiteral("Ca&rgo"), QStringLiteral("sCargo"));
    // A position alone is enough to accept a contact, so typing in this box must re-evaluate the
    // rule as well.
    connect(edCargo, &QLineEdit::textChanged, this, &TFormEditarContactoReg::acceptRule);
    mDireccion = addressRow(PanelDatos, binder, dataSet(), m_options, [this](const QString &l, QWidget *w) { addRow(l, w); });
    addNotesRow();
}

// A contact needs a name or a position: an empty name with "Director" passes, while an empty name
// with a position of blanks does not.
bool TFormEditarContactoReg::acceptAllowed() const
{
    return hasName() || !edCargo->text().trimmed().isEmpty();
}

// The text handed over becomes the position, not the name. The owner is then searched by name
// without regard to case, so "north office" finds "North Office"; the first match wins, and
// without a match pEntidad is left as it is. The entities table is opened first if needed, since
// the search runs over its rows.
void TFormEditarContactoReg::afterInsert(const QString &name)
{
    if (!name.isEmpty())
        dataSet()->setValue(QStringLiteral("sCargo"), name);
    if (ownerName.isEmpty())
        return;
    DataSet *entities = m_data->TblEntidadesReg;
    if (!entities->isOpen())
        entities->open();
    for (int r = 0; r < entities->recordCount(); ++r)
        if (entities->valueAt(r, QStringLiteral("sNombre")).toString().compare(ownerName, Qt::CaseInsensitive) == 0) {
            dataSet()->setValue(QStringLiteral("pEntidad"), entities->valueAt(r, QStringLiteral("Id")));
            break;
        }
}

// The entities are read again before the box returns to the record's pEntidad, so that the key is
// looked up in the fresh list.
void TFormEditarContactoReg::beforeShow()
{
    luEntidad->reload();
    luEntidad->resetToField();
    const bool editing = mode() == meEditar || mode() == meCrear;
    BtnEntidades->setEnabled(editing);
    BtnLimpiarEntidad->setEnabled(editing);
}

TFormEditarExpedienteReg::TFormEditarExpedienteReg(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : TFormEditarCatalogo(16, data, options, parent)
{
    setObjectName(QStringLiteral("TFormEditarExpedienteReg"));
    // The dossier is known by its number: the first box of the dialog.
    edNombre->setObjectName(QStringLiteral("edNumero"));
    addRow(QStringLiteral("Nú&mero"), edNombre);
    binder->bind(edNombre, QStringLiteral("sNumero"));
    edDescripcion = addBoxRow(QStringLiteral("edDescripcion"), QStringLiteral("&Descripción"), QStringLiteral("sDescripcion"));
    edFecha = new QLineEdit(PanelDatos);
    edFecha->setObjectName(QStringLiteral("edFecha"));
    BtnFecha = new tBotonFecha(edFecha, PanelDatos);
    BtnFecha->setObjectName(QStringLiteral("BtnFecha"));
    BtnFecha->Titulo = QStringLiteral("Fecha de creación del expediente");
    BtnFecha->fVacia = true;
    addRow(QStringLiteral("&Fecha de creación"), boxRow(PanelDatos, {edFecha, BtnFecha}), edFecha);
    binder->bindDate(edFecha, QStringLiteral("Fecha"));
    addNotesRow();
}

// The number box stands in for the name, so the description and the date play no part in the
// decision.
bool TFormEditarExpedienteReg::acceptAllowed() const
{
    return hasName();
}

// The text handed over goes to sNumero, the field that the first box shows; an empty one leaves
// the new record's number untouched.
void TFormEditarExpedienteReg::afterInsert(const QString &name)
{
    if (!name.isEmpty())
        dataSet()->setValue(QStringLiteral("sNumero"), name);
}
