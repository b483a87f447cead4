/*
 * Answers a loan command by name: works out from the list it is given which loan window or editor
 * is needed and shows that modally. install hooks run into the shared command module, and run
 * passes the command to openLoans, openObjectLoans, giveBack or the loan editor. These paths share
 * the loans table of the data module, so a filter set on it is put back afterwards, and run closes
 * it after an editor or a return unless a loans list is active.
 */
#include "loans/LoanWindows.h"

#include "base/Messages.h"
#include "base/tExcepcion.h"
#include "datastore/Schema.h"
#include "datastore/TableUtils.h"
#include "datastore/TFormModuloDatos.h"
#include "grid/TFormComun.h"
#include "loans/Loans.h"
#include "loans/TFormEditarPrestamo.h"
#include "loans/TFormPrestamos.h"

#include <QSqlQuery>

namespace LoanWindows {

std::function<int(TFormPrestamos &)> runList = [](TFormPrestamos &window) { return window.exec(); };

void install(TFormModuloDatos *data, OptionsRecord &options, QWidget *mainWindow, std::function<void()> openAllLoans)
{
    // The handler keeps plain pointers, so data, options and the main window must outlive it. The
    // active list is read when a command arrives, not at install.
    TFormComun::instance()->loanCommand = [data, opts = &options, mainWindow, openAllLoans](const QString &command) {
        run(command, TFormComun::FuncionActiva, data, *opts, mainWindow, openAllLoans);
    };
}

void openLoans(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
{
    try {
        TFormPrestamos window(data, options, parent);
        runList(window);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
}

void openObjectLoans(tFormMdi &window, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
{
    DataSet *list = window.dataSet();
    const int code = window.functionCode();
    if (!list || !list->isOpen() || list->recNo() < 0 || Loans::tableOf(code).isEmpty())
        return;
    const qint64 record = list->value(QStringLiteral("Id")).toLongLong();
    const QString name = list->value(TFormModuloDatos::Campo_Nombre_Funcion(code)).toString();
    DataSet *loans = data->TblPrestamos;
    const TableUtils::DataSetState saved = TableUtils::saveState(*loans);
    try {
        // Kind and record are filtered together because Ids of the two tables can coincide: record
        // 57 of kind 1 gives pFuncion = 1 and pRegistro = 57.
        loans->setFilterText(QStringLiteral("pFuncion = %1 and pRegistro = %2").arg(code).arg(record));
        loans->setFiltered(true);
        // Declared inside the try, so the window is gone before the table's state is restored
        // below.
        TFormPrestamos loansWindow(data, options, parent);
        loansWindow.setWindowTitle(loansWindow.windowTitle() + QStringLiteral(" - %1: %2").arg(Schema::singularName(code), name));
        runList(loansWindow);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    // Runs after a failure above as well, so the filter does not stay on the shared table; a
    // failing restore is only logged.
    try {
        TableUtils::restoreState(*loans, saved);
    } catch (const std::exception &e) {
        logSilently(QStringLiteral("The loans after an object's loans"), e);
    }
}

void giveBack(tFormMdi &window, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
{
    DataSet *list = window.dataSet();
    const int code = window.functionCode();
    const QString table = Loans::tableOf(code);
    if (!list || !list->isOpen() || list->recNo() < 0 || table.isEmpty())
        return;
    const qint64 record = list->value(QStringLiteral("Id")).toLongLong();
    Engine &engine = *data->engine();
    bool lent = false, loanFound = false;
    QVariant loan;
    try {
        // The record as it is now: the list may be older than another user's change.
        QSqlQuery q = engine.exec(QStringLiteral("select fPrestado, pPrestamo from %1 where Id = ?").arg(table), {record});
        if (!q.next())
            return;
        lent = q.value(0).toBool();
        loan = q.value(1);
        // A number in pPrestamo is not enough: with fPrestado set, pPrestamo 12 and no row 12 in
        // BdPrestamos, loanFound is false and the record is cleared here.
        loanFound = !loan.isNull() && engine.scalar(QStringLiteral("select Id from BdPrestamos where Id = ?"), {loan}).isValid();
        if (!loanFound && lent)
            Loans::clearMissingLoan(engine, code, record);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e, TFormEditarPrestamo::errorContext());
        return;
    }
    if (loanFound) {
        // The editor takes the loan from the list's row: it must be the one read above.
        if (list->value(QStringLiteral("pPrestamo")) != loan)
            list->refresh();
        TFormEditarPrestamo editor(data, options, parent);
        editor.Ejecutar(meEditar, true, code);
        return;
    }
    // Reached only without a loan row to edit. The record is already settled, so a failed refresh
    // is logged and the warning below still appears.
    try {
        list->refresh();
    } catch (const std::exception &e) {
        logSilently(QStringLiteral("The list after a return"), e);
    }
    if (lent)
        Messages::Avisar(QString(),
                         QStringLiteral("The loan has been returned, but no annotation has been made in the Loans database because the "
                                        "lent object has been deleted."),
                         Messages::Warning);
}

void run(const QString &command, tFormMdi *window, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent,
         const std::function<void()> &openAllLoans)
{
    // Needs no list, so it is answered before the window is checked for null.
    if (command == QLatin1String("AccPrestamosTodos")) {
        if (openAllLoans)
            openAllLoans();
        else
            openLoans(data, options, parent);
        return;
    }
    if (!window)
        return;
    const int code = window->functionCode();
    // Every path in this block returns, so a command from a loans list never reaches the closing
    // of the table below.
    if (auto *loansWindow = qobject_cast<TFormPrestamos *>(window)) {
        // From the loans list only the return of its current loan.
        if (command == QLatin1String("AccDevolverPrestamo") && loansWindow->recordCount() > 0) {
            loansWindow->editor->Ejecutar(meEditar, true, code);
            loansWindow->MostrarNumRegistros();
            loansWindow->updateReturnCommand();
        }
        return;
    }
    if (Loans::tableOf(code).isEmpty() || window->recordCount() == 0)
        return;
    QWidget *owner = parent ? parent : window;
    // openObjectLoans reports its own errors and puts the loans table back as it was, so the
    // closing step below is skipped.
    if (command == QLatin1String("AccPrestamosObjeto")) {
        openObjectLoans(*window, data, options, owner);
        return;
    }
    try {
        if (command == QLatin1String("AccDevolverPrestamo")) {
            giveBack(*window, data, options, owner);
        } else if (command == QLatin1String("AccCrearPrestamo") || command == QLatin1String("AccModificarPrestamo")) {
            TFormEditarPrestamo editor(data, options, owner);
            // The second argument is true for a return, as in giveBack, and false for lending or
            // modifying.
            editor.Ejecutar(command == QLatin1String("AccCrearPrestamo") ? meCrear : meEditar, false, code);
        } else {
            return;
        }
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    // The loans table stays open only for a loans list on screen.
    if (!qobject_cast<TFormPrestamos *>(TFormComun::FuncionActiva)) {
        try {
            data->TblPrestamos->close();
        } catch (const std::exception &e) {
            logSilently(QStringLiteral("Closing the loans"), e);
        }
    }
}

} // namespace LoanWindows
