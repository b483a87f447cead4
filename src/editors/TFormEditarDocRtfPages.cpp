/*
 * Asks which pages to print and turns the answers into a Rtf::PrintChoice. The constructor builds
 * the controls, connects the radio buttons and the page box to updateState(), and runs it once so
 * the first state is right. From then on each change of those controls decides whether the page
 * box and the Print button can be used. choice() reads the widgets when it is called and stores
 * nothing, so it needs the dialog to be still alive.
 */
#include "ui/DataControls.h"
#include "editors/TFormEditarDocRtfPages.h"
#include "ui/DataControls.h"

#include "ui/DataControls.h"
#include <QCheckBox>
#include "ui/DataControls.h"
#include <QComboBox>
#include "ui/DataControls.h"
#include <QDialogButtonBox>
#include "ui/DataControls.h"
#include <QFormLayout>
#include "ui/DataControls.h"
#include <QGroupBox>
#include "ui/DataControls.h"
#include <QLineEdit>
#include "ui/DataControls.h"
#include <QPushButton>
#include "ui/DataControls.h"
#include <QRadioButton>
#include "ui/DataControls.h"
#include <QRegularExpressionValidator>
#include "ui/DataControls.h"
#include <QVBoxLayout>
#include "ui/DataControls.h"

#include "ui/DataControls.h"
TFormEditarDocRtfPages::TFormEditarDocRtfPages(QWidget *parent) : QDialog(parent)
#include "ui/DataControls.h"
{
#include "ui/DataControls.h"
    setObjectName(QStringLiteral("TFormEditarDocRtfPages"));
#include "ui/DataControls.h"
    setWindowTitle(QStringLiteral("Print selected pages"));
#include "ui/DataControls.h"
    auto *layout = new QVBoxLayout(this);
#include "ui/DataControls.h"
    auto *range = new QGroupBox(this);
#include "ui/DataControls.h"
    auto *rangeLayout = new QVBoxLayout(range);
#include "ui/DataControls.h"
    Actual = new QRadioButton(QStringLiteral("C&urrent page"), range);
#include "ui/DataControls.h"
    Seleccion = new QRadioButton(QStringLiteral("&Selected pages (like 1, 3, 5, 8-13)"), range);
#include "ui/DataControls.h"
    Paginas = new QLineEdit(range);
#include "ui/DataControls.h"
    Paginas->setObjectName(QStringLiteral("Paginas"));
#include "ui/DataControls.h"
    Todas = new QRadioButton(QStringLiteral("&All pages"), range);
#include "ui/DataControls.h"
    // Checked before the toggled signals are connected, so updateState() does not run here. The
    // three buttons share one parent, and Qt then keeps just one of them checked.
    Todas->setChecked(true);
#include "ui/DataControls.h"
    rangeLayout->addWidget(Actual);
#include "ui/DataControls.h"
    rangeLayout->addWidget(Seleccion);
#include "ui/DataControls.h"
    rangeLayout->addWidget(Paginas);
#include "ui/DataControls.h"
    rangeLayout->addWidget(Todas);
#include "ui/DataControls.h"
    layout->addWidget(range);
#include "ui/DataControls.h"

#include "ui/DataControls.h"
    auto *form = formLayout();
#include "ui/DataControls.h"
    Copias = new QComboBox(this);
#include "ui/DataControls.h"
    Copias->setEditable(true);
#include "ui/DataControls.h"
    for (int i = 1; i <= 10; ++i)
#include "ui/DataControls.h"
        Copias->addItem(QString::number(i));
#include "ui/DataControls.h"
    // The whole text must fit the pattern: "7" and "42" can be typed, "100" and letters cannot. An
    // empty box passes too, and choice() hands that empty text to Rtf::copiesFrom().
    Copias->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}")), Copias));
#include "ui/DataControls.h"
    form->addRow(QStringLiteral("&Number of copies"), Copias);
#include "ui/DataControls.h"
    Caras = new QComboBox(this);
#include "ui/DataControls.h"
    // The order is part of the contract: choice() casts the index straight to Rtf::PageSides, so a
    // moved or added entry needs the same change in that enum.
    Caras->addItems({QStringLiteral("All selected pages"), QStringLiteral("Only even pages"), QStringLiteral("Only odd pages")});
#include "ui/DataControls.h"
    form->addRow(QStringLiteral("Pag&es sides"), Caras);
#include "ui/DataControls.h"
    layout->addLayout(form);
#include "ui/DataControls.h"
    Espejo = new QCheckBox(QStringLiteral("&Mirror the margins on even pages for binding"), this);
#include "ui/DataControls.h"
    layout->addWidget(Espejo);
#include "ui/DataControls.h"

#include "ui/DataControls.h"
    auto *buttons = new QDialogButtonBox(this);
#include "ui/DataControls.h"
    Imprimir = buttons->addButton(QStringLiteral("&Print"), QDialogButtonBox::AcceptRole);
#include "ui/DataControls.h"
    buttons->addButton(QDialogButtonBox::Cancel);
#include "ui/DataControls.h"
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
#include "ui/DataControls.h"
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
#include "ui/DataControls.h"
    layout->addWidget(buttons);
#include "ui/DataControls.h"
    // Going from one button to another toggles both, so updateState() runs twice; it works from
    // the present state and gives the same result each time.
    for (QRadioButton *r : {Actual, Seleccion, Todas})
#include "ui/DataControls.h"
        connect(r, &QRadioButton::toggled, this, &TFormEditarDocRtfPages::updateState);
#include "ui/DataControls.h"
    connect(Paginas, &QLineEdit::textChanged, this, &TFormEditarDocRtfPages::updateState);
#include "ui/DataControls.h"
    updateState();
#include "ui/DataControls.h"
}
#include "ui/DataControls.h"

#include "ui/DataControls.h"
void TFormEditarDocRtfPages::updateState()
#include "ui/DataControls.h"
{
#include "ui/DataControls.h"
    Paginas->setEnabled(Seleccion->isChecked());
#include "ui/DataControls.h"
    // With "Selected pages" a text of blanks disables Print, while "1, 3" enables it. Just
    // emptiness is tested here, not whether the text is a well-formed list of pages.
    Imprimir->setEnabled(!Seleccion->isChecked() || !Paginas->text().trimmed().isEmpty());
#include "ui/DataControls.h"
}
#include "ui/DataControls.h"

#include "ui/DataControls.h"
Rtf::PrintChoice TFormEditarDocRtfPages::choice() const
#include "ui/DataControls.h"
{
#include "ui/DataControls.h"
    Rtf::PrintChoice c;
#include "ui/DataControls.h"
    // All pages is what remains when neither of the other two buttons is checked.
    c.range = Actual->isChecked() ? Rtf::PageRange::Current : Seleccion->isChecked() ? Rtf::PageRange::Selected : Rtf::PageRange::All;
#include "ui/DataControls.h"
    // The text goes along whatever the range is, even when the box is disabled; c.range tells
    // which case was chosen.
    c.pages = Paginas->text();
#include "ui/DataControls.h"
    c.copies = Rtf::copiesFrom(Copias->currentText());
#include "ui/DataControls.h"
    c.sides = Rtf::PageSides(Caras->currentIndex());
#include "ui/DataControls.h"
    c.mirrorMargins = Espejo->isChecked();
#include "ui/DataControls.h"
    return c;
#include "ui/DataControls.h"
}
