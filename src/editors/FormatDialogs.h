#pragma once

#include <QDialog>
#include <QTextBlockFormat>
#include <QTextDocument>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QTableWidget;
class QTextEdit;

// The word processor's paragraph settings: alignment, indents, spacing and the page flow.
// Lengths are shown in centimetres and points, kept in the text engine's pixels.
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
