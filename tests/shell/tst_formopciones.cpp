/*
 * Operates the options dialog through its controls and compares the result with the options record
 * it edits. The record is changed in place: a new password reaches it at once, accept writes it to
 * the file, and reject has to undo what was done. Password prompts are replaced by functions and
 * message boxes by RecordingSink, so nothing waits for a user. The dialog reads the record when it
 * is built, so each test prepares the record first.
 */
#include "support/TestSupport.h"
#include "protection/AccessToken.h"
#include "formats/OptionsRecord.h"
#include "shell/TFormOpciones.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

class TestFormOpciones : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Shared with the dialog, which edits it directly; this is why the tests can read results here
    // without asking the dialog.
    OptionsRecord m_options;
    QString path() const { return m_dir.filePath("DocumentosVek.opc"); }

private slots:
    // Runs before each test, so changes made to the record by one test do not reach the next.
    void init() { m_options = OptionsRecord::defaults(m_dir.path()); }

    void enabledStates()
    {
        TFormOpciones d(m_options, path(), nullptr, false);
        auto *botonera = d.check("chbBotonera");
        QVERIFY(d.control<QComboBox>("cbPosBotonera")->isEnabled());
        // click toggles the box and emits clicked, as a user would. The box starts on, so this
        // switches it off and its dependent controls with it.
        botonera->click();
        QVERIFY(!d.control<QComboBox>("cbPosBotonera")->isEnabled());
        QVERIFY(!d.check("chbNombresBotones")->isEnabled());
        d.check("chbBarraTareas")->click();
        QVERIFY(!d.check("chbIconizarInicio")->isEnabled());
        d.check("chbAvisarBackup")->click();
        QVERIFY(!d.control<QSpinBox>("seDiasBackup")->isEnabled());
        QVERIFY(!d.control<QLineEdit>("edTextoUsrCabInformes")->isEnabled());
        // This one goes the other way: the box starts off with its text field disabled, and the
        // click enables the field.
        d.check("chbTextoUsrCabInformes")->click();
        QVERIFY(d.control<QLineEdit>("edTextoUsrCabInformes")->isEnabled());
        QVERIFY(!d.control<QComboBox>("luOrigen")->isEnabled());
        // Page-bound buttons.
        QVERIFY(!d.BtnAparienciaDefecto->isEnabled());
        d.selectPage("Apariencia");
        QVERIFY(d.BtnAparienciaDefecto->isEnabled());
        QVERIFY(d.BtnFuentesDefecto->isEnabled());
        QVERIFY(!d.BtnColoresDefecto->isEnabled());
        // The two default buttons follow the inner tab as well as the page: tab 0 enables the one
        // for fonts, tab 1 the one for colours.
        d.PaginasApariencia->setCurrentIndex(1);
        QVERIFY(d.BtnColoresDefecto->isEnabled());
        QVERIFY(!d.BtnFuentesDefecto->isEnabled());
        QVERIFY(!d.BtnBuscarDirBackup->isEnabled());
        d.selectPage("Directorios");
        QVERIFY(d.BtnBuscarDirBackup->isEnabled());
        QCOMPARE(d.property("helpContext").toInt(), 4114);   // F1 opens the page in front
        // Without a password: no request group, no encryption, a button to enter one.
        d.selectPage("Seguridad");
        QVERIFY(!d.gbPassword->isEnabled());
        QVERIFY(!d.check("chbEmpaquetarDatos")->isEnabled());
        QCOMPARE(d.BtnPassword->text(), QStringLiteral("Enter a new pass&word"));
        QVERIFY(d.BtnPassword->isEnabled());
        QVERIFY(!d.BtnEliminarPassword->isEnabled());
        QCOMPARE(TFormOpciones::helpContextOf("Seguridad"), 4150);
        // A page name with no topic of its own falls back to the general topic, 4105.
        QCOMPARE(TFormOpciones::helpContextOf("Otra"), 4105);
    }

    void passwordThenCancelKeepsTheOldOne()
    {
        // Stored before the dialog is built, since the button's caption depends on whether a
        // password exists.
        AccessToken::store(m_options.bytes(), AccessToken::tokenOf("Antigua"));
        TFormOpciones d(m_options, path(), nullptr, false);
        // Acts as a user who typed a new password and accepted, without a modal window that would
        // block the test.
        d.newPasswordDialog = [](QString &p) { p = QStringLiteral("Nueva1"); return true; };
        d.selectPage("Seguridad");
        QCOMPARE(d.BtnPassword->text(), QStringLiteral("Modify current pass&word"));
        d.BtnPassword->click();
        // The record already holds the new token before the dialog is accepted. The dialog
        // therefore needs its own copy of the old state, which reject puts back below.
        QCOMPARE(AccessToken::read(m_options.bytes()), AccessToken::tokenOf("Nueva1"));
        QVERIFY(d.check("chbPasswordGeneral")->isChecked());
        d.reject();
        QCOMPARE(AccessToken::read(m_options.bytes()), AccessToken::tokenOf("Antigua"));
    }

    void removingThePassword()
    {
        RecordingSink sink;
        AccessToken::store(m_options.bytes(), AccessToken::tokenOf("Antigua"));
        // Switches on flags 5 to 9, so that the checks below can tell which ones the removal
        // clears: 5 to 8 go, 9 stays.
        for (int o = 5; o <= 9; ++o)
            m_options.setFlag(o, true);
        TFormOpciones d(m_options, path(), nullptr, false);
        // Grants the request for the current password, so the test gets as far as the
        // confirmation, which is answered Yes.
        d.askPassword = [](const QString &, const QByteArray &) { return true; };
        d.selectPage("Seguridad");
        sink.answers = {true};
        d.BtnEliminarPassword->click();
        QVERIFY(!m_options.flag(OptionsRecord::PasswordSet));
        for (int o = 5; o <= 8; ++o)
            QVERIFY(!m_options.flag(o));
        QVERIFY(m_options.flag(9));   // kept, without effect
        QVERIFY(!d.gbPassword->isEnabled());
    }

    void securityPageIsGuarded()
    {
        AccessToken::store(m_options.bytes(), AccessToken::tokenOf("Antigua"));
        m_options.setFlag(OptionsRecord::PasswordSeguridad, true);
        TFormOpciones d(m_options, path(), nullptr, false);
        int asked = 0;
        bool grant = false;
        QStringList titles;
        // Everything is captured by reference, so changing grant later changes the answer of the
        // same prompt.
        d.askPassword = [&](const QString &title, const QByteArray &) {
            ++asked;
            titles << title;
            return grant;
        };
        // Refused: the dialog stays on the page it was on. Together with the granted attempt below
        // this makes two prompts; the later return to the page adds none.
        d.selectPage("Seguridad");
        QCOMPARE(d.currentPageName(), QStringLiteral("General"));
        grant = true;
        d.selectPage("Seguridad");
        QCOMPARE(d.currentPageName(), QStringLiteral("Seguridad"));
        d.selectPage("Inicio");
        d.selectPage("Seguridad");
        QCOMPARE(asked, 2);   // once opened, not guarded again in this showing
        QCOMPARE(titles.first(), QStringLiteral("Access to security options"));
    }

    void rulesBetweenOptions()
    {
        RecordingSink sink;
        AccessToken::store(m_options.bytes(), AccessToken::tokenOf("Antigua"));
        TFormOpciones d(m_options, path(), nullptr, false);
        d.check("chbPasswordOpciones")->setChecked(true);
        // The two boxes exclude each other: checking the second clears the first.
        d.check("chbPasswordSeguridad")->setChecked(true);
        QVERIFY(!d.check("chbPasswordOpciones")->isChecked());
        // Switching encryption on brings the general password request with it.
        d.check("chbEmpaquetarDatos")->click();
        QVERIFY(d.check("chbPasswordGeneral")->isChecked());
        // No answer has been prepared in the sink, and the question counts as answered No.
        d.check("chbEmpaquetarDatos")->click();   // No to the question keeps it on
        QVERIFY(d.check("chbEmpaquetarDatos")->isChecked());
        QCOMPARE(sink.questions.size(), 1);
        // Both deletion checks off: one warning, for the click that switches the second off.
        d.check("chbVerRegBorrar")->setChecked(false);
        // setChecked above emits toggled but not clicked, so this is the one click of the pair.
        d.check("chbConfirmarBorrar")->click();
        QCOMPARE(sink.notices.size(), 1);
        QVERIFY(sink.notices.first().startsWith("Warning: if both deletion verification checkboxes are unchecked"));
    }

    void acceptStoresDaysAndSaves()
    {
        TFormOpciones d(m_options, path(), nullptr, false);
        // Neither a zero nor an empty field is stored as typed: the record ends up with 1 and 7
        // days in the two places.
        d.control<QLineEdit>("edDiasRespuestaProxima")->setText("0");
        d.control<QLineEdit>("edDiasPrestamoProximo")->setText("");
        d.control<QComboBox>("cbPosBotonera")->setCurrentIndex(2);
        d.accept();
        QCOMPARE(m_options.int32(8565), 1);
        QCOMPARE(m_options.int32(9079), 7);
        // The list index 2 is stored as 3, one above the index, so code that reads this byte has
        // to count from 1.
        QCOMPARE(m_options.byte(715), 3);
        // accept writes the whole record, so the file has its fixed size whatever was changed.
        QCOMPARE(QFileInfo(path()).size(), 11180);
        QCOMPARE(TFormOpciones::daysValue("12"), 12);
    }

    void defaultsKeepSecurity()
    {
        RecordingSink sink;
        AccessToken::store(m_options.bytes(), AccessToken::tokenOf("Antigua"));
        m_options.setFlag(OptionsRecord::EmpaquetarDatos, true);
        // A value outside the security settings, set to something other than its default, so that
        // the reset to 12009 can be seen while the password and the encryption flag survive.
        m_options.setInt32(1618, 4444);
        TFormOpciones d(m_options, path(), nullptr, false);
        sink.answers = {true};
        d.BtnDefecto->click();
        QCOMPARE(AccessToken::read(m_options.bytes()), AccessToken::tokenOf("Antigua"));
        QVERIFY(d.check("chbEmpaquetarDatos")->isChecked());
        QCOMPARE(m_options.int32(1618), 12009);
    }

    void multiUserHidesLocalParts()
    {
        // The last argument selects the multi-user form, in which the server page comes first.
        TFormOpciones d(m_options, path(), nullptr, true);
        QCOMPARE(d.Paginas->tabText(0), QStringLiteral("Servidor"));
        QCOMPARE(d.currentPageName(), QStringLiteral("Servidor"));
        // The dialog is not shown, so isVisible would be false for every control. isHidden tells
        // which ones were hidden on purpose.
        QVERIFY(d.gbEncriptar->isHidden());
        QVERIFY(d.gbBackup->isHidden());
        QVERIFY(d.check("chbPasswordGeneral")->isHidden());
        for (int i = 0; i < d.Paginas->count(); ++i)
            QVERIFY(d.Paginas->tabText(i) != QLatin1String("Directorios"));
        // Written after the dialog was built, so it must be accept itself that blanks this text
        // before saving.
        m_options.setString(1638, 15, "guardada");
        d.accept();
        QVERIFY(m_options.string(1638, 15).isEmpty());
    }
};

QTEST_MAIN(TestFormOpciones)
#include "tst_formopciones.moc"
