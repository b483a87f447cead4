/*
 * Reads RTF bytes and fills a Document with body, headers, footers, styles and fonts. Reader::run
 * splits the input into braces, control words and text, and what a token means depends on the
 * destination of the innermost Group on the stack. Text and paragraphs go to that group's Sink,
 * which gathers runs into paragraphs, cells, rows and tables. When the input ends, build turns
 * each Sink into a QTextDocument. Bytes wait in m_pending for their code page, so flushText has to
 * run before the font, group or destination changes.
 */
#include "richtext/RtfDocument.h"
#include "richtext/RtfUnits.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <variant>

namespace Rtf {

namespace {

// ---------------------------------------------------------------------------------------------
// The parsed text before it becomes a QTextDocument: tables arrive cell by cell and their row
// definitions may come last, so paragraphs are collected first and laid out at the end.

struct Run
{
    // An image run holds one object replacement character here. insertParagraph ignores it and
    // inserts the image by the name in the format.
    QString text;
    QTextCharFormat format;     // an image when format.isImageFormat()
    QImage image;
};

struct Paragraph
{
    QTextBlockFormat format;
    QList<Run> runs;
    QString listKey;            // paragraphs with the same key are items of one list
    QTextListFormat listFormat;
};

// One cell of a row definition, lengths in twips. right is an edge, not a width: the cell starts
// at the edge of the cell before it, or at the row's left.
struct CellDef
{
    int right = 0;
    QVariantMap borders;        // side → QVariantMap of style, width, color, space
    QColor background;
    int shading = 0;
    Qt::Alignment vertical = Qt::AlignTop;
    bool mergeFirst = false, mergeNext = false;     // \clmgf \clmrg
    bool vmergeFirst = false, vmergeNext = false;   // \clvmgf \clvmrg
};

struct RowDef
{
    QList<CellDef> cells;
    int left = 0;
    int gap = 108;
    int height = 0;
    bool header = false;
    Qt::Alignment align = Qt::AlignLeft;
};

// The number of cells read and the number of cells defined need not agree; buildTable makes up for
// either one being short.
struct Row
{
    RowDef def;
    QList<QList<Paragraph>> cells;
};

struct Table
{
    QList<Row> rows;
};

using Item = std::variant<Paragraph, Table>;

struct PnInfo
{
    bool active = false;
    bool bullet = false;
    int level = 0;              // \pnlvlN or 10 for bullets, 11 for body
    QByteArray kind = "pndec";
    int start = 1;
    QString before, after;
    // The start number is not part of the key, so paragraphs that differ only in \pnstart stay in
    // one list.
    QString key() const { return QStringLiteral("%1|%2|%3|%4|%5").arg(level).arg(QString::fromLatin1(kind), before, after).arg(bullet); }
};

// Paragraph properties of a group. Indents, line spacing, tabs and shading stay raw until
// blockFormat, because their words may come in any order and some need each other, like \sl and
// \slmult.
struct ParaState
{
    QTextBlockFormat format;
    bool inTable = false;
    // An ls of 0 means no list.
    int ls = 0, ilvl = 0;
    PnInfo pn;
    // tabs and leaders run in parallel, entry by entry. tabKind and leader describe the next tab
    // to come and fall back to plain ones once it is added.
    QList<QTextOption::Tab> tabs;
    QVariantList leaders;
    QTextOption::TabType tabKind = QTextOption::LeftTab;
    QByteArray leader;
    QVariantMap borders;
    int li = 0, fi = 0;
    int sl = 0;
    bool slmult = false;
    int shading = 0;
    QColor background;
};

struct CharState
{
    QTextCharFormat format;
    // -1 stands for no font chosen; currentFormat then takes the default font.
    int font = -1;
};

// What the text and words of a group are for. Headers and footers are Body as well; their Sink
// tells them apart from the main text.
enum class Dest {
    Body, Skip, FontTable, FontEntry, ColorTable, StyleSheet, StyleEntry, ListTable, List, ListLevel, LevelText,
    OverrideTable, Override, Pict, Field, FieldInst, FieldResult, BookmarkStart, BookmarkEnd, Pn, PnBefore, PnAfter
};

// One flow of text: the body, a header or a footer. Runs collect in current, finished paragraphs
// go to items or to cell, cells to row, rows to table, and a finished table to items. Only whole
// paragraphs and tables reach items, in document order.
class Sink
{
public:
    QList<Item> items;
    Paragraph current;
    Table table;
    Row row;
    QList<Paragraph> cell;
    bool pageBreak = false;
    QMap<QString, bool> openBookmarks;  // name → has text
    QStringList pointBookmarks;
    QString lastPnKey;
    int pnSequence = 0;
    QString tocTail;            // a table of contents field ended inside the paragraph being read

    void addRun(const QString &text, QTextCharFormat format, const QImage &image = {})
    {
        // Each run inside an open bookmark carries its name as an anchor. The flag set here tells
        // groupEnd that the bookmark covered something and is not a mere point.
        if (!openBookmarks.isEmpty()) {
            QStringList names = format.anchorNames();
            for (auto it = openBookmarks.begin(); it != openBookmarks.end(); ++it) {
                names << it.key();
                it.value() = true;
            }
            format.setAnchor(true);
            format.setAnchorNames(names);
        }
        // A bookmark without text has nothing of its own to sit on, so it is attached to the next
        // run and then forgotten.
        if (!pointBookmarks.isEmpty()) {
            format.setProperty(PointBookmarks, pointBookmarks);
            pointBookmarks.clear();
            // An image or a single character takes the point bookmarks whole; there is nothing to
            // split off.
            if (!image.isNull() || text.size() <= 1) {
                current.runs.append({text, format, image});
                return;
            }
            // Only the first character carries the point bookmarks.
            current.runs.append({text.left(1), format, {}});
            format.clearProperty(PointBookmarks);
            current.runs.append({text.mid(1), format, {}});
            return;
        }
        // Text arrives in pieces, cut at each control word. Joining neighbours of equal format
        // makes "ab" and "cd" one run "abcd"; images stay apart, as each run holds one image.
        if (image.isNull() && !current.runs.isEmpty() && !current.runs.last().format.isImageFormat()
            && current.runs.last().format == format) {
            current.runs.last().text += text;
            return;
        }
        current.runs.append({text, format, image});
    }

    // Hands over the paragraph collected so far and leaves current empty for the next one.
    Paragraph take(const QTextBlockFormat &format, const ParaState &ps, const QTextListFormat *listFormat,
                   const QString &listKey)
    {
        Paragraph p = std::move(current);
        current = {};
        p.format = format;
        // A break from \page or \sect waits here for the next paragraph, whichever way that
        // paragraph ends.
        if (pageBreak) {
            p.format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            pageBreak = false;
        }
        // A list item keeps its indents in twips as properties and gets zero margins, because the
        // list format indents it already.
        if (listFormat) {
            p.listKey = listKey;
            p.listFormat = *listFormat;
            p.format.setProperty(ListIndentTwips, ps.li);
            p.format.setProperty(ListFirstTwips, ps.fi);
            p.format.setLeftMargin(0);
            p.format.setTextIndent(0);
        }
        return p;
    }

    void endParagraph(Paragraph p, bool inTable)
    {
        if (inTable) {
            cell.append(std::move(p));
            return;
        }
        // A paragraph outside a table closes the table before it. Without this the table would
        // come after the paragraph in items.
        flushTable();
        items.append(std::move(p));
    }

    void endCell(Paragraph p)
    {
        cell.append(std::move(p));
        row.cells.append(std::move(cell));
        // A moved-from list has no promised content, so it is emptied explicitly before the next
        // cell.
        cell.clear();
    }

    void endRow(const RowDef &def)
    {
        // Paragraphs not closed by \cell still become the row's last cell, so their text is kept.
        if (!cell.isEmpty()) {
            row.cells.append(std::move(cell));
            cell.clear();
        }
        // The definition is set when the row ends because it may follow the cells. def can be
        // row.def itself, so row must not be reset before this line.
        row.def = def;
        table.rows.append(std::move(row));
        row = {};
    }

    void flushTable()
    {
        // A row cut off by the end of its table gets an empty definition. buildTable then gives
        // its cells a default width.
        if (!row.cells.isEmpty() || !cell.isEmpty())
            endRow(row.def);
        if (!table.rows.isEmpty())
            items.append(std::move(table));
        table = {};
    }
};

struct Field
{
    QString instruction;
    // Distinguishes neighbouring fields with equal instructions, whose runs would otherwise look
    // like one field.
    int number = 0;
    // An index into m_fields, which may move its elements when it grows; -1 for a field outside
    // all others.
    int parent = -1;            // the field whose result holds this one
    bool hadResult = false;
    Sink *sink = nullptr;
    QTextCharFormat format;
};

// One level of a list. A placeholder is the character whose code is the level number it stands
// for, counted from 0.
struct LevelDef
{
    int nfc = 0;
    int start = 1;
    QString text;               // placeholders as \x0 … \x8
    int li = 0, fi = 0;
};

struct ListDef
{
    int id = 0;
    QList<LevelDef> levels;
};

struct PictState
{
    QByteArray kind;
    QByteArray data;
    int high = -1;              // pending high nibble
    int w = 0, h = 0, wgoal = 0, hgoal = 0, sx = 100, sy = 100;
};

// The state between two braces. An opening brace copies it and a closing brace drops it, so
// changes end with their group unless groupEnd hands them to the parent.
struct Group
{
    Dest dest = Dest::Body;
    CharState ch;
    ParaState para;
    int uc = 1;
    Sink *sink = nullptr;
    bool star = false;          // \* before the first word: unknown destinations are skipped
    bool pending = false;       // skipped unless the first word opens a part of the parent
    Dest parent = Dest::Body;
    int field = -1;             // innermost field of this group
};

int codePageOfCharset(int charset, int ansi)
{
    switch (charset) {
    case 0: return ansi;
    case 2: return 42;          // symbol fonts: bytes stand for themselves
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return ansi;
    }
}

QByteArray codecName(int cp)
{
    switch (cp) {
    case 10000: return "macintosh";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "EUC-KR";
    case 950: return "Big5";
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 1361: return "johab";
    case 65001: return "UTF-8";
    // The remaining pages follow one pattern: 1252 gives "windows-1252". A name no decoder knows
    // is dealt with in decodeBytes.
    default: return "windows-" + QByteArray::number(cp);
    }
}

QString decodeBytes(const QByteArray &bytes, int cp)
{
    // Byte A7 becomes U+F0A7, the code styleOfNfc looks for when it picks a square bullet.
    if (cp == 42) {             // symbol font: the private-use area Windows maps it to
        QString s;
        for (char c : bytes)
            s += QChar(0xF000 + uchar(c));
        return s;
    }
    // A new decoder starts without memory of earlier bytes, so the caller must pass whole
    // characters.
    QStringDecoder decoder(codecName(cp).constData());
    // Latin-1 maps each byte to one character, so text in an unsupported code page comes out wrong
    // but not shorter.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Latin1);
    QString s = decoder.decode(bytes);
    return s;
}

QTextListFormat::Style styleOfNfc(int nfc, const QString &text)
{
    switch (nfc) {
    case 0: return QTextListFormat::ListDecimal;
    case 1: return QTextListFormat::ListUpperRoman;
    case 2: return QTextListFormat::ListLowerRoman;
    case 3: return QTextListFormat::ListUpperAlpha;
    case 4: return QTextListFormat::ListLowerAlpha;
    case 23: {
        // The bullet is told by its character: a small letter o or a white circle gives a circle,
        // the square signs a square, and any other a disc.
        const QString bullet = text.trimmed();
        if (bullet == QLatin1String("o") || bullet == QString(QChar(0x25E6)) || bullet == QString(QChar(0x25CB)))
            return QTextListFormat::ListCircle;
        if (bullet == QString(QChar(0xF0A7)) || bullet == QString(QChar(0x25AA)) || bullet == QString(QChar(0x25A0)))
            return QTextListFormat::ListSquare;
        return QTextListFormat::ListDisc;
    }
    // 255 marks a level without a number. Number formats not listed above count in decimals.
    default: return nfc == 255 ? QTextListFormat::ListStyleUndefined : QTextListFormat::ListDecimal;
    }
}

QTextFrameFormat::BorderStyle qtBorderStyle(const QByteArray &word)
{
    if (word == "brdrdot")
        return QTextFrameFormat::BorderStyle_Dotted;
    if (word == "brdrdash" || word == "brdrdashsm")
        return QTextFrameFormat::BorderStyle_Dashed;
    if (word == "brdrdb")
        return QTextFrameFormat::BorderStyle_Double;
    if (word == "brdrnone" || word == "brdrnil")
        return QTextFrameFormat::BorderStyle_None;
    // Border words without a counterpart here are drawn as a solid line; the word itself stays in
    // the cell's Borders property.
    return QTextFrameFormat::BorderStyle_Solid;
}

// Reads one document from start to end. The position, the stack and the tables are not reset, so
// each input needs a Reader of its own, and the input bytes must outlive it.
class Reader
{
public:
    Reader(const QByteArray &data, Document &doc) : m_in(data), m_doc(doc) {}
    void run();

private:
    const QByteArray &m_in;
    Document &m_doc;
    qsizetype m_pos = 0;
    QList<Group> m_stack;
    Sink m_body, m_header, m_footer, m_firstHeader, m_firstFooter;
    QHash<int, Font> m_fonts;
    QList<QColor> m_colors;
    bool m_colorSet = false;
    int m_red = 0, m_green = 0, m_blue = 0;
    int m_ansi = 1252;
    int m_defaultFont = -1;
    QByteArray m_pending;       // 8-bit text waiting for its code page
    int m_pendingCp = 1252;
    int m_skip = 0;             // characters standing in for the last \u
    QList<Field> m_fields;
    int m_fieldCounter = 0;
    QHash<int, ListDef> m_lists;        // by \listid
    QHash<int, int> m_overrides;        // \ls → \listid
    ListDef m_list;
    LevelDef m_level;
    int m_overrideList = 0, m_overrideNumber = 0;
    PictState m_pict;
    int m_pictCounter = 0;
    // Shared by font names, style names, level texts and bookmark names. Each of these
    // destinations empties it when it opens, and the closing group or semicolon takes the result.
    QString m_collect;          // names and texts of the tables
    // The definition stays after \row, so following rows without \trowd reuse it.
    RowDef m_row;
    CellDef m_cell;
    // Tells borderWord whether line words belong to a paragraph or to the cell being defined. None
    // makes them fall away.
    enum class BorderOf { None, Paragraph, Cell } m_borderOf = BorderOf::None;
    QString m_borderSide;
    int m_entryFont = -1;
    bool m_entrySkip = false;
    Sink m_headerLeft, m_footerLeft;
    QHash<int, int> m_styleIndex;
    int m_entryNumber = 0;
    bool m_entryCharacter = false;
    int m_entryBasedOn = -1, m_entryNext = -1;

    // The reference goes stale as soon as the stack grows or shrinks, so it must be fetched again
    // after groupStart or groupEnd.
    Group &g() { return m_stack.last(); }
    void flushText();
    void text(const QString &s);
    void textByte(char c);
    void controlWord(const QByteArray &word, bool hasParam, int param);
    void controlSymbol(char c);
    void groupStart();
    void groupEnd();
    void setDest(Dest d) { g().dest = d; }
    bool openDestination(const QByteArray &w, int p);
    void borderWord(const QByteArray &w, bool has, int p);
    QTextBlockFormat blockFormat(const ParaState &ps) const;
    bool listOf(const ParaState &ps, Sink &sink, QTextListFormat &format, QString &key);
    int codePage() const;
    QTextCharFormat plainFormat() const;
    QTextCharFormat currentFormat();
    void endParagraph();
    void insertSpecial(const QString &s) { flushText(); text(s); }
    void finishPicture();
    void finishField(const Field &f);
    void finishFontEntry();
    void finishStyleEntry(const Group &entry);
    bool charWord(const QByteArray &w, bool has, int p);
    bool paraWord(const QByteArray &w, bool has, int p);
    bool tableWord(const QByteArray &w, bool has, int p);
    bool pageWord(const QByteArray &w, bool has, int p);
    // Index 0 and indexes outside the table give an invalid colour, which the callers treat as no
    // colour set.
    QColor color(int index) const { return index > 0 && index < m_colors.size() ? m_colors.at(index) : QColor(); }
    void build(Sink &sink, QTextDocument *doc);
    void buildTable(QTextCursor &cursor, const Table &table, QHash<QString, QPointer<QTextList>> &lists, QTextDocument *doc);
    void insertParagraph(QTextCursor &cursor, const Paragraph &p, bool fresh, QHash<QString, QPointer<QTextList>> &lists,
                         QTextDocument *doc);
};

int Reader::codePage() const
{
    const int font = m_stack.isEmpty() ? -1 : m_stack.last().ch.font;
    // A font missing from the table falls back to the document's code page, like text with no font
    // at all.
    if (font >= 0) {
        auto it = m_fonts.constFind(font);
        if (it != m_fonts.cend())
            return codePageOfCharset(it->charset, m_ansi);
    }
    return m_ansi;
}

QTextCharFormat Reader::plainFormat() const
{
    QTextCharFormat f;
    f.setFontPointSize(12);
    // Before the font table is read no family is set here; currentFormat fills it in when text
    // arrives.
    auto it = m_fonts.constFind(m_defaultFont);
    if (it != m_fonts.cend())
        f.setFontFamilies({it->name});
    return f;
}

// Decodes the waiting bytes and sends them to the current destination. It must run before anything
// changes the group or its format, or the text would take on the state that follows it.
void Reader::flushText()
{
    if (m_pending.isEmpty())
        return;
    const QByteArray bytes = m_pending;
    m_pending.clear();
    text(decodeBytes(bytes, m_pendingCp));
}

void Reader::textByte(char c)
{
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    const Dest d = g().dest;
    if (d == Dest::Skip)
        return;
    if (d == Dest::Pict) {
        // Picture data is hexadecimal text. Characters that are no hex digit are passed over, and
        // digits pair up across line ends: "4" then "D" gives byte 4D.
        const int v = std::isdigit(uchar(c)) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (v < 0)
            return;
        if (m_pict.high < 0) {
            m_pict.high = v;
        } else {
            m_pict.data.append(char(m_pict.high << 4 | v));
            m_pict.high = -1;
        }
        return;
    }
    const int cp = codePage();
    // Bytes of one code page wait together, so a double-byte character written as two \' codes is
    // decoded as a whole. A change of code page ends the batch.
    if (!m_pending.isEmpty() && cp != m_pendingCp)
        flushText();
    m_pendingCp = cp;
    m_pending.append(c);
}

void Reader::text(const QString &s)
{
    if (s.isEmpty())
        return;
    Group &grp = g();
    switch (grp.dest) {
    case Dest::Body:
    case Dest::FieldResult:
        // A field's result is stored like ordinary text; currentFormat marks it with its field.
        // hadResult keeps groupEnd from adding a placeholder.
        grp.sink->addRun(s, currentFormat());
        if (grp.field >= 0)
            m_fields[grp.field].hadResult = true;
        break;
    case Dest::FontEntry:
    case Dest::FontTable:
        // A semicolon ends an entry, so a table that lists its fonts without inner braces is read
        // as well.
        for (QChar c : s) {
            if (c == QLatin1Char(';'))
                finishFontEntry();
            else
                m_collect += c;
        }
        break;
    case Dest::ColorTable:
        // A semicolon closes an entry. One without components, as at the start of many tables,
        // adds an invalid colour so that later indexes stay right.
        for (QChar c : s) {
            if (c != QLatin1Char(';'))
                continue;
            m_colors.append(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
            m_colorSet = false;
            m_red = m_green = m_blue = 0;
        }
        break;
    case Dest::StyleEntry:
    case Dest::LevelText:
    case Dest::FieldInst:
    case Dest::BookmarkStart:
    case Dest::BookmarkEnd:
        // An instruction goes to its field because nested groups and other fields may interrupt
        // it; the other names share m_collect.
        if (grp.dest == Dest::FieldInst && grp.field >= 0)
            m_fields[grp.field].instruction += s;
        else
            m_collect += s;
        break;
    // This changes the group's own copy. groupEnd passes it up through Pn to the paragraph.
    case Dest::PnBefore:
        grp.para.pn.before += s;
        break;
    case Dest::PnAfter:
        grp.para.pn.after += s;
        break;
    default:
        break;
    }
}

QTextCharFormat Reader::currentFormat()
{
    QTextCharFormat f = g().ch.format;
    // The family is looked up when text arrives, not when the group opens, since the default font
    // may be named before the font table is read. The font number in use comes first, then the
    // default font, then the document's default name.
    if (!f.hasProperty(QTextFormat::FontFamilies)) {
        // Text before any \f is in the default font.
        auto it = m_fonts.constFind(g().ch.font >= 0 ? g().ch.font : m_defaultFont);
        if (it == m_fonts.cend())
            it = m_fonts.constFind(m_defaultFont);
        f.setFontFamilies({it != m_fonts.cend() && !it->name.isEmpty() ? it->name : m_doc.defaultFont});
    }
    const int field = g().field;
    if (field >= 0) {
        const Field &fl = m_fields.at(field);
        // A link puts its target on the text as an anchor, and only other fields keep their
        // instruction. The link is known by now because the instruction group closes before the
        // result opens.
        if (fl.format.isAnchor()) {
            f.setAnchor(true);
            f.setAnchorHref(fl.format.anchorHref());
        } else if (!fl.instruction.isEmpty() && !isTocField(fl.instruction)) {
            // A table of contents is a field of whole paragraphs, kept on them instead.
            f.setProperty(FieldInstruction, fl.instruction.trimmed());
            f.setProperty(FieldNumber, fl.number);
        }
    }
    return f;
}


// Opens a group as a copy of the current one and picks its destination from the parent's. Text
// waiting in the parent is flushed first, and fallback characters still to be skipped do not reach
// into the new group.
void Reader::groupStart()
{
    flushText();
    m_skip = 0;
    Group child = g();
    child.star = false;
    child.pending = false;
    child.parent = child.dest;
    switch (child.dest) {
    case Dest::FontTable:
        child.dest = Dest::FontEntry;
        m_collect.clear();
        break;
    case Dest::StyleSheet:
        // Each style starts from plain properties instead of those of the surrounding group, so a
        // style holds just what its own entry says.
        child.dest = Dest::StyleEntry;
        child.ch.format = plainFormat();
        child.ch.font = m_defaultFont;
        child.para = {};
        m_collect.clear();
        m_entryNumber = 0;
        m_entryCharacter = false;
        m_entrySkip = false;
        m_entryBasedOn = m_entryNext = -1;
        break;
    case Dest::ListTable:
    case Dest::List:
    case Dest::ListLevel:
    case Dest::OverrideTable:
    case Dest::Field:
    case Dest::Pn:
        // Inside these destinations the meaning of a group depends on its first word. It starts as
        // skipped, and openDestination decides when that word comes.
        child.dest = Dest::Skip;
        child.pending = true;
        break;
    case Dest::ColorTable:
    case Dest::Pict:
    case Dest::Override:
        // Groups nested in these are ignored; their data stands directly in the destination
        // itself.
        child.dest = Dest::Skip;
        break;
    default:
        break;
    }
    m_stack.append(child);
}

// Stores the collected name under the current font number. Resetting that number makes a second
// call harmless, as both the semicolon and the closing brace may end an entry.
void Reader::finishFontEntry()
{
    if (m_entryFont >= 0) {
        Font &f = m_fonts[m_entryFont];
        f.name = m_collect.trimmed();
        // The document keeps the first font of each name, while m_fonts keeps every number, since
        // text refers to fonts by number.
        if (!f.name.isEmpty() && !m_doc.fonts.contains(f.name))
            m_doc.fonts.insert(f.name, f);
    }
    m_collect.clear();
    m_entryFont = -1;
}

void Reader::finishStyleEntry(const Group &entry)
{
    QString name = m_collect.trimmed();
    // The name ends with a semicolon that is not part of it.
    while (name.endsWith(QLatin1Char(';')))
        name.chop(1);
    m_collect.clear();
    // m_entrySkip is set by \ds and \ts, whose styles are not kept.
    if (m_entrySkip || name.isEmpty())
        return;
    Style s;
    s.number = m_entryNumber;
    s.character = m_entryCharacter;
    s.name = name;
    s.basedOn = m_entryBasedOn;
    s.next = m_entryNext;
    s.charFormat = entry.ch.format;
    // The entry's group is already off the stack, so its paragraph state comes in through the
    // parameter. A character style has no paragraph format.
    s.blockFormat = s.character ? QTextBlockFormat() : blockFormat(entry.para);
    m_doc.styles.append(s);
}

// Turns raw paragraph state into a block format. It is called when a paragraph or style ends, so
// the order of the words inside does not matter.
QTextBlockFormat Reader::blockFormat(const ParaState &ps) const
{
    QTextBlockFormat f = ps.format;
    // The heading level is copied from a paragraph style with the same number, unless the
    // paragraph has a level of its own. The style sheet must have been read by then.
    if (f.hasProperty(ParagraphStyle) && !f.hasProperty(QTextFormat::HeadingLevel)) {
        // Headings whose outline level is only in their style.
        for (const Style &s : m_doc.styles)
            if (!s.character && s.number == f.intProperty(ParagraphStyle) && s.blockFormat.headingLevel())
                f.setHeadingLevel(s.blockFormat.headingLevel());
    }
    f.setLeftMargin(toPx(ps.li));
    f.setTextIndent(toPx(ps.fi));
    // A positive \sl with \slmult is a multiple of 240, so 360 gives 150 percent. Alone it is a
    // minimum height, and a negative value is an exact height.
    if (ps.sl != 0) {
        if (ps.slmult && ps.sl > 0)
            f.setLineHeight(qRound(ps.sl * 100.0 / 240), QTextBlockFormat::ProportionalHeight);
        else if (ps.sl > 0)
            f.setLineHeight(toPx(ps.sl), QTextBlockFormat::MinimumHeight);
        else
            f.setLineHeight(toPx(-ps.sl), QTextBlockFormat::FixedHeight);
    }
    if (!ps.tabs.isEmpty()) {
        f.setTabPositions(ps.tabs);
        // Leaders are stored only if at least one tab has one. The list then keeps its empty
        // entries, so that entry i still belongs to tab i.
        bool leaders = false;
        for (const QVariant &l : ps.leaders)
            leaders = leaders || !l.toByteArray().isEmpty();
        if (leaders)
            f.setProperty(TabLeaders, ps.leaders);
    }
    if (!ps.borders.isEmpty())
        f.setProperty(Borders, ps.borders);
    if (ps.shading)
        f.setProperty(Shading, ps.shading);
    // An explicit colour wins over shading. Shading counts in hundredths of a percent: 2500 gives
    // a grey of 0.75 in each component.
    if (ps.background.isValid())
        f.setBackground(ps.background);
    else if (ps.shading > 0)
        f.setBackground(QColor::fromRgbF(1 - ps.shading / 10000.0, 1 - ps.shading / 10000.0, 1 - ps.shading / 10000.0));
    return f;
}

// Tells whether the paragraph is a list item, and fills in the list's format and a key.
// insertParagraph puts paragraphs with equal keys into one list. Lists named by \ls take
// precedence over the older \pn numbering.
bool Reader::listOf(const ParaState &ps, Sink &sink, QTextListFormat &format, QString &key)
{
    if (ps.ls > 0) {
        const int ilvl = qBound(0, ps.ilvl, 8);
        // The way to a level goes from \ls through the override table to a list id and from there
        // to the definition. An unknown \ls gives -1, and the paragraph is no list item.
        const int id = m_overrides.value(ps.ls, -1);
        const ListDef def = m_lists.value(id);
        const LevelDef level = def.levels.value(ilvl);
        // An item of another kind ends a run of \pn paragraphs, so the next \pn paragraph starts a
        // new list.
        sink.lastPnKey.clear();
        if (id < 0 || (level.nfc == 255 && level.text.isEmpty()))
            return false;
        format.setStyle(styleOfNfc(level.nfc, level.text));
        format.setIndent(ilvl + 1);
        if (level.start != 1)
            format.setProperty(ListStart, level.start);
        if (level.nfc != 23) {
            const int own = level.text.indexOf(QChar(ilvl));
            const int firstHolder = [&] {
                for (int i = 0; i < level.text.size(); ++i)
                    if (level.text.at(i).unicode() < 9)
                        return i;
                return -1;
            }();
            // The text before the first placeholder is the prefix and the text after the level's
            // own placeholder the suffix. In "(" placeholder 0 ")" they are "(" and ")"; for level
            // 1 in "0.1)" with 0 and 1 as placeholders, the prefix is empty and the suffix ")".
            if (own >= 0) {
                format.setNumberPrefix(level.text.left(firstHolder));
                format.setNumberSuffix(level.text.mid(own + 1));
            }
        }
        // The numbers of the source are kept as properties, because the Qt list format cannot
        // express all of them.
        format.setProperty(ListNumber, ps.ls);
        format.setProperty(ListLevel, ilvl);
        format.setProperty(ListLevelText, level.text);
        format.setProperty(ListNfc, level.nfc);
        // The key does not depend on neighbours: a later paragraph with \ls3 and \ilvl1 goes on
        // with list "ls3/1" even after plain text.
        key = QStringLiteral("ls%1/%2").arg(ps.ls).arg(ilvl);
        return true;
    }
    if (ps.pn.active) {
        const PnInfo &pn = ps.pn;
        const QByteArray k = pn.kind;
        format.setStyle(pn.bullet ? QTextListFormat::ListDisc
                        : k == "pnucltr"  ? QTextListFormat::ListUpperAlpha
                        : k == "pnlcltr"  ? QTextListFormat::ListLowerAlpha
                        : k == "pnucrm"   ? QTextListFormat::ListUpperRoman
                        : k == "pnlcrm"   ? QTextListFormat::ListLowerRoman
                                          : QTextListFormat::ListDecimal);
        // Levels 1 to 9 set the indent; the values 0, 10 and 11 mean first level.
        format.setIndent(pn.level > 0 && pn.level < 10 ? pn.level : 1);
        if (pn.start != 1)
            format.setProperty(ListStart, pn.start);
        if (!pn.bullet) {
            format.setNumberPrefix(pn.before);
            format.setNumberSuffix(pn.after);
        }
        // A changed numbering starts a new key. Equal paragraphs in a row share "pn1", and the
        // same numbering after an interruption becomes "pn2".
        if (sink.lastPnKey != pn.key())
            ++sink.pnSequence;
        sink.lastPnKey = pn.key();
        key = QStringLiteral("pn%1").arg(sink.pnSequence);
        return true;
    }
    sink.lastPnKey.clear();
    return false;
}

// Ends the paragraph in the current sink. Marks inside a font name, a bookmark or another
// destination without text are ignored.
void Reader::endParagraph()
{
    flushText();
    Group &grp = g();
    // flushText comes before this test, so waiting bytes still reach the destination they were
    // read in.
    if (grp.dest != Dest::Body && grp.dest != Dest::FieldResult)
        return;
    QTextListFormat lf;
    QString key;
    const bool list = listOf(grp.para, *grp.sink, lf, key);
    // The remembered instruction serves one paragraph and is taken out at once. If there is none,
    // the enclosing fields are searched from the inside outwards for a table of contents.
    QString toc = std::exchange(grp.sink->tocTail, QString());
    for (int f = grp.field; f >= 0 && toc.isEmpty(); f = m_fields.at(f).parent)
        if (isTocField(m_fields.at(f).instruction))
            toc = m_fields.at(f).instruction.trimmed();
    Paragraph p = grp.sink->take(blockFormat(grp.para), grp.para, list ? &lf : nullptr, key);
    if (!toc.isEmpty())
        p.format.setProperty(TocField, toc);
    grp.sink->endParagraph(std::move(p), grp.para.inTable);
}

void Reader::finishPicture()
{
    PictState &p = m_pict;
    QImage image;
    QByteArray loadable = p.data;
    // The file header has 14 bytes: "BM", the whole size, four zero bytes and the offset of the
    // pixels. Numbers are written low byte first.
    if (p.kind == "dibitmap0" || p.kind.startsWith("dibitmap")) {
        // A device-independent bitmap lacks the file header that image readers expect.
        QByteArray header("BM");
        const quint32 size = quint32(14 + p.data.size());
        quint32 offset = 14;
        if (p.data.size() >= 40) {
            const uchar *d = reinterpret_cast<const uchar *>(p.data.constData());
            const quint32 headerSize = d[0] | d[1] << 8 | d[2] << 16 | quint32(d[3]) << 24;
            const int bits = d[14] | d[15] << 8;
            quint32 colors = d[32] | d[33] << 8 | d[34] << 16 | quint32(d[35]) << 24;
            // A colour count of 0 stands for the full palette of the bit depth. With 8 bits and a
            // 40-byte header the pixels start at 14 + 40 + 256 * 4 = 1078.
            if (colors == 0 && bits <= 8)
                colors = 1u << bits;
            offset = 14 + qMin<quint32>(headerSize, 1024) + qMin<quint32>(colors, 256) * 4;
        }
        for (int i = 0; i < 4; ++i)
            header.append(char(size >> (8 * i)));
        header.append(4, '\0');
        for (int i = 0; i < 4; ++i)
            header.append(char(offset >> (8 * i)));
        loadable = header + p.data;
    }
    if (p.kind == "pngblip" || p.kind == "jpegblip" || p.kind.startsWith("dibitmap")) {
        QBuffer buffer(&loadable);
        QImageReader reader(&buffer);
        // This limit, in megabytes, is static in QImageReader and so holds for the whole process.
        reader.setAllocationLimit(256);
        // The size comes from the image's header, so a huge picture is turned down before its
        // pixels are decoded. An unknown size passes and is left to read().
        if (reader.size().width() * qint64(reader.size().height()) < 40'000'000)
            image = reader.read();
    }
    // The size on the page follows from the picture words; the pixel size, or 96 x 96 for an
    // undrawable picture, serves as the natural size.
    const QSizeF shown = pictureSize(p.kind, {p.w, p.h}, {p.wgoal, p.hgoal}, {p.sx, p.sy},
                                     image.isNull() ? QSizeF(96, 96) : QSizeF(image.size()));
    const qreal w = shown.width(), h = shown.height();
    if (image.isNull()) {
        // A picture this program cannot draw keeps its bytes and shows a framed grey box.
        image = QImage(qBound(1, int(w), 2000), qBound(1, int(h), 2000), QImage::Format_RGB32);
        image.fill(QColor(0xe0, 0xe0, 0xe0));
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, 0, 0xff808080);
            image.setPixel(x, image.height() - 1, 0xff808080);
        }
        for (int y = 0; y < image.height(); ++y) {
            image.setPixel(0, y, 0xff808080);
            image.setPixel(image.width() - 1, y, 0xff808080);
        }
    }
    QTextImageFormat f;
    const QTextCharFormat base = currentFormat();
    f.merge(base);
    // The counter makes the name unique within the reading. insertParagraph registers the image
    // under this name, and equal names would show the same picture.
    f.setName(QStringLiteral("rtfpict:%1").arg(++m_pictCounter));
    f.setWidth(w);
    f.setHeight(h);
    // The bytes are stored as read, without the file header added above for decoding.
    f.setProperty(PictureBytes, p.data);
    f.setProperty(PictureKind, p.kind);
    f.setProperty(PictureSize, QSize(p.w, p.h));
    f.setProperty(PictureGoal, QSize(p.wgoal, p.hgoal));
    f.setProperty(PictureScale, QSize(p.sx, p.sy));
    g().sink->addRun(QString(QChar::ObjectReplacementCharacter), f, image);
    m_pict = {};
}

// Closes a group. Whatever the group collected is stored or passed to its parent here, since its
// own state is lost afterwards.
void Reader::groupEnd()
{
    flushText();
    m_skip = 0;
    // The bottom group belongs to run and stays, so g() has something to refer to after surplus
    // closing braces.
    if (m_stack.size() <= 1)
        return;
    // A sink that differs from the parent's marks the end of a header or footer, and a stack of
    // two the end of the whole text. This must happen before the group is taken off, because the
    // paragraph needs its properties.
    if ((g().sink != m_stack.at(m_stack.size() - 2).sink || m_stack.size() == 2) && !g().sink->current.runs.isEmpty()) {
        // The text, a header or a footer ends: its last paragraph needs no mark of its own.
        endParagraph();
    }
    const Group popped = m_stack.takeLast();
    Group &parent = g();
    // A plain inner group of the same destination and field has nothing to finish; the outer one
    // goes on collecting.
    if (popped.dest == parent.dest && popped.field == parent.field && !(popped.dest == Dest::FontEntry))
        return;
    switch (popped.dest) {
    case Dest::FontEntry:
        // Catches an entry whose semicolon is missing. After a semicolon the name is already
        // stored and the text empty.
        if (parent.dest != Dest::FontEntry && !m_collect.trimmed().isEmpty())
            finishFontEntry();
        break;
    case Dest::StyleEntry:
        if (parent.dest != Dest::StyleEntry)
            finishStyleEntry(popped);
        break;
    case Dest::LevelText:
        if (parent.dest != Dest::LevelText) {
            QString t = m_collect;
            m_collect.clear();
            // The first character is the length of the text after it. From \'02\'00.; the length 2
            // keeps the placeholder and the full stop and cuts off the semicolon.
            if (!t.isEmpty()) {
                const int len = t.at(0).unicode();
                t = t.mid(1, len);
            }
            m_level.text = t;
        }
        break;
    case Dest::ListLevel:
        // At most nine levels are kept, matching the range 0 to 8 that listOf allows.
        if (parent.dest == Dest::List && m_list.levels.size() < 9)
            m_list.levels.append(m_level);
        break;
    case Dest::List:
        if (parent.dest == Dest::ListTable)
            m_lists.insert(m_list.id, m_list);
        break;
    case Dest::Override:
        if (parent.dest == Dest::OverrideTable)
            m_overrides.insert(m_overrideNumber, m_overrideList);
        break;
    case Dest::Pict:
        // A picture is placed only where text may stand; elsewhere its data is dropped.
        if (parent.dest == Dest::Body || parent.dest == Dest::FieldResult) {
            finishPicture();
        } else {
            m_pict = {};
        }
        break;
    case Dest::FieldInst:
        if (parent.dest == Dest::Field && popped.field >= 0) {
            Field &f = m_fields[popped.field];
            const QString inst = f.instruction.trimmed();
            if (inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) {
                QString target;
                const QStringList quoted = inst.split(QLatin1Char('"'));
                const bool local = inst.contains(QLatin1String("\\l"));
                // A target in quotes may contain spaces. Without quotes it is the first word after
                // the nine letters of HYPERLINK.
                if (quoted.size() >= 2)
                    target = quoted.at(1);
                else
                    target = inst.mid(9).trimmed().section(QLatin1Char(' '), 0, 0);
                // A link with \l points inside the document: HYPERLINK \l "Intro" becomes
                // "#Intro".
                if (local)
                    target.prepend(QLatin1Char('#'));
                f.format.setAnchor(true);
                f.format.setAnchorHref(target);
            }
        }
        break;
    case Dest::Field:
        if (parent.dest != Dest::Field && popped.field >= 0) {
            const Field f = m_fields.at(popped.field);
            const QString kind = f.instruction.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
            // The field ends in the middle of a paragraph, whose mark comes later. The instruction
            // is remembered so that endParagraph can still put it on that last paragraph.
            if (isTocField(f.instruction) && popped.sink && !popped.sink->current.runs.isEmpty())
                popped.sink->tocTail = f.instruction.trimmed();
            // A number field without a result would leave no trace. The "1" gives it a run to
            // carry the instruction, and printing puts the real number there.
            if (!f.hadResult && (kind == QLatin1String("PAGE") || kind == QLatin1String("NUMPAGES")
                                 || kind == QLatin1String("SECTIONPAGES"))
                && (parent.dest == Dest::Body || parent.dest == Dest::FieldResult)) {
                QTextCharFormat fmt = popped.ch.format;
                fmt.setProperty(FieldInstruction, f.instruction.trimmed());
                fmt.setProperty(FieldNumber, f.number);
                popped.sink->addRun(QStringLiteral("1"), fmt);
            } else if (!f.hadResult && kind == QLatin1String("INCLUDEPICTURE")
                       && (parent.dest == Dest::Body || parent.dest == Dest::FieldResult)) {
                // A picture kept as a link only: shown from its file or as a placeholder.
                const QImage image = linkedPicture(linkedPicturePath(f.instruction));
                QTextImageFormat img;
                img.merge(popped.ch.format);
                img.setName(QStringLiteral("rtflink:%1").arg(++m_pictCounter));
                img.setWidth(image.width());
                img.setHeight(image.height());
                img.setProperty(FieldInstruction, f.instruction.trimmed());
                img.setProperty(FieldNumber, f.number);
                popped.sink->addRun(QString(QChar::ObjectReplacementCharacter), img, image);
            }
        }
        break;
    case Dest::BookmarkStart:
    case Dest::BookmarkEnd:
        if (parent.dest != popped.dest && parent.sink) {
            const QString name = m_collect.trimmed();
            m_collect.clear();
            if (name.isEmpty())
                break;
            // A start opens the bookmark as covering nothing. If no run has set the flag by its
            // end, it becomes a point bookmark for the next run; an end without a start is
            // ignored.
            if (popped.dest == Dest::BookmarkStart)
                parent.sink->openBookmarks.insert(name, false);
            else if (parent.sink->openBookmarks.contains(name) && !parent.sink->openBookmarks.take(name))
                parent.sink->pointBookmarks << name;
        }
        break;
    case Dest::Pn:
        // The numbering applies to the paragraph around the \pn group, so it has to be carried out
        // of the group that described it.
        if (parent.dest != Dest::Pn)
            parent.para.pn = popped.para.pn;
        break;
    case Dest::PnBefore:
    case Dest::PnAfter:
        if (parent.dest == Dest::Pn)
            parent.para.pn = popped.para.pn;
        break;
    default:
        break;
    }
}

// Decides whether a word opens a destination for the current group. True means the word is used
// up; false lets controlWord go on with it as a property or a character.
bool Reader::openDestination(const QByteArray &w, int p)
{
    Group &grp = g();
    // The first word of a pending group is settled here. Only the pairs below, such as \fldinst in
    // a field, open a part; with another word the group remains skipped.
    if (grp.pending) {
        grp.pending = false;
        const Dest parent = grp.parent;
        Dest d = Dest::Skip;
        if (parent == Dest::ListTable && w == "list") {
            d = Dest::List;
            m_list = {};
        } else if (parent == Dest::List && w == "listlevel") {
            d = Dest::ListLevel;
            m_level = {};
        } else if (parent == Dest::ListLevel && w == "leveltext") {
            d = Dest::LevelText;
            m_collect.clear();
        } else if (parent == Dest::OverrideTable && w == "listoverride") {
            d = Dest::Override;
            m_overrideList = m_overrideNumber = 0;
        } else if (parent == Dest::Field && w == "fldinst") {
            d = Dest::FieldInst;
        } else if (parent == Dest::Field && w == "fldrslt") {
            d = Dest::FieldResult;
        } else if (parent == Dest::Pn && w == "pntxta") {
            d = Dest::PnAfter;
        } else if (parent == Dest::Pn && w == "pntxtb") {
            d = Dest::PnBefore;
        }
        grp.dest = d;
        return d != Dest::Skip || true;
    }
    if (grp.dest == Dest::Skip)
        return true;
    const bool body = grp.dest == Dest::Body || grp.dest == Dest::FieldResult;
    // Groups with these words hold data or auxiliary text. Read as body text, they would appear in
    // the document.
    static const QList<QByteArray> skipped = {
        "info", "xmlnstbl", "rsidtbl", "generator", "themedata", "colorschememapping", "datastore", "latentstyles",
        "mmathPr", "listtext", "pntext", "nonshppict", "shpinst", "objdata", "filetbl", "revtbl", "userprops",
        "pgdsctbl", "docvar", "tc", "tcn", "xe", "footnote", "annotation", "atnid", "atnauthor", "atrfstart",
        "atrfend", "private", "pnseclvl", "listpicture", "ud", "fchars", "lchars", "wgrffmtfilter", "mhtmltag",
        "htmltag", "background", "panose", "falt", "stylesheet_unused", "protusertbl", "ftnsep", "ftnsepc",
        "aftnsep", "aftnsepc", "ftncn", "aftncn", "nesttableprops", "template", "keywords", "comment", "title",
        "subject", "author", "operator", "doccomm", "password", "bkmkcolf", "bkmkcoll", "fldtype", "formfield",
        "datafield", "blipuid", "oleclsid", "objclass", "objname", "do", "sp", "sn", "sv"};
    if (w == "fonttbl") {
        grp.dest = Dest::FontTable;
        m_collect.clear();
    } else if (w == "colortbl") {
        grp.dest = Dest::ColorTable;
        m_colors.clear();
        m_colorSet = false;
    } else if (w == "stylesheet") {
        grp.dest = Dest::StyleSheet;
    } else if (w == "listtable") {
        grp.dest = Dest::ListTable;
    } else if (w == "listoverridetable") {
        grp.dest = Dest::OverrideTable;
    } else if (w == "pict") {
        grp.dest = Dest::Pict;
        m_pict = {};
    } else if (w == "field" && body) {
        Field f;
        // The field is referred to by its index from here on. A field inside a link starts with
        // the link's format, so its text stays part of the link.
        f.number = ++m_fieldCounter;
        f.sink = grp.sink;
        f.parent = grp.field;
        if (grp.field >= 0)
            f.format = m_fields.at(grp.field).format;
        m_fields.append(f);
        grp.field = int(m_fields.size() - 1);
        grp.dest = Dest::Field;
    } else if ((w == "bkmkstart" || w == "bkmkend") && body) {
        grp.dest = w == "bkmkstart" ? Dest::BookmarkStart : Dest::BookmarkEnd;
        m_collect.clear();
    } else if (w == "pn" && body) {
        grp.dest = Dest::Pn;
        grp.para.pn = {};
        grp.para.pn.active = true;
    } else if (w.startsWith("header") || w.startsWith("footer")) {
        // Other words that begin the same way, such as \headery, are page properties. Returning
        // false lets them reach pageWord.
        if (!(w == "header" || w == "headerr" || w == "headerl" || w == "headerf" || w == "footer" || w == "footerr"
              || w == "footerl" || w == "footerf"))
            return false;
        const bool header = w.startsWith("header");
        // Both words have six letters, so the rest is the kind: \headerf leaves "f". An empty rest
        // and "r" share the common slot.
        const QByteArray kind = w.mid(6);
        grp.sink = kind == "f" ? (header ? &m_firstHeader : &m_firstFooter)
                   : kind == "l" ? (header ? &m_headerLeft : &m_footerLeft)
                                 : (header ? &m_header : &m_footer);
        *grp.sink = Sink();
        grp.dest = Dest::Body;
        // A header must not inherit the body's table state, list, font or field from the place
        // where its group stands.
        grp.para = {};
        grp.ch.format = plainFormat();
        grp.ch.font = m_defaultFont;
        grp.field = -1;
    } else if (w == "docvekhfnever") {
        m_doc.headerFooterNever = true;
        grp.dest = Dest::Skip;
    } else if (skipped.contains(w)) {
        grp.dest = Dest::Skip;
    } else if (w == "shppict" || w == "shp" || w == "shprslt" || w == "object" || w == "result" || w == "upr") {
        // wrappers whose content is read as it comes
    } else {
        return false;
    }
    Q_UNUSED(p);
    return true;
}

// Stores one property of a border line. It belongs to the side and the owner that the last side
// word named, so a side word has to come first.
void Reader::borderWord(const QByteArray &w, bool has, int p)
{
    QVariantMap *target = nullptr;
    if (m_borderOf == BorderOf::Paragraph)
        target = &g().para.borders;
    else if (m_borderOf == BorderOf::Cell)
        target = &m_cell.borders;
    if (!target)
        return;
    const QStringList sides = m_borderSide == QLatin1String("box")
                                  ? QStringList{QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("l"), QStringLiteral("r")}
                                  : QStringList{m_borderSide};
    for (const QString &side : sides) {
        // The map inside the QVariant is a copy, so it is changed and written back. Properties set
        // earlier for this side survive.
        QVariantMap b = target->value(side).toMap();
        if (w == "brdrw")
            b[QStringLiteral("width")] = p;
        else if (w == "brdrcf")
            b[QStringLiteral("color")] = color(p);
        else if (w == "brsp")
            b[QStringLiteral("space")] = p;
        else
            b[QStringLiteral("style")] = w;
        (*target)[side] = b;
    }
    Q_UNUSED(has);
}

// Applies a character property to the current group and returns false for words it does not know,
// so that controlWord can try the next set.
bool Reader::charWord(const QByteArray &w, bool has, int p)
{
    QTextCharFormat &f = g().ch.format;
    // A switch is on without a number or with any number but 0: \b and \b1 turn bold on, \b0 turns
    // it off.
    const bool on = !has || p != 0;
    // Turning off clears the property instead of storing a normal value. The format then equals
    // that of text which was not bold before, and addRun can join equal runs.
    if (w == "b") {
        if (on)
            f.setFontWeight(QFont::Bold);
        else
            f.clearProperty(QTextFormat::FontWeight);
    } else if (w == "i") {
        if (on)
            f.setFontItalic(true);
        else
            f.clearProperty(QTextFormat::FontItalic);
    } else if (w == "fs") {
        // Sizes are in half points: \fs24 is 12 points. Zero and negative sizes are ignored.
        if (p > 0)
            f.setFontPointSize(qMin(p, 3276) / 2.0);
    } else if (w == "f") {
        // The number is stored even if the font is unknown, because codePage and currentFormat
        // look it up again.
        g().ch.font = p;
        auto it = m_fonts.constFind(p);
        if (it != m_fonts.cend() && !it->name.isEmpty())
            f.setFontFamilies({it->name});
    } else if (w == "plain") {
        f = plainFormat();
        g().ch.font = m_defaultFont;
    } else if (w == "cf") {
        const QColor c = color(p);
        if (c.isValid())
            f.setForeground(c);
        else
            f.clearForeground();
    } else if (w == "cb" || w == "highlight" || w == "chcbpat") {
        const QColor c = color(p);
        if (c.isValid())
            f.setBackground(c);
        else
            f.clearBackground();
    } else if (w == "ul" || w == "ulnone" || w == "uld" || w == "uldash" || w == "uldashd" || w == "uldashdd"
               || w == "uldb" || w == "ulth" || w == "ulw" || w == "ulwave" || w == "ulhwave" || w == "ululdbwave"
               || w == "ulthd" || w == "ulthdash" || w == "ulldash" || w == "ulthldash" || w == "ulthdashd"
               || w == "ulthdashdd") {
        // The exact underline word belongs to the previous style and must go before a new one is
        // set.
        f.clearProperty(UnderlineWord);
        if (w == "ulnone" || (w == "ul" && !on)) {
            f.clearProperty(QTextFormat::TextUnderlineStyle);
            f.clearProperty(QTextFormat::FontUnderline);
        } else if (w == "ul") {
            f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        } else if (w == "uld") {
            f.setUnderlineStyle(QTextCharFormat::DotLine);
        } else if (w == "uldash") {
            f.setUnderlineStyle(QTextCharFormat::DashUnderline);
        } else if (w == "uldashd") {
            f.setUnderlineStyle(QTextCharFormat::DashDotLine);
        } else if (w == "uldashdd") {
            f.setUnderlineStyle(QTextCharFormat::DashDotDotLine);
        } else if (w == "ulwave") {
            f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        } else {
            // Underlines without a Qt counterpart are drawn as a single line, and their word is
            // kept as a property.
            f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
            f.setProperty(UnderlineWord, w);
        }
    } else if (w == "strike") {
        if (on)
            f.setFontStrikeOut(true);
        else
            f.clearProperty(QTextFormat::FontStrikeOut);
        // Single and double strike-out exclude each other, so both on and off clear the double
        // mark.
        f.clearProperty(DoubleStrike);
    } else if (w == "striked") {
        if (on) {
            f.setFontStrikeOut(true);
            f.setProperty(DoubleStrike, true);
        } else {
            f.clearProperty(QTextFormat::FontStrikeOut);
            f.clearProperty(DoubleStrike);
        }
    } else if (w == "super") {
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    } else if (w == "sub") {
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    } else if (w == "nosupersub") {
        f.clearProperty(QTextFormat::TextVerticalAlignment);
        f.clearProperty(VerticalOffset);
    } else if (w == "up" || w == "dn") {
        // Without a number the shift is 6. Raising is stored as positive and lowering as negative:
        // \dn4 gives -4.
        const int v = has ? p : 6;
        if (v == 0)
            f.clearProperty(VerticalOffset);
        else
            f.setProperty(VerticalOffset, w == "up" ? v : -v);
    } else if (w == "caps" || w == "scaps") {
        if (on)
            f.setFontCapitalization(w == "caps" ? QFont::AllUppercase : QFont::SmallCaps);
        else
            f.clearProperty(QTextFormat::FontCapitalization);
    } else if (w == "v") {
        if (on)
            f.setProperty(Hidden, true);
        else
            f.clearProperty(Hidden);
    } else if (w == "cs") {
        // In the style sheet the word gives the entry its own number; in the text it refers to a
        // style.
        if (g().dest == Dest::StyleEntry) {
            m_entryNumber = p;
            m_entryCharacter = true;
        } else {
            f.setProperty(CharStyle, p);
        }
    } else {
        return false;
    }
    return true;
}

// Applies a paragraph property to the current group. Some words do not act on the paragraph itself
// but describe the style entry, or the tab or border that comes next.
bool Reader::paraWord(const QByteArray &w, bool has, int p)
{
    ParaState &ps = g().para;
    QTextBlockFormat &f = ps.format;
    if (w == "pard") {
        // The reset also ends table membership, list and tabs, so a paragraph after a table needs
        // no word of its own to leave it.
        ps = {};
        m_borderOf = BorderOf::None;
    } else if (w == "ql" || w == "qc" || w == "qr" || w == "qj" || w == "qd") {
        f.setAlignment(w == "qc" ? Qt::AlignHCenter : w == "qr" ? Qt::AlignRight : w == "ql" ? Qt::AlignLeft : Qt::AlignJustify);
    } else if (w == "li" || w == "lin") {
        ps.li = p;
    } else if (w == "ri" || w == "rin") {
        f.setRightMargin(toPx(p));
    } else if (w == "fi") {
        ps.fi = p;
    } else if (w == "sb") {
        f.setTopMargin(toPx(p));
    } else if (w == "sa") {
        f.setBottomMargin(toPx(p));
    } else if (w == "sl") {
        ps.sl = p;
    } else if (w == "slmult") {
        ps.slmult = p != 0;
    } else if (w == "keepn") {
        f.setProperty(KeepWithNext, true);
    } else if (w == "keep") {
        f.setProperty(KeepTogether, true);
    } else if (w == "pagebb") {
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    } else if (w == "intbl") {
        ps.inTable = true;
    } else if (w == "s") {
        // As with \cs, this is the entry's own number in the style sheet and a reference
        // elsewhere.
        if (g().dest == Dest::StyleEntry)
            m_entryNumber = p;
        else
            f.setProperty(ParagraphStyle, p);
    } else if (w == "ds" || w == "ts") {
        if (g().dest == Dest::StyleEntry)
            m_entrySkip = true;
    } else if (w == "sbasedon") {
        m_entryBasedOn = p;
    } else if (w == "snext") {
        m_entryNext = p;
    } else if (w == "outlinelevel") {
        // Outline levels count from 0 and heading levels from 1, so \outlinelevel0 is heading 1.
        // Levels outside 0 to 8 set no heading.
        if (p >= 0 && p < 9)
            f.setHeadingLevel(p + 1);
    } else if (w == "ls") {
        ps.ls = p;
    } else if (w == "ilvl") {
        ps.ilvl = p;
    } else if (w == "tqr" || w == "tqc" || w == "tqdec") {
        // Kind and leader come before the position, so they are kept until \tx uses them.
        ps.tabKind = w == "tqr" ? QTextOption::RightTab : w == "tqc" ? QTextOption::CenterTab : QTextOption::DelimiterTab;
    } else if (w == "tldot" || w == "tlhyph" || w == "tlul" || w == "tlth" || w == "tleq" || w == "tlmdot") {
        ps.leader = w;
    } else if (w == "tx" || w == "tb") {
        QTextOption::Tab tab(toPx(p), ps.tabKind, ps.tabKind == QTextOption::DelimiterTab ? QChar('.') : QChar());
        ps.tabs.append(tab);
        ps.leaders.append(w == "tb" ? QByteArray("bar") : ps.leader);
        // Both are reset so that the next tab does not inherit them.
        ps.tabKind = QTextOption::LeftTab;
        ps.leader.clear();
    } else if (w == "cbpat") {
        ps.background = color(p);
    } else if (w == "shading") {
        ps.shading = p;
    } else if (w == "brdrt" || w == "brdrb" || w == "brdrl" || w == "brdrr" || w == "box") {
        m_borderOf = BorderOf::Paragraph;
        // The fifth letter names the side: \brdrt gives "t". borderWord expands "box" to all four
        // sides.
        m_borderSide = w == "box" ? QStringLiteral("box") : QString(QLatin1Char(w.at(4)));
    } else {
        return false;
    }
    Q_UNUSED(has);
    return true;
}

// Builds the row definition in m_row and m_cell. The words do not check whether a table is being
// read; the definition takes effect when \row hands it to the sink.
bool Reader::tableWord(const QByteArray &w, bool has, int p)
{
    if (w == "trowd") {
        m_row = {};
        m_cell = {};
        m_borderOf = BorderOf::None;
    } else if (w == "cellx") {
        // \cellx comes last in a cell's definition: the properties read since the previous one
        // belong to it, and then a new cell starts.
        m_cell.right = p;
        // The limit bounds the work in buildTable; later definitions are dropped.
        if (m_row.cells.size() < 1000)
            m_row.cells.append(m_cell);
        m_cell = {};
        m_borderOf = BorderOf::None;
    } else if (w == "clbrdrt" || w == "clbrdrb" || w == "clbrdrl" || w == "clbrdrr") {
        m_borderOf = BorderOf::Cell;
        m_borderSide = QString(QLatin1Char(w.at(6)));
    } else if (w.startsWith("trbrdr")) {
        // Borders of the row as a whole are not kept. Clearing the owner stops the line words
        // after them from changing a cell.
        m_borderOf = BorderOf::None;
    } else if (w == "clcbpat") {
        m_cell.background = color(p);
    } else if (w == "clshdng") {
        m_cell.shading = p;
    } else if (w == "clvertalt" || w == "clvertalc" || w == "clvertalb") {
        m_cell.vertical = w == "clvertalc" ? Qt::AlignVCenter : w == "clvertalb" ? Qt::AlignBottom : Qt::AlignTop;
    } else if (w == "clmgf") {
        m_cell.mergeFirst = true;
    } else if (w == "clmrg") {
        m_cell.mergeNext = true;
    } else if (w == "clvmgf") {
        m_cell.vmergeFirst = true;
    } else if (w == "clvmrg") {
        m_cell.vmergeNext = true;
    } else if (w == "trleft") {
        m_row.left = p;
    } else if (w == "trgaph") {
        m_row.gap = p;
    } else if (w == "trrh") {
        m_row.height = p;
    } else if (w == "trhdr") {
        m_row.header = true;
    } else if (w == "trqc" || w == "trqr" || w == "trql") {
        m_row.align = w == "trqc" ? Qt::AlignHCenter : w == "trqr" ? Qt::AlignRight : Qt::AlignLeft;
    } else {
        return false;
    }
    Q_UNUSED(has);
    return true;
}

// Document and section words write to the same page set-up, so the last value read holds for the
// whole document.
bool Reader::pageWord(const QByteArray &w, bool has, int p)
{
    PageSetup &pg = m_doc.page;
    if (w == "paperw" || w == "pgwsxn")
        pg.paperWidth = p;
    else if (w == "paperh" || w == "pghsxn")
        pg.paperHeight = p;
    else if (w == "margl" || w == "marglsxn")
        pg.marginLeft = p;
    else if (w == "margr" || w == "margrsxn")
        pg.marginRight = p;
    else if (w == "margt" || w == "margtsxn")
        pg.marginTop = p;
    else if (w == "margb" || w == "margbsxn")
        pg.marginBottom = p;
    else if (w == "gutter" || w == "guttersxn")
        pg.gutter = p;
    else if (w == "headery")
        pg.headerY = p;
    else if (w == "footery")
        pg.footerY = p;
    else if (w == "landscape" || w == "lndscpsxn")
        pg.landscape = true;
    else if (w == "titlepg")
        pg.titlePage = true;
    else if (w == "margmirror")
        pg.mirrorMargins = true;
    else
        return false;
    Q_UNUSED(has);
    return true;
}

// Acts on one control word. The order counts: raw data first, then the fallback count, then
// destinations, and only after that properties and characters.
void Reader::controlWord(const QByteArray &w, bool has, int p)
{
    if (w == "bin") {
        // Raw bytes: skipped by their count so they can never be taken for text or groups.
        flushText();
        // The count is limited to what is left of the input, and a negative count skips nothing.
        const qsizetype n = qBound<qsizetype>(0, qsizetype(p), m_in.size() - m_pos);
        if (g().dest == Dest::Pict)
            m_pict.data.append(m_in.mid(m_pos, n));
        m_pos += n;
        return;
    }
    flushText();
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    Group &grp = g();
    // The star concerns just the word after it, so it is read and cleared in one go.
    const bool star = grp.star;
    grp.star = false;
    // A pending group is settled inside the block; for other groups the condition itself has
    // already made the call. Either way the word is finished.
    if (grp.pending || (grp.dest != Dest::Skip && openDestination(w, p))) {
        if (grp.pending)
            openDestination(w, p);
        return;
    }
    // \cs in a style entry is starred by custom but known here, so it must not make the style
    // disappear.
    if (star && grp.dest != Dest::Skip && !(w == "cs" && grp.dest == Dest::StyleEntry)) {
        grp.dest = Dest::Skip;      // an optional destination this reader does not know
        return;
    }
    if (grp.dest == Dest::Skip)
        return;
    if (w == "u") {
        text(QString(QChar(ushort(p < 0 ? p + 65536 : p))));
        // Set after the character is stored, so that the skipping starts with what follows.
        m_skip = grp.uc;
        return;
    }
    if (w == "uc") {
        grp.uc = qBound(0, p, 10);
        return;
    }
    // Words inside the tables have meanings of their own, such as \f and \li, so these cases
    // return before the general properties are tried.
    switch (grp.dest) {
    case Dest::FontEntry:
    case Dest::FontTable:
        if (w == "f") {
            // A new number also ends an entry that has no semicolon.
            if (!m_collect.trimmed().isEmpty())
                finishFontEntry();
            m_entryFont = p;
            m_fonts[p] = Font();
            // The font's name is itself written in the font's charset, and codePage finds that
            // through the group's font.
            grp.ch.font = p;
        } else if (w == "fcharset" && m_entryFont >= 0) {
            m_fonts[m_entryFont].charset = p;
        } else if (w == "fprq" && m_entryFont >= 0) {
            m_fonts[m_entryFont].pitch = p;
        } else if (w.startsWith('f') && w.size() > 2 && m_entryFont >= 0
                   && (w == "fnil" || w == "froman" || w == "fswiss" || w == "fmodern" || w == "fscript"
                       || w == "fdecor" || w == "ftech" || w == "fbidi")) {
            m_fonts[m_entryFont].family = w;
        }
        return;
    case Dest::ColorTable:
        if (w == "red" || w == "green" || w == "blue") {
            (w == "red" ? m_red : w == "green" ? m_green : m_blue) = qBound(0, p, 255);
            m_colorSet = true;
        }
        return;
    case Dest::List:
        if (w == "listid")
            m_list.id = p;
        return;
    case Dest::ListLevel:
        if (w == "levelnfc" || w == "levelnfcn")
            m_level.nfc = p;
        else if (w == "levelstartat")
            m_level.start = p;
        else if (w == "li" || w == "lin")
            m_level.li = p;
        else if (w == "fi")
            m_level.fi = p;
        return;
    case Dest::Override:
        if (w == "listid")
            m_overrideList = p;
        else if (w == "ls")
            m_overrideNumber = p;
        return;
    case Dest::Pict:
        if (w == "pngblip" || w == "jpegblip" || w == "emfblip" || w == "macpict" || w == "pmmetafile"
            || w == "wmetafile" || w == "dibitmap" || w == "wbitmap")
            m_pict.kind = w + (has ? QByteArray::number(p) : QByteArray());
        else if (w == "picw")
            m_pict.w = p;
        else if (w == "pich")
            m_pict.h = p;
        else if (w == "picwgoal")
            m_pict.wgoal = p;
        else if (w == "pichgoal")
            m_pict.hgoal = p;
        else if (w == "picscalex")
            m_pict.sx = qBound(1, p, 10000);
        else if (w == "picscaley")
            m_pict.sy = qBound(1, p, 10000);
        return;
    case Dest::Pn:
        if (w == "pnlvlblt") {
            grp.para.pn.bullet = true;
            grp.para.pn.level = 10;
        } else if (w == "pnlvlbody") {
            grp.para.pn.level = 11;
        } else if (w == "pnlvl") {
            grp.para.pn.level = p;
        } else if (w == "pndec" || w == "pnucltr" || w == "pnlcltr" || w == "pnucrm" || w == "pnlcrm" || w == "pnord"
                   || w == "pncard" || w == "pnordt") {
            // Kinds that listOf does not list, such as ordinals, are numbered with decimals there.
            grp.para.pn.kind = w;
        } else if (w == "pnstart") {
            grp.para.pn.start = p;
        }
        return;
    default:
        break;
    }
    if (charWord(w, has, p) || paraWord(w, has, p) || tableWord(w, has, p))
        return;
    // The side words have been used up by paraWord, so what is left under this prefix is a width,
    // a colour or a line style.
    if (w == "brdrw" || w == "brdrcf" || w == "brsp" || (w.startsWith("brdr") && w.size() > 4)) {
        borderWord(w, has, p);
        return;
    }
    if (pageWord(w, has, p))
        return;
    const bool body = grp.dest == Dest::Body || grp.dest == Dest::FieldResult;
    if (w == "par") {
        endParagraph();
    } else if (w == "cell" && body) {
        QTextListFormat lf;
        QString key;
        const bool list = listOf(grp.para, *grp.sink, lf, key);
        // \cell ends a paragraph as well as the cell, so the paragraph is taken even when it is
        // empty, and each cell gets at least one.
        grp.sink->endCell(grp.sink->take(blockFormat(grp.para), grp.para, list ? &lf : nullptr, key));
    } else if (w == "row" && body) {
        grp.sink->endRow(m_row);
    } else if (w == "nestcell") {
        // Nested tables are flattened: a tab stands between their cells and each nested row
        // becomes a paragraph of the outer cell.
        text(QStringLiteral("\t"));
    } else if (w == "nestrow") {
        endParagraph();
    } else if (w == "page" && body) {
        // The paragraph is ended only if it has text; after \par there is nothing to end, and no
        // empty paragraph is added before the break.
        if (!grp.sink->current.runs.isEmpty())
            endParagraph();
        grp.sink->pageBreak = true;
    } else if (w == "sect" && body) {
        if (!grp.sink->current.runs.isEmpty())
            endParagraph();
        grp.sink->pageBreak = true;
    } else if (w == "sbknone") {
        // Takes back the break that \sect has set, as this section continues on the same page.
        grp.sink->pageBreak = false;
    } else if (w == "tab") {
        text(QStringLiteral("\t"));
    } else if (w == "line") {
        text(QString(QChar::LineSeparator));
    } else if (w == "emdash") {
        text(QString(QChar(0x2014)));
    } else if (w == "endash") {
        text(QString(QChar(0x2013)));
    } else if (w == "bullet") {
        text(QString(QChar(0x2022)));
    } else if (w == "lquote") {
        text(QString(QChar(0x2018)));
    } else if (w == "rquote") {
        text(QString(QChar(0x2019)));
    } else if (w == "ldblquote") {
        text(QString(QChar(0x201C)));
    } else if (w == "rdblquote") {
        text(QString(QChar(0x201D)));
    } else if (w == "emspace") {
        text(QString(QChar(0x2003)));
    } else if (w == "enspace") {
        text(QString(QChar(0x2002)));
    } else if (w == "qmspace") {
        text(QString(QChar(0x2005)));
    } else if (w == "zwj") {
        text(QString(QChar(0x200D)));
    } else if (w == "zwnj") {
        text(QString(QChar(0x200C)));
    } else if (w == "chpgn" && body) {
        // A page number written as a character becomes a PAGE field with a number of its own, so
        // printing treats it like any other.
        QTextCharFormat f = currentFormat();
        f.setProperty(FieldInstruction, QStringLiteral("PAGE"));
        f.setProperty(FieldNumber, ++m_fieldCounter);
        grp.sink->addRun(QStringLiteral("1"), f);
    } else if (w == "ansicpg") {
        if (p > 0)
            m_ansi = p;
    } else if (w == "mac") {
        m_ansi = 10000;
    } else if (w == "pc") {
        m_ansi = 437;
    } else if (w == "pca") {
        m_ansi = 850;
    } else if (w == "deff") {
        // Only the number is known here, as the font table usually follows.
        m_defaultFont = p;
    }
}

// Handles a backslash followed by something other than a letter. Some of these symbols are bytes
// of text and must not flush, while the others stand for whole characters or marks.
void Reader::controlSymbol(char c)
{
    if (c == '*') {
        g().star = true;
        return;
    }
    if (c == '\'') {
        // A byte by its hex value, read in the code page of the current font.
        const auto hex = [&](char h) {
            return std::isdigit(uchar(h)) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
        };
        int v = 0;
        // Up to two digits are read. In \'4g the value is 4 and the g stays in the input as text.
        for (int k = 0; k < 2 && m_pos < m_in.size(); ++k) {
            const int d = hex(m_in.at(m_pos));
            if (d < 0)
                break;
            v = v * 16 + d;
            ++m_pos;
        }
        if (g().dest == Dest::Pict)
            return;
        textByte(char(v));
        return;
    }
    if (c == '\\' || c == '{' || c == '}') {
        textByte(c);
        return;
    }
    // A backslash at the end of a line means the same as \par, whereas a bare line end means
    // nothing.
    if (c == '\r' || c == '\n') {
        flushText();
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        endParagraph();
        return;
    }
    flushText();
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    // These are the no-break space, the optional hyphen and the no-break hyphen. Other symbols are
    // ignored.
    if (c == '~')
        text(QString(QChar(0xA0)));
    else if (c == '-')
        text(QString(QChar(0xAD)));
    else if (c == '_')
        text(QString(QChar(0x2011)));
    else if (c == '\t')
        text(QStringLiteral("\t"));
}

// Reads the whole input and then builds the documents. Nothing is laid out before the end, since
// row definitions, fonts and the choice of headers may come late.
void Reader::run()
{
    m_doc.clear();
    // This group lies under the outermost brace and catches text outside of it.
    Group top;
    top.sink = &m_body;
    top.ch.format.setFontPointSize(12);
    m_stack.append(top);
    const QByteArray &in = m_in;
    const qsizetype n = in.size();
    int depth = 0;
    while (m_pos < n) {
        const char c = in.at(m_pos++);
        if (c == '{') {
            // Beyond 1000 levels a brace just repeats the current group. It still takes its place
            // on the stack, so closing braces keep matching.
            if (depth < 1000)
                groupStart();
            else
                m_stack.append(g());
            ++depth;
        } else if (c == '}') {
            // A surplus closing brace is ignored.
            if (depth > 0) {
                groupEnd();
                --depth;
            }
        } else if (c == '\\') {
            if (m_pos >= n)
                break;
            const char d = in.at(m_pos);
            if (!std::isalpha(uchar(d))) {
                ++m_pos;
                controlSymbol(d);
                continue;
            }
            const qsizetype start = m_pos;
            // A word is cut after 32 letters; the letters after that are read as text.
            while (m_pos < n && std::isalpha(uchar(in.at(m_pos))) && m_pos - start < 32)
                ++m_pos;
            const QByteArray word = in.mid(start, m_pos - start);
            bool has = false;
            qint64 value = 0;
            bool negative = false;
            // A minus sign belongs to the word only when a digit follows; otherwise it is text.
            if (m_pos < n && in.at(m_pos) == '-' && m_pos + 1 < n && std::isdigit(uchar(in.at(m_pos + 1)))) {
                negative = true;
                ++m_pos;
            }
            while (m_pos < n && std::isdigit(uchar(in.at(m_pos)))) {
                has = true;
                // Digits past this bound are read but not added. The largest result is 999999999,
                // which fits an int.
                if (value < 100'000'000)
                    value = value * 10 + (in.at(m_pos) - '0');
                ++m_pos;
            }
            // One space ends the word and is swallowed; a second one is text.
            if (m_pos < n && in.at(m_pos) == ' ')
                ++m_pos;
            const int param = int(negative ? -value : value);
            controlWord(word, has, param);
        } else if (c == '\r' || c == '\n') {
            // Line ends in the input are layout of the source, not text.
            continue;
        } else if (c == '\t') {
            flushText();
            if (g().dest != Dest::Pict)
                text(QStringLiteral("\t"));
        } else {
            textByte(c);
        }
    }
    flushText();
    // Groups left open by a cut-off input are closed as if their braces were there, so their last
    // entries and paragraphs are kept.
    while (m_stack.size() > 1)
        groupEnd();
    // Stores what a sink still holds: text without a closing mark, then an open table. With
    // inTable off, the paragraph goes after the table and not into a cell.
    const auto finish = [&](Sink &sink) {
        if (!sink.current.runs.isEmpty()) {
            Group &grp = g();
            QTextListFormat lf;
            QString key;
            ParaState ps = grp.para;
            ps.inTable = false;
            const bool list = listOf(ps, sink, lf, key);
            sink.endParagraph(sink.take(blockFormat(ps), ps, list ? &lf : nullptr, key), false);
        }
        sink.flushTable();
    };
    for (Sink *s : {&m_body, &m_header, &m_footer, &m_firstHeader, &m_firstFooter, &m_headerLeft, &m_footerLeft})
        finish(*s);
    // Headers and footers for left pages are used only when there is no common one.
    if (m_header.items.isEmpty())
        std::swap(m_header, m_headerLeft);
    if (m_footer.items.isEmpty())
        std::swap(m_footer, m_footerLeft);
    auto it = m_fonts.constFind(m_defaultFont);
    if (it != m_fonts.cend() && !it->name.isEmpty())
        m_doc.defaultFont = it->name;
    build(m_body, m_doc.body());
    build(m_header, m_doc.header());
    build(m_footer, m_doc.footer());
    build(m_firstHeader, m_doc.firstHeader());
    build(m_firstFooter, m_doc.firstFooter());
}

// Replaces characters that would disturb the text engine. Line ends would split the block, U+FFFC
// stands for an object, and U+FDD0 and U+FDD1 mark frames inside a QTextDocument. Each is replaced
// one for one, so the length stays the same.
QString cleanText(QString s)
{
    for (QChar &c : s) {
        const ushort u = c.unicode();
        if (u == '\n' || u == '\r' || u == 0x2029 || u == 0x0B || u == 0x0C)
            c = QChar::LineSeparator;
        else if (u == 0xFFFC || u == 0xFDD0 || u == 0xFDD1 || (u < 0x20 && u != '\t'))
            c = QChar(0xFFFD);
    }
    return s;
}

// Writes one paragraph at the cursor. fresh says that the cursor is already in an empty block, as
// at the start of a document or cell; otherwise a new block is added.
void Reader::insertParagraph(QTextCursor &cursor, const Paragraph &p, bool fresh, QHash<QString, QPointer<QTextList>> &lists,
                             QTextDocument *doc)
{
    if (fresh)
        cursor.setBlockFormat(p.format);
    else
        cursor.insertBlock(p.format, QTextCharFormat());
    // In a table the first block's character format is the cell's own format.
    if (!p.runs.isEmpty() && !p.runs.first().format.isImageFormat() && !cursor.currentTable())
        cursor.setBlockCharFormat(p.runs.first().format);
    for (const Run &r : p.runs) {
        if (r.format.isImageFormat()) {
            const QTextImageFormat img = r.format.toImageFormat();
            // The image is registered before it is inserted, so the layout finds it under its
            // name.
            doc->addResource(QTextDocument::ImageResource, QUrl(img.name()), r.image);
            cursor.insertImage(img);
        } else {
            cursor.insertText(cleanText(r.text), r.format);
        }
    }
    if (!p.listKey.isEmpty()) {
        // The text engine deletes a list that loses its last paragraph (merged table cells): the
        // next item then starts a list of its own.
        if (QTextList *l = lists.value(p.listKey))
            l->add(cursor.block());
        else
            lists.insert(p.listKey, cursor.createList(p.listFormat));
    }
}

void Reader::buildTable(QTextCursor &cursor, const Table &table, QHash<QString, QPointer<QTextList>> &lists, QTextDocument *doc)
{
    // Columns: every distinct cell edge of every row, so rows with merged or uneven cells share one grid.
    QList<int> edges;
    for (const Row &row : table.rows) {
        int left = row.def.left;
        edges.append(left);
        for (const CellDef &c : row.def.cells) {
            // Each edge lies at least one twip right of the one before, so a wrong or missing
            // \cellx cannot give a negative width.
            edges.append(qMax(c.right, left + 1));
            left = qMax(c.right, left + 1);
        }
        // A row without a definition gets one inch for each of its cells.
        if (row.def.cells.isEmpty())
            edges.append(left + 1440 * qMax<qsizetype>(1, row.cells.size()));
    }
    std::sort(edges.begin(), edges.end());
    QList<int> grid;
    // Edges at most 20 twips apart count as one: 1000, 1010 and 2000 give the grid 1000, 2000.
    // Rounding in the source would otherwise create sliver columns.
    for (int e : edges)
        if (grid.isEmpty() || e - grid.last() > 20)
            grid.append(e);
    if (grid.size() < 2)
        grid.append(grid.value(0) + 1440);
    // Finds the grid line nearest to an edge, since an edge folded into its neighbour is no longer
    // in the grid itself.
    const auto column = [&](int edge) {
        int best = 0;
        for (int i = 1; i < grid.size(); ++i)
            if (qAbs(grid.at(i) - edge) < qAbs(grid.at(best) - edge))
                best = i;
        return best;
    };
    const int cols = qMin<int>(int(grid.size()) - 1, 63);
    const int rows = int(table.rows.size());

    // One cell of the finished table with its span. Merged cells have one Place together.
    struct Place
    {
        int row, col, rowSpan = 1, colSpan = 1;
        CellDef def;
        QList<Paragraph> content;
    };
    QList<Place> places;
    QHash<int, int> vstart;     // column → index of the place a vertical merge continues
    for (int r = 0; r < rows; ++r) {
        const Row &row = table.rows.at(r);
        QList<CellDef> defs = row.def.cells;
        // Cells without a definition take the last known edge, so that their text still gets a
        // place.
        while (defs.size() < row.cells.size())
            defs.append(CellDef{defs.isEmpty() ? grid.last() : defs.last().right});
        int left = row.def.left;
        int previous = -1;
        for (int i = 0; i < defs.size(); ++i) {
            const CellDef &d = defs.at(i);
            // Rows with edges 0, 1000, 3000 and 0, 2000, 3000 share the grid 0, 1000, 2000, 3000.
            // The first row's second cell then runs from column 1 to 3 and spans two. The limits
            // keep each cell inside the grid and at least one column wide.
            const int c0 = qMin(column(left), cols - 1);
            const int c1 = qMax(c0 + 1, qMin(column(qMax(d.right, left + 1)), cols));
            left = qMax(d.right, left + 1);
            const QList<Paragraph> content = row.cells.value(i);
            // A continued cell widens the one on its left up to its own right edge.
            if (d.mergeNext && previous >= 0 && places[previous].row == r) {
                places[previous].colSpan = c1 - places[previous].col;
                continue;
            }
            // A cell continued from above lengthens the first cell of its merge. Its paragraphs
            // are added only if they hold text, because continued cells usually contain just an
            // empty one.
            if (d.vmergeNext && vstart.contains(c0)) {
                Place &top = places[vstart.value(c0)];
                top.rowSpan = r - top.row + 1;
                bool any = false;
                for (const Paragraph &p : content)
                    any = any || !p.runs.isEmpty();
                if (any)
                    top.content += content;
                continue;
            }
            places.append({r, c0, 1, c1 - c0, d, content});
            previous = int(places.size() - 1);
            // A cell that starts no merge ends the one running in its column, so a later \clvmrg
            // there cannot reach across it.
            if (d.vmergeFirst)
                vstart.insert(c0, previous);
            else
                vstart.remove(c0);
        }
    }

    QTextTableFormat tf;
    // The table has no border of its own; lines come from the cells alone.
    tf.setBorder(0);
    tf.setBorderCollapse(true);
    tf.setCellSpacing(0);
    const RowDef &first = table.rows.first().def;
    tf.setCellPadding(qBound(0.0, toPx(first.gap), 50.0));
    tf.setAlignment(first.align);
    QList<QTextLength> widths;
    for (int c = 0; c < cols; ++c)
        widths.append(QTextLength(QTextLength::FixedLength, toPx(grid.at(c + 1) - grid.at(c))));
    tf.setColumnWidthConstraints(widths);
    int headers = 0;
    // Only header rows at the top count; the first ordinary row ends them.
    while (headers < rows && table.rows.at(headers).def.header)
        ++headers;
    tf.setHeaderRowCount(headers);
    QVariantList heights;
    for (const Row &row : table.rows)
        heights.append(row.def.height);
    // Heights, left edge and gap are kept in twips as properties, next to the pixel values used
    // for the layout.
    tf.setProperty(RowHeight, heights);
    tf.setProperty(RowLeft, first.left);
    tf.setProperty(RowGap, first.gap);
    QTextTable *t = cursor.insertTable(qMax(rows, 1), qMax(cols, 1), tf);
    for (const Place &p : places) {
        QTextTableCell cell = t->cellAt(p.row, p.col);
        if (!cell.isValid())
            continue;
        // The cell's present format is extended rather than replaced.
        QTextTableCellFormat cf = cell.format().toTableCellFormat();
        if (p.def.background.isValid())
            cf.setBackground(p.def.background);
        if (p.def.shading)
            cf.setProperty(Shading, p.def.shading);
        cf.setVerticalAlignment(p.def.vertical == Qt::AlignVCenter ? QTextCharFormat::AlignMiddle
                                : p.def.vertical == Qt::AlignBottom ? QTextCharFormat::AlignBottom
                                                                    : QTextCharFormat::AlignTop);
        if (!p.def.borders.isEmpty()) {
            cf.setProperty(Borders, p.def.borders);
            for (auto it = p.def.borders.cbegin(); it != p.def.borders.cend(); ++it) {
                const QVariantMap b = it.value().toMap();
                const QByteArray style = b.value(QStringLiteral("style")).toByteArray();
                // A visible line is at least one pixel wide, even when \brdrw is small or missing.
                const qreal width = style == "brdrnone" || style == "brdrnil" ? 0 : qMax(1.0, toPx(b.value(QStringLiteral("width")).toInt()));
                const QBrush brush(b.value(QStringLiteral("color")).value<QColor>().isValid() ? b.value(QStringLiteral("color")).value<QColor>() : QColor(Qt::black));
                const auto bs = qtBorderStyle(style);
                if (it.key() == QLatin1String("t")) {
                    cf.setTopBorder(width), cf.setTopBorderBrush(brush), cf.setTopBorderStyle(bs);
                } else if (it.key() == QLatin1String("b")) {
                    cf.setBottomBorder(width), cf.setBottomBorderBrush(brush), cf.setBottomBorderStyle(bs);
                } else if (it.key() == QLatin1String("l")) {
                    cf.setLeftBorder(width), cf.setLeftBorderBrush(brush), cf.setLeftBorderStyle(bs);
                } else if (it.key() == QLatin1String("r")) {
                    cf.setRightBorder(width), cf.setRightBorderBrush(brush), cf.setRightBorderStyle(bs);
                }
            }
        }
        cell.setFormat(cf);
        QTextCursor cc = cell.firstCursorPosition();
        // A table cell already contains an empty block, which the first paragraph fills.
        bool fresh = true;
        for (const Paragraph &para : p.content) {
            insertParagraph(cc, para, fresh, lists, doc);
            fresh = false;
        }
    }
    // Merging comes after filling, while cellAt still finds every place by its own row and column.
    // The spans are cut to the size of the table.
    for (const Place &p : places)
        if (p.rowSpan > 1 || p.colSpan > 1)
            t->mergeCells(p.row, p.col, qMin(p.rowSpan, rows - p.row), qMin(p.colSpan, cols - p.col));
    // From the end of the last cell the next block is the one after the table, where the following
    // item goes.
    cursor = t->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
}

// Writes the items of a sink into a document in order. The list map lives as long as this call, so
// items in the text and in table cells with equal keys join one list, but body and headers do not
// share lists.
void Reader::build(Sink &sink, QTextDocument *doc)
{
    QTextCursor cursor(doc);
    QHash<QString, QPointer<QTextList>> lists;
    bool fresh = true;
    for (const Item &item : sink.items) {
        if (const auto *p = std::get_if<Paragraph>(&item)) {
            insertParagraph(cursor, *p, fresh, lists, doc);
            fresh = false;
        } else {
            const Table &t = std::get<Table>(item);
            // The text engine keeps a paragraph before every table: the one just written, or an empty one.
            buildTable(cursor, t, lists, doc);
            // The block after the table already exists and is empty, so the next paragraph fills
            // it instead of adding another.
            fresh = true;
        }
    }
}

} // namespace

// Reads RTF, or takes the bytes as plain UTF-8 text when they do not begin with the RTF mark.
// Leading white space does not matter for that test, and both ways replace what the document held
// before.
void read(const QByteArray &rtf, Document &doc)
{
    if (!rtf.trimmed().startsWith("{\\rtf")) {
        doc.clear();
        QString text = QString::fromUtf8(rtf);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        doc.body()->setPlainText(text);
        return;
    }
    Reader(rtf, doc).run();
}

} // namespace Rtf
