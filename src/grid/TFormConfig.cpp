/*
 * Lets a user manage the named table configurations stored in BdConfig for one form and component.
 * TFormConfig lists the matching rows in a grid, and its buttons act on the table's current row.
 * For an edit or a delete it opens TFormEditarConfig, which checks the input and returns it; the
 * row itself is changed afterwards by renameCurrent or deleteCurrent. Restoring only closes the
 * dialog as accepted, and the choice is then read with chosenId. Both dialogs hold the engine by
 * reference, so it must outlive them.
 */
#include "grid/TFormConfig.h"

#include "base/Messages.h"
#include "datastore/DataSet.h"
#include "datastore/DataSetModel.h"
#include "datastore/Engine.h"
#include "grid/TcxGrid.h"
#include "base/tExcepcion.h"
#include "ui/Idioma.h"
#include "ui/Utilidades.h"

#include <QDateTime>
#include <QShortcut>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The three quoted values go into one arg call, which fills the places in a single pass: a form
// name that itself contains %4 is not expanded again.
QString configFilter(int user, const QString &form, const QString &component)
{
    return QStringLiteral("pUsuario = %1 and sForm = %2 and sComponente = %3 and fUsuario = %4")
        .arg(user)
        .arg(Engine::quoteLiteral(form), Engine::quoteLiteral(component), Engine::quoteLiteral(true));
}
}

TFormConfig::TFormConfig(Engine &engine, int user, const QString &form, const QString &component, const QString &pluralName,
                         QWidget *parent)
    : QDialog(parent), m_engine(engine), m_user(user), m_form(form), m_component(component)
{
    setObjectName(QStringLiteral("FormConfig"));
    setWindowTitle(QStringLiteral("Table configurations: %1").arg(pluralName));
    setMinimumSize(300, 200);
    TblConfig = new Table(&engine, QStringLiteral("TblConfig"), QStringLiteral("BdConfig"), this);
    TblConfig->indexName = QStringLiteral("IndNombre");
    // Index and filter are set before open, so the grid is built on a table already narrowed to
    // this user, form and component.
    TblConfig->setFilterText(configFilter(user, form, component));
    TblConfig->setFiltered(true);
    TblConfig->open();
    grid = new TcxGrid(TblConfig, QStringLiteral("cxGridDBTableView1"), this);
    // The other columns are hidden, among them those that are the same in each row because of the
    // filter. The state is changed first and then put into effect by applyState.
    for (GridColumn &c : grid->state().columns)
        c.visible = c.field == QLatin1String("sNombre") || c.field == QLatin1String("mNotas") || c.field == QLatin1String("FechaModif")
                    || c.field == QLatin1String("FechaCreacion");
    grid->applyState();
    BtnRestaurar = new QPushButton(QStringLiteral("&Restaurar la configuración seleccionada"), this);
    BtnRestaurar->setDefault(true);
    BtnModificar = new QPushButton(QStringLiteral("&Modificar"), this);
    BtnModificar->setObjectName(QStringLiteral("BtnModificar"));
    BtnModificar->setToolTip(QStringLiteral("Cambiar el nombre o las notas de la configuración seleccionada"));
    BtnEliminar = new QPushButton(QStringLiteral("&Eliminar"), this);
    BtnEliminar->setObjectName(QStringLiteral("BtnEliminar"));
    BtnEliminar->setToolTip(QStringLiteral("Borrar la configuración seleccionada"));
    auto *cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnModificar);
    buttons->addWidget(BtnEliminar);
    buttons->addStretch();
    buttons->addWidget(BtnRestaurar);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
    connect(BtnRestaurar, &QPushButton::clicked, this, &TFormConfig::restoreSelected);
    connect(BtnModificar, &QPushButton::clicked, this, &TFormConfig::editSelected);
    connect(BtnEliminar, &QPushButton::clicked, this, &TFormConfig::deleteSelected);
    // The key works only while the focus is in the grid or its children. It does not pass through
    // BtnEliminar, so deleteSelected checks for a current row itself.
    new QShortcut(QKeySequence::Delete, grid, this, [this] { deleteSelected(); }, Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid, &TcxGrid::rowDoubleClicked, this, &TFormConfig::restoreSelected);
    updateButtons();
    resize(560, 360);
    Idioma::traducir(this);
}

TFormConfig::~TFormConfig() = default;

// Has to run again whenever the number of rows may have changed; a rename leaves the count alone
// and does not need it.
void TFormConfig::updateButtons()
{
    const bool rows = TblConfig->isOpen() && TblConfig->recordCount() > 0;
    BtnRestaurar->setEnabled(rows);
    BtnModificar->setEnabled(rows);
    BtnEliminar->setEnabled(rows);
}

void TFormConfig::editSelected()
{
    if (TblConfig->recNo() < 0)
        return;
    // The editor only collects the values. renameCurrent checks the name again, as it can also be
    // called without the editor.
    TFormEditarConfig editor(1, m_engine, m_user, m_form, m_component, this);
    editor.setCurrent(TblConfig->currentKey().toLongLong(), TblConfig->value(QStringLiteral("sNombre")).toString(),
                      TblConfig->value(QStringLiteral("mNotas")).toString());
    if (editor.exec() == QDialog::Accepted)
        renameCurrent(editor.name(), editor.notes());
}

void TFormConfig::deleteSelected()
{
    if (TblConfig->recNo() < 0)
        return;
    TFormEditarConfig editor(3, m_engine, m_user, m_form, m_component, this);
    editor.setCurrent(TblConfig->currentKey().toLongLong(), TblConfig->value(QStringLiteral("sNombre")).toString(),
                      TblConfig->value(QStringLiteral("mNotas")).toString());
    if (editor.exec() == QDialog::Accepted)
        deleteCurrent();
}

// Trims the name and returns false with no message when there is no current row or nothing is left
// of the name. A repeated name or a failed write is shown to the user before it returns false.
bool TFormConfig::renameCurrent(const QString &name, const QString &notes)
{
    const QString n = name.trimmed();
    if (TblConfig->recNo() < 0 || n.isEmpty())
        return false;
    const QVariant id = TblConfig->currentKey();
    // The row's own Id is left out of the count, so new notes under an unchanged name pass: if row
    // 7 is the only one called A, saving it as A counts 0.
    if (m_engine.scalar(QStringLiteral("select count(*) from BdConfig where pUsuario = ? and sForm = ? and sComponente = ? and "
                                       "fUsuario = ? and sNombre = ? and Id <> ?"),
                        {m_user, m_form, m_component, true, n, id}).toInt() > 0) {
        Messages::Avisar(QString(), Idioma::text(QStringLiteral("ConfigNombreRepetido"), QStringLiteral("Ya hay otra configuración de tabla con este nombre:\r\r\"%1\"")).arg(n),
                         Messages::Warning);
        return false;
    }
    try {
        TblConfig->edit();
        TblConfig->setValue(QStringLiteral("sNombre"), n);
        TblConfig->setValue(QStringLiteral("mNotas"), notes);
        TblConfig->setValue(QStringLiteral("FechaModif"), QDateTime::currentDateTime().addMSecs(-QTime::currentTime().msec()));
        TblConfig->post();
    } catch (const std::exception &e) {
        // A failure between edit and post would leave the table in its editing state, so the
        // pending change is dropped before the error is reported.
        if (TblConfig->state() != DataSet::Browse)
            TblConfig->cancel();
        tExcepcion::instance().report(e);
        return false;
    }
    // The key was read before the edit, so the same row is made current again wherever it stands
    // after the post.
    TblConfig->locate(QStringLiteral("Id"), id);
    return true;
}

bool TFormConfig::deleteCurrent()
{
    // The row is tested first, so the question is not asked without a name to show. A refusal
    // returns false just as a failed removal does.
    if (TblConfig->recNo() < 0 || !Utilidades::preguntarBorrar(TblConfig->value(QStringLiteral("sNombre")).toString()))
        return false;
    try {
        TblConfig->remove();
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
        return false;
    }
    // Removing the last row leaves nothing to act on, and the buttons go off.
    updateButtons();
    return true;
}

// Follows the table's current row and gives -1 when there is none, whether or not the dialog was
// accepted; the caller has to look at the dialog's result first.
qint64 TFormConfig::chosenId() const
{
    return TblConfig->recNo() >= 0 ? TblConfig->currentKey().toLongLong() : -1;
}

// Asks and then accepts; no layout is applied here. A refusal leaves the dialog open for another
// choice.
void TFormConfig::restoreSelected()
{
    if (TblConfig->recNo() < 0)
        return;
    if (Messages::Preguntar(QString(), QStringLiteral("Do you want to restore this table configuration?\r\r\"%1\"")
                                           .arg(TblConfig->value(QStringLiteral("sNombre")).toString()),
                            true))
        accept();
}

TFormEditarConfig::TFormEditarConfig(int mode, Engine &engine, int user, const QString &form, const QString &component,
                                     QWidget *parent)
    : QDialog(parent), m_mode(mode), m_engine(engine), m_user(user), m_form(form), m_component(component)
{
    setObjectName(QStringLiteral("FormEditarConfig"));
    setMinimumSize(610, 350);
    const QString what = QStringLiteral("table configuration");
    setWindowTitle((mode == 1 ? QStringLiteral("Edit ") : mode == 3 ? QStringLiteral("Delete ") : QStringLiteral("Add ")) + what);
    luNombre = new QComboBox(this);
    luNombre->setEditable(true);
    edNombre = new QLineEdit(this);
    edNombre->setMaxLength(100);
    mNotas = new QPlainTextEdit(this);
    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    // The names come from the same user, form and component as the list, and serve as suggestions
    // in mode 2.
    QSqlQuery q = engine.exec(QStringLiteral("select sNombre from BdConfig where pUsuario = ? and sForm = ? and sComponente = ? and "
                                             "fUsuario = ? order by sNombre"),
                              {user, form, component, true});
    while (q.next())
        luNombre->addItem(q.value(0).toString());
    // A combo box selects its first item as soon as one is added, so the text is cleared to keep
    // an existing name from being offered as the new one.
    luNombre->setCurrentText(QString());
    // Both name widgets exist in each mode and only one is shown; name reads the one that belongs
    // to the mode.
    luNombre->setVisible(mode == 2);
    edNombre->setVisible(mode != 2);
    edNombre->setReadOnly(mode == 3);
    mNotas->setReadOnly(mode == 3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Nombre"), this));
    layout->addWidget(luNombre);
    layout->addWidget(edNombre);
    layout->addWidget(new QLabel(QStringLiteral("Notas"), this));
    layout->addWidget(mNotas, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Deleting needs no name typed, so mode 3 keeps the button on; the other modes need more than
    // blanks.
    auto update = [this] { BtnAceptar->setEnabled(m_mode == 3 || !name().trimmed().isEmpty()); };
    connect(luNombre, &QComboBox::currentTextChanged, this, update);
    connect(edNombre, &QLineEdit::textChanged, this, update);
    connect(BtnAceptar, &QPushButton::clicked, this, &TFormEditarConfig::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The signals fire on changes only, so the first state is set by hand. When setCurrent fills
    // in a name later, textChanged brings the button up to date.
    update();
}

// Call it before the editor is shown in modes 1 and 3: accept uses the id to leave the edited row
// out of its duplicate check. The name goes to edNombre, which mode 2 does not read.
void TFormEditarConfig::setCurrent(qint64 id, const QString &name, const QString &notes)
{
    m_currentId = id;
    edNombre->setText(name);
    mNotas->setPlainText(notes);
}

// Returned as typed, blanks included; accept and renameCurrent trim it themselves.
QString TFormEditarConfig::name() const
{
    return m_mode == 2 ? luNombre->currentText() : edNombre->text();
}

QString TFormEditarConfig::notes() const
{
    return mNotas->toPlainText();
}

// Returning before QDialog::accept keeps the editor open with what was typed. Mode 3 has nothing
// to check and closes at once.
void TFormEditarConfig::accept()
{
    if (m_mode == 1) {
        // A new name must not take another configuration's.
        const bool taken = m_engine.scalar(QStringLiteral("select count(*) from BdConfig where pUsuario = ? and sForm = ? and "
                                                          "sComponente = ? and fUsuario = ? and sNombre = ? and Id <> ?"),
                                           {m_user, m_form, m_component, true, name().trimmed(), m_currentId}).toInt() > 0;
        if (taken) {
            Messages::Avisar(QString(), Idioma::text(QStringLiteral("ConfigNombreRepetido"), QStringLiteral("Ya hay otra configuración de tabla con este nombre:\r\r\"%1\"")).arg(name().trimmed()),
                             Messages::Warning);
            edNombre->setFocus();
            return;
        }
    }
    if (m_mode == 2) {
        // A name that exists already: its row takes the layout only when the user says so.
        const QString n = name().trimmed();
        // A new configuration has no row of its own yet, so unlike mode 1 no Id is left out: a
        // count of 1 already means the name is in use.
        const bool exists = m_engine.scalar(QStringLiteral("select count(*) from BdConfig where pUsuario = ? and sForm = ? and "
                                                           "sComponente = ? and fUsuario = ? and sNombre = ?"),
                                            {m_user, m_form, m_component, true, n}).toInt() > 0;
        if (exists) {
            if (!Messages::Preguntar(QString(), QStringLiteral("The table configuration is going to be saved in the following record:"
                                                               "\r\r\"%1\"\r\rDo you want to overwrite it?").arg(n), true)) {
                luNombre->setFocus();
                return;
            }
            // Nothing is written here; the flag tells the caller, through overwriting, that the
            // user agreed to replace the existing row.
            m_overwrite = true;
        }
    }
    QDialog::accept();
}
