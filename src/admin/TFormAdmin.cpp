/*
 * Builds the server's administration window and two small dialogs, one for the first administrator
 * and one for the server's address and port. The window has two states: Conectar starts the
 * cluster, opens m_db and fills the pages, and Desconectar drops m_db and hides them. In between,
 * the actions work on m_db through ServerAdmin, report failures and read the lists again. Address
 * lists and backup details live in the ini file at m_iniPath, the timeouts in the server. Access
 * rules combine both sources, so they are applied again after connecting, saving the configuration
 * or accepting a user edit.
 */
#include "admin/TFormAdmin.h"

#include "ui/DataControls.h"
#include "ui/Idioma.h"
#include "ui/TFormAyuda.h"

#include "admin/TFormEditarUsuario.h"
#include "server/ServerBackup.h"
#include "datastore/BackupProcedure.h"
#include "base/EngineError.h"
#include "base/Messages.h"
#include "base/tExcepcion.h"
#include "ui/BusyCursor.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QLocale>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Makes a lamp for the status bar without a colour; it has no look of its own until setLight is
// called on it.
QLabel *light(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setFixedSize(16, 16);
    return l;
}

// Callers pass the tooltips untranslated, as they are translated here. The "lit" property holds
// the state as a plain value, so it can be read without parsing the style sheet.
void setLight(QLabel *l, bool on, const QString &onText, const QString &offText)
{
    l->setStyleSheet(QStringLiteral("border-radius: 7px; background: %1;").arg(on ? QStringLiteral("#2a2") : QStringLiteral("#b22")));
    l->setToolTip(Idioma::translated(on ? onText : offText));
    l->setProperty("lit", on);
}

// The button takes its text and enabled state from the action and triggers it when clicked. Code
// that enables or disables the action therefore need not know about the button.
QToolButton *button(QWidget *parent, QAction *a)
{
    auto *b = new QToolButton(parent);
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}
} // namespace

// Builds every action, page and timer first and calls Desconectar last, because that call touches
// nearly all of them to put the window in its disconnected state. Nothing is asked of the server's
// database here; that waits for Conectar.
TFormAdmin::TFormAdmin(ServerCluster::Settings settings, QWidget *parent) : QMainWindow(parent), m_cluster(std::move(settings))
{
    setObjectName(QStringLiteral("TFormAdmin"));
    // Captions go through fromUtf8 because they contain accented letters. The default shortcut is
    // an empty string, so testing its first character tells whether one was given. The window owns
    // the action.
    const auto make = [this](const char *name, const char *caption, const char *shortcut = "") {
        auto *a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (*shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        return a;
    };
    AccConectar = make("AccConectar", "&Conectar");
    AccDesconectar = make("AccDesconectar", "&Desconectar");
    AccCerrar = make("AccCerrar", "&Salir");
    AccActivar = make("AccActivar", "&Activar el servidor");
    AccDesactivar = make("AccDesactivar", "&Desactivar el servidor");
    AccEliminarConexion = make("AccEliminarConexion", "&Eliminar conexión");
    AccAnadirUsr = make("AccAnadirUsr", "&Añadir usuario", "Ins");
    AccEditarUsr = make("AccEditarUsr", "&Editar usuario", "Return");
    AccEliminarUsr = make("AccEliminarUsr", "E&liminar usuario", "Del");
    AccBackup = make("AccBackup", "Hacer copia de seguridad");
    AccRestore = make("AccRestore", "Restaurar copia de seguridad");
    AccConfigServidor = make("AccConfigServidor", "&Server configuration");
    QMenu *server = menuBar()->addMenu(QStringLiteral("&Servidor"));
    server->setObjectName(QStringLiteral("MenuServidor"));
    server->addActions({AccConectar, AccDesconectar});
    server->addSeparator();
    server->addAction(AccCerrar);
    QMenu *tools = menuBar()->addMenu(QStringLiteral("Herramientas"));
    tools->setObjectName(QStringLiteral("MenuHerramientas"));
    tools->addActions({AccConfigServidor, AccBackup, AccRestore});
    // When chooseArchive is set it replaces the file dialogs, here and in the restore below: true
    // asks for a destination folder, false for an archive. A cancelled choice is an empty string
    // and ends the action. The folder offered is that of the last successful backup, or the home
    // folder before there is one.
    connect(AccBackup, &QAction::triggered, this, [this] {
        QSettings ini(m_iniPath, QSettings::IniFormat);
        const QString remembered = ini.value(QStringLiteral("Backup/Directory"), QDir::homePath()).toString();
        const QString dir = chooseArchive ? chooseArchive(true)
                                          : QFileDialog::getExistingDirectory(this, QStringLiteral("Select the destination directory for the backup file"),
                                                                              remembered);
        if (!dir.isEmpty())
            makeBackup(dir);
    });
    // The warning comes before the choice of file, since a restore replaces the users and the
    // registration information as well as the data.
    connect(AccRestore, &QAction::triggered, this, [this] {
        if (!Messages::Preguntar(QStringLiteral("Warning"),
                                 QStringLiteral("IMPORTANT: restoring a backup file you will get, not only the information databases, but also "
                                                "the server users and the registration information. Be sure to restore the last available "
                                                "backup.\r\rDo you want to continue restoring the backup file?")))
            return;
        QSettings ini(m_iniPath, QSettings::IniFormat);
        const QString kind = QStringLiteral("Backup Admin VEK Documents");
        const QString path = chooseArchive ? chooseArchive(false)
                                           : QFileDialog::getOpenFileName(this, QStringLiteral("Select the backup file to restore"),
                                                                          ini.value(QStringLiteral("Backup/Directory"), QDir::homePath()).toString(),
                                                                          QStringLiteral("%1 (*.bck)").arg(kind));
        if (!path.isEmpty())
            restoreBackup(path);
    });
    connect(AccConfigServidor, &QAction::triggered, this, &TFormAdmin::configureServer);
    connect(AccConectar, &QAction::triggered, this, &TFormAdmin::Conectar);
    connect(AccDesconectar, &QAction::triggered, this, &TFormAdmin::Desconectar);
    connect(AccCerrar, &QAction::triggered, this, &QWidget::close);
    connect(AccActivar, &QAction::triggered, this, [this] { activateServer(true); });
    connect(AccDesactivar, &QAction::triggered, this, [this] { activateServer(false); });
    connect(AccEliminarConexion, &QAction::triggered, this, &TFormAdmin::removeSession);
    connect(AccAnadirUsr, &QAction::triggered, this, &TFormAdmin::addUser);
    connect(AccEditarUsr, &QAction::triggered, this, &TFormAdmin::editUser);
    connect(AccEliminarUsr, &QAction::triggered, this, &TFormAdmin::deleteUser);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    setCentralWidget(PageControl);
    // Made without a parent because addTab places the page inside the tab widget, which owns it
    // from then on. The other two pages do the same.
    tsStatus = new QWidget;
    tsStatus->setObjectName(QStringLiteral("tsStatus"));
    PageControl->addTab(tsStatus, QStringLiteral("Estado del servidor"));
    auto *statusBox = new QVBoxLayout(tsStatus);
    SessionsListView = new QTreeWidget(tsStatus);
    SessionsListView->setObjectName(QStringLiteral("SessionsListView"));
    // The order of the columns matters: refreshStatus fills the items by position and looks at
    // column 0 for the user's name.
    SessionsListView->setHeaderLabels({Idioma::translated(QStringLiteral("User")), Idioma::translated(QStringLiteral("Address")),
                                       Idioma::translated(QStringLiteral("Current connection")),
                                       Idioma::translated(QStringLiteral("Last connection"))});
    SessionsListView->setRootIsDecorated(false);
    statusBox->addWidget(SessionsListView, 1);
    auto *row = new QHBoxLayout;
    LblSesiones = new QLabel(tsStatus);
    LblSesiones->setObjectName(QStringLiteral("LblSesiones"));
    row->addWidget(LblSesiones);
    row->addStretch();
    for (QAction *a : {AccEliminarConexion, AccActivar, AccDesactivar})
        row->addWidget(button(tsStatus, a));
    statusBox->addLayout(row);
    auto *data = formLayout();
    LblTiempo = new QLabel(tsStatus);
    LblPuerto = new QLabel(tsStatus);
    LblDirecciones = new QLabel(tsStatus);
    LblConexiones = new QLabel(tsStatus);
    data->addRow(QStringLiteral("Tiempo activo"), LblTiempo);
    data->addRow(QStringLiteral("Puerto"), LblPuerto);
    data->addRow(QStringLiteral("Direcciones"), LblDirecciones);
    data->addRow(QStringLiteral("Conexiones máximas"), LblConexiones);
    LblVersion = new QLabel(tsStatus);
    LblVersion->setObjectName(QStringLiteral("LblVersion"));
    LblMemoria = new QLabel(tsStatus);
    LblMemoria->setObjectName(QStringLiteral("LblMemoria"));
    data->addRow(QStringLiteral("Versión del servidor"), LblVersion);
    data->addRow(QStringLiteral("Memoria en uso"), LblMemoria);
    statusBox->addLayout(data);
    // Removing a connection needs a chosen row, so the action follows the selection rather than
    // being enabled on connecting.
    connect(SessionsListView, &QTreeWidget::itemSelectionChanged, this,
            [this] { AccEliminarConexion->setEnabled(!SessionsListView->selectedItems().isEmpty()); });

    tsServer = new QWidget;
    tsServer->setObjectName(QStringLiteral("tsServer"));
    PageControl->addTab(tsServer, QStringLiteral("Configuración del servidor"));
    auto *serverForm = formLayout(tsServer);
    TimeoutEdit = new QLineEdit(tsServer);
    TimeoutEdit->setObjectName(QStringLiteral("TimeoutEdit"));
    // The field accepts up to eight digits, but saveConfig stores at most 65535; after saving, the
    // reloaded field shows the stored number.
    TimeoutEdit->setValidator(new QIntValidator(0, 99999999, TimeoutEdit));
    serverForm->addRow(QStringLiteral("&Límite de inactividad de una sesión"), TimeoutEdit);
    // Takes the member pointer by reference, so the call both creates the field and assigns it.
    // top is the largest value the validator accepts.
    const auto seconds = [this, serverForm](QLineEdit *&edit, const char *name, const char *caption, int top) {
        edit = new QLineEdit(tsServer);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setValidator(new QIntValidator(0, top, edit));
        serverForm->addRow(QString::fromUtf8(caption), edit);
    };
    seconds(DeadSessionIntervalEdit, "DeadSessionIntervalEdit", "&Intervalo de limpieza de sesiones inactivas", 99999999);
    seconds(DeadSessionExpiresEdit, "DeadSessionExpiresEdit", "Tie&mpo de permanencia de sesiones inactivas", 99999999);
    seconds(MaxDeadSessionsEdit, "MaxDeadSessionsEdit", "&Número máximo de sesiones inactivas", 99);
    // An intermediate text can be longer than the validator's final range, so the length is
    // limited as well.
    MaxDeadSessionsEdit->setMaxLength(2);
    DeadSessionIntervalEdit->setToolTip(QStringLiteral("Seconds between the server's checks of a silent session"));
    DeadSessionExpiresEdit->setToolTip(QStringLiteral("Seconds of silence before the server checks whether the program of a session is still there"));
    MaxDeadSessionsEdit->setToolTip(QStringLiteral("Checks left unanswered before the server ends the session"));
    AuthorizedAddressesMemo = new QPlainTextEdit(tsServer);
    AuthorizedAddressesMemo->setObjectName(QStringLiteral("AuthorizedAddressesMemo"));
    BlockedAddressesMemo = new QPlainTextEdit(tsServer);
    BlockedAddressesMemo->setObjectName(QStringLiteral("BlockedAddressesMemo"));
    serverForm->addRow(QStringLiteral("Di&recciones IP autorizadas"), AuthorizedAddressesMemo);
    serverForm->addRow(QStringLiteral("Direcciones I&P no autorizadas"), BlockedAddressesMemo);
    AccEditarConfig = new QAction(QStringLiteral("Edi&tar configuración"), this);
    AccEditarConfig->setObjectName(QStringLiteral("AccEditarConfig"));
    AccSalvarConfig = new QAction(QStringLiteral("&Salvar configuración"), this);
    AccSalvarConfig->setObjectName(QStringLiteral("AccSalvarConfig"));
    AccCancelarConfig = new QAction(QStringLiteral("&Cancelar modificaciones"), this);
    AccCancelarConfig->setObjectName(QStringLiteral("AccCancelarConfig"));
    auto *configRow = new QHBoxLayout;
    configRow->addStretch();
    for (QAction *a : {AccEditarConfig, AccSalvarConfig, AccCancelarConfig})
        configRow->addWidget(button(tsServer, a));
    serverForm->addRow(configRow);
    connect(AccEditarConfig, &QAction::triggered, this, [this] { editConfig(true); });
    connect(AccSalvarConfig, &QAction::triggered, this, &TFormAdmin::saveConfig);
    // The stored values are loaded back first, so nothing typed remains when the fields are
    // locked.
    connect(AccCancelarConfig, &QAction::triggered, this, [this] {
        loadConfig();
        editConfig(false);
    });
    // The file sits beside the data folder, not in it: absolutePath drops the last part of the
    // path, so a data folder /srv/vek/data gives /srv/vek/AdminDocumentosVek.ini. It has to be set
    // before anything reads the configuration.
    m_iniPath = QFileInfo(m_cluster.settings().dataDir).absolutePath() + QStringLiteral("/AdminDocumentosVek.ini");

    tsUsuarios = new QWidget;
    tsUsuarios->setObjectName(QStringLiteral("tsUsuarios"));
    PageControl->addTab(tsUsuarios, QStringLiteral("Gestión de usuarios"));
    // F1 opens the manual's page of the page in front.
    tsStatus->setProperty("helpContext", 4100);
    tsServer->setProperty("helpContext", 4200);
    tsUsuarios->setProperty("helpContext", 4300);
    Ayuda::installF1();
    auto *usersBox = new QVBoxLayout(tsUsuarios);
    // The four columns match the four cells refreshUsers writes for each row.
    UsersGrid = new QTableWidget(0, 4, tsUsuarios);
    UsersGrid->setObjectName(QStringLiteral("UsersGrid"));
    UsersGrid->setHorizontalHeaderLabels({Idioma::translated(QStringLiteral("Usuario")), Idioma::translated(QStringLiteral("Nombre completo")),
                                          Idioma::translated(QStringLiteral("Derechos predefinidos")),
                                          Idioma::translated(QStringLiteral("Derechos de acceso detallados"))});
    UsersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    UsersGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid only displays; changes go through runEditor, where they can be refused.
    UsersGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    UsersGrid->horizontalHeader()->setStretchLastSection(true);
    UsersGrid->verticalHeader()->hide();
    usersBox->addWidget(UsersGrid, 1);
    LblNotasUsuario = new QLabel(tsUsuarios);
    LblNotasUsuario->setObjectName(QStringLiteral("LblNotasUsuario"));
    LblNotasUsuario->setWordWrap(true);
    usersBox->addWidget(LblNotasUsuario);
    auto *usersRow = new QHBoxLayout;
    LblUsuarios = new QLabel(tsUsuarios);
    usersRow->addWidget(LblUsuarios);
    usersRow->addStretch();
    // Ins, Return and Del belong to the grid and work only while it has the focus. With the
    // default window-wide context, pressing Del while typing in another field could open the
    // deletion of a user.
    for (QAction *a : {AccAnadirUsr, AccEditarUsr, AccEliminarUsr}) {
        usersRow->addWidget(button(tsUsuarios, a));
        UsersGrid->addAction(a);
        a->setShortcutContext(Qt::WidgetShortcut);
    }
    usersBox->addLayout(usersRow);
    connect(UsersGrid, &QTableWidget::cellDoubleClicked, this, &TFormAdmin::editUser);
    // The notes have no column of their own: refreshUsers keeps them in the user role of the first
    // cell. The check on the item covers a row that has been inserted but not yet filled.
    connect(UsersGrid, &QTableWidget::itemSelectionChanged, this, [this] {
        const int r = UsersGrid->currentRow();
        LblNotasUsuario->setText(r >= 0 && UsersGrid->item(r, 0) ? UsersGrid->item(r, 0)->data(Qt::UserRole).toString() : QString());
    });

    LuzConexion = light(this, QStringLiteral("LuzConexion"));
    LuzServidor = light(this, QStringLiteral("LuzServidor"));
    statusBar()->addPermanentWidget(LuzConexion);
    statusBar()->addPermanentWidget(LuzServidor);
    // Ticks every ten seconds, but only between Conectar and Desconectar. The server is queried
    // only when the status page is in front and the window is active, so a window left in the
    // background causes no queries.
    TimerStatus = new QTimer(this);
    TimerStatus->setInterval(10000);
    connect(TimerStatus, &QTimer::timeout, this, [this] {
        if (isConnected() && PageControl->currentWidget() == tsStatus && isActiveWindow())
            refreshStatus();
    });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        // The signal arrives after the page has changed, so refusing to drop the edits means going
        // back. Signals are blocked meanwhile, because setCurrentWidget would otherwise run this
        // handler again from within itself.
        if (m_editingConfig && PageControl->currentWidget() != tsServer) {
            if (!Messages::Preguntar(QString(), QStringLiteral("The edition of the server configuration has not been completed.\r\r"
                                                               "Do you want to cancel the modifications made to the server?"))) {
                const QSignalBlocker block(PageControl);
                PageControl->setCurrentWidget(tsServer);
                return;
            }
            loadConfig();
            editConfig(false);
        }
        // Users are read again each time their page is shown; both other pages refresh the status.
        if (PageControl->currentWidget() == tsUsuarios)
            refreshUsers();
        else
            refreshStatus();
    });
    resize(760, 560);
    // Gives the actions, lamps and caption their first values, using the same code as a later
    // disconnection.
    Desconectar();
}

TFormAdmin::~TFormAdmin() = default;

// Run after each change of the connection, as it sets the connection lamp as well as the title.
// With user Admin and port 12009 the title reads "... (Admin connected to localhost at port
// 12009)" after the program's name.
void TFormAdmin::updateCaption()
{
    if (!isConnected())
        setWindowTitle(Idioma::translated(QStringLiteral("%1 (disconnected)")).arg(programTitle()));
    else
        setWindowTitle(Idioma::translated(QStringLiteral("%1 (%2 connected to %3 at port %4)"))
                           .arg(programTitle(), m_adminUser, QStringLiteral("localhost"))
                           .arg(m_cluster.settings().port));
    setLight(LuzConexion, isConnected(), QStringLiteral("Connected to the server"), QStringLiteral("Not connected to the server"));
}

// Returns true when the window is connected, also when it already was. On failure m_db is dropped
// again and the caption updated, so no half-open connection stays behind.
bool TFormAdmin::Conectar()
{
    if (isConnected())
        return true;
    BusyCursor::Scope busy;
    // A cluster that cannot be made or started is thrown as an EngineError, so it takes the same
    // way out as an exception from the database: drop m_db, report, return false.
    try {
        // On this computer the program runs the server itself: made on the first run, started when stopped.
        if (!m_cluster.initialise() || !m_cluster.start())
            throw EngineError(EngineCode::ConnectionRefused, m_cluster.lastError(), EngineError::Database);
        m_db = ServerAdmin::openDatabase(m_cluster.superuserParams());
        // A server without an administrator cannot be managed, so one is asked for before going
        // on. If no callback is set or the user cancels, the session is closed and the connection
        // counts as not made.
        if (ServerAdmin::needsFirstAdministrator(*m_db)) {
            QString name, password;
            if (!askFirstAdministrator || !askFirstAdministrator(name, password)) {
                m_db.reset();
                updateCaption();
                return false;
            }
            // The first user gets the administrator right, which the other rights are not set
            // beside. The name is passed a second time as the acting administrator, because nobody
            // else exists yet who could be creating it.
            ServerAdmin::UserRow first;
            first.name = name;
            first.fullName = QStringLiteral("Administrator");
            first.rights.admin = true;
            ServerAdmin::saveUser(*m_db, first, true, password, name);
            m_adminUser = name;
        } else {
            // With administrators present, the one with the lowest IdRegistro becomes m_adminUser,
            // the name later handed over as the acting user when users are saved or deleted and
            // when a backup is restored.
            m_adminUser = m_db->scalar(QStringLiteral("select sUsuario from BdRedUsuarios where fAdmin = ? order by IdRegistro"), {true}).toString();
        }
    } catch (const std::exception &e) {
        m_db.reset();
        tExcepcion::instance().report(e, QStringLiteral("The connection to the server cannot be established."));
        updateCaption();
        return false;
    }
    PageControl->show();
    // AccEliminarConexion is left out because it depends on a selected session. Activate and
    // deactivate are both enabled only for a moment; refreshStatus below leaves the one that fits
    // the server's state.
    for (QAction *a : {AccDesconectar, AccActivar, AccDesactivar, AccAnadirUsr, AccEditarUsr, AccEliminarUsr, AccBackup, AccRestore})
        a->setEnabled(true);
    AccConectar->setEnabled(false);
    // Address and port can be changed only while disconnected; Desconectar enables the action
    // again.
    AccConfigServidor->setEnabled(false);
    updateCaption();
    // The version check goes first, so that after a successful upgrade the steps below already
    // read the upgraded database.
    checkVersion();
    loadConfig();
    editConfig(false);
    // Brings the server's rules in line with the ini file and the users' fixed addresses on each
    // connection. A refusal is shown by the method itself and does not undo the connection, so its
    // result is not used.
    applyAccessRules();
    refreshStatus();
    refreshUsers();
    TimerStatus->start();
    return true;
}

// Fills the page from two places: the address lists from the ini file, the four numbers from the
// server. Without stored lists every address is authorised ("*") and none is blocked. While
// disconnected the numbers are blank, since only the server knows them.
void TFormAdmin::loadConfig()
{
    QSettings ini(m_iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Server Parameters"));
    AuthorizedAddressesMemo->setPlainText(ini.value(QStringLiteral("Authorized Addresses"), QStringList{QStringLiteral("*")}).toStringList().join(QLatin1Char('\n')));
    BlockedAddressesMemo->setPlainText(ini.value(QStringLiteral("Blocked Addresses")).toStringList().join(QLatin1Char('\n')));
    try {
        TimeoutEdit->setText(isConnected() ? QString::number(ServerAdmin::status(*m_db).sessionTimeout) : QString());
        const ServerAdmin::DeadSessions dead = isConnected() ? ServerAdmin::deadSessions(*m_db) : ServerAdmin::DeadSessions{};
        DeadSessionIntervalEdit->setText(isConnected() ? QString::number(dead.intervalSeconds) : QString());
        DeadSessionExpiresEdit->setText(isConnected() ? QString::number(dead.idleSeconds) : QString());
        MaxDeadSessionsEdit->setText(isConnected() ? QString::number(dead.lostProbes) : QString());
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
}

// Switches the configuration page between reading and editing. m_editingConfig is what the page
// change and closeEvent look at before letting the user leave, so it has to change together with
// the fields. Editing can start only while connected, because saving writes to the server.
void TFormAdmin::editConfig(bool on)
{
    m_editingConfig = on;
    // The list's type is written out because line edits and text edits have different pointer
    // types, from which no common type would be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{TimeoutEdit, DeadSessionIntervalEdit, DeadSessionExpiresEdit, MaxDeadSessionsEdit,
                                                                   AuthorizedAddressesMemo, BlockedAddressesMemo})
        w->setEnabled(on);
    AccEditarConfig->setEnabled(!on && isConnected());
    AccSalvarConfig->setEnabled(on);
    AccCancelarConfig->setEnabled(on);
}

namespace {
// One entry per line, trimmed, with blank lines dropped: " a ", an empty line and "b" give just
// "a" and "b".
QStringList linesOf(const QPlainTextEdit *memo)
{
    QStringList out;
    for (const QString &line : memo->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}
} // namespace

// Checks and questions come first, then the ini file, the server's numbers and the access rules,
// in that order, since the rules are built from the ini file. Each return of false leaves the page
// in editing mode, because only the end of the method switches it off.
bool TFormAdmin::saveConfig()
{
    if (!isConnected())
        return false;
    for (QPlainTextEdit *memo : {AuthorizedAddressesMemo, BlockedAddressesMemo}) {
        // Both lists are checked before anything is stored. Only the first wrong entry is shown,
        // and the focus goes to the list that holds it.
        const QStringList wrong = HbaRules::invalid(linesOf(memo));
        if (!wrong.isEmpty()) {
            Messages::Avisar(QStringLiteral("Warning"), QStringLiteral("This IP address is not correct:\r\r%1").arg(wrong.first()), Messages::Warning);
            memo->setFocus();
            return false;
        }
    }
    QStringList authorised = linesOf(AuthorizedAddressesMemo);
    // Asked only when the list really restricts access: an empty list or one containing "*" lets
    // all addresses in, while a mistake in a list of specific ones can lock users out.
    if (!authorised.isEmpty() && !authorised.contains(QStringLiteral("*"))
        && !Messages::Preguntar(QString(),
                                QStringLiteral("You have selected specific IP addresses to connect to the server. Be sure that all the addresses "
                                               "are correct, otherwise you will not be able to connect to the server.\r\rIf you are not sure, "
                                               "enter an asterisc (*) to allow all IP addresses to connect to the server.\r\rDo you want to set "
                                               "the entered IP addresses as the valid ones to connect to the server?")))
        return false;
    // An empty list stands for no restriction and is stored as "*", the same value loadConfig
    // assumes when nothing is stored.
    if (authorised.isEmpty())
        authorised = {QStringLiteral("*")};
    {
        // The block ends this QSettings, which writes the values out, before applyAccessRules
        // opens the same file.
        QSettings ini(m_iniPath, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Server Parameters"));
        ini.setValue(QStringLiteral("Authorized Addresses"), authorised);
        ini.setValue(QStringLiteral("Blocked Addresses"), linesOf(BlockedAddressesMemo));
    }
    try {
        // Numbers above 65535 are taken as 65535.
        const auto number = [](const QLineEdit *e) { return int(std::clamp(e->text().toLongLong(), 0LL, 65535LL)); };
        // An empty field converts to 0, so clearing a field stores 0 for it.
        ServerAdmin::setSessionTimeout(*m_db, number(TimeoutEdit));
        // The braces fill DeadSessions by position: seconds between checks, seconds of silence,
        // unanswered checks. Swapping two of them would compile and store the wrong limits.
        ServerAdmin::setDeadSessions(*m_db, {number(DeadSessionIntervalEdit), number(DeadSessionExpiresEdit), number(MaxDeadSessionsEdit)});
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    // When the rules are refused the page stays in editing mode, so the lists can be corrected and
    // saved again.
    if (!applyAccessRules())
        return false;
    // Reading back shows what was stored rather than what was typed: 70000 appears as 65535, and
    // an emptied authorised list as "*".
    loadConfig();
    editConfig(false);
    return true;
}

// Builds the rules from the ini file, not from the text fields, so it gives the same result on
// connecting, after saving and after a user edit, whatever the page shows. Returns false when
// disconnected or refused; the user has then already seen the reason, unless there was simply no
// connection.
bool TFormAdmin::applyAccessRules()
{
    if (!isConnected())
        return false;
    QSettings ini(m_iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Server Parameters"));
    const QStringList authorised = ini.value(QStringLiteral("Authorized Addresses"), QStringList{QStringLiteral("*")}).toStringList();
    const QStringList blocked = ini.value(QStringLiteral("Blocked Addresses")).toStringList();
    try {
        // Users bound to one address get an entry each; the others are covered by the general
        // lists.
        QList<HbaRules::UserAddress> fixed;
        for (const ServerAdmin::User &u : ServerAdmin::users(*m_db))
            if (!u.fixedAddress.isEmpty())
                fixed.append({u.name, u.fixedAddress});
        // A refusal by the server comes back as false with its text in lastError, while a failure
        // to reach the database arrives as an exception. Both need handling here.
        if (!m_cluster.applyAccess(*m_db, HbaRules::text(m_cluster.superuser(), ServerAdmin::databaseName(), authorised, blocked, fixed))) {
            Messages::Avisar(QStringLiteral("Error"), QStringLiteral("The server did not accept the access rules:\r\r%1").arg(m_cluster.lastError()),
                             Messages::Error);
            return false;
        }
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
        return false;
    }
    return true;
}

// Can be called in any state: the constructor uses it for the first set-up, restoreBackup for
// clearing up before connecting again, and closeEvent on the way out. It ends only this window's
// session; the server itself keeps running.
void TFormAdmin::Desconectar()
{
    TimerStatus->stop();
    m_db.reset();
    PageControl->hide();
    AccConectar->setEnabled(true);
    AccConfigServidor->setEnabled(true);
    for (QAction *a : {AccDesconectar, AccActivar, AccDesactivar, AccEliminarConexion, AccAnadirUsr, AccEditarUsr, AccEliminarUsr, AccBackup, AccRestore})
        a->setEnabled(false);
    // With no session to ask, the lamp shows whether the cluster exists and its process runs.
    // While connected, refreshStatus uses it for something narrower: whether the server is
    // activated for its users.
    setLight(LuzServidor, m_cluster.exists() && m_cluster.isRunning(), QStringLiteral("The server is active"),
             QStringLiteral("The server is inactive"));
    updateCaption();
}

// Rebuilds the sessions list and every figure on the status page. It runs on the timer, on page
// changes and after each action that alters the server, so the buttons follow the state the server
// reports rather than what was clicked.
void TFormAdmin::refreshStatus()
{
    if (!isConnected())
        return;
    try {
        // Clearing the list deletes its items, so the selection is remembered as the user's name
        // and looked up again among the new ones.
        const QString selected = SessionsListView->currentItem() ? SessionsListView->currentItem()->text(0) : QString();
        SessionsListView->clear();
        const QList<ServerAdmin::Session> list = ServerAdmin::sessions(*m_db);
        for (const ServerAdmin::Session &s : list) {
            // A session without an address came in over a local connection, so it is labelled
            // instead of being left blank.
            auto *item = new QTreeWidgetItem(SessionsListView, {s.user, s.address.isEmpty() ? QStringLiteral("(local)") : s.address,
                                                                QLocale().toString(s.started, QLocale::ShortFormat),
                                                                QLocale().toString(s.lastActivity, QLocale::ShortFormat)});
            // Process number and start time travel unseen with the row for removeSession. Both are
            // needed: the system may give a finished session's number to a new process, and the
            // start time tells the two apart.
            item->setData(0, Qt::UserRole, s.pid);
            item->setData(1, Qt::UserRole, s.started);
            if (s.user == selected)
                SessionsListView->setCurrentItem(item);
        }
        const ServerAdmin::Status st = ServerAdmin::status(*m_db);
        LblSesiones->setText(QStringLiteral("%1 / %2").arg(st.sessions).arg(st.activeSessions));
        // A negative value means there is no figure to show; the memory below follows the same
        // convention.
        LblTiempo->setText(st.upSeconds < 0 ? QStringLiteral("Inactive") : QStringLiteral("%1 seconds").arg(st.upSeconds));
        LblPuerto->setText(QString::number(st.port));
        LblDirecciones->setText(st.listenAddresses == QLatin1String("*") ? QStringLiteral("All IP addresses") : st.listenAddresses);
        LblConexiones->setText(QString::number(st.maxConnections));
        LblVersion->setText(st.version);
        LblMemoria->setText(st.memoryMB < 0 ? QStringLiteral("Not known") : QStringLiteral("%1 MB").arg(st.memoryMB, 0, 'f', 2));
        // Exactly one of the two actions stays enabled, so the server cannot be activated twice or
        // deactivated twice from here.
        const bool active = ServerAdmin::isActive(*m_db);
        AccActivar->setEnabled(!active);
        AccDesactivar->setEnabled(active);
        setLight(LuzServidor, active, QStringLiteral("The server is active"), QStringLiteral("The server is inactive"));
        AccEliminarConexion->setEnabled(SessionsListView->currentItem() != nullptr);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
}

// Deactivating cuts off whoever is connected, so it asks first, but only when there are sessions.
// Answering no leaves before anything changes; in the other cases, failure included, the page is
// refreshed to show the state the server is really in.
void TFormAdmin::activateServer(bool on)
{
    if (!isConnected())
        return;
    try {
        if (on) {
            ServerAdmin::activate(*m_db);
        } else {
            if (!ServerAdmin::sessions(*m_db).isEmpty()
                && !Messages::Preguntar(QString(), QStringLiteral("Currently there are users connected to the server. If the server is deactivated "
                                                                  "all the connections will be cancelled.\r\rDo you want to deactivate the server?")))
                return;
            ServerAdmin::deactivate(*m_db);
        }
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    refreshStatus();
}

// Works on the current row and does nothing without one. The refresh at the end also runs after an
// error, for the session may have ended by itself in the meantime and its row would be stale.
void TFormAdmin::removeSession()
{
    QTreeWidgetItem *item = SessionsListView->currentItem();
    if (!item || !isConnected())
        return;
    if (!Messages::Preguntar(QString(), QStringLiteral("If the connection is deleted, the program connected to the server will get errors.\r\r"
                                                       "Do you want to delete the connection?"),
                             true))
        return;
    try {
        ServerAdmin::removeSession(*m_db, item->data(0, Qt::UserRole).toInt(), item->data(1, Qt::UserRole).toDateTime());
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    refreshStatus();
}

// Reads the predefined sets of rights in a fixed order. ids, when given, receives the IdRegistro
// values in step with the returned list, so position i means the same profile in both; runEditor
// relies on that to translate between positions and keys.
QList<std::pair<QString, ServerAccess::Rights>> TFormAdmin::profiles(QList<qint64> *ids)
{
    QList<std::pair<QString, ServerAccess::Rights>> out;
    QSqlQuery q = m_db->exec(QStringLiteral("select IdRegistro, sPerfil, fAdmin, fBdsAux, fCrear, fModificar, fEliminar, fImprimir "
                                            "from BdRedPrivilegios order by IdRegistro"));
    while (q.next()) {
        if (ids)
            *ids << q.value(0).toLongLong();
        // The six flags are passed by position, in the order the select names them; a column added
        // in the middle would shift the rights.
        out.append({q.value(1).toString(), ServerAccess::normalised({q.value(2).toBool(), q.value(3).toBool(), q.value(4).toBool(),
                                                                    q.value(5).toBool(), q.value(6).toBool(), q.value(7).toBool()})});
    }
    return out;
}

// Reloads the whole grid, keeping the selected user by name, since rows can move when users are
// added, renamed or removed.
void TFormAdmin::refreshUsers()
{
    if (!isConnected())
        return;
    try {
        const QString current = UsersGrid->currentRow() >= 0 && UsersGrid->item(UsersGrid->currentRow(), 0)
                                    ? UsersGrid->item(UsersGrid->currentRow(), 0)->text()
                                    : QString();
        // The outer join keeps users who have no predefined profile; an inner join would hide them
        // from the administrator. Their profile cell is simply empty.
        QSqlQuery q = m_db->exec(QStringLiteral("select u.sUsuario, u.sNombreCompleto, p.sPerfil, u.fAdmin, u.fBdsAux, u.fCrear, u.fModificar, "
                                                "u.fEliminar, u.fImprimir, u.mNotas from BdRedUsuarios u left outer join BdRedPrivilegios p "
                                                "on p.IdRegistro = u.pPrivilegios order by u.sUsuario"));
        UsersGrid->setRowCount(0);
        while (q.next()) {
            const int r = UsersGrid->rowCount();
            UsersGrid->insertRow(r);
            const ServerAccess::Rights rights{q.value(3).toBool(), q.value(4).toBool(), q.value(5).toBool(), q.value(6).toBool(),
                                              q.value(7).toBool(), q.value(8).toBool()};
            const QStringList cells{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), ServerAccess::rightsText(rights)};
            for (int c = 0; c < 4; ++c)
                UsersGrid->setItem(r, c, new QTableWidgetItem(cells.at(c)));
            // The notes travel with the first cell, where the selection handler in the constructor
            // finds them.
            UsersGrid->item(r, 0)->setData(Qt::UserRole, q.value(9).toString());
            if (cells.first() == current)
                UsersGrid->selectRow(r);
        }
        // If the former user is gone, or none was selected, the first row is taken, so that edit
        // and delete have a user to work on whenever the list is not empty.
        if (UsersGrid->currentRow() < 0 && UsersGrid->rowCount() > 0)
            UsersGrid->selectRow(0);
        LblUsuarios->setText(QStringLiteral("%1 users").arg(UsersGrid->rowCount()));
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
}

// Serves adding, editing and deleting alike. It loads the selected user unless a new one is being
// made, gives the editor a save function, runs it and refreshes the grid whatever the outcome.
// Returns true only when the editor was accepted.
bool TFormAdmin::runEditor(int mode)
{
    if (!isConnected())
        return false;
    // The save function below holds a reference to this list. That is sound because the editor
    // runs and finishes within this method.
    QList<qint64> ids;
    const auto list = profiles(&ids);
    TFormEditarUsuario editor(TFormEditarUsuario::Mode(mode), list, this);
    if (mode != TFormEditarUsuario::Create) {
        const int r = UsersGrid->currentRow();
        if (r < 0)
            return false;
        // The user is read from the database by name instead of being taken from the grid, which
        // shows only part of the fields and may be older. If the user has been deleted since the
        // last refresh, no row comes back and the editor does not open.
        QSqlQuery q = m_db->exec(QStringLiteral("select sUsuario, sNombreCompleto, mNotas, fAdmin, fBdsAux, fCrear, fModificar, fEliminar, "
                                                "fImprimir, fIpConexion, sIpConexion, pPrivilegios from BdRedUsuarios where sUsuario = ?"),
                                 {UsersGrid->item(r, 0)->text()});
        if (!q.next())
            return false;
        ServerAdmin::UserRow row;
        row.name = q.value(0).toString();
        row.fullName = q.value(1).toString();
        row.notes = q.value(2).toString();
        row.rights = {q.value(3).toBool(), q.value(4).toBool(), q.value(5).toBool(), q.value(6).toBool(), q.value(7).toBool(),
                      q.value(8).toBool()};
        row.fixedComputer = q.value(9).toBool();
        row.address = q.value(10).toString();
        // The editor knows profiles by position, the table by key. With ids 3, 7 and 9, a stored 7
        // becomes position 1. A null or unknown key leaves the profile unset.
        if (!q.value(11).isNull() && ids.contains(q.value(11).toLongLong()))
            row.profile = int(ids.indexOf(q.value(11).toLongLong()));
        editor.load(row);
    }
    // Returns the text of a refusal, or nullopt when the change was made. It works on a copy of
    // the row, so turning the position back into a key (1 into 7 in the example above) does not
    // alter what the editor holds.
    editor.save = [this, mode, &ids](const ServerAdmin::UserRow &given, const QString &password) -> std::optional<QString> {
        ServerAdmin::UserRow row = given;
        if (row.profile.isValid())
            row.profile = ids.value(row.profile.toInt());
        try {
            if (mode == TFormEditarUsuario::Delete) {
                // The refusal is asked for before the change, and the acting administrator is
                // passed along so that the answer can depend on who is asking.
                if (const auto refused = ServerAdmin::refusalToDelete(*m_db, row.name, m_adminUser))
                    return refused;
                ServerAdmin::deleteUser(*m_db, row.name, m_adminUser);
            } else {
                if (const auto refused = ServerAdmin::refusalToSave(*m_db, row, mode == TFormEditarUsuario::Create, m_adminUser))
                    return refused;
                ServerAdmin::saveUser(*m_db, row, mode == TFormEditarUsuario::Create, password, m_adminUser);
            }
        } catch (const std::exception &e) {
            // Handed back as text rather than reported here, so a database error reaches the
            // editor by the same route as a refusal.
            return QString::fromUtf8(e.what());
        }
        return std::nullopt;
    };
    const bool done = editor.run() == QDialog::Accepted;
    if (done)
        applyAccessRules();   // a user's computer is the server's rule too
    // Refreshed after a cancelled edit as well, as another administrator may have changed the
    // users while the dialog was open.
    refreshUsers();
    return done;
}

// This and the next two slots differ only in the mode; the work and its checks are in runEditor.
void TFormAdmin::addUser()
{
    runEditor(TFormEditarUsuario::Create);
}

void TFormAdmin::editUser()
{
    runEditor(TFormEditarUsuario::Edit);
}

void TFormAdmin::deleteUser()
{
    runEditor(TFormEditarUsuario::Delete);
}

// Asks up to three questions: about an unfinished configuration, about leaving the server
// inactive, and about exiting at all. Any "no" ignores the event, which keeps the window open.
void TFormAdmin::closeEvent(QCloseEvent *event)
{
    if (m_editingConfig) {
        if (!Messages::Preguntar(QString(), QStringLiteral("The edition of the server configuration has not been completed.\r\r"
                                                           "Do you want to cancel the modifications made to the server?"))) {
            event->ignore();
            return;
        }
        editConfig(false);
    }
    // Only a connected window can tell whether the server is active, so a disconnected one skips
    // this question.
    if (isConnected() && !ServerAdmin::isActive(*m_db)
        && !Messages::Preguntar(QStringLiteral("Warning"), QStringLiteral("The server is inactive; the users will not be able to access the "
                                                                          "information until the server is activated.\r\rDo you want to exit the "
                                                                          "program with the server inactive?"))) {
        event->ignore();
        return;
    }
    if (!Messages::Preguntar(QString(), QStringLiteral("Do you want to exit the program?"))) {
        event->ignore();
        return;
    }
    // The database session is ended before the window closes, so it does not linger until the
    // object is destroyed.
    Desconectar();
    event->accept();
}

// Compares the first four characters as text: "2.95" sorts before "3.00" and leads to an upgrade,
// while "3.00" and "3.01" return at once. This relies on versions keeping the form of one digit, a
// point and two digits.
void TFormAdmin::checkVersion()
{
    // A server prepared by an older administration program is upgraded before the clients work on it.
    const QString version = QStringLiteral("3.00");
    try {
        if (ServerAdmin::versionOfDatabase(*m_db).left(4) >= version)
            return;
        QString error;
        BusyCursor::Scope busy;
        // A failed upgrade is shown but not passed on, so Conectar continues with the connection
        // it has.
        if (!ServerAdmin::prepareForVersion(m_cluster.superuserParams(), version, &error))
            Messages::Avisar(QStringLiteral("Error"), error, Messages::Error);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
}

// Prepares the server for a backup or a restore by keeping the users out. A return of false means
// that the operation must not go on. Without a connection, or when the user refuses, the same text
// explains what is needed.
bool TFormAdmin::deactivateFor(bool &wasActive)
{
    const QString needed = QStringLiteral("To perform this operation a connection to the server must be established, and then the server must "
                                          "be deactivated to avoid other users connections while the operation is running.\r\rRemember that "
                                          "after deactivating the server all established connections will be logged off.");
    if (!isConnected()) {
        Messages::Avisar(QStringLiteral("Warning"), needed, Messages::Warning);
        return false;
    }
    try {
        // Noted before deactivating, since afterwards the server would always answer that it is
        // inactive. makeBackup uses it to leave the server as it found it.
        wasActive = ServerAdmin::isActive(*m_db);
        if (!ServerAdmin::sessions(*m_db).isEmpty()
            && !Messages::Preguntar(QString(), QStringLiteral("Currently there are users connected to the server. If the server is deactivated "
                                                              "all the connections will be cancelled.\r\rDo you want to deactivate the server?"))) {
            Messages::Avisar(QStringLiteral("Warning"), needed, Messages::Warning);
            return false;
        }
        ServerAdmin::deactivate(*m_db);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
        return false;
    }
    return true;
}

// Settles the folder and a possible overwrite first and deactivates the server only then, so a
// "no" to those questions costs the connected users nothing. Returns true only when the archive
// was completed.
bool TFormAdmin::makeBackup(const QString &directory)
{
    const QString dir = directory.trimmed();
    if (!QFileInfo(dir).isDir()) {
        if (!Messages::Preguntar(QStringLiteral("Warning"),
                                 QStringLiteral("The following folder does not exist:\r%1\r\rDo you want to create it?").arg(dir), true))
            return false;
        // mkpath also creates missing parent folders.
        if (!QDir().mkpath(dir)) {
            Messages::Avisar(QStringLiteral("Error"), QStringLiteral("The following folder cannot be created:\r\r%1").arg(dir), Messages::Warning);
            return false;
        }
    }
    // The name depends only on the day, so a second backup on the same day meets the first one's
    // file and has to ask before replacing it.
    const QString archivePath = QDir(dir).absoluteFilePath(ServerBackup::fileName(QDate::currentDate()));
    if (QFileInfo::exists(archivePath)
        && !Messages::Preguntar(QString(), QStringLiteral("The following backup file already exists:\r%1\r\rDo you want to overwrite it?")
                                               .arg(QDir::toNativeSeparators(archivePath)),
                                true))
        return false;
    bool wasActive = false;
    if (!deactivateFor(wasActive))
        return false;
    bool done = false;
    // Repeats until the backup succeeds or the user gives up. The server stays deactivated between
    // attempts, so nobody connects halfway through.
    for (;;) {
        QString error;
        {
            // The inner block ends the busy cursor before a message box asks for an answer.
            BusyCursor::Scope busy;
            done = ServerBackup::backup(m_cluster.superuserParams(), archivePath, &error, BackupProcedure::volumeSizeFor(dir));
        }
        if (done)
            break;
        Messages::Avisar(QStringLiteral("Error"), error, Messages::Error);
        if (!Messages::Preguntar(QString(), QStringLiteral("The backup has not been completed.\r\rDo you want to make the backup again?"), true))
            break;
    }
    // Runs after success and failure alike, so giving up does not leave the users locked out. A
    // server that was already inactive stays so.
    try {
        if (wasActive)
            ServerAdmin::activate(*m_db);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    refreshStatus();
    if (!done)
        return false;
    // Recorded only after success. restoreBackup compares archives with Backup/Last, and the file
    // dialogs open in Backup/Directory; noting a failed attempt would mislead both.
    QSettings ini(m_iniPath, QSettings::IniFormat);
    ini.setValue(QStringLiteral("Backup/Last"), QDateTime::currentDateTime());
    ini.setValue(QStringLiteral("Backup/Directory"), QFileInfo(archivePath).absolutePath());
    Messages::Avisar(QString(), QStringLiteral("The backup operation has finished successfully"));
    return true;
}

// Refuses other kinds of file, asks for confirmation, shuts the users out, swaps the database and
// connects again. The result is announced only after reconnecting, so the window is usable again
// by the time the message appears.
bool TFormAdmin::restoreBackup(const QString &archivePath)
{
    if (const ServerBackup::Archive kind = ServerBackup::kindOf(archivePath); kind != ServerBackup::Archive::Server) {
        Messages::Avisar(QStringLiteral("Warning"), ServerBackup::refusalText(kind), Messages::Warning);
        return false;
    }
    // An archive older than the last backup is restored only when the user says so twice.
    const QDateTime last = QSettings(m_iniPath, QSettings::IniFormat).value(QStringLiteral("Backup/Last")).toDateTime();
    // The file's modification date stands for the archive's date, and only whole days are
    // compared. An archive from the day of the last backup needs one confirmation; one from the
    // day before needs two. Copying a file can change that date and so the number of questions.
    const QDate dated = QFileInfo(archivePath).lastModified().date();
    const QString shown = QDir::toNativeSeparators(archivePath);
    if (last.isValid() && last.date() > dated) {
        if (!Messages::Preguntar(QString(), QStringLiteral("This backup is going to be restored\r%1\r\rThe last backup was done on %2, do you "
                                                           "still want to start restoring now?")
                                                .arg(shown, QLocale().toString(last.date(), QLocale::ShortFormat)),
                                 true)
            || !Messages::Preguntar(QString(),
                                    QStringLiteral("Do you still want to restore the backup dated %1 although the last backup was done on %2?")
                                        .arg(QLocale().toString(dated, QLocale::ShortFormat), QLocale().toString(last.date(), QLocale::ShortFormat)),
                                    true, Messages::YesNo, Messages::Warning))
            return false;
    } else if (!Messages::Preguntar(QString(), QStringLiteral("This backup is going to be restored\r%1\r\rDo you want to start restoring now?").arg(shown), true)) {
        return false;
    }
    bool wasActive = false;
    if (!deactivateFor(wasActive))
        return false;
    QString error;
    bool done = false;
    // The timer is stopped along with the session, so no status refresh comes up while there is no
    // database to ask.
    TimerStatus->stop();
    m_db.reset();   // the program's own session on the database ends before the swap
    {
        BusyCursor::Scope busy;
        // An exception becomes an error text instead of leaving the method, because the
        // reconnection below has to happen in either case.
        try {
            done = ServerBackup::restore(m_cluster.superuserParams(), archivePath, m_adminUser, &error);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    // Connected again to whichever database stands, the restored one or the old one, and active again.
    Desconectar();
    Conectar();
    // Conectar can fail and has then reported why itself, so only the activation is skipped.
    if (isConnected()) {
        try {
            ServerAdmin::activate(*m_db);
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
        }
        refreshStatus();
    }
    if (!done) {
        Messages::Avisar(QStringLiteral("Warning"), QStringLiteral("An error has been found while restoring the backup") + QStringLiteral("\r\r")
                                                        + error + QStringLiteral("\r\rThe server data were left as they were."),
                         Messages::Warning);
        return false;
    }
    Messages::Avisar(QString(), QStringLiteral("The restore operation has finished successfully"));
    return true;
}

// Asks for the name and password of the first administrator. The dialog only checks what is typed;
// it saves nothing, and the values stay in its fields after it is accepted.
TFormPrimerAdministrador::TFormPrimerAdministrador(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormPrimerAdministrador"));
    setWindowTitle(QStringLiteral("Primer administrador del servidor"));
    auto *form = formLayout(this);
    edUsuario = new QLineEdit(QStringLiteral("Admin"), this);
    edUsuario->setObjectName(QStringLiteral("edUsuario"));
    // Limits the name while typing, so no length check is needed on accepting.
    edUsuario->setMaxLength(15);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edRepetir = new QLineEdit(this);
    edRepetir->setObjectName(QStringLiteral("edRepetir"));
    for (QLineEdit *e : {edPassword, edRepetir})
        e->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&Usuario"), edUsuario);
    form->addRow(QStringLiteral("Con&traseña"), edPassword);
    form->addRow(QStringLiteral("&Repita la contraseña"), edRepetir);
    QPushButton *accept = nullptr, *cancel = nullptr;
    auto *row = new QHBoxLayout;
    row->addStretch();
    addAcceptCancel(row, this, accept, cancel);
    form->addRow(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The length is tested first, so "abc" typed twice is told it is too short. A failed test
    // shows a message and leaves the dialog open with its contents.
    connect(accept, &QPushButton::clicked, this, [this] {
        if (edPassword->text().size() < 4)
            Messages::Avisar(QStringLiteral("Warning"), QStringLiteral("The password must have at least %1 characters").arg(4), Messages::Warning);
        else if (edPassword->text() != edRepetir->text())
            Messages::Avisar(QStringLiteral("Warning"), QStringLiteral("The passwords do not match"), Messages::Warning);
        else
            QDialog::accept();
    });
}

// Edits the address and the port without storing them; configureServer reads the fields after the
// dialog is accepted. The introduction tells the user that changes count from the server's next
// start.
TFormConfigServidor::TFormConfigServidor(const QString &address, int port, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormConfigServidor"));
    setWindowTitle(QStringLiteral("Configuración del servidor"));
    auto *form = formLayout(this);
    auto *intro = new QLabel(QStringLiteral("Introduzca la información necesaria para configurar el servidor de datos. Esta información será "
                                            "efectiva la próxima vez que arranque el servidor."),
                             this);
    intro->setObjectName(QStringLiteral("LblIntro"));
    intro->setWordWrap(true);
    form->addRow(intro);
    edIP = new QLineEdit(address, this);
    edIP->setObjectName(QStringLiteral("edIP"));
    edPuerto = new QLineEdit(QString::number(port), this);
    edPuerto->setObjectName(QStringLiteral("edPuerto"));
    // The validator keeps the port between 1 and 65535. The width below is only for looks, about
    // nine digits.
    edPuerto->setValidator(new QIntValidator(1, 65535, edPuerto));
    edPuerto->setMaximumWidth(edPuerto->fontMetrics().horizontalAdvance(QStringLiteral("000000000")));
    form->addRow(QStringLiteral("&Dirección IP"), edIP);
    form->addRow(QStringLiteral("&Puerto"), edPuerto);
    QPushButton *accept = nullptr, *cancel = nullptr;
    auto *row = new QHBoxLayout;
    row->addStretch();
    addAcceptCancel(row, this, accept, cancel);
    form->addRow(row);
    // An empty address is allowed and means that none is fixed; anything else must be a valid one,
    // or the dialog stays open.
    connect(accept, &QPushButton::clicked, this, [this] {
        if (!edIP->text().trimmed().isEmpty() && !ServerAccess::validAddress(edIP->text())) {
            Messages::Avisar(QStringLiteral("Warning"), QStringLiteral("This IP address is not correct:\r\r%1").arg(edIP->text()), Messages::Warning);
            return;
        }
        QDialog::accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Changes only the ini file, nothing on a running server. Cancelling leaves the file as it was.
void TFormAdmin::configureServer()
{
    QSettings ini(m_iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Server Parameters"));
    TFormConfigServidor d(ini.value(QStringLiteral("Server Address")).toString(), ini.value(QStringLiteral("Server Port"), 12009).toInt(), this);
    if (d.exec() != QDialog::Accepted)
        return;
    QLineEdit *address = d.edIP, *port = d.edPuerto;
    // Shown only when an address was entered, because an empty one lets the program use whichever
    // address the computer has, and that is the remedy the message describes.
    if (!address->text().trimmed().isEmpty())
        Messages::Avisar(QStringLiteral("Warning"),
                         QStringLiteral("If you experience problems connecting to the Server, come back to this dialog and empty the IP Address "
                                        "fields.\r\rThis way, the program will use any available IP address in the computer to perform the "
                                        "connection to the Server."),
                         Messages::Warning);
    ini.setValue(QStringLiteral("Server Address"), ServerAccess::plain(address->text()));
    // An empty port converts to 0 and is replaced by 12009, the same default used when the dialog
    // was filled above; the two have to stay equal.
    ini.setValue(QStringLiteral("Server Port"), port->text().toInt() > 0 ? port->text().toInt() : 12009);
}
