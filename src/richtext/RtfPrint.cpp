/*
 * Lays the body out once for a paint device, cuts it into pages and paints the chosen ones, each
 * with its own header and footer. print turns a PrintChoice into a flat list of page numbers and
 * hands each number to Pages::paint; writePdf wraps that run in a file that replaces its target on
 * success. Pages works on a copy of the body, and partForPage copies the header or footer anew for
 * a page, so the source document is not edited. Paper and resolution must be set before print,
 * because Pages takes its scale from the device when it is built.
 */
#include "richtext/RtfPrint.h"

#include "richtext/Paragraphs.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

namespace Rtf {

namespace {

bool isEmptyPart(const QTextDocument *doc)
{
    // A block's length counts its end mark, so a length of 1 is a paragraph without text. A lone
    // table also leaves few characters outside its cells, which is why child frames are checked
    // too.
    return !doc || (doc->blockCount() <= 1 && doc->firstBlock().length() <= 1 && doc->rootFrame()->childFrames().isEmpty());
}

// The field's name: the first word of its instruction.
QString fieldName(const QTextCharFormat &f)
{
    const QString instruction = f.property(FieldInstruction).toString().trimmed();
    // An instruction such as "page  \* MERGEFORMAT" gives "PAGE": runs of spaces count as one
    // separator and case does not matter to the callers' comparisons.
    return instruction.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toUpper();
}

// A copy for printing: hidden text out, page number fields showing the page (page 0 keeps them).
std::unique_ptr<QTextDocument> printable(const QTextDocument &source, int page, int pageCount)
{
    std::unique_ptr<QTextDocument> doc(source.clone());
    struct Run { int start, end; QString text; };
    QList<Run> runs;
    int lastField = -1;
    // The runs are collected first and edited afterwards, because changing the text here would
    // upset the iterators over blocks and fragments.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            const int start = fragment.position(), end = start + fragment.length();
            if (f.property(Hidden).toBool()) {
                // An empty replacement deletes the run. lastField is left alone, so the rest of a
                // field interrupted by hidden text joins this deletion instead of printing its
                // number a second time.
                runs.append({start, end, {}});
                continue;
            }
            const QString name = f.hasProperty(FieldInstruction) ? fieldName(f) : QString();
            if (page == 0 || (name != QLatin1String("PAGE") && name != QLatin1String("NUMPAGES"))) {
                lastField = -1;
                continue;
            }
            // A field's result may come in several fragments: the first takes the number.
            const int number = f.property(FieldNumber).toInt();
            // Fragments 10-11 and 11-12 of field 4 become one run 10-12 and get one number. The
            // field number is compared as well, since two page fields may stand side by side.
            if (number == lastField && !runs.isEmpty() && runs.last().end == start) {
                runs.last().end = end;
                continue;
            }
            lastField = number;
            runs.append({start, end, QString::number(name == QLatin1String("PAGE") ? page : pageCount)});
        }
    QTextCursor cursor(doc.get());
    // Working from the last run to the first keeps the earlier positions valid, although "1" may
    // become "12" or vanish.
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        cursor.setPosition(it->start);
        cursor.setPosition(it->end, QTextCursor::KeepAnchor);
        // The cursor stands at the run's end, so this is the format of the run's last character.
        // It has to be read before insertText replaces the selection.
        const QTextCharFormat f = cursor.charFormat();
        cursor.insertText(it->text, f);
    }
    return doc;
}

} // namespace

std::optional<QList<int>> parsePageList(const QString &text, int pageCount)
{
    // Group 2 tells "8" from "8-", and group 3 is empty for the open range. Six digits at most
    // keep toInt from overflowing and bound the loop below.
    static const QRegularExpression item(QStringLiteral("^\\s*(\\d{1,6})\\s*(?:(-)\\s*(\\d{0,6}))?\\s*$"));
    QList<int> pages;
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,;]")));
    for (const QString &part : parts) {
        // Empty items are passed over: "1,,3" gives pages 1 and 3, and a blank text gives an empty
        // list rather than nullopt.
        if (part.trimmed().isEmpty())
            continue;
        const QRegularExpressionMatch m = item.match(part);
        if (!m.hasMatch())
            return std::nullopt;
        int from = m.captured(1).toInt();
        int to = m.captured(2).isEmpty() ? from : m.captured(3).isEmpty() ? pageCount : m.captured(3).toInt();
        // One page number below 1 rejects the whole list, so "2, 0" prints nothing instead of page
        // 2.
        if (from < 1 || to < 1)
            return std::nullopt;
        // "13-8" prints the same pages as "8-13", in the order written
        const int step = to >= from ? 1 : -1;
        // The end test is equality and comes after the append, so both directions include their
        // last page. With 10 pages, "13-8" walks 13 to 8 and keeps 10, 9, 8.
        for (int p = from;; p += step) {
            if (p >= 1 && p <= pageCount)
                pages.append(p);
            if (p == to)
                break;
        }
    }
    return pages;
}

int copiesFrom(const QString &text)
{
    // "100" has too many digits to match and "11" matches but is out of range; both end as one
    // copy.
    static const QRegularExpression digits(QStringLiteral("^\\s*(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = digits.match(text);
    const int n = m.hasMatch() ? m.captured(1).toInt() : 1;
    return n >= 1 && n <= 10 ? n : 1;
}

QList<int> pagesToPrint(const PrintChoice &choice, int currentPage, int pageCount)
{
    QList<int> pages;
    switch (choice.range) {
    case PageRange::All:
        for (int p = 1; p <= pageCount; ++p)
            pages.append(p);
        break;
    case PageRange::Current:
        if (currentPage >= 1 && currentPage <= pageCount)
            pages.append(currentPage);
        break;
    case PageRange::Selected:
        // A list that cannot be read counts as an empty one here, so the run sends no page.
        pages = parsePageList(choice.pages, pageCount).value_or(QList<int>());
        break;
    }
    // The sides are filtered by page number, not by place in the list: "1, 3, 4" with Even leaves
    // page 4.
    if (choice.sides != PageSides::All)
        pages.removeIf([&](int p) { return (p % 2 == 0) != (choice.sides == PageSides::Even); });
    // Copies are collated: pages 1 and 2 in two copies give 1, 2, 1, 2. The count is clamped here
    // because a PrintChoice can be filled without copiesFrom.
    QList<int> run;
    for (int c = 0; c < std::clamp(choice.copies, 1, 10); ++c)
        run += pages;
    return run;
}

HeaderSlot headerSlot(const Document &doc, int page)
{
    if (doc.headerFooterNever)
        return HeaderSlot::None;
    return page == 1 && doc.page.titlePage ? HeaderSlot::FirstPage : HeaderSlot::AllPages;
}

std::unique_ptr<QTextDocument> partForPage(const Document &doc, bool footer, int page, int pageCount)
{
    const HeaderSlot slot = headerSlot(doc, page);
    if (slot == HeaderSlot::None)
        return nullptr;
    // With a title page, page 1 uses its own slot even when that is empty. It then has no header
    // or footer and does not fall back to the common one.
    const QTextDocument *part = slot == HeaderSlot::FirstPage ? (footer ? doc.firstFooter() : doc.firstHeader())
                                                              : (footer ? doc.footer() : doc.header());
    if (isEmptyPart(part))
        return nullptr;
    return printable(*part, page, pageCount);
}

// Both the document and the device are kept by reference or pointer, so they must outlive this
// object.
Pages::Pages(const Document &doc, QPaintDevice *device) : m_doc(doc), m_device(device)
{
    // A twip is 1/1440 inch: at 600 dots per inch one twip is about 0.417 pixels. The vertical
    // resolution serves both directions.
    m_scale = device->logicalDpiY() / 1440.0;
    const PageSetup &p = doc.page;
    // The sides are swapped only when the paper is marked landscape but stored upright: 11906 x
    // 16838 becomes 16838 x 11906, while a sheet already wider than high stays as it is.
    const int width = p.landscape && p.paperWidth < p.paperHeight ? p.paperHeight : p.paperWidth;
    const int height = p.landscape && p.paperWidth < p.paperHeight ? p.paperWidth : p.paperHeight;
    m_paper = QSizeF(width * m_scale, height * m_scale);
    // Margins wider than the paper would give a zero or negative text area. The floor of half an
    // inch keeps the page height positive, which the divisions in pageOf and pageStarts rely on.
    const int textWidth = std::max(720, width - p.marginLeft - p.marginRight - p.gutter);
    const int textHeight = std::max(720, height - p.marginTop - p.marginBottom);
    m_text = QSizeF(textWidth * m_scale, textHeight * m_scale);
    // Page 0 keeps the stored text of number fields in the body, which is laid out once for all
    // pages.
    m_body = printable(*doc.body(), 0, 0);
    m_body->documentLayout()->setPaintDevice(device);
    // The frame and document margins are cleared so that page n begins exactly at (n - 1) times
    // the text height. pageOf, pageStarts and paint all calculate with that.
    QTextFrameFormat frame = m_body->rootFrame()->frameFormat();
    frame.setMargin(0);
    frame.setPadding(0);
    frame.setBorder(0);
    m_body->rootFrame()->setFrameFormat(frame);
    m_body->setDocumentMargin(0);
    m_body->setPageSize(m_text);
}

Pages::~Pages() = default;

int Pages::count() const
{
    return std::max(1, m_body->pageCount());
}

int Pages::pageOf(int position) const
{
    // characterCount includes the final paragraph mark, hence the last valid position is one less.
    const QTextBlock block = m_body->findBlock(std::clamp(position, 0, m_body->characterCount() - 1));
    if (!block.isValid() || !block.layout())
        return 1;
    // The line's place in its block: its top, a little in so a line on a page's edge counts where it is drawn.
    double y = m_body->documentLayout()->blockBoundingRect(block).top();
    const QTextLine line = block.layout()->lineForTextPosition(std::clamp(position - block.position(), 0, block.length() - 1));
    if (line.isValid())
        y += line.y() + line.height() / 2;
    // With a text height of 1000, a line whose middle is at 2050 is on page 3.
    return std::clamp(int(y / m_text.height()) + 1, 1, count());
}

QList<int> Pages::pageStarts() const
{
    QList<int> starts;
    int page = 1;
    for (QTextBlock b = m_body->begin(); b.isValid(); b = b.next()) {
        if (!b.layout())
            continue;
        const double top = m_body->documentLayout()->blockBoundingRect(b).top();
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            const QTextLine line = b.layout()->lineAt(i);
            const int at = std::clamp(int((top + line.y() + line.height() / 2) / m_text.height()) + 1, 1, count());
            // A line that jumps from page 1 to page 3 is entered twice, so entry i always belongs
            // to page i + 2.
            for (; page < at; ++page)
                starts << b.position() + line.textStart();
        }
    }
    return starts;
}

void Pages::layoutPart(QTextDocument *part) const
{
    part->documentLayout()->setPaintDevice(m_device);
    part->setDocumentMargin(0);
    // Only the width is fixed. The height follows from the content, and paint needs it to place
    // the footer.
    part->setTextWidth(m_text.width());
}

void Pages::paintPart(QPainter &painter, QTextDocument *part, double x, double y) const
{
    layoutPart(part);
    painter.save();
    painter.translate(x, y);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = QRectF(QPointF(0, 0), part->size());
    part->documentLayout()->draw(&painter, context);
    paintParagraphBorders(painter, part, context.clip);
    painter.restore();
}

void Pages::paint(QPainter &painter, int page, bool mirrored) const
{
    const PageSetup &p = m_doc.page;
    int leftTwips = p.marginLeft + p.gutter;
    // On an even page of a bound document the inner margin is on the right.
    if (mirrored && page % 2 == 0)
        leftTwips = p.marginRight;
    const double left = leftTwips * m_scale, top = p.marginTop * m_scale;
    const int pages = count();
    if (auto header = partForPage(m_doc, false, page, pages))
        paintPart(painter, header.get(), left, p.headerY * m_scale);
    if (auto footer = partForPage(m_doc, true, page, pages)) {
        // The footer's last line sits its distance above the paper's edge.
        layoutPart(footer.get());
        paintPart(painter, footer.get(), left, m_paper.height() - p.footerY * m_scale - footer->size().height());
    }
    painter.save();
    painter.translate(left, top - (page - 1) * m_text.height());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    const QRectF area(0, (page - 1) * m_text.height(), m_text.width(), m_text.height());
    painter.setClipRect(area);
    // A paragraph that opens the next page starts right on this page's lower edge: it is left out
    // here, not drawn under the clip, or the PDF would carry its text on both pages.
    context.clip = area.adjusted(0, 0, 0, -1);
    m_body->documentLayout()->draw(&painter, context);
    paintParagraphBorders(painter, m_body.get(), context.clip);
    painter.restore();
}

void preparePaper(const Document &doc, QPagedPaintDevice *device)
{
    const PageSetup &p = doc.page;
    // Twentieths of a point become points, short side first, because the orientation is given
    // separately. Passing a wide size together with Landscape would turn the sheet twice.
    const QSizeF paper(std::min(p.paperWidth, p.paperHeight) / 20.0, std::max(p.paperWidth, p.paperHeight) / 20.0);
    const bool landscape = p.landscape || p.paperWidth > p.paperHeight;
    // The margins are zero because paint expects its origin in the paper's corner and adds the
    // document's margins itself.
    device->setPageLayout(QPageLayout(QPageSize(paper, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                                      landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                      QPageLayout::Point));
}

int print(const Document &doc, QPagedPaintDevice *device, const PrintChoice &choice, int currentPage)
{
    QPainter painter;
    if (!painter.begin(device))
        return 0;
    const Pages pages(doc, device);
    const QList<int> run = pagesToPrint(choice, currentPage, pages.count());
    const bool mirror = choice.mirrorMargins || doc.page.mirrorMargins;
    for (qsizetype i = 0; i < run.size(); ++i) {
        // Beginning the painter already opens the first page, so newPage comes between pages only.
        if (i > 0)
            device->newPage();
        pages.paint(painter, run[i], mirror);
    }
    painter.end();
    return int(run.size());
}

bool writePdf(const Document &doc, const QString &path, const PrintChoice &choice, int currentPage, const QString &creator,
              QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    int sent = 0;
    {
        // The writer writes into the file, so this block ends its life before the file is
        // committed or cancelled.
        QPdfWriter pdf(&file);
        // The resolution comes before print, since Pages derives its pixel scale from it.
        pdf.setResolution(600);
        pdf.setCreator(creator);
        pdf.setTitle(QFileInfo(path).completeBaseName());
        preparePaper(doc, &pdf);
        sent = print(doc, &pdf, choice, currentPage);
    }
    // Either the painter could not begin or the choice named no page. Cancelling leaves a file
    // already at the path as it was.
    if (sent == 0) {
        file.cancelWriting();
        if (error)
            *error = QStringLiteral("No page to print");
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace Rtf
