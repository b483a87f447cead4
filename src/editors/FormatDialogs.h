#pragma once

#include "richtext/Paragraphs.h"
#include "richtext/RtfDocument.h"

#include <QDialog>
#include <QTextBlockFormat>
#include <QTextDocument>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QListWidget;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTextCursor;
class QTextEdit;

// The unit lengths are shown in by the paragraph and tab stop dialogs: centimetres or inches.
namespace FormatUnits {
void setInches(bool inches);
bool inches();
}

// The word processor's paragraph settings: alignment, indents, spacing and the page flow.
// Lengths are shown in the chosen unit and points, kept in the text engine's pixels.
class ParagraphDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ParagraphDialog(const QTextBlockFormat &format, QWidget *parent = nullptr);
    // Only what the dialog shows: merged over each selected paragraph's own format.
    QTextBlockFormat format() const;

    QComboBox *Alineacion = nullptr, *Interlineado = nullptr;
    QDoubleSpinBox *Izquierda = nullptr, *Derecha = nullptr, *Primera = nullptr, *Antes = nullptr, *Despues = nullptr;
    QCheckBox *ConSiguiente = nullptr, *SaltoAntes = nullptr;
};

// The tab stops of a paragraph: position, kind and leader.
class TabStopsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TabStopsDialog(const QTextBlockFormat &format, QWidget *parent = nullptr);
    // The stops as the text engine keeps them, with the leaders the RTF writer reads.
    void apply(QTextBlockFormat &format) const;

    QTableWidget *Tabuladores = nullptr;
    void addStop(double centimetres, int kind, int leader);
};

// Find and replace over the text of an editor; stays open beside it.
class FindReplaceDialog : public QDialog
{
    Q_OBJECT

public:
    FindReplaceDialog(QTextEdit *editor, QWidget *parent = nullptr);

    bool findNext();
    bool replace();
    int replaceAll();

    QLineEdit *Buscar = nullptr, *Reemplazar = nullptr;
    QCheckBox *Mayusculas = nullptr, *Palabras = nullptr, *Atras = nullptr;

private:
    QTextEdit *m_editor;
    QTextDocument::FindFlags flags() const;
};

// Borders and shading of the paragraphs or of the table cells the cursor is in.
class BordersDialog : public QDialog
{
    Q_OBJECT

public:
    // Starts from the borders of the cursor's paragraph, or of its cell when `cell` is set.
    BordersDialog(const QTextCursor &cursor, QWidget *parent = nullptr);
    Rtf::BorderSet borders() const;
    int shading() const;                // hundredths of a percent
    bool toCells() const;
    // Puts the dialog's choice on the cursor's paragraphs or cells, one undo step.
    void apply(QTextCursor cursor) const;

    QCheckBox *Arriba = nullptr, *Abajo = nullptr, *Izquierda = nullptr, *Derecha = nullptr;
    QComboBox *Estilo = nullptr, *Sombreado = nullptr, *Aplicar = nullptr;
    QDoubleSpinBox *Grosor = nullptr, *Espacio = nullptr;
    QPushButton *Color = nullptr;

private:
    QColor m_color;
    void showColor();
};

// Bullets, numbering and the outline level of the paragraphs the cursor touches.
class NumbersDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NumbersDialog(const QTextCursor &cursor, QWidget *parent = nullptr);
    Rtf::Numbering numbering() const;
    int level() const;                  // 0-8
    int start() const;
    void apply(QTextCursor cursor) const;

    QComboBox *Tipo = nullptr;
    QSpinBox *Nivel = nullptr, *Inicio = nullptr;
};

// A character chosen from a font's table, by subsets of the characters.
class SymbolDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SymbolDialog(const QString &family, QWidget *parent = nullptr);
    QChar symbol() const;
    QString family() const;
    void showSubset(int index);

    QFontComboBox *Fuente = nullptr;
    QComboBox *Subconjunto = nullptr;
    QTableWidget *Simbolos = nullptr;
};

// The style sheet's paragraph styles: one applied to the paragraphs, or one defined from the
// cursor's paragraph under the name typed.
class StyleCatalogDialog : public QDialog
{
    Q_OBJECT

public:
    enum Choice { Apply, Define };
    StyleCatalogDialog(const QStringList &styles, const QString &current, QWidget *parent = nullptr);
    Choice choice() const { return m_choice; }
    QString styleName() const;

    QListWidget *Estilos = nullptr;
    QLineEdit *Nombre = nullptr;
    QPushButton *Aplicar = nullptr, *Definir = nullptr;

private:
    Choice m_choice = Apply;
};

// The page set-up of a document: paper, orientation and margins, in the chosen unit. Our own, so
// it works with no printer installed.
class PageSetupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PageSetupDialog(const Rtf::PageSetup &page, QWidget *parent = nullptr);
    Rtf::PageSetup page() const;

    QComboBox *Papel = nullptr, *Orientacion = nullptr;
    QDoubleSpinBox *Ancho = nullptr, *Alto = nullptr, *Arriba = nullptr, *Abajo = nullptr, *Izquierda = nullptr, *Derecha = nullptr,
                   *Cabecera = nullptr, *Pie = nullptr;

private:
    Rtf::PageSetup m_page;
};
