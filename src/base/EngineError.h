#pragma once

#include <QString>

#include <stdexcept>

// Codes of the program's engine errors; both engines' failures are mapped to them.
namespace EngineCode {
constexpr int RecordChanged = 8708;     // changed or deleted by another user
constexpr int RecordNotFound = 8710;
constexpr int ReadError = 9217;
constexpr int WriteError = 9218;
constexpr int DuplicateKey = 9729;
constexpr int TableLocked = 10241;
constexpr int RecordLocked = 10258;
constexpr int ExclusiveRefused = 11013;
constexpr int ConnectionLost = 11276;
constexpr int ConnectionRefused = 11280;
constexpr int LoginsRefused = 11281;
constexpr int TooManyConnections = 11282;
constexpr int AddressRefused = 11283;
constexpr int BadLogin = 11287;
constexpr int NotAuthorized = 11288;
}

// The one exception type of the data layer. Kind 3 is a failure raised by the
// database engine; kind 2 any other database failure (a required field, say).
class EngineError : public std::runtime_error
{
public:
    enum Kind { Database = 2, Engine = 3 };

    EngineError(int code, const QString &message, Kind kind = Engine, const QString &nativeCode = {});

    int code() const { return m_code; }
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString nativeCode() const { return m_nativeCode; }

private:
    int m_code;
    Kind m_kind;
    QString m_message;
    QString m_nativeCode;
};

// Thrown to end an operation the user chose to abandon; reporters ignore it.
class AbortError : public std::runtime_error
{
public:
    AbortError() : std::runtime_error("aborted") {}
};
