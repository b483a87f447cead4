#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

class Engine;

// Loans of documents and register entries. A lent record carries a copy of its open loan (flag,
// borrower, dates, loan key) and a count of its loans; every change to a loan and to the record it
// lends is made in one transaction, so the two never disagree.
namespace Loans {

struct Loan
{
    qint64 id = 0;
    int function = 1;          // 1 documents, 2 register entries
    qint64 record = 0;         // Id of the lent record
    QString name;              // the record's name when the loan was made or last edited
    QVariant borrower;         // BdAgenda Id of a contact; null when none
    QDate lent, due, returned;
    QString notes;
};

QString tableOf(int function);   // "BdDocumentos", "BdRegistroDoc"; empty for other codes

// The editor's checks, in its order; the field to focus and the message, or nothing when the loan may be saved.
struct Problem
{
    QString field;
    QString text;
};
std::optional<Problem> validate(const Loan &loan, bool returning, const QDate &today = QDate::currentDate());

Loan read(Engine &engine, qint64 loanId);   // throws EngineError when the loan is gone

// A new loan of the record: refused (EngineError 10258) when the record, read again under a lock,
// is already on loan. Returns the new loan's key.
qint64 lend(Engine &engine, Loan loan);
// Saves an edited loan. An open loan's borrower and dates go to the record too.
void save(Engine &engine, const Loan &loan);
// The return: the loan gains its return date (required) and the record is no longer on loan.
void giveBack(Engine &engine, qint64 loanId, const QDate &returned);
// Deletes a loan; the record's loan columns are cleared only when it is this loan the record is on.
void remove(Engine &engine, qint64 loanId);
// A record marked as lent whose loan row is gone: its loan columns cleared, its count kept.
void clearMissingLoan(Engine &engine, int function, qint64 record);
// A copy of a lent record is not lent: the loan columns of a record just copied, cleared.
void clearCopiedLoan(Engine &engine, int function, qint64 record);

// The loans list's filters: object kind (key, -1 none) and state item (-1 none): "On loan", "On loan
// and expired", "Returned", "Returned and expired".
QString filterText(qint64 function, int stateItem, const QDate &today);
QStringList stateItems();

} // namespace Loans
