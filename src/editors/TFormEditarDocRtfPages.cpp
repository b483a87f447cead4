#include "editors/TFormEditarDocRtfPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TFormEditarDocRtfPages::TFormEditarDocRtfPages(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormEditarDocRtfPages"));
    setWindowTitle(QStringLiteral("Print selected pages"));
    auto *layout = new QVBoxLayout(this);
    auto *range = new QGroupBox(this);
    auto *rangeLayout = new QVBoxLayout(range);
    Actual = new QRadioButton(QStringLiteral("C&urrent page"), range);
    Seleccion = new QRadioButton(QStringLiteral("&Selected pages (like 1, 3, 5, 8-13)"), range);
    Paginas = new QLineEdit(range);
    Paginas->setObjectName(QStringLiteral("Paginas"));
    Todas = new QRadioButton(QStringLiteral("&All pages"), range);
    Todas->setChecked(true);
    rangeLayout->addWidget(Actual);
    rangeLayout->addWidget(Seleccion);
    rangeLayout->addWidget(Paginas);
    rangeLayout->addWidget(Todas);
    layout->addWidget(range);

    auto *form = new QFormLayout;
    Copias = new QComboBox(this);
    Copias->setEditable(true);
    for (int i = 1; i <= 10; ++i)
        Copias->addItem(QString::number(i));
    Copias->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}")), Copias));
    form->addRow(QStringLiteral("&Number of copies"), Copias);
    Caras = new QComboBox(this);
    Caras->addItems({QStringLiteral("All selected pages"), QStringLiteral("Only even pages"), QStringLiteral("Only odd pages")});
    form->addRow(QStringLiteral("Pag&es sides"), Caras);
    layout->addLayout(form);
    Espejo = new QCheckBox(QStringLiteral("&Mirror the margins on even pages for binding"), this);
    layout->addWidget(Espejo);

    auto *buttons = new QDialogButtonBox(this);
    Imprimir = buttons->addButton(QStringLiteral("&Print"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    for (QRadioButton *r : {Actual, Seleccion, Todas})
        connect(r, &QRadioButton::toggled, this, &TFormEditarDocRtfPages::updateState);
    connect(Paginas, &QLineEdit::textChanged, this, &TFormEditarDocRtfPages::updateState);
    updateState();
}

void TFormEditarDocRtfPages::updateState()
{
    Paginas->setEnabled(Seleccion->isChecked());
    Imprimir->setEnabled(!Seleccion->isChecked() || !Paginas->text().trimmed().isEmpty());
}

Rtf::PrintChoice TFormEditarDocRtfPages::choice() const
{
    Rtf::PrintChoice c;
    c.range = Actual->isChecked() ? Rtf::PageRange::Current : Seleccion->isChecked() ? Rtf::PageRange::Selected : Rtf::PageRange::All;
    c.pages = Paginas->text();
    c.copies = Rtf::copiesFrom(Copias->currentText());
    c.sides = Rtf::PageSides(Caras->currentIndex());
    c.mirrorMargins = Espejo->isChecked();
    return c;
}
