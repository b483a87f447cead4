/*
 * Translates finished texts both ways. Each row goes into two sides, one keyed by English and one
 * by Spanish, as an exact pair or, if its key holds a placeholder, as a regular expression.
 * translate tries the cache, then the exact pairs, the text with its line breaks changed or its
 * edges cut off, and last the templates, whose captured pieces go through the same lookup one
 * level deeper. The cache belongs to its side and is emptied when a row is added there.
 */
#include "base/TextCatalogue.h"

#include <algorithm>

namespace {

// A backslash before another letter, or at the end of the cell, stays as written.
QString unescaped(const QString &cell)
{
    QString out;
    out.reserve(cell.size());
    for (int i = 0; i < cell.size(); ++i) {
        const QChar c = cell.at(i);
        if (c == QLatin1Char('\\') && i + 1 < cell.size()) {
            const QChar n = cell.at(i + 1);
            if (n == QLatin1Char('r') || n == QLatin1Char('n') || n == QLatin1Char('t') || n == QLatin1Char('\\')) {
                out += n == QLatin1Char('r') ? QChar(u'\r') : n == QLatin1Char('n') ? QChar(u'\n') : n == QLatin1Char('t') ? QChar(u'\t') : n;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool hasPlaceholder(const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    return text.contains(placeholder);
}

// A caption's mnemonic marker, and the colon or dots that end a label, are not part of the words.
QString withoutMnemonic(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // "&Grupo" gives "Grupo" and "&&" gives "&"; a marker at the very end stays.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) {
            out += text.at(++i);
            continue;
        }
        out += text.at(i);
    }
    return out;
}

} // namespace

int TextCatalogue::addTable(const QByteArray &table)
{
    int read = 0;
    bool header = true;
    for (const QByteArray &rawLine : table.split('\n')) {
        QByteArray line = rawLine;
        if (line.endsWith('\r'))
            line.chop(1);
        if (header) {
            header = false;
            continue;
        }
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> cells = line.split('\t');
        // A row needs exactly two cells with something in both; others are skipped and not
        // counted.
        if (cells.size() != 2 || cells.at(0).isEmpty() || cells.at(1).isEmpty())
            continue;
        // Unescaped only after the split, so a "\t" written in a cell does not cut it in two.
        addRow(unescaped(QString::fromUtf8(cells.at(0))), unescaped(QString::fromUtf8(cells.at(1))));
        ++read;
    }
    return read;
}

void TextCatalogue::addRow(const QString &english, const QString &spanish)
{
    addTo(m_toSpanish, english, spanish);
    addTo(m_toEnglish, spanish, english);
    ++m_rows;
}

void TextCatalogue::addTo(Side &side, const QString &from, const QString &to)
{
    // Remembered results, misses above all, may be wrong once the new row is in.
    side.found.clear();
    if (!hasPlaceholder(from)) {
        // A later row with the same key replaces the earlier one.
        side.exact.insert(from, to);
        const QString plain = withoutMnemonic(from);
        // The bare form fills a gap only, so it never displaces a row written without the marker.
        if (plain != from && !side.exact.contains(plain))
            side.exact.insert(plain, withoutMnemonic(to));
        return;
    }
    // "%1 of %2 records" → ^(.*?) of (.*?) records$ with the captures' placeholder numbers kept.
    static const QRegularExpression placeholder(QStringLiteral("%([1-9])"));
    Template t;
    t.target = to;
    QString pattern = QStringLiteral("^");
    int last = 0;
    auto it = placeholder.globalMatch(from);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString literal = from.mid(last, m.capturedStart() - last);
        if (t.order.isEmpty())
            t.prefix = literal;
        pattern += QRegularExpression::escape(literal) + QStringLiteral("(.*?)");
        // Captures are counted by position, so the placeholder numbers are kept apart: "%2 of %1"
        // gives the order 2, 1.
        t.order << m.captured(1).toInt();
        last = m.capturedEnd();
    }
    pattern += QRegularExpression::escape(from.mid(last)) + QLatin1Char('$');
    t.pattern = QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
    // Longer fixed text first, so "Delete %1 records" is tried before "Delete %1".
    const auto fixedLength = [](const Template &x) { return x.pattern.pattern().size() - 7 * x.order.size(); };
    auto at = side.templates.begin();
    // The >= puts a template after those of equal length, so the earlier row is tried first.
    while (at != side.templates.end() && fixedLength(*at) >= fixedLength(t))
        ++at;
    side.templates.insert(at, t);
}

bool TextCatalogue::lookUp(const QString &text, const Side &side, QString *out, int depth) const
{
    // The limit ends the recursion: a row whose key is just "%1" captures the whole text again,
    // level after level.
    if (text.isEmpty() || depth > 3)
        return false;
    if (auto hit = side.exact.constFind(text); hit != side.exact.cend()) {
        *out = *hit;
        return true;
    }
    if (text.contains(QLatin1Char('&'))) {
        if (auto hit = side.exact.constFind(withoutMnemonic(text)); hit != side.exact.cend()) {
            *out = *hit;
            return true;
        }
    }
    // A message shown in a label has its "\r" turned into line breaks; a long caption may have been wrapped.
    if (text.contains(QLatin1Char('\n'))) {
        QString found;
        // Rows may hold "\r" where the shown text has "\n"; the result gets its "\n" back.
        if (lookUp(QString(text).replace(QLatin1Char('\n'), QLatin1Char('\r')), side, &found, depth + 1)) {
            *out = found.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            return true;
        }
        if (lookUp(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')), side, out, depth + 1))
            return true;
    }
    // A label's colon or trailing dots, and surrounding spaces, stay where they are.
    static const QRegularExpression edges(QStringLiteral("^(\\s*)(.*?)(\\s*(?::|\\.\\.\\.|…)?\\s*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = edges.match(text);
    // Something must have been cut off, or the same text would be looked up again. "Grupo: "
    // splits into "", "Grupo" and ": ".
    if (m.hasMatch() && (m.capturedLength(1) || m.capturedLength(3)) && !m.captured(2).isEmpty()) {
        QString inner;
        if (lookUp(m.captured(2), side, &inner, depth + 1)) {
            *out = m.captured(1) + inner + m.captured(3);
            return true;
        }
    }
    return lookUpTemplate(text, side, out, depth);
}

bool TextCatalogue::lookUpTemplate(const QString &text, const Side &side, QString *out, int depth) const
{
    for (const Template &t : side.templates) {
        // A plain comparison that spares running the expression on texts that cannot match.
        if (!text.startsWith(t.prefix))
            continue;
        const QRegularExpressionMatch m = t.pattern.match(text);
        if (!m.hasMatch())
            continue;
        QList<QPair<int, QString>> pieces;
        for (int i = 0; i < t.order.size(); ++i) {
            QString piece = m.captured(i + 1);
            QString translated;
            // A piece the catalogue does not know, such as a name, goes in unchanged.
            if (lookUp(piece, side, &translated, depth + 1))
                piece = translated;
            pieces.append({t.order.at(i), piece});
        }
        // One pass over the target so that a piece holding "%2" is never replaced again.
        const QString &target = t.target;
        QString built;
        for (int i = 0; i < target.size(); ++i) {
            if (target.at(i) == QLatin1Char('%') && i + 1 < target.size() && target.at(i + 1).isDigit()) {
                const int number = target.at(i + 1).digitValue();
                const auto piece = std::find_if(pieces.cbegin(), pieces.cend(), [number](const auto &p) { return p.first == number; });
                // A number with no captured piece stays in the text as written.
                if (piece != pieces.cend()) {
                    built += piece->second;
                    ++i;
                    continue;
                }
            }
            built += target.at(i);
        }
        *out = built;
        return true;
    }
    return false;
}

QString TextCatalogue::translate(const QString &text, Direction direction) const
{
    const Side &side = direction == ToSpanish ? m_toSpanish : m_toEnglish;
    if (auto hit = side.found.constFind(text); hit != side.found.cend())
        return *hit;
    QString out;
    if (!lookUp(text, side, &out, 0))
        out = text;
    // Texts with names and paths in them come and go: the memory of them stays small.
    if (side.found.size() > 20000)
        side.found.clear();
    // A miss is stored as the text itself. Writing here in a const method means that threads
    // sharing a catalogue need a lock.
    side.found.insert(text, out);
    return out;
}

bool TextCatalogue::knows(const QString &text, Direction direction) const
{
    QString out;
    // Does not ask the cache, where a miss looks the same as a text equal to its translation.
    return lookUp(text, direction == ToSpanish ? m_toSpanish : m_toEnglish, &out, 0);
}
