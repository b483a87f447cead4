#pragma once

#include <QString>

#include <functional>

// The message interface of every layer below the windows. The shell installs
// the real dialog; tests and the command line install their own.
namespace Messages {

enum Kind { Error = 0, Information = 1, Warning = 2, Confirmation = 3 };
enum Buttons { YesNo = 0, AcceptCancel = 1, AcceptOnly = 2 };

class Sink
{
public:
    virtual ~Sink() = default;
    // true = Yes / Accept
    virtual bool preguntar(const QString &title, const QString &text, bool secondDefault, Buttons buttons, Kind kind) = 0;
    virtual void avisar(const QString &title, const QString &text, Kind kind) = 0;
    // The plain system question of the error log ("retry?"): independent of the program's own dialog.
    virtual bool askSystem(const QString &title, const QString &text) { return preguntar(title, text, false, YesNo, Confirmation); }
};

// Writes to standard error and answers every question with its default.
class ConsoleSink : public Sink
{
public:
    bool preguntar(const QString &title, const QString &text, bool secondDefault, Buttons buttons, Kind kind) override;
    void avisar(const QString &title, const QString &text, Kind kind) override;
};

void install(Sink *sink);   // nullptr puts the console sink back
Sink &sink();

// Shorthands with the program's names.
bool Preguntar(const QString &title, const QString &text, bool secondDefault = false, Buttons buttons = YesNo,
               Kind kind = Confirmation);
void Avisar(const QString &title, const QString &text, Kind kind = Information);

// The language of what is shown: titles and texts pass through the translator before they reach the
// sink (none installed: shown as written).
using Translator = std::function<QString(const QString &)>;
void setTranslator(Translator translator);
QString translated(const QString &text);

// "\r" in the program's texts is a line break.
QString displayText(const QString &text);

} // namespace Messages
