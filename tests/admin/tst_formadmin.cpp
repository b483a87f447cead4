#include "admin/TFormAdmin.h"
#include "admin/TFormEditarUsuario.h"
#include "server/ServerBackup.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "support/ServerFixture.h"

// The administration program on a server of its own: first run, users through the editor, refusals, activation.
class TestFormAdmin : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<TFormAdmin> m_window;

    ServerParams asUser(const QString &user, const QString &password) const
    {
        ServerParams p;
        p.port = VEK_PRIVATE_PORT;
        p.user = user;
        p.password = password;
        return p;
    }
    // The editor runs this script instead of waiting for a person.
    void script(std::function<void(TFormEditarUsuario &)> steps)
    {
        TFormEditarUsuario::runModal = [steps](QDialog &d) {
            steps(static_cast<TFormEditarUsuario &>(d));
            return d.result();
        };
    }

private slots:
    void initTestCase()
    {
        if (ServerCluster::toolsDir().isEmpty())
            QSKIP("No database server installed");
        openToServer(m_home.path());
        m_window = std::make_unique<TFormAdmin>(ServerCluster::Settings{m_home.filePath("Datos"), m_home.filePath("socket"), VEK_PRIVATE_PORT,
                                                                        QStringLiteral("127.0.0.1")});
        int asked = 0;
        m_window->askFirstAdministrator = [&asked](QString &name, QString &password) {
            ++asked;
            name = QStringLiteral("jefa");
            password = QStringLiteral("jefa-1234");
            return true;
        };
        QVERIFY(m_window->Conectar());
        QCOMPARE(asked, 1);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Admin VEK Documents (jefa connected to localhost at port %1)").arg(VEK_PRIVATE_PORT));
        // The first administrator can log in over the network with the password given.
        QVERIFY(Engine::openServer(asUser(QStringLiteral("jefa"), QStringLiteral("jefa-1234"))) != nullptr);
        // A second run asks for nobody.
        m_window->Desconectar();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Admin VEK Documents (disconnected)"));
        QVERIFY(m_window->Conectar());
        QCOMPARE(asked, 1);
    }
    void cleanupTestCase()
    {
        TFormEditarUsuario::runModal = [](QDialog &d) { return d.exec(); };
        if (!m_window)
            return;
        m_window->Desconectar();
        ServerCluster({m_home.filePath("Datos"), m_home.filePath("socket"), VEK_PRIVATE_PORT, {}}).stop();
        m_window.reset();
    }

    // A clerk by profile: the editor's rules, then the server's own refusal of what the clerk may not do.
    void usersThroughTheEditor()
    {
        script([](TFormEditarUsuario &e) {
            e.edUsuario->setText(QStringLiteral("clerk"));
            {
                RecordingSink refused;   // a new user needs a password
                e.BtnAceptar->click();
                QCOMPARE(refused.notices, QStringList{QStringLiteral("This field can not be empty")});
                QVERIFY(e.result() != QDialog::Accepted);
            }
            e.edPassword->setText(QStringLiteral("clerk-123"));
            e.luPrivilegios->setCurrentIndex(2);   // create and modify
            emit e.luPrivilegios->activated(2);
            QVERIFY(e.chbCrear->isChecked() && e.chbModificar->isChecked() && !e.chbEliminar->isChecked());
            // A flag by hand is no profile; the auxiliary tables need create and modify.
            e.chbModificar->setChecked(false);
            QCOMPARE(e.luPrivilegios->currentIndex(), -1);
            QVERIFY(!e.chbBdsAux->isEnabled());
            e.chbModificar->setChecked(true);
            QVERIFY(e.chbBdsAux->isEnabled());
            e.BtnAceptar->click();
        });
        m_window->addUser();
        QCOMPARE(m_window->UsersGrid->rowCount(), 2);
        auto clerk = Engine::openServer(asUser(QStringLiteral("clerk"), QStringLiteral("clerk-123")));
        clerk->exec(QStringLiteral("insert into BdDocumentos (sNombre) values ('by the clerk')"));
        QVERIFY_THROWS_EXCEPTION(EngineError, clerk->exec(QStringLiteral("delete from BdDocumentos")));

        // The administrator at work can be neither stripped of the rights nor deleted (here also the last one).
        RecordingSink sink;
        for (int r = 0; r < m_window->UsersGrid->rowCount(); ++r)
            if (m_window->UsersGrid->item(r, 0)->text() == QLatin1String("jefa"))
                m_window->UsersGrid->selectRow(r);
        bool stayedOpen = false;
        script([&stayedOpen](TFormEditarUsuario &e) {
            e.chbAdmin->setChecked(false);
            e.BtnAceptar->click();
            stayedOpen = e.result() != QDialog::Accepted;
            e.done(QDialog::Rejected);
        });
        m_window->editUser();
        QVERIFY(stayedOpen);
        script([](TFormEditarUsuario &e) { e.BtnAceptar->click(); });
        m_window->deleteUser();
        QCOMPARE(sink.notices, (QStringList{QStringLiteral("The administrator rights cannot be removed from the user currently connected to the server."),
                                            QStringLiteral("This is the last administrator user.\r\rCurrent operation cannot be "
                                                           "accomplished because at least there must be one user with administrator rights.")}));
        QCOMPARE(m_window->UsersGrid->rowCount(), 2);
    }

    // The configuration page: addresses checked before they reach the server; an empty list lets everyone in;
    // a user tied to a computer is the server's rule too.
    void configurationAndComputers()
    {
        RecordingSink sink;
        m_window->AccEditarConfig->trigger();
        m_window->BlockedAddressesMemo->setPlainText(QStringLiteral("10.1.2.300"));
        QVERIFY(!m_window->saveConfig());
        QCOMPARE(sink.notices.last(), QStringLiteral("This IP address is not correct:\r\r10.1.2.300"));
        m_window->BlockedAddressesMemo->setPlainText(QStringLiteral("10.1.2.3\n\n"));
        m_window->AuthorizedAddressesMemo->setPlainText(QString());
        m_window->TimeoutEdit->setText(QStringLiteral("600"));
        QVERIFY(m_window->saveConfig());
        QCOMPARE(m_window->AuthorizedAddressesMemo->toPlainText(), QStringLiteral("*"));
        QCOMPARE(m_window->TimeoutEdit->text(), QStringLiteral("600"));
        Engine &db = *m_window->engine();
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from pg_hba_file_rules where address = '10.1.2.3' and auth_method = 'reject'")).toInt(), 1);

        for (int r = 0; r < m_window->UsersGrid->rowCount(); ++r)
            if (m_window->UsersGrid->item(r, 0)->text() == QLatin1String("clerk"))
                m_window->UsersGrid->selectRow(r);
        script([](TFormEditarUsuario &e) {
            e.chbConexionFija->setChecked(true);
            e.edIp->setText(QStringLiteral("10.9.8.7"));
            e.BtnAceptar->click();
        });
        m_window->editUser();
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from pg_hba_file_rules where '\"clerk\"' = any(user_name) or 'clerk' = any(user_name)")).toInt(), 2);
        // From 127.0.0.1 the clerk is now refused by the server itself.
        QVERIFY_THROWS_EXCEPTION(EngineError, Engine::openServer(asUser(QStringLiteral("clerk"), QStringLiteral("clerk-123"))));
        script([](TFormEditarUsuario &e) {
            e.chbConexionFija->setChecked(false);
            e.BtnAceptar->click();
        });
        m_window->editUser();
        QVERIFY(Engine::openServer(asUser(QStringLiteral("clerk"), QStringLiteral("clerk-123"))) != nullptr);
    }

    // Backup, a change, restore: the data and the users as they were; an older server is prepared at connection.
    void backupRestoreAndVersion()
    {
        RecordingSink sink;
        // The folder is made on request; the users are kept out while the backup is made, then let in again.
        auto clerk = Engine::openServer(asUser(QStringLiteral("clerk"), QStringLiteral("clerk-123")));
        clerk->scalar(QStringLiteral("select 1"));
        sink.answers = {true, true};
        QVERIFY(m_window->makeBackup(m_home.filePath("copias")));
        QVERIFY(sink.questions.first().startsWith(QStringLiteral("The following folder does not exist:")));
        QVERIFY(sink.questions.last().startsWith(QStringLiteral("Currently there are users connected")));
        QCOMPARE(sink.notices.last(), QStringLiteral("The backup operation has finished successfully"));
        QVERIFY_THROWS_EXCEPTION(EngineError, clerk->scalar(QStringLiteral("select 1")));
        QVERIFY(ServerAdmin::isActive(*m_window->engine()));
        const QString archive = m_home.filePath("copias/" + ServerBackup::fileName(QDate::currentDate()));
        QCOMPARE(ServerBackup::kindOf(archive), ServerBackup::Archive::Server);
        // The same day again: overwritten only when the user says so (the default is no).
        QVERIFY(!m_window->makeBackup(m_home.filePath("copias")));
        QVERIFY(sink.questions.last().startsWith(QStringLiteral("The following backup file already exists:")));
        // Not an archive of the server: refused before anything is touched.
        QFile other(m_home.filePath("copias/other.bck"));
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("not an archive") > 0);
        other.close();
        QVERIFY(!m_window->restoreBackup(other.fileName()));
        QCOMPARE(sink.notices.last(), QStringLiteral("The selected file is not a backup of this program"));

        const int documents = m_window->engine()->scalar(QStringLiteral("select count(*) from BdDocumentos")).toInt();
        m_window->engine()->exec(QStringLiteral("delete from BdDocumentos"));
        sink.answers = {true};
        QVERIFY(m_window->restoreBackup(archive));
        QCOMPARE(sink.notices.last(), QStringLiteral("The restore operation has finished successfully"));
        QVERIFY(m_window->isConnected());
        QCOMPARE(m_window->engine()->scalar(QStringLiteral("select count(*) from BdDocumentos")).toInt(), documents);
        QVERIFY(Engine::openServer(asUser(QStringLiteral("clerk"), QStringLiteral("clerk-123"))) != nullptr);

        m_window->engine()->exec(QStringLiteral("update BdRedConfig set sVersionAdmin = '2.50'"));
        m_window->Desconectar();
        QVERIFY(m_window->Conectar());
        QCOMPARE(ServerAdmin::versionOfDatabase(*m_window->engine()), QStringLiteral("3.00"));
        QVERIFY(ServerAdmin::isActive(*m_window->engine()));
    }

    // Deactivating ends the users' sessions and keeps them out; activating lets them in again.
    void activation()
    {
        auto clerk = Engine::openServer(asUser(QStringLiteral("clerk"), QStringLiteral("clerk-123")));
        m_window->refreshStatus();
        QCOMPARE(m_window->SessionsListView->topLevelItemCount(), 1);
        QCOMPARE(m_window->SessionsListView->topLevelItem(0)->text(0), QStringLiteral("clerk"));
        QVERIFY(m_window->AccDesactivar->isEnabled());
        RecordingSink sink;
        sink.answers = {true};
        m_window->AccDesactivar->trigger();
        QVERIFY(m_window->AccActivar->isEnabled());
        QVERIFY_THROWS_EXCEPTION(EngineError, clerk->scalar(QStringLiteral("select 1")));
        QVERIFY_THROWS_EXCEPTION(EngineError, Engine::openServer(asUser(QStringLiteral("clerk"), QStringLiteral("clerk-123"))));
        m_window->AccActivar->trigger();
        QVERIFY(Engine::openServer(asUser(QStringLiteral("clerk"), QStringLiteral("clerk-123"))) != nullptr);
    }
};

QTEST_MAIN(TestFormAdmin)
#include "tst_formadmin.moc"
