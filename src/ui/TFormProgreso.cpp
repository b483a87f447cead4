/*
 * Shows one progress window at a time for a long process, driven through static calls: open, then
 * step as work advances, then closeProgress. Its parent stays disabled meanwhile, and events are
 * pumped in step so that the buttons respond. Cancelling by button, Escape or close box asks
 * first, then sets the caller's flag and closes the window; the process itself is not stopped
 * here.
 */
#include "ui/TFormProgreso.h"

#include "base/Messages.h"
#include "ui/DialogPlacement.h"
#include "ui/Utilidades.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The window in progress, or null; the static methods all work on it.
QPointer<TFormProgreso> shown;
}

QWidget *TFormProgreso::mainWindow = nullptr;

TFormProgreso::TFormProgreso(QWidget *owner) : QDialog(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("FormProgreso"));
    setProperty(DialogPlacement::SizedByContent, true);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    ImgDibujo = new QLabel(this);
    LblInfo = new QLabel(this);
    LblInfo->setWordWrap(true);
    LblProgreso = new QLabel(this);
    BarraProgreso = new QProgressBar(this);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnMinimizar = new QPushButton(QStringLiteral("&Minimizar"), this);
    auto *top = new QHBoxLayout;
    top->addWidget(ImgDibujo);
    top->addWidget(LblInfo, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnMinimizar);
    buttons->addWidget(BtnCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(LblProgreso);
    layout->addWidget(BarraProgreso);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    connect(BtnCancelar, &QPushButton::clicked, this, [this] {
        if (askCancel())
            closeProgress();
    });
    connect(BtnMinimizar, &QPushButton::clicked, this, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->showMinimized();
    });
}

TFormProgreso *TFormProgreso::current()
{
    return shown;
}

// Returns false and changes nothing if a window is already up. The flag behind cancel must outlive
// the window, since it is written later; null means the process cannot be cancelled.
bool TFormProgreso::open(QWidget *owner, const QString &caption, const QString &info, bool *cancel, const QPixmap &picture,
                         int maximum, int minimum)
{
    if (shown)
        return false;
    // A modal owner must be the parent, or it would block this window.
    QWidget *parent = (owner && owner->isModal()) ? owner : mainWindow;
    auto *w = new TFormProgreso(parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    shown = w;
    w->m_cancel = cancel;
    if (parent)
        parent->setEnabled(false);
    // Disabling the parent disabled this child too; as a window of its own it can be enabled
    // again.
    w->setEnabled(true);
    w->BtnCancelar->setEnabled(cancel != nullptr);
    w->setWindowFlag(Qt::WindowCloseButtonHint, cancel != nullptr);
    // Read before the window is shown, since it could then become the active one itself.
    w->BtnMinimizar->setEnabled(mainWindow && QApplication::activeWindow() == mainWindow);
    w->ImgDibujo->setVisible(!picture.isNull());
    w->ImgDibujo->setPixmap(picture);
    // Written by code in either language: shown in the user's.
    w->setWindowTitle(Messages::translated(caption));
    w->LblInfo->setText(Messages::displayText(Messages::translated(info)));
    // A maximum below the minimum is raised to it: 5 and 3 give the range 5 to 5.
    w->BarraProgreso->setRange(minimum, std::max(minimum, maximum));
    w->BarraProgreso->setValue(std::max(minimum, 0));
    Utilidades::showPainted(w);
    return true;
}

void TFormProgreso::step(const QString &text, int increment)
{
    if (!shown)
        return;
    shown->LblProgreso->setText(Messages::translated(text));
    // QProgressBar ignores values beyond its range, so the sum is capped: 95 plus 10 of 100 shows
    // 100.
    if (increment > 0)
        shown->BarraProgreso->setValue(std::min(shown->BarraProgreso->maximum(), shown->BarraProgreso->value() + increment));
    // A cancel can be handled in here, so the window may be gone on return.
    QCoreApplication::processEvents();
}

void TFormProgreso::closeProgress()
{
    if (!shown)
        return;
    TFormProgreso *w = shown;
    // Set before close(), so that closeEvent and reject let it through without asking.
    w->m_closing = true;
    if (w->m_owner)
        w->m_owner->setEnabled(true);
    if (QWidget *p = w->parentWidget())
        p->setEnabled(true);
    shown = nullptr;
    w->close();
}

bool TFormProgreso::askCancel()
{
    if (!m_cancel)
        return false;
    if (!Messages::Preguntar(QString(), QStringLiteral("Do you want to cancel this process?"), true, Messages::YesNo,
                             Messages::Confirmation))
        return false;
    *m_cancel = true;
    return true;
}

void TFormProgreso::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    // Refused for now; after a yes, closeProgress closes the window again with m_closing set.
    event->ignore();
    if (askCancel())
        closeProgress();
}

void TFormProgreso::reject()
{
    // QDialog's closeEvent calls reject() on a visible dialog, so the permitted close passes here
    // as well.
    if (m_closing) {
        QDialog::reject();
        return;
    }
    if (askCancel())
        closeProgress();
}
