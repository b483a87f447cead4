/*
 * Asks for confirmation, then compacts or repairs the tables of the data module's engine while a
 * progress bar follows the work. The mode given at construction picks the texts and the table
 * routine. The action button leads to run(), which closes the permanent tables, does the work and
 * reopens them. One working flag, set while run() is busy, keeps the dialog from being closed
 * under it.
 */
#include "shell/TFormReindexarBD.h"

#include "base/Messages.h"
#include "datastore/TFormModuloDatos.h"
#include "datastore/TableUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TFormReindexarBD::TFormReindexarBD(Mode mode, TFormModuloDatos *data, QWidget *parent)
    : QDialog(parent), m_mode(mode), m_data(data)
{
    setObjectName(QStringLiteral("FormReindexarBD"));
    const bool compact = mode == Compactar;
    setWindowTitle(compact ? QStringLiteral("Compress databases") : QStringLiteral("Repair databases"));
    LblTexto = new QLabel(this);
    LblTexto->setWordWrap(true);
    LblTexto->setText(Messages::displayText(
        compact ? QStringLiteral("Warning: the databases are going to be compressed by releasing the unused space left by "
                                 "deleted records.\r\rThis process may last several seconds and should not be interrupted to "
                                 "avoid data corruption.\r\rBefore performing this operation you should make a backup of your data.")
                : QStringLiteral("Warning: the program is going to analyze the databases and will repair those found "
                                 "corrupted.\r\rThis process may last several seconds and should not be interrupted to avoid "
                                 "data corruption.\r\rBefore performing this operation you should make a backup of your data.")));
    ProgressBar = new QProgressBar(this);
    BtnAccion = new QPushButton(compact ? QStringLiteral("Co&mpress") : QStringLiteral("&Repair"), this);
    BtnAccion->setToolTip(compact ? QStringLiteral("Compress the databases") : QStringLiteral("Repair corrupted databases"));
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    // Cancel is both the default and the focused button, so pressing Enter on the freshly opened
    // dialog leaves the data untouched.
    BtnCancelar->setDefault(true);
    BtnCancelar->setFocus();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnAccion);
    buttons->addWidget(BtnCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LblTexto);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);
    setFixedWidth(460);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnAccion, &QPushButton::clicked, this, [this] {
        const QString word = m_mode == Compactar ? QStringLiteral("compression") : QStringLiteral("repairing");
        if (!Messages::Preguntar(QString(), QStringLiteral("Do you want to start the data %1 now?").arg(word), true,
                                 Messages::YesNo, Messages::Confirmation))
            return;
        run();
        // The dialog accepts whatever run() returned: an Accepted result means that the work was
        // started, not that it succeeded.
        accept();
    });
}

bool TFormReindexarBD::run()
{
    const QString word = m_mode == Compactar ? QStringLiteral("compression") : QStringLiteral("repairing");
    // Set before any event can be processed: the progress callback calls processEvents(), and
    // until the flag drops closeEvent() and reject() refuse to end the dialog.
    m_working = true;
    BtnAccion->setEnabled(false);
    BtnCancelar->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    Engine *engine = m_data->engine();
    const QString mask = engine && engine->isLocal() ? QDir(engine->dataDirectory()).filePath(QStringLiteral("*.dat"))
                                                     : QStringLiteral("*");
    auto progress = [this](int pos, int max) {
        ProgressBar->setRange(0, max);
        ProgressBar->setValue(pos);
        // run() holds up the event loop until the work ends, so without this call the bar would
        // not repaint in between.
        QCoreApplication::processEvents();
    };
    if (engine) {
        m_data->Cerrar_Bases_Datos_Permanentes();
        engine->open();
        ok = m_mode == Compactar ? TableUtils::compactAll(*engine, mask, progress) : TableUtils::repairAll(*engine, mask, progress);
    }
    // Restored before the message so that its box shows the normal pointer. Qt stacks override
    // cursors, so each one set needs one restore.
    QApplication::restoreOverrideCursor();
    if (ok)
        Messages::Avisar(QString(), QStringLiteral("The data %1 has finished successfully").arg(word), Messages::Information);
    // Whatever happened, the permanent tables come back.
    m_data->Abrir_Bases_Datos_Permanentes(true);
    m_working = false;
    return ok;
}

void TFormReindexarBD::closeEvent(QCloseEvent *event)
{
    if (m_working)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Escape and the Cancel button arrive here without a close event, so the check in closeEvent()
// alone would not stop them.
void TFormReindexarBD::reject()
{
    if (!m_working)
        QDialog::reject();
}
