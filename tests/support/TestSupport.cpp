/*
 * Helpers the tests share: seeded bytes and whole files, a message sink that replays queued
 * answers, a database for the run, and checks on captions, focus order and PDF files. A
 * TestBackend comes first: its constructor picks the engine from the environment and, on the
 * server, creates a database that the destructor drops. open() connects to that data,
 * dataModuleWithInstallData() fills it and wraps it in a module, and signInAsClerk() needs a
 * module that already has its engine. A failed file write or admin statement ends the run through
 * qFatal.
 */
#include "support/TestSupport.h"

#include "datastore/InstallData.h"
#include "datastore/TFormModuloDatos.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QWidget>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

QByteArray randomBytes(qsizetype n, quint32 seed)
{
    // Left uninitialized because the loop writes every byte; equal seeds give equal bytes, so a
    // test can rebuild what it expects.
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    for (char &c : b)
        c = char(rng.generate());
    return b;
}

void writeTestFile(const QString &path, const QByteArray &data, const QDateTime &modified)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
    f.flush();   // a later flush would move the date again
    if (modified.isValid())
        f.setFileTime(modified, QFileDevice::FileModificationTime);
}

QByteArray readTestFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool RecordingSink::preguntar(const QString &, const QString &text, bool secondDefault, Messages::Buttons, Messages::Kind)
{
    questions << text;
    // Queued answers come first, even for a question about retrying.
    if (!answers.isEmpty())
        return answers.takeFirst();
    // A question to do the same again is refused unless the test answers it: a lock or a fault
    // that stays would otherwise be asked about for ever and the test would hang, not fail.
    if (text.contains(QLatin1String("retry")) || text.contains(QLatin1String("again")))
        return false;
    // True stands for the first button, so a question whose default is the second one returns
    // false.
    return !secondDefault;
}

void RecordingSink::avisar(const QString &, const QString &text, Messages::Kind)
{
    notices << text;
}

bool RecordingSink::askSystem(const QString &, const QString &text)
{
    systemQuestions << text;
    return systemAnswers.isEmpty() ? true : systemAnswers.takeFirst();
}

static void adminExec(const ServerParams &p, const QString &sql)
{
    const QString conn = QStringLiteral("vek_test_admin");
    {
        // The inner block destroys the query and the handle before removeDatabase(), which needs
        // the connection to be out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
        db.setHostName(p.host);
        db.setPort(p.port);
        db.setUserName(p.user);
        // PostgreSQL cannot drop the database a session is connected to, so the work is done from
        // "postgres".
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open())
            qFatal("Cannot reach the test PostgreSQL cluster: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(conn);
}

TestBackend::TestBackend()
{
    m_server = qEnvironmentVariable("VEK_BACKEND") == QLatin1String("postgres");
    if (!m_server)
        return;
    static QAtomicInt counter;
    m_params.host = qEnvironmentVariable("VEK_PG_HOST", QStringLiteral("127.0.0.1"));
    m_params.port = qEnvironmentVariableIntValue("VEK_PG_PORT");
    m_params.user = QStringLiteral("postgres");
    // The process id and counter keep parallel runs and several backends apart: process 4242 of
    // "tst_x" names its second one vek_tst_x_4242_1. Lower case matters because the SQL uses the
    // name unquoted, which PostgreSQL folds, while a connection takes it literally.
    m_params.database = QStringLiteral("vek_%1_%2_%3")
                            .arg(QCoreApplication::applicationName().toLower())
                            .arg(QCoreApplication::applicationPid())
                            .arg(counter.fetchAndAddRelaxed(1));
    adminExec(m_params, QStringLiteral("create database %1").arg(m_params.database));
}

TestBackend::~TestBackend()
{
    // Force ends sessions still connected, which would otherwise make the drop fail.
    if (m_server)
        adminExec(m_params, QStringLiteral("drop database if exists %1 with (force)").arg(m_params.database));
}

std::unique_ptr<Engine> TestBackend::open()
{
    return m_server ? Engine::openServer(m_params) : Engine::openLocal(dataDir());
}

std::unique_ptr<TFormModuloDatos> dataModuleWithInstallData(TestBackend &backend)
{
    auto engine = backend.open();
    InstallData::createDataSet(*engine);
    auto data = std::make_unique<TFormModuloDatos>();
    data->useEngine(std::move(engine));
    return data;
}

void signInAsClerk(TFormModuloDatos &data)
{
    data.engine()->exec(QStringLiteral("insert into BdRedUsuarios (sUsuario, fBdsAux, fCrear, fModificar, fEliminar) values ('clerk', ?, ?, ?, ?)"),
                        {true, true, true, true});
    data.setServerUser(QStringLiteral("clerk"), 1);
}

int pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    // If pdfinfo does not start there is no output, so the result is -1. "Pages:   3" loses its
    // six-character label and gives 3.
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

QStringList misnamedCaptions(const QStringList &captions)
{
    static const QRegularExpression codeName(QStringLiteral("^[a-z][A-Z]"));
    QStringList wrong;
    // "Name", "Name", "pUbicacion" gives "Name", "pUbicacion"; a caption such as "pdf" passes,
    // having no capital in second place.
    for (const QString &caption : captions)
        if (captions.count(caption) > 1 || caption.contains(codeName))
            wrong << caption;
    wrong.removeDuplicates();
    return wrong;
}

QStringList focusStopsAfter(QWidget *from, int count)
{
    QStringList stops;
    QWidget *w = from;
    // The focus chain is a ring, so coming back to the start ends the search with fewer names than
    // asked for.
    while (stops.size() < count) {
        w = w->nextInFocusChain();
        if (w == from)
            break;
        // Visibility is judged relative to the window, so the window itself need not be on screen.
        if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(from->window()))
            stops << w->objectName();
    }
    return stops;
}
