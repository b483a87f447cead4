/*
 * Asks for the login and, when needed, the server's address, and can try the connection before it
 * closes. Each text change runs updateButtons(), which reads the fields through settings() and
 * password() and lets canConnect() decide whether the connect button works. accept() hands the
 * same values to the connectTo callback, if one is set, and the dialog stays open when a failure
 * comes back.
 */
#include "server/TFormConexionServidor.h"

#include "base/Messages.h"
#include "server/ServerAccess.h"
#include "ui/BusyCursor.h"
#include "ui/DataControls.h"
#include "ui/Idioma.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// One function shared by all dialogs of this class. A replacement receives the translated dialog,
// and its result becomes that of run().
std::function<int(QDialog &)> TFormConexionServidor::runModal = [](QDialog &d) { return d.exec(); };

TFormConexionServidor::TFormConexionServidor(const ClientConnection::Settings &s, const QString &password, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormConexionServidor"));
    setWindowTitle(QStringLiteral("Conexión con el servidor de datos"));
    auto *layout = new QVBoxLayout(this);
    auto *form = formLayout();
    layout->addLayout(form);
    edUsuario = new QLineEdit(s.user, this);
    edUsuario->setObjectName(QStringLiteral("edUsuario"));
    // The limit also cuts text already in the field: a given name of 20 characters keeps its first
    // 15.
    edUsuario->setMaxLength(15);
    edPassword = new QLineEdit(password, this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setMaxLength(15);
    form->addRow(QStringLiteral("&Nombre de usuario"), edUsuario);
    form->addRow(QStringLiteral("&Palabra de acceso"), edPassword);
    gbServidor = new QGroupBox(QStringLiteral(" Información de conexión del servidor "), this);
    gbServidor->setObjectName(QStringLiteral("gbServidor"));
    auto *serverForm = formLayout(gbServidor);
    edHost = new QLineEdit(s.host, gbServidor);
    edHost->setObjectName(QStringLiteral("edHost"));
    edHost->setMaxLength(255);
    edIP = new QLineEdit(ServerAccess::plain(s.address), gbServidor);
    edIP->setObjectName(QStringLiteral("edIP"));
    // Each group may be empty, so that "10.0." can be typed on the way to a full address. Only the
    // shape is limited here, not the range of the numbers.
    edIP->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}(\\.[0-9]{0,3}){0,3}")), edIP));
    edPuerto = new QLineEdit(QString::number(s.port), gbServidor);
    edPuerto->setObjectName(QStringLiteral("edPuerto"));
    edPuerto->setValidator(new QIntValidator(1, 65535, edPuerto));
    serverForm->addRow(QStringLiteral("No&mbre del ordenador"), edHost);
    serverForm->addRow(QStringLiteral("&Dirección IP"), edIP);
    serverForm->addRow(QStringLiteral("P&uerto de acceso"), edPuerto);
    rbRedLocal = new QRadioButton(QStringLiteral("&Red local"), gbServidor);
    rbInternet = new QRadioButton(QStringLiteral("&Internet"), gbServidor);
    (s.type ? rbInternet : rbRedLocal)->setChecked(true);
    serverForm->addRow(QStringLiteral("Tipo de conexión"), boxRow(gbServidor, {rbRedLocal, rbInternet}));
    layout->addWidget(gbServidor);
    // Once a host or an address is known only the login is shown; BtnConfig brings the group back.
    gbServidor->setVisible(s.host.isEmpty() && s.address.isEmpty());
    auto *buttons = new QHBoxLayout;
    BtnConfig = new QPushButton(QStringLiteral("Con&figurar"), this);
    BtnConfig->setObjectName(QStringLiteral("BtnConfig"));
    buttons->addWidget(BtnConfig);
    buttons->addStretch();
    addAcceptCancel(buttons, this, BtnAceptar, BtnCancelar);
    BtnAceptar->setText(QStringLiteral("C&onectar"));
    layout->addLayout(buttons);
    connect(BtnConfig, &QPushButton::clicked, this, [this] {
        gbServidor->setVisible(!gbServidor->isVisible());
        adjustSize();
    });
    connect(BtnAceptar, &QPushButton::clicked, this, &TFormConexionServidor::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the fields are filled, so the first state of the button needs the direct
    // call below.
    for (QLineEdit *e : {edUsuario, edPassword, edHost, edIP, edPuerto})
        connect(e, &QLineEdit::textChanged, this, &TFormConexionServidor::updateButtons);
    updateButtons();
    if (!s.user.isEmpty() && password.isEmpty())
        edPassword->setFocus();
    else
        edUsuario->setFocus();
}

// User and host lose surrounding spaces, while password() returns its text as typed. An empty port
// becomes 0.
ClientConnection::Settings TFormConexionServidor::settings() const
{
    ClientConnection::Settings s;
    s.user = edUsuario->text().trimmed();
    s.host = edHost->text().trimmed();
    s.address = ServerAccess::padded(edIP->text());
    s.port = edPuerto->text().toInt();
    s.type = rbInternet->isChecked() ? 1 : 0;
    return s;
}

QString TFormConexionServidor::password() const
{
    return edPassword->text();
}

void TFormConexionServidor::updateButtons()
{
    BtnAceptar->setEnabled(ClientConnection::canConnect(settings(), password()));
}

void TFormConexionServidor::accept()
{
    // accept() is a slot that can be reached without the button, so the button's state is checked
    // again.
    if (!BtnAceptar->isEnabled())
        return;
    if (connectTo) {
        // Keeps the fields and buttons from being used while connectTo works on the values read
        // from them.
        setEnabled(false);
        std::optional<QString> failure;
        {
            BusyCursor::Scope busy;
            failure = connectTo(settings(), password());
        }
        // Enabled again before the warning, since a disabled field could not take the focus given
        // below. The inner block has already ended busy.
        setEnabled(true);
        // No value means success; a text, even an empty one, is a failure and keeps the dialog
        // open with its entries.
        if (failure) {
            Messages::Avisar(QStringLiteral("Warning"), *failure, Messages::Warning);
            edPassword->setFocus();
            return;
        }
    }
    QDialog::accept();
}

int TFormConexionServidor::run()
{
    // Comes after the constructor has set the texts and before the dialog is shown.
    Idioma::traducir(this);
    return runModal(*this);
}
