#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextListFormat>
#include <QVariantMap>

class QPainter;
class QTextCursor;
class QTextDocument;

// Paragraph commands of the word processor that need no window: borders and shading of
// paragraphs and table cells, bullets, numbering and outline levels, and drawing the borders the
// text engine does not draw itself.
namespace Rtf {

// One side of a border as the reader and writer keep it (the Borders property).
struct BorderLine
{
    QByteArray style = "brdrs";     // brdrs, brdrdb, brdrdot, brdrdash, brdrth
    int width = 15;                 // twips
    QColor color;                   // invalid: automatic (black)
    int space = 0;                  // twips between the text and the line
    QVariantMap toMap() const;
    static BorderLine fromMap(const QVariantMap &map);
};

// Sides "t", "b", "l", "r" mapped to their lines; a side left out has no border.
using BorderSet = QMap<QString, BorderLine>;
BorderSet bordersOf(const QVariantMap &property);
QVariantMap toProperty(const BorderSet &borders);

// Borders and shading (hundredths of a percent, 0 none) of every paragraph the cursor touches,
// as one undo step.
void setParagraphBorders(QTextCursor cursor, const BorderSet &borders, int shading);
// The same for the table cells the cursor's selection covers (or its cell); false outside a table.
bool setCellBorders(QTextCursor cursor, const BorderSet &borders, int shading);

// Draws the paragraph borders of the document's blocks that meet the clip, in layout coordinates.
void paintParagraphBorders(QPainter &painter, const QTextDocument *doc, const QRectF &clip);

// Numbering kinds offered by the numbering dialog, in its order.
enum class Numbering { None, Bullet, Circle, Square, Decimal, LowerLetter, UpperLetter, LowerRoman, UpperRoman };
QTextListFormat::Style listStyle(Numbering kind);
Numbering numberingOf(QTextListFormat::Style style);

// Puts the paragraphs the cursor touches into a list of that kind at an outline level (0-8),
// first number `start`. Paragraphs next to an existing list join its outline: one list number
// with a text list per level, as RTF's \ls and \ilvl keep them. None takes them out of any list.
void setNumbering(QTextCursor cursor, Numbering kind, int level, int start = 1);

// The outline formats of every list in the document: legal ("1.2.1.") shows the numbers of the
// upper levels, decimal at every level; the default gives each level its own kind back
// (decimal, lower letter, lower roman, repeated) without the upper numbers.
void setOutlineStyle(QTextDocument *doc, bool legal);
// The level text (placeholders \x0 … \x8) and kind of a level in either outline style.
QString outlineLevelText(int level, bool legal);
QTextListFormat::Style defaultOutlineStyle(int level);

} // namespace Rtf
