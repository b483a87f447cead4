#pragma once

#include "protection/TFormHacerBackup.h"

// Restores an archive over the local data directory, after its title, access and date checks.
class TFormRestaurarBackup : public QDialog
{
    Q_OBJECT

public:
    explicit TFormRestaurarBackup(const BackupContext &context, QWidget *parent = nullptr);

    QLineEdit *edFichBackup;
    QPushButton *BtnDirBackup;
    QLabel *LblFechaUltBackup;
    QLabel *LblInfo;
    QProgressBar *ProgressBar;
    QPushButton *BtnAceptar, *BtnCancelar;

    bool busy() const { return m_busy; }
    // Runs the checks and the restore as the OK button does; true when the data were replaced.
    bool BtnAceptarClick();

    static bool run(const BackupContext &context, QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void browse();
    bool confirmDates(const QString &path);

    BackupContext m_context;
    bool m_busy = false;
};
