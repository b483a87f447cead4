/*
 * Puts the numbered styles of a document's style list onto its paragraphs and builds a table of
 * contents from paragraphs with an outline level. A paragraph refers to its style by number in the
 * ParagraphStyle property, and applyStyle also copies the style's formats into the text, so
 * changing a style does not by itself restyle text that has it. defineStyle reads a look into a
 * style and ends in applyStyle. buildTableOfContents places the table, bookmarks the headings,
 * writes lines with provisional numbers and fills in the pages last.
 */
#include "richtext/Styles.h"

#include "richtext/Bookmarks.h"
#include "richtext/RtfDocument.h"
#include "richtext/RtfPrint.h"
#include "richtext/RtfUnits.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace Rtf {

namespace {

// Both end paragraphs are included. Without a selection the list holds the cursor's paragraph
// alone; a selection ending at the very start of a paragraph still takes that paragraph in.
QList<QTextBlock> blocksOf(const QTextCursor &cursor)
{
    QList<QTextBlock> blocks;
    const QTextDocument *doc = cursor.document();
    const QTextBlock last = doc->findBlock(cursor.selectionEnd());
    for (QTextBlock b = doc->findBlock(cursor.selectionStart()); b.isValid(); b = b.next()) {
        blocks << b;
        if (b == last)
            break;
    }
    return blocks;
}

// Character styles share the list and are passed over. The pointer goes into doc.styles, so it
// must not be kept across adding a style.
const Style *styleOf(const Document &doc, int number)
{
    for (const Style &s : doc.styles)
        if (!s.character && s.number == number)
            return &s;
    return nullptr;
}

// Character styles count too, so a new paragraph style never takes the number of one. An empty
// list gives 1.
int freeNumber(const Document &doc)
{
    int top = 0;
    for (const Style &s : doc.styles)
        top = std::max(top, s.number);
    return top + 1;
}

// A heading's level: its own outline level, else its style's.
int headingLevel(const Document &doc, const QTextBlock &b)
{
    const QTextBlockFormat f = b.blockFormat();
    if (f.headingLevel() > 0)
        return f.headingLevel();
    // Without the property intProperty would answer 0, and the paragraph would wrongly pass for
    // one of style 0.
    if (const Style *s = f.hasProperty(ParagraphStyle) ? styleOf(doc, f.intProperty(ParagraphStyle)) : nullptr)
        return s->blockFormat.headingLevel();
    return 0;
}

// The first bookmark of a heading's own that a table of contents put there.
QString tocName(const QTextBlock &b)
{
    for (auto it = b.begin(); !it.atEnd(); ++it)
        for (const QString &name : it.fragment().charFormat().anchorNames())
            if (name.startsWith(QLatin1String("_Toc")) || name.startsWith(QLatin1String("__RefHeading___Toc")))
                return name;
    return {};
}

} // namespace

int styleNumber(const Document &doc, const QString &name)
{
    for (const Style &s : doc.styles)
        if (!s.character && s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s.number;
    return -1;
}

QStringList paragraphStyles(const Document &doc)
{
    QStringList names;
    for (const Style &s : doc.styles)
        if (!s.character)
            names << s.name;
    return names;
}

int createAutoStyles(Document &doc)
{
    int added = 0;
    if (styleNumber(doc, QStringLiteral("Normal")) < 0) {
        Style normal;
        // Normal takes 0 unless another paragraph style holds it. Starting from an empty list,
        // Normal is 0 and the headings become 1, 2 and 3, as each is appended before the next
        // number is sought.
        normal.number = styleOf(doc, 0) ? freeNumber(doc) : 0;
        normal.name = QStringLiteral("Normal");
        doc.styles.prepend(normal);
        ++added;
    }
    const int normal = styleNumber(doc, QStringLiteral("Normal"));
    const double sizes[] = {16, 14, 13};
    for (int level = 1; level <= 3; ++level) {
        const QString name = QStringLiteral("heading %1").arg(level);
        if (styleNumber(doc, name) >= 0)
            continue;
        Style s;
        s.number = freeNumber(doc);
        s.name = name;
        s.basedOn = normal;
        s.next = normal;
        s.blockFormat.setHeadingLevel(level);
        s.blockFormat.setTopMargin(toPx(240));
        s.blockFormat.setBottomMargin(toPx(60));
        s.blockFormat.setProperty(KeepWithNext, true);
        s.charFormat.setFontWeight(QFont::Bold);
        s.charFormat.setFontPointSize(sizes[level - 1]);
        doc.styles.append(s);
        ++added;
    }
    return added;
}

int defineStyle(Document &doc, const QString &name, QTextCursor cursor)
{
    const QTextBlock block = cursor.block();
    QTextBlockFormat bf = block.blockFormat();
    // What belongs to the paragraph's place in the text, not to its look, stays out of the style.
    for (int p : {int(ParagraphStyle), int(ListIndentTwips), int(ListFirstTwips), int(QTextFormat::PageBreakPolicy),
                  int(QTextFormat::BlockIndent), int(QTextFormat::ObjectIndex)})
        bf.clearProperty(p);
    // A cursor reports the format of the character before it, hence the step past the first one.
    // length() counts the paragraph's end mark, so 1 means an empty paragraph with nothing to step
    // over.
    QTextCursor first(block);
    if (block.length() > 1)
        first.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat source = first.charFormat();
    // Built from chosen properties, not copied: the character's format may also hold a link or
    // bookmark name, which would spread to the paragraphs given the style.
    QTextCharFormat cf;
    if (source.hasProperty(QTextFormat::FontFamilies))
        cf.setFontFamilies(source.fontFamilies().toStringList());
    if (source.hasProperty(QTextFormat::FontPointSize))
        cf.setFontPointSize(source.fontPointSize());
    cf.setFontWeight(source.fontWeight());
    cf.setFontItalic(source.fontItalic());
    cf.setFontUnderline(source.fontUnderline());
    if (source.hasProperty(QTextFormat::ForegroundBrush))
        cf.setForeground(source.foreground());
    // Case is ignored, so "Heading 1" redefines an existing "heading 1". That style keeps its
    // number, spelling, basedOn and next; its two formats are replaced.
    int number = styleNumber(doc, name);
    if (number < 0) {
        Style s;
        s.number = freeNumber(doc);
        s.name = name;
        doc.styles.append(s);
        number = s.number;
    }
    for (Style &s : doc.styles)
        if (!s.character && s.number == number) {
            s.blockFormat = bf;
            s.charFormat = cf;
        }
    applyStyle(doc, number, cursor);
    return number;
}

bool applyStyle(const Document &doc, int number, QTextCursor cursor)
{
    const Style *style = styleOf(doc, number);
    if (!style)
        return false;
    // Whatever the style leaves open returns to the plain text of the document.
    QTextCharFormat cf = style->charFormat;
    if (!cf.hasProperty(QTextFormat::FontWeight))
        cf.setFontWeight(QFont::Normal);
    if (!cf.hasProperty(QTextFormat::FontItalic))
        cf.setFontItalic(false);
    if (!cf.hasProperty(QTextFormat::FontPointSize))
        cf.setFontPointSize(doc.defaultSize);
    if (!cf.hasProperty(QTextFormat::FontFamilies))
        cf.setFontFamilies({doc.defaultFont});
    cursor.beginEditBlock();
    for (const QTextBlock &b : blocksOf(cursor)) {
        QTextBlockFormat bf = b.blockFormat();
        bf.merge(style->blockFormat);
        // merge brings in only what the style sets, so an old level would remain: a heading 2
        // turned into Normal gets level 0 here.
        bf.setHeadingLevel(style->blockFormat.headingLevel());
        bf.setProperty(ParagraphStyle, number);
        QTextCursor c(b);
        c.setBlockFormat(bf);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        // Merging keeps whatever else the text carries, such as the anchor names of bookmarks. The
        // block's own character format is merged as well, so that text typed into an empty
        // paragraph has the style's look.
        c.mergeCharFormat(cf);
        c.mergeBlockCharFormat(cf);
    }
    cursor.endEditBlock();
    return true;
}

// Only the reference to the style goes. An outline level that applyStyle wrote on the paragraph
// stays, so a former heading can still be listed in the table of contents.
void clearStyle(QTextCursor cursor)
{
    cursor.beginEditBlock();
    for (const QTextBlock &b : blocksOf(cursor)) {
        QTextBlockFormat bf = b.blockFormat();
        bf.clearProperty(ParagraphStyle);
        QTextCursor(b).setBlockFormat(bf);
    }
    cursor.endEditBlock();
}

bool hasTableOfContents(QTextDocument *body)
{
    for (QTextBlock b = body->begin(); b.isValid(); b = b.next())
        if (b.blockFormat().hasProperty(TocField))
            return true;
    return bookmarks(body).contains(QLatin1String(TocBookmark));
}

QString tocInstruction(int fromLevel, int toLevel)
{
    return QStringLiteral("TOC \\o \"%1-%2\" \\h").arg(fromLevel).arg(toLevel);
}

// An instruction with "2-4" gives 2 and 4, "0-12" is held to 1 and 9, and "5-2" becomes 5 and 5,
// since the upper level is never let below the lower.
std::pair<int, int> tocLevels(const QString &instruction)
{
    static const QRegularExpression outline(QStringLiteral("\\\\o\\s*\"?\\s*(\\d+)\\s*-\\s*(\\d+)"));
    const QRegularExpressionMatch m = outline.match(instruction);
    if (!m.hasMatch())
        return {1, 9};
    const int from = std::clamp(m.captured(1).toInt(), 1, 9);
    return {from, std::clamp(m.captured(2).toInt(), from, 9)};
}

QStringList buildTableOfContents(Document &doc, const QString &title)
{
    QTextDocument *body = doc.body();
    QTextCursor c(body);
    // Everything up to endEditBlock is undone in one step. A return added in between would have to
    // close the block first.
    c.beginEditBlock();
    // The table there is, made by us or by another program: a field of whole paragraphs, or the
    // paragraphs under its bookmark.
    QTextBlock first, last;
    QString instruction;
    // Takes the first unbroken run of paragraphs with the property and the instruction of the
    // run's first paragraph.
    for (QTextBlock b = body->begin(); b.isValid(); b = b.next()) {
        const QString inst = b.blockFormat().stringProperty(TocField);
        if (inst.isEmpty()) {
            if (first.isValid())
                break;
            continue;
        }
        if (!first.isValid()) {
            first = b;
            instruction = inst;
        }
        last = b;
    }
    if (!first.isValid())
        if (const QTextCursor old = findBookmark(body, QLatin1String(TocBookmark)); !old.isNull()) {
            first = body->findBlock(old.selectionStart());
            last = body->findBlock(old.selectionEnd());
        }
    // A table known only by its bookmark, or no table, leaves the instruction empty and so gets
    // levels 1 to 9. Writing it anew drops other switches of the old instruction.
    const auto [fromLevel, toLevel] = tocLevels(instruction);
    instruction = tocInstruction(fromLevel, toLevel);
    if (first.isValid()) {
        // The old table goes, whole paragraphs of it, leaving one paragraph for the new one.
        c.setPosition(first.position());
        // length() includes the end mark, and one less spares it: a last paragraph at 40 with ten
        // characters has length 11, so the selection ends at 50 and an empty paragraph remains.
        c.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    } else {
        // A paragraph of its own at the very start; the text goes on on the next page.
        c.movePosition(QTextCursor::Start);
        c.insertBlock();
        QTextCursor rest(body->firstBlock().next());
        QTextBlockFormat f = rest.blockFormat();
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        rest.setBlockFormat(f);
        c.movePosition(QTextCursor::Start);
    }
    const QTextBlock place = c.block();
    // This paragraph may have been a list item or a heading. It leaves its list, then gets a
    // format holding nothing but TocField, so no old level or style stays on the title.
    if (QTextList *list = place.textList())
        list->remove(place);
    QTextBlockFormat titleFormat;
    titleFormat.setProperty(TocField, instruction);
    c.setBlockFormat(titleFormat);
    QTextCharFormat plain;
    plain.setFontFamilies({doc.defaultFont});
    plain.setFontPointSize(doc.defaultSize);
    c.setBlockCharFormat(plain);

    // The headings of the chosen levels anywhere but in the table, each with a bookmark the
    // table's line links to.
    QList<QTextBlock> headings;
    QStringList names, texts;
    QStringList taken = bookmarks(body);
    int counter = 0;
    for (QTextBlock b = body->begin(); b.isValid(); b = b.next()) {
        const int level = headingLevel(doc, b);
        // Ordinary text has level 0 and fromLevel is at least 1, so it drops out here. The old
        // table's lines are already removed and cannot be listed.
        if (b == place || level < fromLevel || level > toLevel || b.text().trimmed().isEmpty())
            continue;
        // A heading that already has such a bookmark keeps it, so building again adds no second
        // one.
        QString name = tocName(b);
        if (name.isEmpty()) {
            // Tries _Toc000000001, _Toc000000002 and so on until a name is free. The counter runs
            // on from heading to heading.
            do
                name = QStringLiteral("_Toc%1").arg(++counter, 9, 10, QLatin1Char('0'));
            while (taken.contains(name));
            taken << name;
            QTextCursor h(b);
            h.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            addBookmark(h, name);
        }
        headings << b;
        names << name;
        texts << b.text().trimmed();
    }

    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    // The paragraph mark in the title's font, as a reader of the RTF gives it back.
    c.setBlockCharFormat(bold);
    c.insertText(title, bold);
    const PageSetup &p = doc.page;
    const int textTwips = std::max(2880, p.paperWidth - p.marginLeft - p.marginRight - p.gutter);
    QList<QTextBlock> lines;
    for (int i = 0; i < headings.size(); ++i) {
        const int level = headingLevel(doc, headings.at(i));
        QTextBlockFormat line;
        line.setLeftMargin(toPx(360 * (level - fromLevel)));
        line.setRightMargin(toPx(2880));
        // With paper 12240 twips wide, margins of 1440 and no gutter, textTwips is 9360 and the
        // tab of the first level stands at 6450. Two levels deeper the left margin is 720 and the
        // tab 5730, so the numbers still end in one column.
        QTextOption::Tab tab;
        tab.type = QTextOption::RightTab;
        // Right at the indent the number would not fit on the line; a little short of it, it does.
        tab.position = toPx(textTwips - 2880 - 360 * (level - fromLevel) - 30);
        line.setTabPositions({tab});
        line.setProperty(TabLeaders, QVariantList{QStringLiteral("tldot")});
        line.setProperty(TocField, instruction);
        c.insertBlock(line, plain);
        QTextCharFormat link = plain;
        link.setAnchor(true);
        link.setAnchorHref(QLatin1Char('#') + names.at(i));
        c.insertText(texts.at(i), link);
        // The 0 stands in for the page number, outside the link. It must be exactly one character,
        // because the last loop selects one character to replace.
        c.insertText(QStringLiteral("\t0"), plain);
        lines << c.block();
    }
    // The pages as they print, now that the table takes its room.
    QBuffer buffer;
    // The PDF goes to memory and is dropped; the device serves to lay the pages out at a known
    // paper size and resolution.
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter device(&buffer);
    device.setResolution(300);
    preparePaper(doc, &device);
    const Pages pages(doc, &device);
    for (int i = 0; i < lines.size(); ++i) {
        QTextCursor number(lines.at(i));
        number.movePosition(QTextCursor::EndOfBlock);
        number.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        // The heading's position is read only now, because inserting the table has moved the
        // headings after it.
        number.insertText(QString::number(pages.pageOf(headings.at(i).position())), plain);
    }
    c.endEditBlock();
    return texts;
}

} // namespace Rtf
