/*
 * Builds the formatting dialogs of a rich text editor: paragraph, tab stops, find and replace,
 * borders, numbering, symbols, styles and page layout. Each constructor fills its controls from
 * the format, cursor or page it is given, turning engine pixels or RTF twips into the unit shown.
 * After the dialog is accepted, the caller reads the choice back through the const methods, which
 * convert the other way, or has apply() write it to a format or cursor. Find and replace differs
 * in working directly on the editor while it is open. Many combo boxes are tied to a constant list
 * or an enum by index alone, so items and list must keep the same order. The centimetre or inch
 * setting is shared by the dialogs and must not change while one is open.
 */
#include "editors/FormatDialogs.h"

#include "ui/DataControls.h"
#include "base/Messages.h"
#include "richtext/RtfDocument.h"
#include "richtext/TextSearch.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontComboBox>
#include <QListWidget>
#include <QPageSize>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// One setting for the whole program, centimetres until setInches is called. It is read both when a
// dialog is filled and when its values are taken back.
bool g_inches = false;
}

// Call it before a dialog is built. Boxes already on screen keep their old figures and suffix, yet
// would be read back with the new factor: 2.54 entered as centimetres would count as 2.54 inches.
void FormatUnits::setInches(bool inches)
{
    g_inches = inches;
}

bool FormatUnits::inches()
{
    return g_inches;
}

namespace {
// Pixels of the text engine per unit shown: a centimetre or an inch.
double pxPerUnit()
{
    return g_inches ? 96.0 : 96.0 / 2.54;
}
QString unitSuffix()
{
    return g_inches ? QStringLiteral(" in") : QStringLiteral(" cm");
}
// Paragraph spacing is shown in points whatever the unit setting, at 96 pixels and 72 points to
// the inch: 12 pt are 16 px.
constexpr double kPxPerPt = 96.0 / 72.0;

// Makes a length box owned by parent. The range has to be set before the value, since a spin box
// clamps to the range it has at that moment: a first line of -1 would become 0 under the default
// range. Two decimals are kept, so 20 px shows as 0.53 cm and reads back as about 20.03 px.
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

// The buttons just close the dialog with its result code; nothing is written to the document here.
// The caller checks for acceptance and then asks the dialog for its values.
QDialogButtonBox *okCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Same order as the items of the Alineacion combo box, which is mapped both ways by index.
const QList<Qt::Alignment> kAlignments{Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
// The leaders as RTF names them: the writer puts them out as they are.
const QStringList kLeaders{QString(), QStringLiteral("tldot"), QStringLiteral("tlhyph"), QStringLiteral("tlul")};
} // namespace

// Shows the values of f. Indents are in the chosen unit and may run from 0 to 50, while the first
// line may go down to -50 for a hanging indent; spacing is in points.
ParagraphDialog::ParagraphDialog(const QTextBlockFormat &f, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ParagraphDialog"));
    setWindowTitle(QStringLiteral("Paragraph"));
    auto *form = formLayout(this);
    Alineacion = new QComboBox(this);
    Alineacion->addItems({QStringLiteral("Left"), QStringLiteral("Centre"), QStringLiteral("Right"), QStringLiteral("Justify")});
    // The alignment can carry vertical flags too; they are masked off so that the lookup in
    // kAlignments compares horizontal ones. A value that is not in the list gives -1, which max
    // turns into 0, Left.
    const Qt::Alignment h = f.alignment() & Qt::AlignHorizontal_Mask;
    Alineacion->setCurrentIndex(std::max(0, int(kAlignments.indexOf(h == Qt::AlignCenter ? Qt::AlignHCenter : h))));
    form->addRow(QStringLiteral("&Alignment"), Alineacion);
    Izquierda = length(f.leftMargin() / pxPerUnit(), 0, 50, unitSuffix(), this);
    Derecha = length(f.rightMargin() / pxPerUnit(), 0, 50, unitSuffix(), this);
    Primera = length(f.textIndent() / pxPerUnit(), -50, 50, unitSuffix(), this);
    Antes = length(f.topMargin() / kPxPerPt, 0, 500, QStringLiteral(" pt"), this);
    Despues = length(f.bottomMargin() / kPxPerPt, 0, 500, QStringLiteral(" pt"), this);
    form->addRow(QStringLiteral("&Left indent"), Izquierda);
    form->addRow(QStringLiteral("&Right indent"), Derecha);
    form->addRow(QStringLiteral("&First line"), Primera);
    form->addRow(QStringLiteral("Space &before"), Antes);
    form->addRow(QStringLiteral("Space &after"), Despues);
    Interlineado = new QComboBox(this);
    Interlineado->addItems({QStringLiteral("Single"), QStringLiteral("1.5 lines"), QStringLiteral("Double")});
    // Proportional heights are percentages and fall to the nearest entry below: 160 shows as 1.5
    // lines, 115 as Single. With another height type the box stays on its first item.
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

// Starts from an empty format, so the result holds just the properties this dialog edits. Merged
// into a block it leaves tab stops and borders alone; set as the whole block format it would drop
// them.
QTextBlockFormat ParagraphDialog::format() const
{
    QTextBlockFormat f;
    f.setAlignment(kAlignments.value(Alineacion->currentIndex(), Qt::AlignLeft));
    f.setLeftMargin(Izquierda->value() * pxPerUnit());
    f.setRightMargin(Derecha->value() * pxPerUnit());
    f.setTextIndent(Primera->value() * pxPerUnit());
    f.setTopMargin(Antes->value() * kPxPerPt);
    f.setBottomMargin(Despues->value() * kPxPerPt);
    // The list follows the items of Interlineado; the fallback of 100 covers an index outside it.
    f.setLineHeight(QList<int>{100, 150, 200}.value(Interlineado->currentIndex(), 100), QTextBlockFormat::ProportionalHeight);
    f.setProperty(Rtf::KeepWithNext, ConSiguiente->isChecked());
    f.setPageBreakPolicy(SaltoAntes->isChecked() ? QTextFormat::PageBreak_AlwaysBefore : QTextFormat::PageBreak_Auto);
    return f;
}

// One table row per tab stop, with live widgets in the cells instead of items. Tab stops and
// leaders arrive as two parallel lists, the leaders in a property of their own because the tab
// type of Qt has no place for them.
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
    // The leader list may be shorter than the tab list: value(i) past its end gives an empty
    // variant. A missing or unknown leader ends up at index 0, None.
    for (qsizetype i = 0; i < tabs.size(); ++i)
        addStop(tabs[i].position / pxPerUnit(), tabs[i].type, std::max(0, int(kLeaders.indexOf(leaders.value(i).toString()))));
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
    // A new stop goes 1.25 units beyond the furthest one, wherever that stands in the table, as
    // rows are not kept sorted here: stops at 5 and 2 give 6.25, an empty table gives 1.25.
    connect(add, &QPushButton::clicked, this, [this] {
        double last = 0;
        for (int r = 0; r < Tabuladores->rowCount(); ++r)
            last = std::max(last, static_cast<QDoubleSpinBox *>(Tabuladores->cellWidget(r, 0))->value());
        addStop(last + 1.25, QTextOption::LeftTab, 0);
    });
    // The current row is -1 when no cell is current, and then nothing is removed.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (Tabuladores->currentRow() >= 0)
            Tabuladores->removeRow(Tabuladores->currentRow());
    });
    connect(clear, &QPushButton::clicked, this, [this] { Tabuladores->setRowCount(0); });
}

// Appends a row. The position is in the unit shown, so it is inches when that setting is on,
// whatever the parameter is called. apply() and the Add button cast the cell widgets without a
// check, so column 0 must hold a QDoubleSpinBox and columns 1 and 2 a QComboBox.
void TabStopsDialog::addStop(double centimetres, int kind, int leader)
{
    const int r = Tabuladores->rowCount();
    Tabuladores->insertRow(r);
    Tabuladores->setCellWidget(r, 0, length(centimetres, 0, 100, unitSuffix(), Tabuladores));
    auto *kinds = new QComboBox(Tabuladores);
    // In the order of QTextOption::TabType, from LeftTab 0 to DelimiterTab 3, because apply()
    // casts the index straight to that type.
    kinds->addItems({QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Centre"), QStringLiteral("Decimal")});
    kinds->setCurrentIndex(std::clamp(kind, 0, 3));
    Tabuladores->setCellWidget(r, 1, kinds);
    auto *leaders = new QComboBox(Tabuladores);
    leaders->addItems({QStringLiteral("None"), QStringLiteral("Dots"), QStringLiteral("Hyphens"), QStringLiteral("Line")});
    leaders->setCurrentIndex(std::clamp(leader, 0, 3));
    Tabuladores->setCellWidget(r, 2, leaders);
}

// Replaces the tab stops and leaders of the format given and leaves its other properties as they
// are. An empty table writes two empty lists, which clears the stops.
void TabStopsDialog::apply(QTextBlockFormat &format) const
{
    // Position and leader are kept together as a pair until after the sort; sorting the tabs alone
    // would attach leaders to the wrong stops.
    QList<std::pair<QTextOption::Tab, QString>> stops;
    for (int r = 0; r < Tabuladores->rowCount(); ++r) {
        QTextOption::Tab tab;
        tab.position = static_cast<QDoubleSpinBox *>(Tabuladores->cellWidget(r, 0))->value() * pxPerUnit();
        tab.type = QTextOption::TabType(static_cast<QComboBox *>(Tabuladores->cellWidget(r, 1))->currentIndex());
        // A decimal tab lines text up on a character, taken from the default locale: a comma where
        // decimals are written 1,5. The other kinds need no delimiter.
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
    // Both lists are written with the same length and order, since the constructor matches them by
    // index when the dialog is opened again.
    format.setTabPositions(tabs);
    format.setProperty(Rtf::TabLeaders, leaders);
}

// Works on an editor it does not own, which must outlive the dialog. Whether the text may be
// changed is looked up once, here, so a later change of the read-only state does not reach the
// buttons.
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
    // The result is dropped: when no further match is found, this button stays silent, unlike Find
    // next.
    connect(one, &QPushButton::clicked, this, [this] { replace(); });
    connect(all, &QPushButton::clicked, this, [this] {
        Messages::Avisar(windowTitle(), QStringLiteral("%1 replacement(s) made.").arg(replaceAll()));
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

// Read afresh for each search, so ticking a box takes effect at the next press.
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

// Searches from the cursor of the editor and selects the match there. That selection is what
// replace() later checks, and it is also the starting point of the next search. Without a match
// the cursor stays where it was.
bool FindReplaceDialog::findNext()
{
    const QTextCursor found = Rtf::findNext(m_editor->document(), Buscar->text(), m_editor->textCursor(), flags());
    if (found.isNull())
        return false;
    m_editor->setTextCursor(found);
    return true;
}

// The first press usually just selects a match and the second one replaces it and selects the
// next. The result says whether a further match was found, not whether something was replaced.
bool FindReplaceDialog::replace()
{
    QTextCursor c = m_editor->textCursor();
    const Qt::CaseSensitivity cs = Mayusculas->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The selection is replaced only when it is what is searched for; then on to the next.
    if (c.hasSelection() && c.selectedText().compare(Buscar->text(), cs) == 0) {
        // Inserting over a selection replaces it and leaves the cursor after the new text.
        // textCursor() returned a copy, so it is handed back to the editor before searching on.
        // Going forwards from "cat" replaced by "cats", the search therefore resumes behind
        // "cats".
        c.insertText(Reemplazar->text());
        m_editor->setTextCursor(c);
    }
    return findNext();
}

// Takes the document and not the cursor, so the position in the editor plays no part. The count
// returned is what the message of the button shows.
int FindReplaceDialog::replaceAll()
{
    return Rtf::replaceAll(m_editor->document(), Buscar->text(), Reemplazar->text(), flags());
}

namespace {
// RTF control words in the order of the Estilo items; borders() stores them by index.
const QList<QByteArray> kBorderStyles{"brdrs", "brdrdb", "brdrdot", "brdrdash", "brdrth"};
// Hundredths of a percent, so 2500 is shown as 25%. The list must stay ascending, with 0 for None
// first, because the constructor looks for the last entry that is not above the stored value.
const QList<int> kShadings{0, 500, 1000, 2000, 2500, 3000, 4000, 5000};
} // namespace

// Inside a table it starts from the cell under the cursor and offers a choice of target; elsewhere
// the target is fixed to the paragraph. Switching the target does not reload the controls.
BordersDialog::BordersDialog(const QTextCursor &cursor, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BordersDialog"));
    setWindowTitle(QStringLiteral("Borders and shading"));
    const bool inTable = cursor.currentTable() != nullptr;
    // Cell and block formats are both held as plain QTextFormat, since borders and shading sit
    // under the same property keys in either.
    const QTextFormat current = inTable ? QTextFormat(cursor.currentTable()->cellAt(cursor).format()) : QTextFormat(cursor.blockFormat());
    const Rtf::BorderSet set = Rtf::bordersOf(current.property(Rtf::Borders).toMap());
    auto *form = new QFormLayout(this);
    Aplicar = new QComboBox(this);
    Aplicar->addItems({QStringLiteral("Paragraph"), QStringLiteral("Table cells")});
    Aplicar->setCurrentIndex(inTable ? 1 : 0);
    Aplicar->setEnabled(inTable);
    form->addRow(QStringLiteral("A&pply to"), Aplicar);
    auto *sides = new QHBoxLayout;
    Arriba = new QCheckBox(QStringLiteral("&Top"), this);
    Abajo = new QCheckBox(QStringLiteral("&Bottom"), this);
    Izquierda = new QCheckBox(QStringLiteral("&Left"), this);
    Derecha = new QCheckBox(QStringLiteral("&Right"), this);
    // The letters are the keys of the border set and must match those used in borders(), or a side
    // would be lost between reading and writing.
    for (auto [box, side] : {std::pair{Arriba, "t"}, {Abajo, "b"}, {Izquierda, "l"}, {Derecha, "r"}}) {
        box->setChecked(set.contains(QLatin1String(side)));
        sides->addWidget(box);
    }
    form->addRow(QStringLiteral("Sides"), sides);
    auto *presets = new QHBoxLayout;
    auto *none = new QPushButton(QStringLiteral("&None"), this);
    auto *box = new QPushButton(QStringLiteral("Bo&x"), this);
    presets->addWidget(none);
    presets->addWidget(box);
    presets->addStretch();
    form->addRow(QStringLiteral("Presets"), presets);
    connect(none, &QPushButton::clicked, this, [this] {
        for (QCheckBox *b : {Arriba, Abajo, Izquierda, Derecha})
            b->setChecked(false);
    });
    connect(box, &QPushButton::clicked, this, [this] {
        for (QCheckBox *b : {Arriba, Abajo, Izquierda, Derecha})
            b->setChecked(true);
    });
    // The dialog offers one line for all ticked sides, so the first one found stands for the rest.
    // Without borders the controls show the defaults of BorderLine.
    const Rtf::BorderLine line = set.isEmpty() ? Rtf::BorderLine() : set.first();
    Estilo = new QComboBox(this);
    Estilo->addItems({QStringLiteral("Single"), QStringLiteral("Double"), QStringLiteral("Dotted"), QStringLiteral("Dashed"), QStringLiteral("Thick")});
    Estilo->setCurrentIndex(std::max(0, int(kBorderStyles.indexOf(line.style))));
    form->addRow(QStringLiteral("&Style"), Estilo);
    // Widths and distances are stored in twips, twenty to the point: 15 is shown as 0.75 pt, and
    // borders() turns it back into 15.
    Grosor = length(line.width / 20.0, 0.25, 6, QStringLiteral(" pt"), this);
    Grosor->setSingleStep(0.25);
    form->addRow(QStringLiteral("&Width"), Grosor);
    Espacio = length(line.space / 20.0, 0, 31, QStringLiteral(" pt"), this);
    form->addRow(QStringLiteral("Distance from &text"), Espacio);
    m_color = line.color;
    Color = new QPushButton(this);
    showColor();
    connect(Color, &QPushButton::clicked, this, [this] {
        // An invalid colour means automatic, for which the picker opens on black. Cancelling the
        // picker also returns an invalid colour, and the check below then keeps the present one.
        const QColor c = QColorDialog::getColor(m_color.isValid() ? m_color : QColor(Qt::black), this, QStringLiteral("Colour"));
        if (c.isValid()) {
            m_color = c;
            showColor();
        }
    });
    form->addRow(QStringLiteral("&Colour"), Color);
    Sombreado = new QComboBox(this);
    Sombreado->addItem(QStringLiteral("None"));
    // The zero entry is skipped because None has already been added for it; this keeps the item
    // indexes equal to those of kShadings.
    for (int s : kShadings.mid(1))
        Sombreado->addItem(QStringLiteral("%1%").arg(s / 100));
    const int shading = current.property(Rtf::Shading).toInt();
    int index = 0;
    // A shading between two entries takes the lower one: 2200 passes 0, 500, 1000 and 2000 and
    // stops short of 2500, so 20% is selected.
    for (int i = 0; i < kShadings.size(); ++i)
        if (shading >= kShadings.at(i))
            index = i;
    Sombreado->setCurrentIndex(index);
    form->addRow(QStringLiteral("S&hading"), Sombreado);
    form->addRow(okCancel(this));
}

void BordersDialog::showColor()
{
    Color->setText(m_color.isValid() ? m_color.name() : QStringLiteral("Automatic"));
}

// Gives every ticked side the same line and leaves the others out of the set. With no side ticked
// the set is empty, which is how None is expressed.
Rtf::BorderSet BordersDialog::borders() const
{
    Rtf::BorderLine line;
    line.style = kBorderStyles.value(Estilo->currentIndex(), "brdrs");
    line.width = qRound(Grosor->value() * 20);
    line.space = qRound(Espacio->value() * 20);
    line.color = m_color;
    Rtf::BorderSet set;
    for (auto [box, side] : {std::pair{Arriba, "t"}, {Abajo, "b"}, {Izquierda, "l"}, {Derecha, "r"}})
        if (box->isChecked())
            set.insert(QLatin1String(side), line);
    return set;
}

int BordersDialog::shading() const
{
    return kShadings.value(Sombreado->currentIndex(), 0);
}

// Outside a table the box is disabled and on Paragraph, so cells are never chosen there.
bool BordersDialog::toCells() const
{
    return Aplicar->isEnabled() && Aplicar->currentIndex() == 1;
}

void BordersDialog::apply(QTextCursor cursor) const
{
    if (toCells())
        Rtf::setCellBorders(cursor, borders(), shading());
    else
        Rtf::setParagraphBorders(cursor, borders(), shading());
}

// Shows the numbering of the list the cursor is in, or proposes decimal numbers when it is in
// none.
NumbersDialog::NumbersDialog(const QTextCursor &cursor, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NumbersDialog"));
    setWindowTitle(QStringLiteral("Numbers"));
    auto *form = new QFormLayout(this);
    Tipo = new QComboBox(this);
    // The order has to follow Rtf::Numbering, as the index is cast to that enum and back.
    Tipo->addItems({QStringLiteral("None"), QStringLiteral("Bullet"), QStringLiteral("Circle"), QStringLiteral("Square"),
                    QStringLiteral("1, 2, 3"), QStringLiteral("a, b, c"), QStringLiteral("A, B, C"), QStringLiteral("i, ii, iii"),
                    QStringLiteral("I, II, III")});
    form->addRow(QStringLiteral("&Kind"), Tipo);
    Nivel = new QSpinBox(this);
    Nivel->setRange(1, 9);
    form->addRow(QStringLiteral("Outline &level"), Nivel);
    Inicio = new QSpinBox(this);
    Inicio->setRange(0, 32767);
    Inicio->setValue(1);
    form->addRow(QStringLiteral("&Start at"), Inicio);
    if (const QTextList *list = cursor.currentList()) {
        const QTextListFormat f = list->format();
        Tipo->setCurrentIndex(int(Rtf::numberingOf(f.style())));
        // Levels count from 0 in the format and from 1 on screen. Without a stored level the
        // indent of the list serves: an indent of 3 gives level 2, shown as 3, and level() returns
        // 2 again.
        Nivel->setValue((f.hasProperty(Rtf::ListLevel) ? f.property(Rtf::ListLevel).toInt() : f.indent() - 1) + 1);
        Inicio->setValue(f.hasProperty(Rtf::ListStart) ? f.property(Rtf::ListStart).toInt() : 1);
    } else {
        Tipo->setCurrentIndex(int(Rtf::Numbering::Decimal));
    }
    form->addRow(okCancel(this));
}

Rtf::Numbering NumbersDialog::numbering() const
{
    return Rtf::Numbering(Tipo->currentIndex());
}

int NumbersDialog::level() const
{
    return Nivel->value() - 1;
}

int NumbersDialog::start() const
{
    return Inicio->value();
}

// The cursor is taken by value, so what happens to it here does not move the cursor of the caller.
void NumbersDialog::apply(QTextCursor cursor) const
{
    Rtf::setNumbering(cursor, numbering(), level(), start());
}

namespace {
// A named range of characters, with both ends included. The bounds are 16-bit, so a character
// beyond U+FFFF cannot be listed.
struct Subset
{
    const char *name;
    ushort first, last;
};
// The position in this table is the index in the Subconjunto combo box, which is filled from it in
// the same order.
const Subset kSubsets[] = {{"Latin-1", 0x00A1, 0x00FF},        {"Latin Extended-A", 0x0100, 0x017F},
                           {"Greek", 0x0391, 0x03C9},          {"General punctuation", 0x2010, 0x205E},
                           {"Currency", 0x20A0, 0x20BF},        {"Letterlike symbols", 0x2100, 0x214F},
                           {"Arrows", 0x2190, 0x21FF},          {"Mathematical operators", 0x2200, 0x22FF},
                           {"Box drawing", 0x2500, 0x257F},     {"Geometric shapes", 0x25A0, 0x25FF},
                           {"Miscellaneous symbols", 0x2600, 0x26FF}, {"Dingbats", 0x2700, 0x27BF}};
constexpr int kSymbolColumns = 16;
} // namespace

// The signals are connected after the boxes have been filled, so the table is first built by the
// explicit showSubset(0) at the end.
SymbolDialog::SymbolDialog(const QString &family, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SymbolDialog"));
    setWindowTitle(QStringLiteral("Symbol"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    Fuente = new QFontComboBox(this);
    Fuente->setCurrentFont(QFont(family));
    form->addRow(QStringLiteral("&Font"), Fuente);
    Subconjunto = new QComboBox(this);
    for (const Subset &s : kSubsets)
        Subconjunto->addItem(QString::fromLatin1(s.name));
    form->addRow(QStringLiteral("&Subset"), Subconjunto);
    layout->addLayout(form);
    Simbolos = new QTableWidget(0, kSymbolColumns, this);
    Simbolos->horizontalHeader()->hide();
    Simbolos->verticalHeader()->hide();
    Simbolos->horizontalHeader()->setDefaultSectionSize(30);
    Simbolos->verticalHeader()->setDefaultSectionSize(30);
    Simbolos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Simbolos->setSelectionMode(QAbstractItemView::SingleSelection);
    Simbolos->setMinimumSize(30 * kSymbolColumns + 24, 260);
    layout->addWidget(Simbolos, 1);
    layout->addWidget(okCancel(this));
    connect(Subconjunto, &QComboBox::currentIndexChanged, this, &SymbolDialog::showSubset);
    // The table items carry their own font, so a change of font rebuilds the subset on show.
    connect(Fuente, &QFontComboBox::currentFontChanged, this, [this] { showSubset(Subconjunto->currentIndex()); });
    // The last row can have cells without a character; a double click there must not close the
    // dialog.
    connect(Simbolos, &QTableWidget::cellDoubleClicked, this, [this] {
        if (!symbol().isNull())
            accept();
    });
    showSubset(0);
}

// Fills the table row by row. An index outside the subsets, such as the -1 of an empty selection,
// is clamped to the nearest valid one.
void SymbolDialog::showSubset(int index)
{
    const Subset &s = kSubsets[std::clamp(index, 0, int(std::size(kSubsets)) - 1)];
    const int count = s.last - s.first + 1;
    // Drops the old items first, because changing the row count keeps those in the remaining rows.
    // Going from Arrows, 112 characters in 7 full rows, to Latin-1, 95 in 6 rows, the last cell of
    // row six would otherwise still show an arrow.
    Simbolos->clearContents();
    // Rounded up so that a part row counts: 95 characters give (95 + 15) / 16 = 6 rows. Character
    // 20 then lands in row 1, column 4, counting from 0.
    Simbolos->setRowCount((count + kSymbolColumns - 1) / kSymbolColumns);
    QFont font = Fuente->currentFont();
    font.setPointSize(14);
    for (int i = 0; i < count; ++i) {
        auto *item = new QTableWidgetItem(QString(QChar(ushort(s.first + i))));
        item->setTextAlignment(Qt::AlignCenter);
        item->setFont(font);
        Simbolos->setItem(i / kSymbolColumns, i % kSymbolColumns, item);
    }
    Simbolos->setCurrentCell(0, 0);
}

// Returns a null character when the current cell is empty. OK does not check for this, so the
// caller has to.
QChar SymbolDialog::symbol() const
{
    const QTableWidgetItem *item = Simbolos->currentItem();
    return item && !item->text().isEmpty() ? item->text().at(0) : QChar();
}

QString SymbolDialog::family() const
{
    // The font box names a family found at two foundries "Family [foundry]"; documents name the family.
    QString family = Fuente->currentFont().family();
    // Takes off one bracketed part at the very end, with the blanks before it: "Name [x]" becomes
    // "Name", while a name without brackets is left as it is.
    static const QRegularExpression foundry(QStringLiteral("\\s*\\[[^\\]]*\\]$"));
    return family.remove(foundry);
}

// Ends in one of two ways besides Cancel: apply an existing style, or define one from the
// paragraph. The caller tells them apart by m_choice and takes the name from styleName().
StyleCatalogDialog::StyleCatalogDialog(const QStringList &styles, const QString &current, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StyleCatalogDialog"));
    setWindowTitle(QStringLiteral("Style catalog"));
    auto *layout = new QVBoxLayout(this);
    Estilos = new QListWidget(this);
    Estilos->addItems(styles);
    layout->addWidget(Estilos, 1);
    auto *form = new QFormLayout;
    Nombre = new QLineEdit(current, this);
    form->addRow(QStringLiteral("Style &name"), Nombre);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    Aplicar = new QPushButton(QStringLiteral("&Apply"), this);
    Definir = new QPushButton(QStringLiteral("&Define from the paragraph"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(Aplicar);
    buttons->addWidget(Definir);
    buttons->addStretch();
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // MatchFixedString ignores case. The item is selected before the list is connected to the name
    // box, so a current name of "heading" keeps its spelling although "Heading" is the one marked.
    const QList<QListWidgetItem *> found = Estilos->findItems(current, Qt::MatchFixedString);
    if (!found.isEmpty())
        Estilos->setCurrentItem(found.first());
    connect(Estilos, &QListWidget::currentTextChanged, Nombre, &QLineEdit::setText);
    // Goes through the button instead of accepting directly, so that m_choice is set and a
    // disabled button lets nothing happen.
    connect(Estilos, &QListWidget::itemDoubleClicked, Aplicar, &QPushButton::click);
    // Apply needs a name that is in the list, Define any name that is not blank, existing ones
    // included. It is run once by hand below, since the name was set before the connection was
    // made.
    const auto update = [this] {
        const QString name = Nombre->text().trimmed();
        Aplicar->setEnabled(!Estilos->findItems(name, Qt::MatchFixedString).isEmpty());
        Definir->setEnabled(!name.isEmpty());
    };
    connect(Nombre, &QLineEdit::textChanged, this, update);
    update();
    connect(Aplicar, &QPushButton::clicked, this, [this] {
        // Set before accept(), so the choice is in place by the time the dialog reports its
        // result.
        m_choice = Apply;
        accept();
    });
    connect(Definir, &QPushButton::clicked, this, [this] {
        m_choice = Define;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString StyleCatalogDialog::styleName() const
{
    return Nombre->text().trimmed();
}

namespace {
// The index in this list is the index in the Papel combo box; the one after the last entry,
// kPapers.size(), is Custom.
const QList<QPageSize::PageSizeId> kPapers{QPageSize::A4, QPageSize::A5, QPageSize::A3, QPageSize::Letter, QPageSize::Legal,
                                            QPageSize::B5, QPageSize::Executive};
// RTF measures the page in twips, 1440 to the inch and so about 567 to the centimetre.
double twipsPerUnit()
{
    return g_inches ? 1440.0 : 1440.0 / 2.54;
}
} // namespace

// Keeps a copy of the page, on which page() later builds its result. Width and height are shown
// for the upright sheet, and the orientation is a separate choice.
PageSetupDialog::PageSetupDialog(const Rtf::PageSetup &page, QWidget *parent) : QDialog(parent), m_page(page)
{
    setObjectName(QStringLiteral("PageSetupDialog"));
    setWindowTitle(QStringLiteral("Page layout"));
    auto *form = new QFormLayout(this);
    const double unit = twipsPerUnit();
    const QString suffix = unitSuffix();
    Papel = new QComboBox(this);
    for (QPageSize::PageSizeId id : kPapers)
        Papel->addItem(QPageSize::name(id));
    Papel->addItem(QStringLiteral("Custom"));
    form->addRow(QStringLiteral("&Paper"), Papel);
    Orientacion = new QComboBox(this);
    Orientacion->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    Orientacion->setCurrentIndex(page.landscape ? 1 : 0);
    form->addRow(QStringLiteral("&Orientation"), Orientacion);
    // The paper as it stands upright.
    const int shortSide = std::min(page.paperWidth, page.paperHeight), longSide = std::max(page.paperWidth, page.paperHeight);
    Ancho = length(shortSide / unit, 1, 200, suffix, this);
    Alto = length(longSide / unit, 1, 200, suffix, this);
    form->addRow(QStringLiteral("Paper &width"), Ancho);
    form->addRow(QStringLiteral("Paper &height"), Alto);
    // Custom unless a named paper fits within 30 twips, about half a millimetre, on both sides.
    // The margin absorbs rounding: A4 is 210 mm or 11905.5 twips, so a stored 11906 or 11907 is
    // still recognised. Comparing short and long sides lets landscape pages match as well.
    int paper = kPapers.size();
    for (int i = 0; i < kPapers.size(); ++i) {
        const QSizeF mm = QPageSize(kPapers.at(i)).size(QPageSize::Millimeter);
        if (qAbs(mm.width() / 25.4 * 1440 - shortSide) <= 30 && qAbs(mm.height() / 25.4 * 1440 - longSide) <= 30)
            paper = i;
    }
    Papel->setCurrentIndex(paper);
    // A named paper locks the two size boxes and fills in its measures. Custom opens them and
    // leaves the figures of the last paper as a starting point.
    const auto custom = [this] {
        const bool own = Papel->currentIndex() >= kPapers.size();
        Ancho->setEnabled(own);
        Alto->setEnabled(own);
        if (!own) {
            const QSizeF mm = QPageSize(kPapers.at(Papel->currentIndex())).size(QPageSize::Millimeter);
            Ancho->setValue(mm.width() / 25.4 * 1440 / twipsPerUnit());
            Alto->setValue(mm.height() / 25.4 * 1440 / twipsPerUnit());
        }
    };
    connect(Papel, &QComboBox::currentIndexChanged, this, custom);
    // Needed once by hand, as the paper was selected before the signal was connected.
    custom();
    Arriba = length(page.marginTop / unit, 0, 50, suffix, this);
    Abajo = length(page.marginBottom / unit, 0, 50, suffix, this);
    Izquierda = length(page.marginLeft / unit, 0, 50, suffix, this);
    Derecha = length(page.marginRight / unit, 0, 50, suffix, this);
    Cabecera = length(page.headerY / unit, 0, 50, suffix, this);
    Pie = length(page.footerY / unit, 0, 50, suffix, this);
    form->addRow(QStringLiteral("Margin &top"), Arriba);
    form->addRow(QStringLiteral("Margin &bottom"), Abajo);
    form->addRow(QStringLiteral("Margin &left"), Izquierda);
    form->addRow(QStringLiteral("Margin &right"), Derecha);
    form->addRow(QStringLiteral("H&eader from the edge"), Cabecera);
    form->addRow(QStringLiteral("&Footer from the edge"), Pie);
    form->addRow(okCancel(this));
}

// Starts from the page given to the constructor, so settings without a control here are carried
// over unchanged.
Rtf::PageSetup PageSetupDialog::page() const
{
    Rtf::PageSetup p = m_page;
    const double unit = twipsPerUnit();
    // The smaller figure is taken as the upright width, whichever box it was typed in; the
    // orientation alone decides how the sheet lies. A custom 30 by 20 cm in Portrait comes out 20
    // wide and 30 high, 11339 by 17008 twips.
    int shortSide = qRound(std::min(Ancho->value(), Alto->value()) * unit), longSide = qRound(std::max(Ancho->value(), Alto->value()) * unit);
    if (Papel->currentIndex() < kPapers.size()) {
        // A paper by name is the size of its definition, not of the rounded figures shown.
        const QSizeF mm = QPageSize(kPapers.at(Papel->currentIndex())).size(QPageSize::Millimeter);
        // For A4 in inches the box shows 8.27, which would give 11909 twips; the definition gives
        // 11906.
        shortSide = qRound(std::min(mm.width(), mm.height()) / 25.4 * 1440);
        longSide = qRound(std::max(mm.width(), mm.height()) / 25.4 * 1440);
    }
    p.landscape = Orientacion->currentIndex() == 1;
    // RTF keeps the paper as it is seen: a landscape page is wider than high.
    p.paperWidth = p.landscape ? longSide : shortSide;
    p.paperHeight = p.landscape ? shortSide : longSide;
    p.marginTop = qRound(Arriba->value() * unit);
    p.marginBottom = qRound(Abajo->value() * unit);
    p.marginLeft = qRound(Izquierda->value() * unit);
    p.marginRight = qRound(Derecha->value() * unit);
    p.headerY = qRound(Cabecera->value() * unit);
    p.footerY = qRound(Pie->value() * unit);
    return p;
}
