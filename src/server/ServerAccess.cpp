/*
 * Holds the rules for who may do what on the server: user rights as a bit mask, as text and as
 * database roles, plus the forms of addresses, user names and password verifiers, and the class of
 * each table. The functions keep no state between calls and can be used in any order. The address
 * functions share one parser, and rolesOf passes rights through normalised first, while mask and
 * rightsText take them as given.
 */
#include "server/ServerAccess.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace ServerAccess {

// Create and modify give 4 + 8 = 12, and print on top makes 140. The import and exports rights
// have no bit of their own and show only in an administrator's 0xff.
int mask(const Rights &r)
{
    if (r.admin)
        return 0xff;
    return (r.aux ? 2 : 0) | (r.create ? 4 : 0) | (r.modify ? 8 : 0) | (r.remove ? 16 : 0) | (r.print ? 128 : 0);
}

// Reading is implied for everyone, so create and print give "Read-Create-Print" and no rights at
// all give "Read".
QString rightsText(const Rights &r)
{
    if (r.admin)
        return QStringLiteral("Administrator (all rights granted)");
    if (r.create && r.modify && r.remove && r.aux && r.print)
        return QStringLiteral("All rights granted");
    QString text = QStringLiteral("Read");
    const std::pair<bool, const char *> parts[] = {{r.create, "Create"}, {r.modify, "Modify"}, {r.remove, "Delete"},
                                                   {r.aux, "Aux. DBs."}, {r.print, "Print"}};
    for (const auto &[held, word] : parts)
        if (held)
            text += QLatin1Char('-') + QString::fromLatin1(word);
    return text;
}

// Aux needs both create and modify: with create alone it is taken away. Import and exports are
// left to administrators. The administrator's values go by position, so a field added to Rights
// needs its own here.
Rights normalised(Rights r)
{
    if (r.admin)
        return Rights{true, true, true, true, true, true, true, true};
    r.import = r.exports = false;
    if (!(r.create && r.modify))
        r.aux = false;
    return r;
}

namespace {
// The four groups of an address, or nothing when the text is not one.
bool groups(const QString &text, int out[4])
{
    // One to three digits per group, with blanks allowed around the whole. On failure out may be
    // partly filled and must not be used.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    for (int i = 0; i < 4; ++i) {
        // Read as decimal whatever its leading zeros: "010" is ten, not eight.
        out[i] = m.captured(i + 1).toInt(nullptr, 10);
        if (out[i] > 255)
            return false;
    }
    return true;
}
} // namespace

bool validAddress(const QString &text)
{
    int g[4];
    return groups(text, g) && (g[0] | g[1] | g[2] | g[3]) != 0;
}

QString padded(const QString &text)
{
    int g[4];
    if (!validAddress(text) || !groups(text, g))
        return {};
    return QString::asprintf("%03d.%03d.%03d.%03d", g[0], g[1], g[2], g[3]);
}

QString plain(const QString &text)
{
    int g[4];
    if (!validAddress(text) || !groups(text, g))
        return {};
    return QString::asprintf("%d.%d.%d.%d", g[0], g[1], g[2], g[3]);
}

bool validUserName(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9._-]{1,15}$"));
    return form.match(name).hasMatch();
}

QByteArray scramVerifier(const QString &password, const QByteArray &givenSalt, int iterations)
{
    QByteArray salt = givenSalt;
    if (salt.isEmpty()) {
        salt.resize(16);
        // The generator fills whole 32-bit words, so the salt's size must stay a multiple of four;
        // 16 bytes are four words.
        QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(salt.data()), reinterpret_cast<quint32 *>(salt.data() + salt.size()));
    }
    const QByteArray secret = password.toUtf8();
    // PBKDF2 with HMAC-SHA-256, one block.
    QByteArray u = QMessageAuthenticationCode::hash(salt + QByteArray("\x00\x00\x00\x01", 4), secret, QCryptographicHash::Sha256);
    QByteArray salted = u;
    // Starts at 1 because the first HMAC above is already one iteration: 4096 iterations make 4095
    // rounds here. One block is enough, as SHA-256 yields the 32 bytes needed.
    for (int i = 1; i < iterations; ++i) {
        u = QMessageAuthenticationCode::hash(u, secret, QCryptographicHash::Sha256);
        for (int b = 0; b < salted.size(); ++b)
            salted[b] = char(salted[b] ^ u[b]);
    }
    const QByteArray clientKey = QMessageAuthenticationCode::hash("Client Key", salted, QCryptographicHash::Sha256);
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
    const QByteArray serverKey = QMessageAuthenticationCode::hash("Server Key", salted, QCryptographicHash::Sha256);
    // isVerifier matches this layout, so the two must change together.
    return "SCRAM-SHA-256$" + QByteArray::number(iterations) + ':' + salt.toBase64() + '$' + storedKey.toBase64() + ':'
           + serverKey.toBase64();
}

// Checks the shape only: the base64 parts are neither decoded nor measured.
bool isVerifier(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^SCRAM-SHA-256\\$\\d+:[A-Za-z0-9+/=]+\\$[A-Za-z0-9+/=]+:[A-Za-z0-9+/=]+$"));
    return form.match(text).hasMatch();
}

// Case is ignored. A name not listed here counts as Catalogue, so a new table of another class
// must be added to its list.
TableClass classOf(const QString &table)
{
    const QString t = table.toLower();
    if (t == QLatin1String("bdredconfig") || t == QLatin1String("bdredusuarios") || t == QLatin1String("bdredprivilegios"))
        return TableClass::Control;
    if (t == QLatin1String("bdconfig"))
        return TableClass::Own;
    if (t == QLatin1String("bdfunciones") || t == QLatin1String("bdrespuestas") || t == QLatin1String("bdtipodocreg"))
        return TableClass::Fixed;
    if (t == QLatin1String("bddocumentos") || t == QLatin1String("bdregistrodoc") || t == QLatin1String("bdprestamos")
        || t == QLatin1String("bdblobs") || t == QLatin1String("bdpaths"))
        return TableClass::Main;
    return TableClass::Catalogue;
}

QString readRole()
{
    return QStringLiteral("vek_lectura");
}

// Create, modify, remove and aux together give the reading role and five more, vek_aux_eliminar
// among them, which takes both aux and remove. With remove and aux alone, normalised drops aux and
// only reading and vek_eliminar are left. Print has no role.
QStringList rolesOf(const Rights &given)
{
    const Rights r = normalised(given);
    if (r.admin)
        return {readRole(), QStringLiteral("vek_admin")};
    QStringList roles{readRole()};
    if (r.create)
        roles << QStringLiteral("vek_crear");
    if (r.modify)
        roles << QStringLiteral("vek_modificar");
    if (r.remove)
        roles << QStringLiteral("vek_eliminar");
    if (r.aux) {
        roles << QStringLiteral("vek_aux");
        if (r.remove)
            roles << QStringLiteral("vek_aux_eliminar");
    }
    return roles;
}

} // namespace ServerAccess
