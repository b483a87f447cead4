/*
 * Draws the word processor's text with its overlays, the strip at its left and the ruler. The text
 * view lets QTextEdit paint first, then adds what the settings switch on: the marks tied to the
 * document's geometry in document coordinates, the rest in viewport coordinates from cursor
 * rectangles. The strip is a thin widget that hands its painting back to the view, which knows the
 * document and the range in sight. The ruler reads the same view for settings, scale, scroll
 * position and the current paragraph, and repaints as the cursor moves or the text scrolls
 * sideways.
 */
#include "editors/RtfView.h"

#include "richtext/Paragraphs.h"
#include "richtext/RtfDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QMap>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace {
const QColor kMarks(0, 0x80, 0x80);         // bookmarks and anchors
const QColor kGrid(0xa0, 0xa0, 0xa0);
const QColor kDesk(0xa8, 0xa8, 0xa8);

// Collects tables at any depth. A table is itself a frame, so the recursion also goes into its
// cells and finds the tables nested there.
void tablesOf(const QTextFrame *frame, QList<const QTextTable *> &tables)
{
    for (const QTextFrame *child : frame->childFrames()) {
        if (const auto *table = qobject_cast<const QTextTable *>(child))
            tables << table;
        tablesOf(child, tables);
    }
}
} // namespace

// The strip left of the text: the outline level of each heading in sight.
class RtfGutter : public QWidget
{
public:
    explicit RtfGutter(RtfTextView *text) : QWidget(text), m_text(text) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_text->paintGutter(painter);
    }

private:
    RtfTextView *m_text;
};

// The strip is a child of the text edit and not of its viewport, so scrolling the text does not
// move or repaint it; the scroll bar's signal does. It stays hidden until viewChanged() reads the
// settings.
RtfTextView::RtfTextView(QWidget *parent) : QTextEdit(parent), m_gutter(new RtfGutter(this))
{
    m_gutter->hide();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_gutter, qOverload<>(&QWidget::update));
}

// The factor from 96 dpi pixels to the zoomed view: zoom 150 on a 96 dpi screen gives 96 * 150 /
// 100 / 96 = 1.5. With no settings attached the zoom counts as 100.
double RtfTextView::scale() const
{
    const int zoom = m_settings ? m_settings->zoom : 100;
    return zoom == 100 ? 1.0 : logicalDpiY() * zoom / 100.0 / 96.0;
}

void RtfTextView::viewChanged()
{
    const bool gutter = on(RtfEditorSettings::ShowGutter);
    // The left margin moves the viewport aside to make room for the strip; without it the strip
    // would cover the text.
    setViewportMargins(gutter ? GutterWidth : 0, 0, 0, 0);
    m_gutter->setVisible(gutter);
    // A null event asks only for the strip to be placed again; resizeEvent() then skips the base
    // class, which needs a real event.
    resizeEvent(nullptr);
    viewport()->update();
    m_gutter->update();
}

void RtfTextView::setPageStarts(const QList<int> &positions)
{
    // An unchanged list costs no repaint. A new one is kept even while page marks are off, so they
    // are right once switched on.
    if (positions == m_pageStarts)
        return;
    m_pageStarts = positions;
    if (on(RtfEditorSettings::ShowPages))
        viewport()->update();
}

void RtfTextView::resizeEvent(QResizeEvent *event)
{
    if (event)
        QTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    m_gutter->setGeometry(r.left(), r.top(), GutterWidth, r.height());
}

// The text positions nearest the viewport's top left and bottom right corners, put in ascending
// order. The painters below use them to visit only the blocks in sight.
std::pair<int, int> RtfTextView::visibleRange() const
{
    const int from = cursorForPosition(QPoint(0, 0)).position();
    const int to = cursorForPosition(QPoint(viewport()->width(), viewport()->height())).position();
    return {std::min(from, to), std::max(from, to)};
}

void RtfTextView::paintEvent(QPaintEvent *event)
{
    // The text goes first, so that the marks land on top of it.
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.save();
    // From here to restore() the painter works in document coordinates. The event's rectangle is
    // moved by the same offset, so that both can be compared with the layout's rectangles.
    painter.translate(-offset);
    const QRectF visible = QRectF(event->rect()).translated(offset);
    Rtf::paintParagraphBorders(painter, document(), visible);
    // The text width is not positive when lines are not wrapped to a width; the laid-out size
    // stands in for it.
    const double textWidth = document()->textWidth() > 0 ? document()->textWidth() : document()->size().width();
    if (on(RtfEditorSettings::ShowEditionArea)) {
        // The box the text may fill: the page's text width inside the box's own margin.
        const double m = document()->documentMargin();
        painter.setPen(QPen(kGrid, 1, Qt::DotLine));
        painter.drawRect(QRectF(m, m, textWidth - 2 * m, document()->size().height() - 2 * m));
    }
    if (on(RtfEditorSettings::ShowGridlines))
        paintGridlines(painter, visible);
    painter.restore();
    // Only a fixed wrap width gives the page a right edge. A width of 600 scrolled by 100 puts
    // that edge at 500, and the desk fills from there to the viewport's side.
    if (on(RtfEditorSettings::ShowBackground) && lineWrapMode() == FixedPixelWidth) {
        // The desk beside the page.
        const double right = textWidth - offset.x();
        if (right < viewport()->width())
            painter.fillRect(QRectF(right, 0, viewport()->width() - right, viewport()->height()), kDesk);
    }

    // The remaining marks take their places from cursorRect(), which already allows for scrolling,
    // so they need the painter restored above.
    const auto [from, to] = visibleRange();
    if (on(RtfEditorSettings::ShowBookmarks))
        paintBookmarks(painter, from, to);
    if (on(RtfEditorSettings::ShowAnchors))
        paintAnchors(painter, from, to);
    if (on(RtfEditorSettings::ShowPages))
        paintPageStarts(painter, from, to);
}

void RtfTextView::paintBookmarks(QPainter &painter, int from, int to)
{
    // Each bookmark's extent in sight: a bracket where it starts and one where it ends; a bookmark
    // that covers nothing is a bar.
    QMap<QString, std::pair<int, int>> extents;
    QList<int> points;
    const QTextDocument *doc = document();
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            if (f.hasProperty(Rtf::PointBookmarks))
                points << frag.position();
            if (!f.isAnchor())
                continue;
            // One bookmark may run over several fragments, wherever the character format changes:
            // pieces 10-15 and 15-20 of one name become the extent 10-20. A fragment may also
            // carry several names, each with its own extent.
            for (const QString &name : f.anchorNames()) {
                auto e = extents.find(name);
                if (e == extents.end())
                    extents.insert(name, {frag.position(), frag.position() + frag.length()});
                else
                    e->second = frag.position() + frag.length();
            }
        }
    painter.setPen(QPen(kMarks, 1.5));
    // The sign of the tick gives the bracket's side: positive opens to the right, negative closes
    // to the left, and zero leaves a plain bar.
    const auto mark = [&](int position, int tick) {
        QTextCursor c(document());
        c.setPosition(position);
        const QRect r = cursorRect(c);
        const double x = r.left() + 0.5;
        painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        if (tick) {
            painter.drawLine(QPointF(x, r.top()), QPointF(x + tick, r.top()));
            painter.drawLine(QPointF(x, r.bottom()), QPointF(x + tick, r.bottom()));
        }
    };
    // Iterating a QMap yields its values, so the pair unpacks into start and end; the names are
    // not needed any more.
    for (const auto &[start, end] : extents) {
        mark(start, 3);
        mark(end, -3);
    }
    for (int point : points)
        mark(point, 0);
}

void RtfTextView::paintGridlines(QPainter &painter, const QRectF &visible)
{
    // Dotted lines round every cell, where a table draws no borders of its own too.
    QList<const QTextTable *> tables;
    tablesOf(document()->rootFrame(), tables);
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    painter.setPen(QPen(kGrid, 1, Qt::DotLine));
    for (const QTextTable *table : tables) {
        // The layout's call takes a non-const frame; the table is only measured here.
        const QRectF frame = layout->frameBoundingRect(const_cast<QTextTable *>(table));
        if (!frame.intersects(visible))
            continue;
        const double pad = table->format().cellPadding() + table->format().border();
        // The cells' edges from their text: the first paragraph's left and top, the last one's bottom.
        double right = frame.left(), bottom = frame.top();
        // Each edge starts at the far side of the frame, so the first cell measured pulls it in. A
        // column or row where no cell begins keeps that far value.
        QList<double> lefts(table->columns(), frame.right()), tops(table->rows(), frame.bottom());
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // A merged cell is returned for every slot it covers; it is measured once, at its
                // own first row and column.
                if (cell.row() != r || cell.column() != c)
                    continue;
                const QRectF first = layout->blockBoundingRect(cell.firstCursorPosition().block());
                const QRectF last = layout->blockBoundingRect(cell.lastCursorPosition().block());
                lefts[c] = std::min(lefts[c], first.left() - pad);
                tops[r] = std::min(tops[r], first.top() - pad);
                bottom = std::max(bottom, last.bottom() + pad);
                // Only cells that reach the last column set the right edge: in three columns, a
                // cell at column 1 spanning 2 does, as 1 + 2 = 3.
                if (c + cell.columnSpan() == table->columns())
                    right = std::max(right, first.right() + pad);
            }
        const double left = lefts.isEmpty() ? frame.left() : lefts.first(), top = tops.isEmpty() ? frame.top() : tops.first();
        // Drops edges at or beyond the right side, which is drawn once on its own after the loops.
        for (double x : lefts)
            if (x < right)
                painter.drawLine(QPointF(x, top), QPointF(x, bottom));
        for (double y : tops)
            if (y < bottom)
                painter.drawLine(QPointF(left, y), QPointF(right, y));
        painter.drawLine(QPointF(right, top), QPointF(right, bottom));
        painter.drawLine(QPointF(left, bottom), QPointF(right, bottom));
    }
}

void RtfTextView::paintAnchors(QPainter &painter, int from, int to)
{
    // A small anchor at the top left corner of every picture.
    painter.setPen(QPen(kMarks, 1.2));
    const QTextDocument *doc = document();
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().isImageFormat())
                continue;
            QTextCursor c(document());
            // A picture is a character in the text, so the cursor placed before it gives its left
            // edge.
            c.setPosition(it.fragment().position());
            const QRect r = cursorRect(c);
            const QPointF top(r.left() + 5, r.top() + 2);
            painter.drawEllipse(top, 1.5, 1.5);
            painter.drawLine(top + QPointF(0, 1.5), top + QPointF(0, 9));
            painter.drawLine(top + QPointF(-3, 4), top + QPointF(3, 4));
            QPainterPath hook;
            hook.moveTo(top + QPointF(-4, 6));
            hook.quadTo(top + QPointF(0, 12), top + QPointF(4, 6));
            painter.drawPath(hook);
        }
}

void RtfTextView::paintPageStarts(QPainter &painter, int from, int to)
{
    // A dashed line over the first line of every printed page, with the page's number.
    painter.setPen(QPen(kGrid, 1, Qt::DashLine));
    const double width = document()->textWidth() > 0 ? document()->textWidth() : document()->size().width();
    // The line stops at the page's right edge as scrolled, or at the viewport's side when the page
    // goes on past it.
    const int right = std::min(viewport()->width(), int(width - horizontalScrollBar()->value()));
    for (int i = 0; i < m_pageStarts.size(); ++i) {
        const int position = m_pageStarts.at(i);
        if (position < from || position > to)
            continue;
        QTextCursor c(document());
        // The last position a cursor can take is one less than the character count, which includes
        // the final paragraph's end.
        c.setPosition(std::min(position, document()->characterCount() - 1));
        const int y = cursorRect(c).top() - 1;
        painter.drawLine(0, y, right, y);
        // The list begins with the second page, so index 0 is labelled 2. The number stands just
        // above the line, 4 pixels short of its end.
        painter.drawText(QRect(0, y - fontMetrics().height(), right - 4, fontMetrics().height()), Qt::AlignRight | Qt::AlignBottom,
                         QString::number(i + 2));
    }
}

void RtfTextView::paintGutter(QPainter &painter)
{
    const QRect strip = m_gutter->rect();
    painter.fillRect(strip, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(strip.topRight(), strip.bottomRight());
    painter.setPen(palette().color(QPalette::WindowText));
    QFont small = font();
    // Three quarters of the text's size, but no less than 6 points: 10 gives 7.5, while 7 would
    // give 5.25 and is held at 6.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.75));
    painter.setFont(small);
    const auto [from, to] = visibleRange();
    const QTextDocument *doc = document();
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        const int level = b.blockFormat().headingLevel();
        if (level <= 0)
            continue;
        // The viewport has no top margin, so its heights match the strip's and the heading's
        // rectangle is used as it is.
        const QRect r = cursorRect(QTextCursor(b));
        painter.drawText(QRect(0, r.top(), strip.width() - 3, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("H%1").arg(level));
    }
}

RtfRuler::RtfRuler(RtfTextView *text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("regla"));
    connect(text, &QTextEdit::cursorPositionChanged, this, qOverload<>(&QWidget::update));
    connect(text->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize RtfRuler::sizeHint() const
{
    return {200, fontMetrics().height() + 8};
}

// Where the text's left edge falls in the ruler's own coordinates. The ruler's parent must also be
// an ancestor of the text view, as mapTo() requires. With the viewport at 60 in the parent, the
// ruler at 10, a document margin of 4 and a scroll of 20, the origin is 60 - 10 + 4 - 20 = 34.
double RtfRuler::origin() const
{
    const QPoint viewport = m_text->viewport()->mapTo(parentWidget(), QPoint(0, 0)) - pos();
    return viewport.x() + m_text->document()->documentMargin() - m_text->horizontalScrollBar()->value();
}

void RtfRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const RtfEditorSettings *view = m_text->view();
    const double scale = m_text->scale();
    const double x0 = origin();
    const QTextDocument *doc = m_text->document();
    // The document's width includes its margin on both sides, while the ruler's band covers only
    // the text between them.
    const double textWidth = (doc->textWidth() > 0 ? doc->textWidth() : doc->size().width()) - 2 * doc->documentMargin();
    const QRectF band(x0, 3, std::max(0.0, textWidth), height() - 6);
    painter.fillRect(band, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(band);

    // Ticks: quarters of a centimetre or eighths of an inch, numbers at whole units.
    const bool inches = view && view->inches;
    // Pixels in one unit: 96 for an inch and about 37.8 for a centimetre, before scaling.
    const double unit = (inches ? 96.0 : 96.0 / 2.54) * scale;
    const int parts = inches ? 8 : 4;
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    painter.setFont(small);
    painter.setPen(palette().color(QPalette::WindowText));
    for (int i = 1; x0 + i * unit / parts < band.right(); ++i) {
        const double x = x0 + i * unit / parts;
        if (i % parts == 0) {
            painter.drawText(QRectF(x - 15, band.top(), 30, band.height()), Qt::AlignCenter, QString::number(i / parts));
        } else {
            // The tick halfway between two numbers is twice as tall as the others: the fourth
            // eighth of an inch, or the second quarter of a centimetre.
            const double h = i % (parts / 2) == 0 ? band.height() / 3 : band.height() / 6;
            painter.drawLine(QPointF(x, band.center().y() - h / 2), QPointF(x, band.center().y() + h / 2));
        }
    }

    // The paragraph's indents (first line above, the rest below, the right one) and its tab stops.
    const QTextBlockFormat f = m_text->textCursor().blockFormat();
    // The first line's indent counts from the left margin and may be negative. At scale 1.5, a
    // margin of 40 and an indent of -20 put the lower marker at x0 + 60 and the upper one at x0 +
    // 30.
    const double left = x0 + f.leftMargin() * scale, first = left + f.textIndent() * scale,
                 right = band.right() - f.rightMargin() * scale;
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.setPen(Qt::NoPen);
    // Pointing down, it hangs from the band's top; otherwise it stands on the bottom and points
    // up. The tip marks the exact position.
    const auto triangle = [&](double x, bool down) {
        const double y = down ? band.top() : band.bottom();
        const double d = down ? 5 : -5;
        painter.drawPolygon(QPolygonF({QPointF(x - 4, y), QPointF(x + 4, y), QPointF(x, y + d)}));
    };
    triangle(first, true);
    triangle(left, false);
    triangle(right, false);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
    for (const QTextOption::Tab &tab : f.tabPositions()) {
        // Tab positions are measured from the paragraph's left indent, so they move along with it.
        const double x = left + tab.position * scale;
        const double y = band.bottom() - 2;
        painter.drawLine(QPointF(x, y - 5), QPointF(x, y));
        // The foot points to where the text goes: left of a right tab, both sides of a centred
        // one, and right for the remaining kinds.
        if (tab.type == QTextOption::RightTab)
            painter.drawLine(QPointF(x - 4, y), QPointF(x, y));
        else if (tab.type == QTextOption::CenterTab)
            painter.drawLine(QPointF(x - 3, y), QPointF(x + 3, y));
        else
            painter.drawLine(QPointF(x, y), QPointF(x + 4, y));
    }
}
