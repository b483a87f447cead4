/*
 * Keeps the loan rows of BdPrestamos in step with the loan fields on the lent object's own row.
 * lend, save and remove change both sides in one transaction; giveBack reads the loan, sets its
 * return date, validates it and hands it to save. lend and save do not call validate themselves,
 * so a caller has to check the loan first. The two clearing functions touch only the object's row,
 * and filterText builds the list condition for the states named by stateItems.
 */
#include "loans/Loans.h"

#include "datastore/Engine.h"
#include "datastore/SqlText.h"

#include <QDateTime>
#include <QSqlQuery>

namespace Loans {

namespace {

// An invalid date is bound as null, which the null tests in filterText depend on.
QVariant dateOrNull(const QDate &d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

QString lentTable(int function)
{
    const QString table = tableOf(function);
    if (table.isEmpty())
        throw EngineError(EngineCode::RecordNotFound, QStringLiteral("Objects of kind %1 are not lent").arg(function),
                          EngineError::Database);
    return table;
}

// Copies the loan onto its object's row, so loan.id must already be set. A borrower of zero or
// less becomes null. count is true only for a new loan: a null VecesPrestado becomes 1 through
// coalesce, 4 becomes 5, and an edit adds 0.
void markLent(Engine &engine, const Loan &loan, bool count)
{
    const QString table = lentTable(loan.function);
    engine.exec(QStringLiteral("update %1 set fPrestado = ?, pPrestamo = ?, pPrestadoA = ?, FechaPrestamo = ?, "
                               "FechaLimiteDevolucion = ?, VecesPrestado = coalesce(VecesPrestado, 0) + ? where Id = ?")
                    .arg(table),
                {engine.toDb(true), loan.id, loan.borrower.toLongLong() > 0 ? loan.borrower : QVariant(), dateOrNull(loan.lent),
                 dateOrNull(loan.due), count ? 1 : 0, loan.record});
}

// The record is no longer on loan; with onlyLoan, only when it is that loan it is on.
void markReturned(Engine &engine, int function, qint64 record, qint64 onlyLoan = 0)
{
    QString sql = QStringLiteral("update %1 set fPrestado = ?, pPrestamo = null, pPrestadoA = null, FechaPrestamo = null, "
                                 "FechaLimiteDevolucion = null where Id = ?")
                      .arg(lentTable(function));
    QVariantList binds{engine.toDb(false), record};
    // Zero means no check. Otherwise closing loan 12 changes nothing on a record whose pPrestamo
    // is already 15.
    if (onlyLoan) {
        sql += QStringLiteral(" and pPrestamo = ?");
        binds << onlyLoan;
    }
    engine.exec(sql, binds);
}

QVariant stamp()
{
    return QDateTime::currentDateTime();
}

} // namespace

QString tableOf(int function)
{
    switch (function) {
    case 1: return QStringLiteral("BdDocumentos");
    case 2: return QStringLiteral("BdRegistroDoc");
    default: return {};
    }
}

// Gives the first problem found, with the column it belongs to. Missing dates are looked for
// before wrong order and future days, so a return lacking both dates is reported on FechaPrestamo.
std::optional<Problem> validate(const Loan &loan, bool returning, const QDate &today)
{
    const QString empty = QStringLiteral("This field can not be empty");
    const QString order = QStringLiteral("Final date can not be previous to initial date");
    if (!loan.lent.isValid() && loan.due.isValid())
        return Problem{QStringLiteral("FechaPrestamo"), empty};
    const bool returned = returning || loan.returned.isValid();
    if (returned && !loan.lent.isValid())
        return Problem{QStringLiteral("FechaPrestamo"), empty};
    // A return needs its date: without one the record would be free while its loan stays open.
    if (returned && !loan.returned.isValid())
        return Problem{QStringLiteral("FechaDevolucion"), empty};
    // Equal days pass: lent and due on 10 March is accepted, due on 9 March is not.
    if (loan.lent.isValid() && loan.due.isValid() && loan.due < loan.lent)
        return Problem{QStringLiteral("FechaLimiteDevolucion"), order};
    if (loan.returned.isValid() && loan.lent.isValid() && loan.returned < loan.lent)
        return Problem{QStringLiteral("FechaDevolucion"), order};
    // A loan or a return is recorded when it happens: a later day is a typing slip
    // that would show the object as lent, or back, before it is.
    const QString future = QStringLiteral("The date can not be later than today");
    if (loan.lent.isValid() && loan.lent > today)
        return Problem{QStringLiteral("FechaPrestamo"), future};
    if (loan.returned.isValid() && loan.returned > today)
        return Problem{QStringLiteral("FechaDevolucion"), future};
    return std::nullopt;
}

// A null date column comes back as an invalid QDate, the form validate and save test for. A
// missing row throws instead of giving an empty loan.
Loan read(Engine &engine, qint64 loanId)
{
    QSqlQuery q = engine.exec(QStringLiteral("select Id, pFuncion, pRegistro, sNombre, pPrestadoA, FechaPrestamo, "
                                             "FechaLimiteDevolucion, FechaDevolucion, mNotas from BdPrestamos where Id = ?"),
                              {loanId});
    if (!q.next())
        throw EngineError(EngineCode::RecordChanged, QStringLiteral("The loan %1 has been deleted").arg(loanId));
    Loan l;
    l.id = q.value(0).toLongLong();
    l.function = q.value(1).toInt();
    l.record = q.value(2).toLongLong();
    l.name = q.value(3).toString();
    l.borrower = q.value(4);
    l.lent = q.value(5).toDate();
    l.due = q.value(6).toDate();
    l.returned = q.value(7).toDate();
    l.notes = q.value(8).toString();
    return l;
}

qint64 lend(Engine &engine, Loan loan)
{
    Transaction tx(engine);
    const QString table = lentTable(loan.function);
    // Read again under the row's lock: another user may have lent it since the list was read.
    engine.lockRowForWrite(table, QStringLiteral("Id"), loan.record);
    QSqlQuery q = engine.exec(QStringLiteral("select fPrestado, sNombre from %1 where Id = ?").arg(table), {loan.record});
    if (!q.next())
        throw EngineError(EngineCode::RecordChanged, QStringLiteral("The record to lend has been deleted"));
    if (q.value(0).toBool())
        throw EngineError(EngineCode::RecordLocked, QStringLiteral("This object has already been lent by another user"));
    if (loan.name.isEmpty())
        loan.name = q.value(1).toString();
    // Inserted before the object is marked, since pPrestamo needs the new id. The name is cut to
    // 70 characters.
    loan.id = engine.insertRow(QStringLiteral("BdPrestamos"),
                               {"pFuncion", "pRegistro", "sNombre", "pPrestadoA", "FechaPrestamo", "FechaLimiteDevolucion",
                                "mNotas", "FechaCreacion", "FechaModif"},
                               {loan.function, loan.record, loan.name.left(70),
                                loan.borrower.toLongLong() > 0 ? loan.borrower : QVariant(), dateOrNull(loan.lent),
                                dateOrNull(loan.due), loan.notes.isEmpty() ? QVariant() : QVariant(loan.notes), stamp(), stamp()});
    markLent(engine, loan, true);
    tx.commit();
    return loan.id;
}

void save(Engine &engine, const Loan &loan)
{
    Transaction tx(engine);
    // Tells whether the loan was still open, so it must be read before the update overwrites the
    // return date.
    const Loan before = read(engine, loan.id);
    engine.exec(QStringLiteral("update BdPrestamos set sNombre = ?, pPrestadoA = ?, FechaPrestamo = ?, FechaLimiteDevolucion = ?, "
                               "FechaDevolucion = ?, mNotas = ?, FechaModif = ? where Id = ?"),
                {loan.name.left(70), loan.borrower.toLongLong() > 0 ? loan.borrower : QVariant(), dateOrNull(loan.lent),
                 dateOrNull(loan.due), dateOrNull(loan.returned), loan.notes.isEmpty() ? QVariant() : QVariant(loan.notes),
                 stamp(), loan.id});
    // A loan already returned leaves the object alone, which may be out on a later loan by now.
    if (!before.returned.isValid()) {
        // Kind and record come from the stored row: the update does not write them, so differing
        // values from the caller must not mark another object.
        Loan current = loan;
        current.function = before.function;
        current.record = before.record;
        if (loan.returned.isValid())
            markReturned(engine, before.function, before.record, loan.id);
        else
            markLent(engine, current, false);
    }
    tx.commit();
}

void giveBack(Engine &engine, qint64 loanId, const QDate &returned)
{
    Loan loan = read(engine, loanId);
    loan.returned = returned;
    if (const auto problem = validate(loan, true))
        throw EngineError(EngineCode::WriteError, problem->text, EngineError::Database);
    save(engine, loan);
}

void remove(Engine &engine, qint64 loanId)
{
    Transaction tx(engine);
    const Loan loan = read(engine, loanId);
    engine.exec(QStringLiteral("delete from BdPrestamos where Id = ?"), {loanId});
    // An unknown kind has no row to free, and markReturned would throw for it before the commit.
    // Passing the loan id leaves an object on a different loan untouched.
    if (!tableOf(loan.function).isEmpty())
        markReturned(engine, loan.function, loan.record, loanId);
    tx.commit();
}

void clearMissingLoan(Engine &engine, int function, qint64 record)
{
    Transaction tx(engine);
    // No loan id is passed: the loan row is gone, so the mark is cleared whatever pPrestamo holds.
    markReturned(engine, function, record);
    tx.commit();
}

// Unlike markReturned, this also sets VecesPrestado to 0, so a copied record does not inherit the
// count of its source.
void clearCopiedLoan(Engine &engine, int function, qint64 record)
{
    engine.exec(QStringLiteral("update %1 set fPrestado = ?, pPrestamo = null, pPrestadoA = null, FechaPrestamo = null, "
                               "FechaLimiteDevolucion = null, VecesPrestado = 0 where Id = ?")
                    .arg(lentTable(function)),
                {engine.toDb(false), record});
}

// The position in this list is the stateItem of filterText, 0 to 3, so both must change together.
QStringList stateItems()
{
    return {QStringLiteral("On loan"), QStringLiteral("On loan and expired"), QStringLiteral("Returned"),
            QStringLiteral("Returned and expired")};
}

QString filterText(qint64 function, int stateItem, const QDate &today)
{
    QStringList parts;
    // A negative function leaves the kind out; likewise a stateItem outside 0 to 3 adds no
    // condition.
    if (function >= 0)
        parts << QStringLiteral("pFuncion = %1").arg(function);
    const QString todayText = SqlText::quotedDate(today);
    switch (stateItem) {
    case 0: parts << QStringLiteral("FechaDevolucion is null"); break;
    // A loan due today already matches; one without a due date does not, as a comparison with null
    // is not true.
    case 1: parts << QStringLiteral("FechaDevolucion is null and FechaLimiteDevolucion <= %1").arg(todayText); break;
    case 2: parts << QStringLiteral("FechaDevolucion is not null"); break;
    // Returned on 11 March with a due date of 10 March matches; returned on 10 March does not.
    case 3:
        parts << QStringLiteral("FechaDevolucion is not null and FechaLimiteDevolucion is not null and FechaDevolucion > FechaLimiteDevolucion");
        break;
    default: break;
    }
    return SqlText::allOf(parts);
}

} // namespace Loans
