#pragma once

#include "editors/RtfEditorSettings.h"

#include <QList>
#include <QTextEdit>
#include <QWidget>

// The word processor's text box. Besides the text it draws what the text engine leaves out
// (paragraph borders) and the marks the view switches ask for: bookmarks, table gridlines, the
// anchors of pictures, where printed pages start, the desk around the page, the edit area and a
// gutter with the outline level of headings.
class RtfTextView : public QTextEdit
{
public:
    explicit RtfTextView(QWidget *parent = nullptr);

    // The switches are read when painting; call viewChanged() after changing them.
    void setView(const RtfEditorSettings *settings) { m_settings = settings; }
    const RtfEditorSettings *view() const { return m_settings; }
    void viewChanged();
    // Where printed pages 2, 3 … start, as positions of the body's text.
    void setPageStarts(const QList<int> &positions);
    const QList<int> &pageStarts() const { return m_pageStarts; }
    bool on(RtfEditorSettings::Switch which) const { return m_settings && m_settings->switches[which]; }
    // Pixels on screen per pixel of the text's formats (the zoom lays the text out larger).
    double scale() const;

    static constexpr int GutterWidth = 26;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class RtfGutter;
    const RtfEditorSettings *m_settings = nullptr;
    QList<int> m_pageStarts;
    QWidget *m_gutter;

    // The first and last positions of the text in sight.
    std::pair<int, int> visibleRange() const;
    void paintBookmarks(QPainter &painter, int from, int to);
    void paintGridlines(QPainter &painter, const QRectF &visible);
    void paintAnchors(QPainter &painter, int from, int to);
    void paintPageStarts(QPainter &painter, int from, int to);
    void paintGutter(QPainter &painter);
};

// The ruler over the text: the page's text width marked in centimetres or inches at the zoom,
// the cursor's paragraph indents and its tab stops.
class RtfRuler : public QWidget
{
public:
    RtfRuler(RtfTextView *text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where the ruler puts a length of the text's formats (pixels) and where its text starts.
    double origin() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RtfTextView *m_text;
};
