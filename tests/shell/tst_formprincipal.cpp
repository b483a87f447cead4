/*
 * Drives the main window of the program against a real local database kept in a temporary folder.
 * Before each test the shared options record is set back to its defaults and a new data module is
 * opened, and a window built on both is then shown, commanded and closed by the test. Dialogs,
 * questions and help pages are caught by replaceable hooks and a recording sink, so nothing waits
 * for a user. The folder and its database live as long as the test object, so rows deleted by one
 * test are still gone for the tests after it, which Qt Test runs in the order they are declared.
 */
#include "datastore/InstallData.h"
#include "support/TestSupport.h"
#include "datastore/TFormModuloDatos.h"
#include "ui/BusyCursor.h"
#include "formats/OptionsRecord.h"
#include "shell/TFormPrincipal.h"
#include "shell/TFormAvisoDatosInseguros.h"
#include "protection/ProtectionDialogs.h"
#include "protection/TFormHacerBackup.h"
#include "documents/TFormDocumentos.h"
#include "grid/TFormComun.h"
#include "grid/TcxGrid.h"
#include "grid/tFormMdi.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include "ui/TFormAyuda.h"

#include <QtTest>

class TestFormPrincipal : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Windows get this as a plain pointer, so a window has to be gone before it is reset. The
    // tests hold their windows in locals, which are destroyed before cleanup() runs, also when a
    // check fails and returns early.
    std::unique_ptr<TFormModuloDatos> m_data;
    // The window works on this same record, not on a copy: windowParts() changes the data folder
    // here after the window is built and reads the new title from it.
    OptionsRecord m_options;

    std::unique_ptr<TFormPrincipal> makeWindow()
    {
        // The last argument is the path where the options are written on closing;
        // closeSequenceSavesTheOptions() looks for the file there.
        return std::make_unique<TFormPrincipal>(m_options, m_data.get(), m_home.filePath("DocumentosVek.opc"));
    }

private slots:
    void init()
    {
        // Both variables are set before anything is opened, so that the program's home and the
        // desktop's autostart folder lie inside the temporary folder and not in the account of
        // whoever runs the tests.
        qputenv("DOCUMENTOSVEK_HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        const QString dataDir = m_home.filePath("Datos");
        // The database is created for the first test only; later ones find the file and open it as
        // the previous test left it. The engine that creates it is local to this block and is
        // released before the data module opens the same folder.
        if (!QFile::exists(Engine::localDatabaseFile(dataDir))) {
            auto engine = Engine::openLocal(dataDir);
            InstallData::createDataSet(*engine);
        }
        m_options = OptionsRecord::defaults(m_home.path());
        m_data = std::make_unique<TFormModuloDatos>();
        m_data->Abrir_Base_Datos_Local(dataDir);
        // A failed check in init() makes Qt Test skip the test function, so no test runs on tables
        // that did not open.
        QVERIFY(m_data->Abrir_Bases_Datos_Permanentes(false));
    }

    void cleanup() { m_data.reset(); }

    void placementRules()
    {
        // Both sides are 95 % of the screen, rounded down: 1024 gives 972.8, so 972, and 768 gives
        // 729.6, so 729. A 640 x 480 screen is used whole instead.
        QCOMPARE(TFormPrincipal::defaultPlacement(QRect(0, 0, 1024, 768)).size(), QSize(972, 729));
        QCOMPARE(TFormPrincipal::defaultPlacement(QRect(0, 0, 640, 480)), QRect(0, 0, 640, 480));
        // A window left on a monitor that is gone is pulled back in, keeping its size.
        QCOMPARE(TFormPrincipal::pulledInside(QRect(3000, 200, 800, 600), QRect(0, 0, 1280, 1024)), QRect(480, 200, 800, 600));
        // A window wider than the screen is cut to the screen's width, 2000 to 1280, while its
        // height of 600 fits and is kept.
        QCOMPARE(TFormPrincipal::pulledInside(QRect(-50, -20, 2000, 600), QRect(0, 0, 1280, 1024)).size(), QSize(1280, 600));
        QCOMPARE(TFormPrincipal::pulledInside(QRect(10, 10, 100, 100), QRect(0, 0, 1280, 1024)), QRect(10, 10, 100, 100));
        // Only the strip still on the screen differs here: from x = 1250 there are 1280 - 1250 =
        // 30 pixels left, which counts as nearly outside, while from 1200 there are 80, which does
        // not.
        QVERIFY(TFormPrincipal::nearlyOutside(QRect(1250, 100, 400, 300), QRect(0, 0, 1280, 1024)));
        QVERIFY(!TFormPrincipal::nearlyOutside(QRect(1200, 100, 400, 300), QRect(0, 0, 1280, 1024)));
    }

    void backupReminder()
    {
        // The day is passed in, so the result does not depend on the clock. Twelve days since the
        // last backup exceed an interval of 10 and the elapsed days come back; with an interval of
        // 20 no reminder is due and the answer is -1.
        const QDate today(2026, 12, 13);
        const double twelveDaysAgo = OptionsRecord::toDayCount(QDateTime(today.addDays(-12), QTime(9, 0)));
        QCOMPARE(TFormPrincipal::backupReminderDays(twelveDaysAgo, 10, today), 12);
        QCOMPARE(TFormPrincipal::backupReminderDays(twelveDaysAgo, 20, today), -1);
        QCOMPARE(TFormPrincipal::backupReminderDays(0, 10, today), -1);   // no backup recorded
    }

    void windowParts()
    {
        auto w = makeWindow();
        QStringList menus;
        for (QAction *a : w->menuBar()->actions())
            menus << a->text();
        QVERIFY(menus.contains("Ve&r"));
        for (const char *name : {"AccDocumentos", "AccRegistroDoc", "AccCompactar", "AccReparar", "AccBorrarRegistrosPrueba",
                                 "AccLimpiarBdConfig", "AccOpciones", "AccSalir", "AccLocalizar"})
            QVERIFY2(w->action(name), name);
        QVERIFY(w->action("AccPrestamos")->isEnabled());
        QVERIFY(w->action("AccAutores")->isEnabled());
        QVERIFY(w->action("AccCalculadora")->isEnabled());
        QCOMPARE(w->action("AccOpciones")->shortcut(), QKeySequence("Ctrl+O"));
        QCOMPARE(w->action("AccLocalizar")->text(), QStringLiteral("&Locate a record"));
        QVERIFY(w->PanelFecha && w->PanelHora && w->PanelUsuario && w->PanelCandado);
        QCOMPARE(w->title(), QStringLiteral("VEK Documents 3.00"));
        // A list with a menu of its own shows it in the menu bar while it is the active one.
        w->createMainList = [this](int code, QWidget *page) -> tFormMdi * {
            // Codes count from 1 while openFunction(), closeFunction() and the tabs count from 0,
            // so code 1 is the page opened by openFunction(0). For the other page no list is
            // supplied, yet it can still become the active one and give its name to the title.
            if (code != 1)
                return nullptr;
            auto *list = new tFormMdi(code, false, m_data.get(), m_options, page);
            list->embed();
            // The menu is a child of the list, so it is found through the list and destroyed with
            // it.
            new QMenu(QStringLiteral("&Documentos"), list);
            list->findChild<QMenu *>()->setObjectName(QStringLiteral("MenuVentana"));
            return list;
        };
        // Read again at each call, because the menus in the bar change with the active page.
        const auto menuTexts = [&w] {
            QStringList texts;
            for (QAction *a : w->menuBar()->actions())
                texts << a->text();
            return texts;
        };
        w->openFunction(0);
        QCOMPARE(w->activeFunction(), 1);
        QCOMPARE(w->title(), QStringLiteral("VEK Documents 3.00 [Documentos]"));
        // The list's menu has to stand directly before "Ve&r". That menu was found above, so two
        // missing entries cannot make this pass.
        QCOMPARE(menuTexts().indexOf("&Documentos") + 1, menuTexts().indexOf("Ve&r"));
        QVERIFY(w->cxPCModulos->isTabVisible(0));
        QVERIFY(!w->cxPCModulos->isTabVisible(1));
        w->openFunction(1);
        QCOMPARE(w->title(), QStringLiteral("VEK Documents 3.00 [Correspondence]"));
        QVERIFY(!menuTexts().contains("&Documentos"));
        w->closeFunction(1, true);
        // Closing the page in front brings the remaining one forward; activeFunction() is 0 once
        // none is open.
        QCOMPARE(w->activeFunction(), 1);
        w->closeAllFunctions();
        QCOMPARE(w->activeFunction(), 0);
        m_options.setString(OptionsRecord::DirDatos, 255, "/srv/otros");
        QCOMPARE(w->title(), QStringLiteral("VEK Documents 3.00 [Data in /srv/otros]"));
    }

    // Every key has one owner: among the commands a window answers wherever its focus is, no
    // shortcut appears twice (Qt then runs neither).
    void oneOwnerPerShortcut()
    {
        auto w = makeWindow();
        w->createMainList = [this](int code, QWidget *page) -> tFormMdi * {
            return code == 1 ? new TFormDocumentos(m_data.get(), m_options, page) : nullptr;
        };
        w->show();
        w->openFunction(0);
        QHash<QString, QStringList> owners;
        // The shared commands of TFormComun are searched as well, since a clash between one of
        // them and a command of the window disables both.
        for (QAction *a : w->findChildren<QAction *>() + TFormComun::instance()->findChildren<QAction *>()) {
            // Actions limited to a widget, or to a widget and its children, answer only while the
            // focus is there, so they may reuse a key.
            if (a->shortcut().isEmpty() || a->shortcutContext() == Qt::WidgetShortcut
                || a->shortcutContext() == Qt::WidgetWithChildrenShortcut)
                continue;
            bool inWindow = false;
            for (QObject *o : a->associatedObjects())
                if (auto *widget = qobject_cast<QWidget *>(o); widget && (widget == w.get() || w->isAncestorOf(widget)))
                    inWindow = true;
            // An action counts only if it is attached to the window or to a widget inside it; one
            // attached elsewhere cannot compete for the key.
            if (inWindow)
                owners[a->shortcut().toString()] << a->objectName();
        }
        for (auto it = owners.cbegin(); it != owners.cend(); ++it)
            QVERIFY2(it.value().size() == 1, qPrintable(it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "))));
        // Guards the loop above, which would also pass if no shortcut had been collected.
        QVERIFY(owners.contains(QStringLiteral("Ctrl+F")) && owners.contains(QStringLiteral("Ctrl+L")));
        // Escape on the page's grid leaves the page where it is.
        auto *page = w->findChild<TFormDocumentos *>();
        QVERIFY(page);
        QTest::keyClick(page->cxGrid->view(), Qt::Key_Escape);
        QVERIFY(page->isVisible());
        // Calls the dialog's way out directly, besides the key press, so the page must stay
        // visible on both routes.
        page->reject();
        QVERIFY(page->isVisible());
    }

    void optionsShowAndHideBars()
    {
        auto w = makeWindow();
        w->show();
        // isVisible() is true only when the parents are shown too, so the bars are examined after
        // the window itself is up.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(w->tbPrincipal->isVisible());
        QCOMPARE(w->tbPrincipal->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        m_options.setFlag(697, false);
        m_options.setFlag(699, false);
        w->applyOptions();
        QVERIFY(!w->tbPrincipal->isVisible());
        QVERIFY(!w->statusBar()->isVisible());
        m_options.setFlag(697, true);
        m_options.setFlag(698, false);
        m_options.setByte(715, 3);
        w->applyOptions();
        QCOMPARE(w->toolBarArea(w->tbPrincipal), Qt::LeftToolBarArea);
        QCOMPARE(w->tbPrincipal->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // Start with the desktop: an autostart entry while the option says so.
        m_options.setByte(694, 1);
        w->applyOptions();
        QVERIFY(QFile::exists(m_home.filePath("config/autostart/VEK-Documents.desktop")));
        m_options.setByte(694, 0);
        w->applyOptions();
        // The entry has to be gone here; closeSequenceSavesTheOptions() later expects the same
        // path to exist, and a leftover would satisfy it without any work by the close.
        QVERIFY(!QFile::exists(m_home.filePath("config/autostart/VEK-Documents.desktop")));
    }

    void deferredStartOpensTheWindowOfTheLastClose()
    {
        m_options.setInt32(OptionsRecord::VentanaIni, 2);
        // The stored page counts from 0: the value 1 comes back below as activeFunction() 2. The
        // close test expects the matching 0 after leaving with page 0 open.
        m_options.setInt32(7390, 1);
        auto w = makeWindow();
        w->show();
        // The start work goes on after show() returns, so the event loop has to run until the flag
        // is set.
        QTRY_VERIFY(w->startupFinished);
        QCOMPARE(w->activeFunction(), 2);
        QVERIFY(w->geometry().width() > 0);
    }

    void closeSequenceSavesTheOptions()
    {
        // Declared before the window and therefore destroyed after it, so it is still there for
        // whatever the window reports while closing.
        RecordingSink sink;
        auto w = makeWindow();
        w->show();
        QTRY_VERIFY(w->startupFinished);
        w->openFunction(0);
        // The unprotected-data warning comes first; a session end asks nothing.
        w->sessionEnding = true;
        m_options.setByte(694, 2);
        QVERIFY(w->close());
        QVERIFY(w->closeWorkDone);
        QCOMPARE(m_options.int32(7390), 0);
        QVERIFY(sink.questions.isEmpty());
        // The size is compared exactly, so a change to the length of the stored record must be
        // made here as well.
        QCOMPARE(QFileInfo(m_home.filePath("DocumentosVek.opc")).size(), 11180);
        QVERIFY(QFile::exists(m_home.filePath("config/autostart/VEK-Documents.desktop")));   // RunOnce
        // Runs only when the variable names an image to write. The data is opened again first
        // because the window above has already done its closing work, and the short wait lets the
        // second window paint before it is grabbed.
        if (!qEnvironmentVariableIsEmpty("VEK_SCREENSHOT")) {
            m_data->Abrir_Base_Datos_Local(m_home.filePath("Datos"));
            auto shot = makeWindow();
            shot->resize(1000, 650);
            shot->show();
            shot->openFunction(0);
            QTest::qWait(100);
            shot->grab().save(qEnvironmentVariable("VEK_SCREENSHOT"));
            shot->sessionEnding = true;
            shot->close();
        }
    }

    // The backup commands of a local installation open the dialogs; so does the reminder's "Yes".
    void backupAndRestoreCommands()
    {
        RecordingSink sink;
        QStringList opened;
        // The hook is static and outlives the test, while the functions put into it refer to local
        // variables; it is set back to the normal exec() before the test ends.
        ProtectionDialogs::runModal = [&opened](QDialog &d) {
            opened << d.windowTitle();
            return int(QDialog::Rejected);
        };
        m_options.setInt32(OptionsRecord::VentanaIni, 3);
        m_options.setFlag(706, true);
        // Places the last backup two days beyond the configured interval, counted from the current
        // moment because the window uses the real date at start. If the option holds 10, the
        // backup is 12 days old and the reminder is due.
        m_options.setDate(OptionsRecord::UltimoBackup,
                          OptionsRecord::toDayCount(QDateTime::currentDateTime().addDays(-(m_options.int32(711) + 2))));
        sink.answers = {true};
        auto w = makeWindow();
        w->show();
        QTRY_VERIFY(w->startupFinished);
        QVERIFY(sink.questions.value(0).endsWith(QStringLiteral("Do you want to make a backup now?")));
        QCOMPARE(opened, QStringList{QStringLiteral("Realizar una copia de seguridad")});
        QVERIFY(w->action("AccBackup")->isEnabled());
        QVERIFY(w->action("AccRestore")->isEnabled());
        w->action("AccBackup")->trigger();
        w->action("AccRestore")->trigger();
        // The first entry is the dialog opened by the reminder, so it is skipped; the two left
        // come from the commands, in the order they were triggered.
        QCOMPARE(opened.mid(1), (QStringList{QStringLiteral("Realizar una copia de seguridad"),
                                             QStringLiteral("Restaurar una copia de seguridad")}));
        // A backup closes the lists to copy the files whole; they are there again afterwards, the active one in front.
        w->openFunction(0);
        w->openFunction(1);
        QCOMPARE(w->activeFunction(), 2);
        bool closedDuringBackup = false;
        ProtectionDialogs::runModal = [&](QDialog &d) {
            // The cast is unchecked and holds only because AccBackup is the one command triggered
            // while this hook is in place.
            auto &backup = static_cast<TFormHacerBackup &>(d);
            backup.edDirBackup->setText(m_home.filePath("copias"));
            sink.answers = {true};
            const bool done = backup.BtnAceptarClick();
            // Looked at while the hook is still running: the backup is done, but the lists return
            // only after control goes back to the command, as the checks below show.
            closedDuringBackup = !w->mainList(0) && !w->mainList(1);
            return int(done ? QDialog::Accepted : QDialog::Rejected);
        };
        w->action("AccBackup")->trigger();
        QVERIFY(closedDuringBackup);
        QVERIFY(w->mainList(0) && w->mainList(1));
        QCOMPARE(w->activeFunction(), 2);
        ProtectionDialogs::runModal = [](QDialog &d) { return d.exec(); };
        w->sessionEnding = true;
        w->close();
    }

    // Closing with the data unprotected: help keeps the program open, and the check box silences the warning.
    void unprotectedDataWarning()
    {
        RecordingSink sink;
        m_options.setFlag(OptionsRecord::EmpaquetarDatos, false);
        m_options.setFlag(704, true);
        bool dontShow = false;
        bool help = true;
        QStringList captions;
        // The two switches are captured by reference, so changing them between the closes makes
        // the same hook act first as a user asking for help and then as one leaving with the box
        // ticked.
        ProtectionDialogs::runModal = [&](QDialog &d) {
            captions << d.windowTitle();
            auto &warning = static_cast<TFormAvisoDatosInseguros &>(d);
            // The box is set before the click, because the click ends the dialog.
            warning.chbNoMostrarMensaje->setChecked(dontShow);
            (help ? warning.BtnAceptar : warning.BtnCancelar)->click();
            return d.result();
        };
        auto w = makeWindow();
        QList<int> topics;
        connect(w.get(), &TFormPrincipal::helpRequested, this, [&topics](int topic) { topics << topic; });
        w->show();
        QTRY_VERIFY(w->startupFinished);
        QVERIFY(!w->close());
        // BtnAceptar is the help choice and BtnCancelar lets the window close. The request for the
        // topic may arrive after close() has returned, so it is waited for.
        QTRY_COMPARE(topics, QList<int>{15050});
        QVERIFY(m_options.flag(704));
        help = false;
        dontShow = true;
        QVERIFY(w->close());
        QVERIFY(!m_options.flag(704));
        QCOMPARE(captions.size(), 2);
        QVERIFY(captions.first().startsWith(QStringLiteral("Aviso de seguridad - ")));
        QVERIFY(sink.questions.isEmpty());
        ProtectionDialogs::runModal = [](QDialog &d) { return d.exec(); };
    }

    void sampleRecordsAndTableConfigurations()
    {
        RecordingSink sink;
        auto w = makeWindow();
        // Gives the clean-up command a row to remove; without it the count of 0 at the end could
        // hold from the start.
        m_data->engine()->insertRow("BdConfig", {"pUsuario", "sForm", "sNombre", "fUsuario"}, {0, "FormAutores", "Ultima", false});
        // The documents are opened last so that they are in front, which makes the final
        // activeFunction() of 1 a check that the order was restored.
        w->openFunction(1);
        w->openFunction(0);
        sink.answers = {true};
        w->action("AccBorrarRegistrosPrueba")->trigger();
        QCOMPARE(sink.questions.first(), QStringLiteral("Do you want to delete the program sample records?\r\r(the records created by "
                                                        "the user will not be deleted)"));
        QCOMPARE(m_data->engine()->scalar("select count(*) from BdClientes").toInt(), 0);
        // The sample documents and entries go with the sample rows they use.
        QCOMPARE(m_data->engine()->scalar("select count(*) from BdDocumentos").toInt(), 0);
        QCOMPARE(m_data->engine()->scalar("select count(*) from BdRegistroDoc").toInt(), 0);
        QVERIFY(m_data->TblBlobs->isOpen());   // the permanent tables are back after compacting
        // So are both pages, the documents in front as before.
        QVERIFY(w->mainList(0) && w->mainList(1));
        QCOMPARE(w->activeFunction(), 1);
        sink.answers = {true};
        w->action("AccLimpiarBdConfig")->trigger();
        QCOMPARE(m_data->engine()->scalar("select count(*) from BdConfig").toInt(), 0);
        // The window must accept input again once the commands have finished.
        QVERIFY(w->isEnabled());
    }

    // The help commands open the manual: the quick guide, the questions, and F1 the page of what has the focus.
    void helpCommandsOpenTheManual()
    {
        QStringList shown;
        // Saved and put back at the end, since the hook is static and the replacement refers to a
        // local list.
        const auto saved = Ayuda::shower;
        Ayuda::shower = [&](const QString &page) { shown << page; };
        auto w = makeWindow();
        w->action("AccGuiaRapida")->trigger();
        w->action("AccFaq")->trigger();
        QCOMPARE(shown, (QStringList{"quick-guide.html", "faq.html"}));
        w->createMainList = [this](int code, QWidget *page) -> tFormMdi * {
            auto *list = new tFormMdi(code, false, m_data.get(), m_options, page);
            // The help number is set on the list, not on its grid, while the key below is pressed
            // in the grid; F1 must still lead to the page of the list.
            list->setProperty("helpContext", code == 1 ? 32010 : 33010);
            list->embed();
            return list;
        };
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->closeAllFunctions();
        w->setFocus();
        w->action("AccF1")->trigger();   // nothing with a page of its own has the focus
        QCOMPARE(shown.last(), QStringLiteral("main-window.html"));
        w->openFunction(0);
        // A widget gets the keyboard focus only in an active window, so activation is awaited
        // before the grid is focused and the real key is sent.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QWidget *grid = qobject_cast<tFormMdi *>(w->mainList(0))->cxGrid->view();
        grid->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), grid);
        QTest::keyClick(grid, Qt::Key_F1);
        QCOMPARE(shown.last(), QStringLiteral("documents.html"));
        Ayuda::shower = saved;
    }

    void busyCursorStackHoldsTwenty()
    {
        // The stack is shared by the whole program, so what earlier tests left is cleared first.
        BusyCursor::reset();
        for (int i = 0; i < 25; ++i)
            BusyCursor::push();
        // Pushes beyond the twentieth are not counted. Popping 25 times then ends at 0 and not
        // below, with no override cursor left on the application.
        QCOMPARE(BusyCursor::depth(), 20);
        for (int i = 0; i < 25; ++i)
            BusyCursor::pop();
        QCOMPARE(BusyCursor::depth(), 0);
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestFormPrincipal)
#include "tst_formprincipal.moc"
