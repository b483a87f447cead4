/*
 * Finds, lists and sets bookmarks that live in the character formats of a Qt document, so there is
 * no separate table to keep in step when text is edited. A bookmark over text is an anchor name on
 * each fragment it covers; an empty one is a name in the PointBookmarks property of the character
 * after it. Reading looks at both, while addBookmark() writes anchors only.
 */
#include "richtext/Bookmarks.h"

#include "richtext/RtfDocument.h"

#include <QTextBlock>
#include <QTextDocument>

namespace Rtf {

namespace {

template<typename Visit>
void eachFragment(const QTextDocument *doc, Visit visit)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            visit(it.fragment());
}

} // namespace

QStringList bookmarks(const QTextDocument *doc)
{
    // A name spread over several fragments is listed once, at its first place in the text.
    QStringList names;
    eachFragment(doc, [&](const QTextFragment &f) {
        const QTextCharFormat format = f.charFormat();
        QStringList here = format.property(PointBookmarks).toStringList();
        if (format.isAnchor())
            here += format.anchorNames();
        for (const QString &n : std::as_const(here))
            if (!names.contains(n))
                names << n;
    });
    return names;
}

QTextCursor findBookmark(QTextDocument *doc, const QString &name)
{
    // One bookmark may be cut into fragments by other formatting, so the selection runs from the
    // first fragment with the name to the end of the last: pieces 10-14 and 14-20 select 10-20.
    int start = -1, end = -1;
    eachFragment(doc, [&](const QTextFragment &f) {
        const QTextCharFormat format = f.charFormat();
        if (start < 0 && format.property(PointBookmarks).toStringList().contains(name))
            start = end = f.position();
        if (format.isAnchor() && format.anchorNames().contains(name)) {
            if (start < 0 || start == end)
                start = start < 0 ? f.position() : start;
            end = f.position() + f.length();
        }
    });
    if (start < 0)
        return {};
    QTextCursor c(doc);
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    return c;
}

bool addBookmark(QTextCursor cursor, const QString &name)
{
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    if (!cursor.hasSelection() || name.trimmed().isEmpty())
        return false;
    // Each fragment keeps the names it had: a bookmark may lie over another.
    const int from = cursor.selectionStart(), to = cursor.selectionEnd();
    QTextDocument *doc = cursor.document();
    // The pieces are collected before anything is changed, because merging formats splits
    // fragments and would upset the walk. A selection 3-12 over fragments 0-5 and 5-20 gives 3-5
    // and 5-12.
    QList<std::pair<int, int>> pieces;
    eachFragment(doc, [&](const QTextFragment &f) {
        const int a = std::max(from, f.position()), b = std::min(to, f.position() + f.length());
        if (a < b)
            pieces.append({a, b});
    });
    QTextCursor edit(doc);
    edit.beginEditBlock();
    for (const auto &[a, b] : pieces) {
        QTextCursor piece(doc);
        piece.setPosition(a);
        piece.setPosition(b, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        QTextCursor probe(doc);
        // A cursor reports the format of the character before it, so a + 1 reads the piece's first
        // character.
        probe.setPosition(a + 1);
        QStringList names = probe.charFormat().isAnchor() ? probe.charFormat().anchorNames() : QStringList();
        if (!names.contains(name))
            names << name;
        format.setAnchor(true);
        format.setAnchorNames(names);
        piece.mergeCharFormat(format);
    }
    edit.endEditBlock();
    return true;
}

} // namespace Rtf
