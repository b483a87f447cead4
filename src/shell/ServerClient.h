#pragma once

#include <QObject>
#include <QString>

#include <exception>

class OptionsRecord;
class TFormModuloDatos;
class TFormPrincipal;

// The main program as a client of the office server: connecting through the dialog and the
// server's checks, disconnecting back to the local data, and the fall-back when the connection is lost.
class ServerClient : public QObject
{
    Q_OBJECT

public:
    ServerClient(TFormPrincipal &window, TFormModuloDatos &data, OptionsRecord &options, QString optionsPath, QString localDataDir);

    bool Conectar();            // false when the user gave up
    void Desconectar();         // asks first; back to local data, then offers the connection again
    // The error reporter's filter: a lost connection is handled once, here; true when handled.
    bool connectionError(const std::exception &e);
    bool isLost() const { return m_lost; }
    void finishLoss();          // at idle: local data again

private:
    void toLocal();
    TFormPrincipal &m_window;
    TFormModuloDatos &m_data;
    OptionsRecord &m_options;
    QString m_optionsPath, m_localDataDir;
    bool m_lost = false;
};
