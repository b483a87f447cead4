/*
 * Turns a Document into the bytes of one RTF file. Text names its fonts, colours and lists by
 * number, and the tables that define those numbers stand ahead of it in the file, so the styles,
 * headers, footers and body are first written to side buffers while the Writer collects what they
 * use. Only then does it put out the tables, the page setup and those buffers. A frame is walked
 * block by block, each block giving its paragraph words and then its runs, while tables take their
 * own path, row by row. Fonts, colours and list numbers are shared by all the texts of the file,
 * but open bookmarks are settled at the end of each text.
 */
#include "richtext/RtfDocument.h"
#include "richtext/RtfUnits.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

namespace Rtf {

namespace {

// The byte a character has in Windows-1252, or 0 when it has none.
uchar ansiByte(ushort u)
{
    // In this range the Unicode value and the byte are the same number, so no lookup is needed.
    if (u >= 0xA0 && u <= 0xFF)
        return uchar(u);
    // The index is the byte less 0x80, with 0 where the byte has no character. The right single
    // quote 0x2019 sits at index 18 and so gives 0x92.
    static const ushort high[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    // The test for 0 keeps a NUL from matching one of the empty entries.
    for (int i = 0; i < 32; ++i)
        if (high[i] == u && u != 0)
            return uchar(0x80 + i);
    return 0;
}

// Appends one byte as a quote escape with two lowercase digits: 0xE9 becomes \'e9.
void hexByte(QByteArray &out, uchar b)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\'";
    out += digits[b >> 4];
    out += digits[b & 15];
}

// Text as 7-bit RTF: specials escaped, other characters as \uN with their ANSI byte for old readers.
void escape(QByteArray &out, QStringView s)
{
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            // The space ends the control word and is swallowed by the reader; without it,
            // following letters would be read as part of the word.
            out += "\\tab ";
        } else if (u == 0x2028 || u == '\n') {
            out += "\\line ";
        } else if (u == 0xA0) {
            out += "\\~";
        } else if (u == 0xAD) {
            out += "\\-";
        } else if (u == 0x2011) {
            out += "\\_";
        } else if (u < 0x20) {
            // Other control characters are dropped. Level placeholders in list texts also lie in
            // this range, which is why listTables writes them itself instead of passing them here.
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u";
            out += QByteArray::number(u > 32767 ? int(u) - 65536 : int(u));
            const uchar b = ansiByte(u);
            if (b)
                hexByte(out, b);
            else
                out += '?';
        }
    }
}

// The word is given without its backslash, and the value is rounded to a whole number: "fs" with
// 21.0 gives \fs21.
QByteArray number(const char *word, qreal value)
{
    return QByteArray("\\") + word + QByteArray::number(qRound(value));
}

// Holds the state of a single run. The numbers handed out by fontIndex, colorIndex and slotOf are
// already in the written text, so entries may be added but not removed or reordered before the
// tables are put out.
class Writer
{
public:
    // Registering the default font first gives it index 0, which the \deff0 in the file header
    // relies on.
    explicit Writer(const Document &doc) : m_doc(doc) { fontIndex(doc.defaultFont); }
    QByteArray run();

private:
    // Held by reference, so the document has to outlive the Writer.
    const Document &m_doc;
    QStringList m_fonts;
    // A colour's number is its position here plus one; 0 is left to the empty first entry of the
    // colour table.
    QList<QColor> m_colors;
    struct ListSlot
    {
        int ls = 0, ilvl = 0;
    };
    // Keyed by the list object, so every block of one list gets the same numbers.
    QHash<const QTextList *, ListSlot> m_listSlots;
    // Sorted by key, so both list tables come out in ascending order of number.
    QMap<int, QMap<int, QTextListFormat>> m_listDefs;   // ls → level → format
    // Names whose start is written but whose end is not. The set outlives a block, which lets a
    // bookmark run over several paragraphs.
    QSet<QString> m_openBookmarks;
    // Kept above every list number given out so far.
    int m_nextList = 1;

    int fontIndex(const QString &name);
    int colorIndex(const QColor &c);
    QByteArray charProps(const QTextCharFormat &f);
    QByteArray blockProps(const QTextBlockFormat &f, const QTextList *list);
    QByteArray bordersOf(const QVariantMap &borders, const char *prefix);
    ListSlot slotOf(const QTextList *list);
    void writeBlock(QByteArray &out, const QTextBlock &block, bool inTable, const QTextDocument *doc);
    void writeRuns(QByteArray &out, const QTextBlock &block, const QTextDocument *doc);
    void writePicture(QByteArray &out, const QTextImageFormat &f, const QTextDocument *doc);
    void writeTable(QByteArray &out, const QTextTable *table, const QTextDocument *doc);
    void writeFrame(QByteArray &out, const QTextFrame *frame, const QTextDocument *doc, bool top);
    QByteArray writeDocument(const QTextDocument *doc);
    QByteArray listTables();
    int textWidth() const;
};

// Looks the name up and appends it when new; its position is the number used after \f. An empty
// name stands for the document's default font.
int Writer::fontIndex(const QString &name)
{
    const QString n = name.isEmpty() ? m_doc.defaultFont : name;
    int i = int(m_fonts.indexOf(n));
    if (i < 0) {
        m_fonts.append(n);
        i = int(m_fonts.size() - 1);
    }
    return i;
}

// Compares red, green and blue only, as rgb() leaves alpha out, so two colours that differ just in
// transparency share an entry.
int Writer::colorIndex(const QColor &c)
{
    const QColor rgb = c.toRgb();
    for (int i = 0; i < m_colors.size(); ++i)
        if (m_colors.at(i).rgb() == rgb.rgb())
            return i + 1;
    m_colors.append(rgb);
    return int(m_colors.size());
}

// The space between the margins in twips, used for table columns without a fixed width. A
// landscape page whose sizes are still given upright is turned first: 11906 by 16838 with margins
// of 1440 gives 16838 - 2880 = 13958. The result is never below one inch.
int Writer::textWidth() const
{
    const PageSetup &p = m_doc.page;
    const int w = (p.landscape && p.paperWidth < p.paperHeight ? p.paperHeight : p.paperWidth) - p.marginLeft - p.marginRight;
    return qMax(1440, w);
}

// Writes attributes that are on and leaves out those that are off, so text relies on the \plain
// its callers put in front. Font and size are written every time. May add to the font and colour
// tables.
QByteArray Writer::charProps(const QTextCharFormat &f)
{
    QByteArray o;
    // Only the first family is used, as an RTF run names one font.
    const QString family = f.fontFamilies().toStringList().value(0);
    o += "\\f" + QByteArray::number(fontIndex(family));
    const qreal size = f.fontPointSize() > 0 ? f.fontPointSize() : m_doc.defaultSize;
    // \fs counts half points, so 10.5 points is written as 21.
    o += number("fs", size * 2);
    if (f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::DemiBold)
        o += "\\b";
    if (f.fontItalic())
        o += "\\i";
    // A stored underline word goes out as it is and takes precedence over the text engine's
    // underline style, which distinguishes fewer kinds.
    if (f.hasProperty(UnderlineWord)) {
        o += "\\" + f.property(UnderlineWord).toByteArray();
    } else {
        switch (f.underlineStyle()) {
        case QTextCharFormat::SingleUnderline: o += "\\ul"; break;
        case QTextCharFormat::DashUnderline: o += "\\uldash"; break;
        case QTextCharFormat::DotLine: o += "\\uld"; break;
        case QTextCharFormat::DashDotLine: o += "\\uldashd"; break;
        case QTextCharFormat::DashDotDotLine: o += "\\uldashdd"; break;
        case QTextCharFormat::WaveUnderline: o += "\\ulwave"; break;
        default: break;       // spelling marks are not part of the text
        }
    }
    if (f.fontStrikeOut())
        o += f.property(DoubleStrike).toBool() ? "\\striked1" : "\\strike";
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        o += "\\cf" + QByteArray::number(colorIndex(f.foreground().color()));
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        o += "\\highlight" + QByteArray::number(colorIndex(f.background().color()));
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        o += "\\super";
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        o += "\\sub";
    if (f.hasProperty(VerticalOffset)) {
        const int v = f.property(VerticalOffset).toInt();
        o += v > 0 ? "\\up" + QByteArray::number(v) : "\\dn" + QByteArray::number(-v);
    }
    if (f.hasProperty(QTextFormat::FontCapitalization)) {
        if (f.fontCapitalization() == QFont::AllUppercase)
            o += "\\caps";
        else if (f.fontCapitalization() == QFont::SmallCaps)
            o += "\\scaps";
    }
    if (f.property(Hidden).toBool())
        o += "\\v";
    if (f.hasProperty(CharStyle))
        o += "\\cs" + QByteArray::number(f.property(CharStyle).toInt());
    return o;
}

// Serves paragraphs and table cells alike: the prefix "brdr" with side "t" starts \brdrt, "clbrdr"
// starts \clbrdrt. Each side is a map of its own, and a side with no entry writes nothing.
QByteArray Writer::bordersOf(const QVariantMap &borders, const char *prefix)
{
    QByteArray o;
    // The order is fixed here and does not depend on the map, so equal borders give equal bytes.
    for (const char *side : {"t", "b", "l", "r"}) {
        const QVariantMap b = borders.value(QLatin1String(side)).toMap();
        if (b.isEmpty())
            continue;
        QByteArray style = b.value(QStringLiteral("style")).toByteArray();
        // A side that names no style is drawn as a plain single line.
        if (style.isEmpty())
            style = "brdrs";
        o += QByteArray("\\") + prefix + side + "\\" + style;
        if (b.contains(QStringLiteral("width")))
            o += "\\brdrw" + QByteArray::number(b.value(QStringLiteral("width")).toInt());
        const QColor c = b.value(QStringLiteral("color")).value<QColor>();
        if (c.isValid())
            o += "\\brdrcf" + QByteArray::number(colorIndex(c));
        if (b.value(QStringLiteral("space")).toInt())
            o += "\\brsp" + QByteArray::number(b.value(QStringLiteral("space")).toInt());
    }
    return o;
}

// Gives a list its number and level, choosing them at the first call and returning the same pair
// afterwards. That first call also records the format that listTables later writes out.
Writer::ListSlot Writer::slotOf(const QTextList *list)
{
    auto it = m_listSlots.constFind(list);
    if (it != m_listSlots.cend())
        return *it;
    const QTextListFormat f = list->format();
    ListSlot slot;
    // Levels run from 0 to 8, the nine that RTF has. Without a stored level the indent serves,
    // where indent 1 is level 0.
    slot.ilvl = f.hasProperty(ListLevel) ? qBound(0, f.property(ListLevel).toInt(), 8) : qBound(0, f.indent() - 1, 8);
    slot.ls = f.property(ListNumber).toInt();
    // A stored number is kept unless another list already holds the same level under it. Lists
    // stored as 3 with levels 0 and 1 share number 3; a second list with number 3 and level 0 gets
    // a new number, or its format would overwrite the first.
    if (slot.ls <= 0 || m_listDefs.value(slot.ls).contains(slot.ilvl)) {
        slot.ls = m_nextList;
        while (m_listDefs.contains(slot.ls))
            ++slot.ls;
    }
    m_nextList = qMax(m_nextList, slot.ls + 1);
    m_listDefs[slot.ls].insert(slot.ilvl, f);
    m_listSlots.insert(list, slot);
    return slot;
}

// Builds the paragraph words that follow \pard in a block, or the number in a style. The list is
// null for plain paragraphs and for styles. For a list paragraph this is also where the list is
// registered, through slotOf.
QByteArray Writer::blockProps(const QTextBlockFormat &f, const QTextList *list)
{
    QByteArray o;
    if (f.hasProperty(ParagraphStyle))
        o += "\\s" + QByteArray::number(f.property(ParagraphStyle).toInt());
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    o += a & Qt::AlignHCenter ? "\\qc" : a & Qt::AlignRight ? "\\qr" : a & Qt::AlignJustify ? "\\qj" : "\\ql";
    int li = toTwips(f.leftMargin()), fi = toTwips(f.textIndent());
    // In a list the block's own margins give way to the stored indents or to the default of the
    // level: level 0 has a left indent of 720 and a first line of -360, level 1 has 1080 and -360.
    // listTables writes the same defaults into the level definitions, so the two must be changed
    // together.
    if (list) {
        const int level = slotOf(list).ilvl;
        li = f.hasProperty(ListIndentTwips) ? f.property(ListIndentTwips).toInt() : 360 * (level + 2);
        fi = f.hasProperty(ListFirstTwips) ? f.property(ListFirstTwips).toInt() : -360;
    }
    if (li)
        o += "\\li" + QByteArray::number(li);
    if (fi)
        o += "\\fi" + QByteArray::number(fi);
    if (f.rightMargin())
        o += number("ri", toTwips(f.rightMargin()));
    if (f.topMargin())
        o += number("sb", toTwips(f.topMargin()));
    if (f.bottomMargin())
        o += number("sa", toTwips(f.bottomMargin()));
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // Proportional spacing counts 240 to a single line, so 150 percent becomes \sl360. Plain
        // 100 percent needs no word.
        if (qRound(f.lineHeight()) != 100)
            o += number("sl", f.lineHeight() * 240 / 100) + "\\slmult1";
        break;
    // The sign tells the two kinds apart: a negative value is an exact height, a positive one a
    // minimum. A fixed 20 pixels becomes \sl-300.
    case QTextBlockFormat::FixedHeight: o += "\\sl-" + QByteArray::number(toTwips(f.lineHeight())) + "\\slmult0"; break;
    case QTextBlockFormat::MinimumHeight: o += number("sl", toTwips(f.lineHeight())) + "\\slmult0"; break;
    default: break;
    }
    if (f.property(KeepWithNext).toBool())
        o += "\\keepn";
    if (f.property(KeepTogether).toBool())
        o += "\\keep";
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        o += "\\pagebb";
    // Heading levels count from 1 and outline levels from 0, so heading 1 is \outlinelevel0.
    if (f.headingLevel() > 0 && f.headingLevel() <= 9)
        o += "\\outlinelevel" + QByteArray::number(f.headingLevel() - 1);
    const QList<QTextOption::Tab> tabs = f.tabPositions();
    const QVariantList leaders = f.property(TabLeaders).toList();
    // Leaders are matched to tabs by index; a tab beyond the end of the leader list simply has
    // none.
    for (int i = 0; i < tabs.size(); ++i) {
        const QByteArray leader = leaders.value(i).toByteArray();
        const QByteArray pos = QByteArray::number(toTwips(tabs.at(i).position));
        // A bar tab has its own position word and takes neither alignment nor leader.
        if (leader == "bar") {
            o += "\\tb" + pos;
            continue;
        }
        if (tabs.at(i).type == QTextOption::RightTab)
            o += "\\tqr";
        else if (tabs.at(i).type == QTextOption::CenterTab)
            o += "\\tqc";
        else if (tabs.at(i).type == QTextOption::DelimiterTab)
            o += "\\tqdec";
        if (!leader.isEmpty())
            o += "\\" + leader;
        // The position closes the tab stop, so the alignment and leader words have to stand before
        // it.
        o += "\\tx" + pos;
    }
    o += bordersOf(f.property(Borders).toMap(), "brdr");
    if (f.hasProperty(Shading))
        o += "\\shading" + QByteArray::number(f.property(Shading).toInt());
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush && !f.hasProperty(Shading))
        o += "\\cbpat" + QByteArray::number(colorIndex(f.background().color()));
    if (list) {
        // The list was registered above, so this returns the very numbers whose level set the
        // indents.
        const ListSlot slot = slotOf(list);
        o += "\\ls" + QByteArray::number(slot.ls) + "\\ilvl" + QByteArray::number(slot.ilvl);
    }
    return o;
}

void Writer::writePicture(QByteArray &out, const QTextImageFormat &f, const QTextDocument *doc)
{
    // A linked picture is its field alone: the file holds the picture.
    if (!linkedPicturePath(f.property(FieldInstruction).toString()).isEmpty()
        && f.property(FieldInstruction).toString().contains(QLatin1String("\\d")))
        return;
    QByteArray bytes = f.property(PictureBytes).toByteArray();
    QByteArray kind = f.property(PictureKind).toByteArray();
    QSize size = f.property(PictureSize).toSize();
    // Stored data is written back byte for byte. Only when the data or its kind is missing is the
    // picture fetched from the document's resources and encoded.
    if (bytes.isEmpty() || kind.isEmpty()) {
        // A picture put in by the editor: stored as PNG.
        const QVariant res = doc->resource(QTextDocument::ImageResource, QUrl(f.name()));
        QImage image;
        if (res.canConvert<QImage>())
            image = res.value<QImage>();
        else if (res.typeId() == QMetaType::QByteArray)
            image.loadFromData(res.toByteArray());
        // With no picture to be had nothing is written, not even an empty group.
        if (image.isNull())
            return;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        kind = "pngblip";
        size = image.size();
    }
    out += "{\\pict\\" + kind + "\\picw" + QByteArray::number(size.width()) + "\\pich" + QByteArray::number(size.height());
    // The size shown now is the one set on the format, else the picture's own.
    const qreal w = f.width() > 0 ? f.width() : size.width();
    const qreal h = f.height() > 0 ? f.height() : size.height();
    // Works out the size that the stored goal and scale lead to, to compare it with the size shown
    // now. A goal of 2880 by 1440 twips at 50 percent gives 96 by 48 pixels; if the format still
    // says 96 by 48, the words are kept. The half pixel of tolerance absorbs rounding.
    const QSize goal = f.property(PictureGoal).toSize(), scale = f.property(PictureScale).toSize();
    const QSizeF stored = pictureSize(kind, size, goal, scale.isValid() && !scale.isEmpty() ? scale : QSize(100, 100), QSizeF(w, h));
    if (f.hasProperty(PictureGoal) && qAbs(stored.width() - w) < 0.5 && qAbs(stored.height() - h) < 0.5) {
        // Not resized here: the picture keeps the words it came with.
        if (goal.width() > 0)
            out += "\\picwgoal" + QByteArray::number(goal.width()) + "\\pichgoal" + QByteArray::number(goal.height());
        if (scale.width() != 100 || scale.height() != 100)
            out += "\\picscalex" + QByteArray::number(scale.width()) + "\\picscaley" + QByteArray::number(scale.height());
    } else {
        // A new size is written as the goal alone, without a scale, since it is already the final
        // size: 200 pixels becomes 3000 twips.
        out += "\\picwgoal" + QByteArray::number(toTwips(w)) + "\\pichgoal" + QByteArray::number(toTwips(h));
    }
    out += "\r\n";
    const QByteArray hex = bytes.toHex();
    // Each line holds 128 digits, that is 64 bytes. Readers ignore line breaks between the digits.
    for (qsizetype i = 0; i < hex.size(); i += 128) {
        out += hex.mid(i, 128);
        out += "\r\n";
    }
    out += "}";
}

// For each fragment, ends and starts bookmarks, switches the field if needed, then writes the text
// or picture. Bookmarks may stay open on return, but fields do not.
void Writer::writeRuns(QByteArray &out, const QTextBlock &block, const QTextDocument *doc)
{
    QString field;              // key of the field being written
    // The two braces close the field's result group and the field itself. With no field open this
    // does nothing.
    const auto closeField = [&] {
        if (!field.isEmpty())
            out += "}}";
        field.clear();
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const QTextCharFormat f = frag.charFormat();
        // Bookmarks open and close around the characters that carry their names.
        QStringList names = f.isAnchor() ? f.anchorNames() : QStringList();
        // Loops over a copy, because names are removed from the set on the way.
        for (const QString &open : QStringList(m_openBookmarks.cbegin(), m_openBookmarks.cend()))
            if (!names.contains(open)) {
                // Bookmark marks are kept outside fields. Closing clears the key, so if the same
                // field goes on after the mark it is opened again below: a link with a bookmark
                // starting in its middle becomes two fields with one target.
                closeField();
                out += "{\\*\\bkmkend ";
                escape(out, open);
                out += "}";
                m_openBookmarks.remove(open);
            }
        // These bookmarks cover no characters, so they start and end at the same spot and never
        // enter the open set.
        for (const QString &name : f.property(PointBookmarks).toStringList()) {
            closeField();
            out += "{\\*\\bkmkstart ";
            escape(out, name);
            out += "}{\\*\\bkmkend ";
            escape(out, name);
            out += "}";
        }
        for (const QString &name : names)
            if (!m_openBookmarks.contains(name)) {
                closeField();
                out += "{\\*\\bkmkstart ";
                escape(out, name);
                out += "}";
                m_openBookmarks.insert(name);
            }
        // The key decides which neighbouring fragments belong to one field. Links join when their
        // targets are equal; for other fields the number keeps two adjacent ones with the same
        // instruction apart. An empty key means no field.
        QString key, instruction;
        if (f.isAnchor() && !f.anchorHref().isEmpty()) {
            const QString href = f.anchorHref();
            key = QStringLiteral("href:") + href;
            // A target inside the document loses its # and gets the \l switch: #intro becomes
            // HYPERLINK \l "intro".
            instruction = href.startsWith(QLatin1Char('#')) ? QStringLiteral("HYPERLINK \\l \"%1\"").arg(href.mid(1))
                                                             : QStringLiteral("HYPERLINK \"%1\"").arg(href);
        } else if (f.hasProperty(FieldInstruction)) {
            instruction = f.property(FieldInstruction).toString();
            key = QString::number(f.property(FieldNumber).toInt()) + QLatin1Char(':') + instruction;
        }
        // Fragments with an unchanged key, such as a link that is partly bold, stay within the
        // field already open.
        if (key != field) {
            closeField();
            if (!key.isEmpty()) {
                out += "{\\field{\\*\\fldinst ";
                escape(out, instruction);
                out += "}{\\fldrslt ";
                field = key;
            }
        }
        if (f.isImageFormat()) {
            // Equal images side by side can share a fragment, with one placeholder character for
            // each, so the picture is written once per character. The placeholders themselves must
            // not reach the text.
            for (qsizetype i = 0; i < frag.text().size(); ++i)
                writePicture(out, f.toImageFormat(), doc);
            continue;
        }
        // The group keeps these attributes from leaking into the next run. The space ends the last
        // control word; without it, text starting with a digit would change that word's number.
        out += "{\\plain" + charProps(f) + " ";
        escape(out, frag.text());
        out += "}";
    }
    // The field must be closed before the caller ends the paragraph, so a link over two paragraphs
    // becomes a field in each.
    closeField();
}

// Writes a paragraph without its end mark; the caller adds \par or \cell, depending on where the
// paragraph stands.
void Writer::writeBlock(QByteArray &out, const QTextBlock &block, bool inTable, const QTextDocument *doc)
{
    // \pard clears the table flag along with the other paragraph properties, so \intbl has to be
    // repeated for each paragraph in a cell.
    out += "\\pard\\plain";
    if (inTable)
        out += "\\intbl";
    out += blockProps(block.blockFormat(), block.textList());
    // The paragraph mark takes the font of the paragraph's text so empty lines keep their height.
    out += charProps(block.charFormat()) + " ";
    writeRuns(out, block, doc);
}

// Every row is written in full: its definition with one \cellx per cell, then the contents in the
// same order, then \row.
void Writer::writeTable(QByteArray &out, const QTextTable *table, const QTextDocument *doc)
{
    const QTextTableFormat tf = table->format();
    const int rows = table->rows(), cols = table->columns();
    const QList<QTextLength> constraints = tf.columnWidthConstraints();
    QList<int> widths;
    // Column widths in twips. With 9360 twips between the margins, a column of 25 percent gets
    // 2340. A column with no constraint, or a variable one, gets an equal share of the text width.
    for (int c = 0; c < cols; ++c) {
        const QTextLength l = constraints.value(c);
        if (l.type() == QTextLength::FixedLength)
            widths.append(qMax(1, toTwips(l.rawValue())));
        else if (l.type() == QTextLength::PercentageLength)
            widths.append(qMax(1, int(textWidth() * l.rawValue() / 100)));
        else
            widths.append(textWidth() / qMax(1, cols));
    }
    const int left = tf.property(RowLeft).toInt();
    const int gap = tf.hasProperty(RowGap) ? tf.property(RowGap).toInt() : toTwips(tf.cellPadding());
    const QVariantList heights = tf.property(RowHeight).toList();
    const qreal tableBorder = tf.border();
    for (int r = 0; r < rows; ++r) {
        out += "\\trowd\\trgaph" + QByteArray::number(gap) + "\\trleft" + QByteArray::number(left);
        if (r < tf.headerRowCount())
            out += "\\trhdr";
        if (heights.value(r).toInt())
            out += "\\trrh" + QByteArray::number(heights.value(r).toInt());
        const Qt::Alignment a = tf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            out += "\\trqc";
        else if (a & Qt::AlignRight)
            out += "\\trqr";
        QList<QTextTableCell> cells;
        int x = left;
        // Steps from cell to cell, not column to column, so a cell that spans columns is defined
        // once. \cellx is the right edge measured along the row, hence the running sum: widths of
        // 2000, 3000 and 4000 from 0, the first two merged, give 5000 and 9000.
        for (int c = 0; c < cols;) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (!cell.isValid())
                break;
            const int span = qMax(1, cell.column() + cell.columnSpan() - c);
            for (int k = c; k < c + span && k < cols; ++k)
                x += widths.at(k);
            const QTextTableCellFormat cf = cell.format().toTableCellFormat();
            // The table returns the same cell for every row it covers, and row() is its first. A
            // cell two rows high is marked \clvmgf in the upper row and \clvmrg in the lower.
            if (cell.row() != r)
                out += "\\clvmrg";
            else if (cell.rowSpan() > 1)
                out += "\\clvmgf";
            const auto va = cf.verticalAlignment();
            out += va == QTextCharFormat::AlignMiddle ? "\\clvertalc" : va == QTextCharFormat::AlignBottom ? "\\clvertalb" : "\\clvertalt";
            // Both ways put the sides in one order, so a document read back writes the same.
            if (cf.hasProperty(Borders)) {
                out += bordersOf(cf.property(Borders).toMap(), "clbrdr");
            } else {
                const struct
                {
                    const char *side;
                    int width, brush;
                } sides[] = {{"t", QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderBrush},
                             {"b", QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderBrush},
                             {"l", QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderBrush},
                             {"r", QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderBrush}};
                for (const auto &s : sides) {
                    // A cell without a width of its own for this side takes the table's border; a
                    // width of zero or less leaves the side out.
                    const qreal w = cf.hasProperty(s.width) ? cf.doubleProperty(s.width) : tableBorder;
                    if (w <= 0)
                        continue;
                    out += QByteArray("\\clbrdr") + s.side + "\\brdrs\\brdrw" + QByteArray::number(qMax(1, toTwips(w)));
                    const QBrush brush = cf.brushProperty(s.brush);
                    if (brush.style() != Qt::NoBrush)
                        out += "\\brdrcf" + QByteArray::number(colorIndex(brush.color()));
                }
            }
            if (cf.hasProperty(QTextFormat::BackgroundBrush) && cf.background().style() != Qt::NoBrush)
                out += "\\clcbpat" + QByteArray::number(colorIndex(cf.background().color()));
            if (cf.hasProperty(Shading))
                out += "\\clshdng" + QByteArray::number(cf.property(Shading).toInt());
            out += "\\cellx" + QByteArray::number(x) + "\r\n";
            // Contents may not begin until the whole row is defined, so the cells are kept for the
            // second loop.
            cells.append(cell);
            c += span;
        }
        for (const QTextTableCell &cell : cells) {
            // The text of a merged cell was written in its first row. Here an empty paragraph
            // holds its place, as each \cellx needs its \cell.
            if (cell.row() != r) {
                out += "\\pard\\plain\\intbl \\cell\r\n";
                continue;
            }
            QTextBlock b = cell.firstCursorPosition().block();
            const QTextBlock last = cell.lastCursorPosition().block();
            while (b.isValid()) {
                writeBlock(out, b, true, doc);
                if (b == last)
                    break;
                // \par only separates the paragraphs; the last one is ended by \cell, so no empty
                // paragraph is added to the cell.
                out += "\\par\r\n";
                b = b.next();
            }
            out += "\\cell\r\n";
        }
        out += "\\row\r\n";
    }
}

void Writer::writeFrame(QByteArray &out, const QTextFrame *frame, const QTextDocument *doc, bool top)
{
    // Lines of a table of contents are the result of one field around their paragraphs.
    QString toc;
    // Moves from the open contents field to the given one. Paragraphs with the same instruction in
    // a row share a field, another instruction closes it and opens the next, and an empty one only
    // closes.
    const auto tocTo = [&](const QString &instruction) {
        if (instruction == toc)
            return;
        if (!toc.isEmpty())
            out += "}}\r\n";
        if (!instruction.isEmpty()) {
            out += "{\\field{\\*\\fldinst ";
            escape(out, instruction);
            out += "}{\\fldrslt ";
        }
        toc = instruction;
    };
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame *child = it.currentFrame()) {
            // A contents field must not enclose a child frame or table, so it is closed first.
            tocTo({});
            if (const auto *table = qobject_cast<const QTextTable *>(child))
                writeTable(out, table, doc);
            else
                writeFrame(out, child, doc, false);
            continue;
        }
        const QTextBlock b = it.currentBlock();
        tocTo(b.blockFormat().stringProperty(TocField));
        writeBlock(out, b, false, doc);
        // The last paragraph of the text has no mark of its own unless it is empty.
        auto next = it;
        // Steps a copy ahead to learn whether anything follows this block.
        ++next;
        const bool last = top && next.atEnd();
        // The length counts the block's separator, so 1 means an empty paragraph. Inside a child
        // frame every paragraph gets its mark, since more text follows.
        if (!last || b.length() <= 1)
            out += "\\par";
        out += "\r\n";
    }
    tocTo({});
}

QByteArray Writer::writeDocument(const QTextDocument *doc)
{
    QByteArray out;
    writeFrame(out, doc->rootFrame(), doc, true);
    // Bookmarks that reach the end of the text found no later fragment to end them. The set is
    // then emptied, so that one left open in a header does not carry over into the body.
    for (const QString &open : std::as_const(m_openBookmarks)) {
        out += "{\\*\\bkmkend ";
        escape(out, open);
        out += "}";
    }
    m_openBookmarks.clear();
    return out;
}

// Must run after all texts are written, since slotOf fills the definitions as blocks are met.
// Without lists it gives nothing.
QByteArray Writer::listTables()
{
    if (m_listDefs.isEmpty())
        return {};
    QByteArray o = "{\\*\\listtable\r\n";
    for (auto it = m_listDefs.cbegin(); it != m_listDefs.cend(); ++it) {
        const int ls = it.key();
        o += "{\\list\\listtemplateid" + QByteArray::number(ls) + "\\listhybrid";
        // All nine levels are written for each list; those the document does not use become plain
        // decimal ones.
        for (int level = 0; level < 9; ++level) {
            QTextListFormat f = it.value().value(level);
            if (!it.value().contains(level))
                f.setStyle(QTextListFormat::ListDecimal);
            const int nfc = listNumberFormat(f.style());
            QString text;
            // The stored text is used only while the number format it came with still fits the
            // style. After a change from numbers to bullets, say, the text is built anew.
            if (f.hasProperty(ListLevelText) && f.property(ListNfc).toInt() == nfc)
                text = f.property(ListLevelText).toString();
            else if (nfc == 23)
                text = f.style() == QTextListFormat::ListCircle ? QStringLiteral("o")
                       : f.style() == QTextListFormat::ListSquare ? QString(QChar(0x25AA))
                                                                   : QString(QChar(0x2022));
            else if (nfc != 255)
                text = f.numberPrefix() + QChar(level) + (f.hasProperty(QTextFormat::ListNumberSuffix) ? f.numberSuffix() : QStringLiteral("."));
            o += "{\\listlevel\\levelnfc" + QByteArray::number(nfc) + "\\levelnfcn" + QByteArray::number(nfc)
                 + "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat" + QByteArray::number(f.hasProperty(ListStart) ? qMax(0, f.intProperty(ListStart)) : 1)
                 + "{\\leveltext";
            // The text begins with its length as a byte. For that level 0 example the group holds
            // \'02\'00. and \levelnumbers holds \'01.
            hexByte(o, uchar(qMin<qsizetype>(text.size(), 255)));
            QByteArray numbers;
            for (int i = 0; i < text.size(); ++i) {
                // Codes 0 to 8 are placeholders for numbers. Their positions, counted from 1 after
                // the length byte, are gathered for \levelnumbers.
                if (text.at(i).unicode() < 9) {
                    hexByte(o, uchar(text.at(i).unicode()));
                    hexByte(numbers, uchar(i + 1));
                } else {
                    escape(o, QStringView(text).mid(i, 1));
                }
            }
            o += ";}{\\levelnumbers" + numbers + ";}\\fi-360\\li" + QByteArray::number(360 * (level + 2)) + "}\r\n";
        }
        o += "{\\listname ;}\\listid" + QByteArray::number(ls) + "}\r\n";
    }
    o += "}\r\n{\\*\\listoverridetable";
    // A paragraph's \ls names an override, and the override names a list. One number serves for
    // both, so each list has exactly one override.
    for (auto it = m_listDefs.cbegin(); it != m_listDefs.cend(); ++it)
        o += "{\\listoverride\\listid" + QByteArray::number(it.key()) + "\\listoverridecount0\\ls" + QByteArray::number(it.key()) + "}";
    o += "}\r\n";
    return o;
}

bool isEmptyDocument(const QTextDocument *doc)
{
    // A lone block of length 1 holds nothing but its separator.
    return doc->blockCount() <= 1 && doc->firstBlock().length() <= 1 && doc->rootFrame()->childFrames().isEmpty();
}

QByteArray Writer::run()
{
    // Styles first: they name fonts and colours like the text does.
    QByteArray styles;
    for (const Style &s : m_doc.styles) {
        styles += "{";
        // Character styles carry the \* mark, so readers that do not know them skip the group.
        styles += s.character ? "\\*\\cs" + QByteArray::number(s.number) : "\\s" + QByteArray::number(s.number);
        if (!s.character)
            styles += blockProps(s.blockFormat, nullptr);
        styles += charProps(s.charFormat);
        // A negative number means there is no such style.
        if (s.basedOn >= 0)
            styles += "\\sbasedon" + QByteArray::number(s.basedOn);
        if (s.next >= 0)
            styles += "\\snext" + QByteArray::number(s.next);
        styles += " ";
        escape(styles, s.name);
        styles += ";}\r\n";
    }
    QByteArray parts;
    // Writes one header or footer group. An empty text is left out unless it is asked for
    // regardless.
    const auto part = [&](const char *word, const QTextDocument *doc, bool always) {
        if (!always && isEmptyDocument(doc))
            return;
        parts += QByteArray("{\\") + word + " ";
        parts += writeDocument(doc);
        parts += "}\r\n";
    };
    part("header", m_doc.header(), false);
    part("footer", m_doc.footer(), false);
    if (m_doc.page.titlePage) {
        // Written even when empty, so that a blank first page header is stated in the file and not
        // just absent.
        part("headerf", m_doc.firstHeader(), true);
        part("footerf", m_doc.firstFooter(), true);
    }
    // From here on the font, colour and list collections are complete and the tables can be
    // written.
    const QByteArray body = writeDocument(m_doc.body());

    QByteArray o = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i) {
        // A font the document does not describe comes back as a default entry, and its empty
        // family is written as \fnil.
        const Font f = m_doc.fonts.value(m_fonts.at(i));
        o += "{\\f" + QByteArray::number(i) + "\\" + (f.family.isEmpty() ? QByteArray("fnil") : f.family) + "\\fcharset"
             + QByteArray::number(f.charset);
        if (f.pitch)
            o += "\\fprq" + QByteArray::number(f.pitch);
        o += " ";
        escape(o, m_fonts.at(i));
        o += ";}";
    }
    // The semicolon right after the word is the empty entry 0, the reader's automatic colour; this
    // is why colorIndex counts from 1.
    o += "}\r\n{\\colortbl;";
    for (const QColor &c : std::as_const(m_colors))
        o += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
             + QByteArray::number(c.blue()) + ";";
    o += "}\r\n";
    if (!styles.isEmpty())
        o += "{\\stylesheet\r\n" + styles + "}\r\n";
    o += listTables();
    const PageSetup &p = m_doc.page;
    o += "\\paperw" + QByteArray::number(p.paperWidth) + "\\paperh" + QByteArray::number(p.paperHeight) + "\\margl"
         + QByteArray::number(p.marginLeft) + "\\margr" + QByteArray::number(p.marginRight) + "\\margt"
         + QByteArray::number(p.marginTop) + "\\margb" + QByteArray::number(p.marginBottom);
    if (p.gutter)
        o += "\\gutter" + QByteArray::number(p.gutter);
    if (p.mirrorMargins)
        o += "\\margmirror";
    if (p.landscape)
        o += "\\landscape";
    if (m_doc.headerFooterNever)
        o += "{\\*\\docvekhfnever}";
    // \sectd resets the section to its defaults, so the page setup is stated again in the
    // section's own words.
    o += "\r\n\\sectd";
    if (p.landscape)
        o += "\\lndscpsxn";
    o += "\\pgwsxn" + QByteArray::number(p.paperWidth) + "\\pghsxn" + QByteArray::number(p.paperHeight) + "\\marglsxn"
         + QByteArray::number(p.marginLeft) + "\\margrsxn" + QByteArray::number(p.marginRight) + "\\margtsxn"
         + QByteArray::number(p.marginTop) + "\\margbsxn" + QByteArray::number(p.marginBottom) + "\\headery"
         + QByteArray::number(p.headerY) + "\\footery" + QByteArray::number(p.footerY);
    if (p.titlePage)
        o += "\\titlepg";
    // Headers and footers belong to the section and so stand after its properties and before the
    // body. The last brace closes the group opened by \rtf1.
    o += "\r\n" + parts + body + "}";
    return o;
}

} // namespace

// Uses a new Writer for each call, so numbering starts afresh and nothing is carried from one file
// to the next.
QByteArray write(const Document &doc)
{
    return Writer(doc).run();
}

// Gives the code written after \levelnfc. Any style not named here counts as a bullet, 23, and an
// undefined style is 255, a level without a number; listTables picks the level text by these two
// values.
int listNumberFormat(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDecimal: return 0;
    case QTextListFormat::ListUpperRoman: return 1;
    case QTextListFormat::ListLowerRoman: return 2;
    case QTextListFormat::ListUpperAlpha: return 3;
    case QTextListFormat::ListLowerAlpha: return 4;
    case QTextListFormat::ListStyleUndefined: return 255;
    default: return 23;
    }
}

} // namespace Rtf
