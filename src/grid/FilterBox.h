#pragma once

#include <QString>

#include <functional>

class QComboBox;
class QObject;
class QToolButton;
class QWidget;

// A box of a list window's filter bar: its caption, the box, two spin buttons that step through its
// items (up the previous one, down the next, the first when none) and the button that suppresses the
// filter, added in that order to the bar's row. choose runs for a click on an item or a spin;
// suppress for the suppress button. keys watches the box's keys (Backspace and Delete suppress).
namespace FilterBox {
QComboBox *add(QWidget *bar, QObject *keys, const QString &name, const QString &caption, QToolButton *&suppress,
               const QString &suppressName, const QString &suppressHint, const std::function<void(QComboBox *, int)> &choose,
               const std::function<void(QComboBox *)> &suppressFilter);
}
