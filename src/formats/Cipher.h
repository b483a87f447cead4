#pragma once

#include <QByteArray>

// Twofish in 8-bit cipher feedback, as every enciphered byte of the program
// is written: keys of 2 to 16 bytes, zero-padded to 128 bits; the register
// starts as sixteen 0xFF bytes enciphered once; every call starts afresh.
namespace Cipher {

bool validKey(const QByteArray &key);

// The program's four routines. A key of another length shows the key-size
// message under the routine's title and gives an empty result.
QByteArray Encripta(const QByteArray &text, const QByteArray &key);
QByteArray Desencripta(const QByteArray &text, const QByteArray &key);
QByteArray EncriptaBuffer(const QByteArray &bytes, const QByteArray &key);
QByteArray DesencriptaBuffer(const QByteArray &bytes, const QByteArray &key);

// In place, for the archive and container chunks; false on a bad key (no message).
bool encipherInPlace(char *data, qsizetype size, const QByteArray &key);
bool decipherInPlace(char *data, qsizetype size, const QByteArray &key);

// One raw Twofish block under a 128-bit padded key (for known-answer checks).
QByteArray twofishBlock(const QByteArray &key, const QByteArray &block);

} // namespace Cipher
