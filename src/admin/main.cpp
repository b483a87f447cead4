/*
 * Starts the administration program: prepares time zone, messages, language and error handling,
 * then lets only one instance go on. That instance reads the server's settings from the ini file,
 * hands them to the window and enters the event loop, where the first connection is made. The
 * local objects are destroyed in reverse order, so the window goes before the message sink and the
 * application.
 */
#include "admin/TFormAdmin.h"
#include "base/LocalTime.h"
#include "base/Messages.h"
#include "base/ProgramDir.h"
#include "base/tExcepcion.h"
#include "ui/Idioma.h"
#include "ui/SingleInstance.h"
#include "ui/TFormAvisos.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSettings>

namespace {
// A cancelled dialog returns false and leaves both arguments untouched. Spaces around the name are
// dropped, but the password is kept exactly as typed.
bool askFirstAdministrator(QString &name, QString &password)
{
    TFormPrimerAdministrador d;
    if (d.exec() != QDialog::Accepted)
        return false;
    name = d.edUsuario->text().trimmed();
    password = d.edPassword->text();
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    // Comes first because it may change the environment, which should be settled before Qt starts.
    LocalTime::readZoneOnce();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("AdminDocumentosVek"));
    DialogSink sink;
    Messages::install(&sink);
    Idioma::start(Idioma::chosenLanguage());
    Idioma::applyLocale(Idioma::chosenLanguage());
    tExcepcion::instance().install(true);
    SingleInstance instance(TFormAdmin::programTitle());
    // A second start ends here, before it can touch the ini file or the server.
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
    // Writing the values back gives a first run an ini file with both keys, the port being 12009,
    // ready to be edited.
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
    // Queued so that it runs inside the event loop, after show(), instead of delaying the window.
    QMetaObject::invokeMethod(&window, [&window] { window.Conectar(); }, Qt::QueuedConnection);
    return app.exec();
}
