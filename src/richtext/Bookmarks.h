#pragma once

#include <QStringList>
#include <QTextCursor>

class QTextDocument;

// Bookmarks of a text document: names on the characters they cover, or on the character right
// after a bookmark that covers nothing.
namespace Rtf {

QStringList bookmarks(const QTextDocument *doc);
// Selects the bookmark's text (or puts the cursor on it); null when the document has none so named.
QTextCursor findBookmark(QTextDocument *doc, const QString &name);
// Names the selection, or the word at the cursor when nothing is selected; false when the
// cursor is on no text.
bool addBookmark(QTextCursor cursor, const QString &name);

} // namespace Rtf
