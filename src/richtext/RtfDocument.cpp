/*
 * Holds the five texts of a document and the helpers that turn them into other forms: plain text,
 * a read-only view and a line-by-line description. Where headers and footers print is not stored
 * as one value but worked out from the title-page flag, the never flag, the last choice and which
 * slots hold text, so setting a choice means moving text between slots. plainText() and show()
 * parse RTF through read() into a temporary Document and take only its body. describe() walks all
 * five texts with one Describer, whose frame() descends through frames and tables and hands each
 * paragraph to block(). The remaining functions build and take apart the field instructions of
 * linked pictures and load the picture for display.
 */
#include "richtext/RtfDocument.h"
#include "richtext/RtfUnits.h"

#include <QCryptographicHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QFileInfo>
#include <QImageReader>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

namespace Rtf {

namespace {

// A block's length counts its paragraph separator, so an untouched document has one block of
// length 1. A lone picture makes the length 2, and a table is a child frame, so either counts as
// content.
bool isEmpty(const QTextDocument *doc)
{
    return doc->blockCount() <= 1 && doc->firstBlock().length() <= 1 && doc->rootFrame()->childFrames().isEmpty();
}

// Empty means that no colour is set, and callers leave the word out on it. The name has the form
// #rrggbb, so alpha is not part of it.
QString colorName(const QBrush &b)
{
    return b.style() == Qt::NoBrush ? QString() : b.color().name();
}

// Builds the words in a fixed order, so runs with equal formats give equal strings;
// Describer::block() relies on this to join neighbouring fragments. Family and size are written
// even when unset, while the other words appear only when they apply.
QString runSummary(const QTextCharFormat &f)
{
    QStringList s;
    if (f.isImageFormat()) {
        const QTextImageFormat img = f.toImageFormat();
        // The stored bytes are hashed rather than the decoded picture, so the same image encoded
        // anew gives another summary. Eight hex digits of the digest are enough to tell pictures
        // apart in a comparison.
        const QByteArray bytes = img.property(PictureBytes).toByteArray();
        s << QStringLiteral("image %1 %2x%3 %4")
                 .arg(QString::fromLatin1(img.property(PictureKind).toByteArray()))
                 .arg(qRound(img.width()))
                 .arg(qRound(img.height()))
                 .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(8)));
        return s.join(QLatin1Char(' '));
    }
    s << f.fontFamilies().toStringList().value(0) << QString::number(f.fontPointSize());
    // Bold starts at DemiBold (600): a weight of 700 gives "b", while 500 gives nothing.
    if (f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::DemiBold)
        s << QStringLiteral("b");
    if (f.fontItalic())
        s << QStringLiteral("i");
    // The RTF word goes first because it is more exact than the simpler underline Qt draws for it.
    // The spell checker's wavy line is no formatting of the text and is left out.
    if (f.hasProperty(UnderlineWord))
        s << QString::fromLatin1(f.property(UnderlineWord).toByteArray());
    else if (f.underlineStyle() != QTextCharFormat::NoUnderline && f.underlineStyle() != QTextCharFormat::SpellCheckUnderline)
        s << QStringLiteral("ul%1").arg(int(f.underlineStyle()));
    if (f.fontStrikeOut())
        s << (f.property(DoubleStrike).toBool() ? QStringLiteral("striked") : QStringLiteral("strike"));
    if (f.hasProperty(QTextFormat::ForegroundBrush) && !colorName(f.foreground()).isEmpty())
        s << QStringLiteral("fg") + colorName(f.foreground());
    if (f.hasProperty(QTextFormat::BackgroundBrush) && !colorName(f.background()).isEmpty())
        s << QStringLiteral("bg") + colorName(f.background());
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        s << QStringLiteral("super");
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        s << QStringLiteral("sub");
    // A raised run of 6 half points gives "up6" and a lowered one "up-6".
    if (f.hasProperty(VerticalOffset))
        s << QStringLiteral("up%1").arg(f.property(VerticalOffset).toInt());
    if (f.hasProperty(QTextFormat::FontCapitalization) && f.fontCapitalization() != QFont::MixedCase)
        s << QStringLiteral("caps%1").arg(int(f.fontCapitalization()));
    if (f.property(Hidden).toBool())
        s << QStringLiteral("hidden");
    if (f.hasProperty(FieldInstruction))
        s << QStringLiteral("field[%1]").arg(f.property(FieldInstruction).toString());
    if (f.isAnchor() && !f.anchorHref().isEmpty())
        s << QStringLiteral("href[%1]").arg(f.anchorHref());
    if (f.isAnchor() && !f.anchorNames().isEmpty())
        s << QStringLiteral("bookmark[%1]").arg(f.anchorNames().join(QLatin1Char(',')));
    if (f.hasProperty(PointBookmarks))
        s << QStringLiteral("point[%1]").arg(f.property(PointBookmarks).toStringList().join(QLatin1Char(',')));
    if (f.hasProperty(CharStyle))
        s << QStringLiteral("cs%1").arg(f.property(CharStyle).toInt());
    return s.join(QLatin1Char(' '));
}

// QVariantMap iterates in key order, so the sides come out as b, l, r, t however they were
// inserted. A plain black top line of 15 twips with no space reads "t:brdrs/15/#000000/0".
QString bordersSummary(const QVariantMap &borders)
{
    QStringList s;
    for (auto it = borders.cbegin(); it != borders.cend(); ++it) {
        const QVariantMap b = it.value().toMap();
        s << QStringLiteral("%1:%2/%3/%4/%5")
                 .arg(it.key(), QString::fromLatin1(b.value(QStringLiteral("style")).toByteArray()))
                 .arg(b.value(QStringLiteral("width")).toInt())
                 .arg(b.value(QStringLiteral("color")).value<QColor>().name())
                 .arg(b.value(QStringLiteral("space")).toInt());
    }
    return s.join(QLatin1Char(','));
}

// Collects the description of one or more texts. The caller runs frame() on a root frame and then
// reads lines.
class Describer
{
public:
    QStringList lines;
    // Lists of the current text in order of first appearance; the index is the number printed. It
    // has to be emptied before the next text, or numbering there would go on from the previous
    // one.
    QList<const QTextList *> lists;

    void block(const QTextBlock &b, const QString &indent)
    {
        const QTextBlockFormat f = b.blockFormat();
        QStringList p;
        // The mask drops vertical flags, so only the horizontal part decides; whatever is not
        // centred, right or justified reads as "l".
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        p << (a & Qt::AlignHCenter ? QStringLiteral("c") : a & Qt::AlignRight ? QStringLiteral("r") : a & Qt::AlignJustify ? QStringLiteral("j") : QStringLiteral("l"));
        // Lengths that come to zero twips are left out, so an unset indent and an explicit zero
        // describe the same.
        const auto twips = [&](const char *name, qreal px) {
            if (toTwips(px))
                p << QStringLiteral("%1%2").arg(QLatin1String(name)).arg(toTwips(px));
        };
        twips("li", f.leftMargin());
        twips("fi", f.textIndent());
        twips("ri", f.rightMargin());
        twips("sb", f.topMargin());
        twips("sa", f.bottomMargin());
        // A proportional height is a percentage and is printed as it is, so one and a half lines
        // give "line1:150". The other kinds hold a length and are converted to twips.
        if (f.lineHeightType() != QTextBlockFormat::SingleHeight)
            p << QStringLiteral("line%1:%2").arg(f.lineHeightType()).arg(f.lineHeightType() == QTextBlockFormat::ProportionalHeight ? qRound(f.lineHeight()) : toTwips(f.lineHeight()));
        if (f.property(KeepWithNext).toBool())
            p << QStringLiteral("keepn");
        if (f.property(KeepTogether).toBool())
            p << QStringLiteral("keep");
        if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            p << QStringLiteral("pagebb");
        if (f.headingLevel())
            p << QStringLiteral("h%1").arg(f.headingLevel());
        if (f.hasProperty(ParagraphStyle))
            p << QStringLiteral("s%1").arg(f.property(ParagraphStyle).toInt());
        if (f.hasProperty(TocField))
            p << QStringLiteral("toc(%1)").arg(f.stringProperty(TocField));
        // Leaders are matched to tab stops by index. If there are fewer leaders than tabs,
        // value(i) yields an empty word instead of reading past the end.
        const QVariantList leaders = f.property(TabLeaders).toList();
        const QList<QTextOption::Tab> tabs = f.tabPositions();
        for (int i = 0; i < tabs.size(); ++i)
            p << QStringLiteral("tab%1/%2/%3").arg(toTwips(tabs.at(i).position)).arg(int(tabs.at(i).type)).arg(QString::fromLatin1(leaders.value(i).toByteArray()));
        if (f.hasProperty(Borders))
            p << QStringLiteral("borders[%1]").arg(bordersSummary(f.property(Borders).toMap()));
        if (f.hasProperty(Shading))
            p << QStringLiteral("shading%1").arg(f.property(Shading).toInt());
        if (f.hasProperty(QTextFormat::BackgroundBrush) && !colorName(f.background()).isEmpty())
            p << QStringLiteral("bg") + colorName(f.background());
        // Paragraphs of the same QTextList share a number, which shows whether a list was kept
        // whole or split. The first number is taken as 1 when the list carries no ListStart.
        if (const QTextList *l = b.textList()) {
            if (!lists.contains(l))
                lists.append(l);
            const QTextListFormat lf = l->format();
            p << QStringLiteral("list%1(%2,%3,'%4','%5',%6)")
                     .arg(lists.indexOf(l))
                     .arg(int(lf.style()))
                     .arg(lf.indent())
                     .arg(lf.numberPrefix(), lf.numberSuffix())
                     .arg(lf.hasProperty(ListStart) ? lf.intProperty(ListStart) : 1);
        }
        QStringList runs;
        QString last, text;
        // Writes out the run gathered so far. The first call, before any fragment was seen, finds
        // both strings empty and adds nothing; an empty paragraph therefore has no runs.
        const auto flush = [&] {
            if (!text.isEmpty() || !last.isEmpty())
                runs << QStringLiteral("{%1}%2").arg(last, text);
            text.clear();
        };
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QString s = runSummary(it.fragment().charFormat());
            // Fragments with equal summaries merge into one run, so differences the summary does
            // not show do not split the text. An image fragment starts a run of its own even after
            // one with the same summary.
            if (s != last || it.fragment().charFormat().isImageFormat()) {
                flush();
                last = s;
            }
            text += it.fragment().text();
        }
        // The loop flushes only when the format changes, so the last run is still pending here.
        flush();
        lines << indent + QStringLiteral("P[%1] ").arg(p.join(QLatin1Char(' '))) + runs.join(QString());
    }

    // Visits paragraphs and child frames in document order. Frames that are not tables add no line
    // of their own; their content appears at the same indent.
    void frame(const QTextFrame *fr, const QString &indent)
    {
        for (auto it = fr->begin(); !it.atEnd(); ++it) {
            if (const QTextFrame *child = it.currentFrame()) {
                if (const auto *t = qobject_cast<const QTextTable *>(child)) {
                    const QTextTableFormat tf = t->format();
                    QStringList widths;
                    for (const QTextLength &l : tf.columnWidthConstraints())
                        widths << QString::number(toTwips(l.rawValue()));
                    lines << indent + QStringLiteral("T %1x%2 widths %3 headers %4").arg(t->rows()).arg(t->columns()).arg(widths.join(QLatin1Char(','))).arg(tf.headerRowCount());
                    for (int r = 0; r < t->rows(); ++r)
                        for (int c = 0; c < t->columns(); ++c) {
                            const QTextTableCell cell = t->cellAt(r, c);
                            // cellAt() returns the same cell for every grid position a merged cell
                            // covers. Only its top left position is described: a cell at 0,0
                            // spanning two columns also comes back for 0,1, where its column() is
                            // 0, and is skipped there.
                            if (cell.row() != r || cell.column() != c)
                                continue;
                            const QTextTableCellFormat cf = cell.format().toTableCellFormat();
                            lines << indent + QStringLiteral(" C%1,%2 span%3x%4 va%5 %6 %7 %8")
                                                  .arg(r).arg(c).arg(cell.rowSpan()).arg(cell.columnSpan())
                                                  .arg(int(cf.verticalAlignment()))
                                                  .arg(cf.hasProperty(QTextFormat::BackgroundBrush) ? colorName(cf.background()) : QString())
                                                  .arg(bordersSummary(cf.property(Borders).toMap()))
                                                  .arg(cf.property(Shading).toInt());
                            // Walks by block, not by frame, so paragraphs of a table nested in the
                            // cell are listed in sequence without a T line. The end test comes
                            // after the block is written, since the last block belongs to the cell
                            // and next() would lead out of it.
                            QTextBlock b = cell.firstCursorPosition().block();
                            const QTextBlock last = cell.lastCursorPosition().block();
                            while (b.isValid()) {
                                block(b, indent + QStringLiteral("  "));
                                if (b == last)
                                    break;
                                b = b.next();
                            }
                        }
                } else {
                    frame(child, indent);
                }
                // On a child frame the iterator has no current block, so block() must not be
                // reached.
                continue;
            }
            block(it.currentBlock(), indent);
        }
    }
};

} // namespace

// All five texts exist from the start and are later only swapped or emptied, so the accessors
// never return null.
Document::Document()
    : m_body(std::make_unique<QTextDocument>()), m_header(std::make_unique<QTextDocument>()),
      m_footer(std::make_unique<QTextDocument>()), m_firstHeader(std::make_unique<QTextDocument>()),
      m_firstFooter(std::make_unique<QTextDocument>())
{
}

// Defined here because the header only declares QTextDocument, and unique_ptr needs the complete
// type to delete it.
Document::~Document() = default;

// Empties the texts instead of replacing them, so pointers handed out by the accessors stay valid.
// The values set below repeat the member initialisers in the class and have to change together
// with them.
void Document::clear()
{
    for (QTextDocument *d : {body(), header(), footer(), firstHeader(), firstFooter()})
        d->clear();
    page = PageSetup();
    m_chosen = HeaderFooterPrint::AllPages;
    styles.clear();
    fonts.clear();
    defaultFont = QStringLiteral("Times New Roman");
    defaultSize = 12;
    headerFooterNever = false;
}

// The never flag wins over everything, then a missing title page means all pages. With a title
// page, the pair of slots that holds text decides: text only in firstHeader() gives OnlyFirstPage,
// text only in header() gives NotFirstPage.
HeaderFooterPrint Document::headerFooterPrint() const
{
    if (headerFooterNever)
        return HeaderFooterPrint::Never;
    if (!page.titlePage)
        return HeaderFooterPrint::AllPages;
    const bool firstEmpty = isEmpty(firstHeader()) && isEmpty(firstFooter());
    const bool mainEmpty = isEmpty(header()) && isEmpty(footer());
    if (firstEmpty && !mainEmpty)
        return HeaderFooterPrint::NotFirstPage;
    if (!firstEmpty && mainEmpty)
        return HeaderFooterPrint::OnlyFirstPage;
    // Nothing typed yet: the first page set apart as chosen, so that what is typed next goes where it prints.
    if (firstEmpty && mainEmpty && (m_chosen == HeaderFooterPrint::NotFirstPage || m_chosen == HeaderFooterPrint::OnlyFirstPage))
        return m_chosen;
    // Reached when both pairs hold text, or when neither does and no first-page choice was made.
    return HeaderFooterPrint::AllPages;
}

// Swapping exchanges the documents themselves, so a pointer taken from header() before the call
// may belong to the first-page slot afterwards; fetch it again.
void Document::setHeaderFooterPrint(HeaderFooterPrint choice)
{
    // The text always goes back to the all-pages slots first, then where the choice prints it.
    if (headerFooterPrint() == HeaderFooterPrint::OnlyFirstPage) {
        std::swap(m_header, m_firstHeader);
        std::swap(m_footer, m_firstFooter);
    }
    // Set only after the question above, because headerFooterPrint() reads this flag and would
    // answer by the new choice.
    headerFooterNever = choice == HeaderFooterPrint::Never;
    switch (choice) {
    case HeaderFooterPrint::Never:
    case HeaderFooterPrint::AllPages:
        // Catches first-page text the swap above did not move, as when the never flag was set
        // while the title page was still on. Without this the clearing below would delete the only
        // text there is. The test needs the old titlePage, so the flag is reset after it.
        if (isEmpty(header()) && isEmpty(footer()) && page.titlePage) {
            std::swap(m_header, m_firstHeader);
            std::swap(m_footer, m_firstFooter);
        }
        page.titlePage = false;
        firstHeader()->clear();
        firstFooter()->clear();
        break;
    case HeaderFooterPrint::NotFirstPage:
        page.titlePage = true;
        // First-page text is dropped here, also where the first page had a header different from
        // the other pages.
        firstHeader()->clear();
        firstFooter()->clear();
        break;
    case HeaderFooterPrint::OnlyFirstPage:
        page.titlePage = true;
        // After the swap header() and footer() name the former first-page documents, and those are
        // the ones cleared. Choosing OnlyFirstPage twice is harmless: the text is first brought
        // back to the main slots and then moved out again.
        std::swap(m_header, m_firstHeader);
        std::swap(m_footer, m_firstFooter);
        header()->clear();
        footer()->clear();
        break;
    }
    // Stored last, since the question at the top must still see the previous choice.
    m_chosen = choice;
}

QString plainText(const QTextDocument &doc)
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // The text engine keeps an empty paragraph before a table that opens the text.
        if (b == doc.begin() && b.length() <= 1 && QTextCursor(b.next()).currentTable())
            continue;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            // A picture stands in the text as an object replacement character, which would
            // otherwise end up in the result.
            if (f.property(Hidden).toBool() || f.isImageFormat())
                continue;
            QString t = frag.text();
            // A line break inside a paragraph is stored as U+2028.
            t.replace(QChar::LineSeparator, QLatin1Char('\n'));
            out += t;
        }
        const QTextBlock next = b.next();
        if (!next.isValid())
            break;
        // The separator depends on where both paragraphs stand. In a table with the rows a, b and
        // c, d the result is a, tab, b, newline, c, tab, d. Two paragraphs within one cell share
        // the column and get a newline, as do steps into or out of a table.
        QTextCursor here(b), there(next);
        const QTextTable *table = here.currentTable();
        if (table && table == there.currentTable()) {
            const QTextTableCell a = table->cellAt(b.position()), c = table->cellAt(next.position());
            out += a.row() == c.row() && a.column() != c.column() ? QLatin1Char('\t') : QLatin1Char('\n');
        } else {
            out += QLatin1Char('\n');
        }
    }
    // Trailing empty paragraphs leave no newlines behind; a text of nothing else becomes empty.
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

QString plainText(const QByteArray &rtf)
{
    Document doc;
    read(rtf, doc);
    return plainText(*doc.body());
}

// Replaces whatever the target held. Pictures are registered first, then the text goes in, and its
// formats are adjusted last.
void show(const QByteArray &rtf, QTextDocument *target)
{
    Document doc;
    read(rtf, doc);
    target->clear();
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                // An image format holds only a name, so the target needs the picture under that
                // same name to draw it.
                const QUrl name(f.toImageFormat().name());
                target->addResource(QTextDocument::ImageResource, name, doc.body()->resource(QTextDocument::ImageResource, name));
            }
        }
    QTextCursor cursor(target);
    cursor.insertFragment(QTextDocumentFragment(doc.body()));
    // Hidden text stays out of sight: taken out from the end so positions hold. Text that is not
    // bold or italic says so, or it would take the look of the box it is shown in.
    QList<QPair<int, int>> hidden, upright;
    // Ranges are only gathered in this pass, because editing the document while iterating over its
    // fragments would upset the iteration.
    for (QTextBlock b = target->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.property(Hidden).toBool())
                hidden.append({it.fragment().position(), it.fragment().length()});
            else if (!f.hasProperty(QTextFormat::FontWeight) || !f.hasProperty(QTextFormat::FontItalic))
                upright.append({it.fragment().position(), it.fragment().length()});
        }
    // Setting formats moves no text, so this can run in any order, but it has to come before the
    // removal below, which shifts positions.
    for (const auto &[position, length] : std::as_const(upright)) {
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        // With a selection this is the format of the character before the cursor, the last of the
        // run. The run was one fragment, so it stands for all of it. Only missing properties go
        // into the merge, so an explicit weight or slant is kept.
        const QTextCharFormat f = cursor.charFormat();
        QTextCharFormat plain;
        if (!f.hasProperty(QTextFormat::FontWeight))
            plain.setFontWeight(QFont::Normal);
        if (!f.hasProperty(QTextFormat::FontItalic))
            plain.setFontItalic(false);
        cursor.mergeCharFormat(plain);
    }
    // With hidden runs at 5 and 20, removing the one at 20 first leaves the position 5 correct;
    // the other way round, 20 would be off by the length removed.
    for (auto it = hidden.crbegin(); it != hidden.crend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

QString describe(const Document &doc)
{
    Describer d;
    const struct
    {
        const char *name;
        const QTextDocument *text;
    } parts[] = {{"body", doc.body()}, {"header", doc.header()}, {"footer", doc.footer()},
                 {"first header", doc.firstHeader()}, {"first footer", doc.firstFooter()}};
    for (const auto &part : parts) {
        // The body is always listed, even when empty; the other texts only when they hold
        // something.
        if (isEmpty(part.text) && qstrcmp(part.name, "body") != 0)
            continue;
        d.lines << QStringLiteral("== %1").arg(QLatin1String(part.name));
        // List numbers start at 0 again in each text, so a change to the lists of the body does
        // not alter the lines of a header.
        d.lists.clear();
        d.frame(part.text->rootFrame(), QString());
    }
    const PageSetup &p = doc.page;
    // The flags bring their own leading space and vanish when off. The last number is the derived
    // print choice, 0 to 3, not the stored one.
    d.lines << QStringLiteral("page %1x%2 margins %3,%4,%5,%6 header %7 footer %8 gutter %9%10%11%12 print %13")
                   .arg(p.paperWidth).arg(p.paperHeight).arg(p.marginLeft).arg(p.marginRight).arg(p.marginTop)
                   .arg(p.marginBottom).arg(p.headerY).arg(p.footerY).arg(p.gutter)
                   .arg(p.landscape ? QStringLiteral(" landscape") : QString())
                   .arg(p.titlePage ? QStringLiteral(" titlepg") : QString())
                   .arg(p.mirrorMargins ? QStringLiteral(" mirror") : QString())
                   .arg(int(doc.headerFooterPrint()));
    // Only the character format of a style is described; its paragraph format does not show up in
    // a comparison.
    for (const Style &s : doc.styles)
        d.lines << QStringLiteral("style %1%2 '%3' based %4 next %5 {%6}")
                       .arg(s.character ? QStringLiteral("cs") : QStringLiteral("s")).arg(s.number).arg(s.name)
                       .arg(s.basedOn).arg(s.next).arg(runSummary(s.charFormat));
    return d.lines.join(QLatin1Char('\n'));
}

// Returns an empty string for any other field. The keyword is matched without regard to case.
QString linkedPicturePath(const QString &instruction)
{
    const QString inst = instruction.trimmed();
    if (!inst.startsWith(QLatin1String("INCLUDEPICTURE"), Qt::CaseInsensitive))
        return {};
    QString path;
    const QStringList quoted = inst.split(QLatin1Char('"'));
    // A quoted path splits the instruction into at least three pieces with the path in the middle,
    // so it may contain spaces. Without a pair of quotes the path is the first word after the 14
    // letters of the keyword.
    if (quoted.size() >= 3)
        path = quoted.at(1);
    else
        path = inst.mid(14).trimmed().section(QLatin1Char(' '), 0, 0);
    // Word doubles the backslashes of a path inside a field.
    path.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return path;
}

// The counterpart of linkedPicturePath(): C:\pics\a.png is written with each backslash doubled and
// read back as it was. The \d switch tells Word not to store the picture data in the document.
QString linkInstruction(const QString &path)
{
    QString p = path;
    p.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return QStringLiteral("INCLUDEPICTURE \"%1\" \\d").arg(p);
}

QImage linkedPicture(const QString &path)
{
    QImage image;
    const QFileInfo info(path);
    // The tests on the text of the path come first, so isFile() is not asked about a URL or a path
    // starting with two backslashes. Files above 64 MiB are not opened.
    if (!path.isEmpty() && !path.contains(QLatin1String("://")) && !path.startsWith(QLatin1String("\\\\")) && info.isFile()
        && info.size() <= 64 * 1024 * 1024) {
        QImageReader reader(path);
        // Applies the orientation stored in the file, so the width checked below is that of the
        // upright picture.
        reader.setAutoTransform(true);
        image = reader.read();
    }
    if (!image.isNull()) {
        // Limits the width only, keeping the proportions: 1200x800 becomes 600x400, and narrower
        // pictures keep their size.
        if (image.width() > 600)
            image = image.scaledToWidth(600, Qt::SmoothTransformation);
        return image;
    }
    // The link cannot be shown: a grey box crossed out, the link itself kept.
    image = QImage(96, 96, QImage::Format_RGB32);
    image.fill(QColor(0xe0, 0xe0, 0xe0));
    // One pass over i draws all four edges, with j as the first and the last row or column, and
    // both diagonals.
    for (int i = 0; i < 96; ++i) {
        for (int j : {0, 95}) {
            image.setPixel(i, j, 0xff808080);
            image.setPixel(j, i, 0xff808080);
        }
        image.setPixel(i, i, 0xffa0a0a0);
        image.setPixel(95 - i, i, 0xffa0a0a0);
    }
    return image;
}

// Compares the whole first word, so "toc \o" matches while a longer word starting with TOC does
// not.
bool isTocField(const QString &instruction)
{
    return instruction.trimmed().section(QLatin1Char(' '), 0, 0).compare(QLatin1String("TOC"), Qt::CaseInsensitive) == 0;
}

} // namespace Rtf
