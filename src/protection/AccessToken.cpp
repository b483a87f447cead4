/*
 * Turns a password into an enciphered token and keeps that token at a random place inside a fixed
 * field of the options record. store and clear rewrite the field and its flag, while read follows
 * two bytes within the field back to the token. To check a password, matches enciphers it again
 * and compares the tokens.
 */
#include "protection/AccessToken.h"

#include "formats/Cipher.h"
#include "formats/Keys.h"

#include <QRandomGenerator>

namespace AccessToken {

bool representable(const QString &password)
{
    for (const QChar c : password)
        if (c.unicode() > 0xff)
            return false;
    return true;
}

QString unrepresentableText()
{
    return QStringLiteral("The password can only hold letters, digits and signs of Western European languages");
}

static QByteArray tokenOfBytes(const QByteArray &bytes)
{
    if (bytes.size() < MinLength || bytes.size() > MaxLength)
        return {};
    return Cipher::Encripta(bytes, Keys::programKey());
}

QByteArray tokenOf(const QString &password)
{
    return representable(password) ? tokenOfBytes(password.toLatin1()) : QByteArray();
}

bool matches(const QString &password, const QByteArray &token)
{
    // Tokens stored before such passwords were refused hold a "?" for each character the
    // token could not carry: those still open with the password that made them.
    const QByteArray t = representable(password) ? tokenOf(password) : tokenOfBytes(password.toLatin1());
    // An empty token means no password or an unusable one, so it must not match another empty one.
    return !t.isEmpty() && t == token;
}

static void ensureSize(QByteArray &record)
{
    // The block ends at byte 35 + 1 + 50 = 86; shorter records are padded with zeros, which leaves
    // the flag at 0.
    if (record.size() < FieldOffset + 1 + FieldLength)
        record.append(QByteArray(FieldOffset + 1 + FieldLength - record.size(), '\0'));
}

void store(QByteArray &record, const QByteArray &token)
{
    ensureSize(record);
    QByteArray field = Cipher::Encripta(QByteArray(FieldLength, '*'), Keys::programKey());
    // r runs from 2 to 18, so the token starts at index 8 to 24, always past the two bytes at
    // indexes 6 and 7 that describe it.
    const int r = int(QRandomGenerator::global()->bounded(2, 19));
    // Characters are counted from 1 after the length byte.
    field[7 - 1] = char(r);
    field[8 - 1] = char(token.size());
    field.replace(r + 7 - 1, token.size(), token);
    record[FieldOffset] = char(FieldLength);
    record.replace(FieldOffset + 1, FieldLength, field);
    record[FlagOffset] = 1;
}

void clear(QByteArray &record)
{
    ensureSize(record);
    // Refilling the whole field overwrites the old token, not just its flag.
    const char filler = char(QRandomGenerator::global()->bounded(256));
    record[FieldOffset] = char(FieldLength);
    record.replace(FieldOffset + 1, FieldLength, Cipher::Encripta(QByteArray(FieldLength, filler), Keys::programKey()));
    record[FlagOffset] = 0;
}

QByteArray read(const QByteArray &record)
{
    if (record.size() < FieldOffset + 1 + FieldLength || record.at(FlagOffset) == 0)
        return {};
    const QByteArray field = record.mid(FieldOffset + 1, FieldLength);
    const int r = uchar(field.at(7 - 1));
    const int l = uchar(field.at(8 - 1));
    // Rejects positions that overlap the two descriptive bytes or run past the field: with r = 18,
    // l can be at most 26.
    if (r < 2 || l < 1 || r + 6 + l > FieldLength)
        return {};
    return field.mid(r + 7 - 1, l);
}

void Held::keep(const QByteArray &token)
{
    m_held = token.isEmpty() ? QByteArray() : Cipher::EncriptaBuffer(token, Keys::headerKey());
}

QByteArray Held::current(const QByteArray &record) const
{
    return m_held.isEmpty() ? read(record) : Cipher::DesencriptaBuffer(m_held, Keys::headerKey());
}

} // namespace AccessToken
