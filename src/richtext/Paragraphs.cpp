/*
 * Gives paragraphs and table cells their borders, shading and numbering, and paints the paragraph
 * borders. What Qt's text formats cannot express is kept in custom properties beside Qt's own
 * attributes, so both have to be changed together. The text engine draws cell borders from the
 * attributes setCellBorders() fills in, whereas paragraph borders exist only as a property until
 * paintParagraphBorders() draws them. An outline is a set of QTextLists, one per level, that share
 * a ListNumber; listAt() finds the one for a level. Each editing function wraps its work in an
 * edit block, so it is undone in one step.
 */
#include "richtext/Paragraphs.h"

#include "richtext/RtfDocument.h"
#include "richtext/RtfUnits.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

namespace Rtf {

namespace {

// Top, bottom, left and right: the keys of a BorderSet and of the stored property. toProperty()
// drops any other key.
const QStringList kSides{QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("l"), QStringLiteral("r")};

QColor shadeOf(int shading)
{
    // Shading counts in hundredths of a percent of black: 0 is white, 2500 gives a grey of 0.75
    // and 10000 is black. Values outside that range are brought to its ends.
    const double grey = 1 - qBound(0, shading, 10000) / 10000.0;
    return QColor::fromRgbF(grey, grey, grey);
}

QTextFrameFormat::BorderStyle frameStyle(const QByteArray &style)
{
    if (style == "brdrdot")
        return QTextFrameFormat::BorderStyle_Dotted;
    if (style == "brdrdash")
        return QTextFrameFormat::BorderStyle_Dashed;
    if (style == "brdrdb")
        return QTextFrameFormat::BorderStyle_Double;
    // Any other style becomes a solid line, the thick one included.
    return QTextFrameFormat::BorderStyle_Solid;
}

// The blocks from the cursor's start to its end.
QList<QTextBlock> blocksOf(const QTextCursor &cursor)
{
    // Both ends count: the block in which the selection ends is included even if the selection
    // stops at its very start. Without a selection the result is the one block at the cursor.
    QList<QTextBlock> blocks;
    const QTextDocument *doc = cursor.document();
    QTextBlock last = doc->findBlock(cursor.selectionEnd());
    for (QTextBlock b = doc->findBlock(cursor.selectionStart()); b.isValid(); b = b.next()) {
        blocks << b;
        if (b == last)
            break;
    }
    return blocks;
}

// The text lists of the document by their outline number and level.
QTextList *listAt(QTextDocument *doc, int number, int level)
{
    // Returns the first match in text order, or null. A list without these properties reads as
    // number 0 and level 0, so setNumbering() looks up only numbers above 0.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (QTextList *l = b.textList())
            if (l->format().property(ListNumber).toInt() == number && l->format().property(ListLevel).toInt() == level)
                return l;
    return nullptr;
}

int newListNumber(const QTextDocument *doc)
{
    // One more than the highest number in use, so at least 1, which leaves 0 free to mean no
    // outline.
    int top = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (const QTextList *l = b.textList())
            top = std::max(top, l->format().property(ListNumber).toInt());
    return top + 1;
}

// One side of a box; `outward` points away from the text, where a double line puts its second line.
void drawSide(QPainter &painter, const BorderLine &line, QPointF from, QPointF to, QPointF outward, qreal scale)
{
    // Widths are in twips and `scale` turns them into pixels; a line never gets thinner than one
    // pixel, or it could vanish at a small zoom.
    const qreal width = std::max(1.0, line.width * scale);
    QPen pen(line.color.isValid() ? line.color : QColor(Qt::black), line.style == "brdrth" ? width * 2 : width);
    // A flat cap ends the line exactly at the corner; Qt's default cap would run half a width past
    // it.
    pen.setCapStyle(Qt::FlatCap);
    if (line.style == "brdrdot")
        pen.setStyle(Qt::DotLine);
    else if (line.style == "brdrdash")
        pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.drawLine(from, to);
    // The second line lies two widths further out, centre to centre, which leaves a gap of one
    // width between the two.
    if (line.style == "brdrdb")
        painter.drawLine(from + outward * width * 2, to + outward * width * 2);
}

} // namespace

// Colour and space are left out when they are not set. fromMap() reads a missing colour back as an
// invalid one, which is drawn black, and a missing space as 0; a missing style or width keeps the
// default of BorderLine.
QVariantMap BorderLine::toMap() const
{
    QVariantMap m;
    m.insert(QStringLiteral("style"), style);
    m.insert(QStringLiteral("width"), width);
    if (color.isValid())
        m.insert(QStringLiteral("color"), color);
    if (space)
        m.insert(QStringLiteral("space"), space);
    return m;
}

BorderLine BorderLine::fromMap(const QVariantMap &map)
{
    BorderLine b;
    const QByteArray style = map.value(QStringLiteral("style")).toByteArray();
    if (!style.isEmpty())
        b.style = style;
    if (map.contains(QStringLiteral("width")))
        b.width = map.value(QStringLiteral("width")).toInt();
    b.color = map.value(QStringLiteral("color")).value<QColor>();
    b.space = map.value(QStringLiteral("space")).toInt();
    return b;
}

BorderSet bordersOf(const QVariantMap &property)
{
    // A side that is absent and a side whose style says there is no line both stay out of the set,
    // so callers can ask contains() instead of comparing styles. A side with other values but no
    // style still counts as a border.
    BorderSet set;
    for (const QString &side : kSides) {
        const QVariantMap m = property.value(side).toMap();
        const QByteArray style = m.value(QStringLiteral("style")).toByteArray();
        if (!m.isEmpty() && style != "brdrnone" && style != "brdrnil")
            set.insert(side, BorderLine::fromMap(m));
    }
    return set;
}

QVariantMap toProperty(const BorderSet &borders)
{
    QVariantMap m;
    for (auto it = borders.cbegin(); it != borders.cend(); ++it)
        if (kSides.contains(it.key()))
            m.insert(it.key(), it.value().toMap());
    return m;
}

// The borders and shading a paragraph or a cell was given; none of either clears it.
static void setBordersAndShading(QTextFormat &f, const BorderSet &borders, int shading)
{
    // The shading is stored twice: as the number in the property and as the grey background Qt
    // paints. The background is removed only when the property shows that it came from shading, so
    // a background colour set in another way survives.
    if (borders.isEmpty())
        f.clearProperty(Borders);
    else
        f.setProperty(Borders, toProperty(borders));
    if (shading > 0) {
        f.setProperty(Shading, shading);
        f.setBackground(shadeOf(shading));
    } else if (f.hasProperty(Shading)) {
        f.clearProperty(Shading);
        f.clearBackground();
    }
}

void setParagraphBorders(QTextCursor cursor, const BorderSet &borders, int shading)
{
    cursor.beginEditBlock();
    for (const QTextBlock &b : blocksOf(cursor)) {
        // Works on a copy of the block's format and sets it whole. Merging could add properties
        // but would not take away those that were cleared. The other settings of the paragraph
        // stay, as they are part of the copy.
        QTextBlockFormat f = b.blockFormat();
        setBordersAndShading(f, borders, shading);
        QTextCursor c(b);
        c.setBlockFormat(f);
    }
    cursor.endEditBlock();
}

// Changes the selected cells, or the cell at the cursor when no range of cells is selected; false
// when the cursor is in no table. All four sides are set in each cell, not just the outline of the
// range.
bool setCellBorders(QTextCursor cursor, const BorderSet &borders, int shading)
{
    QTextTable *table = cursor.currentTable();
    if (!table)
        return false;
    int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
    if (cursor.hasComplexSelection()) {
        cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
    } else {
        const QTextTableCell cell = table->cellAt(cursor);
        firstRow = cell.row();
        firstColumn = cell.column();
        rows = columns = 1;
    }
    cursor.beginEditBlock();
    for (int r = firstRow; r < firstRow + rows; ++r)
        for (int c = firstColumn; c < firstColumn + columns; ++c) {
            // A merged cell is returned for every grid position it covers. It is handled only at
            // its top left one: with a cell at row 0, column 0 that spans two columns, position
            // (0, 1) reports column 0 and is skipped.
            QTextTableCell cell = table->cellAt(r, c);
            if (!cell.isValid() || cell.row() != r || cell.column() != c)
                continue;
            QTextTableCellFormat f = cell.format().toTableCellFormat();
            setBordersAndShading(f, borders, shading);
            // What the text engine draws itself.
            for (const QString &side : kSides) {
                // A side that is not in the set gets width 0 and no style, which wipes a border
                // the cell had before. A side that is in the set is at least one pixel wide.
                const BorderLine line = borders.value(side);
                const qreal width = borders.contains(side) ? std::max(1.0, toPx(line.width)) : 0;
                const QBrush brush(line.color.isValid() ? line.color : QColor(Qt::black));
                const auto style = borders.contains(side) ? frameStyle(line.style) : QTextFrameFormat::BorderStyle_None;
                if (side == QLatin1String("t"))
                    f.setTopBorder(width), f.setTopBorderBrush(brush), f.setTopBorderStyle(style);
                else if (side == QLatin1String("b"))
                    f.setBottomBorder(width), f.setBottomBorderBrush(brush), f.setBottomBorderStyle(style);
                else if (side == QLatin1String("l"))
                    f.setLeftBorder(width), f.setLeftBorderBrush(brush), f.setLeftBorderStyle(style);
                else
                    f.setRightBorder(width), f.setRightBorderBrush(brush), f.setRightBorderStyle(style);
            }
            cell.setFormat(f);
        }
    cursor.endEditBlock();
    return true;
}

void paintParagraphBorders(QPainter &painter, const QTextDocument *doc, const QRectF &clip)
{
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    // Lengths follow the device the text is laid out for (zoom, printer).
    const QPaintDevice *device = layout->paintDevice();
    // An inch has 1440 twips, so at 96 dots per inch 15 twips make one pixel. Without a device 96
    // is assumed.
    const qreal pxPerTwip = (device ? device->logicalDpiY() : 96) / 1440.0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QVariantMap property = b.blockFormat().property(Borders).toMap();
        if (property.isEmpty() || !b.isVisible())
            continue;
        const BorderSet set = bordersOf(property);
        if (set.isEmpty())
            continue;
        QRectF r = layout->blockBoundingRect(b);
        // Borders lie outside the paragraph's rectangle, so the clip is widened by 20 pixels;
        // otherwise a line could be missing when its paragraph is just beyond the edge.
        if (!r.intersects(clip.adjusted(-20, -20, 20, 20)))
            continue;
        // Across the lines' own width, between the paragraph's spacing before and after: the
        // lines sit relative to the block's top left corner.
        const QTextLayout *lines = b.layout();
        // Lines can start at different places, for instance after a first line indent, so the box
        // takes the leftmost start and the rightmost end of them all. A block without laid out
        // lines keeps its whole rectangle.
        if (lines && lines->lineCount() > 0) {
            const QPointF origin = r.topLeft();
            const QTextLine first = lines->lineAt(0), last = lines->lineAt(lines->lineCount() - 1);
            qreal left = first.x(), right = first.x() + first.width();
            for (int i = 1; i < lines->lineCount(); ++i) {
                left = std::min(left, lines->lineAt(i).x());
                right = std::max(right, lines->lineAt(i).x() + lines->lineAt(i).width());
            }
            r = QRectF(QPointF(origin.x() + left, origin.y() + first.y()), QPointF(origin.x() + right, origin.y() + last.y() + last.height()));
        }
        // The distance between text and line is the border's own space plus 3 pixels: 60 twips at
        // 96 dots per inch give 4 + 3 = 7. A side without a border is not moved.
        const auto pad = [&](const QString &side) { return set.contains(side) ? set.value(side).space * pxPerTwip + 3 : 0; };
        r.adjust(-pad(QStringLiteral("l")), -pad(QStringLiteral("t")), pad(QStringLiteral("r")), pad(QStringLiteral("b")));
        painter.save();
        if (set.contains(QStringLiteral("t")))
            drawSide(painter, set.value(QStringLiteral("t")), r.topLeft(), r.topRight(), {0, -1}, pxPerTwip);
        if (set.contains(QStringLiteral("b")))
            drawSide(painter, set.value(QStringLiteral("b")), r.bottomLeft(), r.bottomRight(), {0, 1}, pxPerTwip);
        if (set.contains(QStringLiteral("l")))
            drawSide(painter, set.value(QStringLiteral("l")), r.topLeft(), r.bottomLeft(), {-1, 0}, pxPerTwip);
        if (set.contains(QStringLiteral("r")))
            drawSide(painter, set.value(QStringLiteral("r")), r.topRight(), r.bottomRight(), {1, 0}, pxPerTwip);
        painter.restore();
    }
}

QTextListFormat::Style listStyle(Numbering kind)
{
    switch (kind) {
    case Numbering::Bullet: return QTextListFormat::ListDisc;
    case Numbering::Circle: return QTextListFormat::ListCircle;
    case Numbering::Square: return QTextListFormat::ListSquare;
    case Numbering::Decimal: return QTextListFormat::ListDecimal;
    case Numbering::LowerLetter: return QTextListFormat::ListLowerAlpha;
    case Numbering::UpperLetter: return QTextListFormat::ListUpperAlpha;
    case Numbering::LowerRoman: return QTextListFormat::ListLowerRoman;
    case Numbering::UpperRoman: return QTextListFormat::ListUpperRoman;
    case Numbering::None: break;
    }
    // Numbering::None has no list style; setNumbering() takes such paragraphs out of their list
    // before it uses a style.
    return QTextListFormat::ListStyleUndefined;
}

Numbering numberingOf(QTextListFormat::Style style)
{
    // Searches listStyle() backwards, so the two cannot disagree. A new kind has to be added to
    // this list too, or its style reads as None.
    for (Numbering n : {Numbering::Bullet, Numbering::Circle, Numbering::Square, Numbering::Decimal, Numbering::LowerLetter,
                        Numbering::UpperLetter, Numbering::LowerRoman, Numbering::UpperRoman})
        if (listStyle(n) == style)
            return n;
    return Numbering::None;
}

QString outlineLevelText(int level, bool legal)
{
    // The number of a level is written as a placeholder, the character whose code is the level,
    // not as a digit. Level 2 gives character 2 and a dot; in legal form it gives characters 0, 1
    // and 2, each followed by a dot, for a number such as 1.2.3.
    level = qBound(0, level, 8);
    if (!legal)
        return QString(QChar(level)) + QLatin1Char('.');
    QString text;
    for (int i = 0; i <= level; ++i)
        text += QString(QChar(i)) + QLatin1Char('.');
    return text;
}

QTextListFormat::Style defaultOutlineStyle(int level)
{
    static const QTextListFormat::Style kinds[] = {QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha, QTextListFormat::ListLowerRoman};
    // The three styles repeat down the nine levels: level 3 is decimal again and level 4 uses
    // letters.
    return kinds[qBound(0, level, 8) % 3];
}

// Puts the selected paragraphs into one list for the given level, or takes them out of their lists
// when the kind is None. Levels go from 0 to 8 and values outside are brought to the nearest end.
void setNumbering(QTextCursor cursor, Numbering kind, int level, int start)
{
    QTextDocument *doc = cursor.document();
    level = qBound(0, level, 8);
    const QList<QTextBlock> blocks = blocksOf(cursor);
    cursor.beginEditBlock();
    if (kind == Numbering::None) {
        for (const QTextBlock &b : blocks)
            if (QTextList *l = b.textList()) {
                l->remove(b);
                QTextCursor c(b);
                // The format is read after remove(), as one read earlier would still name the list
                // and put the paragraph back into it. Removal also hands the list's indent on to
                // the paragraph, hence the reset to 0.
                QTextBlockFormat f = b.blockFormat();
                f.setIndent(0);
                f.clearProperty(ListIndentTwips);
                f.clearProperty(ListFirstTwips);
                c.setBlockFormat(f);
            }
        cursor.endEditBlock();
        return;
    }
    // The outline the paragraphs join: their own list's, else the one just before them when its
    // level has the same kind; otherwise an outline of their own.
    const QTextListFormat::Style style = listStyle(kind);
    // Only the first paragraph decides for the whole selection. Bullets begun right after a
    // decimal list at the same level find another style there, so number returns to 0 and they get
    // an outline of their own.
    int number = 0;
    if (const QTextList *own = blocks.first().textList()) {
        number = own->format().property(ListNumber).toInt();
    } else if (const QTextBlock before = blocks.first().previous(); before.isValid() && before.textList()) {
        number = before.textList()->format().property(ListNumber).toInt();
        if (const QTextList *sameLevel = number > 0 ? listAt(doc, number, level) : nullptr; sameLevel && sameLevel->format().style() != style)
            number = 0;
    }
    if (number <= 0)
        number = newListNumber(doc);
    QTextList *target = listAt(doc, number, level);
    // Starts from the format the level already has, so that its other settings, such as a legal
    // level text, are kept.
    QTextListFormat f = target ? target->format() : QTextListFormat();
    f.setStyle(style);
    f.setIndent(level + 1);
    f.setProperty(ListNumber, number);
    f.setProperty(ListLevel, level);
    // A numbered level keeps its own text (a legal one shows the upper numbers too).
    if (kind == Numbering::Bullet || kind == Numbering::Circle || kind == Numbering::Square)
        f.clearProperty(ListLevelText);
    else if (!f.property(ListLevelText).toString().contains(QChar(level)))
        f.setProperty(ListLevelText, outlineLevelText(level, false));
    f.setProperty(ListNfc, Rtf::listNumberFormat(style));
    // Counting from 1 is the default and is expressed by the absence of the property.
    if (start != 1)
        f.setProperty(ListStart, start);
    else
        f.clearProperty(ListStart);
    // The format belongs to the whole list: paragraphs of this level outside the selection change
    // their style and start with it.
    if (target)
        target->setFormat(f);
    for (const QTextBlock &b : blocks) {
        QTextCursor c(b);
        QTextBlockFormat bf = b.blockFormat();
        // Twip indents left from an earlier list or level would not fit the new level.
        bf.clearProperty(ListIndentTwips);
        bf.clearProperty(ListFirstTwips);
        c.setBlockFormat(bf);
        // A paragraph leaves its old list before it joins the new one. If the outline had no list
        // for this level, the first paragraph creates it and the following ones are added to it.
        if (b.textList() && b.textList() != target)
            b.textList()->remove(b);
        if (!target)
            target = c.createList(f);
        else if (b.textList() != target)
            target->add(b);
    }
    cursor.endEditBlock();
}

// Renumbers every numbered list of the document, wherever the cursor is: decimal throughout in
// legal form, otherwise the style of each level. ListNumber and any ListStart stay as they were,
// so the outlines remain the same groups.
void setOutlineStyle(QTextDocument *doc, bool legal)
{
    // Paragraphs of one list share its object, so each list is gathered once before the changes
    // begin.
    QList<QTextList *> lists;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (QTextList *l = b.textList(); l && !lists.contains(l))
            lists << l;
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (QTextList *l : std::as_const(lists)) {
        QTextListFormat f = l->format();
        // A list without a stored level takes it from Qt's indent, which counts from 1: indent 3
        // is level 2. The level is then stored, so that listAt() can match it later.
        const int level = f.hasProperty(ListLevel) ? qBound(0, f.property(ListLevel).toInt(), 8) : qBound(0, f.indent() - 1, 8);
        // Bulleted lists keep their bullets.
        if (const int nfc = Rtf::listNumberFormat(f.style()); nfc == 23 || nfc == 255)
            continue;
        const QTextListFormat::Style style = legal ? QTextListFormat::ListDecimal : defaultOutlineStyle(level);
        f.setStyle(style);
        f.setProperty(ListLevel, level);
        f.setProperty(ListNfc, Rtf::listNumberFormat(style));
        f.setProperty(ListLevelText, outlineLevelText(level, legal));
        f.setNumberPrefix(QString());
        f.setNumberSuffix(QStringLiteral("."));
        f.setIndent(level + 1);
        l->setFormat(f);
        // Each level indented 360 twips more than the one above it.
        for (int i = 0; i < l->count(); ++i) {
            const QTextBlock b = l->item(i);
            QTextBlockFormat bf = b.blockFormat();
            // The negative first line makes the number hang to the left of the text. Level 0 has
            // 360 and -360, so its numbers stand at the margin; level 2 has 1080 and -360, so they
            // stand at 720.
            bf.setProperty(ListIndentTwips, 360 * (level + 1));
            bf.setProperty(ListFirstTwips, -360);
            QTextCursor(b).setBlockFormat(bf);
        }
    }
    cursor.endEditBlock();
}

} // namespace Rtf
