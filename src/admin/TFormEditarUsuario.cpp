/*
 * Edits one user's name, password, rights, fixed computer and notes in a dialog built in code, for
 * creating, editing or deleting. The caller fills it with load(), hooks save and calls run();
 * accept() then passes row() and password() to save and closes only if nothing is refused. Both
 * ways of setting rights, a profile or single boxes, end in rightsChanged(), which keeps the boxes
 * consistent. m_updating silences the signals of changes made by code, and m_changed records
 * whether reject() must ask before discarding.
 */
#include "admin/TFormEditarUsuario.h"

#include "base/Messages.h"
#include "ui/DataControls.h"
#include "ui/Idioma.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

std::function<int(QDialog &)> TFormEditarUsuario::runModal = [](QDialog &d) { return d.exec(); };

TFormEditarUsuario::TFormEditarUsuario(Mode mode, const QList<std::pair<QString, ServerAccess::Rights>> &profiles, QWidget *parent)
    : QDialog(parent), m_mode(mode), m_profiles(profiles)
{
    setObjectName(QStringLiteral("TFormEditarUsuario"));
    setProperty("helpContext", 4310);
    setWindowTitle((mode == Create ? QStringLiteral("Create ") : mode == Edit ? QStringLiteral("Edit ") : QStringLiteral("Delete "))
                   + QStringLiteral("user"));
    auto *layout = new QVBoxLayout(this);
    auto *form = formLayout();
    layout->addLayout(form);
    const auto box = [&](const char *name, const char *caption) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        form->addRow(QString::fromUtf8(caption), e);
        return e;
    };
    edUsuario = box("edUsuario", "&Usuario");
    edUsuario->setMaxLength(15);
    // The name can be typed only for a new user; in the other modes it shows which user is meant.
    edUsuario->setReadOnly(mode != Create);
    edPassword = box("edPassword", "&Password");
    edPassword->setEchoMode(QLineEdit::Password);
    // An empty password is acceptable when editing: accept() insists on one only in Create and
    // otherwise hands the empty text to save.
    edPassword->setPlaceholderText(mode == Create ? QString() : QStringLiteral("(unchanged)"));
    chbMostrarPassword = new QCheckBox(QStringLiteral("Mo&strar la password"), this);
    chbMostrarPassword->setObjectName(QStringLiteral("chbMostrarPassword"));
    form->addRow(QString(), chbMostrarPassword);
    connect(chbMostrarPassword, &QCheckBox::toggled, this,
            [this](bool on) { edPassword->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    edNombre = box("edNombre", "&Nombre completo");
    edNombre->setMaxLength(50);

    auto *rights = new QGroupBox(QStringLiteral(" Derechos de acceso del usuario "), this);
    rights->setObjectName(QStringLiteral("gbDerechos"));
    auto *rightsForm = formLayout(rights);
    luPrivilegios = new QComboBox(rights);
    luPrivilegios->setObjectName(QStringLiteral("luPrivilegios"));
    for (const auto &[name, r] : profiles)
        luPrivilegios->addItem(name);
    // A combo box selects its first item as soon as one is added; -1 shows that no profile is
    // chosen.
    luPrivilegios->setCurrentIndex(-1);
    rightsForm->addRow(QStringLiteral("Per&fil predefinido"), luPrivilegios);
    const auto check = [&](const char *name, const char *caption) {
        auto *c = new QCheckBox(QString::fromUtf8(caption), rights);
        c->setObjectName(QString::fromLatin1(name));
        rightsForm->addRow(QString(), c);
        // Every toggle counts as made by hand here; code that sets the boxes must raise m_updating
        // first, or the chosen profile is cleared.
        connect(c, &QCheckBox::toggled, this, [this] { rightsChanged(true); });
        return c;
    };
    chbAdmin = check("chbAdmin", "A&dministrador");
    chbCrear = check("chbCrear", "Cr&ear nuevos registros");
    chbModificar = check("chbModificar", "&Modificar registros");
    chbEliminar = check("chbEliminar", "E&liminar registros");
    chbBdsAux = check("chbBdsAux", "&Bases de datos auxiliares");
    chbImprimir = check("chbImprimir", "&Imprimir");
    layout->addWidget(rights);
    // activated comes only from the user's choice, so setCurrentIndex() in load() and
    // rightsChanged() does not run profileChosen().
    connect(luPrivilegios, qOverload<int>(&QComboBox::activated), this, &TFormEditarUsuario::profileChosen);

    auto *connection = new QGroupBox(QStringLiteral(" Conexión "), this);
    auto *connectionForm = formLayout(connection);
    chbConexionFija = new QCheckBox(QStringLiteral("Cone&xión desde un ordenador determinado"), connection);
    chbConexionFija->setObjectName(QStringLiteral("chbConexionFija"));
    edIp = new QLineEdit(connection);
    edIp->setObjectName(QStringLiteral("edIp"));
    edIp->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,15}")), edIp));
    connectionForm->addRow(chbConexionFija);
    connectionForm->addRow(QStringLiteral("Dirección IP"), edIp);
    layout->addWidget(connection);
    mNotas = new QPlainTextEdit(this);
    mNotas->setObjectName(QStringLiteral("mNotas"));
    mNotas->setFixedHeight(60);
    layout->addWidget(mNotas);
    // textEdited is not emitted by setText(), so filling these fields in load() does not count as
    // a change.
    for (QLineEdit *e : {edUsuario, edPassword, edNombre, edIp})
        connect(e, &QLineEdit::textEdited, this, [this] { m_changed = true; });
    // The notes have no signal for typing alone; while m_updating is set the flag keeps its old
    // value, otherwise it becomes true.
    connect(mNotas, &QPlainTextEdit::textChanged, this, [this] { m_changed = !m_updating || m_changed; });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    addAcceptCancel(buttons, this, BtnAceptar, BtnCancelar);
    layout->addLayout(buttons);
    connect(BtnAceptar, &QPushButton::clicked, this, &TFormEditarUsuario::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &TFormEditarUsuario::reject);
    if (mode == Delete)
        for (QWidget *w : std::initializer_list<QWidget *>{edPassword, edNombre, rights, connection, mNotas, chbMostrarPassword})
            w->setEnabled(false);
    // Gives the boxes their first enabled state, since no toggle has happened yet; with all
    // unticked, the auxiliary box starts disabled.
    rightsChanged(false);
}

void TFormEditarUsuario::load(const ServerAdmin::UserRow &row)
{
    // Held until all boxes are set, so that no half-loaded combination is corrected and the
    // profile is not cleared by a toggle.
    m_updating = true;
    edUsuario->setText(row.name);
    edNombre->setText(row.fullName);
    mNotas->setPlainText(row.notes);
    chbAdmin->setChecked(row.rights.admin);
    chbCrear->setChecked(row.rights.create);
    chbModificar->setChecked(row.rights.modify);
    chbEliminar->setChecked(row.rights.remove);
    chbBdsAux->setChecked(row.rights.aux);
    chbImprimir->setChecked(row.rights.print);
    chbConexionFija->setChecked(row.fixedComputer);
    edIp->setText(row.address);
    // The profile is a position in the list given to the constructor, not a name; a null value
    // selects nothing.
    luPrivilegios->setCurrentIndex(row.profile.isValid() && !row.profile.isNull() ? row.profile.toInt() : -1);
    m_updating = false;
    // Must follow the release of m_updating, which would make it return at once; false keeps the
    // loaded profile selected.
    rightsChanged(false);
    m_changed = false;
}

ServerAdmin::UserRow TFormEditarUsuario::row() const
{
    ServerAdmin::UserRow r;
    r.name = edUsuario->text().trimmed();
    r.fullName = edNombre->text();
    r.notes = mNotas->toPlainText();
    // The values go by position: administrator, auxiliary, create, modify, delete, print. This is
    // not the order on screen, so a swap would compile and grant the wrong right.
    r.rights = ServerAccess::normalised({chbAdmin->isChecked(), chbBdsAux->isChecked(), chbCrear->isChecked(), chbModificar->isChecked(),
                                         chbEliminar->isChecked(), chbImprimir->isChecked()});
    r.fixedComputer = chbConexionFija->isChecked();
    r.address = edIp->text();
    // Without a selection the profile keeps its default value, which tells load() apart from
    // position 0, a real profile.
    if (luPrivilegios->currentIndex() >= 0)
        r.profile = luPrivilegios->currentIndex();
    return r;
}

QString TFormEditarUsuario::password() const
{
    return edPassword->text();
}

void TFormEditarUsuario::profileChosen(int index)
{
    if (index < 0 || index >= m_profiles.size())
        return;
    // Copies the profile's flags into the boxes under m_updating, as load() does, then applies the
    // rules once with the profile still selected.
    const ServerAccess::Rights r = m_profiles.at(index).second;
    m_updating = true;
    chbAdmin->setChecked(r.admin);
    chbCrear->setChecked(r.create);
    chbModificar->setChecked(r.modify);
    chbEliminar->setChecked(r.remove);
    chbBdsAux->setChecked(r.aux);
    chbImprimir->setChecked(r.print);
    m_updating = false;
    rightsChanged(false);
    // Set here because rightsChanged(false) leaves the flag alone.
    m_changed = true;
}

// Brings the boxes into line after a change. Ticking administrator ticks the other five and locks
// them; unticking it leaves them ticked but free to change. With create ticked and modify not, the
// auxiliary box is cleared and disabled. Only a change by hand drops the profile and marks the
// record as changed.
void TFormEditarUsuario::rightsChanged(bool byHand)
{
    // The setChecked() calls below emit toggled and come back here; the flag stops that recursion.
    if (m_updating)
        return;
    m_updating = true;
    // A flag changed by hand is no profile any more.
    if (byHand) {
        luPrivilegios->setCurrentIndex(-1);
        m_changed = true;
    }
    const bool admin = chbAdmin->isChecked();
    if (admin)
        for (QCheckBox *c : {chbCrear, chbModificar, chbEliminar, chbBdsAux, chbImprimir})
            c->setChecked(true);
    for (QCheckBox *c : {chbCrear, chbModificar, chbEliminar, chbImprimir})
        c->setEnabled(!admin && m_mode != Delete);
    // The auxiliary tables go only with create and modify.
    const bool auxPossible = admin || (chbCrear->isChecked() && chbModificar->isChecked());
    // Runs after the administrator step, so it sees the final create and modify boxes.
    if (!auxPossible)
        chbBdsAux->setChecked(false);
    chbBdsAux->setEnabled(!admin && auxPossible && m_mode != Delete);
    m_updating = false;
}

// Each early return leaves the dialog open with its contents: a missing password for a new user, a
// deletion not confirmed, or a refusal from save.
void TFormEditarUsuario::accept()
{
    if (m_mode == Create && password().isEmpty()) {
        Messages::Avisar(QStringLiteral("Warning"), QStringLiteral("This field can not be empty"), Messages::Warning);
        edPassword->setFocus();
        return;
    }
    if (m_mode == Delete && !Messages::Preguntar(QString(), QStringLiteral("Delete record\r\r\"%1\"").arg(edUsuario->text())))
        return;
    // With no save set the dialog simply closes as accepted, and the caller can still read row()
    // and password().
    if (save)
        if (const auto refused = save(row(), password())) {
            Messages::Avisar(QStringLiteral("Warning"), *refused, Messages::Warning);
            return;
        }
    QDialog::accept();
}

// Escape and the window's close button also arrive here through QDialog, so they ask the same
// question; a deletion has nothing to lose and never asks.
void TFormEditarUsuario::reject()
{
    if (m_changed && m_mode != Delete
        && !Messages::Preguntar(QString(), QStringLiteral("Do you want to CANCEL the modifications made to this record?")))
        return;
    QDialog::reject();
}

int TFormEditarUsuario::run()
{
    // Translates the finished widgets before they are shown; runModal then blocks until the dialog
    // closes, unless a test has replaced it.
    Idioma::traducir(this);
    return runModal(*this);
}
