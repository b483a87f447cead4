/*
 * Builds and runs the program's main window: two module pages, the actions shared by menus and
 * tool bar, the status bar and the tray icon. The constructor makes the widgets, the first
 * showEvent places them from the options record, and the queued WM_INICIO_DIFERIDO opens the
 * starting module and sets startupFinished, before which many commands do nothing. Modules have an
 * index (0 or 1) for m_lists, pages and tabs, and a function code (index + 1) for data sets and
 * activeFunction, where 0 means none. openFunction and closeFunction change m_lists, then
 * PageControlChange brings actions, merged menu, tab and title into line. Settings live in
 * m_options under numeric offsets; applyOptions pushes them into the window, and closeEvent saves
 * the record after the modules are closed.
 */
#include "shell/TFormPrincipal.h"
#include "ui/Idioma.h"

#include "editors/SpellCheckDialog.h"
#include "editors/TFormEditarDocRtf.h"
#include "richtext/SpellChecker.h"

#include "formats/Container.h"
#include "datastore/DataFiles.h"
#include "formats/Keys.h"
#include "base/Messages.h"
#include "base/ProgramDir.h"
#include "datastore/Schema.h"
#include "base/tExcepcion.h"
#include "datastore/DataSetModel.h"
#include "datastore/TFormModuloDatos.h"
#include "datastore/TableUtils.h"
#include "protection/AccessToken.h"
#include "shell/Autostart.h"
#include "ui/BusyCursor.h"
#include "formats/OptionsRecord.h"
#include "shell/TFormAvisoDatosInseguros.h"
#include "protection/ProtectionDialogs.h"
#include "protection/TFormHacerBackup.h"
#include "protection/TFormPalabraAcceso.h"
#include "protection/TFormPassword.h"
#include "protection/TFormProgresoPackDatos.h"
#include "protection/TFormRestaurarBackup.h"
#include "shell/TFormOpciones.h"
#include "shell/TFormReindexarBD.h"
#include "grid/TcxGrid.h"
#include "grid/TFormComun.h"
#include "grid/tFormMdi.h"
#include "tools/TFmCalculadora.h"
#include "ui/DialogPlacement.h"
#include "ui/TFormAyuda.h"
#include "editors/TFormEditarHojaCalc.h"
#include "ui/Utilidades.h"
#include "ui/Icons.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Toolbars drawn with a gradient from a light orange, when the option asks for it.
class GradientToolBar : public QToolBar
{
public:
    using QToolBar::QToolBar;
    // Set by applyOptions from option 10091. Changing it repaints nothing by itself, so
    // applyOptions calls update() on the bar afterwards.
    bool gradient = true;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The gradient goes down first; the base class then draws handle and separators over it.
        // In the other order the fill would cover them.
        if (gradient) {
            QPainter p(this);
            // The colour runs across the short side of the bar: left to right when it is docked
            // vertically, top to bottom when horizontal.
            const bool vertical = orientation() == Qt::Vertical;
            QLinearGradient g(0, 0, vertical ? width() : 0, vertical ? 0 : height());
            g.setColorAt(0, Qt::white);
            // A Windows colour keeps blue in its high byte, so 0xFCE1CB splits into blue FC, green
            // E1 and red CB, and QColor takes them as red, green, blue: a pale blue.
            g.setColorAt(1, QColor(0xCB, 0xE1, 0xFC));   // 0xFCE1CB as a Windows colour
            p.fillRect(rect(), g);
        }
        QToolBar::paintEvent(event);
    }
};

// The padlock of the status bar, closed when the data are encrypted at close.
QPixmap padlock(bool closed)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(closed ? QColor(0, 0, 128) : QColor(160, 80, 0), 2));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so 0
    // to 180 * 16 is the upper half of the ellipse: the shackle. The open one sits 3 pixels
    // further right and 1 higher, so it stands off the body.
    p.drawArc(closed ? QRectF(4, 1, 8, 10) : QRectF(7, 0, 8, 10), 0, 180 * 16);
    p.fillRect(QRectF(2, 7, 12, 8), closed ? QColor(0, 0, 128) : QColor(200, 120, 0));
    return pm;
}

} // namespace

// The order matters: actions before the menus and the tool bar, which fetch them by name, and the
// pages and tabs before anything can call openFunction. data is dereferenced by title() at the
// end, so it must not be null.
TFormPrincipal::TFormPrincipal(OptionsRecord &options, TFormModuloDatos *data, const QString &optionsPath, QWidget *parent)
    : QMainWindow(parent), m_options(options), m_data(data), m_optionsPath(optionsPath)
{
    setObjectName(QStringLiteral("FormPrincipal"));
    // The word processor keeps its view settings and last PDF folder in the options.
    TFormEditarDocRtf::setOptions(&m_options);
    // Both password windows are kept as function objects: openOptions hands them to the options
    // dialog, and askPassword also guards openOptions itself and restoreFromTray.
    askPassword = [this](const QString &title, const QByteArray &token) { return TFormPassword::ask(title, token, this); };
    newPasswordDialog = [this](QString &password) { return TFormPalabraAcceso::run(password, this); };
    buildActions();
    buildMenus();
    // Every help request of the program opens the manual; F1 works in modal dialogs too.
    connect(this, &TFormPrincipal::helpRequested, this, [](int context) { Ayuda::mostrar(context); });
    Ayuda::installF1();
    // Dialogs and editors open where they were last closed, fitted to the screen.
    DialogPlacement::install(ProgramDir::fileBesideProgram(QStringLiteral(".ini")));

    auto *toolbar = new GradientToolBar(QStringLiteral("tbPrincipal"), this);
    tbPrincipal = toolbar;
    tbPrincipal->setObjectName(QStringLiteral("tbPrincipal"));
    tbPrincipal->setWindowTitle(QStringLiteral("Botonera principal"));
    // The names must be ones buildActions has registered; a nullptr entry becomes a separator.
    for (const char *name : std::initializer_list<const char *>{"AccDocumentos", "AccRegistroDoc", "AccPrestamos", "AccBdAux", nullptr, "AccBackup",
                             "AccRestore", nullptr, "AccBuscar", "AccLocalizar", nullptr, "AccOpciones", "AccCalculadora",
                             nullptr, "AccSalir"}) {
        if (name)
            tbPrincipal->addAction(action(QString::fromLatin1(name)));
        else
            tbPrincipal->addSeparator();
    }
    addToolBar(Qt::TopToolBarArea, tbPrincipal);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QStackedWidget(central);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsDocumentos = new QWidget(PageControl);
    tsDocumentos->setObjectName(QStringLiteral("tsDocumentos"));
    tsRegistroDoc = new QWidget(PageControl);
    tsRegistroDoc->setObjectName(QStringLiteral("tsRegistroDoc"));
    // Adding the pages in this order gives documents index 0 and correspondence index 1 in
    // PageControl. activeFunction relies on it, as m_lists and the tabs use the same numbers.
    for (QWidget *page : {tsDocumentos, tsRegistroDoc}) {
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        PageControl->addWidget(page);
    }
    layout->addWidget(PageControl, 1);
    cxPCModulos = new QTabBar(central);
    cxPCModulos->setObjectName(QStringLiteral("cxPCModulos"));
    cxPCModulos->setToolTip(QStringLiteral("Open modules"));
    cxPCModulos->addTab(action("AccDocumentos")->icon(), Schema::pluralName(1));
    cxPCModulos->addTab(action("AccRegistroDoc")->icon(), Schema::pluralName(2));
    // A tab shows while its module has a list; updateModulesBar switches it on and off.
    cxPCModulos->setTabVisible(0, false);
    cxPCModulos->setTabVisible(1, false);
    // tabBarClicked reports the user's clicks, not setCurrentIndex, so PageControlChange can move
    // the current tab without coming back here. A click beside the tabs gives -1, which
    // openFunction ignores.
    connect(cxPCModulos, &QTabBar::tabBarClicked, this, [this](int i) { openFunction(i); });
    layout->addWidget(cxPCModulos);
    setCentralWidget(central);

    buildStatusBar();
    TimerHora = new QTimer(this);
    // With a tick every 5 seconds the time shown in the status bar can lag by about that much.
    TimerHora->setInterval(5000);
    connect(TimerHora, &QTimer::timeout, this, &TFormPrincipal::refreshClock);
    TimerHora->start();
    // Once a second idle() checks that the window can still be reached on its monitor.
    auto *idleTimer = new QTimer(this);
    idleTimer->setInterval(1000);
    connect(idleTimer, &QTimer::timeout, this, &TFormPrincipal::idle);
    idleTimer->start();

    // Without a system tray the pointer stays null, so later code tests tray before using it, and
    // minimiseToTray leaves the window alone.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        tray->setToolTip(Keys::productName());
        auto *menu = new QMenu(this);
        QAction *name = menu->addAction(Keys::productName() + QLatin1Char(' ') + Keys::versionString());
        name->setObjectName(QStringLiteral("OpcBarraTareasNombreProg"));
        QAction *restore = menu->addAction(QStringLiteral("&Restaurar"));
        restore->setObjectName(QStringLiteral("OpcBarraTareasRestaurar"));
        connect(restore, &QAction::triggered, this, &TFormPrincipal::restoreFromTray);
        QAction *close = menu->addAction(QStringLiteral("&Cerrar el programa"));
        close->setObjectName(QStringLiteral("OpcBarraTareasCerrar"));
        // Closing from the tray stays disabled until WM_INICIO_DIFERIDO has done its work, so that
        // the program is not closed halfway through its start.
        close->setEnabled(false);
        connect(close, &QAction::triggered, this, &QWidget::close);
        tray->setContextMenu(menu);
        // Trigger is the plain click on the icon; the context menu opens by itself through
        // setContextMenu.
        connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::Trigger)
                restoreFromTray();
        });
    }
    // The end of the desktop session is only noted here. closeQuery then lets the window close
    // without questions, which could hold up the logout, and finalCloseWork may write the entry
    // that starts the program at the next session.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { sessionEnding = true; });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            Utilidades::applyDateSettings();
    });
    TableUtils::createScratch(ProgramDir::sessionTempDir());
    setWindowTitle(title());
}

TFormPrincipal::~TFormPrincipal()
{
    if (tray)
        tray->hide();
    // The constructor gave the word processor a pointer to the options record; it is cleared so
    // that the editor does not keep pointing at a record that may go after this window.
    TFormEditarDocRtf::setOptions(nullptr);
    TableUtils::removeScratch(ProgramDir::sessionTempDir());
}

// The object name doubles as the key in m_actions, so it must be unique: a second action of the
// same name would take the first one's place in the lookup. The window is the parent and deletes
// the actions.
QAction *TFormPrincipal::makeAction(const char *name, const QString &caption, const QKeySequence &shortcut, bool enabled)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    a->setEnabled(enabled);
    m_actions.insert(a->objectName(), a);
    return a;
}

// Creates the actions under the names that the tool bar, the menus and applyOptions use to find
// them. Some start disabled and are enabled later: backup and restore by applyOptions, the search
// actions by their shared counterparts.
void TFormPrincipal::buildActions()
{
    QStyle *style = QApplication::style();
    makeAction("AccDocumentos", QStringLiteral("&Documentos"))->setIcon(Icons::standard(QStyle::SP_FileDialogDetailedView));
    makeAction("AccRegistroDoc", QStringLiteral("&Correspondencia"))->setIcon(Icons::standard(QStyle::SP_FileDialogContentsView));
    // The icon text is more than the tool button's label: PageControlChange copies it to
    // activeModuleCaption, which title() shows in brackets.
    action("AccRegistroDoc")->setIconText(QStringLiteral("Correspondence"));
    for (QAction *a : {action("AccDocumentos"), action("AccRegistroDoc")}) {
        // A click toggles a checkable action by itself, so clicking the module already in front
        // would uncheck it; openFunction ends in PageControlChange, which sets both check marks
        // again from the active function.
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a] { openFunction(a == action("AccDocumentos") ? 0 : 1); });
    }
    // Modules whose windows come with their own work stay visible and disabled until then.
    makeAction("AccPrestamos", QStringLiteral("&Préstamos"))->setIcon(Icons::standard(QStyle::SP_ArrowRight));
    action("AccPrestamos")->setToolTip(QStringLiteral("Editar la base de datos de préstamos"));
    makeAction("AccBdAux", QStringLiteral("&Bases de datos auxiliares"), {}, false)->setIcon(Icons::standard(QStyle::SP_DirIcon));
    action("AccBdAux")->setIconText(QStringLiteral("Auxiliary DBs"));
    const char *catalogues[][2] = {
        {"AccGruposDoc", "&Grupos de documentos"}, {"AccTiposDocDoc", "&Tipos de documentos"}, {"AccAutores", "&Autores"},
        {"AccIdiomas", "&Idiomas"}, {"AccGruposReg", "Grupos de co&rrespondencia"}, {"AccTiposDocReg", "Tipos de documentos de correspondencia"},
        {"AccExpedientesReg", "&Expedientes"}, {"AccEntidadesReg", "E&ntidades"}, {"AccContactosReg", "Contactos de &entidades"},
        {"AccProyectos", "&Proyectos"}, {"AccClientes", "&Clientes"}, {"AccUbicaciones", "&Ubicaciones"},
        {"AccTiposFichero", "Tipos de &fichero"}, {"AccTipoSoporte", "Tipos de &soporte"}, {"AccSoportes", "S&oportes"},
        {"AccPaises", "Paí&ses"}, {"AccContactos", "Con&tactos"}, {"AccEditoriales", "E&ditoriales"},
        {"AccCentrosCompra", "Centros de co&mpra"},
    };
    // The catalogue lists open on the list-window framework, with their editors when openList is set.
    static const QHash<QString, int> codes = {
        {"AccGruposDoc", 3}, {"AccGruposReg", 4}, {"AccTiposDocDoc", 5}, {"AccTiposDocReg", 6}, {"AccProyectos", 7},
        {"AccAutores", 8}, {"AccIdiomas", 9}, {"AccUbicaciones", 10}, {"AccTiposFichero", 11}, {"AccTipoSoporte", 12},
        {"AccSoportes", 13}, {"AccEntidadesReg", 14}, {"AccContactosReg", 15}, {"AccExpedientesReg", 16},
        {"AccClientes", 17}, {"AccPaises", 18}, {"AccContactos", 19}, {"AccEditoriales", 20}, {"AccCentrosCompra", 21},
    };
    // Each name is looked up in codes; one missing there would get code 0, so a new catalogue
    // needs a row in both tables. The code is captured by value because the lambda outlives the
    // loop.
    for (const auto &c : catalogues) {
        const int code = codes.value(QString::fromLatin1(c[0]));
        connect(makeAction(c[0], QString::fromUtf8(c[1])), &QAction::triggered, this, [this, code] {
            if (!startupFinished)
                return;
            // An openList function, when set, takes the whole job. Otherwise the generic list
            // window runs modally and is destroyed when it closes.
            if (openList) {
                openList(code);
                return;
            }
            tFormMdi window(code, true, m_data, m_options, this);
            window.exec();
        });
    }
    // Created disabled above and enabled here. The menu it pops up is looked up at the click,
    // since buildMenus has not run yet when this connection is made.
    action("AccBdAux")->setEnabled(true);
    connect(action("AccBdAux"), &QAction::triggered, this, [this] {
        if (auto *menu = menuBar()->findChild<QMenu *>(QStringLiteral("OpcEditarBDAux")))
            menu->popup(QCursor::pos());
    });
    QAction *opciones = makeAction("AccOpciones", QStringLiteral("&Opciones del programa"), QKeySequence(QStringLiteral("Ctrl+O")));
    opciones->setIcon(Icons::standard(QStyle::SP_FileDialogListView));
    connect(opciones, &QAction::triggered, this, &TFormPrincipal::openOptions);
    // Enabled only when SpellChecker reports itself installed; this is decided once, when the
    // window is built.
    QAction *ortografia = makeAction("AccOrtografia", QStringLiteral("Opciones de o&rtografía"), {}, SpellChecker::installed());
    connect(ortografia, &QAction::triggered, this, [this] { SpellOptionsDialog::edit(SpellChecker::shared(), this); });
    QAction *backup = makeAction("AccBackup", QStringLiteral("Realizar &copia de seguridad"), {}, false);
    backup->setIcon(Icons::standard(QStyle::SP_DialogSaveButton));
    // backupProcedure comes from outside this class; while it is empty the command does nothing.
    connect(backup, &QAction::triggered, this, [this] {
        if (startupFinished && backupProcedure)
            backupProcedure();
    });
    QAction *restore = makeAction("AccRestore", QStringLiteral("Re&staurar copia de seguridad"), {}, false);
    restore->setIcon(Icons::standard(QStyle::SP_DialogOpenButton));
    connect(restore, &QAction::triggered, this, &TFormPrincipal::openRestore);
    connect(makeAction("AccCompactar", QStringLiteral("Co&mprimir bases de datos")), &QAction::triggered, this, [this] { runMaintenance(true); });
    connect(makeAction("AccReparar", QStringLiteral("&Reparar bases de datos")), &QAction::triggered, this, [this] { runMaintenance(false); });
    connect(makeAction("AccLimpiarBdConfig", QStringLiteral("Configuración de tablas por &defecto")), &QAction::triggered, this,
            &TFormPrincipal::resetTableConfigurations);
    connect(makeAction("AccBorrarRegistrosPrueba", QStringLiteral("&Borrar registros de prueba")), &QAction::triggered, this,
            &TFormPrincipal::deleteSampleRecords);
    // The two network commands are created hidden and disabled, yet they must exist here because
    // buildMenus puts them in the file menu by name.
    makeAction("AccConectarRed", QStringLiteral("&Conectar"), {}, false)->setVisible(false);
    makeAction("AccDesconectarRed", QStringLiteral("&Desconectar"), {}, false)->setVisible(false);
    makeAction("AccBuscar", QStringLiteral("&Buscar"), QKeySequence(QStringLiteral("Ctrl+F")), false)->setIcon(Icons::standard(QStyle::SP_FileDialogContentsView));
    makeAction("AccRepBuscar", QStringLiteral("&Repetir búsqueda"), QKeySequence(QStringLiteral("Ctrl+R")), false);
    QAction *locate = makeAction("AccLocalizar", QStringLiteral("&Locate a record"), QKeySequence(QStringLiteral("Ctrl+L")), false);
    locate->setToolTip(QStringLiteral("Locate a record by its description"));
    locate->setIcon(Icons::standard(QStyle::SP_FileDialogStart));
    for (const char *name : {"AccBuscar", "AccRepBuscar", "AccLocalizar"}) {
        QAction *mine = action(QString::fromLatin1(name));
        QAction *shared = TFormComun::instance()->action(QString::fromLatin1(name));
        connect(mine, &QAction::triggered, shared, &QAction::trigger);
        connect(shared, &QAction::changed, mine, [mine, shared] { mine->setEnabled(shared->isEnabled()); });
    }
    makeAction("AccHistorial", QStringLiteral("&Historial"), QKeySequence(QStringLiteral("Ctrl+H")), false);
    makeAction("AccVerImagenes", QStringLiteral("Ver &imágenes"), {}, false);
    connect(makeAction("AccWPTools", QStringLiteral("&Procesador de textos")), &QAction::triggered, this, [this] {
        if (startupFinished)
            TFormEditarDocRtf::Editar_Texto(1, nullptr, QString(), QString(), false, this);
    });
    QAction *hojaCalc = makeAction("AccHojaCalc", QStringLiteral("&Hoja de cálculo"));
    // The editor is a child of this window while it is open, so findChild detects one already
    // running and a second is not started.
    connect(hojaCalc, &QAction::triggered, this, [this] {
        if (!startupFinished || findChild<TFormEditarHojaCalc *>())
            return;
        // Free files on disk, bound to no record.
        TFormEditarHojaCalc editor(1, this);
        editor.setOptions(&m_options);
        editor.exec();
    });
    QAction *calculadora = makeAction("AccCalculadora", QStringLiteral("&Calculadora"));
    calculadora->setIcon(Icons::standard(QStyle::SP_ComputerIcon));
    connect(calculadora, &QAction::triggered, this, [this] {
        if (!startupFinished)
            return;
        // One calculator, owned by the main window, shown without a box to send to.
        auto *calc = findChild<TFmCalculadora *>();
        if (!calc) {
            calc = new TFmCalculadora(false, this);
            calc->setWindowTitle(Idioma::translated(QStringLiteral("Calculator - %1")).arg(Keys::productName()));
            calc->setModal(false);
        }
        calc->show();
        calc->raise();
        calc->activateWindow();
    });
    makeAction("AccCalculadoraWin", QStringLiteral("Calculadora del &sistema"), {}, false);
    makeAction("AccBlocNotas", QStringLiteral("&Bloc de notas"), {}, false);
    makeAction("AccConfigImpresora", QStringLiteral("Configurar &impresora"), {}, false);
    connect(makeAction("AccBarraTareas", QStringLiteral("Minimizar a la &bandeja"), QKeySequence(QStringLiteral("Ctrl+I"))),
            &QAction::triggered, this, [this] {
                if (startupFinished)
                    minimiseToTray();
            });
    // Works on a normal window only, as a maximised one has no place of its own to centre. The
    // size is cut to the monitor first: 2000x900 on a free area of 1920x1040 becomes 1920x900,
    // then it is centred and recorded.
    connect(makeAction("AccCentrarVentanaPrograma", QStringLiteral("&Centrar la ventana del programa")), &QAction::triggered, this, [this] {
        if (!startupFinished || windowState() != Qt::WindowNoState)
            return;
        const QRect monitor = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        QRect r = geometry();
        r.setSize(r.size().boundedTo(monitor.size()));
        r.moveCenter(monitor.center());
        setGeometry(r);
        recordBounds();
    });
    // Queued, so the list is deleted after the action's own signal has finished; the command may
    // have been given from a widget or menu belonging to that list.
    connect(makeAction("AccCerrarFuncion", QStringLiteral("Cerrar &ventana")), &QAction::triggered, this,
            [this] { QMetaObject::invokeMethod(this, "WM_CERRAR_FUNCION", Qt::QueuedConnection); });
    // Unlike the command above, this one does not bring the other module forward. activeFunction
    // gives a code, 1 or 2, and closeFunction wants the index, hence the minus one.
    connect(makeAction("AccCerrarFuncionActiva", QStringLiteral("Cerrar la ventana &activa"), {}, false), &QAction::triggered, this, [this] {
        if (const int f = activeFunction())
            closeFunction(f - 1, false);
    });
    connect(makeAction("AccCerrarFunciones", QStringLiteral("Cerrar &todas las ventanas"), {}, false), &QAction::triggered, this,
            &TFormPrincipal::closeAllFunctions);
    connect(makeAction("AccSalir", QStringLiteral("&Salir")), &QAction::triggered, this, &QWidget::close);
    action("AccSalir")->setIcon(Icons::standard(QStyle::SP_DialogCloseButton));
    // F1 opens the page of what has the focus: the list of the active page, or the main window itself.
    connect(makeAction("AccF1", QStringLiteral("&Ayuda"), QKeySequence(QStringLiteral("F1"))), &QAction::triggered, this, [this] {
        const int context = Ayuda::contextOf(QApplication::focusWidget());
        emit helpRequested(context > 0 ? context : 210);
    });
    connect(makeAction("AccGuiaRapida", QStringLiteral("&Guía rápida")), &QAction::triggered, this, [this] { emit helpRequested(15010); });
    connect(makeAction("AccFaq", QStringLiteral("&Preguntas frecuentes")), &QAction::triggered, this, [this] { emit helpRequested(15110); });
    connect(makeAction("AccAcercaDe", QStringLiteral("A&cerca de...")), &QAction::triggered, this, [this] {
        if (startupFinished)
            Messages::Avisar(QStringLiteral("Acerca de"), Keys::productName() + QLatin1Char(' ') + Keys::versionString()
                                                              + QStringLiteral("\r\rGPL-3.0-or-later"), Messages::Information);
    });
    connect(makeAction("AccDownloads", QStringLiteral("&Descargas")), &QAction::triggered, this,
            [] { Utilidades::abrirDocumento(QStringLiteral("https://www.documentosvek.org/descargas")); });
}

// Places the actions in the menu bar. Object names are set on menus and entries because other code
// finds some of them by name: OpcEditarBDAux for the auxiliary databases button, and the three
// OpcVer entries in applyOptions.
void TFormPrincipal::buildMenus()
{
    // nullptr stands for a separator, as in the tool bar's list. A name must already have been
    // through makeAction.
    auto add = [this](QMenu *menu, std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (n)
                menu->addAction(action(QString::fromLatin1(n)));
            else
                menu->addSeparator();
        }
    };
    QMenu *archivo = menuBar()->addMenu(QStringLiteral("&Archivo"));
    archivo->setObjectName(QStringLiteral("MenuArchivo"));
    add(archivo, {"AccDocumentos", "AccRegistroDoc", "AccPrestamos", nullptr, "AccBackup", "AccRestore", nullptr, "AccConectarRed",
                  "AccDesconectarRed", nullptr, "AccConfigImpresora", nullptr, "AccSalir"});
    QMenu *edicion = menuBar()->addMenu(QStringLiteral("&Edición"));
    edicion->setObjectName(QStringLiteral("MenuEdicion"));
    add(edicion, {"AccBuscar", "AccRepBuscar", "AccLocalizar", nullptr, "AccHistorial"});
    QMenu *aux = menuBar()->addMenu(QStringLiteral("&Bases de datos"));
    aux->setObjectName(QStringLiteral("MenuBasesDatos"));
    QMenu *opcEditarBdAux = aux->addMenu(QStringLiteral("&Bases de datos auxiliares"));
    opcEditarBdAux->setObjectName(QStringLiteral("OpcEditarBDAux"));
    add(opcEditarBdAux, {"AccGruposDoc", "AccTiposDocDoc", "AccAutores", "AccIdiomas", nullptr, "AccGruposReg", "AccTiposDocReg",
                         "AccExpedientesReg", "AccEntidadesReg", "AccContactosReg", nullptr, "AccProyectos", "AccClientes",
                         "AccUbicaciones", "AccTiposFichero", "AccTipoSoporte", "AccSoportes", "AccPaises", nullptr, "AccContactos",
                         "AccEditoriales", "AccCentrosCompra"});
    add(aux, {nullptr, "AccCompactar", "AccReparar", nullptr, "AccLimpiarBdConfig", "AccBorrarRegistrosPrueba"});
    // Kept as a member for two uses: applyOptions updates its check marks, and PageControlChange
    // inserts the active list's menu just before it.
    m_menuVer = menuBar()->addMenu(QStringLiteral("Ve&r"));
    m_menuVer->setObjectName(QStringLiteral("MenuVer"));
    const struct { const char *name; const char *caption; int offset; } views[] = {
        {"OpcVerBotoneraPpal", "&Botonera principal", 697},
        {"OpcVerBarraModulos", "Barra de &módulos abiertos", 11179},
        {"OpcVerBarraEstado", "Barra de &estado", 699},
    };
    for (const auto &v : views) {
        QAction *a = m_menuVer->addAction(QString::fromUtf8(v.caption));
        a->setObjectName(QString::fromLatin1(v.name));
        a->setCheckable(true);
        const int offset = v.offset;
        // triggered comes from the user's click and not from setChecked, so applyOptions can set
        // the check marks without starting this handler again. The option is written first, since
        // applyOptions reads everything back from the record.
        connect(a, &QAction::triggered, this, [this, offset](bool on) {   // OnClick_MenuVer
            m_options.setFlag(offset, on);
            applyOptions();
        });
    }
    add(m_menuVer, {nullptr, "AccVerImagenes"});
    QMenu *herramientas = menuBar()->addMenu(QStringLiteral("&Herramientas"));
    herramientas->setObjectName(QStringLiteral("MenuHerramientas"));
    add(herramientas, {"AccOpciones", "AccOrtografia", nullptr, "AccWPTools", "AccHojaCalc", nullptr, "AccCalculadora",
                       "AccCalculadoraWin", "AccBlocNotas"});
    QMenu *ventanas = menuBar()->addMenu(QStringLiteral("Ve&ntanas"));
    ventanas->setObjectName(QStringLiteral("MenuVentanas"));
    add(ventanas, {"AccBarraTareas", "AccCentrarVentanaPrograma", nullptr, "AccCerrarFuncion", "AccCerrarFuncionActiva",
                   "AccCerrarFunciones"});
    QMenu *internet = menuBar()->addMenu(QStringLiteral("&Internet"));
    internet->setObjectName(QStringLiteral("MenuInternet"));
    add(internet, {"AccDownloads"});
    QMenu *ayuda = menuBar()->addMenu(QStringLiteral("Ay&uda"));
    ayuda->setObjectName(QStringLiteral("MenuAyuda"));
    add(ayuda, {"AccF1", "AccGuiaRapida", "AccFaq", nullptr, "AccAcercaDe"});
}

void TFormPrincipal::buildStatusBar()
{
    auto panel = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    PanelHint = panel("PanelHint");
    PanelFecha = panel("PanelFecha");
    PanelHora = panel("PanelHora");
    PanelUsuario = panel("PanelUsuario");
    PanelCandado = panel("PanelCandado");
    // The stretch of 1 lets the hint take the width that the permanent panels on the right leave
    // free.
    statusBar()->addWidget(PanelHint, 1);
    statusBar()->addPermanentWidget(PanelFecha);
    statusBar()->addPermanentWidget(PanelHora);
    statusBar()->addPermanentWidget(PanelUsuario);
    statusBar()->addPermanentWidget(PanelCandado);
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString &m) { PanelHint->setText(QLatin1Char(' ') + m); });
    const QString user = qEnvironmentVariable("USER");
    PanelUsuario->setText(user);
    PanelUsuario->setToolTip(Idioma::translated(QStringLiteral("Current user: %1")).arg(user));
    // The panel is as wide as the user name with an X on each side, which serves as margin; 90
    // pixels when USER is not set.
    PanelUsuario->setMinimumWidth(user.isEmpty() ? 90 : PanelUsuario->fontMetrics().horizontalAdvance(QLatin1Char('X') + user + QLatin1Char('X')));
    refreshClock();
}

// Runs from the timer, when the status bar is built and at the first show. The long date needs a
// screen at least 1024 pixels wide; a narrower one, or no screen yet, gets the short form.
void TFormPrincipal::refreshClock()
{
    const QDate today = QDate::currentDate();
    const bool wide = screen() && screen()->geometry().width() >= 1024;
    PanelFecha->setText(wide ? Utilidades::longDateWithWeekday(today) : Utilidades::shortDateWithWeekday(today));
    PanelHora->setText(QTime::currentTime().toString(Utilidades::dateSettings().timeFormat));
}

// Puts the title together from the product and version, the active module and where the data are.
// Local data in the default folder add nothing; another folder adds "[Data in ...]", and a server
// adds the user and the text stored at option 1346.
QString TFormPrincipal::title() const
{
    QString t = Keys::productName() + QLatin1Char(' ') + Keys::versionString();
    if (!activeModuleCaption.isEmpty())
        t += QStringLiteral(" [%1]").arg(activeModuleCaption);
    const QString dataDir = m_options.string(OptionsRecord::DirDatos, 255);
    // Both paths are cleaned before they are compared, so "/data/vek/" and "/data//vek" count as
    // the same folder; differences of case are ignored too.
    if (!m_data->isServer() && !dataDir.isEmpty()
        && QDir::cleanPath(dataDir).compare(QDir::cleanPath(ProgramDir::defaultDataDir()), Qt::CaseInsensitive) != 0)
        t += QStringLiteral(" [Data in %1]").arg(dataDir);
    else if (m_data->isServer())
        t += QStringLiteral(" [%1 connected to %2]").arg(m_data->serverUser(), m_options.string(1346, 255));
    return t;
}

// Brings the window into line with the options record. It runs at the first show, after the
// options dialog is accepted and after each click in the view menu, so each step must bear being
// repeated with unchanged values.
void TFormPrincipal::applyOptions()
{
    const OptionsRecord &o = m_options;
    // Start with the desktop session.
    const QString exe = QCoreApplication::applicationFilePath();
    // A value of 1 writes the entry for every session. With another value the entry is removed,
    // except a run-once one: finalCloseWork writes that when the session ends with value 2, and
    // removing it here would undo it.
    if (o.byte(694) == 1)
        Autostart::writeRun(Keys::productName(), exe);
    else if (!Autostart::isRunOnce(Keys::productName()))
        Autostart::remove(Keys::productName());
    setWindowTitle(title());
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, o.flag(705));
    // The toolbar.
    const bool toolbar = o.flag(697);
    tbPrincipal->setToolButtonStyle(o.flag(698) ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    static const Qt::ToolBarArea areas[] = {Qt::TopToolBarArea, Qt::BottomToolBarArea, Qt::LeftToolBarArea, Qt::RightToolBarArea};
    // The stored position counts from 1 in the order of areas, and clamp keeps a damaged value
    // inside the table: 0 becomes 1 and gives the top, 9 becomes 4 and gives the right.
    const int position = std::clamp(o.byte(715), 1, 4) - 1;
    if (toolBarArea(tbPrincipal) != areas[position])
        addToolBar(areas[position], tbPrincipal);
    // The cast holds because the constructor creates tbPrincipal as a GradientToolBar; giving the
    // member another kind of bar would break it.
    static_cast<GradientToolBar *>(tbPrincipal)->gradient = o.flag(10091);
    tbPrincipal->setVisible(toolbar);
    tbPrincipal->update();
    statusBar()->setVisible(o.flag(699));
    action("AccBarraTareas")->setEnabled(o.flag(707));
    QFont f = PanelFecha->font();
    f.setBold(o.flag(700));
    PanelFecha->setFont(f);
    PanelHora->setFont(f);
    updateModulesBar();
    // The entries under "Ver" show the same three options they change, so a change made in the
    // options dialog appears here as well.
    for (QAction *a : m_menuVer->actions()) {
        if (a->objectName() == QLatin1String("OpcVerBotoneraPpal"))
            a->setChecked(toolbar);
        else if (a->objectName() == QLatin1String("OpcVerBarraModulos"))
            a->setChecked(o.flag(11179));
        else if (a->objectName() == QLatin1String("OpcVerBarraEstado"))
            a->setChecked(o.flag(699));
    }
    if (tray && !o.flag(707))
        tray->hide();
    // The open lists that count days from the options take the new ones.
    for (const auto &list : m_lists)
        if (list && list->metaObject()->indexOfMethod("optionsChanged()") >= 0)
            QMetaObject::invokeMethod(list.data(), "optionsChanged");
    // This option decides the padlock and its texts here and, at close, whether finalCloseWork
    // packs the data. It concerns local data, so the padlock is hidden on a server.
    const bool packed = o.flag(OptionsRecord::EmpaquetarDatos);
    PanelCandado->setPixmap(padlock(packed));
    PanelCandado->setToolTip(Idioma::translated(packed ? QStringLiteral("Data will be encrypted after closing the program")
                                                       : QStringLiteral("Data will not be encrypted after closing the program")));
    PanelCandado->setStatusTip(Idioma::translated(packed ? QStringLiteral("Data protected after closing the program")
                                                         : QStringLiteral("Data unprotected after closing the program")));
    PanelCandado->setVisible(!m_data->isServer());
    // Maintenance is the administrator's (everyone's in a local installation).
    const int rights = m_data->isServer() ? m_data->derechosUsuario(m_data->serverUser()) : Derechos::Todos;
    for (const char *name : {"AccReparar", "AccCompactar", "AccBorrarRegistrosPrueba"})
        action(QString::fromLatin1(name))->setEnabled(rights & Derechos::Admin);
    action("AccLimpiarBdConfig")->setEnabled(rights & Derechos::Eliminar);
    // The server's data are backed up by the administration program.
    action("AccBackup")->setEnabled(!m_data->isServer());
    action("AccRestore")->setEnabled(!m_data->isServer());
    if (tray)
        tray->setToolTip(title());
}

// Fills a monitor up to 640 pixels wide and takes 95 % of each side of a larger one. A free area
// of 1920x1040 at the origin gives 1824x988, centred with its corner at 48, 26.
QRect TFormPrincipal::defaultPlacement(const QRect &monitor)
{
    const double share = monitor.width() <= 640 ? 1.0 : 0.95;
    QRect r(0, 0, int(monitor.width() * share), int(monitor.height() * share));
    r.moveCenter(monitor.center());
    return r;
}

// Gives back the window moved, and shrunk only if it must be, so that it lies inside the monitor.
// A window already inside comes back unchanged.
QRect TFormPrincipal::pulledInside(const QRect &window, const QRect &monitor)
{
    if (monitor.contains(window))
        return window;
    QRect r = window;
    // A window that fits keeps its size and is moved just far enough. At x 1500, 800 wide on a
    // 1920 monitor, its right edge is 2299, so moveRight(1919) puts its left edge at 1120. As it
    // fits, correcting one edge cannot push the opposite one out.
    if (r.width() <= monitor.width() && r.height() <= monitor.height()) {
        if (r.left() < monitor.left())
            r.moveLeft(monitor.left());
        if (r.top() < monitor.top())
            r.moveTop(monitor.top());
        if (r.right() > monitor.right())
            r.moveRight(monitor.right());
        if (r.bottom() > monitor.bottom())
            r.moveBottom(monitor.bottom());
    } else {
        // Too wide or too high in one direction is enough to come here: the size is cut to the
        // monitor and the window centred, whatever its old place.
        r.setSize(r.size().boundedTo(monitor.size()));
        r.moveCenter(monitor.center());
    }
    return r;
}

// True when less than about 50 pixels would be left to grab at the left, right or bottom, or when
// the top edge is above the monitor at all, because the title bar is there. On a monitor 1920
// wide, a left edge of 1870 is already too far right.
bool TFormPrincipal::nearlyOutside(const QRect &w, const QRect &m)
{
    return w.top() > m.bottom() - 50 || w.right() < m.left() + 50 || w.left() > m.right() - 50 || w.top() < m.top();
}

void TFormPrincipal::idle()
{
    // A hidden, minimised or maximised window has no free position to correct, and once closing is
    // set the window must not be moved under the final work.
    if (!isVisible() || closing || isMinimized() || isMaximized() || !screen())
        return;
    const QRect monitor = screen()->availableGeometry();
    if (nearlyOutside(frameGeometry(), monitor))
        setGeometry(pulledInside(geometry(), monitor));
}

// Gives the window its first place, from showEvent. The saved rectangle is used when option 695 is
// on and its width and height are positive; otherwise defaultPlacement decides.
void TFormPrincipal::placeWindow()
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect monitor = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    // The four numbers are left, top, width and height, not the right and bottom edges;
    // recordBounds writes them in the same order.
    const QRect saved(m_options.int32(5655), m_options.int32(5659), m_options.int32(5663), m_options.int32(5667));
    if (!m_options.flag(695) || saved.width() <= 0 || saved.height() <= 0) {
        setWindowState(Qt::WindowNoState);
        setGeometry(defaultPlacement(monitor));
        // Must come before recordBounds, which returns without writing while boundsValid is false.
        boundsValid = true;
        recordBounds();
    } else {
        // A saved place on a monitor that is gone comes back onto the current one.
        QScreen *target = QGuiApplication::screenAt(saved.center());
        setGeometry(pulledInside(saved, target ? target->availableGeometry() : monitor));
        boundsValid = true;
        // Maximising is only noted here, after the normal geometry is set, so that the window has
        // a place to go back to. showEvent carries it out, or restoreFromTray when the program
        // starts in the tray. finalCloseWork is what stores the 2.
        maximisePending = m_options.byte(5654) == 2;
    }
}

// Copies the normal geometry to the options record in memory; closeEvent saves it to disk.
// Maximised and minimised states are skipped, as their size would overwrite the place to restore
// to.
void TFormPrincipal::recordBounds()
{
    if (windowState() != Qt::WindowNoState || !boundsValid)
        return;
    const QRect g = geometry();
    m_options.setInt32(5655, g.left());
    m_options.setInt32(5659, g.top());
    m_options.setInt32(5663, g.width());
    m_options.setInt32(5667, g.height());
}

void TFormPrincipal::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Until shownOnce is set, moves come from creating and placing the window, and recording them
    // could replace the saved place before it is used.
    if (shownOnce && windowState() == Qt::WindowNoState) {
        boundsValid = true;
        recordBounds();
    }
}

void TFormPrincipal::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (shownOnce)
        recordBounds();
}

// Does its work at the first show only; later ones, such as a return from the tray, leave after
// the base call. placeWindow comes before the tray and maximise step, which depends on the
// position and on maximisePending.
void TFormPrincipal::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (shownOnce)
        return;
    BusyCursor::reset();
    placeWindow();
    applyOptions();
    refreshClock();
    // With both options on the program starts in the tray. maximisePending is then left set, and
    // the first restore from the tray acts on it.
    if (m_options.flag(707) && m_options.flag(708)) {
        // Off the screen first, so that it never flashes before going to the tray.
        move(x(), y() + (screen() ? screen()->geometry().height() : 2000));
    } else if (maximisePending) {
        maximisePending = false;
        setWindowState(Qt::WindowMaximized);
    }
    PageControlChange();
    // Queued, so the rest of the start runs from the event loop, after this handler has returned.
    // Opening a module or asking a question here would hold up the showing of the window.
    QMetaObject::invokeMethod(this, "WM_INICIO_DIFERIDO", Qt::QueuedConnection);
    shownOnce = true;
    updateActionStates();
}

// Gives the days since the last backup when a reminder is due, else -1. With 7 days and a backup
// on 1 March, 7 March gives -1 and 8 March gives 7. No recorded backup gives -1 too. With days at
// 0 the answer can be 0, so the caller tests for >= 0.
int TFormPrincipal::backupReminderDays(double lastBackup, int days, const QDate &today)
{
    if (lastBackup <= 0)
        return -1;
    const int elapsed = int(OptionsRecord::fromDayCount(lastBackup).date().daysTo(today));
    return elapsed >= days ? elapsed : -1;
}

// The second half of the start, run once the window is shown: tray, backup reminder, first module,
// and then the release of the commands.
void TFormPrincipal::WM_INICIO_DIFERIDO()
{
    BusyCursor::reset();
    if (m_options.flag(707) && m_options.flag(708)) {
        minimiseToTray();
        // Undoes the shift made in showEvent. It comes after hiding, so the move is not seen and
        // the window is in its proper place when it is restored.
        if (screen() && y() > screen()->geometry().bottom())
            move(x(), y() - screen()->geometry().height());
    }
    if (!m_data->isServer() && m_options.flag(706)) {
        const int elapsed = backupReminderDays(m_options.date(OptionsRecord::UltimoBackup), m_options.int32(711), QDate::currentDate());
        if (elapsed >= 0
            && Messages::Preguntar(QString(),
                                   QStringLiteral("%1 days have elapsed since you made the last backup of your local databases.\r\r"
                                                  "Do you want to make a backup now?").arg(elapsed))
            && backupProcedure)
            backupProcedure();
    }
    // 0 and 1 open that module, and 2 opens the one in front at the last close, which closeEvent
    // stores at 7390. A stored -1, or another value here, leaves both pages empty.
    switch (m_options.int32(OptionsRecord::VentanaIni)) {
    case 0: openFunction(0); break;
    case 1: openFunction(1); break;
    case 2: {
        const int last = m_options.int32(7390);
        if (last == 0 || last == 1)
            openFunction(last);
        break;
    }
    default: break;
    }
    // restoreFromTray refuses while this counter is above 0, so from here on the icon can bring
    // the window back.
    trayBusy = 0;
    if (tray)
        for (QAction *a : tray->contextMenu()->actions())
            if (a->objectName() == QLatin1String("OpcBarraTareasCerrar"))
                a->setEnabled(true);
    // Set after the reminder and the first module, whose dialogs and loading may let events
    // through; a command given meanwhile finds the flag still false and returns.
    startupFinished = true;
    if (firstRun)
        emit helpRequested(15010);
    else if (olderOptions)
        emit helpRequested(180);
}

// Brings the running program to the front. From the tray this goes through restoreFromTray and its
// password; if that is refused the window stays hidden, because raise() and activateWindow() do
// not show a hidden one.
void TFormPrincipal::WM_ACTIVAR_INSTANCIA()
{
    if (isMinimized()) {
        showNormal();
    } else if (tray && tray->isVisible() && trayBusy == 0) {
        restoreFromTray();
    }
    raise();
    activateWindow();
}

void TFormPrincipal::WM_CERRAR_FUNCION()
{
    const int f = activeFunction();
    if (f)
        closeFunction(f - 1, true);
}

void TFormPrincipal::WM_CERRAR_PROGRAMA()
{
    // closeQuery sees the flag and agrees without a question; the rest of closeEvent runs as in an
    // ordinary close.
    forcedClose = true;
    close();
}

// Brings a module to the front, creating its list if there is none. It can be called again for an
// open module, so closeFunction and the methods that reopen lists use it just to switch pages. An
// index other than 0 or 1 is ignored.
void TFormPrincipal::openFunction(int index)
{
    if (index < 0 || index > 1)
        return;
    BusyCursor::Scope busy;
    QWidget *page = index == 0 ? tsDocumentos : tsRegistroDoc;
    PageControl->setCurrentWidget(page);
    const int code = index + 1;
    DataSet *ds = m_data->DataSet_Funcion(code);
    // A data set that fails to open is reported and the method goes on, so the user still gets the
    // module's page and window.
    try {
        if (ds && !ds->isOpen())
            ds->open();
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    // The slot reads null again once its window has been deleted, so a closed module is built anew
    // here.
    if (!m_lists[index]) {
        // createMainList may be unset or may return null for a code it does not serve; both lead
        // to the generic list window.
        tFormMdi *window = createMainList ? createMainList(code, page) : nullptr;
        if (!window) {
            // A module without a window of its own shows the list-window framework over its function.
            window = new tFormMdi(code, false, m_data, m_options, page);
            window->embed();
        }
        page->layout()->addWidget(window);
        window->show();
        // Must be stored before PageControlChange runs: activeFunction looks at this slot and
        // would otherwise report no module.
        m_lists[index] = window;
    }
    PageControlChange();
    updateActionStates();
    updateModulesBar();
}

// Saves the list's layout, deletes the window and refreshes the surroundings. With activateOther
// the other module comes forward if it is open; otherwise the now empty page stays current and
// activeFunction gives 0. A module that is not open is left alone.
void TFormPrincipal::closeFunction(int index, bool activateOther)
{
    if (!m_lists[index])
        return;
    // The layout has to be saved while the window still exists, so before the delete. The cast
    // gives null for a list that is not a tFormMdi, and such a list is skipped.
    if (auto *window = qobject_cast<tFormMdi *>(m_lists[index].data()))
        window->saveLayout();
    delete m_lists[index];
    action(index == 0 ? QStringLiteral("AccDocumentos") : QStringLiteral("AccRegistroDoc"))->setChecked(false);
    if (activateOther && m_lists[1 - index])
        openFunction(1 - index);
    else
        PageControlChange();
    updateActionStates();
    updateModulesBar();
}

void TFormPrincipal::closeAllFunctions()
{
    for (int i = 0; i < 2; ++i)
        closeFunction(i, false);
}

// The code of the module in front: 1 documents, 2 correspondence, 0 when the current page has no
// list. An empty page can be current, so the page index alone is not enough.
int TFormPrincipal::activeFunction() const
{
    const int i = PageControl->currentIndex();
    return (i >= 0 && i < 2 && m_lists[i]) ? i + 1 : 0;
}

// Brings what depends on the active module into line with it: the shared active function, the
// check marks, the focus, the merged menu, the tab and the title. Call it after a change of page
// or of m_lists, as it works everything out from them.
void TFormPrincipal::PageControlChange()
{
    activeModuleCaption.clear();
    const int f = activeFunction();
    // With no module in front, the shared active function is dropped only when that window sits
    // inside another widget; one without a parent widget is left as it is.
    if (!f && TFormComun::FuncionActiva && TFormComun::FuncionActiva->parentWidget())
        TFormComun::instance()->setFuncionActiva(nullptr);
    action("AccDocumentos")->setChecked(f == 1);
    action("AccRegistroDoc")->setChecked(f == 2);
    if (f) {
        activeModuleCaption = f == 1 ? action("AccDocumentos")->iconText() : action("AccRegistroDoc")->iconText();
        DataSet *ds = m_data->DataSet_Funcion(f);
        if (ds)
            ds->runAfterScroll();
        if (auto *window = qobject_cast<tFormMdi *>(m_lists[f - 1].data())) {
            TFormComun::instance()->setFuncionActiva(window);
            window->cxGrid->view()->setFocus();
        }
    }
    // The active list's own menu joins the menu bar, before "Ver".
    if (m_mergedMenu)
        menuBar()->removeAction(m_mergedMenu->menuAction());
    // Removing the menu's action only takes it off the bar; the menu still belongs to its list.
    // The member is cleared as well, in case the page now in front has no menu to merge.
    m_mergedMenu = nullptr;
    // Only direct children are searched, so a menu of the same name deeper inside the list is not
    // picked up.
    if (QWidget *list = f ? m_lists[f - 1].data() : nullptr)
        if (auto *menu = list->findChild<QMenu *>(QStringLiteral("MenuVentana"), Qt::FindDirectChildrenOnly)) {
            menuBar()->insertMenu(m_menuVer->menuAction(), menu);
            m_mergedMenu = menu;
        }
    // With no active module the tab index is set to itself, which leaves it unchanged.
    cxPCModulos->setCurrentIndex(f ? f - 1 : cxPCModulos->currentIndex());
    setWindowTitle(title());
}

// The bar is visible when option 11179 asks for it and at least one list is open, so it does not
// take up room while empty.
void TFormPrincipal::updateModulesBar()
{
    bool any = false;
    for (int i = 0; i < 2; ++i) {
        cxPCModulos->setTabVisible(i, m_lists[i] != nullptr);
        any = any || m_lists[i];
    }
    cxPCModulos->setVisible(m_options.flag(11179) && any);
}

void TFormPrincipal::updateActionStates()
{
    const bool any = activeFunction() != 0;
    action("AccCerrarFunciones")->setEnabled(any);
    action("AccCerrarFuncionActiva")->setEnabled(any);
}

// Runs work with both lists closed and then reopens those that were open. The active one is opened
// last, since each openFunction brings its page forward: with both open and correspondence in
// front, index 0 comes first and then 1. work should handle its own exceptions, as one passing
// through would skip the reopening.
void TFormPrincipal::withModulesClosed(const std::function<void()> &work)
{
    // Noted before closeAllFunctions, which empties both slots.
    const bool wasOpen[2] = {m_lists[0] != nullptr, m_lists[1] != nullptr};
    const int active = activeFunction();
    closeAllFunctions();
    work();
    // The pages the command closed come back, the one the user was on in front.
    for (int i = 0; i < 2; ++i)
        if (wasOpen[i] && i + 1 != active)
            openFunction(i);
    if (active)
        openFunction(active - 1);
}

void TFormPrincipal::runMaintenance(bool compact)
{
    if (!startupFinished)
        return;
    withModulesClosed([this, compact] {
        // Without exclusive access nothing is done, and the return leaves only the lambda, so
        // withModulesClosed still reopens the lists.
        if (!m_data->Abrir_Exclusivo())
            return;
        TFormReindexarBD dialog(compact ? TFormReindexarBD::Compactar : TFormReindexarBD::Reparar, m_data, this);
        dialog.exec();
        m_data->Cerrar_Exclusivo();
    });
}

void TFormPrincipal::deleteSampleRecords()
{
    if (!Messages::Preguntar(QString(), QStringLiteral("Do you want to delete the program sample records?\r\r(the records created by "
                                                       "the user will not be deleted)"), true))
        return;
    // The window is disabled for the whole job, so that no command can open a list or touch the
    // tables in between; it is enabled again after the lists are back.
    setEnabled(false);
    withModulesClosed([this] {
        BusyCursor::Scope busy;
        try {
            m_data->engine()->open();
            TableUtils::deleteSampleRecords(*m_data->engine());
            Messages::Avisar(QStringLiteral("Information"), QStringLiteral("The selected records have been deleted successfully"),
                             Messages::Information);
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
        }
        // Outside the try, so the data are reopened after a failure too; the lists opened next
        // need them.
        m_data->Reabrir_Compactando();
    });
    setEnabled(true);
}

void TFormPrincipal::resetTableConfigurations()
{
    if (!Messages::Preguntar(QString(), QStringLiteral("Do you want to set the configuration of all tables to default values?"), true))
        return;
    setEnabled(false);
    withModulesClosed([this] {
        BusyCursor::Scope busy;
        try {
            // Deletes the rows of the current user's record whose fUsuario is false; rows of other
            // users, and those with fUsuario true, stay.
            m_data->engine()->exec(QStringLiteral("delete from BdConfig where pUsuario = ? and fUsuario = ?"),
                                   {m_data->serverUserRecord(), false});
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
        }
        m_data->Reabrir_Compactando();
    });
    setEnabled(true);
}

// Collects what a backup or restore works on. The options and the data are passed as pointers, so
// changes reach this window's own record, while the folder and the token are read afresh at each
// call.
BackupContext TFormPrincipal::backupContext()
{
    BackupContext context;
    context.options = &m_options;
    context.optionsPath = m_optionsPath;
    context.dataDir = m_options.string(OptionsRecord::DirDatos, 255);
    context.token = AccessToken::read(m_options.bytes());
    context.data = m_data;
    // The backup or restore decides when to call this; keepingLists around it brings the closed
    // lists back.
    context.closeModuleWindows = [this] { closeAllFunctions(); };
    context.settingsPath = ProgramDir::fileBesideProgram(QStringLiteral(".ini"));
    return context;
}

void TFormPrincipal::openBackup()
{
    if (m_data->isServer())
        return;
    keepingLists([this] { TFormHacerBackup::run(backupContext(), this); });
}

// Differs from withModulesClosed in that it closes nothing itself: it compares the lists before
// and after work and reopens those that went. If work gives up before closing them, nothing is
// rebuilt.
void TFormPrincipal::keepingLists(const std::function<void()> &work)
{
    // A backup or a restore closes the lists to copy whole files; they come back as they were, the
    // active one in front.
    const int active = activeFunction();
    const bool open[2] = {!m_lists[0].isNull(), !m_lists[1].isNull()};
    work();
    for (int i = 0; i < 2; ++i)
        if (open[i] && !m_lists[i] && i + 1 != active)
            openFunction(i);
    if (active && !m_lists[active - 1])
        openFunction(active - 1);
}

void TFormPrincipal::openRestore()
{
    if (!shownOnce || m_data->isServer())
        return;
    keepingLists([this] { TFormRestaurarBackup::run(backupContext(), this); });
    // The refresh runs even if no list had to be reopened, and the record is saved because the
    // restore was given a pointer to it and may have changed it.
    PageControlChange();
    m_options.save(m_optionsPath);
}

void TFormPrincipal::openOptions()
{
    // Ignored during the start and while an options dialog, a child of this window, is already
    // open.
    if (!startupFinished || findChild<TFormOpciones *>())
        return;
    const QByteArray token = AccessToken::read(m_options.bytes());
    // The password is asked when the option is on and a token is stored; without a token there is
    // nothing to check against. If askPassword is unset, that counts as a refusal.
    if (m_options.flag(OptionsRecord::PasswordOpciones) && !token.isEmpty()
        && !(askPassword && askPassword(QStringLiteral("Access to program options"), token)))
        return;
    TFormOpciones dialog(m_options, m_optionsPath, m_data, m_data->isServer(), this);
    dialog.askPassword = askPassword;
    dialog.newPasswordDialog = newPasswordDialog;
    // The window takes the new options only after the dialog is accepted; on cancel applyOptions
    // is not run.
    if (dialog.exec() == QDialog::Accepted) {
        BusyCursor::Scope busy;
        applyOptions();
    }
}

void TFormPrincipal::minimiseToTray()
{
    // Without a tray icon the hidden window would have no way back, so nothing happens.
    if (!tray)
        return;
    tray->show();
    hide();
}

// Shows the window again, after the password if one is required. The icon goes last, so that a
// refusal leaves it there for another try.
void TFormPrincipal::restoreFromTray()
{
    if (!tray || !tray->isVisible() || trayBusy > 0)
        return;
    // The password window runs its own event loop, in which another click on the icon could come
    // here again; the counter turns that call away. Each way out below lowers it again, or the
    // icon would stop responding.
    ++trayBusy;
    const QByteArray token = AccessToken::read(m_options.bytes());
    if (m_options.flag(OptionsRecord::PasswordRestaurar) && !token.isEmpty()
        && !(askPassword && askPassword(QStringLiteral("Restore %1").arg(Keys::productName()), token))) {
        --trayBusy;
        return;   // refused: the program stays in the tray
    }
    // A program that started in the tray is maximised now, at its first restore; the flag is
    // cleared so that later restores use showNormal.
    if (maximisePending) {
        maximisePending = false;
        showMaximized();
    } else {
        showNormal();
    }
    raise();
    activateWindow();
    tray->hide();
    --trayBusy;
}

// Decides whether the window may close. A session end or a forced close passes without a question;
// unprotected local data bring the warning, if it is still wanted; otherwise the ordinary exit
// question is asked.
bool TFormPrincipal::closeQuery()
{
    if (sessionEnding || forcedClose)
        return true;
    if (!m_data->isServer() && !m_options.flag(OptionsRecord::EmpaquetarDatos) && m_options.flag(704)) {
        TFormAvisoDatosInseguros warning(Keys::productName(), this);
        const bool help = ProtectionDialogs::runModal(warning) == QDialog::Accepted;
        // The choice not to see the warning again is kept whichever button closed it.
        m_options.setFlag(704, !warning.chbNoMostrarMensaje->isChecked());
        if (help) {
            // Queued, so the manual opens after closeEvent has refused the close, not in the
            // middle of it.
            QMetaObject::invokeMethod(this, [this] { emit helpRequested(15050); }, Qt::QueuedConnection);
            return false;
        }
        // The warning takes the place of the exit question, so the user is not asked twice.
        return true;
    }
    return Messages::Preguntar(QStringLiteral("Exit %1").arg(Keys::productName()), QStringLiteral("Do you want to exit the program?"),
                               false, Messages::YesNo, Messages::Confirmation);
}

void TFormPrincipal::closeEvent(QCloseEvent *event)
{
    if (!closeQuery()) {
        closing = false;
        sessionEnding = false;
        event->ignore();
        return;
    }
    closing = true;
    // Read before closeAllFunctions, after which no module is active. The index is stored:
    // correspondence, code 2, becomes 1, and no module becomes -1.
    const int f = activeFunction();
    m_options.setInt32(7390, f ? f - 1 : -1);
    closeAllFunctions();
    finalCloseWork();
    // Saved after finalCloseWork, which still writes the bounds and the maximised state to the
    // record.
    m_options.save(m_optionsPath);
    event->accept();
}

void TFormPrincipal::finalCloseWork()
{
    // The flag makes this run once, should closeEvent come a second time; packing the data again
    // would be the costly part.
    if (closeWorkDone)
        return;
    closeWorkDone = true;
    setEnabled(true);
    if (windowState() == Qt::WindowNoState)
        recordBounds();
    // 2 for maximised, 0 for everything else, minimised included; placeWindow reads it at the next
    // start. The normal bounds are kept separately, so both survive.
    m_options.setByte(5654, isMaximized() ? 2 : 0);
    // The databases are closed before the work on their files in the data folder below.
    m_data->Cerrar_Bases_Datos_Permanentes();
    const QString dataDir = m_options.string(OptionsRecord::DirDatos, 255);
    if (!m_data->isServer()) {
        DataFiles::deleteObsoleteBackups(dataDir);
        if (m_options.flag(OptionsRecord::EmpaquetarDatos)) {
            const QByteArray token = AccessToken::read(m_options.bytes());
            // Packing needs the access token: with the option on but no token stored, the data
            // stay as they are.
            if (!token.isEmpty())
                TFormProgresoPackDatos::packAtClose(dataDir, token, {});
        }
    }
    if (tray)
        tray->hide();
    // Lets pending events, such as the hiding of the icon, be handled before the last steps.
    QCoreApplication::processEvents();
    // For value 2 the program returns at the next session only if it was running when this one
    // ended; an ordinary exit writes no entry.
    if (sessionEnding && m_options.byte(694) == 2)
        Autostart::writeRunOnce(Keys::productName(), QCoreApplication::applicationFilePath());
    TableUtils::removeScratch(ProgramDir::tempDir());
}
