/*
 * Runs one modal dialog that adds, copies, edits or deletes a catalogue record. Ejecutar brings
 * the dataset into the state the mode needs, loads the bound boxes and blocks in runModal;
 * meanwhile BtnAceptarClick posts or deletes, and done cancels an edit or insert still pending.
 * When the list cannot be written, all this goes through a live twin that is opened for each run
 * and closed after it. Subclasses hook into fixed points of that path, so the order of steps in
 * Ejecutar is part of what they rely on.
 */
#include "catalogues/TFormEditarCatalogo.h"

#include "base/Messages.h"
#include "datastore/Schema.h"
#include "datastore/TableUtils.h"
#include "base/tExcepcion.h"
#include "editors/TFormVerMemo.h"
#include "ui/Aspecto.h"
#include "ui/DataControls.h"
#include "ui/Idioma.h"
#include "formats/OptionsRecord.h"
#include "ui/Utilidades.h"
#include "ui/Icons.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// A replacement must return a dialog result as exec does, because Ejecutar hands the value on to
// its caller unchanged.
std::function<int(QDialog &)> TFormEditarCatalogo::runModal = [](QDialog &d) { return d.exec(); };
std::function<void(const QString &)> TFormEditarCatalogo::runMainAction;

void TFormEditarCatalogo::openCatalogue(const QString &action, std::initializer_list<LookupBox *> boxes)
{
    // With no main window action installed the list is not opened, but the boxes are still read
    // again.
    if (runMainAction)
        runMainAction(action);
    // Reloading comes first, so each box is set back to its field's value with the fresh list
    // already in place.
    for (LookupBox *box : boxes) {
        box->reload();
        box->resetToField();
    }
}

// Members are initialised in the order the class declares them, so m_list must stay declared
// before m_ds, which starts as a copy of it.
TFormEditarCatalogo::TFormEditarCatalogo(int functionCode, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : QDialog(parent), m_data(data), m_options(options), m_code(functionCode), m_list(data->DataSet_Funcion(functionCode)),
      m_ds(m_list)
{
    // A list query that is read-only (entities, contacts) is written through its live twin.
    if (m_list && !m_list->isLive())
        if (auto *live = qobject_cast<Query *>(data->dataSet(TableUtils::twinName(m_list->name())))) {
            // Both pointers change together: m_live tells Ejecutar that a twin must be opened and
            // closed, while m_ds is what the boxes read and write. When the twin's name gives no
            // Query, m_ds stays on the list.
            m_live = live;
            m_ds = live;
        }
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    PanelDatos = new QWidget(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    form = formLayout(PanelDatos);
    layout->addWidget(PanelDatos, 1);
    PanelBotones = new QWidget(this);
    PanelBotones->setObjectName(QStringLiteral("PanelBotones"));
    auto *buttons = new QHBoxLayout(PanelBotones);
    buttons->addStretch();
    addAcceptCancel(buttons, PanelBotones, BtnAceptar, BtnCancelar);
    // Accept starts disabled; acceptRule enables it once the entry is acceptable, and delete mode
    // enables it directly.
    BtnAceptar->setEnabled(false);
    buttons->addStretch();
    layout->addWidget(PanelBotones);
    connect(BtnAceptar, &QPushButton::clicked, this, &TFormEditarCatalogo::BtnAceptarClick);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // Created after the choice between list and twin, since the binder keeps to the dataset it is
    // given here.
    binder = new DataBinder(m_ds, this);
    connect(binder, &DataBinder::changed, this, &TFormEditarCatalogo::acceptRule);
    // Made here and not in addNameRow because hasName, the delete questions and the focus step in
    // Ejecutar use this box directly.
    edNombre = new QLineEdit(this);
    edNombre->setObjectName(QStringLiteral("edNombre"));
    setProperty("helpContext", 515);
}

QString TFormEditarCatalogo::singularName() const
{
    return Schema::singularName(m_code);
}

void TFormEditarCatalogo::addNameRow(const QString &label)
{
    addRow(label, edNombre);
    binder->bind(edNombre, QStringLiteral("sNombre"));
}

// For a row made of a box and its buttons, field is the container and buddy the box itself, which
// then takes the label's shortcut key. The caption's object name derives from that widget's, so
// the widget must be named before this call.
void TFormEditarCatalogo::addRow(const QString &label, QWidget *field, QWidget *buddy)
{
    auto *caption = new QLabel(label, PanelDatos);
    caption->setBuddy(buddy ? buddy : field);
    caption->setObjectName(captionName((buddy ? buddy : field)->objectName()));
    form->addRow(caption, field);
}

QLineEdit *TFormEditarCatalogo::addBoxRow(const QString &name, const QString &label, const QString &field)
{
    auto *box = new QLineEdit(PanelDatos);
    box->setObjectName(name);
    addRow(label, box);
    binder->bind(box, field);
    return box;
}

void TFormEditarCatalogo::addNotesRow(const QString &label)
{
    mNotas = new QPlainTextEdit(PanelDatos);
    mNotas->setObjectName(QStringLiteral("mNotas"));
    // Tab moves on to the next box instead of typing a tab character into the notes.
    mNotas->setTabChangesFocus(true);
    addRow(label, mNotas);
    binder->bind(mNotas, QStringLiteral("mNotas"));
    Configurar_Memo(mNotas, m_ds, QStringLiteral("mNotas"), m_options);
}

QToolButton *TFormEditarCatalogo::clearButton(const QString &name)
{
    auto *b = new QToolButton(PanelDatos);
    b->setObjectName(name);
    b->setIcon(Icons::standard(QStyle::SP_LineEditClearButton));
    b->setToolTip(QStringLiteral("Clear the field contents"));
    return b;
}

// Without a server every right is granted. With one, a single shared bit is enough: asking for 6
// when the user holds 4 gives 4, which counts as allowed.
bool TFormEditarCatalogo::allowed(int right) const
{
    return !m_data->isServer() || (m_data->derechosUsuario(m_data->serverUser()) & right);
}

bool TFormEditarCatalogo::hasName() const
{
    return !edNombre->text().trimmed().isEmpty();
}

bool TFormEditarCatalogo::acceptAllowed() const
{
    return hasName();
}

// The binder reports changes while Ejecutar is still loading the boxes too; m_shown keeps those
// from enabling the button. Delete mode is left out because its button does not depend on what the
// boxes hold.
void TFormEditarCatalogo::acceptRule()
{
    if (m_shown && m_mode != meEliminar)
        BtnAceptar->setEnabled(acceptAllowed());
}

// Runs after the insert, as the value goes into the new record. An empty name leaves sNombre as
// the insert made it.
void TFormEditarCatalogo::afterInsert(const QString &name)
{
    if (!name.isEmpty())
        m_ds->setValue(QStringLiteral("sNombre"), name);
}

// Returns the dialog's result. Rejected also covers the cases where the dialog does not appear:
// the twin lacks the record, the mode is unknown, or opening, editing or inserting threw.
int TFormEditarCatalogo::Ejecutar(tModoEdicion mode, const QString &name)
{
    m_mode = mode;
    // The same dialog object can be run again, so the key, the result and the button left by an
    // earlier run are reset first.
    m_postedKey.clear();
    setResult(QDialog::Rejected);
    BtnAceptar->setEnabled(false);
    const QColor readOnly = m_options.value(QStringLiteral("edColorControlesInfo")).value<QColor>();
    try {
        if (m_live) {
            if (!openLiveTwin(mode))
                return QDialog::Rejected;
        } else if (!m_ds->isOpen()) {
            m_ds->open();
        }
        // The dataset is open and the mode set at this point, but no edit or insert has begun.
        beforeRun();
        switch (mode) {
        case meEditar:
            setWindowTitle(QStringLiteral("Edit ") + singularName());
            binder->setEditable(true, readOnly);
            PanelDatos->setEnabled(true);
            m_ds->edit();
            break;
        case meCrear:
            setWindowTitle((m_ds->copyOnAppend ? QStringLiteral("Copy ") : addCaption()) + singularName());
            binder->setEditable(true, readOnly);
            PanelDatos->setEnabled(true);
            m_ds->insert();
            // The flag that openLiveTwin set serves this one insert. The list's own copyOnAppend
            // is not touched here.
            if (m_live)
                m_live->copyOnAppend = false;
            afterInsert(name);
            break;
        case meEliminar:
            // Loaded before the possible early exit because Borrar_Registro takes the name for its
            // questions from edNombre.
            binder->load();
            if (!m_options.value(QStringLiteral("chbVerRegBorrar")).toBool()) {
                Borrar_Registro();
                if (m_live)
                    m_live->close();
                return QDialog::Accepted;
            }
            setWindowTitle(QStringLiteral("Delete ") + singularName());
            binder->setEditable(false, readOnly);
            PanelDatos->setEnabled(false);
            BtnAceptar->setEnabled(true);
            break;
        default:
            return QDialog::Rejected;
        }
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
        // An exception after edit or insert has begun would otherwise leave the dataset holding a
        // pending record.
        if (m_ds->state() == DataSet::Edit || m_ds->state() == DataSet::Insert)
            m_ds->cancel();
        if (m_live) {
            m_live->copyOnAppend = false;
            m_live->close();
        }
        return QDialog::Rejected;
    }
    // Loaded after the edit or insert, so that the boxes show the new record's values and not
    // those of the row before it. Only after this and beforeShow does m_shown let changes count as
    // the user's.
    binder->load();
    beforeShow();
    m_shown = true;
    if (mode != meEliminar)
        edNombre->setFocus();
    // A new record may be acceptable at once, for example when a name was passed in. An edit
    // starts with Accept disabled until something changes.
    if (mode == meCrear && acceptRuleOnShow())
        acceptRule();
    afterShow();
    // The look is applied once per dialog object, with the property as its marker; the translation
    // runs each time, after the title has been set.
    if (!property("vekLook").toBool()) {
        setProperty("vekLook", true);
        Aspecto::AplicarAspecto(this, m_options);
    }
    Idioma::traducir(this);
    const int result = runModal(*this);
    if (m_live) {
        // The key was saved on acceptance, so closing the twin does not lose it. After a cancel or
        // a delete it is invalid and the list is not moved.
        m_live->close();
        // The list shows the row just written.
        if (m_postedKey.isValid() && m_list->isOpen())
            m_list->locate(QStringLiteral("Id"), m_postedKey);
    }
    return result;
}

// Opens the twin on the list's current record. Editing and deleting need that record to be there
// still; creating goes on without it.
bool TFormEditarCatalogo::openLiveTwin(tModoEdicion mode)
{
    const QVariant listKey = m_list->isOpen() && !m_list->isEmpty() ? m_list->currentKey() : QVariant();
    const bool copy = m_list->copyOnAppend;
    m_data->Preparar_Query_Vivo(m_code, mode, m_live);
    m_live->open();
    const bool found = listKey.isValid() && m_live->locate(QStringLiteral("Id"), listKey);
    if (mode != meCrear && !found) {
        m_live->close();
        Messages::Avisar(QString(), QStringLiteral("The record you are trying to access has been deleted"), Messages::Warning);
        return false;
    }
    // Copying needs its source row: if it has gone from the twin, found is false and a plain new
    // record is inserted instead of a copy of some other row.
    m_live->copyOnAppend = mode == meCrear && copy && found;
    return true;
}

void TFormEditarCatalogo::BtnAceptarClick()
{
    // The slot is public, and a direct call does not pass through the button's own disabled state.
    if (!BtnAceptar->isEnabled())
        return;
    // Moving the focus ends the editing of the focused box (a lookup box commits its text).
    BtnAceptar->setFocus();
    if (m_mode == meEliminar) {
        Borrar_Registro();
        done(QDialog::Accepted);
        return;
    }
    // A name is kept without the spaces around it: "Ana Díaz " would be a second Ana Díaz that looks the same.
    if (edNombre->text() != edNombre->text().trimmed())
        edNombre->setText(edNombre->text().trimmed());
    // The rule is checked again since the focus change and the trimming may have altered the
    // boxes. Validar_Datos comes second, so it can count on the basic rule being met.
    if (!acceptAllowed() || !Validar_Datos())
        return;
    try {
        m_ds->post();
    } catch (const std::exception &e) {
        // A duplicate name or a record in use: the dialog stays open with the entry as typed.
        tExcepcion::instance().report(e);
        return;
    }
    m_postedKey = m_ds->lastPostedKey();
    done(QDialog::Accepted);
}

// Deletes the current record after up to three gates: the subclass's refusal, the question for a
// record in use, or else the optional confirmation. Failures are reported here and do not reach
// the caller.
void TFormEditarCatalogo::Borrar_Registro()
{
    try {
        if (deleteRefused())
            return;
        // An entry in use is never deleted unasked, whatever the confirmation option says: the records
        // that name it would show it empty from then on.
        const int uses = TableUtils::referencesTo(*m_data->engine(), m_ds->updateTable(), m_ds->value(QStringLiteral("Id")));
        if (uses > 0) {
            QString text = uses == 1 ? QStringLiteral("This record is used by another record: after it is deleted that one will show it "
                                                      "empty.\r\rDo you want to DELETE it all the same?")
                                     : QStringLiteral("This record is used by %1 other records: after it is deleted they will show it empty."
                                                      "\r\rDo you want to DELETE it all the same?").arg(uses);
            // The count was filled in before the name is added, so a name that itself contains %1
            // stays as it is.
            if (!edNombre->text().isEmpty())
                text += QStringLiteral("\r\r\"%1\"").arg(edNombre->text());
            if (!Messages::Preguntar(QStringLiteral("Delete record"), text, true, Messages::YesNo, Messages::Confirmation))
                return;
        } else if (m_options.value(QStringLiteral("chbConfirmarBorrar")).toBool() && !Utilidades::preguntarBorrar(edNombre->text())) {
            return;
        }
        m_ds->remove();
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
}

// Accept, Cancel and the window's close button all end here. Returning without calling
// QDialog::done keeps the dialog open.
void TFormEditarCatalogo::done(int result)
{
    if (result != QDialog::Accepted && isVisible()) {
        // Taking the focus away ends the editing of the current box, so that isModified sees its
        // last change.
        BtnCancelar->setFocus();
        if (m_ds->isModified() && !Utilidades::preguntarCancelar())
            return;
    }
    // Cleared before the cancel, so changes it causes in the boxes no longer reach the Accept
    // button.
    m_shown = false;
    if (m_ds->state() == DataSet::Edit || m_ds->state() == DataSet::Insert)
        m_ds->cancel();
    QDialog::done(result);
}
