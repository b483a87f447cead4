#include "support/TestSupport.h"
#include "datastore/TFormModuloDatos.h"
#include "ui/Idioma.h"
#include "formats/OptionsRecord.h"
#include "shell/TFormPrincipal.h"
#include "grid/tFormMdi.h"

#include <QAction>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

class TestIdioma : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void translatesTheMainWindow()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_dir.path().toUtf8());
        const QString file = m_dir.filePath("DocumentosVek_eng.dat");
        QVERIFY(Idioma::ensureTranslationFile(file));
        TFormModuloDatos data;
        data.Abrir_Base_Datos_Local(m_dir.filePath("Datos"));
        OptionsRecord options = OptionsRecord::defaults(m_dir.path());
        TFormPrincipal window(options, &data, m_dir.filePath("x.opc"));
        QCOMPARE(window.action("AccSalir")->text(), QStringLiteral("&Salir"));
        QVERIFY(Idioma::Leer_Idioma(&window, file) > 40);
        QCOMPARE(window.action("AccSalir")->text(), QStringLiteral("E&xit"));
        QCOMPARE(window.findChild<QMenu *>("MenuArchivo")->title(), QStringLiteral("&File"));
        QCOMPARE(window.action("AccOrtografia")->toolTip(), QStringLiteral("Setup the Spell Checker options"));
        // A missing row keeps the Spanish text; a row without text is told.
        QCOMPARE(window.findChild<QMenu *>("MenuInternet")->title(), QStringLiteral("&Internet"));
        {
            QSqlDatabase db = QSqlDatabase::database("vek_idioma");
            QSqlQuery q(db);
            QVERIFY(q.exec("insert into BdIdioma (sForm, sControl, sCampo, sTraduccion) values ('TFormPrincipal', 'AccFaq', 'Caption', null)"));
        }
        RecordingSink sink;
        Idioma::Leer_Idioma(&window, file);
        QCOMPARE(sink.notices, QStringList{"Campo AccFaq.Caption no traducido"});
        sink.notices.clear();
        Idioma::Leer_Idioma(&window, m_dir.filePath("none/missing.dat"));
        QCOMPARE(sink.notices.size(), 1);
        QVERIFY(sink.notices.first().endsWith(".Leer_Idioma: base de datos de idioma cerrada"));
    }

    // The record counter writes the number as the language does, and the noun in its number.
    void recordCounterInBothLanguages()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_dir.path().toUtf8());
        QVERIFY(Idioma::ensureTranslationFile(Idioma::translationFile()));
        QCOMPARE(tFormMdi::textoNumRegistros(12345), QStringLiteral("12.345 registros"));
        QCOMPARE(tFormMdi::textoNumRegistros(1), QStringLiteral("1 registro"));
        Idioma::setActive(true);
        const struct { int count; const char *text; } cases[] = {{2004, "2,004 records"}, {1, "1 record"}, {0, "0 records"}};
        for (const auto &c : cases)
            QCOMPARE(tFormMdi::textoNumRegistros(c.count), QString::fromLatin1(c.text));
        Idioma::setActive(false);
    }
};

QTEST_MAIN(TestIdioma)
#include "tst_idioma.moc"
