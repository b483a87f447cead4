#include "ui/DialogPlacement.h"

#include "ui/WindowRules.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStyle>

namespace {
QPointer<DialogPlacement> installed;

bool placed(const QWidget *w)
{
    // The program's own dialogs, not the system's (files, colours, printing) nor the list windows, nor
    // the windows sized to what they show each time (progress windows: a size kept from another text
    // would cut this one).
    const QString name = w->objectName();
    return w->isWindow() && qobject_cast<const QDialog *>(w) && !w->inherits("tFormMdi") && !name.isEmpty()
           && (name.startsWith(QLatin1String("TForm")) || name.startsWith(QLatin1String("Form")))
           && !w->property(DialogPlacement::SizedByContent).toBool();
}
// The window manager's frame around a dialog; before it has one, a title bar's height and thin borders.
QMargins frameOf(const QWidget *dialog)
{
    const QRect outer = dialog->frameGeometry();
    const QRect inner = dialog->geometry();
    if (outer != inner)
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    const int title = dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, dialog);
    return {4, title + 4, 4, 4};
}
} // namespace

DialogPlacement::DialogPlacement(const QString &positionsFile, QObject *parent) : QObject(parent), m_file(positionsFile) {}

void DialogPlacement::install(const QString &positionsFile)
{
    if (!installed && qApp)
        qApp->installEventFilter(installed = new DialogPlacement(positionsFile, qApp));
}

bool DialogPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || !watched->isWidgetType())
        return false;
    auto *dialog = static_cast<QWidget *>(watched);
    if (!placed(dialog))
        return false;
    QSettings ini(m_file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Dialogs/") + dialog->objectName());
    if (event->type() == QEvent::Hide) {
        if (dialog->property("vekPlaced").toBool() && dialog->windowState() == Qt::WindowNoState)
            ini.setValue(QStringLiteral("Geometry"), dialog->geometry());
        return false;
    }
    if (dialog->property("vekPlaced").toBool())
        return false;
    dialog->setProperty("vekPlaced", true);
    QScreen *screen = dialog->parentWidget() && dialog->parentWidget()->screen() ? dialog->parentWidget()->screen() : dialog->screen();
    if (!screen)
        return false;
    const QRect remembered = ini.value(QStringLiteral("Geometry")).toRect();
    const QSize natural = dialog->sizeHint().expandedTo(dialog->minimumSizeHint()).expandedTo(dialog->minimumSize());
    // The title bar and borders come on top of the inner size: the whole frame has to fit.
    QRect available = screen->availableGeometry();
    const QMargins frame = frameOf(dialog);
    available.adjust(0, 0, -frame.left() - frame.right(), -frame.top() - frame.bottom());
    // The size the code gave it; one it did not give is the toolkit's guess, capped at two thirds of the screen.
    const QSize current = dialog->testAttribute(Qt::WA_Resized) ? dialog->size() : natural;
    const WindowRules::DialogPlace place = WindowRules::placeDialog(remembered, natural, current, available);
    dialog->resize(place.size.expandedTo(dialog->minimumSize()));
    if (place.remembered)
        dialog->move(place.position);
    return false;
}
