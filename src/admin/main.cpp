#include "admin/TFormAdmin.h"
#include "base/Messages.h"
#include "base/ProgramDir.h"
#include "base/tExcepcion.h"
#include "ui/Idioma.h"
#include "ui/SingleInstance.h"
#include "ui/TFormAvisos.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSettings>

namespace {
// The first administrator of a new server: a name and a password typed twice.
bool askFirstAdministrator(QString &name, QString &password)
{
    QDialog d;
    d.setWindowTitle(QStringLiteral("First administrator of the server"));
    auto *form = new QFormLayout(&d);
    auto *user = new QLineEdit(QStringLiteral("Admin"), &d);
    user->setMaxLength(15);
    auto *first = new QLineEdit(&d);
    auto *again = new QLineEdit(&d);
    for (QLineEdit *e : {first, again})
        e->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&Usuario"), user);
    form->addRow(QStringLiteral("&Password"), first);
    form->addRow(QStringLiteral("&Repita la password"), again);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        if (first->text().size() < 4)
            Messages::Avisar(QStringLiteral("Warning"), QStringLiteral("The password must have at least %1 characters").arg(4), Messages::Warning);
        else if (first->text() != again->text())
            Messages::Avisar(QStringLiteral("Warning"), QStringLiteral("The passwords do not match"), Messages::Warning);
        else
            d.accept();
    });
    if (d.exec() != QDialog::Accepted)
        return false;
    name = user->text().trimmed();
    password = first->text();
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("AdminDocumentosVek"));
    DialogSink sink;
    Messages::install(&sink);
    Idioma::start(Idioma::chosenLanguage());
    tExcepcion::instance().install(true);
    SingleInstance instance(TFormAdmin::programTitle());
    if (!instance.claim())
        return 0;
    // The server's folder beside the program, and its settings: port and the addresses it listens on.
    const QString serverDir = ProgramDir::path() + QStringLiteral("/DbServer");
    QSettings ini(serverDir + QStringLiteral("/AdminDocumentosVek.ini"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Server Parameters"));
    ServerCluster::Settings settings;
    settings.dataDir = serverDir + QStringLiteral("/Datos");
    settings.socketDir = serverDir + QStringLiteral("/socket");
    settings.port = ini.value(QStringLiteral("Server Port"), 12009).toInt();
    settings.listenAddresses = ini.value(QStringLiteral("Server Address")).toString();
    ini.setValue(QStringLiteral("Server Port"), settings.port);
    ini.setValue(QStringLiteral("Server Address"), settings.listenAddresses);
    ini.endGroup();
    TFormAdmin window(settings);
    window.askFirstAdministrator = askFirstAdministrator;
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.raise();
        window.activateWindow();
    });
    // One language at a time: the program's texts through the same translation table as the main program.
    if (Idioma::active())
        Idioma::Leer_Idioma(&window);
    window.show();
    QMetaObject::invokeMethod(&window, [&window] { window.Conectar(); }, Qt::QueuedConnection);
    return app.exec();
}
