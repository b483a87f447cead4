#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextFormat>

#include <memory>

class QTextDocument;

// A rich-text document as the word processor keeps it: the body, the headers and footers as
// documents of their own, the page set-up and the style sheet. Read from RTF and written back as
// 7-bit RTF; what QTextDocument cannot show itself (field codes, bookmarks without text, borders,
// tab leaders, the original bytes of pictures) rides along in the format properties below.
namespace Rtf {

// Properties of QTextFormat used to carry what the text engine has no slot for.
enum Property {
    Hidden = 0x100000 + 1,      // char: hidden text (\v)
    UnderlineWord,              // char: RTF underline word when Qt draws a simpler kind (uldb, ulth, ulw …)
    DoubleStrike,               // char: \striked1
    FieldInstruction,           // char: instruction of a field whose result this text is (PAGE, TOC …)
    FieldNumber,                // char: fields next to each other stay apart
    PointBookmarks,             // char: bookmarks that start and end just before this character
    CharStyle,                  // char: character style number (\cs)
    VerticalOffset,             // char: \up/\dn in half points (positive up)
    ParagraphStyle,             // block: paragraph style number (\s)
    KeepWithNext,               // block: \keepn
    KeepTogether,               // block: \keep
    TabLeaders,                 // block: QVariantList of leader words, one per tab position
    Borders,                    // block/cell: QVariantMap side → QVariantMap{style,width,color,space}
    Shading,                    // block/cell: \shadingN (hundredths of a percent)
    ListIndentTwips,            // block in a list: \li of the paragraph, kept apart from the list's own indent
    ListFirstTwips,             // block in a list: \fi of the paragraph
    ListNumber,                 // list: \ls of the list
    ListLevel,                  // list: \ilvl of the list
    ListLevelText,              // list: the level text with its placeholders as \x0 … \x8
    ListNfc,                    // list: \levelnfc
    ListStart,                  // list: the first number
    PictureBytes,               // image: the picture's bytes as stored
    PictureKind,                // image: pngblip, jpegblip, emfblip, wmetafile8, dibitmap0 …
    PictureSize,                // image: QSize of \picw \pich
    PictureGoal,                // image: QSize of \picwgoal \pichgoal in twips
    PictureScale,               // image: QSize of \picscalex \picscaley in percent
    CellMerge,                  // cell: nothing here; spans live in the table
    RowHeight,                  // table: \trrh of the rows, QVariantList
    RowLeft,                    // table: \trleft
    RowGap,                     // table: \trgaph
    TocField                    // block: a line of a table of contents field; the field's instruction
};

// Where headers and footers are printed.
enum class HeaderFooterPrint { Never = 0, AllPages = 1, NotFirstPage = 2, OnlyFirstPage = 3 };

struct PageSetup
{
    int paperWidth = 11906;     // twips
    int paperHeight = 16838;
    int marginLeft = 1880;
    int marginRight = 1880;
    int marginTop = 1440;
    int marginBottom = 1440;
    int headerY = 720;
    int footerY = 720;
    int gutter = 0;
    bool landscape = false;
    bool titlePage = false;     // a first page with headers and footers of its own
    bool mirrorMargins = false;
    bool operator==(const PageSetup &) const = default;
};

struct Font
{
    QString name;
    int charset = 0;            // \fcharset
    QByteArray family = "fnil"; // froman, fswiss …
    int pitch = 0;              // \fprq
};

struct Style
{
    int number = 0;
    bool character = false;     // \cs instead of \s
    QString name;
    int basedOn = -1;
    int next = -1;
    QTextCharFormat charFormat;
    QTextBlockFormat blockFormat;
};

class Document
{
public:
    Document();
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    QTextDocument *body() const { return m_body.get(); }
    QTextDocument *header() const { return m_header.get(); }
    QTextDocument *footer() const { return m_footer.get(); }
    QTextDocument *firstHeader() const { return m_firstHeader.get(); }
    QTextDocument *firstFooter() const { return m_firstFooter.get(); }

    PageSetup page;
    QList<Style> styles;
    QMap<QString, Font> fonts;          // by name: the charset and family a font came with
    QString defaultFont = QStringLiteral("Times New Roman");
    double defaultSize = 12;
    bool headerFooterNever = false;     // kept but not printed

    HeaderFooterPrint headerFooterPrint() const;
    // Moves the header and footer text between the all-pages and first-page slots.
    void setHeaderFooterPrint(HeaderFooterPrint choice);

    void clear();

private:
    std::unique_ptr<QTextDocument> m_body, m_header, m_footer, m_firstHeader, m_firstFooter;
    // The last choice made: with no header or footer text yet, it alone says which slots the text goes to.
    HeaderFooterPrint m_chosen = HeaderFooterPrint::AllPages;
};

// Reads RTF (any 8-bit bytes; code pages by \ansicpg and the fonts' charsets). Text that is not
// RTF becomes plain paragraphs. Never fails: what it does not understand is skipped.
void read(const QByteArray &rtf, Document &doc);
// Writes the document as RTF in 7-bit ASCII: \'hh and \uN for other characters, pictures in hex.
QByteArray write(const Document &doc);

// The readable text of a document's body: paragraphs, tabs and table cells kept, hidden text,
// pictures and field codes left out.
QString plainText(const QByteArray &rtf);
QString plainText(const QTextDocument &doc);

// Shows an RTF document read-only: the body with its pictures, hidden text left out.
void show(const QByteArray &rtf, QTextDocument *target);

// Pictures linked to a file (an INCLUDEPICTURE field that stores no picture data): the file the
// instruction names, the instruction for a file, and the picture as shown: read from the file
// when it is a picture on this computer, else a placeholder. Only a plain local file is read,
// never a device, a pipe or a network address.
QString linkedPicturePath(const QString &instruction);
QString linkInstruction(const QString &path);
QImage linkedPicture(const QString &path);

// RTF's number format (\\levelnfc) of a list style: 0 decimal … 4 lower letters, 23 a bullet,
// 255 no number.
int listNumberFormat(QTextListFormat::Style style);

// The instruction of a field is a table of contents (TOC \o "1-3" \h …).
bool isTocField(const QString &instruction);

// A line-per-paragraph description of the text and its formats, for comparing documents.
QString describe(const Document &doc);

} // namespace Rtf
