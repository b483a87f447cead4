#pragma once

#include <QByteArray>
#include <QString>

// The access password is never stored: its token (the password enciphered
// under the program key) is, inside the options record's security block.
namespace AccessToken {

constexpr int MinLength = 4;
constexpr int MaxLength = 15;
constexpr int FlagOffset = 34;         // 1 when a password is set
constexpr int FieldOffset = 35;        // string[50]: length byte, then 50 characters
constexpr int FieldLength = 50;

// The token holds one byte per character: a password of other characters than Latin-1 ones
// is refused rather than turned into another password.
bool representable(const QString &password);
QString unrepresentableText();
QByteArray tokenOf(const QString &password);          // empty when the password cannot be a key
bool matches(const QString &password, const QByteArray &token);

// The stored form inside a record (the record grows to hold the block when shorter).
void store(QByteArray &record, const QByteArray &token);
void clear(QByteArray &record);
QByteArray read(const QByteArray &record);

// The token held for the run, enciphered under the header key.
class Held
{
public:
    void keep(const QByteArray &token);
    void forget() { m_held.clear(); }
    bool isHeld() const { return !m_held.isEmpty(); }
    // The held token when there is one, otherwise the one of the record.
    QByteArray current(const QByteArray &record) const;

private:
    QByteArray m_held;
};

} // namespace AccessToken
