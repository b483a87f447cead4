/*
 * Preguntar and Avisar translate title and text, then hand them to the one current sink, which
 * writes to standard error until install sets another. A caller that goes through sink() gets no
 * translation.
 */
#include "base/Messages.h"

#include <cstdio>

namespace Messages {

static ConsoleSink consoleSink;
static Sink *current = &consoleSink;
static Translator translator;

void setTranslator(Translator t)
{
    translator = std::move(t);
}

QString translated(const QString &text)
{
    return translator ? translator(text) : text;
}

QString displayText(const QString &text)
{
    QString t = text;
    // The pair goes first: left to the next step, its "\r" would give a second line break.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

bool ConsoleSink::preguntar(const QString &title, const QString &text, bool secondDefault, Buttons, Kind)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(displayText(text)));
    return !secondDefault;
}

void ConsoleSink::avisar(const QString &title, const QString &text, Kind)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(displayText(text)));
}

void install(Sink *s)
{
    // The pointer is kept, not owned: the sink must outlive its use here.
    current = s ? s : &consoleSink;
}

Sink &sink()
{
    return *current;
}

bool Preguntar(const QString &title, const QString &text, bool secondDefault, Buttons buttons, Kind kind)
{
    return current->preguntar(translated(title), translated(text), secondDefault, buttons, kind);
}

void Avisar(const QString &title, const QString &text, Kind kind)
{
    current->avisar(translated(title), translated(text), kind);
}

} // namespace Messages
