/*
 * Passes the message to std::runtime_error as UTF-8 for what() and keeps the QString for
 * message().
 */
#include "base/EngineError.h"

EngineError::EngineError(int code, const QString &message, Kind kind, const QString &nativeCode)
    : std::runtime_error(message.toStdString()), m_code(code), m_kind(kind), m_message(message),
      m_nativeCode(nativeCode)
{
}
