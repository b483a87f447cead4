#include "datastore/SqlText.h"

#include <QRegularExpression>

namespace SqlText {

QString tableNameInSql(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("\\bfrom\\s+(\\S+)"));
    const auto m = re.match(sql.toLower());
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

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

static int lineStarting(const QStringList &lines, QLatin1String start)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).trimmed().toLower().startsWith(start))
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
    return i < 0 ? QString() : lines.at(i).trimmed().mid(6).trimmed();
}

bool isEnclosed(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('(')) || !t.endsWith(QLatin1Char(')')))
        return false;
    int depth = 0;
    bool quoted = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0 && i != t.size() - 1)
            return false;
    }
    return depth == 0;
}

QStringList splitTopLevel(const QString &text, QChar separator)
{
    QStringList parts;
    int depth = 0;
    bool quoted = false;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == separator && depth == 0) {
            parts << text.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    parts << text.mid(start).trimmed();
    return parts;
}

int topLevelFrom(const QString &sql)
{
    int depth = 0;
    bool quoted = false;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && (i == 0 || !(sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == QLatin1Char('_'))) && sql.mid(i, 4).compare(QLatin1String("from"), Qt::CaseInsensitive) == 0
                 && (i + 4 >= sql.size() || !(sql.at(i + 4).isLetterOrNumber() || sql.at(i + 4) == QLatin1Char('_'))))
            return i;
    }
    return -1;
}

QString joinConditions(const QString &newCondition, const QString &existing)
{
    if (newCondition.trimmed().isEmpty())
        return existing;
    if (existing.trimmed().isEmpty())
        return newCondition;
    QString old = existing.trimmed();
    if (isEnclosed(old))
        old = old.mid(1, old.size() - 2);
    QString add = newCondition.trimmed();
    if (isEnclosed(add))
        add = add.mid(1, add.size() - 2);
    return QStringLiteral("(%1) and (%2)").arg(old, add);
}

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
        text += QLatin1Char('(') + c + QLatin1Char(')');
    }
    return text;
}

bool matchesMask(const QString &name, const QString &mask)
{
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

} // namespace SqlText
