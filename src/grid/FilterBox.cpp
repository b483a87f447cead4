/*
 * Builds one captioned filter box on a list window's bar and wires every way of changing it to two
 * callbacks. The spin buttons and a pick from the list end in choose with an index that exists,
 * and the suppress button ends in suppressFilter. Nothing here moves the box's current index on a
 * spin: the index is only handed to choose. The bar needs a QHBoxLayout before the call.
 */
#include "grid/FilterBox.h"

#include "ui/DataControls.h"
#include "ui/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace FilterBox {

QComboBox *add(QWidget *bar, QObject *keys, const QString &name, const QString &caption, QToolButton *&suppress,
               const QString &suppressName, const QString &suppressHint, const std::function<void(QComboBox *, int)> &choose,
               const std::function<void(QComboBox *)> &suppressFilter)
{
    auto *label = new QLabel(caption, bar);
    // The first two characters of the name give way to "Lbl": "cbZona" gets the label "LblZona".
    label->setObjectName(QStringLiteral("Lbl") + name.mid(2));
    auto *box = new PopupComboBox(bar);
    box->setObjectName(name);
    box->setMinimumWidth(150);
    box->installEventFilter(keys);
    label->setBuddy(box);
    auto *up = new QToolButton(bar);
    up->setObjectName(name + QStringLiteral("Up"));
    up->setArrowType(Qt::UpArrow);
    up->setFixedSize(16, 12);
    auto *down = new QToolButton(bar);
    down->setObjectName(name + QStringLiteral("Down"));
    down->setArrowType(Qt::DownArrow);
    down->setFixedSize(16, 12);
    auto *spin = new QWidget(bar);
    auto *spinBox = new QVBoxLayout(spin);
    spinBox->setContentsMargins(0, 0, 0, 0);
    spinBox->setSpacing(0);
    spinBox->addWidget(up);
    spinBox->addWidget(down);
    // With no items there is no index to pass, hence the count test. At the first item, or with
    // none chosen (-1), max gives 0, so choose runs again for item 0.
    QObject::connect(up, &QToolButton::clicked, box, [box, choose] {
        if (box->count() > 0)
            choose(box, std::max(box->currentIndex() - 1, 0));
    });
    QObject::connect(down, &QToolButton::clicked, box, [box, choose] {
        if (box->count() > 0)
            choose(box, box->currentIndex() < 0 ? 0 : std::min(box->currentIndex() + 1, box->count() - 1));
    });
    // Handed back through the reference parameter. It starts disabled and nothing here enables it;
    // that is up to the caller.
    suppress = new QToolButton(bar);
    suppress->setObjectName(suppressName);
    suppress->setIcon(Icons::standard(QStyle::SP_DialogCloseButton));
    suppress->setToolTip(suppressHint);
    suppress->setEnabled(false);
    QObject::connect(suppress, &QToolButton::clicked, box, [box, suppressFilter] { suppressFilter(box); });
    // activated comes from the user's picks only, so setting the index from code does not run
    // choose.
    QObject::connect(box, qOverload<int>(&QComboBox::activated), box, [box, choose](int index) { choose(box, index); });
    auto *row = static_cast<QHBoxLayout *>(bar->layout());
    row->addWidget(label);
    row->addWidget(box, 1);
    row->addWidget(spin);
    row->addWidget(suppress);
    return box;
}

} // namespace FilterBox
