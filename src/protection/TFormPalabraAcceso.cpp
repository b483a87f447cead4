/*
 * Lets the user choose a new access password by typing it twice. The constructor builds the window
 * and wires both fields to updateButtons, which keeps the accept button off while either is empty.
 * BtnAceptarClick then checks length, characters and equality, in that order, and closes the
 * window once all three pass. Callers can use run, which shows the dialog modally, hands back the
 * text and empties the fields. Nothing here enciphers or stores the password; that is left to the
 * caller.
 */
#include "protection/TFormPalabraAcceso.h"

#include "base/Messages.h"
#include "protection/AccessToken.h"
#include "protection/ProtectionDialogs.h"
#include "ui/Idioma.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormPalabraAcceso::TFormPalabraAcceso(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPalabraAcceso"));
    // In front of everything, the options window (itself top-most) included.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Clave de acceso al programa"));
    // Has an effect only in the Password echo mode, so it shows once chbEnmascarar is ticked;
    // until then the fields display plain text.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    LblInfo = new QLabel(this);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditConfirmar = new QLineEdit(this);
    EditConfirmar->setObjectName(QStringLiteral("EditConfirmar"));
    for (QLineEdit *e : {EditPassword, EditConfirmar}) {
        // The field itself cuts typed and pasted text at the maximum, which is why BtnAceptarClick
        // tests the minimum alone.
        e->setMaxLength(AccessToken::MaxLength);
        e->clear();
    }
    auto *lblPassword = new QLabel(QStringLiteral("I&ntroduzca la clave de acceso"), this);
    lblPassword->setObjectName(QStringLiteral("LblPassword"));
    lblPassword->setBuddy(EditPassword);
    auto *lblConfirmar = new QLabel(QStringLiteral("C&onfirme la clave de acceso"), this);
    lblConfirmar->setObjectName(QStringLiteral("LblConfirmar"));
    lblConfirmar->setBuddy(EditConfirmar);
    chbEnmascarar = new QCheckBox(QStringLiteral("&Enmascarar la clave de acceso"), this);
    chbEnmascarar->setObjectName(QStringLiteral("chbEnmascarar"));
    chbEnmascarar->setChecked(false);
    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnAceptar->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chbEnmascarar);
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LblInfo);
    layout->addWidget(lblPassword);
    layout->addWidget(EditPassword);
    layout->addWidget(lblConfirmar);
    layout->addWidget(EditConfirmar);
    layout->addLayout(buttons);
    // Fixed size: the explanation wraps at a fixed width, which gives the window its height.
    LblInfo->setFixedWidth(440);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(EditPassword, &QLineEdit::textChanged, this, &TFormPalabraAcceso::updateButtons);
    connect(EditConfirmar, &QLineEdit::textChanged, this, &TFormPalabraAcceso::updateButtons);
    connect(chbEnmascarar, &QCheckBox::toggled, this, [this](bool on) {
        for (QLineEdit *e : {EditPassword, EditConfirmar})
            e->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
    });
    connect(BtnAceptar, &QPushButton::clicked, this, &TFormPalabraAcceso::BtnAceptarClick);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    Idioma::traducir(this);
    // Set after translation: the explanation is a message text, not a caption.
    LblInfo->setText(QStringLiteral(
        "Enter the password that will allow you to access program and data. Please, take note of your password, because you "
        "will have to remember it exactly as you type it now, taking into account it is case sensitive. If you forget the "
        "password, you will not be able to gain access to your program and data."));
    // The fields were cleared before the signals were connected, so the starting state of the
    // button, disabled, has to be set by hand.
    updateButtons();
}

// Focus starts on the masking box and not in a password field, so the user can choose masking
// before the first character is typed.
void TFormPalabraAcceso::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    chbEnmascarar->setFocus();
}

void TFormPalabraAcceso::updateButtons()
{
    BtnAceptar->setEnabled(!EditPassword->text().isEmpty() && !EditConfirmar->text().isEmpty());
}

QString TFormPalabraAcceso::password() const
{
    return EditPassword->text();
}

// Each failed check warns, selects the offending text for retyping and returns with the dialog
// still open; accept is reached only when none fails.
void TFormPalabraAcceso::BtnAceptarClick()
{
    const QString typed = EditPassword->text();
    // Measuring the first field is enough, because the equality check below extends the result to
    // the second. With a minimum of 4, "abc" stops here even if both fields hold it.
    if (typed.size() < AccessToken::MinLength) {
        Messages::Avisar(QStringLiteral("Warning"), QStringLiteral("The password must have at least %1 characters").arg(AccessToken::MinLength),
                         Messages::Warning);
        EditPassword->setFocus();
        EditPassword->selectAll();
        return;
    }
    // The token carries one byte per character: another character would silently become another password.
    if (!AccessToken::representable(typed)) {
        Messages::Avisar(QStringLiteral("Warning"), AccessToken::unrepresentableText(), Messages::Warning);
        EditPassword->setFocus();
        EditPassword->selectAll();
        return;
    }
    // An exact comparison: "Clave" and "clave" differ. The focus goes to the confirmation, since
    // the first field has already passed its own checks.
    if (typed != EditConfirmar->text()) {
        Messages::Avisar(QStringLiteral("Warning"), QStringLiteral("The passwords do not match"), Messages::Warning);
        EditConfirmar->setFocus();
        EditConfirmar->selectAll();
        return;
    }
    accept();
}

// The caller's string is overwritten in both outcomes: with the new password on acceptance, with
// an empty string on cancel. Test the result, not the old content of the argument.
bool TFormPalabraAcceso::run(QString &password, QWidget *parent)
{
    TFormPalabraAcceso dialog(parent);
    const bool ok = ProtectionDialogs::runModal(dialog) == QDialog::Accepted;
    password = ok ? dialog.password() : QString();
    // Must come after password() has been read, or the caller would receive an empty text.
    dialog.EditPassword->clear();
    dialog.EditConfirmar->clear();
    return ok;
}
