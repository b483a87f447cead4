#pragma once

#include <QString>

#include <exception>
#include <functional>

// The process-wide error reporter: turns every failure that reaches the user
// into one kind of message and keeps the error log beside the program.
class tExcepcion
{
public:
    enum Kind { None = 0, General = 1, Database = 2, Engine = 3 };
    using Filter = std::function<bool(const std::exception &)>;

    static tExcepcion &instance();

    void install(bool logFlag, Filter filter = {});
    void setFilter(Filter filter) { m_filter = std::move(filter); }

    // Classify, show, log. Returns the text shown (empty when a filter handled it).
    QString report(const std::exception &e, const QString &context = {});
    // Append a record without showing anything.
    void log(const QString &userText);

    // The text of a code for a kind, or the generic "with the error code" form.
    static QString codeText(int code, int kind, const QString &message);

    QString logFilePath() const;
    void setLogFilePath(const QString &path) { m_logPath = path; }   // tests and docvek
    static QString logFileName(const QString &executableBaseName);

    int kind() const { return m_kind; }
    int code() const { return m_code; }
    QString context() const { return m_context; }
    QString message() const { return m_message; }

private:
    tExcepcion() = default;
    void classify(const std::exception &e);
    void writeRecord(const QString &userLine);

    bool m_logFlag = true;
    int m_kind = None;
    int m_code = 0;
    QString m_context;
    QString m_message;
    Filter m_filter;
    QString m_logPath;
};

// Every failure the user need not see ends here: logged, never raised.
void logSilently(const QString &where, const std::exception &e);
