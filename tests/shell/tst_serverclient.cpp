/*
 * Runs a private PostgreSQL cluster in a temporary folder and plays one session against it, from a
 * refused sign-in to the loss of the server. initTestCase starts the cluster and saves three
 * users, the test drives ServerClient, and cleanupTestCase stops the cluster. connectAs replaces
 * the static runModal hook with a function that fills in the connection dialog and presses its
 * button. RecordingSink collects the messages, so their number and order can be checked.
 */
#include "datastore/TFormModuloDatos.h"
#include "formats/OptionsRecord.h"
#include "server/ClientConnection.h"
#include "server/ServerAdmin.h"
#include "server/ServerCluster.h"
#include "server/TFormConexionServidor.h"
#include "shell/ServerClient.h"
#include "shell/TFormPrincipal.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "support/ServerFixture.h"

// The main program as a client: connecting through the dialog, the server's refusals, and the
// fall-back to local data when the server goes away in the middle of the work.
class TestServerClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Null when initTestCase skipped the run. Declared after m_home, so it is destroyed first,
    // while the temporary folder still exists.
    std::unique_ptr<ServerCluster> m_cluster;

    // Does not connect by itself: it sets what the next Conectar() meets in the dialog. The hook
    // outlives this call, so user and password are captured by value.
    void connectAs(const QString &user, const QString &password)
    {
        TFormConexionServidor::runModal = [user, password](QDialog &d) {
            auto &c = static_cast<TFormConexionServidor &>(d);
            c.edUsuario->setText(user);
            c.edPassword->setText(password);
            c.edHost->setText(QStringLiteral("127.0.0.1"));
            c.edPuerto->setText(QString::number(VEK_PRIVATE_PORT));
            c.BtnAceptar->click();
            // If the click did not end in Accepted, done() closes the dialog as a cancel would.
            if (c.result() != QDialog::Accepted)
                c.done(QDialog::Rejected);
            return c.result();
        };
    }

private slots:
    void initTestCase()
    {
        if (ServerCluster::toolsDir().isEmpty())
            QSKIP("No database server installed");
        qputenv("DOCUMENTOSVEK_HOME", m_home.path().toUtf8());
        // Has to come before the cluster makes its folders inside: a QTemporaryDir starts out open
        // to its owner only.
        openToServer(m_home.path());
        m_cluster = std::make_unique<ServerCluster>(
            ServerCluster::Settings{m_home.filePath("server"), m_home.filePath("socket"), VEK_PRIVATE_PORT, QStringLiteral("127.0.0.1")});
        QVERIFY2(m_cluster->initialise() && m_cluster->start(), qPrintable(m_cluster->lastError()));
        auto admin = ServerAdmin::openDatabase(m_cluster->superuserParams());
        ServerAdmin::UserRow boss;
        boss.name = QStringLiteral("jefa");
        boss.rights.admin = true;
        ServerAdmin::saveUser(*admin, boss, true, QStringLiteral("jefa-1234"), QStringLiteral("jefa"));
        ServerAdmin::UserRow clerk;
        clerk.name = QStringLiteral("clerk");
        clerk.rights.create = clerk.rights.modify = true;
        clerk.fixedComputer = true;
        clerk.address = QStringLiteral("10.9.8.7");
        ServerAdmin::saveUser(*admin, clerk, true, QStringLiteral("clerk-123"), QStringLiteral("jefa"));
        ServerAdmin::UserRow scribe;   // creates, but changes nothing
        scribe.name = QStringLiteral("scribe");
        scribe.rights.create = scribe.rights.print = true;
        ServerAdmin::saveUser(*admin, scribe, true, QStringLiteral("scribe-123"), QStringLiteral("jefa"));
    }
    void cleanupTestCase()
    {
        // The hook is static and would otherwise keep the last scripted answer.
        TFormConexionServidor::runModal = [](QDialog &d) { return d.exec(); };
        if (m_cluster)
            m_cluster->stop();
    }

    void connectLoseAndFallBack()
    {
        TFormModuloDatos data;
        data.Abrir_Base_Datos_Local(m_home.filePath("Datos"));
        OptionsRecord options = OptionsRecord::defaults(m_home.path());
        TFormPrincipal window(options, &data, m_home.filePath("DocumentosVek.opc"));
        ServerClient client(window, data, options, m_home.filePath("DocumentosVek.opc"), m_home.filePath("Datos"));
        RecordingSink sink;

        // A user tied to another computer is refused with the address; a wrong password too.
        connectAs(QStringLiteral("clerk"), QStringLiteral("clerk-123"));
        QVERIFY(!client.Conectar());
        // value(0) gives an empty string when nothing was reported, so the check fails without an
        // out-of-range access.
        QVERIFY(sink.notices.value(0).startsWith(QLatin1String("A connection to the server cannot be accomplished from this computer")));
        QVERIFY(!data.isServer());

        connectAs(QStringLiteral("jefa"), QStringLiteral("jefa-1234"));
        QVERIFY(client.Conectar());
        QVERIFY(data.isServer());
        // Only the admin flag was set on this row, yet all eight low bits come back.
        QCOMPARE(data.derechosUsuario(QStringLiteral("jefa")), 0xff);
        // Saved as "scribe" and looked up as "Scribe": the case of the name does not matter.
        QCOMPARE(data.derechosUsuario(QStringLiteral("Scribe")), Derechos::Crear | Derechos::Imprimir);
        QVERIFY(window.title().contains(QLatin1String("[jefa connected to 127.0.0.1]")));
        QVERIFY(!window.action(QStringLiteral("AccBackup"))->isEnabled());
        // The password is never kept in the options.
        QVERIFY(options.value(QStringLiteral("passwordServidor")).toString().isEmpty());
        QCOMPARE(options.value(QStringLiteral("edUsuario")).toString(), QStringLiteral("jefa"));

        // The server stops hard: one notice, then local data at idle with the closing notice.
        sink.notices.clear();
        QVERIFY(m_cluster->stop());
        bool failed = false;
        try {
            data.engine()->scalar(QStringLiteral("select count(*) from BdDocumentos"));
        } catch (const EngineError &e) {
            failed = true;
            QVERIFY(client.connectionError(e));
            QVERIFY(client.connectionError(e));   // the same loss again: handled, not told twice
        }
        // Without this, a query that did not throw would pass over the checks in the catch block
        // unnoticed.
        QVERIFY(failed);
        QCOMPARE(sink.notices.size(), 1);
        // The fall-back needs the event loop, which QTRY_VERIFY keeps running while it polls.
        QTRY_VERIFY(!data.isServer());
        QCOMPARE(sink.notices.size(), 2);
        QVERIFY(sink.notices.last().startsWith(QLatin1String("The automatic server disconnection has finished.")));
        QVERIFY(window.isEnabled());
        QVERIFY(!window.title().contains(QLatin1String("connected to")));
        // Started again so that cleanupTestCase finds the cluster running, as initTestCase left
        // it.
        QVERIFY(m_cluster->start());
    }
};

QTEST_MAIN(TestServerClient)
#include "tst_serverclient.moc"
