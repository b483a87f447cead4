#pragma once

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>

// Texts of the program in its two languages, read from tab-separated rows "english<TAB>spanish".
// A row may carry placeholders (%1, %2 …): it then matches a finished text in which each
// placeholder stands for any text, and the pieces found there are looked up again on their own.
class TextCatalogue
{
public:
    enum Direction { ToSpanish, ToEnglish };

    // Rows of a table; "\r", "\n" and "\t" inside a cell are written as backslash + letter.
    // The first line is a header. Returns the number of rows read.
    int addTable(const QByteArray &table);
    void addRow(const QString &english, const QString &spanish);
    int size() const { return m_rows; }

    // The text in the other language, or the text itself when the catalogue does not know it.
    QString translate(const QString &text, Direction direction) const;
    // Whether the catalogue has the text (as it is, or by a template) in the language it is written in.
    bool knows(const QString &text, Direction direction) const;

private:
    struct Template
    {
        QRegularExpression pattern;
        QString prefix;       // the literal text before the first placeholder
        QString target;
        QList<int> order;     // placeholder number of each capture
    };
    struct Side
    {
        QHash<QString, QString> exact;
        QList<Template> templates;
        mutable QHash<QString, QString> found;   // texts already worked out, hits and misses alike
    };

    bool lookUp(const QString &text, const Side &side, QString *out, int depth) const;
    bool lookUpTemplate(const QString &text, const Side &side, QString *out, int depth) const;
    static void addTo(Side &side, const QString &from, const QString &to);

    Side m_toSpanish;
    Side m_toEnglish;
    int m_rows = 0;
};
