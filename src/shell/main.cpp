/*
 * Runs the start-up as a chain of gates and then the event loop. The order is fixed: single
 * instance, options, data directory and its lock, password, container, structure upgrade, and only
 * then the main window with its hooks. Each gate relies on what the earlier ones settled, and a
 * refusal leaves main before the next begins. The long-lived objects are locals of main, captured
 * by reference in the callbacks, so they have to stay in scope until exec() returns. Leaving with
 * 0 means the user or another copy stopped the start; 1 means a failure.
 */
#include "base/LocalTime.h"
#include "catalogues/CatalogueWindows.h"
#include "catalogues/TFormEditarCatalogo.h"
#include "loans/LoanWindows.h"
#include "registry/TFormRegistroDoc.h"
#include "server/ClientConnection.h"
#include "shell/ServerClient.h"
#include "documents/TFormDocumentos.h"
#include "documents/TFormVerImagenes.h"
#include "grid/TFormComun.h"
#include "formats/Container.h"
#include "datastore/InstallData.h"
#include "formats/Keys.h"
#include "base/Messages.h"
#include "base/ProgramDir.h"
#include "datastore/StructureUpgrade.h"
#include "ui/TFormAvisos.h"
#include "ui/TFormEstructuraBd.h"
#include "base/tExcepcion.h"
#include "datastore/DataDirLock.h"
#include "datastore/TFormModuloDatos.h"
#include "protection/AccessToken.h"
#include "protection/TFormHacerBackup.h"
#include "protection/TFormPassword.h"
#include "protection/TFormProgresoPackDatos.h"
#include "shell/Autostart.h"
#include "ui/BusyCursor.h"
#include "formats/OptionsRecord.h"
#include "ui/Idioma.h"
#include "ui/SingleInstance.h"
#include "shell/TFormPrincipal.h"
#include "ui/TFormProgreso.h"
#include "shell/TFormSplash.h"
#include "ui/Utilidades.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

// No exception may cross the event loop: what reaches it goes to the error reporter.
class VekApplication : public QApplication
{
public:
    using QApplication::QApplication;
    // Qt delivers events through here, those of nested dialog loops included, so a handler that
    // throws loses only its own event and the loop goes on.
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
        }
        // Reached only after a caught exception; false tells the sender that the event was not
        // handled.
        return false;
    }
};

// Start-up timing (DOCUMENTOSVEK_QUIT_WHEN_SHOWN set): once the documents list paints its rows the
// program writes the rows it holds, the CPU it has used so far (ms) and its resident memory (kB), and ends.
class QuitWhenListShown : public QObject
{
public:
    // Installed on the application object, so it sees the events of all widgets. A list view
    // paints on its viewport, whose parent is the view; that is why the parent of the watched
    // object is tested.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_done || event->type() != QEvent::Paint || !qobject_cast<QAbstractItemView *>(watched->parent()))
            return false;
        // Climbs from the viewport towards the top. A view outside a documents window finds no
        // match and leaves m_done false, so the wait goes on.
        for (QObject *o = watched; o; o = o->parent())
            if (auto *list = qobject_cast<TFormDocumentos *>(o)) {
                // Set before the work, because more paints can arrive before the queued exit runs.
                m_done = true;
                // clock() counts processor time, not elapsed time: 1,500,000 ticks at 1,000,000
                // per second give 1500 ms.
                const double cpuMs = double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
                QFile status(QStringLiteral("/proc/self/status"));
                // Stays 0 where the status file cannot be opened. A line "VmRSS:   51200 kB" loses
                // its six-character label, is trimmed to "51200 kB", and its first word gives
                // 51200.
                qint64 residentKb = 0;
                if (status.open(QIODevice::ReadOnly))
                    for (const QByteArray &line : status.readAll().split('\n'))
                        if (line.startsWith("VmRSS:"))
                            residentKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
                std::printf("%d %.3f %lld\n", list->recordCount(), cpuMs, residentKb);
                std::fflush(stdout);
                // The exit is queued rather than called here, so the paint in progress can finish;
                // the false below lets it through to the view.
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
                break;
            }
        return false;
    }

private:
    bool m_done = false;
};

QString programTitle()
{
    return Keys::productName() + QLatin1Char(' ') + Keys::versionString();
}

bool holdsData(const QString &dir)
{
    // Either form of the data is enough: open tables or the packed container. An empty path is
    // refused before any file name is built from it.
    return !dir.isEmpty() && (QFileInfo::exists(Engine::localDatabaseFile(dir)) || QFileInfo::exists(Container::filePath(dir)));
}

// The backup dialog as the start-up offers it, before the main window exists.
void startupBackup(OptionsRecord &options, const QString &optionsPath, TFormModuloDatos *data)
{
    // The context points to the caller's options and data instead of owning them. The directory
    // and token are read at the moment of the call, so checkDataDirectory() must have settled the
    // directory first.
    BackupContext context;
    context.options = &options;
    context.optionsPath = optionsPath;
    context.dataDir = options.string(OptionsRecord::DirDatos, 255);
    context.token = AccessToken::read(options.bytes());
    context.data = data;
    context.settingsPath = ProgramDir::fileBesideProgram(QStringLiteral(".ini"));
    TFormHacerBackup::run(context);
}

// The data directory must hold the tables or the container; otherwise the user picks another.
bool checkDataDirectory(OptionsRecord &options, const QString &optionsPath)
{
    QString dir = options.string(OptionsRecord::DirDatos, 255);
    const QString fallback = ProgramDir::defaultDataDir();
    if (dir.isEmpty())
        dir = fallback;
    // A first start beside the program: the installation data set.
    if (QDir(dir).absolutePath() == QDir(fallback).absolutePath() && !QDir(fallback).exists()) {
        // Runs only if the default directory is the one in use and does not exist yet. One that
        // exists without data is left alone and leads to the question below.
        auto engine = Engine::openLocal(fallback);
        InstallData::createDataSet(*engine);
    }
    bool changed = false;
    // Repeats until a directory with data is chosen. Cancelling the picker returns an empty name,
    // which ends the start with the options unsaved.
    while (!holdsData(dir)) {
        Messages::Avisar(QString(), QStringLiteral("%1 can not find databases in this directory:\r\r%2").arg(programTitle(), dir),
                         Messages::Error);
        const QString chosen = QFileDialog::getExistingDirectory(nullptr, Idioma::translated(QStringLiteral("Select the directory for the program data")),
                                                                 fallback);
        if (chosen.isEmpty())
            return false;
        dir = chosen;
        changed = true;
    }
    // The comparison catches the case that changed misses: an empty stored path replaced by the
    // default without any question. main() reads the directory back from the options, so it has to
    // be stored there.
    if (changed || options.string(OptionsRecord::DirDatos, 255) != dir) {
        options.setString(OptionsRecord::DirDatos, 255, dir);
        options.save(optionsPath);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    LocalTime::readZoneOnce();
    VekApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DocumentosVek"));
    QApplication::setApplicationDisplayName(Keys::productName());
    // Installed by address, so the sink has to live as long as messages can be given; as a local
    // of main it does.
    DialogSink sink;
    Messages::install(&sink);
    tExcepcion::instance().install(true);
    // The language is set before the first translated text, the notice of a second start just
    // below.
    Idioma::start(Idioma::chosenLanguage());
    Idioma::applyLocale(Idioma::chosenLanguage());
    // Dates are typed in the order the lists show them: the program's locale, not the system's when
    // the two speak different languages.
    Utilidades::applyDateSettings();

    // 1. One copy: a second start brings the first to the front and ends.
    SingleInstance instance(Keys::productName());
    if (!instance.claim()) {
        TFormAvisos notice(programTitle(), Idioma::translated(QStringLiteral("The program is already running.")), false, Messages::AcceptOnly,
                           Messages::Warning);
        // The notice closes itself after 4 seconds. With the notice as the timer's context,
        // nothing fires if the user has closed it earlier and it is gone.
        QTimer::singleShot(4000, &notice, &QDialog::accept);
        notice.exec();
        return 0;
    }
    // Only the copy that holds the claim gets here, so a second start cannot use up the run-once
    // entry.
    if (Autostart::isRunOnce(Keys::productName()))
        Autostart::remove(Keys::productName());

    // 2. The options.
    QDir::setCurrent(ProgramDir::path());
    const QString optionsPath = ProgramDir::fileBesideProgram(QStringLiteral(".opc"));
    const int screenWidth = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().width() : 1024;
    OptionsRecord options;
    // Taken before load(), so that it tells how the start found the file, whatever loading does.
    const bool firstRun = !QFileInfo::exists(optionsPath);
    const OptionsRecord::LoadResult loaded = options.load(optionsPath, Keys::versionString(), ProgramDir::path(), screenWidth);
    if (loaded.readError)
        Messages::Avisar(programTitle(), QStringLiteral("The program configuration has been initialized due to a read error."),
                         Messages::Error);
    TFormAvisos::highlightColor = OptionsRecord::toColor(quint32(options.int32(3042)));

    // 3. The splash.
    auto *splash = new TFormSplash(programTitle());
    splash->show();
    // The event loop is not running yet; without this call the splash would stay unpainted during
    // the work that follows.
    QCoreApplication::processEvents();
    BusyCursor::push();

    try {
        // 4. The long-lived forms.
        TFormModuloDatos data;
        // The busy cursor is taken off before the next step, which may put dialogs in front of the
        // user.
        BusyCursor::pop();

        // 5. The data directory.
        if (!checkDataDirectory(options, optionsPath)) {
            splash->close();
            return 0;
        }
        // A copy, so the session keeps one directory even if the option is changed while the
        // program runs.
        const QString dataDir = options.string(OptionsRecord::DirDatos, 255);
        // The data directory is this session's until it ends: docvek and a second copy keep off it.
        DataDirLock dataLock(dataDir);
        // Locked before the container is unpacked and the structure upgraded, so that two programs
        // do not do this on the same files.
        if (!dataLock.tryLock()) {
            Messages::Avisar(programTitle(), DataDirLock::busyText(dataDir), Messages::Error);
            splash->close();
            return 0;
        }

        // 6. Password, container, engine format.
        AccessToken::Held held;
        const QByteArray token = AccessToken::read(options.bytes());
        if (!TFormPassword::guarded(held, programTitle(), token, options.flag(OptionsRecord::PasswordGeneral))) {
            splash->close();
            return 0;
        }
        // Noted before the unpacking, whose callback shares held and could change the answer.
        const bool passwordAsked = held.isHeld();
        Container::Callbacks cb;
        // The last argument is true here, where the start passes the PasswordGeneral option: this
        // question does not depend on that option.
        cb.askPassword = [&held](const QByteArray &t) { return TFormPassword::guarded(held, QStringLiteral("Decrypt data"), t, true); };
        cb.verify = Engine::checkLocalData;
        if (!TFormProgresoPackDatos::unpackAtStart(dataDir, options.flag(OptionsRecord::EmpaquetarDatos), firstRun, passwordAsked, cb)) {
            splash->close();
            return 0;
        }
        TFormEstructuraBd upgradeWindow;
        // The upgrade receives a way to open the data, not an open engine. Its progress window is
        // declared before it and therefore outlives it.
        StructureUpgrade upgrade([dataDir] { return Engine::openLocal(dataDir); }, dataDir);
        upgrade.setProgress(&upgradeWindow);
        const StructureUpgrade::BackupProcedure offerBackup = [&] { startupBackup(options, optionsPath, &data); };
        // The result is used twice more: the window keeps it, and the later structure check
        // receives its opposite.
        const bool conversionDone = upgrade.checkDataVersion(true, offerBackup);

        // 7. The main window.
        TFormPrincipal window(options, &data, optionsPath);
        TFormProgreso::mainWindow = &window;
        window.conversionDone = conversionDone;
        window.olderOptions = loaded.olderVersion;
        window.firstRun = firstRun;
        window.openList = [&](int code) { CatalogueWindows::open(code, &data, options, &window); };
        window.action(QStringLiteral("AccVerImagenes"))->setEnabled(true);
        QObject::connect(window.action(QStringLiteral("AccVerImagenes")), &QAction::triggered, &window,
                         [&options] { TFormVerImagenes::abrir(TFormComun::FuncionActiva, options); });
        // LoanWindows gets a callback that triggers the same action as the menu, so both routes
        // pass the startupFinished test below.
        LoanWindows::install(&data, options, &window, [&window] { window.action(QStringLiteral("AccPrestamos"))->trigger(); });
        QObject::connect(window.action(QStringLiteral("AccPrestamos")), &QAction::triggered, &window, [&] {
            if (window.startupFinished)
                LoanWindows::openLoans(&data, options, &window);
        });
        // Code 1 makes the documents list and 2 the registry; another code gives nullptr, which
        // the caller has to expect.
        window.createMainList = [&](int code, QWidget *page) -> tFormMdi * {
            if (code == 1)
                return new TFormDocumentos(&data, options, page);
            return code == 2 ? new TFormRegistroDoc(&data, options, page) : nullptr;
        };
        TFormEditarCatalogo::runMainAction = [&window](const QString &name) {
            if (QAction *a = window.action(name))
                a->trigger();
        };
        // The method is called by name, which the compiler does not check: renaming it in the
        // window breaks this silently. Queuing lets the signal return before the window reacts.
        QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
            QMetaObject::invokeMethod(&window, "WM_ACTIVAR_INSTANCIA", Qt::QueuedConnection);
        });
        splash->startTimer3s();
        // In English the windows' texts come from the translation table; the Spanish texts stay where a row is missing.
        if (Idioma::active()) {
            Idioma::Leer_Idioma(&window);
            Idioma::Leer_Idioma(TFormComun::instance());
            data.translateLabels(Idioma::fieldLabels());
        }

        // A client of the office server works on the server's tables; the local data is its fall-back.
        const bool multiUser = ClientConnection::isMultiUser();
        // The client refers to the window, data and options, so it is declared after them and
        // destroyed first.
        ServerClient client(window, data, options, optionsPath, dataDir);
        for (const char *name : {"AccConectarRed", "AccDesconectarRed"})
            window.action(QString::fromLatin1(name))->setVisible(multiUser);
        if (multiUser) {
            window.action(QStringLiteral("AccConectarRed"))->setEnabled(true);
            QObject::connect(window.action(QStringLiteral("AccConectarRed")), &QAction::triggered, &client, [&client, &window] {
                if (!client.Conectar())
                    window.close();
            });
            QObject::connect(window.action(QStringLiteral("AccDesconectarRed")), &QAction::triggered, &client, &ServerClient::Desconectar);
            tExcepcion::instance().setFilter([&client](const std::exception &e) { return client.connectionError(e); });
        }

        // What the window's first show does in a local installation: structure check, then the tables.
        if (!multiUser)
            upgrade.checkDataStructure(!conversionDone, true, offerBackup);
        // Opened for a client too, while the structure check above is for local installations
        // only.
        data.Abrir_Base_Datos_Local(dataDir);
        // These hooks let data reach the window, which did not exist when data was built. They are
        // set before the two calls below, so they are in place if those need a repair or have to
        // end the program.
        data.repairAvailable = [&window] { return window.action(QStringLiteral("AccReparar"))->isEnabled(); };
        data.runRepair = [&window] { window.action(QStringLiteral("AccReparar"))->trigger(); };
        data.terminate = [] { QCoreApplication::exit(1); };
        data.Inicializar_Primer_Uso(firstRun);
        if (!multiUser && !data.Abrir_Bases_Datos_Permanentes(false))
            return 1;
        // A client connects before its window opens the lists; one that does not connect ends.
        if (multiUser && !client.Conectar())
            return 0;
        // Installed before show(), so the first paint of the list is not missed. Qt drops the
        // filter by itself when this object is destroyed.
        QuitWhenListShown startupTiming;
        if (qEnvironmentVariableIsSet("DOCUMENTOSVEK_QUIT_WHEN_SHOWN"))
            app.installEventFilter(&startupTiming);
        window.show();
        return app.exec();
    } catch (const std::exception &e) {
        // Catches what the start-up code throws in main itself, outside any event, where notify()
        // has no part.
        tExcepcion::instance().report(e);
        return 1;
    }
}
