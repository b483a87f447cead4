/*
 * Resolves four constants and derives the program's keys from them through Cipher. An override
 * wins outright; otherwise each constant comes from the ini file or falls back to its default. No
 * derived key is stored, so each request resolves the constants again.
 */
#include "formats/Keys.h"

#include "formats/Cipher.h"
#include "base/ProgramDir.h"

#include <QDir>
#include <QSettings>

#include <optional>

namespace Keys {
namespace {

// A function-local static is created on first use, whatever the order in which other files
// initialise.
std::optional<Constants> &overridden()
{
    static std::optional<Constants> value;
    return value;
}

// A setting counts only if it is as long as its default, which keeps the key lengths fixed: an
// 11-character "Clave" is ignored in favour of the 12-character default.
QByteArray setting(QSettings &s, const char *name, const QByteArray &fallback)
{
    const QByteArray v = s.value(QStringLiteral("Claves/") + QLatin1String(name)).toString().toLatin1();
    return v.size() == fallback.size() ? v : fallback;
}

} // namespace

Constants defaults()
{
    return {QByteArrayLiteral("VekDocumentos1"), QByteArrayLiteral("VekCabecer"), QByteArrayLiteral("VekTablas"),
            QByteArrayLiteral("ClaveVek2026")};
}

Constants constants()
{
    if (overridden())
        return *overridden();
    const Constants d = defaults();
    QSettings s(QDir(ProgramDir::path()).filePath(QStringLiteral("DocumentosVek.ini")), QSettings::IniFormat);
    return {setting(s, "Programa", d.programa), setting(s, "Cabecera", d.cabecera), setting(s, "Tablas", d.tablas),
            setting(s, "Clave", d.clave)};
}

void overrideConstants(const Constants &c)
{
    overridden() = c;
}

QByteArray programKey()
{
    const Constants c = constants();
    return Cipher::Encripta(c.programa, c.clave);
}

QByteArray headerKey()
{
    const Constants c = constants();
    return Cipher::Encripta(c.cabecera, c.clave);
}

QByteArray tablePassword()
{
    return Cipher::Desencripta(constants().tablas, programKey());
}

QString productName()
{
    return QStringLiteral("VEK Documents");
}

QString versionString()
{
    return QStringLiteral("3.00");
}

} // namespace Keys
