#include "editors/FormatDialogs.h"

#include "ui/DataControls.h"
#include "base/Messages.h"
#include "richtext/RtfDocument.h"
#include "richtext/TextSearch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
constexpr double kPxPerCm = 96.0 / 2.54;
constexpr double kPxPerPt = 96.0 / 72.0;

QDoubleSpinBox *length(double value, double min, double max, const QString &suffix, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(min, max);
    box->setDecimals(2);
    box->setSingleStep(0.1);
    box->setSuffix(suffix);
    box->setValue(value);
    return box;
}

QDialogButtonBox *okCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

const QList<Qt::Alignment> kAlignments{Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
const QStringList kLeaders{QString(), QStringLiteral("dot"), QStringLiteral("hyph"), QStringLiteral("ul")};
} // namespace

ParagraphDialog::ParagraphDialog(const QTextBlockFormat &f, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ParagraphDialog"));
    setWindowTitle(QStringLiteral("Paragraph"));
    auto *form = formLayout(this);
    Alineacion = new QComboBox(this);
    Alineacion->addItems({QStringLiteral("Left"), QStringLiteral("Centre"), QStringLiteral("Right"), QStringLiteral("Justify")});
    const Qt::Alignment h = f.alignment() & Qt::AlignHorizontal_Mask;
    Alineacion->setCurrentIndex(std::max(0, int(kAlignments.indexOf(h == Qt::AlignCenter ? Qt::AlignHCenter : h))));
    form->addRow(QStringLiteral("&Alignment"), Alineacion);
    Izquierda = length(f.leftMargin() / kPxPerCm, 0, 50, QStringLiteral(" cm"), this);
    Derecha = length(f.rightMargin() / kPxPerCm, 0, 50, QStringLiteral(" cm"), this);
    Primera = length(f.textIndent() / kPxPerCm, -50, 50, QStringLiteral(" cm"), this);
    Antes = length(f.topMargin() / kPxPerPt, 0, 500, QStringLiteral(" pt"), this);
    Despues = length(f.bottomMargin() / kPxPerPt, 0, 500, QStringLiteral(" pt"), this);
    form->addRow(QStringLiteral("&Left indent"), Izquierda);
    form->addRow(QStringLiteral("&Right indent"), Derecha);
    form->addRow(QStringLiteral("&First line"), Primera);
    form->addRow(QStringLiteral("Space &before"), Antes);
    form->addRow(QStringLiteral("Space &after"), Despues);
    Interlineado = new QComboBox(this);
    Interlineado->addItems({QStringLiteral("Single"), QStringLiteral("1.5 lines"), QStringLiteral("Double")});
    if (f.lineHeightType() == QTextBlockFormat::ProportionalHeight)
        Interlineado->setCurrentIndex(f.lineHeight() >= 200 ? 2 : f.lineHeight() >= 150 ? 1 : 0);
    form->addRow(QStringLiteral("Line &spacing"), Interlineado);
    ConSiguiente = new QCheckBox(QStringLiteral("&Keep with next"), this);
    ConSiguiente->setChecked(f.property(Rtf::KeepWithNext).toBool());
    SaltoAntes = new QCheckBox(QStringLiteral("&Page break before"), this);
    SaltoAntes->setChecked(f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    form->addRow(ConSiguiente);
    form->addRow(SaltoAntes);
    form->addRow(okCancel(this));
}

QTextBlockFormat ParagraphDialog::format() const
{
    QTextBlockFormat f;
    f.setAlignment(kAlignments.value(Alineacion->currentIndex(), Qt::AlignLeft));
    f.setLeftMargin(Izquierda->value() * kPxPerCm);
    f.setRightMargin(Derecha->value() * kPxPerCm);
    f.setTextIndent(Primera->value() * kPxPerCm);
    f.setTopMargin(Antes->value() * kPxPerPt);
    f.setBottomMargin(Despues->value() * kPxPerPt);
    f.setLineHeight(QList<int>{100, 150, 200}.value(Interlineado->currentIndex(), 100), QTextBlockFormat::ProportionalHeight);
    f.setProperty(Rtf::KeepWithNext, ConSiguiente->isChecked());
    f.setPageBreakPolicy(SaltoAntes->isChecked() ? QTextFormat::PageBreak_AlwaysBefore : QTextFormat::PageBreak_Auto);
    return f;
}

TabStopsDialog::TabStopsDialog(const QTextBlockFormat &f, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TabStopsDialog"));
    setWindowTitle(QStringLiteral("Tabstops"));
    auto *layout = new QVBoxLayout(this);
    Tabuladores = new QTableWidget(0, 3, this);
    Tabuladores->setHorizontalHeaderLabels({QStringLiteral("Position"), QStringLiteral("Kind"), QStringLiteral("Leader")});
    Tabuladores->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(Tabuladores);
    const QList<QTextOption::Tab> tabs = f.tabPositions();
    const QVariantList leaders = f.property(Rtf::TabLeaders).toList();
    for (qsizetype i = 0; i < tabs.size(); ++i)
        addStop(tabs[i].position / kPxPerCm, tabs[i].type, std::max(0, int(kLeaders.indexOf(leaders.value(i).toString()))));
    auto *row = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("&Add"), this);
    auto *remove = new QPushButton(QStringLiteral("&Delete"), this);
    auto *clear = new QPushButton(QStringLiteral("Delete a&ll"), this);
    row->addWidget(add);
    row->addWidget(remove);
    row->addWidget(clear);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(okCancel(this));
    connect(add, &QPushButton::clicked, this, [this] {
        double last = 0;
        for (int r = 0; r < Tabuladores->rowCount(); ++r)
            last = std::max(last, static_cast<QDoubleSpinBox *>(Tabuladores->cellWidget(r, 0))->value());
        addStop(last + 1.25, QTextOption::LeftTab, 0);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (Tabuladores->currentRow() >= 0)
            Tabuladores->removeRow(Tabuladores->currentRow());
    });
    connect(clear, &QPushButton::clicked, this, [this] { Tabuladores->setRowCount(0); });
}

void TabStopsDialog::addStop(double centimetres, int kind, int leader)
{
    const int r = Tabuladores->rowCount();
    Tabuladores->insertRow(r);
    Tabuladores->setCellWidget(r, 0, length(centimetres, 0, 100, QStringLiteral(" cm"), Tabuladores));
    auto *kinds = new QComboBox(Tabuladores);
    kinds->addItems({QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Centre"), QStringLiteral("Decimal")});
    kinds->setCurrentIndex(std::clamp(kind, 0, 3));
    Tabuladores->setCellWidget(r, 1, kinds);
    auto *leaders = new QComboBox(Tabuladores);
    leaders->addItems({QStringLiteral("None"), QStringLiteral("Dots"), QStringLiteral("Hyphens"), QStringLiteral("Line")});
    leaders->setCurrentIndex(std::clamp(leader, 0, 3));
    Tabuladores->setCellWidget(r, 2, leaders);
}

void TabStopsDialog::apply(QTextBlockFormat &format) const
{
    QList<std::pair<QTextOption::Tab, QString>> stops;
    for (int r = 0; r < Tabuladores->rowCount(); ++r) {
        QTextOption::Tab tab;
        tab.position = static_cast<QDoubleSpinBox *>(Tabuladores->cellWidget(r, 0))->value() * kPxPerCm;
        tab.type = QTextOption::TabType(static_cast<QComboBox *>(Tabuladores->cellWidget(r, 1))->currentIndex());
        if (tab.type == QTextOption::DelimiterTab)
            tab.delimiter = QLocale().decimalPoint().at(0);
        stops.append({tab, kLeaders.value(static_cast<QComboBox *>(Tabuladores->cellWidget(r, 2))->currentIndex())});
    }
    // The engine wants them in order; the leaders follow their stops.
    std::sort(stops.begin(), stops.end(), [](const auto &a, const auto &b) { return a.first.position < b.first.position; });
    QList<QTextOption::Tab> tabs;
    QVariantList leaders;
    for (const auto &[tab, leader] : stops) {
        tabs << tab;
        leaders << leader;
    }
    format.setTabPositions(tabs);
    format.setProperty(Rtf::TabLeaders, leaders);
}

FindReplaceDialog::FindReplaceDialog(QTextEdit *editor, QWidget *parent) : QDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("FindReplaceDialog"));
    setWindowTitle(QStringLiteral("Find and replace"));
    auto *layout = new QVBoxLayout(this);
    auto *form = formLayout();
    Buscar = new QLineEdit(this);
    Reemplazar = new QLineEdit(this);
    form->addRow(QStringLiteral("&Find"), Buscar);
    form->addRow(QStringLiteral("Replace &with"), Reemplazar);
    layout->addLayout(form);
    Mayusculas = new QCheckBox(QStringLiteral("&Match case"), this);
    Palabras = new QCheckBox(QStringLiteral("Whole w&ords only"), this);
    Atras = new QCheckBox(QStringLiteral("Search &backwards"), this);
    for (QCheckBox *c : {Mayusculas, Palabras, Atras})
        layout->addWidget(c);
    auto *buttons = new QHBoxLayout;
    auto *next = new QPushButton(QStringLiteral("Find &next"), this);
    next->setDefault(true);
    auto *one = new QPushButton(QStringLiteral("&Replace"), this);
    auto *all = new QPushButton(QStringLiteral("Replace &all"), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton *b : {next, one, all, close})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    const bool editable = !editor->isReadOnly();
    one->setEnabled(editable);
    all->setEnabled(editable);
    Reemplazar->setEnabled(editable);
    connect(next, &QPushButton::clicked, this, [this] {
        if (!findNext())
            Messages::Avisar(windowTitle(), QStringLiteral("The text was not found:\r%1").arg(Buscar->text()));
    });
    connect(one, &QPushButton::clicked, this, [this] { replace(); });
    connect(all, &QPushButton::clicked, this, [this] {
        Messages::Avisar(windowTitle(), QStringLiteral("%1 replacement(s) made.").arg(replaceAll()));
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

QTextDocument::FindFlags FindReplaceDialog::flags() const
{
    QTextDocument::FindFlags f;
    if (Mayusculas->isChecked())
        f |= QTextDocument::FindCaseSensitively;
    if (Palabras->isChecked())
        f |= QTextDocument::FindWholeWords;
    if (Atras->isChecked())
        f |= QTextDocument::FindBackward;
    return f;
}

bool FindReplaceDialog::findNext()
{
    const QTextCursor found = Rtf::findNext(m_editor->document(), Buscar->text(), m_editor->textCursor(), flags());
    if (found.isNull())
        return false;
    m_editor->setTextCursor(found);
    return true;
}

bool FindReplaceDialog::replace()
{
    QTextCursor c = m_editor->textCursor();
    const Qt::CaseSensitivity cs = Mayusculas->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The selection is replaced only when it is what is searched for; then on to the next.
    if (c.hasSelection() && c.selectedText().compare(Buscar->text(), cs) == 0) {
        c.insertText(Reemplazar->text());
        m_editor->setTextCursor(c);
    }
    return findNext();
}

int FindReplaceDialog::replaceAll()
{
    return Rtf::replaceAll(m_editor->document(), Buscar->text(), Reemplazar->text(), flags());
}
