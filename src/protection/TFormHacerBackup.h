#pragma once

#include <QByteArray>
#include <QDialog>

#include <functional>

class Engine;
class OptionsRecord;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TFormModuloDatos;

// What the backup and restore dialogs take from the program.
struct BackupContext
{
    OptionsRecord *options = nullptr;
    QString optionsPath;
    QString dataDir;
    QByteArray token;                         // the current access token; empty = no password
    TFormModuloDatos *data = nullptr;         // its tables are closed while the files are read or replaced
    std::function<void()> closeModuleWindows; // the main window's module windows
    QString settingsPath;                     // where the volume size is remembered (the program's ".ini")
};

// Backs up the local data directory into one archive, optionally in volumes.
class TFormHacerBackup : public QDialog
{
    Q_OBJECT

public:
    explicit TFormHacerBackup(const BackupContext &context, QWidget *parent = nullptr);

    QLineEdit *edDirBackup;
    QPushButton *BtnDirBackup;
    QGroupBox *rgNombreFich;
    QRadioButton *rbConFecha, *rbSinFecha;
    QLabel *LblNombreFich;
    QCheckBox *chbVolumenes;
    QSpinBox *seTamanoVolumen;
    QGroupBox *gbSeguridad;
    QLabel *ImgCandado, *LblCandado;
    QLabel *LblFechaUltBackup;
    QProgressBar *ProgressBar;
    QPushButton *BtnAceptar, *BtnCancelar;

    QString archivePath() const;
    qint64 volumeSize() const;      // 0 = one volume
    bool busy() const { return m_busy; }
    // Runs the backup as the OK button does; true when an archive was written.
    bool BtnAceptarClick();

    // The dialog as the program opens it: true when a backup was made.
    static bool run(const BackupContext &context, QWidget *parent = nullptr);
    static QPixmap padlock(bool closed);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateName();
    void browse();
    bool writeArchive(const QString &path);

    BackupContext m_context;
    bool m_busy = false;
};

// For the time of a backup or restore: the module windows and the tables closed, the hourglass
// shown, the progress window with its cancel button open; the tables reopen afterwards whatever
// the outcome.
class BackupRun
{
public:
    BackupRun(const BackupContext &context, QDialog *dialog, QProgressBar *bar, const QString &caption);
    ~BackupRun();
    BackupRun(const BackupRun &) = delete;
    BackupRun &operator=(const BackupRun &) = delete;

    // The archive's progress; false once the user cancelled.
    bool report(int percent);
    bool cancelled() const { return m_cancel; }

private:
    TFormModuloDatos *m_reopen = nullptr;
    Engine *m_reopenEngine = nullptr;
    QProgressBar *m_bar;
    bool m_cancel = false;
    bool m_window = false;
};
