/*
 * Gives a line edit a companion button on its right that fills it in: one with a date, the other
 * with a calculator's result. The shared base places the button and copies the box's editable
 * state each time it paints.
 */
#include "tools/tBotonFecha.h"

#include "base/Messages.h"
#include "tools/TFmCalculadora.h"
#include "ui/TFmCalendario.h"
#include "ui/Utilidades.h"

#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>

tBotonCaja::tBotonCaja(QLineEdit *box, QWidget *parent) : QToolButton(parent ? parent : box->parentWidget()), EditComp(box)
{
}

void tBotonCaja::place()
{
    // A box at left 100 and 80 wide puts the button at 182. The box's geometry is relative to its
    // parent, so both need the same one.
    const QRect g = EditComp->geometry();
    setGeometry(g.left() + g.width() + 2, g.top(), std::max(24, g.height()), g.height());
    m_placed = true;
}

void tBotonCaja::updateEnabled()
{
    setEnabled(EditComp && EditComp->isEnabled() && !EditComp->isReadOnly());
}

void tBotonCaja::paintEvent(QPaintEvent *event)
{
    // Placed once, at the first paint, when the box has its geometry; if the box moves later,
    // place() has to be called again.
    if (!m_placed)
        place();
    updateEnabled();
    QToolButton::paintEvent(event);
}

tBotonFecha::tBotonFecha(QLineEdit *box, QWidget *parent) : tBotonCaja(box, parent), format(Utilidades::dateSettings().shortDateFormat)
{
    setObjectName(QStringLiteral("BtnFecha"));
    setText(QStringLiteral("…"));
    setToolTip(QStringLiteral("Select a date (right click to get current date)"));
    setStatusTip(QStringLiteral("Select a date"));
    connect(this, &QToolButton::clicked, this, [this] {
        EditComp->setFocus();
        FechaBox::pick(EditComp, Titulo, fVacia, format);
    });
}

void tBotonFecha::today()
{
    if (!EditComp->isEnabled() || EditComp->isReadOnly())
        return;
    EditComp->setFocus();
    // An empty box is filled without a question; otherwise the user must agree to replace the
    // date.
    if (FechaBox::isEmptyText(EditComp->text())
        || Messages::Preguntar(QStringLiteral("Warning"), QStringLiteral("Do you want to get today's date?"), true, Messages::YesNo,
                               Messages::Confirmation))
        EditComp->setText(QDate::currentDate().toString(format));
}

void tBotonFecha::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        today();
        return;
    }
    QToolButton::mouseReleaseEvent(event);
}

tBotonCalculadora::tBotonCalculadora(QLineEdit *box, QWidget *parent) : tBotonCaja(box, parent)
{
    setObjectName(QStringLiteral("BtnCalculadora"));
    setText(QStringLiteral("="));
    setToolTip(QStringLiteral("Open the calculator"));
    connect(this, &QToolButton::clicked, this, &tBotonCalculadora::open);
}

bool tBotonCalculadora::open()
{
    TFmCalculadora calc(true, this);
    if (!Titulo.isEmpty())
        calc.setWindowTitle(Titulo);
    bool ok = false;
    // Text that is not a number in the current locale, or is zero, leaves the calculator at its
    // initial state.
    const double start = QLocale().toDouble(EditComp->text(), &ok);
    if (ok && start != 0)
        calc.calc.enterNumber(start);
    calc.refresh();
    // Cancelling leaves the box as it was.
    if (calc.exec() != QDialog::Accepted)
        return false;
    EditComp->setText(calc.calc.format(calc.result()));
    return true;
}
