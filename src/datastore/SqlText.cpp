/*
 * Reads and assembles SQL as text, without a full parser. Some functions use patterns or look at
 * whole lines, so they depend on how the statement is laid out; others go through
 * walkOutsideQuotes, which lets them ignore quoted text and tell nested parentheses from the top
 * level. The remaining ones build conditions and date literals or compare names with masks.
 */
#include "datastore/SqlText.h"

#include <QRegularExpression>

#include <functional>

namespace SqlText {

// The result is in lower case whatever the statement used, so compare it without regard to case.
QString tableNameInSql(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("\\bfrom\\s+(\\S+)"));
    const auto m = re.match(sql.toLower());
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// "from BdPaths as p" gives p. In "from BdPaths where" the pattern captures "where" as the alias;
// the keyword list rejects it and the table name is returned.
QString tableAliasInSql(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("\\bfrom\\s+(\\S+)(?:\\s+(?:as\\s+)?(\\w+))?"),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QStringList keywords = {"where", "left", "right", "inner", "outer", "join", "order", "group", "cross",
                                         "full", "natural", "limit", "union", "on", "having"};
    const auto m = re.match(sql);
    if (!m.hasMatch())
        return {};
    const QString alias = m.captured(2);
    QString table = m.captured(1).trimmed();
    table.remove(QLatin1Char('"'));
    return alias.isEmpty() || keywords.contains(alias.toLower()) ? table : alias;
}

// Only the start of each line is looked at, so a clause is found only when it opens its own line.
static int lineStarting(const QStringList &lines, QLatin1String start)
{
    for (int i = 0; i < lines.size(); ++i)
        if (QStringView(lines.at(i)).trimmed().startsWith(start, Qt::CaseInsensitive))
            return i;
    return -1;
}

int whereLine(const QStringList &lines)
{
    return lineStarting(lines, QLatin1String("where "));
}

int orderByLine(const QStringList &lines)
{
    return lineStarting(lines, QLatin1String("order by"));
}

QStringList withoutOrder(QStringList lines)
{
    const int o = orderByLine(lines);
    if (o >= 0)
        lines.removeAt(o);
    return lines;
}

QString whereCondition(const QStringList &lines)
{
    const int i = whereLine(lines);
    // The 6 is the length of "where " with its space.
    return i < 0 ? QString() : lines.at(i).trimmed().mid(6).trimmed();
}

// Walks the text outside quotes, telling each character's parenthesis depth after it (an opening
// parenthesis counts itself); the walk stops when visit returns true, giving that position, else -1.
static int walkOutsideQuotes(const QString &text, const std::function<bool(int at, int depth)> &visit)
{
    int depth = 0;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A doubled quote inside a literal flips the state twice, so 'it''s' stays one quoted
        // stretch.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (visit(i, depth))
            return i;
    }
    return -1;
}

// "(a) or (b)" fails because its first pair closes at position 2. "((a)" fails because the depth
// ends at 1.
bool isEnclosed(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('(')) || !t.endsWith(QLatin1Char(')')))
        return false;
    int last = 0;
    // The first pair closes only at the end.
    const int closedEarly = walkOutsideQuotes(t, [&](int at, int depth) {
        last = depth;
        return t.at(at) == QLatin1Char(')') && depth == 0 && at != t.size() - 1;
    });
    return closedEarly < 0 && last == 0;
}

// "a, f(b, c)" split at commas gives "a" and "f(b, c)". Empty text gives one empty part.
QStringList splitTopLevel(const QString &text, QChar separator)
{
    QStringList parts;
    int start = 0;
    walkOutsideQuotes(text, [&](int at, int depth) {
        if (depth == 0 && text.at(at) == separator) {
            parts << text.mid(start, at - start).trimmed();
            start = at + 1;
        }
        return false;
    });
    parts << text.mid(start).trimmed();
    return parts;
}

// In "select (select max(x) from a) from b" the inner word at 22 has depth 1, so the result is 30.
int topLevelFrom(const QString &sql)
{
    const auto wordChar = [&sql](int at) { return at >= 0 && at < sql.size() && (sql.at(at).isLetterOrNumber() || sql.at(at) == QLatin1Char('_')); };
    return walkOutsideQuotes(sql, [&](int at, int depth) {
        return depth == 0 && !wordChar(at - 1) && !wordChar(at + 4) && sql.mid(at, 4).compare(QLatin1String("from"), Qt::CaseInsensitive) == 0;
    });
}

QString joinConditions(const QString &newCondition, const QString &existing)
{
    if (newCondition.trimmed().isEmpty())
        return existing;
    if (existing.trimmed().isEmpty())
        return newCondition;
    QString old = existing.trimmed();
    // Removing an outer pair first keeps parentheses from piling up as conditions are added.
    if (isEnclosed(old))
        old = old.mid(1, old.size() - 2);
    QString add = newCondition.trimmed();
    if (isEnclosed(add))
        add = add.mid(1, add.size() - 2);
    // Both texts go in with one arg call, so a "%1" inside a condition is not taken for a
    // placeholder.
    return QStringLiteral("(%1) and (%2)").arg(old, add);
}

// Fixed widths, as in 2024-03-05, make text order equal date order.
QString dateAsSql(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString quotedDate(const QDate &date)
{
    return QLatin1Char('\'') + dateAsSql(date) + QLatin1Char('\'');
}

QString allOf(const QStringList &conditions)
{
    QString text;
    for (const QString &c : conditions) {
        if (c.isEmpty())
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(" and ");
        // The parentheses keep an "or" within its own condition: "a = 1 or b = 2" and "c = 3" give
        // "(a = 1 or b = 2) and (c = 3)".
        text += QLatin1Char('(') + c + QLatin1Char(')');
    }
    return text;
}

bool matchesMask(const QString &name, const QString &mask)
{
    // The converted pattern is anchored at both ends: "*.doc" accepts "A.DOC" but not "a.docx".
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

} // namespace SqlText
