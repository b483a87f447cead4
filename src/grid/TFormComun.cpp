/*
 * Builds one set of actions that several list windows can share and sends each triggered record
 * command to the window in FuncionActiva. The constructor makes the actions and files them by name
 * in m_actions, where the update methods look them up again. setFuncionActiva changes the receiver
 * and refreshes the record actions from its row count and rights. The loan actions take another
 * way: they go out through the loanCommand hook, and their state is worked out when their menu
 * opens.
 */
#include "grid/TFormComun.h"

#include "grid/tFormMdi.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

// A plain pointer that does not own the window and is not cleared when the window is destroyed, so
// it has to be reset before that.
tFormMdi *TFormComun::FuncionActiva = nullptr;

namespace {
TFormComun *shared = nullptr;
}

TFormComun *TFormComun::instance()
{
    if (!shared)
        shared = new TFormComun;
    return shared;
}

TFormComun::TFormComun(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("FormComun"));
    struct Record { const char *name; const char *caption; int action; const char *shortcut; };
    const Record records[] = {
        {"AccCrear", "Añadir registro", 0, "Ins"}, {"AccEditar", "Editar registro", 1, ""}, {"AccCopiar", "Copiar registro", 2, "Alt+Ins"},
        {"AccEliminar", "Eliminar registro", 3, "Del"}, {"AccInformes", "Presentar informe", 4, ""},
    };
    for (const Record &r : records) {
        // The number is copied for the lambda, since the records array is gone once the
        // constructor returns. FuncionActiva is read at the moment of the trigger, so the command
        // reaches the window active then.
        const int n = r.action;
        connect(make(r.name, QString::fromUtf8(r.caption), QString::fromLatin1(r.shortcut)), &QAction::triggered, this, [n] {
            if (FuncionActiva)
                FuncionActiva->accionRegistro(n);   // WM_ACCION_REGISTRO
        });
    }
    QAction *buscar = make("AccBuscar", QStringLiteral("Buscar texto"), QStringLiteral("Ctrl+F"));
    buscar->setToolTip(QStringLiteral("Buscar registros con un texto concreto"));
    connect(buscar, &QAction::triggered, this, [] {
        if (FuncionActiva)
            FuncionActiva->buscar(false);
    });
    QAction *repetir = make("AccRepBuscar", QStringLiteral("Repetir búsqueda"), QStringLiteral("Ctrl+R"));
    repetir->setToolTip(QStringLiteral("Repetir la última búsqueda"));
    connect(repetir, &QAction::triggered, this, [] {
        if (FuncionActiva)
            FuncionActiva->buscar(true);
    });
    QAction *locate = make("AccLocalizar", QStringLiteral("&Locate a record"), QStringLiteral("Ctrl+L"));
    locate->setToolTip(QStringLiteral("Locate a record by its description"));
    connect(locate, &QAction::triggered, this, [] {
        if (FuncionActiva)
            FuncionActiva->localizar();
    });
    connect(make("AccBorrarDisponibles", QStringLiteral("Eliminar registros disponibles")), &QAction::triggered, this, [] {
        if (FuncionActiva)
            FuncionActiva->borrarDisponibles();
    });
    connect(make("AccCerrarFuncion", QStringLiteral("Cerrar la ventana")), &QAction::triggered, this, [] {
        if (FuncionActiva)
            FuncionActiva->close();
    });
    const char *const loans[][3] = {
        {"AccCrearPrestamo", "Prestar objeto", "Prestar el objeto actual"},
        {"AccModificarPrestamo", "Modificar préstamo", "Modificar los datos del préstamo"},
        {"AccDevolverPrestamo", "Devolver préstamo", "Devolver el objeto prestado"},
        {"AccPrestamosObjeto", "Editar préstamos del objeto", "Editar los préstamos del registro seleccionado"},
        {"AccPrestamosTodos", "Editar préstamos", ""},
    };
    for (const auto &l : loans) {
        QAction *a = make(l[0], QString::fromUtf8(l[1]));
        a->setToolTip(QString::fromUtf8(l[2]));
        const QString name = a->objectName();
        // The hook is tested on each trigger, so it can be set after this object is built; until
        // then the loan commands do nothing.
        connect(a, &QAction::triggered, this, [this, name] {
            if (loanCommand)
                loanCommand(name);
        });
    }
    // Comes after all the actions are made, because updateActions uses the looked-up pointers
    // without a null check. The loan actions are not touched here.
    updateActions(0);
}

QMenu *TFormComun::menuPrestamos()
{
    // The QPointer turns null if the menu is deleted elsewhere, and the next call then builds a
    // new one.
    if (!m_menuPrestamos) {
        m_menuPrestamos = new QMenu;
        m_menuPrestamos->setObjectName(QStringLiteral("MenuPrestamos"));
        // A QMenu can only have a widget as parent and this object is none, so the menu's deletion
        // is tied to the destroyed signal instead.
        connect(this, &QObject::destroyed, m_menuPrestamos.data(), &QObject::deleteLater);
        for (const char *name : {"AccCrearPrestamo", "AccModificarPrestamo", "", "AccDevolverPrestamo", "", "AccPrestamosObjeto", "",
                                 "AccPrestamosTodos"}) {
            if (*name)
                m_menuPrestamos->addAction(m_actions.value(QString::fromLatin1(name)));
            else
                m_menuPrestamos->addSeparator();
        }
        connect(m_menuPrestamos.data(), &QMenu::aboutToShow, this, &TFormComun::updateLoanActions);
    }
    return m_menuPrestamos;
}

// A loan can be made for a row that is not lent, and changed or returned for one that is; all
// three also need rights bit 8. With that bit and a row not lent, AccCrearPrestamo is on and the
// other two are off. AccPrestamosTodos is left as it is, since it depends on no row.
void TFormComun::updateLoanActions()
{
    DataSet *ds = FuncionActiva ? FuncionActiva->dataSet() : nullptr;
    const bool has = ds && FuncionActiva->recordCount() > 0 && ds->recNo() >= 0;
    // A list without the fPrestado field counts as not lent; hasField is asked first so that value
    // is not called for a missing field.
    const bool lent = has && ds->hasField(QStringLiteral("fPrestado")) && ds->value(QStringLiteral("fPrestado")).toBool();
    const bool modify = FuncionActiva && (FuncionActiva->rights() & 8);
    m_actions.value(QStringLiteral("AccCrearPrestamo"))->setEnabled(has && !lent && modify);
    m_actions.value(QStringLiteral("AccModificarPrestamo"))->setEnabled(has && lent && modify);
    m_actions.value(QStringLiteral("AccDevolverPrestamo"))->setEnabled(has && lent && modify);
    m_actions.value(QStringLiteral("AccPrestamosObjeto"))->setEnabled(has);
}

QAction *TFormComun::make(const char *name, const QString &caption, const QString &shortcut)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        a->setShortcut(QKeySequence(shortcut));
    // The shared commands answer their keys only inside the window that carries them: on a page of
    // the main window the main window's own commands own the keys, so no key has two owners.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The object name is the key for action and the update methods, so a renamed action must be
    // renamed in those lookups too.
    m_actions.insert(a->objectName(), a);
    return a;
}

void TFormComun::setFuncionActiva(tFormMdi *window)
{
    // Assigned before the update, which reads the rights and the last search through this pointer.
    FuncionActiva = window;
    updateActions(window ? window->recordCount() : 0);
}

// Bit 4 of the rights allows creating, 8 editing, 16 deleting and 128 reports. With rights 12 (4 +
// 8) and 5 records, edit and the searches are on, and create and copy too if the window creates
// records, while delete and reports are off. With 0 records only create and close can stay on.
void TFormComun::updateActions(int records)
{
    const bool has = FuncionActiva && records > 0;
    const int rights = FuncionActiva ? FuncionActiva->rights() : 0;
    const bool creates = FuncionActiva && FuncionActiva->createsRecords() && (rights & 4);
    m_actions.value(QStringLiteral("AccCrear"))->setEnabled(creates);
    m_actions.value(QStringLiteral("AccCopiar"))->setEnabled(has && creates);
    m_actions.value(QStringLiteral("AccEditar"))->setEnabled(has && (rights & 8));
    m_actions.value(QStringLiteral("AccEliminar"))->setEnabled(has && (rights & 16));
    m_actions.value(QStringLiteral("AccInformes"))->setEnabled(has && (rights & 128));
    m_actions.value(QStringLiteral("AccBuscar"))->setEnabled(has);
    m_actions.value(QStringLiteral("AccLocalizar"))->setEnabled(has);
    m_actions.value(QStringLiteral("AccRepBuscar"))->setEnabled(has && FuncionActiva && !FuncionActiva->lastSearch().text.isEmpty());
    m_actions.value(QStringLiteral("AccBorrarDisponibles"))->setEnabled(has && (rights & 16));
    m_actions.value(QStringLiteral("AccCerrarFuncion"))->setEnabled(FuncionActiva != nullptr);
}
