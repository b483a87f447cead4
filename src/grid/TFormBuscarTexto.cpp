/*
 * Collects what to search for in a list and hands it back as a SearchRequest. The dialog is reused
 * between searches: prepare() fits it to a dataset and the last request, request() reads the
 * controls, and remember() puts a text at the head of the drop-down list. The state of the check
 * boxes and the texts remembered therefore carry over from one list to the next.
 */
#include "grid/TFormBuscarTexto.h"

#include "datastore/DataSet.h"
#include "ui/DataControls.h"
#include "ui/Idioma.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormBuscarTexto *TFormBuscarTexto::instance()
{
    // Made at the first call, so a QApplication must exist by then. It has no parent and is not
    // deleted here.
    static TFormBuscarTexto *dialog = new TFormBuscarTexto;
    return dialog;
}

TFormBuscarTexto::TFormBuscarTexto(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormBuscarTexto"));
    auto *layout = new QVBoxLayout(this);
    auto *form = formLayout();
    layout->addLayout(form);
    cbTextoBuscado = new QComboBox(this);
    cbTextoBuscado->setObjectName(QStringLiteral("cbTextoBuscado"));
    cbTextoBuscado->setEditable(true);
    // Pressing Enter adds nothing to the list; texts enter it through remember().
    cbTextoBuscado->setInsertPolicy(QComboBox::NoInsert);
    cbTextoBuscado->setMinimumWidth(280);
    form->addRow(QStringLiteral("&Texto buscado"), cbTextoBuscado);
    cbCampoBusqueda = new QComboBox(this);
    cbCampoBusqueda->setObjectName(QStringLiteral("cbCampoBusqueda"));
    form->addRow(QStringLiteral("&Campo"), cbCampoBusqueda);
    chbTextoExacto = new QCheckBox(QStringLiteral("Texto &exacto"), this);
    chbTextoExacto->setObjectName(QStringLiteral("chbTextoExacto"));
    chbCaseSensitive = new QCheckBox(QStringLiteral("&Distinguir mayúsculas y minúsculas"), this);
    chbCaseSensitive->setObjectName(QStringLiteral("chbCaseSensitive"));
    chbBuscarDesdeInicio = new QCheckBox(QStringLiteral("Buscar desde el &principio"), this);
    chbBuscarDesdeInicio->setObjectName(QStringLiteral("chbBuscarDesdeInicio"));
    chbBuscarDesdeInicio->setChecked(true);
    for (QCheckBox *c : {chbTextoExacto, chbCaseSensitive, chbBuscarDesdeInicio})
        form->addRow(c);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    addAcceptCancel(buttons, this, BtnAceptar, BtnCancelar);
    layout->addLayout(buttons);
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbTextoBuscado, &QComboBox::editTextChanged, this, [this](const QString &t) { BtnAceptar->setEnabled(!t.isEmpty()); });
    BtnAceptar->setEnabled(false);
}

void TFormBuscarTexto::prepare(const DataSet &ds, const QString &pluralName, const QStringList &excluded, const SearchRequest &last)
{
    setWindowTitle(Idioma::translated(QStringLiteral("Searching %1")).arg(Idioma::translated(pluralName).toLower()));
    // The dataset's address decides whether the fields are listed again. The pointer is only
    // compared, not followed.
    if (m_listed != &ds) {
        m_listed = &ds;
        cbCampoBusqueda->clear();
        // The item data is the field name that request() returns; this first entry carries an
        // empty one for a search in all fields.
        cbCampoBusqueda->addItem(Idioma::translated(QStringLiteral("In all fields")), QString());
        for (const Field &f : ds.fields())
            if (f.type != FieldType::Blob && !excluded.contains(f.name, Qt::CaseInsensitive))
                cbCampoBusqueda->addItem(f.label(), f.name);
    }
    // A last field that this list lacks, or excludes, falls back to the first entry.
    const int field = cbCampoBusqueda->findData(last.field);
    cbCampoBusqueda->setCurrentIndex(field >= 0 ? field : 0);
    cbTextoBuscado->setEditText(last.text);
    // Set explicitly, since editTextChanged is not emitted when the text stays the same.
    BtnAceptar->setEnabled(!last.text.isEmpty());
    BtnAceptar->setDefault(true);
    // Each opening starts at the text, chosen whole, so that typing replaces the last search.
    cbTextoBuscado->setFocus();
    if (cbTextoBuscado->lineEdit())
        cbTextoBuscado->lineEdit()->selectAll();
}

SearchRequest TFormBuscarTexto::request() const
{
    // prepare() restores only text and field, so the three options are as the user last left them.
    SearchRequest r;
    r.text = cbTextoBuscado->currentText();
    r.field = cbCampoBusqueda->currentData().toString();
    r.exact = chbTextoExacto->isChecked();
    r.caseSensitive = chbCaseSensitive->isChecked();
    r.fromStart = chbBuscarDesdeInicio->isChecked();
    return r;
}

void TFormBuscarTexto::remember(const QString &text)
{
    // A known text moves to the front instead of appearing twice: with "b, a" in the list,
    // remembering "a" gives "a, b". The match is exact and case-sensitive, so "Ana" and "ana" are
    // separate entries.
    const int at = cbTextoBuscado->findText(text);
    if (at >= 0)
        cbTextoBuscado->removeItem(at);
    cbTextoBuscado->insertItem(0, text);
    cbTextoBuscado->setCurrentIndex(0);
}
