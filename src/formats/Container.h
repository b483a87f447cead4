#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The enciphered data container: every "Bd" file of the local data directory
// packed into one file, LZW-coded in pieces, names and the head of every
// piece enciphered under the access token.
namespace Container {

constexpr int HeaderSize = 392;
constexpr int EncipheredHead = 777;

QString filePath(const QString &dataDir);               // the product name + ".pak"
QStringList plainFiles(const QString &dataDir);         // "BD*" files, full paths, the container excluded

QByteArray buildHeader(const QByteArray &token);
bool tokenOfHeader(const QByteArray &header, QByteArray &token);

struct Callbacks
{
    std::function<void(int position, int maximum)> progress;
    // Asks for the password of a container whose token is given; true when it matched (two attempts).
    std::function<bool(const QByteArray &expectedToken)> askPassword;
    // Checks the unpacked files in the folder given before they replace anything: the reason
    // they cannot be used, empty when they are sound. The database layer supplies it.
    std::function<QString(const QString &folder)> verify;
};

// The bare procedures. On failure they return false with a reason and leave
// the data directory as it was (pack) or the container in place (unpack).
// Pack writes beside the container and renames over it once the file reads back;
// unpack writes into a staging folder and renames the files into place once all
// of them decoded and passed the verify callback, then deletes the container.
bool pack(const QString &dataDir, const QByteArray &token, const Callbacks &cb, QString *error);
bool unpack(const QString &dataDir, bool passwordAsked, const Callbacks &cb, QString *error);
bool deletePlainFiles(const QString &dataDir);

// Reads the token of a container without unpacking it; empty when unreadable.
QByteArray tokenOf(const QString &containerPath);

// Start and close of the main program, with their questions and messages.
bool unpackAtStart(const QString &dataDir, bool optionOn, bool firstRun, bool passwordAsked, const Callbacks &cb);
bool packAtClose(const QString &dataDir, const QByteArray &token, const Callbacks &cb,
                 const std::function<void()> &closeSession = {});

} // namespace Container
