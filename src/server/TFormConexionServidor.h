#pragma once

#include "server/ClientConnection.h"

#include <QDialog>

#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Conexión con el servidor de datos": who connects, with what password, to which server.
class TFormConexionServidor : public QDialog
{
    Q_OBJECT

public:
    TFormConexionServidor(const ClientConnection::Settings &settings, const QString &password, QWidget *parent = nullptr);

    ClientConnection::Settings settings() const;
    QString password() const;
    // Tries the connection; the message of a failure, shown and the dialog kept, or nothing on success.
    std::function<std::optional<QString>(const ClientConnection::Settings &, const QString &password)> connectTo;
    static std::function<int(QDialog &)> runModal;
    int run();

    QLineEdit *edUsuario, *edPassword, *edHost, *edIP, *edPuerto;
    QRadioButton *rbRedLocal, *rbInternet;
    QGroupBox *gbServidor;
    QPushButton *BtnConfig, *BtnAceptar, *BtnCancelar;

    void accept() override;

private:
    void updateButtons();
};
