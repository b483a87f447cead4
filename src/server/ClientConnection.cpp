/*
 * Turns saved options into connection settings and back, opens the server's database with them,
 * and decides whether the program may go on. Addresses pass through ServerAccess, which gives them
 * one padded form for storing and comparing. checkServer and checkUser work on an Engine that is
 * already open, and both report a refusal as a message for the user, with an empty optional
 * meaning no objection.
 */
#include "server/ClientConnection.h"

#include "base/ProgramDir.h"
#include "formats/OptionsRecord.h"
#include "server/ServerAccess.h"
#include "server/ServerAdmin.h"

#include <QFileInfo>
#include <QNetworkInterface>
#include <QSqlQuery>

namespace ClientConnection {

bool isMultiUser()
{
    // Only the file's existence counts; its content is not read here.
    return QFileInfo::exists(ProgramDir::fileBesideProgram(QStringLiteral(".mu")));
}

Settings fromOptions(const OptionsRecord &o)
{
    Settings s;
    s.host = o.value(QStringLiteral("edHost")).toString();
    s.address = ServerAccess::padded(o.value(QStringLiteral("edIP")).toString());
    const int port = o.value(QStringLiteral("edPuerto")).toInt();
    // Text that is no number reads as 0, so it falls back to 12009 just as a port like 70000 does.
    s.port = port > 0 && port <= 65535 ? port : 12009;
    s.user = o.value(QStringLiteral("edUsuario")).toString();
    s.type = o.value(QStringLiteral("rgTipoConexion")).toInt() ? 1 : 0;
    return s;
}

void toOptions(const Settings &s, OptionsRecord &o)
{
    // The name is cut to 255 characters and the user to 15, the longest that
    // ServerAccess::validUserName accepts. An address that is not valid is stored empty.
    o.setValue(QStringLiteral("edHost"), s.host.trimmed().left(255));
    o.setValue(QStringLiteral("edIP"), ServerAccess::padded(s.address));
    o.setValue(QStringLiteral("edPuerto"), s.port);
    o.setValue(QStringLiteral("edUsuario"), s.user.left(15));
    o.setValue(QStringLiteral("rgTipoConexion"), s.type);
    // A password kept in the options would be a secret in a file others may copy: it is typed each time.
    o.setValue(QStringLiteral("passwordServidor"), QString());
}

bool canConnect(const Settings &s, const QString &password)
{
    return !s.user.isEmpty() && !password.isEmpty() && s.port > 0 && (!s.host.trimmed().isEmpty() || ServerAccess::validAddress(s.address));
}

QString localAddress()
{
    // IPv6 addresses are passed over, as the padded form has room for four decimal groups only.
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return ServerAccess::padded(a.toString());
    return {};
}

std::unique_ptr<Engine> open(const Settings &s, const QString &password)
{
    ServerParams p;
    // The address, written without leading zeros, goes before the name when both are given.
    p.host = ServerAccess::validAddress(s.address) ? ServerAccess::plain(s.address) : s.host.trimmed();
    p.port = s.port;
    p.user = s.user;
    p.password = password;
    p.database = ServerAdmin::databaseName();
    return Engine::openServer(p);
}

std::optional<QString> checkServer(Engine &engine, const QString &programVersion)
{
    QString minimum, admin;
    try {
        QSqlQuery q = engine.exec(QStringLiteral("select sVersionMinPrograma, sVersionAdmin from BdRedConfig order by IdRegistro"));
        // A missing row is thrown as an EngineError too, so it ends in the same refusal as a query
        // that throws one.
        if (!q.next())
            throw EngineError(EngineCode::ReadError, QStringLiteral("BdRedConfig"));
        minimum = q.value(0).toString();
        admin = q.value(1).toString();
    } catch (const EngineError &) {
        return QStringLiteral("A connection to the server control database cannot be accomplished.\r\r"
                              "Please, contact your system administrator to get more information.");
    }
    // Versions are compared as text over four characters: "3.04" is below "3.10". This holds as
    // long as both have one digit before the point and two after it.
    if (programVersion.left(4) < minimum.left(4))
        return QStringLiteral("To connect to the server you must run at least version %1 of this program.\r\r"
                              "Please, contact your system administrator to get more information.")
            .arg(minimum);
    if (admin.left(4) < QLatin1String("3.00"))
        return QStringLiteral("Before connecting to the server, the system administrator must run the Server Administration program to "
                              "upgrade the server databases.\r\rPlease, contact your system administrator to get more information.");
    return std::nullopt;
}

// The address matters only when the user's fIpConexion is set. A refusal for the address still
// fills in the record, so callers must test refusal, not the number. An EngineError from the query
// is not caught here and reaches the caller.
UserCheck checkUser(Engine &engine, const QString &user, const QString &paddedAddress)
{
    UserCheck c;
    QSqlQuery q = engine.exec(QStringLiteral("select IdRegistro, fIpConexion, sIpConexion from BdRedUsuarios where sUsuario = ?"), {user});
    if (!q.next()) {
        c.refusal = QStringLiteral("The user \"%1\" cannot be found in the server.").arg(user);
        return c;
    }
    c.record = q.value(0).toInt();
    if (q.value(1).toBool() && ServerAccess::padded(q.value(2).toString()) != ServerAccess::padded(paddedAddress))
        c.refusal = QStringLiteral("A connection to the server cannot be accomplished from this computer (IP %1).\r\r"
                                   "Please, contact your system administrator to get more information.")
                        .arg(paddedAddress);
    return c;
}

} // namespace ClientConnection
