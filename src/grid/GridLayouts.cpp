/*
 * Keeps the layouts of grids and toolbars in the table BdConfig, one row per user, form,
 * component, kind and name. Saving goes through find() and then write(), which updates the row
 * found or inserts a new one. The automatic rows are "Defecto", the view as designed, and
 * "Ultima", the view as last left; named rows are the ones saved under a chosen name. The item
 * count stored with a layout tells whether it still fits the view. When a form is first shown, the
 * default has to be saved before anything is restored over the design.
 */
#include "grid/GridLayouts.h"

#include "base/Messages.h"
#include "datastore/Engine.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {
// Names of the automatic rows. The kind (fUsuario) is part of the key, so a layout the user calls
// "Defecto" is a separate row.
const QString Defecto = QStringLiteral("Defecto");
const QString Ultima = QStringLiteral("Ultima");

QDateTime stamp()
{
    // Whole seconds: 10:15:30.750 is kept as 10:15:30.
    const QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-now.time().msec());
}
}

GridLayouts::Row GridLayouts::find(const QString &component, bool named, const QString &name)
{
    Row row;
    // Should several rows match, the order by Id makes the oldest number win, so reading and
    // writing settle on the same row.
    QSqlQuery q = m_engine.exec(QStringLiteral("select Id, NumCampos, bConfig from BdConfig where pUsuario = ? and sForm = ? and "
                                               "fUsuario = ? and sComponente = ? and sNombre = ? order by Id"),
                                {m_user, m_form, named, component, name});
    if (q.next()) {
        row.id = q.value(0).toLongLong();
        row.numCampos = q.value(1).toInt();
        row.blob = q.value(2).toByteArray();
    }
    return row;
}

void GridLayouts::write(const QString &component, bool named, const QString &name, int numCampos, const QByteArray &blob,
                        const Row &row)
{
    // A negative id means that nothing was found. The update leaves the creation date and the
    // notes as they are.
    if (row.id >= 0) {
        m_engine.exec(QStringLiteral("update BdConfig set NumCampos = ?, bConfig = ?, FechaModif = ? where Id = ?"),
                      {numCampos, blob, stamp(), row.id});
    } else {
        m_engine.insertRow(QStringLiteral("BdConfig"),
                           {"pUsuario", "sForm", "sComponente", "fUsuario", "fBorrar", "sNombre", "NumCampos", "bConfig",
                            "FechaCreacion", "FechaModif"},
                           {m_user, m_form, component, named, false, name, numCampos, blob, stamp(), stamp()});
    }
}

void GridLayouts::saveDefaults(const GridViewState &view, bool forced)
{
    if (readOnly)
        return;
    try {
        const Row row = find(view.name, false, Defecto);
        // The stored default stays while the number of items is the same. With 12 stored and 13 in
        // the view the design has changed, and the row is written again.
        if (row.id >= 0 && !forced && row.numCampos == view.itemCount())
            return;
        write(view.name, false, Defecto, view.itemCount(), view.store(), row);
    } catch (const std::exception &) {
        // Saving a layout never bothers the user.
    }
}

void GridLayouts::restoreAtFirstShow(GridViewState &view, bool keepParameters)
{
    // Copied before anything touches the view, since a restore that fails may leave it half
    // changed.
    const GridViewState designed = view;
    // Must come before the restores below: at this point the view still is the design, and that is
    // what the default has to hold.
    saveDefaults(view, false);
    if (!keepParameters)
        return;
    QString error;
    try {
        const Row last = find(view.name, false, Ultima);
        // A last layout counts only if it was saved with as many items as the view has now.
        // Otherwise the default is used, which saveDefaults() has just brought up to date unless
        // readOnly is set.
        if (last.id >= 0 && last.numCampos == view.itemCount()) {
            // Emptied first, so that a preview field found after the restore comes from the stored
            // layout and not from the design.
            view.previewField.clear();
            if (view.restore(last.blob, &error))
                return;
        } else if (restoreDefault(view, &error)) {
            return;
        }
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    if (error.isEmpty())
        return;
    Messages::Avisar(QString(), QStringLiteral("An error has occurred while restoring a configuration for the following table (its "
                                               "default configuration will be restored instead):\r\r%1").arg(error),
                     Messages::Warning);
    // Back to the design, then the default on top of it. No error text is asked for, so the user
    // sees one message and not two.
    view = designed;
    restoreDefault(view, nullptr);
}

void GridLayouts::saveToolbar(const QString &toolbar, const QString &caption, const QStringList &hidden)
{
    if (readOnly)
        return;
    try {
        // hiddenOfToolbar() looks for the line that starts with "Hidden=", so both must change
        // together. Two hidden buttons A and B give "Hidden=A,B".
        const QString text = QStringLiteral("[%1.%2.Bar0]\nCaption=%3\nHidden=%4\n")
                                 .arg(m_form, toolbar, caption, hidden.join(QLatin1Char(',')));
        write(toolbar, false, Ultima, 0, text.toUtf8(), find(toolbar, false, Ultima));
    } catch (const std::exception &) {
        // A toolbar that cannot be kept opens as designed next time.
    }
}

QStringList GridLayouts::hiddenOfToolbar(const QString &toolbar)
{
    try {
        const Row row = find(toolbar, false, Ultima);
        // A missing row has no blob, so no line matches and the list is empty. mid(7) skips the 7
        // characters of "Hidden="; with nothing after them, SkipEmptyParts gives an empty list
        // instead of one empty name.
        for (const QString &line : QString::fromUtf8(row.blob).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Hidden=")))
                return line.mid(7).split(QLatin1Char(','), Qt::SkipEmptyParts);
    } catch (const std::exception &) {
    }
    return {};
}

void GridLayouts::saveLast(const GridViewState &view)
{
    if (readOnly)
        return;
    try {
        // With 14 stored and 12 items in the view, 14 is kept, so the next restoreAtFirstShow() of
        // this view takes the default.
        const Row row = find(view.name, false, Ultima);
        // A higher stored count stays: it tells of a newer design.
        write(view.name, false, Ultima, std::max(row.numCampos, view.itemCount()), view.store(), row);
    } catch (const std::exception &) {
    }
}

bool GridLayouts::restoreDefault(GridViewState &view, QString *error)
{
    const Row row = find(view.name, false, Defecto);
    if (row.id < 0)
        return true;   // nothing stored: the view is as designed
    return view.restore(row.blob, error);
}

// Saving under a name already used replaces that layout. Unlike the automatic saves, a database
// error is not caught here and reaches the caller.
qint64 GridLayouts::saveNamed(const GridViewState &view, const QString &name, const QString &notes)
{
    if (readOnly)
        return -1;
    const Row row = find(view.name, true, name);
    write(view.name, true, name, view.itemCount(), view.store(), row);
    // Looked up again because write() returns no id and a new row gets one only on insertion. The
    // notes are set apart, as write() does not handle them.
    const Row saved = find(view.name, true, name);
    m_engine.exec(QStringLiteral("update BdConfig set mNotas = ? where Id = ?"), {notes, saved.id});
    return saved.id;
}

bool GridLayouts::restoreNamed(GridViewState &view, qint64 id, QString *error)
{
    // The user is part of the condition, so the id of another user's layout finds nothing.
    QSqlQuery q = m_engine.exec(QStringLiteral("select bConfig from BdConfig where Id = ? and pUsuario = ?"), {id, m_user});
    if (!q.next()) {
        if (error)
            *error = QStringLiteral("The table configuration no longer exists");
        return false;
    }
    return view.restore(q.value(0).toByteArray(), error);
}

// Deletes the rows with fUsuario false: defaults, last layouts and toolbars. Named layouts stay.
// When connected only this user's rows go, otherwise those of all users.
void GridLayouts::clearAutomatic(Engine &engine, int user, bool connected)
{
    if (connected)
        engine.exec(QStringLiteral("delete from BdConfig where pUsuario = ? and fUsuario = ?"), {user, false});
    else
        engine.exec(QStringLiteral("delete from BdConfig where fUsuario = ?"), {false});
}
