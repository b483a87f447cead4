#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>

struct BackupContext;
class OptionsRecord;
class QLabel;
class QStackedWidget;
class QSystemTrayIcon;
class QTabBar;
class QTimer;
class QToolBar;
class QMenu;
class QWidget;
class TFormModuloDatos;

// The main window: menus, toolbar, status bar, tray icon, and the page control
// that hosts the two main list windows.
class TFormPrincipal : public QMainWindow
{
    Q_OBJECT

public:
    TFormPrincipal(OptionsRecord &options, TFormModuloDatos *data, const QString &optionsPath, QWidget *parent = nullptr);
    ~TFormPrincipal() override;

    QAction *action(const QString &name) const { return m_actions.value(name); }
    QStringList actionNames() const { return m_actions.keys(); }

    // State.
    bool startupFinished = false;
    bool shownOnce = false;
    bool sessionEnding = false;
    bool forcedClose = false;
    bool closing = false;
    bool closeWorkDone = false;
    bool boundsValid = false;
    bool maximisePending = false;
    int trayBusy = 0;
    bool conversionDone = false;
    bool olderOptions = false;
    bool firstRun = false;
    QString activeModuleCaption;

    // Procedures other windows bring (backup dialog, options dialog …); unset = not available yet.
    std::function<void()> backupProcedure = [this] { openBackup(); };
    std::function<bool(const QString &title, const QByteArray &token)> askPassword;
    std::function<bool(QString &password)> newPasswordDialog;
    void openOptions();   // AccOpciones
    void openBackup();    // the backup dialog, of AccBackup and the reminder
    void openRestore();   // AccRestore
    BackupContext backupContext();
    // The list window of a catalogue or address-book function, with its editor.
    std::function<void(int functionCode)> openList;
    // The window of a main list (function 1 or 2) for its page; unset = the plain list window.
    std::function<class tFormMdi *(int functionCode, QWidget *page)> createMainList;

    // The page control and its two main list windows (function codes 1 and 2).
    QStackedWidget *PageControl;
    QWidget *tsDocumentos;
    QWidget *tsRegistroDoc;
    QTabBar *cxPCModulos;
    QWidget *mainList(int index) const { return m_lists[index]; }
    void openFunction(int index);                 // OnExecute_Funcion
    void keepingLists(const std::function<void()> &work);   // the open lists reopened after work that closes them
    void closeFunction(int index, bool activateOther);
    void closeAllFunctions();
    void PageControlChange();
    int activeFunction() const;                   // 1, 2, or 0

    // Toolbar and status bar.
    QToolBar *tbPrincipal;
    QLabel *PanelHint, *PanelFecha, *PanelHora, *PanelUsuario, *PanelCandado;
    QSystemTrayIcon *tray = nullptr;

    QString title() const;
    void applyOptions();
    void refreshClock();

    // Placement: 95% of the monitor (all of it up to 640 pixels wide), centred; pulled back inside.
    static QRect defaultPlacement(const QRect &monitor);
    static QRect pulledInside(const QRect &window, const QRect &monitor);
    static bool nearlyOutside(const QRect &window, const QRect &monitor);   // less than 50 pixels left inside
    void idle();
    void placeWindow();
    void recordBounds();

    // The window messages, as queued calls.
    Q_INVOKABLE void WM_INICIO_DIFERIDO();
    Q_INVOKABLE void WM_ACTIVAR_INSTANCIA();
    Q_INVOKABLE void WM_APLICAR_OPCIONES() { applyOptions(); }
    Q_INVOKABLE void WM_CERRAR_FUNCIONES() { closeAllFunctions(); }
    Q_INVOKABLE void WM_CERRAR_FUNCION();
    Q_INVOKABLE void WM_CERRAR_PROGRAMA();
    Q_INVOKABLE void WM_RESTAURAR_ICONO() { restoreFromTray(); }

    void minimiseToTray();
    void restoreFromTray();
    void finalCloseWork();

    // The backup reminder's days; -1 when none is due.
    static int backupReminderDays(double lastBackup, int days, const QDate &today);

signals:
    void helpRequested(int context);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QAction *makeAction(const char *name, const QString &caption, const QKeySequence &shortcut = {}, bool enabled = true);
    void buildActions();
    void buildMenus();
    void buildStatusBar();
    void runMaintenance(bool compact);
    // Runs a command that needs the module pages closed; the pages open before come back afterwards.
    void withModulesClosed(const std::function<void()> &work);
    void deleteSampleRecords();
    void resetTableConfigurations();
    void updateModulesBar();
    void updateActionStates();
    bool closeQuery();

    OptionsRecord &m_options;
    QPointer<QMenu> m_mergedMenu;      // the active list's own menu, shown in the menu bar
    TFormModuloDatos *m_data;
    QString m_optionsPath;
    QHash<QString, QAction *> m_actions;
    QPointer<QWidget> m_lists[2];
    QTimer *TimerHora;
    QMenu *m_menuVer = nullptr;
};
