#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class tFormMdi;

// The shared record commands of every list window. Each acts on FuncionActiva,
// the list window that currently receives them, and does nothing without one.
class TFormComun : public QObject
{
    Q_OBJECT

public:
    explicit TFormComun(QObject *parent = nullptr);
    static TFormComun *instance();

    QAction *action(const QString &name) const { return m_actions.value(name); }

    static tFormMdi *FuncionActiva;
    void setFuncionActiva(tFormMdi *window);
    void updateActions(int records);      // the record actions for a count of rows

    // The loan commands of the document and register lists, run by the loans module through this hook
    // with the command's name; MenuPrestamos holds them in order.
    std::function<void(const QString &actionName)> loanCommand;
    QMenu *menuPrestamos();
    void updateLoanActions();             // as the menu opens: by the current row's loan flag and the rights

private:
    QAction *make(const char *name, const QString &caption, const QString &shortcut = {});
    QHash<QString, QAction *> m_actions;
    QPointer<QMenu> m_menuPrestamos;
};
