#pragma once

#include <QByteArray>
#include <QString>

// The program's keys, derived at run time from constants. The constants are
// settings (section [Claves] of "DocumentosVek.ini" in the program directory)
// whose defaults are the values every installation shares; one source for
// both programs and docvek.
namespace Keys {

struct Constants
{
    QByteArray programa;   // 14 characters
    QByteArray cabecera;   // 10 characters
    QByteArray tablas;     // 9 characters
    QByteArray clave;      // 12 characters: the key the other three are enciphered under
};

Constants defaults();
Constants constants();                 // the settings, falling back to the defaults
void overrideConstants(const Constants &c);   // tests

QByteArray programKey();               // 14 bytes
QByteArray headerKey();                // 10 bytes
QByteArray tablePassword();            // 9 bytes

// Product name and version as the program's files carry them.
QString productName();                 // "VEK Documents"
QString versionString();               // "3.00"

} // namespace Keys
