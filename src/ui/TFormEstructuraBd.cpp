#include "ui/TFormEstructuraBd.h"

#include "base/Messages.h"
#include "ui/DialogPlacement.h"
#include "ui/Utilidades.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TFormEstructuraBd::TFormEstructuraBd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormEstructuraBd"));
    setProperty(DialogPlacement::SizedByContent, true);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    LblInfo = new QLabel(this);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    BarraProgreso = new QProgressBar(this);
    BarraProgreso->setObjectName(QStringLiteral("BarraProgreso"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LblInfo);
    layout->addWidget(BarraProgreso);
    setFixedWidth(MinimumWidth);
}

void TFormEstructuraBd::start(const QString &caption, const QString &info, int maximum)
{
    setWindowTitle(Messages::translated(caption));
    // Wide enough for the caption as well as the text: the title bar shows the caption followed by
    // the program's name, in the window manager's font (often bold), beside its icon and buttons.
    QString shown = windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && !shown.endsWith(program))
        shown += QStringLiteral(" \u2014 ") + program;
    int wide = std::max(MinimumWidth, fontMetrics().horizontalAdvance(shown) * 3 / 2 + 96);
    if (const QScreen *s = screen())
        wide = std::min(wide, s->availableGeometry().width() * 9 / 10);
    setFixedWidth(wide);
    LblInfo->setText(Messages::displayText(Messages::translated(info)));
    BarraProgreso->setRange(0, std::max(1, maximum));
    BarraProgreso->setValue(0);
    m_busy = true;
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    // As high as its text at its width: a wrapped label does not give a window its height by itself.
    const int height = heightForWidth(width());
    resize(width(), height > 0 ? height : sizeHint().height());
    Utilidades::showPainted(this);
}

void TFormEstructuraBd::advance()
{
    BarraProgreso->setValue(std::min(BarraProgreso->maximum(), BarraProgreso->value() + 1));
    QCoreApplication::processEvents();
}

void TFormEstructuraBd::setPosition(int position)
{
    BarraProgreso->setValue(std::clamp(position, 0, BarraProgreso->maximum()));
    QCoreApplication::processEvents();
}

void TFormEstructuraBd::holdFull()
{
    QEventLoop wait;
    QTimer::singleShot(holdMs, &wait, &QEventLoop::quit);
    wait.exec();
}

void TFormEstructuraBd::finish()
{
    m_busy = false;
    close();
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

void TFormEstructuraBd::closeEvent(QCloseEvent *event)
{
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TFormEstructuraBd::keyPressEvent(QKeyEvent *event)
{
    // Escape would close the dialog: not while it works.
    if (!m_busy)
        QDialog::keyPressEvent(event);
}
