/*
 * Exercises the password, backup, restore and packing windows end to end against a small data set
 * in a temporary folder. init() rebuilds that data set and the options before each test, and
 * cleanup() puts the static hooks back. Windows opened through ProtectionDialogs::runModal never
 * wait in an event loop: script() replaces that hook with steps that type and click. The backup
 * and restore dialogs are built directly and started through BtnAceptarClick(), while a
 * RecordingSink supplies the answers to their questions and collects their notices. Results are
 * then read back from the options, the files on disk and the row count of one table.
 */
#include "support/TestSupport.h"
#include "base/FileSafety.h"
#include "datastore/BackupProcedure.h"
#include "datastore/InstallData.h"
#include "formats/Container.h"
#include "formats/Keys.h"
#include "formats/OptionsRecord.h"
#include "formats/TBackupFile.h"
#include "protection/AccessToken.h"
#include "protection/ProtectionDialogs.h"
#include "protection/TFormHacerBackup.h"
#include "protection/TFormPalabraAcceso.h"
#include "protection/TFormPassword.h"
#include "protection/TFormProgresoPackDatos.h"
#include "protection/TFormRestaurarBackup.h"
#include "ui/TFormProgreso.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

// The rules of the password windows, the backup and restore dialogs and the packing window,
// each modal run scripted instead of waiting for a person.
class TestProtectionDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Handed to the dialogs by pointer through context(), so what one dialog stores here is what
    // the next dialog built in the same test starts from. init() sets it back to the defaults.
    OptionsRecord m_options;
    // Titles of the windows that reached the scripted runModal, in order. An empty list is the
    // proof that no window was opened.
    QStringList m_captions;

    QString dataDir() const { return m_dir.filePath(QStringLiteral("Datos")); }
    // init() does not delete this file, so it can outlast the test that wrote it, unlike
    // m_options.
    QString optionsPath() const { return m_dir.filePath(QStringLiteral("DocumentosVek.opc")); }

    // Every modal window runs these steps; the first script goes to the first window and so on.
    void script(QList<std::function<void(QDialog &)>> steps)
    {
        // The lambda owns its copy of the steps and is mutable because each window takes one off
        // the front. No event loop runs here: the result returned is whatever the step left in the
        // dialog.
        ProtectionDialogs::runModal = [this, steps](QDialog &d) mutable {
            m_captions << d.windowTitle();
            // A window that comes after the last step is still recorded above, then returns its
            // untouched result, which for a new QDialog is Rejected. That is why script({}) can be
            // used to show that nothing is asked.
            if (!steps.isEmpty())
                steps.takeFirst()(d);
            return d.result();
        };
    }
    // Builds a step for a TFormPassword window only, since the cast inside is unchecked. The
    // attempts are typed one after another into the same window.
    static std::function<void(QDialog &)> typeAndAccept(const QStringList &attempts)
    {
        // The list is captured by value because the step runs long after the temporary list at the
        // call has gone.
        return [attempts](QDialog &d) {
            auto &p = static_cast<TFormPassword &>(d);
            bool ended = false;
            QObject::connect(&p, &QDialog::finished, &p, [&ended] { ended = true; });
            for (const QString &typed : attempts) {
                // Once the window has finished, the remaining attempts are dropped. With "nope",
                // "again", "Secreto1" the second refusal ends the window, so the right password is
                // never typed.
                if (ended)
                    break;
                p.EditPassword->setText(typed);
                p.BtnAceptar->click();
            }
        };
    }
    // An empty token stands for no password, which gives an unprotected backup. The options are
    // passed as a pointer to the member, so the dialogs must not outlive the test object.
    BackupContext context(const QByteArray &token = {})
    {
        BackupContext c;
        c.options = &m_options;
        c.optionsPath = optionsPath();
        c.dataDir = dataDir();
        c.token = token;
        c.settingsPath = m_dir.filePath(QStringLiteral("DocumentosVek.ini"));
        return c;
    }
    // The row count serves as the mark of which data are in place: addLanguage() raises it by one
    // after a backup, and a successful restore brings it back down.
    qint64 languages()
    {
        // A new engine is opened for each count, so the number comes from the data now in the
        // folder and not from an engine opened before a restore replaced them.
        auto engine = Engine::openLocal(dataDir());
        return engine->scalar(QStringLiteral("select count(*) from BdIdiomas")).toLongLong();
    }
    void addLanguage(const QString &name)
    {
        auto engine = Engine::openLocal(dataDir());
        engine->exec(QStringLiteral("insert into BdIdiomas (sNombre) values (?)"), {name});
    }
    // Returns the archive path, or an empty string when the backup did not succeed, so callers
    // check for empty before going on. It also leaves dest as the backup folder in m_options.
    QString makeBackup(const QByteArray &token, const QString &dest)
    {
        // This sink lives only as long as the backup. The callers create their own after this
        // returns, so their notices and questions hold nothing from this step.
        RecordingSink sink;
        // The folder is made beforehand because the dialog would otherwise ask whether to create
        // it, and no answer is prepared here.
        QDir().mkpath(dest);
        m_options.setString(OptionsRecord::DirBackup, 255, dest);
        TFormHacerBackup d(context(token));
        // One single file, so that a caller can restore or damage the whole archive through one
        // path.
        d.chbVolumenes->setChecked(false);
        if (!d.BtnAceptarClick())
            return {};
        return d.archivePath();
    }

private slots:
    void init()
    {
        m_options = OptionsRecord::defaults(m_dir.path());
        m_captions.clear();
        // Clears what an earlier test left among the data, such as BdRuido.dat or a packed
        // container. Backup folders elsewhere in m_dir are kept between tests, which is why the
        // tests use folder names of their own.
        FileSafety::removeTree(dataDir());
        auto engine = Engine::openLocal(dataDir());
        InstallData::createDataSet(*engine);
    }
    void cleanup()
    {
        // Both hooks are static and may hold lambdas that refer to a test's local variables, so
        // they are replaced before the next test can call them. Qt Test runs cleanup() after a
        // failed test as well.
        ProtectionDialogs::runModal = [](QDialog &d) { return d.exec(); };
        TFormProgresoPackDatos::onShown = {};
    }

    // Two attempts: a wrong one lets the user try again, the second wrong one cancels.
    void passwordRequest_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<int>("refusals");
        QTest::newRow("right at once") << QStringList{"Secreto1"} << true << 0;
        QTest::newRow("right at the second") << QStringList{"nope", "Secreto1"} << true << 1;
        // The right password stands third to show that it comes too late: access stays refused and
        // only two refusals are counted.
        QTest::newRow("two wrong cancel") << QStringList{"nope", "again", "Secreto1"} << false << 2;
        QTest::newRow("letter case counts") << QStringList{"secreto1", "SECRETO1"} << false << 2;
    }
    void passwordRequest()
    {
        QFETCH(QStringList, typed);
        QFETCH(bool, granted);
        QFETCH(int, refusals);
        RecordingSink sink;
        const QByteArray token = AccessToken::tokenOf(QStringLiteral("Secreto1"));
        QString left;
        // A failed check inside this step returns from the lambda only. Qt Test still records the
        // failure, but the code after the step goes on running.
        script({[&](QDialog &d) {
            auto &p = static_cast<TFormPassword &>(d);
            QCOMPARE(p.EditPassword->echoMode(), QLineEdit::Password);
            QVERIFY(!p.BtnAceptar->isEnabled());        // nothing typed yet
            p.EditPassword->setText(QStringLiteral("x"));
            QVERIFY(p.BtnAceptar->isEnabled());
            p.EditPassword->clear();
            QVERIFY(!p.BtnAceptar->isEnabled());        // wiped out again
            typeAndAccept(typed)(d);
            // Read inside the step, while the reference to the window that ask() opened is
            // certainly valid.
            left = p.EditPassword->text();
        }});
        QCOMPARE(TFormPassword::ask(QStringLiteral("Access to program options"), token), granted);
        QCOMPARE(m_captions, QStringList{QStringLiteral("Access to program options")});
        QCOMPARE(sink.notices.count(QStringLiteral("The password is not valid")), refusals);
        if (!granted)
            QVERIFY(left.isEmpty());                  // the box is emptied when the request fails
    }

    void guardedRequest()
    {
        RecordingSink sink;
        const QByteArray token = AccessToken::tokenOf(QStringLiteral("Secreto1"));
        AccessToken::Held held;
        // Filled first so that the next call has something to forget; otherwise the check for an
        // empty holder would pass without proving anything.
        held.keep(token);
        // Not asked: nothing shown, the held token forgotten.
        script({});
        QVERIFY(TFormPassword::guarded(held, QStringLiteral("Decrypt data"), token, false));
        QVERIFY(!held.isHeld());
        // No password set: every request succeeds silently.
        QVERIFY(TFormPassword::guarded(held, QStringLiteral("Decrypt data"), {}, true));
        // Covers both calls above: neither the one that was not to ask nor the one without a
        // password opened a window.
        QVERIFY(m_captions.isEmpty());
        script({typeAndAccept({"Secreto1"})});
        QVERIFY(TFormPassword::guarded(held, QStringLiteral("Decrypt data"), token, true));
        QVERIFY(held.isHeld());
        // The argument is empty, so the token returned can only be the one kept when the password
        // was accepted.
        QCOMPARE(held.current({}), token);
        // Two wrong attempts: the protected action is refused and nothing is held.
        held.forget();
        script({typeAndAccept({"nope", "again"})});
        QVERIFY(!TFormPassword::guarded(held, QStringLiteral("Decrypt data"), token, true));
        QVERIFY(!held.isHeld());
    }

    void newPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        // An empty notice marks a password that must be accepted. Otherwise focused gives the
        // object name of the box the user is sent back to.
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("focused");
        // This row and the next sit on both sides of the limit: three characters are refused and
        // four are accepted.
        QTest::newRow("three characters") << "abc" << "abc" << "The password must have at least 4 characters" << "EditPassword";
        QTest::newRow("four characters") << "abcd" << "abcd" << "" << "";
        QTest::newRow("different") << "abcde" << "abcdf" << "The passwords do not match" << "EditConfirmar";
        QTest::newRow("case differs") << "Abcde" << "abcde" << "The passwords do not match" << "EditConfirmar";
        // Six equal letters in both boxes pass the length and match rules, so only the rule on
        // characters can refuse this one.
        QTest::newRow("not one byte per character") << QString::fromUtf8("пароль") << QString::fromUtf8("пароль")
                                                    << AccessToken::unrepresentableText() << "EditPassword";
    }
    void newPassword()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, notice);
        QFETCH(QString, focused);
        RecordingSink sink;
        TFormPalabraAcceso d;
        // Shown directly and not through run(), so the window stays at hand after the click for
        // checks on its result and focus. Waiting until it is exposed lets the initial focus
        // settle first.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.windowTitle(), QStringLiteral("Clave de acceso al programa"));
        QCOMPARE(d.focusWidget(), d.chbEnmascarar);
        QVERIFY(!d.BtnAceptar->isEnabled());
        d.EditPassword->setText(password);
        QVERIFY(!d.BtnAceptar->isEnabled());           // both boxes must hold text
        d.EditConfirmar->setText(confirmation);
        QVERIFY(d.BtnAceptar->isEnabled());
        d.BtnAceptar->click();
        if (notice.isEmpty()) {
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(d.password(), password);
            QVERIFY(sink.notices.isEmpty());
        } else {
            // Rejected is also the value a new dialog starts with, so this shows that the password
            // was not accepted, not that the window was closed.
            QCOMPARE(d.result(), int(QDialog::Rejected));
            QCOMPARE(sink.notices, QStringList{notice});
            QCOMPARE(d.focusWidget()->objectName(), focused);
        }
    }

    void newPasswordBoxes()
    {
        TFormPalabraAcceso d;
        QVERIFY(d.EditPassword->text().isEmpty() && d.EditConfirmar->text().isEmpty());
        d.EditPassword->setText(QString(20, QLatin1Char('x')));
        // The box keeps at most 15 characters: of the 20 set here, the last five are cut off.
        QCOMPARE(d.EditPassword->text().size(), 15);
        QVERIFY(!d.chbEnmascarar->isChecked());
        QCOMPARE(d.EditPassword->echoMode(), QLineEdit::Normal);
        // One check box governs both boxes, so the echo mode of each is looked at as it goes on
        // and off.
        d.chbEnmascarar->click();
        QCOMPARE(d.EditPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(d.EditConfirmar->echoMode(), QLineEdit::Password);
        d.chbEnmascarar->click();
        QCOMPARE(d.EditConfirmar->echoMode(), QLineEdit::Normal);
        // The run hands the accepted password to the caller.
        script({[](QDialog &dialog) {
            auto &p = static_cast<TFormPalabraAcceso &>(dialog);
            p.EditPassword->setText(QStringLiteral("Clave2026"));
            p.EditConfirmar->setText(QStringLiteral("Clave2026"));
            p.BtnAceptar->click();
        }});
        QString password;
        QVERIFY(TFormPalabraAcceso::run(password));
        QCOMPARE(password, QStringLiteral("Clave2026"));
        // Cancelled after typing: nothing is handed back.
        script({[](QDialog &dialog) {
            auto &p = static_cast<TFormPalabraAcceso &>(dialog);
            p.EditPassword->setText(QStringLiteral("Otra2026"));
            p.EditConfirmar->setText(QStringLiteral("Otra2026"));
            p.BtnCancelar->click();
        }});
        // password still holds "Clave2026" from the run before, so finding it empty afterwards
        // shows that a cancelled run clears the caller's string and does not merely leave it
        // alone.
        QVERIFY(!TFormPalabraAcceso::run(password));
        QVERIFY(password.isEmpty());
    }

    void backupDialogOnShow()
    {
        m_options.setString(OptionsRecord::DirBackup, 255, m_dir.filePath(QStringLiteral("copias")));
        // With this byte at 1 the dialog opens with rbSinFecha checked, as long as flag 696 is on.
        m_options.setByte(702, 1);
        {
            TFormHacerBackup d(context());
            QCOMPARE(d.windowTitle(), QStringLiteral("Realizar una copia de seguridad"));
            QVERIFY(d.rbSinFecha->isChecked());        // remembered: the windows' parameters are kept
            QCOMPARE(d.LblNombreFich->text(), BackupProcedure::fileName(QDate::currentDate(), false));
            QCOMPARE(d.LblCandado->text(), QStringLiteral("The backup will be unprotected"));
            QCOMPARE(d.LblFechaUltBackup->text(), QStringLiteral("No backup available"));
            QVERIFY(!d.chbVolumenes->isChecked());
            d.rbConFecha->click();
            QCOMPARE(d.LblNombreFich->text(), BackupProcedure::fileName(QDate::currentDate(), true));
            d.edDirBackup->clear();
            // Without a destination folder the backup cannot be started.
            QVERIFY(!d.BtnAceptar->isEnabled());
        }
        // Byte 702 still holds 1 from above, yet with this flag off the dialog ignores it and
        // opens with the dated name.
        m_options.setFlag(696, false);
        m_options.setString(OptionsRecord::DirBackup, 255, QStringLiteral("A:\\"));
        TFormHacerBackup d(context(AccessToken::tokenOf(QStringLiteral("Secreto1"))));
        QVERIFY(d.rbConFecha->isChecked());            // not remembered: the dated name
        QCOMPARE(d.LblCandado->text(), QStringLiteral("The backup will be protected with the current password"));
#ifdef Q_OS_WIN
        // A floppy drive as the destination proposes its volumes; any folder may have them.
        QVERIFY(d.chbVolumenes->isChecked());
        QCOMPARE(d.volumeSize(), BackupProcedure::FloppySize);
#else
        // A drive letter names nothing here: the user's own folder is proposed, in one volume.
        QCOMPARE(d.edDirBackup->text(), QDir::toNativeSeparators(QDir::home().filePath(QStringLiteral("VEK Documents backups"))));
        QVERIFY(!d.chbVolumenes->isChecked());
#endif
    }

    void backupCreatesFolderAndAsksBeforeOverwriting()
    {
        RecordingSink sink;
        const QString dest = m_dir.filePath(QStringLiteral("copias/nuevas"));
        m_options.setString(OptionsRecord::DirBackup, 255, dest);
        TFormHacerBackup d(context());
        d.rbSinFecha->click();
        // The sink gives these answers in the order the questions come, so each list has to match
        // the questions of the run that follows.
        sink.answers = {false};                         // do not create the folder
        QVERIFY(!d.BtnAceptarClick());
        QVERIFY(!QFileInfo::exists(dest));
        QCOMPARE(sink.questions.last(), QStringLiteral("The following directory does not exist:\r%1\r\rDo you want to create it?")
                                            .arg(QDir::toNativeSeparators(dest)));
        sink.answers = {true};
        QVERIFY(d.BtnAceptarClick());
        QVERIFY(QFileInfo(d.archivePath()).isFile());
        // The notice names the archive, and its folder is the backup folder from now on.
        QCOMPARE(sink.notices.last(), QStringLiteral("The backup operation has finished successfully:\r\r%1")
                                          .arg(QDir::toNativeSeparators(d.archivePath())));
        // Zero means that no backup has been made, so a value above zero shows that the successful
        // run recorded its date.
        QVERIFY(m_options.date(OptionsRecord::UltimoBackup) > 0);
        QCOMPARE(m_options.byte(702), 1);               // the name option is stored
        const QString elsewhere = m_dir.filePath(QStringLiteral("copias/otras"));
        QVERIFY(QDir().mkpath(elsewhere));
        {
            // A second dialog with another folder typed in shows that the stored folder comes from
            // the edit box and not from the option the dialog was opened with.
            TFormHacerBackup other(context());
            other.edDirBackup->setText(QDir::toNativeSeparators(elsewhere));
            QVERIFY(other.BtnAceptarClick());
        }
        QCOMPARE(m_options.string(OptionsRecord::DirBackup, 255), QDir::toNativeSeparators(elsewhere));
        TFormHacerBackup next(context());
        QCOMPARE(next.edDirBackup->text(), QDir::toNativeSeparators(elsewhere));
        m_options.setString(OptionsRecord::DirBackup, 255, dest);
        QVERIFY(QFileInfo::exists(optionsPath()));
        QCOMPARE(d.ProgressBar->value(), 100);
        QVERIFY(!d.busy() && d.BtnAceptar->isEnabled());

        // Same day, no date in the name: the same archive, only after the question.
        const QDateTime written = QFileInfo(d.archivePath()).lastModified();
        sink.answers = {false};
        QVERIFY(!d.BtnAceptarClick());
        QVERIFY(sink.questions.last().startsWith(QStringLiteral("This backup file already exists:\r")));
        // The unchanged time shows that answering No left the existing archive unwritten.
        QCOMPARE(QFileInfo(d.archivePath()).lastModified(), written);
        sink.answers = {true};
        QVERIFY(d.BtnAceptarClick());
        // Nothing of the run is left beside the archive.
        QCOMPARE(QDir(dest).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(d.archivePath()).fileName()});
    }

    void backupInVolumes()
    {
        RecordingSink sink;
        // Data that does not compress, so that the archive needs several volumes.
        writeTestFile(QDir(dataDir()).filePath(QStringLiteral("BdRuido.dat")), randomBytes(200000, 7));
        m_options.setString(OptionsRecord::DirBackup, 255, m_dir.filePath(QStringLiteral("vol")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("vol")));
        TFormHacerBackup d(context());
        d.chbVolumenes->setChecked(true);
        // 200000 bytes that do not compress exceed three volumes of 65536, which hold 196608, so
        // at least four are needed. The checks look at the second one and at the size of the
        // first.
        d.seTamanoVolumen->setValue(65536);
        QVERIFY(d.BtnAceptarClick());
        QVERIFY(QFileInfo::exists(TBackupFile::volumePath(d.archivePath(), 2)));
        // The archive path itself is one of the volumes, so its size is bound by the limit too.
        QVERIFY(QFileInfo(d.archivePath()).size() <= 65536);
        // The size is kept for the next time.
        TFormHacerBackup again(context());
        QVERIFY(again.chbVolumenes->isChecked());
        QCOMPARE(again.volumeSize(), 65536);
        // Volumes turned off: one file, whatever size the box still holds, and off the next time.
        const QString single = m_dir.filePath(QStringLiteral("single"));
        QDir().mkpath(single);
        again.edDirBackup->setText(single);
        again.chbVolumenes->setChecked(false);
        QCOMPARE(again.seTamanoVolumen->value(), 65536);
        QVERIFY(again.BtnAceptarClick());
        QCOMPARE(QDir(single).entryList(QDir::Files), QStringList{QFileInfo(again.archivePath()).fileName()});
        // The box still holds 65536, but the 200000 bytes of noise now go into one file, which
        // must therefore be larger than that.
        QVERIFY(QFileInfo(again.archivePath()).size() > 65536);
        TFormHacerBackup third(context());
        QVERIFY(!third.chbVolumenes->isChecked());
    }

    // A run that fails asks whether to try again; nothing that looks like an archive is left.
    void failedBackupRetries()
    {
        RecordingSink sink;
        const QString dest = m_dir.filePath(QStringLiteral("retry"));
        m_options.setString(OptionsRecord::DirBackup, 255, dest);
        TFormHacerBackup d(context());
        d.chbVolumenes->setChecked(false);
        // A folder stands where the archive should go: it cannot take its place.
        QDir().mkpath(d.archivePath());
        // Traced: Yes to overwriting, the first run fails, Yes to trying again, the second run
        // fails, No ends it. Two failed runs give the two retry questions counted below.
        sink.answers = {true, true, false};   // overwrite, try again, no more
        QVERIFY(!d.BtnAceptarClick());
        const QString retry = QStringLiteral("The backup has not been completed.\r\rDo you want to make the backup again?");
        QCOMPARE(sink.questions.count(retry), 2);
        // A failed run must not count as the last backup, so the date keeps its default of zero.
        QCOMPARE(m_options.date(OptionsRecord::UltimoBackup), 0.0);
        QVERIFY(QFileInfo(d.archivePath()).isDir());
        // The one entry is the folder put there by the test. Hidden entries are listed too, so a
        // leftover working file would raise the count.
        QCOMPARE(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
        QVERIFY(!d.busy() && d.BtnCancelar->isEnabled());
    }

    // The progress window's cancel stops the run at once, without the retry question.
    void cancelledBackup()
    {
        RecordingSink sink;
        writeTestFile(QDir(dataDir()).filePath(QStringLiteral("BdRuido.dat")), randomBytes(400000, 9));
        const QString dest = m_dir.filePath(QStringLiteral("cancel"));
        QDir().mkpath(dest);
        m_options.setString(OptionsRecord::DirBackup, 255, dest);
        TFormHacerBackup d(context());
        d.chbVolumenes->setChecked(false);
        // The first look at the events once the progress window is up presses its cancel button.
        QTimer press;
        // A zero interval fires each time events are processed, so the press happens during
        // BtnAceptarClick() itself, provided that the run looks at its events while it works.
        press.setInterval(0);
        connect(&press, &QTimer::timeout, &press, [&press] {
            // There is no progress window until the run has opened one, and until then the timer
            // simply tries again.
            if (TFormProgreso *w = TFormProgreso::current()) {
                // Stopped before the click, so that events handled while the cancel question is
                // dealt with cannot press the button a second time.
                press.stop();
                w->BtnCancelar->click();
            }
        });
        press.start();
        sink.answers = {true};                  // yes, cancel the process
        QVERIFY(!d.BtnAceptarClick());
        // Comparing the whole list also rules out the retry question that a failed run would ask.
        QCOMPARE(sink.questions, QStringList{QStringLiteral("Do you want to cancel this process?")});
        QVERIFY(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(!TFormProgreso::current());
    }

    void restoreChecks()
    {
        RecordingSink sink;
        const QString dest = m_dir.filePath(QStringLiteral("checks"));
        QDir().mkpath(dest);
        TFormRestaurarBackup d(context());
        QCOMPARE(d.BtnAceptar->text(), QStringLiteral("&Restaurar"));
        QVERIFY(!d.BtnAceptar->isEnabled());
        d.edFichBackup->setText(QDir(dest).filePath(QStringLiteral("missing.bck")));
        // Text in the box is enough to enable the button; whether the file exists is checked only
        // when the button is pressed.
        QVERIFY(d.BtnAceptar->isEnabled());
        QVERIFY(!d.BtnAceptarClick());
        QCOMPARE(sink.notices.last(), QStringLiteral("The backup file does no exist"));
        // This file exists but holds random bytes, so it passes the first check and is stopped by
        // the one on its contents.
        writeTestFile(QDir(dest).filePath(QStringLiteral("other.bck")), randomBytes(4000, 1));
        d.edFichBackup->setText(QDir(dest).filePath(QStringLiteral("other.bck")));
        QVERIFY(!d.BtnAceptarClick());
        QCOMPARE(sink.notices.last(), QStringLiteral("The selected file is not a backup of this program"));
        // Both refusals come before the question whether to start restoring.
        QVERIFY(sink.questions.isEmpty());
    }

    // A backup made with another password asks for that one; two wrong attempts refuse the restore.
    void restoreOfAnotherPassword()
    {
        const QByteArray old = AccessToken::tokenOf(QStringLiteral("Antigua1"));
        const QString archive = makeBackup(old, m_dir.filePath(QStringLiteral("prot")));
        QVERIFY(!archive.isEmpty());
        // Added after the backup was made, so the data now have one row more than the archive.
        addLanguage(QStringLiteral("Euskara"));
        const qint64 changed = languages();

        RecordingSink sink;
        // The first attempt is the current password, which does not open an archive made with the
        // old one. The second is the old password with a small first letter, which is refused
        // because letter case counts.
        script({typeAndAccept({"Nueva001", "antigua1"})});
        TFormRestaurarBackup refused(context(AccessToken::tokenOf(QStringLiteral("Nueva001"))));
        refused.edFichBackup->setText(archive);
        QVERIFY(!refused.BtnAceptarClick());
        QCOMPARE(m_captions, QStringList{QStringLiteral("Access to a backup")});
        QCOMPARE(sink.notices.last(), QStringLiteral("Access to the selected backup is not granted"));
        QCOMPARE(languages(), changed);

        // The same password as now: no question about it.
        m_captions.clear();
        script({});
        TFormRestaurarBackup same(context(old));
        same.edFichBackup->setText(archive);
        // The only answer needed is the one to the question whether to start.
        sink.answers = {true};
        QVERIFY(same.BtnAceptarClick());
        QVERIFY(m_captions.isEmpty());
        // The row added after the backup is gone, so the data really came from the archive.
        QCOMPARE(languages(), changed - 1);
    }

    void restoreRoundTripAndDates()
    {
        const QString archive = makeBackup({}, m_dir.filePath(QStringLiteral("round")));
        QVERIFY(!archive.isEmpty());
        const qint64 before = languages();
        addLanguage(QStringLiteral("Galego"));

        // The dialog proposes the archive the last backup wrote.
        TFormRestaurarBackup d(context());
        // The box shows the path with native separators, while archivePath() is compared with
        // forward slashes, hence the conversion.
        QCOMPARE(QDir::fromNativeSeparators(d.edFichBackup->text()), archive);
        QVERIFY(d.LblFechaUltBackup->text().contains(QStringLiteral("(today)")));

        RecordingSink sink;
        // The archive of the last backup itself, made today: only the question whether to start.
        sink.answers = {false};
        QVERIFY(!d.BtnAceptarClick());
        QCOMPARE(sink.questions.size(), 1);
        QVERIFY(sink.questions.first().endsWith(QStringLiteral("Do you want to start restoring now?")));
        sink.questions.clear();
        // An archive older than the last backup asks twice; No to either leaves the data alone.
        m_options.setDate(OptionsRecord::UltimoBackup, OptionsRecord::toDayCount(QDateTime::currentDateTime().addDays(3)));
        sink.answers = {true, false};
        QVERIFY(!d.BtnAceptarClick());
        QCOMPARE(sink.questions.size(), 2);
        QVERIFY(sink.questions.at(0).contains(QStringLiteral("The last backup was done on")));
        QVERIFY(sink.questions.at(1).startsWith(QStringLiteral("Do you still want to restore the backup dated")));
        QCOMPARE(languages(), before + 1);

        // With the last backup three days back the archive is the newer one, so the warning about
        // dates is skipped and a single Yes starts the restore.
        m_options.setDate(OptionsRecord::UltimoBackup, OptionsRecord::toDayCount(QDateTime::currentDateTime().addDays(-3)));
        sink.questions.clear();
        sink.answers = {true};
        QVERIFY(d.BtnAceptarClick());
        QCOMPARE(sink.questions.size(), 1);
        QVERIFY(sink.questions.first().endsWith(QStringLiteral("Do you want to start restoring now?")));
        QCOMPARE(sink.notices.last(), QStringLiteral("The restore operation has finished successfully"));
        QCOMPARE(languages(), before);
    }

    // A damaged archive: the failure is told and the data stay as they were.
    void failedRestoreKeepsData()
    {
        const QString archive = makeBackup({}, m_dir.filePath(QStringLiteral("bad")));
        QVERIFY(!archive.isEmpty());
        QByteArray bytes = readTestFile(archive);
        // Two thirds of the file remain, for example 2000 of 3000 bytes. Its beginning is intact,
        // so it is still taken for a backup and the failure comes during the restore, after the
        // start question.
        bytes.truncate(bytes.size() * 2 / 3);
        writeTestFile(archive, bytes);
        addLanguage(QStringLiteral("Català"));
        const qint64 changed = languages();
        RecordingSink sink;
        sink.answers = {true};
        TFormRestaurarBackup d(context());
        d.edFichBackup->setText(archive);
        QVERIFY(!d.BtnAceptarClick());
        QVERIFY(sink.notices.last().startsWith(QStringLiteral("An error has been found while restoring the backup")));
        // The row added after the backup is still there, so the failed restore did not replace the
        // data even in part of this table.
        QCOMPARE(languages(), changed);
        QVERIFY(!d.busy() && d.BtnCancelar->isEnabled());
    }

    void packWindowFollowsTheWork()
    {
        RecordingSink sink;
        const QByteArray token = AccessToken::tokenOf(QStringLiteral("Secreto1"));
        // Counted before packing, to be compared with the number of files after the round trip.
        const int files = Container::plainFiles(dataDir()).size();
        QStringList captions;
        // Called for each packing window shown. It writes to a local list by reference, so the
        // hook must not be used after this test; cleanup() empties it.
        TFormProgresoPackDatos::onShown = [&](TFormProgresoPackDatos &w) {
            captions << w.windowTitle() + QLatin1Char('|') + w.LblInfo->text();
        };
        QVERIFY(TFormProgresoPackDatos::packAtClose(dataDir(), token, {}));
        QVERIFY(Container::plainFiles(dataDir()).isEmpty());
        QVERIFY(QFileInfo::exists(Container::filePath(dataDir())));
        QCOMPARE(captions, QStringList{QStringLiteral("Closing %1|Encrypting data...").arg(Keys::productName())});

        // Two wrong passwords: the start stops, the container untouched.
        const QByteArray packed = readTestFile(Container::filePath(dataDir()));
        script({typeAndAccept({"uno1", "dos2"})});
        Container::Callbacks cb;
        // The container hands over the token to be matched, and the password window opened here
        // goes through the scripted runModal.
        cb.askPassword = [](const QByteArray &t) { return TFormPassword::ask(QStringLiteral("Decrypt data"), t); };
        QVERIFY(!TFormProgresoPackDatos::unpackAtStart(dataDir(), true, false, false, cb));
        QCOMPARE(readTestFile(Container::filePath(dataDir())), packed);
        QVERIFY(Container::plainFiles(dataDir()).isEmpty());
        // Both wrong attempts were made in one window, so only one title is recorded.
        QCOMPARE(m_captions, QStringList{QStringLiteral("Decrypt data")});

        // Dropped so that the list below holds only the window of the unpacking that succeeds.
        captions.clear();
        script({typeAndAccept({"Secreto1"})});
        QVERIFY(TFormProgresoPackDatos::unpackAtStart(dataDir(), true, false, false, cb));
        QCOMPARE(captions, QStringList{QStringLiteral("Accessing data|Decrypting data...")});
        QCOMPARE(Container::plainFiles(dataDir()).size(), files);
        // After unpacking the data exist only as plain files; packing had left only the container.
        // The two forms are not kept side by side.
        QVERIFY(!QFileInfo::exists(Container::filePath(dataDir())));

        // A report past the end fills the bar; one of nothing to do shows it full, never empty.
        TFormProgresoPackDatos w(QStringLiteral("Closing"), QStringLiteral("Encrypting data..."));
        // 12 of 10 would go beyond the end of the bar, so the value has to stop at the maximum.
        w.setProgress(12, 10);
        QCOMPARE(w.ProgressBar->value(), w.ProgressBar->maximum());
        w.setProgress(3, 0);
        QCOMPARE(w.ProgressBar->value(), w.ProgressBar->maximum());
    }
};

// Supplies main() with an application object, which the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestProtectionDialogs)
#include "tst_protectiondialogs.moc"
