/*
 * Lets the user pick a backup archive, puts it through a chain of checks and restores it over the
 * data directory. The constructor proposes the archive of the last backup, and browse() or typing
 * can replace it. BtnAceptarClick() then goes through file existence, archive check with password,
 * date confirmation, restore and structure upgrade, and any failure before the restore returns
 * with the data untouched. While the restore runs, m_busy holds the window open, because events
 * may still reach it through the progress reports and questions.
 */
#include "protection/TFormRestaurarBackup.h"

#include "base/Messages.h"
#include "datastore/BackupProcedure.h"
#include "datastore/Engine.h"
#include "datastore/StructureUpgrade.h"
#include "formats/Keys.h"
#include "formats/OptionsRecord.h"
#include "protection/ProtectionDialogs.h"
#include "protection/TFormPassword.h"
#include "ui/Idioma.h"
#include "ui/TFormEstructuraBd.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Position of one byte in the options record. Only whether it is zero matters here: that test is
// the second argument of proposedArchive().
constexpr int NombreFichOffset = 702;

QString dayText(const QDate &day)
{
    return QLocale().toString(day, QLocale::ShortFormat);
}

} // namespace

// The context is copied, but the options inside it are reached through a pointer that is used
// without a null test. The record must therefore exist when the dialog is built and outlive it.
TFormRestaurarBackup::TFormRestaurarBackup(const BackupContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("FormRestaurarBackup"));
    setWindowTitle(QStringLiteral("Restaurar una copia de seguridad"));
    const OptionsRecord &options = *m_context.options;

    edFichBackup = new QLineEdit(this);
    edFichBackup->setObjectName(QStringLiteral("edFichBackup"));
    // Routes the edit's events through eventFilter(), which turns a double click into browse().
    edFichBackup->installEventFilter(this);
    auto *lblFich = new QLabel(QStringLiteral("&Fichero de copia de seguridad"), this);
    lblFich->setObjectName(QStringLiteral("LblFichBackup"));
    lblFich->setBuddy(edFichBackup);
    BtnDirBackup = new QPushButton(QStringLiteral("&Buscar"), this);
    BtnDirBackup->setObjectName(QStringLiteral("BtnDirBackup"));
    LblFechaUltBackup = new QLabel(this);
    LblFechaUltBackup->setObjectName(QStringLiteral("LblFechaUltBackup"));
    auto *lblUlt = new QLabel(QStringLiteral("Última copia de seguridad:"), this);
    lblUlt->setObjectName(QStringLiteral("LblUltBackup"));
    LblInfo = new QLabel(this);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    BtnAceptar = new QPushButton(QStringLiteral("&Restaurar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnAceptar->setDefault(true);

    auto *fileLayout = new QHBoxLayout;
    fileLayout->addWidget(edFichBackup, 1);
    fileLayout->addWidget(BtnDirBackup);
    auto *lastLayout = new QHBoxLayout;
    lastLayout->addWidget(lblUlt);
    lastLayout->addWidget(LblFechaUltBackup, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblFich);
    layout->addLayout(fileLayout);
    layout->addLayout(lastLayout);
    layout->addWidget(LblInfo);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);
    setMinimumWidth(480);

    Idioma::traducir(this);

    // On show: the archive the last backup would have written, when it is still there.
    const double last = options.date(OptionsRecord::UltimoBackup);
    // A day count of zero or below means that no backup has been recorded. A null QDateTime then
    // stands for "none" in both the label and the proposed path.
    const QDateTime lastBackup = last > 0 ? OptionsRecord::fromDayCount(last) : QDateTime();
    LblFechaUltBackup->setText(BackupProcedure::lastBackupText(lastBackup, QDateTime::currentDateTime()));
    edFichBackup->setText(BackupProcedure::proposedArchive(options.string(OptionsRecord::DirBackup, 255),
                                                           options.byte(NombreFichOffset) == 0, lastBackup));
    LblInfo->setText(Messages::displayText(Messages::translated(
        QStringLiteral("Warning: if you restore a backup, the current information of the program will be replaced by the "
                       "information contained in the backup file.\r\rBe sure to restore the more recent data."))));
    // The textChanged connection is made only after this point, so the path set above has not
    // touched the button and its first state must be worked out here.
    BtnAceptar->setEnabled(!edFichBackup->text().trimmed().isEmpty());

    // The m_busy test keeps the button off when the text changes during a restore; without it an
    // edit would enable the button again.
    connect(edFichBackup, &QLineEdit::textChanged, this,
            [this](const QString &t) { BtnAceptar->setEnabled(!m_busy && !t.trimmed().isEmpty()); });
    connect(BtnDirBackup, &QPushButton::clicked, this, &TFormRestaurarBackup::browse);
    // The dialog closes only after a successful restore. A refused check, a "No" or an error
    // leaves it open, so another archive can be tried.
    connect(BtnAceptar, &QPushButton::clicked, this, [this] {
        if (BtnAceptarClick())
            accept();
    });
    connect(BtnCancelar, &QPushButton::clicked, this, &TFormRestaurarBackup::reject);
    edFichBackup->setFocus();
}

void TFormRestaurarBackup::browse()
{
    const QString current = QDir::fromNativeSeparators(edFichBackup->text().trimmed());
    // Starts in the folder of the typed path: D:/copias/a.bck gives D:/copias. A bare file name
    // resolves against the working directory. When the box is empty or the folder does not exist,
    // the backup directory from the options is used instead.
    QString start = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::fromNativeSeparators(m_context.options->string(OptionsRecord::DirBackup, 255));
    const QString kind = QStringLiteral("Backup ") + Keys::productName();
    QFileDialog dialog(this, QStringLiteral("Select the backup file to restore"), start,
                       QStringLiteral("%1 (*%2)").arg(kind, QStringLiteral(".bck")));
    dialog.setDefaultSuffix(QStringLiteral("bck"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edFichBackup->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

bool TFormRestaurarBackup::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the double click, so the line edit does not also select a word.
    // During a restore the event takes its normal course.
    if (watched == edFichBackup && event->type() == QEvent::MouseButtonDblClick && !m_busy) {
        browse();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Closing from the window frame arrives here, while Escape goes straight to reject(). Both test
// m_busy, since either one alone would leave a way to dismiss the dialog in mid-restore.
void TFormRestaurarBackup::closeEvent(QCloseEvent *event)
{
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TFormRestaurarBackup::reject()
{
    if (!m_busy)
        QDialog::reject();
}

// Asks once or twice depending on the dates, and true means go on. With a last backup on 10 March,
// an archive of 8 March brings two questions and both need a yes; one of 10 March or later brings
// a single question. With no recorded backup lastDay is invalid, which also leads to the single
// question. The archive's day is the file's modification date, so it follows whatever the file
// system reports.
bool TFormRestaurarBackup::confirmDates(const QString &path)
{
    // Whole days: the archive's own date against the last backup made here.
    const QDate backupDay = QFileInfo(path).lastModified().date();
    const double last = m_context.options->date(OptionsRecord::UltimoBackup);
    const QDate lastDay = last > 0 ? OptionsRecord::fromDayCount(last).date() : QDate();
    const QString shown = QDir::toNativeSeparators(path);
    if (lastDay.isValid() && lastDay > backupDay) {
        if (!Messages::Preguntar(QString(),
                                 QStringLiteral("This backup is going to be restored\r%1\r\rThe last backup was done on %2, do you "
                                                "still want to start restoring now?")
                                     .arg(shown, dayText(lastDay)),
                                 true))
            return false;
        return Messages::Preguntar(QString(),
                                   QStringLiteral("Do you still want to restore the backup dated %1 although the last backup was "
                                                  "done on %2?")
                                       .arg(dayText(backupDay), dayText(lastDay)),
                                   true, Messages::YesNo, Messages::Warning);
    }
    return Messages::Preguntar(QString(),
                               QStringLiteral("This backup is going to be restored\r%1\r\rDo you want to start restoring now?").arg(shown),
                               true);
}

bool TFormRestaurarBackup::BtnAceptarClick()
{
    const QString path = QDir::fromNativeSeparators(edFichBackup->text().trimmed());
    if (m_busy || path.isEmpty())
        return false;
    if (!QFileInfo(path).isFile()) {
        Messages::Avisar(QStringLiteral("Warning"), BackupProcedure::checkText(BackupProcedure::Check::Missing), Messages::Warning);
        return false;
    }
    QByteArray key;
    // The check receives key by reference and restore() is given the same variable afterwards, so
    // this step has to come before the restore. The callback asks for the password with this
    // dialog as parent.
    const BackupProcedure::Check check = BackupProcedure::checkArchive(
        path, m_context.token,
        [this](const QByteArray &token) { return TFormPassword::ask(QStringLiteral("Access to a backup"), token, this); }, key);
    if (check != BackupProcedure::Check::Ok) {
        Messages::Avisar(QString(), BackupProcedure::checkText(check), Messages::Warning);
        return false;
    }
    if (!confirmDates(path))
        return false;

    // Set before any work starts and cleared only after the block below has ended. Every path in
    // between must reach that reset, or the dialog could no longer be closed.
    m_busy = true;
    BtnAceptar->setEnabled(false);
    BtnCancelar->setEnabled(false);
    bool done = false;
    QString error;
    QStringList warnings;
    {
        // The braces bound the life of run: it is destroyed before the buttons come back and
        // before the result messages appear. Its report() both shows the percentage and hands its
        // answer back to the restore.
        BackupRun run(m_context, this, ProgressBar, QStringLiteral("Restore"));
        done = BackupProcedure::restore(
            path, m_context.dataDir, key, [&run](int percent) { return run.report(percent); },
            [](int volume) {
                return Messages::Preguntar(QStringLiteral("Restore"),
                                           QStringLiteral("Volume %1 of the backup was not found beside the first one.\r\rPlace "
                                                          "it there and press Yes to go on.")
                                               .arg(volume),
                                           false);
            },
            &error, &warnings);
        // Only restored data go through the structure check, since an archive may hold tables with
        // an older structure. The directory is copied to a local so that the lambda holds its own
        // value. The options are then written out, unless the context has no path for them.
        if (done) {
            const QString dataDir = m_context.dataDir;
            TFormEstructuraBd structure(this);
            StructureUpgrade upgrade([dataDir] { return Engine::openLocal(dataDir); }, dataDir);
            upgrade.setProgress(&structure);
            upgrade.checkDataStructure(false, true, {});
            if (!m_context.optionsPath.isEmpty())
                m_context.options->save(m_context.optionsPath);
        }
    }
    m_busy = false;
    BtnCancelar->setEnabled(true);
    BtnAceptar->setEnabled(!edFichBackup->text().trimmed().isEmpty());
    // Warnings are shown whether or not the restore succeeded, and ahead of the final message.
    for (const QString &w : warnings)
        Messages::Avisar(QStringLiteral("Restore"), w, Messages::Warning);
    if (done) {
        ProgressBar->setValue(100);
        Messages::Avisar(QString(), QStringLiteral("The restore operation has finished successfully"), Messages::Information);
    } else {
        ProgressBar->setValue(0);
        Messages::Avisar(QStringLiteral("Warning"),
                         QStringLiteral("An error has been found while restoring the backup") + QStringLiteral("\r\r") + error,
                         Messages::Warning);
    }
    return done;
}

// Blocks until the dialog ends. True can only come from accept(), which follows a completed
// restore; cancelling gives false.
bool TFormRestaurarBackup::run(const BackupContext &context, QWidget *parent)
{
    TFormRestaurarBackup dialog(context, parent);
    return ProtectionDialogs::runModal(dialog) == QDialog::Accepted;
}
