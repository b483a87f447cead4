#pragma once

#include "server/ServerAdmin.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The editor of one user of the office server: name, password, rights (by profile or one by one)
// and the computer the user must connect from.
class TFormEditarUsuario : public QDialog
{
    Q_OBJECT

public:
    enum Mode { Create, Edit, Delete };
    // profiles: the rights profiles (name and rights) the box offers.
    TFormEditarUsuario(Mode mode, const QList<std::pair<QString, ServerAccess::Rights>> &profiles, QWidget *parent = nullptr);

    void load(const ServerAdmin::UserRow &row);
    ServerAdmin::UserRow row() const;
    QString password() const;

    // The administration program saves through this; the message of a refusal keeps the dialog open.
    std::function<std::optional<QString>(const ServerAdmin::UserRow &row, const QString &password)> save;
    // How the dialog is run modally: tests drive it through this.
    static std::function<int(QDialog &)> runModal;
    int run();

    QLineEdit *edUsuario, *edPassword, *edNombre, *edIp;
    QCheckBox *chbMostrarPassword, *chbAdmin, *chbCrear, *chbModificar, *chbEliminar, *chbBdsAux, *chbImprimir, *chbConexionFija;
    QComboBox *luPrivilegios;
    QPlainTextEdit *mNotas;
    QPushButton *BtnAceptar, *BtnCancelar;

    void accept() override;
    void reject() override;

private:
    void rightsChanged(bool byHand);
    void profileChosen(int index);
    Mode m_mode;
    QList<std::pair<QString, ServerAccess::Rights>> m_profiles;
    bool m_updating = false;
    bool m_changed = false;
};
