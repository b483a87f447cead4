#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// Helpers over SQL text held as lines, as the list queries keep it.
namespace SqlText {

// The word after "from" in the lower-cased text; empty without "from".
QString tableNameInSql(const QString &sql);
// The name the statement gives that table ("from BdDocumentos as a" gives "a"); the table itself without an alias.
QString tableAliasInSql(const QString &sql);

// Index of the line starting (after trimming, any case) with "where " or "order by"; -1 when absent.
int whereLine(const QStringList &lines);
int orderByLine(const QStringList &lines);

// The lines without their "order by" line.
QStringList withoutOrder(QStringList lines);

// The condition of the "where " line, without the word.
QString whereCondition(const QStringList &lines);

// "(existing) and (new)"; an existing condition wrapped in one pair of parentheses is not wrapped again.
QString joinConditions(const QString &newCondition, const QString &existing);

// The parts of a list split at the separators outside parentheses and quotes ("a, f(b, c)" gives two).
QStringList splitTopLevel(const QString &text, QChar separator = QLatin1Char(','));
// Position of the first "from" outside parentheses and quotes, -1 without one: the select list ends there.
int topLevelFrom(const QString &sql);

// True when the whole text is enclosed by one matching pair of parentheses.
bool isEnclosed(const QString &text);

// Year-month-day, zero padded; callers put it between single quotes.
QString dateAsSql(const QDate &date);
QString quotedDate(const QDate &date);                 // the same between quotes, a date literal of both engines
// "(c1) and (c2) …" of the conditions that are not empty.
QString allOf(const QStringList &conditions);

// Matches a name against a mask with "*" and "?" (case-insensitive, as file masks are).
bool matchesMask(const QString &name, const QString &mask);

} // namespace SqlText
