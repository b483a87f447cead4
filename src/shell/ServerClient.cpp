/*
 * Moves the main window between a server engine and the local database. Conectar closes what is
 * open, runs the dialog whose callback opens and checks an engine, then hands that engine to the
 * data module; toLocal is the way back, shared by a failed opening, Desconectar and a lost
 * connection. connectionError and finishLoss work as a pair: the first raises m_lost and disables
 * the window, the second makes the switch from the event loop. m_lost stays up until Conectar has
 * a new engine.
 */
#include "shell/ServerClient.h"

#include "base/EngineError.h"
#include "base/Messages.h"
#include "base/tExcepcion.h"
#include "datastore/TFormModuloDatos.h"
#include "formats/Keys.h"
#include "formats/OptionsRecord.h"
#include "grid/TFormComun.h"
#include "grid/tFormMdi.h"
#include "server/ClientConnection.h"
#include "server/TFormConexionServidor.h"
#include "shell/TFormPrincipal.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QTimer>

ServerClient::ServerClient(TFormPrincipal &window, TFormModuloDatos &data, OptionsRecord &options, QString optionsPath, QString localDataDir)
    : m_window(window), m_data(data), m_options(options), m_optionsPath(std::move(optionsPath)), m_localDataDir(std::move(localDataDir))
{
}

bool ServerClient::Conectar()
{
    // Functions and databases are closed before the dialog appears, so giving up leaves no data
    // open; the caller has to deal with that.
    m_window.closeAllFunctions();
    m_data.Cerrar_Bases_Datos_Permanentes();
    const ClientConnection::Settings stored = ClientConnection::fromOptions(m_options);
    TFormConexionServidor dialog(stored, QString(), &m_window);
    std::unique_ptr<Engine> engine;
    int record = -1;
    // Called by the dialog with the values typed. engine and record are captured by reference, so
    // the code after run() finds the result of the last attempt; each attempt starts by dropping
    // the engine of the one before.
    dialog.connectTo = [&](const ClientConnection::Settings &s, const QString &password) -> std::optional<QString> {
        engine.reset();
        try {
            engine = ClientConnection::open(s, password);
            if (auto refused = ClientConnection::checkServer(*engine, Keys::versionString())) {
                engine.reset();
                return refused;
            }
            const ClientConnection::UserCheck user = ClientConnection::checkUser(*engine, s.user, ClientConnection::localAddress());
            if (user.refusal) {
                engine.reset();
                return user.refusal;
            }
            record = user.record;
        } catch (const EngineError &e) {
            engine.reset();
            // A loss during the attempt is worded as a refused connection, since there was no
            // session yet to lose.
            return tExcepcion::codeText(e.code() == EngineCode::ConnectionLost ? EngineCode::ConnectionRefused : e.code(), tExcepcion::Engine,
                                        e.message());
        }
        return std::nullopt;
    };
    if (dialog.run() != QDialog::Accepted || !engine)
        return false;
    const ClientConnection::Settings used = dialog.settings();
    m_data.useEngine(std::move(engine));
    m_data.setServerUser(used.user, record);
    m_lost = false;
    ClientConnection::toOptions(used, m_options);
    m_options.setValue(QStringLiteral("fechaUltimaConexion"), QDate::currentDate());
    // A failed save is only logged: the connection stands, and just the remembered settings are at
    // stake.
    try {
        m_options.save(m_optionsPath);
    } catch (const std::exception &e) {
        logSilently(QStringLiteral("ServerClient::Conectar"), e);
    }
    // The data module already holds the server's engine and user here, so a failed opening goes
    // through toLocal to leave that state.
    if (!m_data.Abrir_Bases_Datos_Permanentes(true)) {
        toLocal();
        return false;
    }
    for (const char *name : {"AccBackup", "AccRestore"})
        m_window.action(QString::fromLatin1(name))->setEnabled(false);
    m_window.action(QStringLiteral("AccConectarRed"))->setEnabled(false);
    m_window.action(QStringLiteral("AccDesconectarRed"))->setEnabled(true);
    m_window.applyOptions();
    m_window.setWindowTitle(m_window.title());
    return true;
}

void ServerClient::toLocal()
{
    m_window.closeAllFunctions();
    m_data.Cerrar_Bases_Datos_Permanentes();
    m_data.setServerUser(QString(), -1);
    // An error in opening the local data is reported, not passed on, so the actions and the title
    // below are still brought up to date.
    try {
        m_data.Abrir_Base_Datos_Local(m_localDataDir);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    m_window.action(QStringLiteral("AccConectarRed"))->setEnabled(true);
    m_window.action(QStringLiteral("AccDesconectarRed"))->setEnabled(false);
    m_window.applyOptions();
    m_window.setWindowTitle(m_window.title());
}

void ServerClient::Desconectar()
{
    if (!Messages::Preguntar(QString(), QStringLiteral("Do you want to disconnect from the server and use your local data?"), true))
        return;
    toLocal();
    // toLocal has opened the local data, but Conectar closes it again before asking; when it
    // returns false the main window closes.
    if (!Conectar())
        m_window.close();
}

bool ServerClient::connectionError(const std::exception &e)
{
    const auto *engineError = dynamic_cast<const EngineError *>(&e);
    if (!engineError || !m_data.isServer())
        return false;
    const int code = engineError->code();
    if (code != EngineCode::ConnectionLost && code != EngineCode::ConnectionRefused)
        return false;
    // Only the first error after the loss is acted on; the ones that follow are the same loss.
    if (m_lost)
        return true;
    // Raised before the message, which may let further events run and bring in more errors of the
    // same loss.
    m_lost = true;
    // When neither the main window nor the active function is in front, some other window is, and
    // the longer text asks the user to close it.
    const bool ours = QApplication::activeWindow() == &m_window || (TFormComun::FuncionActiva && TFormComun::FuncionActiva->isActiveWindow());
    Messages::Avisar(QStringLiteral("Warning"),
                     ours ? QStringLiteral("The program is going to connect to your local data because the connection to the server has been "
                                           "lost.\r\rThe disconnection from the server can take some time; please wait...")
                          : QStringLiteral("The program is going to connect to your local data because the connection to the server has been "
                                           "lost.\r\rPlease, close all the open windows to complete the disconnection from the server.\r\r"
                                           "The disconnection from the server can take some time; please wait..."),
                     Messages::Warning);
    m_window.setEnabled(false);
    // Deferred so that the call that met the error can unwind before toLocal closes the functions
    // and databases it may be using.
    QTimer::singleShot(0, this, &ServerClient::finishLoss);
    return true;
}

void ServerClient::finishLoss()
{
    if (!m_lost || !m_data.isServer())
        return;
    // Finished once the program's own windows are back in front.
    if (QApplication::activeModalWidget()) {
        // Looks again every 200 ms, as toLocal would close data that a modal dialog may still be
        // using.
        QTimer::singleShot(200, this, &ServerClient::finishLoss);
        return;
    }
    toLocal();
    m_window.setEnabled(true);
    Messages::Avisar(QStringLiteral("Warning"),
                     QStringLiteral("The automatic server disconnection has finished.\r\rThe program is now connected to your local data."),
                     Messages::Warning);
}
