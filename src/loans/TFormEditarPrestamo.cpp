/*
 * Runs one loan through a modal dialog that creates, edits, returns or deletes it, and writes the
 * result through the Loans functions. Ejecutar is the way in: it fills m_loan from the current row
 * of a list, load() copies it to the boxes, and setControlStates() locks what the mode may not
 * change. Accept then checks the boxes, builds a loan from them over a copy of m_loan and writes
 * it, after which the open lists are read again. The controls are built once while Ejecutar resets
 * the run's state at its start, so one dialog can serve several runs.
 */
#include "loans/TFormEditarPrestamo.h"

#include "base/Messages.h"
#include "base/tExcepcion.h"
#include "catalogues/TFormEditarCatalogo.h"
#include "datastore/Schema.h"
#include "editors/TFormVerMemo.h"
#include "formats/OptionsRecord.h"
#include "tools/tBotonFecha.h"
#include "ui/Aspecto.h"
#include "ui/BusyCursor.h"
#include "ui/DataControls.h"
#include "ui/Idioma.h"
#include "ui/TFmCalendario.h"
#include "ui/Utilidades.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The program's order of day and month, as the lists show dates.
QString dateFormat()
{
    return Utilidades::dateSettings().shortDateFormat;
}

// An invalid QDate comes back both for an empty box and for text that does not parse. A caller
// that must tell them apart has to test the text itself first, as Validar_Datos does.
QDate dateOf(const QLineEdit *box)
{
    // With an input mask, text() drops the blanks but keeps the separators, so an empty box reads
    // "//" and a plain isEmpty() would miss it.
    if (FechaBox::isEmptyText(box->text()))
        return {};
    return QDate::fromString(box->text(), dateFormat());
}

// The inverse of dateOf: an invalid date empties the box, so a loan without a due or return date
// shows blank.
void showDate(QLineEdit *box, const QDate &date)
{
    box->setText(date.isValid() ? date.toString(dateFormat()) : QString());
}

// The main window's command that opens the contacts, for the look of the button that runs it.
QAction *contactsCommand()
{
    // The command is found by its object name under whichever top-level window holds it. Null
    // means no window has it, and Ejecutar then leaves the button as the constructor made it.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *a = top->findChild<QAction *>(QStringLiteral("AccContactos")))
            return a;
    return nullptr;
}

} // namespace

QString TFormEditarPrestamo::errorContext()
{
    return QStringLiteral("The action performed on the Loans database has been cancelled because the following error has occurred:");
}

// Builds the controls with no loan in them. The data module is dereferenced here for the contacts
// and the loans tables, so it must not be null.
TFormEditarPrestamo::TFormEditarPrestamo(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : QDialog(parent), m_data(data), m_options(options)
{
    setObjectName(QStringLiteral("TFormEditarPrestamo"));
    setProperty("helpContext", 37020);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    PanelDatos = new QWidget(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    auto *form = formLayout(PanelDatos);
    layout->addWidget(PanelDatos, 1);
    // The field and its buddy are passed apart because a row may hold a box together with its
    // buttons, while the caption's shortcut must reach the box itself. The caption's name is
    // derived from the buddy's object name, so the buddy has to be named before this is called.
    const auto addRow = [&](const QString &label, QWidget *field, QWidget *buddy) {
        auto *caption = new QLabel(label, PanelDatos);
        caption->setObjectName(captionName(buddy->objectName()));
        caption->setBuddy(buddy);
        form->addRow(caption, field);
    };
    const auto lineBox = [&](const char *name) {
        auto *box = new QLineEdit(PanelDatos);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    const auto dateButton = [&](QLineEdit *box, const char *name, const char *title) {
        // The mask fixes two, two and four digits, and dateFormat() decides which pair is the day:
        // under dd/MM/yyyy, 05/03/2024 is 5 March; under MM/dd/yyyy it is 3 May. The two must keep
        // the same shape, or typed dates stop parsing.
        box->setInputMask(QStringLiteral("99/99/9999;_"));
        auto *b = new tBotonFecha(box, PanelDatos);
        b->setObjectName(QString::fromLatin1(name));
        b->Titulo = QString::fromUtf8(title);
        b->setToolTip(b->Titulo);
        b->fVacia = true;
        // This signal also fires when load() fills the box from code; acceptRule ignores those
        // calls because m_shown is still false then.
        connect(box, &QLineEdit::textChanged, this, &TFormEditarPrestamo::acceptRule);
        return b;
    };

    edObjeto = lineBox("edObjeto");
    edNombre = lineBox("edNombre");
    // Click focus lets the user select and copy the text, while Tab passes these two boxes by.
    for (QLineEdit *box : {edObjeto, edNombre}) {
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::ClickFocus);
    }
    addRow(QStringLiteral("Objeto"), edObjeto, edObjeto);
    addRow(QStringLiteral("Nombre"), edNombre, edNombre);

    edFechaPrestamo = lineBox("edFechaPrestamo");
    BtnFechaPrestamo = dateButton(edFechaPrestamo, "BtnFechaPrestamo", "Fecha del préstamo");
    addRow(QStringLiteral("&Fecha préstamo"), boxRow(PanelDatos, {edFechaPrestamo, BtnFechaPrestamo}), edFechaPrestamo);
    edFechaLimiteDevolucion = lineBox("edFechaLimiteDevolucion");
    BtnFechaLimiteDevolucion = dateButton(edFechaLimiteDevolucion, "BtnFechaLimiteDevolucion", "Fecha límite para la devolución");
    addRow(QStringLiteral("&Límite devolución"), boxRow(PanelDatos, {edFechaLimiteDevolucion, BtnFechaLimiteDevolucion}),
           edFechaLimiteDevolucion);

    luPrestadoA = new LookupBox(data->TblContactos, QStringLiteral("sNombre"), PanelDatos);
    luPrestadoA->setObjectName(QStringLiteral("luPrestadoA"));
    luPrestadoA->notInList = [this](LookupBox *box, const QString &text) { Crear_Desde_Lookup(19, box, text, m_data, m_options); };
    connect(luPrestadoA, &LookupBox::keyChanged, this, &TFormEditarPrestamo::acceptRule);
    BtnPrestadoA = new QToolButton(PanelDatos);
    BtnPrestadoA->setObjectName(QStringLiteral("BtnPrestadoA"));
    BtnPrestadoA->setIcon(Icons::standard(QStyle::SP_DirHomeIcon));
    BtnPrestadoA->setToolTip(QStringLiteral("Contactos"));
    connect(BtnPrestadoA, &QToolButton::clicked, this, [this] {
        // The contacts list may add, rename or delete the borrower: the box reads its list again and keeps its choice.
        const QVariant key = luPrestadoA->key();
        // The contacts list is opened by command name through this hook. When no hook is set, the
        // click still reads the box's list again.
        if (TFormEditarCatalogo::runMainAction)
            TFormEditarCatalogo::runMainAction(QStringLiteral("AccContactos"));
        luPrestadoA->reload();
        luPrestadoA->setKey(key);
    });
    BtnLimpiarPrestadoA = new QToolButton(PanelDatos);
    BtnLimpiarPrestadoA->setObjectName(QStringLiteral("BtnLimpiarPrestadoA"));
    BtnLimpiarPrestadoA->setIcon(Icons::standard(QStyle::SP_LineEditClearButton));
    BtnLimpiarPrestadoA->setToolTip(QStringLiteral("Clear the field contents"));
    connect(BtnLimpiarPrestadoA, &QToolButton::clicked, luPrestadoA, &LookupBox::clearKey);
    addRow(QStringLiteral("&Prestado a"), boxRow(PanelDatos, {luPrestadoA, BtnPrestadoA, BtnLimpiarPrestadoA}), luPrestadoA);

    edFechaDevolucion = lineBox("edFechaDevolucion");
    BtnFechaDevolucion = dateButton(edFechaDevolucion, "BtnFechaDevolucion", "Fecha de devolución");
    addRow(QStringLiteral("Fecha &devolución"), boxRow(PanelDatos, {edFechaDevolucion, BtnFechaDevolucion}), edFechaDevolucion);

    mNotas = new QPlainTextEdit(PanelDatos);
    mNotas->setObjectName(QStringLiteral("mNotas"));
    // Tab moves on to the next control instead of putting a tab character in the notes.
    mNotas->setTabChangesFocus(true);
    addRow(QStringLiteral("&Notas"), mNotas, mNotas);
    Configurar_Memo(mNotas, data->TblPrestamos, QStringLiteral("mNotas"), options);

    auto *panelBotones = new QWidget(this);
    panelBotones->setObjectName(QStringLiteral("PanelBotones"));
    auto *buttons = new QHBoxLayout(panelBotones);
    buttons->addStretch();
    addAcceptCancel(buttons, panelBotones, BtnAceptar, BtnCancelar);
    buttons->addStretch();
    layout->addWidget(panelBotones);
    BtnAceptar->setEnabled(false);
    connect(BtnAceptar, &QPushButton::clicked, this, &TFormEditarPrestamo::BtnAceptarClick);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns Accepted when the loan was written or deleted, and Rejected when the user cancels, there
// is no row to work on or an error was reported. An origin of 1 or 2 names the list of lent
// records to work from; for other codes the current row of TblPrestamos is taken, and a new loan
// is refused because there is no record to lend.
int TFormEditarPrestamo::Ejecutar(tModoEdicion mode, bool returning, int origin)
{
    m_mode = mode;
    // A return is a form of editing, so the flag is dropped in the other modes.
    m_returning = returning && mode == meEditar;
    m_origin = origin;
    m_returned = false;
    m_shown = false;
    m_list = nullptr;
    m_loan = Loans::Loan{};
    // Clears the result a previous run left in the dialog.
    setResult(QDialog::Rejected);
    BtnAceptar->setEnabled(false);
    const bool fromList = !Loans::tableOf(origin).isEmpty();
    DataSet *loans = m_data->TblPrestamos;
    const QString singular = Schema::singularName(22);
    try {
        if (!loans->isOpen())
            loans->open();
        if (mode == meCrear) {
            // A new loan needs an open list standing on a row; a negative recNo means there is
            // none.
            m_list = fromList ? m_data->DataSet_Funcion(origin) : nullptr;
            if (!m_list || !m_list->isOpen() || m_list->recNo() < 0)
                return QDialog::Rejected;
            // The dates stay invalid, so Accept remains off until a loan date is entered. Whether
            // the record is already on loan is not tested here: Loans::lend does that under a lock
            // when the loan is saved.
            m_loan.function = origin;
            m_loan.record = m_list->value(QStringLiteral("Id")).toLongLong();
            m_loan.name = m_list->value(QStringLiteral("sNombre")).toString();
            setWindowTitle(QStringLiteral("New ") + singular);
        } else if (mode == meEditar || mode == meEliminar) {
            // From a list of lent records the loan is found through the record's pPrestamo, which
            // is null when it is not on loan.
            if (mode == meEditar && fromList) {
                m_list = m_data->DataSet_Funcion(origin);
                if (!m_list || !m_list->isOpen() || m_list->recNo() < 0 || m_list->isNull(QStringLiteral("pPrestamo")))
                    return QDialog::Rejected;
                const qint64 id = m_list->value(QStringLiteral("pPrestamo")).toLongLong();
                // Loans::read throws for a loan that is gone; asking for the key first ends the
                // run quietly instead of with an error report.
                if (!m_data->engine()->scalar(QStringLiteral("select Id from BdPrestamos where Id = ?"), {id}).isValid())
                    return QDialog::Rejected;
                m_loan = Loans::read(*m_data->engine(), id);
            } else {
                // Deleting comes here whatever the origin, so it acts on the current row of the
                // loans list. m_list is then taken from the loan itself, so that the lent record's
                // list is refreshed too.
                if (loans->recNo() < 0)
                    return QDialog::Rejected;
                m_loan = Loans::read(*m_data->engine(), loans->value(QStringLiteral("Id")).toLongLong());
                if (!Loans::tableOf(m_loan.function).isEmpty())
                    m_list = m_data->DataSet_Funcion(m_loan.function);
            }
            // Records whether the stored loan was already returned. It is taken before today's
            // date is proposed below, so a proposed date does not count as a return.
            m_returned = m_loan.returned.isValid();
            if (mode == meEditar) {
                // The name follows the record while it can be found.
                const QString table = Loans::tableOf(m_loan.function);
                if (!table.isEmpty()) {
                    const QVariant name = m_data->engine()->scalar(QStringLiteral("select sNombre from %1 where Id = ?").arg(table),
                                                                   {m_loan.record});
                    // With no record or no name found, the name stored in the loan stays. A name
                    // found here is also written on saving, as loanFromControls starts from
                    // m_loan.
                    if (name.isValid() && !name.isNull())
                        m_loan.name = name.toString();
                }
                setWindowTitle((m_returning ? QStringLiteral("Return ") : QStringLiteral("Edit ")) + singular);
            } else {
                setWindowTitle(QStringLiteral("Delete ") + singular);
            }
        } else {
            return QDialog::Rejected;
        }
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
        return QDialog::Rejected;
    }
    load();
    // A return happens today unless the user says otherwise: the date is proposed, chosen whole.
    if (m_returning && !m_loan.returned.isValid()) {
        showDate(edFechaDevolucion, QDate::currentDate());
        edFechaDevolucion->selectAll();
    }
    // With this option off, the loan is deleted without showing the dialog. load() must have run
    // before, because deleteLoan takes the name for its question from edNombre.
    if (mode == meEliminar && !m_options.value(QStringLiteral("chbVerRegBorrar")).toBool()) {
        const bool deleted = deleteLoan();
        refreshLists();
        return deleted ? QDialog::Accepted : QDialog::Rejected;
    }
    setControlStates();
    if (QAction *contacts = contactsCommand()) {
        // The main window's contacts command has no picture of its own: the button keeps its own then.
        if (!contacts->icon().isNull())
            BtnPrestadoA->setIcon(contacts->icon());
        BtnPrestadoA->setToolTip(contacts->toolTip().isEmpty() ? contacts->text().remove(QLatin1Char('&')) : contacts->toolTip());
    }
    // The look is applied on the first showing alone; the property marks the dialog for later
    // runs.
    if (!property("vekLook").toBool()) {
        setProperty("vekLook", true);
        Aspecto::AplicarAspecto(this, m_options);
    }
    Idioma::traducir(this);
    // From here on, changes in the boxes drive the Accept button.
    m_shown = true;
    if (mode == meEliminar) {
        // acceptRule does nothing when deleting, so Accept is switched on here, even for a loan
        // without a valid date.
        BtnAceptar->setEnabled(true);
        BtnAceptar->setFocus();
    } else {
        (m_returning ? static_cast<QWidget *>(edFechaDevolucion) : luPrestadoA)->setFocus();
        // The changes made by load() were ignored, so the rule is applied once to the values now
        // in the boxes.
        acceptRule();
    }
    const int result = TFormEditarCatalogo::runModal(*this);
    m_shown = false;
    // After a cancel the rows are not read again; the lent record's list just repeats its
    // after-scroll step.
    if (result == QDialog::Accepted)
        refreshLists();
    else if (m_list && m_list->isOpen())
        m_list->runAfterScroll();
    return result;
}

void TFormEditarPrestamo::load()
{
    QString kind;
    try {
        kind = m_data->engine()->scalar(QStringLiteral("select sNombre from BdFunciones where Id = ?"), {m_loan.function}).toString();
    } catch (const std::exception &e) {
        // The kind is for display alone, so a failed query is logged and leaves the box empty
        // without stopping the run.
        logSilently(QStringLiteral("The kind of a lent object"), e);
    }
    edObjeto->setText(kind);
    edNombre->setText(m_loan.name);
    showDate(edFechaPrestamo, m_loan.lent);
    showDate(edFechaLimiteDevolucion, m_loan.due);
    showDate(edFechaDevolucion, m_loan.returned);
    // The list is read again before the key is set, so that contacts added since the last run can
    // be found.
    luPrestadoA->reload();
    // Null and 0 both convert to 0 and show as no borrower.
    luPrestadoA->setKey(m_loan.borrower.toLongLong() > 0 ? m_loan.borrower : QVariant());
    // The memo works with bare line feeds: "a\r\nb" is shown as "a\nb", and loanFromControls turns
    // it back. The copy keeps m_loan.notes unchanged, since replace() edits in place.
    mNotas->setPlainText(QString(m_loan.notes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Line edits and memos keep their text selectable when locked, while other widgets have no such
// state here and are disabled. Locked boxes also leave the Tab order and take the colour from the
// options.
void TFormEditarPrestamo::setReadOnly(QWidget *box, bool readOnly)
{
    const QColor readOnlyColour = m_options.value(QStringLiteral("edColorControlesInfo")).value<QColor>();
    QPalette p = box->palette();
    p.setColor(QPalette::Base, readOnly ? readOnlyColour : QColor(Qt::white));
    box->setPalette(p);
    box->setFocusPolicy(readOnly ? Qt::ClickFocus : Qt::StrongFocus);
    if (auto *line = qobject_cast<QLineEdit *>(box))
        line->setReadOnly(readOnly);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(box))
        memo->setReadOnly(readOnly);
    else
        box->setEnabled(!readOnly);
}

void TFormEditarPrestamo::setControlStates()
{
    const bool deleting = m_mode == meEliminar;
    // Disabling the panel disables everything inside it, so nothing in a loan being deleted can be
    // changed.
    PanelDatos->setEnabled(!deleting);
    for (QWidget *box : {edObjeto, edNombre})
        setReadOnly(box, true);
    setReadOnly(mNotas, deleting);
    // A return writes its date only; a loan still open has none to write; a returned loan may correct both.
    const bool loanEditable = !deleting && !m_returning;
    // For example, a new loan or an open one being edited gives loanEditable true and this false;
    // a return gives the reverse; editing a returned loan gives true for both.
    const bool returnEditable = !deleting && (m_returning || (m_mode == meEditar && m_returned));
    for (QWidget *box : {static_cast<QWidget *>(luPrestadoA), static_cast<QWidget *>(edFechaPrestamo),
                         static_cast<QWidget *>(edFechaLimiteDevolucion)})
        setReadOnly(box, !loanEditable);
    setReadOnly(edFechaDevolucion, !returnEditable);
    for (QWidget *button : {static_cast<QWidget *>(BtnPrestadoA), static_cast<QWidget *>(BtnLimpiarPrestadoA),
                            static_cast<QWidget *>(BtnFechaPrestamo), static_cast<QWidget *>(BtnFechaLimiteDevolucion)})
        button->setEnabled(loanEditable);
    BtnFechaDevolucion->setEnabled(returnEditable);
}

// A readable loan date is all that Accept waits for. The other checks are left to Validar_Datos,
// which can tell the user which box is at fault.
void TFormEditarPrestamo::acceptRule()
{
    if (m_shown && m_mode != meEliminar)
        BtnAceptar->setEnabled(dateOf(edFechaPrestamo).isValid());
}

Loans::Loan TFormEditarPrestamo::loanFromControls() const
{
    // Starting from the loan as read carries over what has no editable box: its key, function,
    // record and name.
    Loans::Loan l = m_loan;
    l.lent = dateOf(edFechaPrestamo);
    l.due = dateOf(edFechaLimiteDevolucion);
    l.returned = dateOf(edFechaDevolucion);
    const QVariant borrower = luPrestadoA->key();
    l.borrower = borrower.toLongLong() > 0 ? borrower : QVariant();
    l.notes = mNotas->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return l;
}

QWidget *TFormEditarPrestamo::fieldOf(const QString &field) const
{
    if (field == QLatin1String("FechaLimiteDevolucion"))
        return edFechaLimiteDevolucion;
    if (field == QLatin1String("FechaDevolucion"))
        return edFechaDevolucion;
    // The loan date box also answers for other field names, so the result is never null and can
    // take the focus.
    return edFechaPrestamo;
}

bool TFormEditarPrestamo::Validar_Datos()
{
    // A date half typed is not taken for an empty one.
    for (QLineEdit *box : {edFechaPrestamo, edFechaLimiteDevolucion, edFechaDevolucion}) {
        // This must come before loanFromControls: dateOf would turn a half-typed date into the
        // same invalid date as an empty box, and it would be saved as no date.
        if (!FechaBox::valid(box->text(), true, dateFormat())) {
            Messages::Avisar(QStringLiteral("Warning"), QStringLiteral("\"%1\" is not a valid date").arg(box->text()), Messages::Warning);
            box->setFocus();
            return false;
        }
    }
    // A loan returned before keeps its return: the checks of a return apply to it too.
    if (const auto problem = Loans::validate(loanFromControls(), m_returning || m_returned)) {
        // The message names the box it is about, by its caption.
        QWidget *box = fieldOf(problem->field);
        const QString name = captionOf(this, box);
        Messages::Avisar(QStringLiteral("Warning"), name.isEmpty() ? problem->text : QStringLiteral("%1\r\r\"%2\"").arg(problem->text, name),
                         Messages::Warning);
        box->setFocus();
        return false;
    }
    return true;
}

// The dialog closes only after a successful write or deletion. Each failure returns without
// done(), so what the user typed stays in the boxes.
void TFormEditarPrestamo::BtnAceptarClick()
{
    // A disabled button sends no clicks; this covers the slot being called directly.
    if (!BtnAceptar->isEnabled())
        return;
    // Moving the focus ends the editing of the focused box (the borrower's box commits its text).
    BtnAceptar->setFocus();
    if (m_mode == meEliminar) {
        if (deleteLoan())
            done(QDialog::Accepted);
        return;
    }
    if (!Validar_Datos())
        return;
    // An edit and a return take the same path from here: a return differs by the date now in
    // l.returned, which Validar_Datos has checked.
    Loans::Loan l = loanFromControls();
    try {
        // The scope ends before the catch block runs, so an error is reported with the normal
        // cursor.
        BusyCursor::Scope busy;
        if (m_mode == meCrear)
            l.id = Loans::lend(*m_data->engine(), l);
        else
            Loans::save(*m_data->engine(), l);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e, errorContext());
        return;
    }
    // Keeps the saved values, including the key that lend gave to a new loan.
    m_loan = l;
    done(QDialog::Accepted);
}

// Serves both the shown dialog and the deletion without one. False means either that the user
// declined or that the removal failed; the failure has already been reported.
bool TFormEditarPrestamo::deleteLoan()
{
    if (m_options.value(QStringLiteral("chbConfirmarBorrar")).toBool() && !Utilidades::preguntarBorrar(edNombre->text()))
        return false;
    try {
        BusyCursor::Scope busy;
        Loans::remove(*m_data->engine(), m_loan.id);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e, errorContext());
        return false;
    }
    return true;
}

void TFormEditarPrestamo::refreshLists()
{
    // The loans and the lent record's list read again, each on the row it was on; the list's panels follow.
    for (DataSet *ds : {static_cast<DataSet *>(m_data->TblPrestamos), m_list}) {
        if (!ds || !ds->isOpen())
            continue;
        // The loan is already written when this follows a save, so a failed reading is logged
        // rather than shown as an error, and it does not keep the other list from being read.
        try {
            ds->refresh();
        } catch (const std::exception &e) {
            logSilently(QStringLiteral("Reading again ") + ds->name(), e);
        }
    }
}
