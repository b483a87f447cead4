#include "richtext/TextSearch.h"

namespace Rtf {

QTextCursor findNext(QTextDocument *doc, const QString &text, const QTextCursor &from, QTextDocument::FindFlags flags)
{
    if (text.isEmpty())
        return {};
    QTextCursor found = doc->find(text, from, flags);
    if (found.isNull()) {
        QTextCursor edge(doc);
        if (flags & QTextDocument::FindBackward)
            edge.movePosition(QTextCursor::End);
        found = doc->find(text, edge, flags);
    }
    return found;
}

int replaceAll(QTextDocument *doc, const QString &text, const QString &with, QTextDocument::FindFlags flags)
{
    if (text.isEmpty())
        return 0;
    flags &= ~QTextDocument::FindBackward;
    int count = 0;
    QTextCursor edit(doc);
    edit.beginEditBlock();
    // Each search goes on after the text put in, so a replacement holding the text is not found again.
    for (QTextCursor c = doc->find(text, 0, flags); !c.isNull(); c = doc->find(text, c, flags)) {
        c.insertText(with);
        ++count;
    }
    edit.endEditBlock();
    return count;
}

} // namespace Rtf
