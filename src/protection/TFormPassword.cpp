/*
 * Asks for the access password and compares it with an expected token, allowing a limited number
 * of tries. ask opens the dialog modally, and guarded puts the ask flag and the held token around
 * it. Inside the dialog, BtnAceptarClick counts the tries and ends it as accepted or rejected. An
 * empty token means no password is set, and it passes at every level.
 */
#include "protection/TFormPassword.h"

#include "base/Messages.h"
#include "protection/ProtectionDialogs.h"
#include "ui/Idioma.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// A count of zero or less is raised to 1, so the user gets at least one try.
TFormPassword::TFormPassword(const QString &caption, const QByteArray &expectedToken, int attempts, QWidget *parent)
    : QDialog(parent), m_expected(expectedToken), m_allowed(std::max(1, attempts))
{
    setObjectName(QStringLiteral("FormPassword"));
    // In front of everything, the options window (itself top-most) included.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(caption);
    // Every masked character shows as "*", whatever the platform's own sign.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setMaxLength(AccessToken::MaxLength);
    auto *label = new QLabel(QStringLiteral("&Introduzca la clave de acceso"), this);
    label->setObjectName(QStringLiteral("LblPassword"));
    label->setBuddy(EditPassword);
    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnAceptar->setDefault(true);
    BtnAceptar->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(EditPassword);
    layout->addLayout(buttons);
    EditPassword->setMinimumWidth(300);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(EditPassword, &QLineEdit::textChanged, this, [this](const QString &t) { BtnAceptar->setEnabled(!t.isEmpty()); });
    connect(BtnAceptar, &QPushButton::clicked, this, &TFormPassword::BtnAceptarClick);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    Idioma::traducir(this);
}

// The child widgets are deleted by the base classes after this body, so BtnAceptar still exists
// when clearing the text fires the textChanged handler.
TFormPassword::~TFormPassword()
{
    // The typed text does not outlive the window.
    EditPassword->clear();
}

QString TFormPassword::typed() const
{
    return EditPassword->text();
}

void TFormPassword::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
    EditPassword->setFocus();
}

void TFormPassword::BtnAceptarClick()
{
    if (m_expected.isEmpty()) {
        accept();
        return;
    }
    // Counted before the comparison, so attemptsMade includes the successful try. With two
    // allowed, the first wrong password gives 1 and leaves the text selected for retyping; the
    // second gives 2 and rejects the dialog after the warning.
    ++m_attempts;
    if (AccessToken::matches(EditPassword->text(), m_expected)) {
        accept();
        return;
    }
    Messages::Avisar(windowTitle(), QStringLiteral("The password is not valid"), Messages::Warning);
    if (m_attempts >= m_allowed) {
        EditPassword->clear();
        reject();
        return;
    }
    EditPassword->selectAll();
    EditPassword->setFocus();
}

bool TFormPassword::ask(const QString &caption, const QByteArray &expectedToken, QWidget *parent)
{
    // Answers without opening a window, which would otherwise demand some text before its button
    // could be pressed.
    if (expectedToken.isEmpty())
        return true;
    TFormPassword dialog(caption, expectedToken, 2, parent);
    return ProtectionDialogs::runModal(dialog) == QDialog::Accepted;
}

bool TFormPassword::guarded(AccessToken::Held &held, const QString &caption, const QByteArray &expectedToken, bool askFlag,
                            QWidget *parent)
{
    // With no password set every request succeeds silently, whatever the request options say.
    if (!askFlag || expectedToken.isEmpty()) {
        // A token kept by an earlier request is dropped here, so it does not survive a request
        // that asked for nothing.
        held.forget();
        return true;
    }
    // A cancel or too many wrong tries leaves the held token as it was; only a correct password
    // replaces it.
    if (!ask(caption, expectedToken, parent))
        return false;
    held.keep(expectedToken);
    return true;
}
