/*
 * Turns an exception into a message for the user and a record in a text file. report drops an
 * AbortError, lets the filter take the exception, then has classify set kind, code and message,
 * builds the text from them, shows it through Messages and writes the record if the log flag is
 * set. One reporter serves the process and its fields are overwritten by each report that gets as
 * far as classify, so two threads must not report at the same time.
 */
#include "base/tExcepcion.h"

#include "base/Messages.h"
#include "base/ProgramDir.h"
#include "base/EngineError.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSysInfo>

#include <system_error>

namespace {

// One code's text and the kinds of error it is valid for; the same code under another kind gets
// the generic form.
struct CodeRow
{
    const char *text;
    bool engine;     // kind 3
    bool database;   // kind 2
};

const QHash<int, CodeRow> &codeTable()
{
    static const QHash<int, CodeRow> table = {
        {8708, {"The record you are trying to access has been deleted", true, true}},
        {8709, {"Record not found", false, true}},
        {8710, {"Record not found", true, true}},
        {9217, {"An error has occurred while reading", true, true}},
        {9218, {"An error has occurred while writing", true, true}},
        {9219, {"We can not access a folder", false, true}},
        {9220, {"The record can not be deleted", false, true}},
        {9729, {"There is another record with the same key values", true, true}},
        {10241, {"This record is being modified by another user", true, true}},
        {10258, {"This record is being modified by another user", true, false}},
        {10501, {"You are not authorized to modify the database", false, true}},
        {11013, {"The database cannot be opened because it is being used by another user.", true, false}},
        {11276, {"The connection to the database server has been lost.", true, false}},
        {11280, {"The connection to the database server cannot be established due to one of these reasons:\r\r"
                 "* The server is not running.\r* The server is not active.\r"
                 "* Incorrect IP address or incorrect connection port.\r\r"
                 "To get more information, please check the program help about Connecting to the Server.",
                 true, false}},
        {11281, {"The connection to the database server cannot be established. Currently the server is not "
                 "accepting new logins.\r\rPlease, contact the system administrator to get more information.",
                 true, false}},
        {11282, {"The connection to the server cannot be stablished because the maximum number of simultaneous "
                 "connections has been reached.", true, false}},
        {11283, {"A connection to the server is not allowed from this computer", true, false}},
        {11287, {"The connection to the database server cannot be established due to incorrect user name or "
                 "password.", true, false}},
        {11288, {"You are not authorized to perform this operation.\r\rPlease, contact the system administrator "
                 "if you want to perform such an action in the future.", true, false}},
        {11289, {"The selected user is not authorized to connect to the database server through the "
                 "administration port.", true, false}},
        {11308, {"An invalid or unknown request was made to the database server.", true, false}},
    };
    return table;
}

QString userName()
{
    // USER is the usual variable on Unix, USERNAME on Windows; with neither set the name is empty.
    QString u = qEnvironmentVariable("USER");
    if (u.isEmpty())
        u = qEnvironmentVariable("USERNAME");
    return u;
}

} // namespace

tExcepcion &tExcepcion::instance()
{
    static tExcepcion reporter;
    return reporter;
}

void tExcepcion::install(bool logFlag, Filter filter)
{
    m_logFlag = logFlag;
    // A call without a filter removes the one set before.
    m_filter = std::move(filter);
}

QString tExcepcion::codeText(int code, int kind, const QString &message)
{
    const auto it = codeTable().constFind(code);
    // 10501 has its own text for Database only; as an Engine error it gives the message followed
    // by the code.
    if (it != codeTable().constEnd() && ((kind == Engine && it->engine) || (kind == Database && it->database)))
        return QString::fromUtf8(it->text);
    return QStringLiteral("%1\r\r with the error code %2").arg(message).arg(code);
}

void tExcepcion::classify(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const EngineError *>(&e)) {
        m_kind = db->kind() == EngineError::Engine ? Engine : Database;
        m_code = db->code();
        m_message = db->message();
    } else if (const auto *sys = dynamic_cast<const std::system_error *>(&e)) {
        m_kind = General;
        // The number is kept for the log; report does not add it to the text of a General error.
        m_code = sys->code().value();
        m_message = QString::fromLocal8Bit(sys->what());
    } else {
        m_kind = General;
        // 0 stands for no code and keeps the code line out of the record.
        m_code = 0;
        m_message = QString::fromLocal8Bit(e.what());
    }
}

QString tExcepcion::report(const std::exception &e, const QString &context)
{
    // An AbortError ends here, before the filter: nothing shown, nothing logged, and the fields
    // stay as they were.
    if (dynamic_cast<const AbortError *>(&e))
        return {};
    // A filter that returns true has dealt with the error, so it is neither shown nor logged here.
    if (m_filter && m_filter(e))
        return {};
    classify(e);
    m_context = context;
    QString text = context.isEmpty() ? QStringLiteral("The following error has occurred:\r\r")
                                     : context + QStringLiteral("\r\r");
    text += (m_kind == General) ? m_message : codeText(m_code, m_kind, m_message);
    // Avisar translates the finished text; the caller gets it back untranslated.
    Messages::Avisar(QStringLiteral("Error"), text, Messages::Error);
    // The flag rules only this path: log writes whatever its value.
    if (m_logFlag)
        writeRecord(context.isEmpty() ? QString() : context + QLatin1Char('\r'));
    // Only the kind is reset; code, message and context can still be read afterwards.
    m_kind = None;
    return text;
}

void tExcepcion::log(const QString &userText)
{
    writeRecord(userText);
}

QString tExcepcion::logFileName(const QString &executableBaseName)
{
    QString name = executableBaseName.toLower();
    // "DocumentosVek" becomes "Documentosvek_Errores.txt". The test keeps an empty name from being
    // indexed.
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return name + QStringLiteral("_Errores.txt");
}

QString tExcepcion::logFilePath() const
{
    if (!m_logPath.isEmpty())
        return m_logPath;
    return ProgramDir::path() + QLatin1Char('/') + logFileName(ProgramDir::executableBaseName());
}

void tExcepcion::writeRecord(const QString &userLine)
{
    // The file is opened without text mode, so it gets these two characters as written on each
    // platform.
    const QString eol = QStringLiteral("\r\n");
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    QString record = QStringLiteral("***** %1 %2   Pc: %3, Usuario: %4")
                         .arg(locale.toString(now.date(), QLocale::ShortFormat),
                              locale.toString(now.time(), QLocale::LongFormat), QSysInfo::machineHostName(), userName())
        + eol;
    if (!userLine.isEmpty())
        record += QStringLiteral("Mensaje de usuario: ") + userLine + eol;
    record += m_message + eol;
    if (m_code != 0)
        record += QStringLiteral("Código de Error: %1").arg(m_code) + eol;

    const QByteArray bytes = record.toUtf8();
    // Tries three times at most. The console sink answers the retry question with yes, so without
    // the count a file that cannot be written would loop for ever.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        QFile f(logFilePath());
        // Append creates a missing file and keeps older records; a short write counts as a
        // failure.
        if (f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(bytes) == bytes.size()) {
            f.close();
            return;
        }
        if (attempt == 3)
            return;
        // The sink is asked directly, without Preguntar, so the texts are translated here.
        if (!Messages::sink().askSystem(Messages::translated(QStringLiteral("Writing error message to file")),
                                        Messages::translated(QStringLiteral("Cannot write to the error messages file.\rDo you want to "
                                                                            "retry once more?"))))
            return;
    }
}

void logSilently(const QString &where, const std::exception &e)
{
    tExcepcion &r = tExcepcion::instance();
    // An EngineError carries its text in message(); the rest give what(), read in the local
    // encoding.
    const auto *db = dynamic_cast<const EngineError *>(&e);
    r.log(where + QLatin1Char('\r') + (db ? db->message() : QString::fromLocal8Bit(e.what())));
}
