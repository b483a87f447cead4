/*
 * Turns RTF into plain text in one pass over the bytes, without building a document tree. A stack
 * holds the state of each open brace group, so what a group sets ends with its closing brace.
 * Plain characters, escapes and a few control words add to the output, unless the current group is
 * skipped; unknown control words are passed over.
 */
#include "formats/RtfText.h"

#include <QList>

#include <cctype>

namespace RtfText {

namespace {
// Groups whose content is not document text.
bool skippedDestination(const QByteArray &word)
{
    // The instruction of a field (fldinst) is listed but not its result, so the text a field shows
    // is kept.
    static const QList<QByteArray> words = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "listtable",
                                            "listoverridetable", "rsidtbl", "generator", "themedata", "datastore",
                                            "latentstyles", "xmlnstbl", "filetbl", "revtbl", "fldinst", "header", "footer",
                                            "headerl", "headerr", "footerl", "footerr", "bkmkstart", "bkmkend"};
    return words.contains(word);
}

QChar cp1252(uchar c)
{
    // Covers 0x80 to 0x9F, where the code page differs from Latin-1; 0x80 gives the euro sign.
    // Other bytes have the same value in Unicode.
    static const ushort high[32] = {0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                    0x2039, 0x0152, 0x8D,  0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,  0x017E, 0x0178};
    return c >= 0x80 && c < 0xA0 ? QChar(high[c - 0x80]) : QChar(c);
}
} // namespace

QString plainText(const QByteArray &rtf)
{
    if (!rtf.startsWith("{\\rtf"))
        return QString::fromUtf8(rtf);
    struct Group
    {
        bool skip = false;
        int unicodeSkip = 1;
    };
    // The bottom entry is not popped, so stack.last() is valid even with too many closing braces.
    QList<Group> stack{Group{}};
    QString out;
    int pendingSkip = 0;   // characters that stand in for a \u character
    const int n = int(rtf.size());
    for (int i = 0; i < n; ++i) {
        const char c = rtf.at(i);
        Group &g = stack.last();
        if (c == '{') {
            // A new group starts as a copy of its parent, so groups inside a skipped one are
            // skipped too.
            stack.append(g);
            continue;
        }
        if (c == '}') {
            if (stack.size() > 1)
                stack.removeLast();
            continue;
        }
        // Line breaks in the source only wrap it; real ones come as control words such as \par.
        if (c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            if (pendingSkip > 0)
                --pendingSkip;
            else if (!g.skip)
                out += cp1252(uchar(c));
            continue;
        }
        if (++i >= n)
            break;
        const char d = rtf.at(i);
        if (d == '\\' || d == '{' || d == '}') {
            if (pendingSkip > 0)
                --pendingSkip;
            else if (!g.skip)
                out += QLatin1Char(d);
            continue;
        }
        if (d == '*') {          // an optional destination this reader does not know
            g.skip = true;
            continue;
        }
        if (d == '\'') {         // a character by its code page value
            const QByteArray hex = rtf.mid(i + 1, 2);
            i += 2;
            if (pendingSkip > 0)
                --pendingSkip;
            else if (!g.skip)
                out += cp1252(uchar(hex.toInt(nullptr, 16)));
            continue;
        }
        if (d == '~') {
            if (!g.skip)
                out += QChar(0xA0);
            continue;
        }
        if (!std::isalpha(uchar(d)))
            continue;            // other control symbols: \- \_ \:
        int j = i;
        while (j < n && std::isalpha(uchar(rtf.at(j))))
            ++j;
        const QByteArray word = rtf.mid(i, j - i);
        int k = j;
        if (k < n && (rtf.at(k) == '-' || std::isdigit(uchar(rtf.at(k))))) {
            ++k;
            while (k < n && std::isdigit(uchar(rtf.at(k))))
                ++k;
        }
        const bool hasNumber = k > j;
        const int number = hasNumber ? rtf.mid(j, k - j).toInt() : 0;
        // One space after a control word belongs to the word and is swallowed. Otherwise i stops
        // one short, because the loop's ++i moves on to the next character.
        i = (k < n && rtf.at(k) == ' ') ? k : k - 1;
        if (skippedDestination(word)) {
            g.skip = true;
        } else if (word == "uc") {
            g.unicodeSkip = number;
        } else if (word == "u") {
            if (!g.skip)
                out += QChar(ushort(number < 0 ? number + 65536 : number));
            pendingSkip = g.unicodeSkip;
        } else if (!g.skip) {
            if (word == "par" || word == "line" || word == "row")
                out += QLatin1Char('\n');
            else if (word == "tab" || word == "cell")
                out += QLatin1Char('\t');
            else if (word == "emdash")
                out += QChar(0x2014);
            else if (word == "endash")
                out += QChar(0x2013);
            else if (word == "bullet")
                out += QChar(0x2022);
        }
    }
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

} // namespace RtfText
