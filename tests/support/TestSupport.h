#pragma once

#include "base/Messages.h"
#include "datastore/Engine.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QWidget;
class TFormModuloDatos;

// Captions a list or menu offers that a user should not see: one offered twice, or a code name ("pUbicacion").
QStringList misnamedCaptions(const QStringList &captions);
// The object names of the next `count` widgets Tab reaches after `from` in its window.
QStringList focusStopsAfter(QWidget *from, int count);

// Test data: seeded random bytes, and whole files written and read.
QByteArray randomBytes(qsizetype n, quint32 seed);
void writeTestFile(const QString &path, const QByteArray &data, const QDateTime &modified = {});
// The number of pages pdfinfo reads in a PDF file (-1 when it cannot).
int pdfPages(const QString &pdf);
QByteArray readTestFile(const QString &path);

// Records every message and answers questions from a queue (default: the dialog's default).
class RecordingSink : public Messages::Sink
{
public:
    RecordingSink() { Messages::install(this); }
    ~RecordingSink() override { Messages::install(nullptr); }

    bool preguntar(const QString &title, const QString &text, bool secondDefault, Messages::Buttons, Messages::Kind) override;
    void avisar(const QString &title, const QString &text, Messages::Kind kind) override;
    bool askSystem(const QString &title, const QString &text) override;

    QStringList questions, notices, systemQuestions;
    QList<bool> answers;          // taken from the front; empty = the dialog's default, "no" to doing it again
    QList<bool> systemAnswers;
};

// The engine of the run: SQLite in a temporary directory, or a fresh database
// on the test cluster (VEK_BACKEND=postgres).
class TestBackend
{
public:
    TestBackend();
    ~TestBackend();

    bool isServer() const { return m_server; }
    QString name() const { return m_server ? QStringLiteral("postgres") : QStringLiteral("sqlite"); }
    QString dataDir() const { return m_dir.path() + QStringLiteral("/Datos"); }   // local only
    std::unique_ptr<Engine> open();                 // a new connection to the same data
    ServerParams params() const { return m_params; }

private:
    bool m_server = false;
    QTemporaryDir m_dir;
    ServerParams m_params;
};

// A data module over the installation data set on the backend's data.
std::unique_ptr<TFormModuloDatos> dataModuleWithInstallData(TestBackend &backend);
// On the server: the data module works as "clerk", a user who may add, change and delete records and
// edit the auxiliary tables.
void signInAsClerk(TFormModuloDatos &data);
