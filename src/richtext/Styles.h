#pragma once

#include <QString>
#include <QStringList>

#include <utility>

class QTextCursor;
class QTextDocument;

// The paragraph styles of a document's style sheet put to work on its text, and the table of
// contents built from the paragraphs of the heading styles.
namespace Rtf {

class Document;

// The number of the paragraph style of that name (case aside), or -1.
int styleNumber(const Document &doc, const QString &name);
// The names of the paragraph styles, in the style sheet's order.
QStringList paragraphStyles(const Document &doc);
// Adds "Normal" and "heading 1" to "heading 3" where the style sheet lacks them; how many were added.
int createAutoStyles(Document &doc);
// Makes (or redefines) a paragraph style from the look of the cursor's paragraph and its first
// character; the paragraph takes the style. The style's number.
int defineStyle(Document &doc, const QString &name, QTextCursor cursor);
// The paragraphs the cursor touches take the style: its paragraph format, its character format
// over their text, its outline level. False when there is no such style.
bool applyStyle(const Document &doc, int number, QTextCursor cursor);
// The paragraphs keep their look but belong to no style.
void clearStyle(QTextCursor cursor);

// The table of contents is a TOC field whose result is whole paragraphs (their TocField
// property); one from older documents sits at the start of the body under the bookmark of this name.
inline constexpr const char *TocBookmark = "TOC";
bool hasTableOfContents(QTextDocument *body);
// The field's instruction for headings of these levels, and the levels an instruction names
// (1 to 9 when it names none).
QString tocInstruction(int fromLevel, int toLevel);
std::pair<int, int> tocLevels(const QString &instruction);
// Builds the table of contents from the heading paragraphs of its levels, where the document has
// one (keeping its levels), else at the start of the body for levels 1 to 9: the title, then a
// line per heading (indented by its level, linked to a bookmark put on the heading, its page
// after a dotted right tab, 2880 twips short of the right margin). Made for the first time, a
// page break puts the text after it on the next page. The headings listed, in order.
QStringList buildTableOfContents(Document &doc, const QString &title = QStringLiteral("Table Of Contents:"));

} // namespace Rtf
