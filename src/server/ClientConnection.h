#pragma once

#include "datastore/Engine.h"

#include <QString>

#include <memory>
#include <optional>

class OptionsRecord;

// The main program as a client of the office server: whether it is one, where the server is, and the
// checks a connection passes before the program works on the server's tables.
namespace ClientConnection {

// A file named like the program with ".mu" beside it makes the program a client of the server.
bool isMultiUser();

struct Settings
{
    QString host;
    QString address;   // padded form
    int port = 12009;
    QString user;
    int type = 0;      // 0 local network, 1 Internet
};
Settings fromOptions(const OptionsRecord &options);
void toOptions(const Settings &settings, OptionsRecord &options);   // the password is never kept there
bool canConnect(const Settings &settings, const QString &password);   // the dialog's "Connect" rule

// This computer's own address (the first one that is not the loopback), padded; empty when none.
QString localAddress();

// Opens the program's database on the server as the user.
std::unique_ptr<Engine> open(const Settings &settings, const QString &password);

// The server's control data: the message that refuses the connection, or nothing when it may go on.
std::optional<QString> checkServer(Engine &engine, const QString &programVersion);
// The user's row: its number, or the message that refuses the connection from this address.
struct UserCheck
{
    int record = -1;
    std::optional<QString> refusal;
};
UserCheck checkUser(Engine &engine, const QString &user, const QString &paddedAddress);

} // namespace ClientConnection
