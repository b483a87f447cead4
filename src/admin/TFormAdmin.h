#pragma once

#include "server/ServerAdmin.h"
#include "server/ServerCluster.h"

#include <QDialog>
#include <QMainWindow>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QTreeWidget;

// The administration program's window: runs the office server on this computer, shows its state
// and sessions, activates and deactivates it, and keeps its users.
class TFormAdmin : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFormAdmin(ServerCluster::Settings settings, QWidget *parent = nullptr);
    ~TFormAdmin() override;

    static QString programTitle() { return QStringLiteral("Admin VEK Documents"); }

    bool Conectar();                     // starts the server when needed and connects to it
    void Desconectar();
    bool isConnected() const { return m_db != nullptr; }
    Engine *engine() const { return m_db.get(); }
    QString adminUser() const { return m_adminUser; }

    // The first administrator: asked once, on the first run (name and password). Tests answer it here.
    std::function<bool(QString &name, QString &password)> askFirstAdministrator;

    void refreshStatus();
    void refreshUsers();
    void addUser();
    void editUser();
    void deleteUser();
    void removeSession();
    void activateServer(bool on);

    // Tools: the server's backup and restore, the server's address and port for the next start.
    // The backup goes into a folder under the program's own dated name; the server is kept from
    // the users while it is made (and while a backup is restored) and let in again afterwards.
    bool makeBackup(const QString &directory);
    bool restoreBackup(const QString &archivePath);
    void configureServer();
    // Tests pick the backup's folder (forSaving) or the archive to restore here; unset, a file dialog asks.
    std::function<QString(bool forSaving)> chooseArchive;
    QAction *AccBackup, *AccRestore, *AccConfigServidor;

    // The server configuration page: session timeout, authorised and blocked addresses.
    void editConfig(bool on);
    bool saveConfig();
    void loadConfig();
    bool applyAccessRules();             // the access file from the addresses and the users' computers

    QAction *AccEditarConfig = nullptr, *AccSalvarConfig = nullptr, *AccCancelarConfig = nullptr;
    QWidget *tsServer;
    class QLineEdit *TimeoutEdit, *DeadSessionIntervalEdit, *DeadSessionExpiresEdit, *MaxDeadSessionsEdit;
    class QPlainTextEdit *AuthorizedAddressesMemo, *BlockedAddressesMemo;
    QAction *AccConectar, *AccDesconectar, *AccCerrar, *AccActivar, *AccDesactivar, *AccEliminarConexion, *AccAnadirUsr, *AccEditarUsr,
        *AccEliminarUsr;
    QTabWidget *PageControl;
    QWidget *tsStatus, *tsUsuarios;
    QTreeWidget *SessionsListView;
    QLabel *LblSesiones, *LblTiempo, *LblPuerto, *LblDirecciones, *LblConexiones, *LblVersion, *LblMemoria, *LuzConexion, *LuzServidor;
    QTableWidget *UsersGrid;
    QLabel *LblNotasUsuario, *LblUsuarios;
    QTimer *TimerStatus;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void updateCaption();
    QList<std::pair<QString, ServerAccess::Rights>> profiles(QList<qint64> *ids = nullptr);
    bool runEditor(int mode);
    void checkVersion();
    // Deactivates the server for an operation, after asking when users are connected; false when not
    // (a failure of the server reported on the way).
    bool deactivateFor(bool &wasActive);
    ServerCluster m_cluster;
    std::unique_ptr<Engine> m_db;
    QString m_adminUser;
    QString m_iniPath;
    bool m_editingConfig = false;
};

// The first administrator of a new server: a name and a password typed twice.
class TFormPrimerAdministrador : public QDialog
{
    Q_OBJECT

public:
    explicit TFormPrimerAdministrador(QWidget *parent = nullptr);
    QLineEdit *edUsuario, *edPassword, *edRepetir;
};

// The server's address and port for its next start.
class TFormConfigServidor : public QDialog
{
    Q_OBJECT

public:
    TFormConfigServidor(const QString &address, int port, QWidget *parent = nullptr);
    QLineEdit *edIP, *edPuerto;
};
