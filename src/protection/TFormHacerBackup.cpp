#include "protection/TFormHacerBackup.h"

#include "base/Messages.h"
#include "base/tExcepcion.h"
#include "datastore/BackupProcedure.h"
#include "datastore/TFormModuloDatos.h"
#include "formats/OptionsRecord.h"
#include "formats/TBackupFile.h"
#include "protection/ProtectionDialogs.h"
#include "ui/BusyCursor.h"
#include "ui/Idioma.h"
#include "ui/TFormProgreso.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Byte offsets inside the options record. The stored name option is honoured only when the flag at
// ParamVentanasOffset is set.
constexpr int NombreFichOffset = 702;     // 0 = the name holds today's date
constexpr int ParamVentanasOffset = 696;  // "R&ecordar sus parámetros básicos"
const char *const VolumeKey = "TFormHacerBackup/VolumeSize";

} // namespace

// Takes the program out of the database's way. The order matters: module windows close first and
// pending events run, then the tables close, and only then does the progress window open.
BackupRun::BackupRun(const BackupContext &context, QDialog *dialog, QProgressBar *bar, const QString &caption) : m_bar(bar)
{
    BusyCursor::push();
    if (context.closeModuleWindows)
        context.closeModuleWindows();
    QCoreApplication::processEvents();
    // At most one of m_reopen and m_reopenEngine is set, so the destructor restores the state
    // found here. With nothing open both stay null and nothing is reopened.
    if (context.data && context.data->databaseOpen()) {
        context.data->Cerrar_Bases_Datos_Permanentes();
        m_reopen = context.data;
    } else if (context.data && context.data->engine() && context.data->engine()->isOpen()) {
        // The connection alone still holds the database file.
        context.data->engine()->close();
        m_reopenEngine = context.data->engine();
    }
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    // The window receives the address of m_cancel, which report() reads later, so it must not
    // outlive this object.
    m_window = TFormProgreso::open(dialog, caption, QStringLiteral("%1 in progress...").arg(caption), &m_cancel, QPixmap(), 100);
}

// Closes the progress window before reopening the database, and restores the cursor last so the
// hourglass also covers the reopening.
BackupRun::~BackupRun()
{
    if (m_window)
        TFormProgreso::closeProgress();
    if (m_reopen)
        m_reopen->Abrir_Bases_Datos_Permanentes(false);
    if (m_reopenEngine) {
        // An exception leaving a destructor would end the program, so a failed reopening is
        // reported instead.
        try {
            m_reopenEngine->open();
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
        }
    }
    BusyCursor::pop();
}

// Called back by the archive code; the result tells it whether to go on.
bool BackupRun::report(int percent)
{
    percent = std::clamp(percent, 0, 100);
    m_bar->setValue(percent);
    if (m_window) {
        // step() takes an increment, not a position: with the window's bar at 40 and percent at
        // 55, it is given 15.
        if (TFormProgreso *w = TFormProgreso::current())
            TFormProgreso::step(QStringLiteral("%1 %").arg(percent), percent - w->BarraProgreso->value());
    } else {
        // Without a progress window, this lets the dialog repaint its own bar during the work.
        QCoreApplication::processEvents();
    }
    return !m_cancel;
}

QPixmap TFormHacerBackup::padlock(bool closed)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Navy stands for a protected backup, orange for an unprotected one.
    const QColor colour = closed ? QColor(0, 0, 128) : QColor(200, 120, 0);
    p.setPen(QPen(colour, 4));
    // Qt counts arc angles in sixteenths of a degree, so 180 * 16 draws the upper half circle. The
    // open shackle is shifted 6 pixels right and 2 up, so it stands off the body.
    p.drawArc(closed ? QRectF(8, 2, 16, 20) : QRectF(14, 0, 16, 20), 0, 180 * 16);
    p.fillRect(QRectF(4, 14, 24, 16), colour);
    return pm;
}

// Builds the controls first, then loads their values, and connects the signals last, so loading
// does not trigger the handlers; what they would have done is called directly.
TFormHacerBackup::TFormHacerBackup(const BackupContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("FormHacerBackup"));
    setWindowTitle(QStringLiteral("Realizar una copia de seguridad"));
    OptionsRecord &options = *m_context.options;

    edDirBackup = new QLineEdit(this);
    edDirBackup->setObjectName(QStringLiteral("edDirBackup"));
    // The filter turns a double click in the field into the browse command.
    edDirBackup->installEventFilter(this);
    BtnDirBackup = new QPushButton(QStringLiteral("&Buscar"), this);
    BtnDirBackup->setObjectName(QStringLiteral("BtnDirBackup"));
    BtnDirBackup->setToolTip(QStringLiteral("Select a directory"));
    auto *lblDir = new QLabel(QStringLiteral("&Directorio de destino"), this);
    lblDir->setObjectName(QStringLiteral("LblDirBackup"));
    lblDir->setBuddy(edDirBackup);

    rgNombreFich = new QGroupBox(QStringLiteral(" El nombre del fichero "), this);
    rgNombreFich->setObjectName(QStringLiteral("rgNombreFich"));
    rbConFecha = new QRadioButton(QStringLiteral("C&ontiene la fecha de hoy"), rgNombreFich);
    rbConFecha->setObjectName(QStringLiteral("rbConFecha"));
    rbSinFecha = new QRadioButton(QStringLiteral("&No contiene la fecha de hoy"), rgNombreFich);
    rbSinFecha->setObjectName(QStringLiteral("rbSinFecha"));
    LblNombreFich = new QLabel(rgNombreFich);
    LblNombreFich->setObjectName(QStringLiteral("LblNombreFich"));
    auto *nameLayout = new QVBoxLayout(rgNombreFich);
    nameLayout->addWidget(rbConFecha);
    nameLayout->addWidget(rbSinFecha);
    nameLayout->addWidget(LblNombreFich);

    // Volumes are files beside the first one, "name.002" and on, of at most the size given.
    chbVolumenes = new QCheckBox(QStringLiteral("Di&vidir en volúmenes de"), this);
    chbVolumenes->setObjectName(QStringLiteral("chbVolumenes"));
    seTamanoVolumen = new QSpinBox(this);
    seTamanoVolumen->setObjectName(QStringLiteral("seTamanoVolumen"));
    // QSpinBox works in int, so the upper limit is the largest int. Values loaded further down are
    // clamped to this range.
    seTamanoVolumen->setRange(2 * TBackupFile::ChunkSize, std::numeric_limits<int>::max());
    seTamanoVolumen->setSingleStep(100000);
    seTamanoVolumen->setGroupSeparatorShown(true);
    seTamanoVolumen->setSuffix(QStringLiteral(" bytes"));
    auto *volumeLayout = new QHBoxLayout;
    volumeLayout->addWidget(chbVolumenes);
    volumeLayout->addWidget(seTamanoVolumen);
    volumeLayout->addStretch();

    gbSeguridad = new QGroupBox(QStringLiteral(" Seguridad "), this);
    gbSeguridad->setObjectName(QStringLiteral("gbSeguridad"));
    ImgCandado = new QLabel(gbSeguridad);
    ImgCandado->setObjectName(QStringLiteral("ImgCandado"));
    LblCandado = new QLabel(gbSeguridad);
    LblCandado->setObjectName(QStringLiteral("LblCandado"));
    auto *secLayout = new QHBoxLayout(gbSeguridad);
    secLayout->addWidget(ImgCandado);
    secLayout->addWidget(LblCandado, 1);

    LblFechaUltBackup = new QLabel(this);
    LblFechaUltBackup->setObjectName(QStringLiteral("LblFechaUltBackup"));
    auto *lblUlt = new QLabel(QStringLiteral("Última copia de seguridad:"), this);
    lblUlt->setObjectName(QStringLiteral("LblUltBackup"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnAceptar->setDefault(true);

    auto *dirLayout = new QHBoxLayout;
    dirLayout->addWidget(edDirBackup, 1);
    dirLayout->addWidget(BtnDirBackup);
    auto *lastLayout = new QHBoxLayout;
    lastLayout->addWidget(lblUlt);
    lastLayout->addWidget(LblFechaUltBackup, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblDir);
    layout->addLayout(dirLayout);
    layout->addWidget(rgNombreFich);
    layout->addLayout(volumeLayout);
    layout->addWidget(gbSeguridad);
    layout->addLayout(lastLayout);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);
    setMinimumWidth(480);

    // Runs before the variable texts are set below, so at this point the labels for file name,
    // padlock and last backup are still empty.
    Idioma::traducir(this);

    // On show: the configured directory, the remembered name option, the padlock and the last backup.
    QString folder = options.string(OptionsRecord::DirBackup, 255);
#ifndef Q_OS_WIN
    // A drive letter (the options' first value is the floppy drive) names nothing here: the user's own folder instead.
    if (folder.size() >= 2 && folder.at(1) == QLatin1Char(':') && folder.at(0).isLetter())
        folder = QDir::home().filePath(QStringLiteral("VEK Documents backups"));
#endif
    edDirBackup->setText(QDir::toNativeSeparators(folder));
    const bool remember = options.flag(ParamVentanasOffset);
    (remember && options.byte(NombreFichOffset) == 1 ? rbSinFecha : rbConFecha)->setChecked(true);
    const bool protectedBackup = !m_context.token.isEmpty();
    ImgCandado->setPixmap(padlock(protectedBackup));
    LblCandado->setText(protectedBackup ? QStringLiteral("The backup will be protected with the current password")
                                        : QStringLiteral("The backup will be unprotected"));
    // A day count of 0 or less means that no backup date is recorded; an invalid QDateTime is
    // passed on in that case.
    const double last = options.date(OptionsRecord::UltimoBackup);
    LblFechaUltBackup->setText(
        BackupProcedure::lastBackupText(last > 0 ? OptionsRecord::fromDayCount(last) : QDateTime(), QDateTime::currentDateTime()));
    // The folder suggests a volume size, but a value saved in the settings file takes precedence,
    // including a saved 0.
    qint64 size = BackupProcedure::volumeSizeFor(edDirBackup->text());
    if (!m_context.settingsPath.isEmpty()) {
        QSettings ini(m_context.settingsPath, QSettings::IniFormat);
        size = ini.value(QLatin1String(VolumeKey), size).toLongLong();
    }
    // Size 0 means a single volume: the box is unchecked, yet the spin box still shows FloppySize
    // as a starting value for when it gets checked.
    chbVolumenes->setChecked(size > 0);
    seTamanoVolumen->setValue(int(std::clamp<qint64>(size > 0 ? size : BackupProcedure::FloppySize, seTamanoVolumen->minimum(),
                                                     seTamanoVolumen->maximum())));
    seTamanoVolumen->setEnabled(chbVolumenes->isChecked());
    updateName();

    connect(edDirBackup, &QLineEdit::textChanged, this, &TFormHacerBackup::updateName);
    // One radio button is enough: the two exclude each other, so choosing either one toggles this
    // one.
    connect(rbConFecha, &QRadioButton::toggled, this, &TFormHacerBackup::updateName);
    connect(chbVolumenes, &QCheckBox::toggled, seTamanoVolumen, &QWidget::setEnabled);
    connect(BtnDirBackup, &QPushButton::clicked, this, &TFormHacerBackup::browse);
    // The dialog stays open when the backup was declined, cancelled or failed, so the user can
    // change something and try again.
    connect(BtnAceptar, &QPushButton::clicked, this, [this] {
        if (BtnAceptarClick())
            accept();
    });
    connect(BtnCancelar, &QPushButton::clicked, this, &TFormHacerBackup::reject);
    (edDirBackup->text().isEmpty() ? static_cast<QWidget *>(edDirBackup) : BtnAceptar)->setFocus();
}

void TFormHacerBackup::updateName()
{
    // The label is more than display: archivePath() takes the file name from it.
    LblNombreFich->setText(BackupProcedure::fileName(QDate::currentDate(), rbConFecha->isChecked()));
    // While a backup runs the button stays disabled even if the text changes.
    BtnAceptar->setEnabled(!m_busy && !edDirBackup->text().trimmed().isEmpty());
}

QString TFormHacerBackup::archivePath() const
{
    // Trimmed in the same way as in BtnAceptarClick, so the directory checked there is the one
    // written to.
    return QDir(QDir::fromNativeSeparators(edDirBackup->text().trimmed())).absoluteFilePath(LblNombreFich->text());
}

qint64 TFormHacerBackup::volumeSize() const
{
    return chbVolumenes->isChecked() ? seTamanoVolumen->value() : 0;
}

void TFormHacerBackup::browse()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Select the destination directory for the backup file"),
                                                             QDir::fromNativeSeparators(edDirBackup->text()));
    // An empty result means the user cancelled the chooser, and the field keeps its text.
    if (!chosen.isEmpty())
        edDirBackup->setText(QDir::toNativeSeparators(chosen));
}

bool TFormHacerBackup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edDirBackup && event->type() == QEvent::MouseButtonDblClick && !m_busy) {
        browse();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormHacerBackup::closeEvent(QCloseEvent *event)
{
    // The title bar's close button still works while events are processed, and destroying the
    // dialog then would pull the progress bar from under BackupRun.
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TFormHacerBackup::reject()
{
    // Escape arrives here too, so disabling BtnCancelar alone would not hold the dialog open.
    if (!m_busy)
        QDialog::reject();
}

bool TFormHacerBackup::BtnAceptarClick()
{
    // Callers can come here without going through the button, so its enabling conditions are
    // checked again.
    if (m_busy || edDirBackup->text().trimmed().isEmpty())
        return false;
    OptionsRecord &options = *m_context.options;
    const int nameOption = rbConFecha->isChecked() ? 0 : 1;
    bool saveOptions = false;
    // The options file is rewritten only when the name option really changed. The choices are
    // stored before the directory questions, so they persist even if the user declines there.
    if (options.byte(NombreFichOffset) != nameOption) {
        options.setByte(NombreFichOffset, nameOption);
        saveOptions = true;
    }
    if (!m_context.settingsPath.isEmpty()) {
        QSettings ini(m_context.settingsPath, QSettings::IniFormat);
        // An unchecked box is stored as 0, which leaves it unchecked the next time.
        ini.setValue(QLatin1String(VolumeKey), volumeSize());
    }
    if (saveOptions && !m_context.optionsPath.isEmpty())
        options.save(m_context.optionsPath);

    const QString dir = QDir::fromNativeSeparators(edDirBackup->text().trimmed());
    if (!QFileInfo(dir).isDir()) {
        if (!Messages::Preguntar(QStringLiteral("Warning"),
                                 QStringLiteral("The following directory does not exist:\r%1\r\rDo you want to create it?")
                                     .arg(QDir::toNativeSeparators(dir)),
                                 true))
            return false;
        // mkpath also creates missing parent directories. It fails when a plain file already has
        // this name, a case that isDir() above lets through to here.
        if (!QDir().mkpath(dir)) {
            Messages::Avisar(QStringLiteral("Error"),
                             QStringLiteral("The following directory can not be created:\r\r%1").arg(QDir::toNativeSeparators(dir)),
                             Messages::Warning);
            return false;
        }
    }
    const QString path = archivePath();
    if (QFileInfo::exists(path)
        && !Messages::Preguntar(QString(),
                                QStringLiteral("This backup file already exists:\r%1\r\rDo you want overwrite it?")
                                    .arg(QDir::toNativeSeparators(path)),
                                true))
        return false;
    return writeArchive(path);
}

bool TFormHacerBackup::writeArchive(const QString &path)
{
    m_busy = true;
    BtnAceptar->setEnabled(false);
    BtnCancelar->setEnabled(false);
    bool done = false;
    {
        BackupRun run(m_context, this, ProgressBar, QStringLiteral("Backup"));
        for (;;) {
            QString error;
            done = BackupProcedure::makeBackup(m_context.dataDir, path, m_context.token, volumeSize(),
                                               [&run](int percent) { return run.report(percent); },
                                               [](int) { return true; }, &error);
            if (done || run.cancelled())
                break;
            Messages::Avisar(QStringLiteral("Backup"), error, Messages::Error);
            if (!Messages::Preguntar(QString(), QStringLiteral("The backup has not been completed.\r\rDo you want to make the backup again?"),
                                     true))
                break;
        }
        if (done) {
            ProgressBar->setValue(100);
            m_context.options->setDate(OptionsRecord::UltimoBackup, OptionsRecord::toDayCount(QDateTime::currentDateTime()));
            // The folder used becomes the backup folder: the next backup starts there, and the restore
            // looks there for the last backup.
            const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
            if (folder.size() <= 255)
                m_context.options->setString(OptionsRecord::DirBackup, 255, folder);
            if (!m_context.optionsPath.isEmpty())
                m_context.options->save(m_context.optionsPath);
        }
    }
    m_busy = false;
    BtnCancelar->setEnabled(true);
    updateName();
    if (done)
        Messages::Avisar(QString(), QStringLiteral("The backup operation has finished successfully:\r\r%1").arg(QDir::toNativeSeparators(path)),
                         Messages::Information);
    return done;
}

bool TFormHacerBackup::run(const BackupContext &context, QWidget *parent)
{
    TFormHacerBackup dialog(context, parent);
    // The OK handler accepts only after an archive was written, so Accepted is equivalent to a
    // completed backup when the user drives the dialog.
    return ProtectionDialogs::runModal(dialog) == QDialog::Accepted;
}
