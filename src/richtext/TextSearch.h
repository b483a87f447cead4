#pragma once

#include <QTextCursor>
#include <QTextDocument>

// Finding and replacing in a text document: the search wraps round to the start once, and a
// replacement of every match is one step to undo.
namespace Rtf {

// The next match after the cursor, from the start again when the end is reached; null when none.
QTextCursor findNext(QTextDocument *doc, const QString &text, const QTextCursor &from, QTextDocument::FindFlags flags);
// Replaces every match and returns how many there were.
int replaceAll(QTextDocument *doc, const QString &text, const QString &with, QTextDocument::FindFlags flags);

} // namespace Rtf
