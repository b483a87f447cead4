#include "ui/DialogPlacement.h"

#include "ui/WindowRules.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QSettings>

namespace {
QPointer<DialogPlacement> installed;

bool placed(const QWidget *w)
{
    // The program's own dialogs, not the system's (files, colours, printing) nor the list windows.
    const QString name = w->objectName();
    return w->isWindow() && qobject_cast<const QDialog *>(w) && !w->inherits("tFormMdi") && !name.isEmpty()
           && (name.startsWith(QLatin1String("TForm")) || name.startsWith(QLatin1String("Form")));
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
    const WindowRules::DialogPlace place = WindowRules::placeDialog(remembered, natural, dialog->size(), screen->availableGeometry());
    dialog->resize(place.size.expandedTo(dialog->minimumSize()));
    if (place.remembered)
        dialog->move(place.position);
    return false;
}
