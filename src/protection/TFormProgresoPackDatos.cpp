/*
 * Shows a progress window around the packing and unpacking done by Container. Both static
 * procedures wrap the caller's progress callback through follow and then hand control to
 * Container, whose reports create and move the window. The window belongs to a local pointer of
 * the procedure, so it goes away when that returns, and it never appears if no progress is
 * reported.
 */
#include "protection/TFormProgresoPackDatos.h"

#include "formats/Keys.h"
#include "ui/Idioma.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <memory>

// Empty until something is assigned; follow tests it first because calling an empty std::function
// throws.
std::function<void(TFormProgresoPackDatos &)> TFormProgresoPackDatos::onShown;

TFormProgresoPackDatos::TFormProgresoPackDatos(const QString &caption, const QString &text, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormProgresoPackDatos"));
    // Customised hints with a title and no close button: the window offers no way to close it from
    // its frame.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowTitle(caption);
    LblInfo = new QLabel(text, this);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LblInfo);
    layout->addWidget(ProgressBar);
    setFixedWidth(380);
    Idioma::traducir(this);
    // Set again after translation, so the label shows the caller's text exactly.
    LblInfo->setText(text);
}

void TFormProgresoPackDatos::setProgress(int position, int maximum)
{
    // A maximum of 0 would turn the bar into a busy indicator, so the range is at least 0 to 1.
    // Position 7 of 5 shows as 5, and position 5 of 0 as 1.
    ProgressBar->setRange(0, std::max(1, maximum));
    ProgressBar->setValue(std::clamp(position, 0, std::max(1, maximum)));
    if (isVisible()) {
        // The work runs in this same thread, so the window is painted at once and waiting events
        // are handled here. Clicks and keys stay queued, so they cannot start another action
        // halfway.
        repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

namespace {

// Opens the window at the first report of the procedure and keeps it until the run ends.
void follow(Container::Callbacks &cb, std::unique_ptr<TFormProgresoPackDatos> &window, const QString &caption,
            const QString &text)
{
    // Copied before cb.progress is replaced, so the new callback can still call the caller's own.
    // The window is captured by reference and must outlive every call of the callback.
    auto chained = cb.progress;
    cb.progress = [&window, caption, text, chained](int position, int maximum) {
        if (!window) {
            window = std::make_unique<TFormProgresoPackDatos>(caption, text);
            window->show();
            if (TFormProgresoPackDatos::onShown)
                TFormProgresoPackDatos::onShown(*window);
        }
        window->setProgress(position, maximum);
        if (chained)
            chained(position, maximum);
    };
}

} // namespace

bool TFormProgresoPackDatos::unpackAtStart(const QString &dataDir, bool optionOn, bool firstRun, bool passwordAsked,
                                           Container::Callbacks cb)
{
    std::unique_ptr<TFormProgresoPackDatos> window;
    follow(cb, window, QStringLiteral("Accessing data"), QStringLiteral("Decrypting data..."));
    return Container::unpackAtStart(dataDir, optionOn, firstRun, passwordAsked, cb);
}

bool TFormProgresoPackDatos::packAtClose(const QString &dataDir, const QByteArray &token, Container::Callbacks cb,
                                         const std::function<void()> &closeSession)
{
    std::unique_ptr<TFormProgresoPackDatos> window;
    follow(cb, window, QStringLiteral("Closing %1").arg(Keys::productName()), QStringLiteral("Encrypting data..."));
    return Container::packAtClose(dataDir, token, cb, closeSession);
}
