#pragma once

#include <QString>

#include <functional>

class OptionsRecord;
class QWidget;
class TFormModuloDatos;
class TFormPrestamos;
class tFormMdi;

// The loan commands of the document and register lists and the loans list behind them.
namespace LoanWindows {

// Answers the loan commands of the shared command module (lend, modify, return, the object's loans,
// all loans) on its active list; openAllLoans runs the main window's loans command.
void install(TFormModuloDatos *data, OptionsRecord &options, QWidget *mainWindow, std::function<void()> openAllLoans);

// The loans list on every loan, modally (the main window's loans command).
void openLoans(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent);
// The loans list on the loans of the current record of a document or register list, modally.
void openObjectLoans(tFormMdi &window, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent);
// The return of the current record's loan; a record whose loan row is gone is set free with a warning.
void giveBack(tFormMdi &window, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent);
// Runs one of the loan commands by name on a list window, as the shared commands do.
void run(const QString &command, tFormMdi *window, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent,
         const std::function<void()> &openAllLoans);

// How the loans list is run modally: tests look at it here instead of waiting for a person.
extern std::function<int(TFormPrestamos &)> runList;

} // namespace LoanWindows
