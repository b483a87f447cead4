#include "base/Messages.h"
#include "editors/TFormEditarDocRtf.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {

// Answers questions with a set answer and keeps what was asked and which button was the default.
class Answers : public Messages::Sink
{
public:
    QStringList asked;
    QList<bool> secondDefault;
    QList<bool> replies;
    bool preguntar(const QString &, const QString &text, bool second, Messages::Buttons, Messages::Kind) override
    {
        asked << text;
        secondDefault << second;
        return replies.isEmpty() ? !second : replies.takeFirst();
    }
    void avisar(const QString &, const QString &text, Messages::Kind) override { asked << text; }
};

} // namespace

class TestEditarDocRtf : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    Answers m_answers;

private slots:
    void init()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_home.path().toUtf8());
        m_answers = Answers();
        Messages::install(&m_answers);
    }
    void cleanup() { Messages::install(nullptr); }

    // Viewing shows the text read-only and offers no saving; the text never changes.
    void viewIsReadOnly_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("view") << 0;
        QTest::newRow("deletion") << 3;
    }
    void viewIsReadOnly()
    {
        QFETCH(int, mode);
        TFormEditarDocRtf editor(mode, QStringLiteral("Documentos: Informe"), true);
        editor.load("{\\rtf1 Hola\\par}");
        editor.show();
        QVERIFY(editor.texto->isReadOnly());
        QVERIFY(!editor.AccSaveExit->isEnabled());
        QTest::keyClicks(editor.texto, QStringLiteral("xyz"));
        QVERIFY(!editor.isModified());
        QCOMPARE(editor.windowTitle(), QStringLiteral("View database document [Documentos: Informe]"));
    }

    // Typing marks the text modified; closing asks the DISCARD question and No keeps the editor open.
    void closeAsksBeforeDiscarding()
    {
        TFormEditarDocRtf editor(1, QString(), true);
        editor.load("{\\rtf1 Hola\\par}");
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTest::keyClicks(editor.texto, QStringLiteral("abc"));
        QVERIFY(editor.isModified());
        QVERIFY(editor.AccSaveExit->isEnabled());
        QCOMPARE(editor.windowTitle(), QStringLiteral("Edit database document - (modified)"));
        m_answers.replies = {false};
        editor.close();
        QVERIFY(editor.isVisible());
        QCOMPARE(m_answers.asked.last(), QStringLiteral("The document has been modified.\r\rDo you want to DISCARD the changes and exit?"));
        QCOMPARE(m_answers.secondDefault.last(), true);
        QVERIFY(editor.rtf().contains("abcHola"));
    }

    // Auto-save writes the per-user recovery file; the next editor offers it with keeping as the default.
    void autoSaveAndRecovery()
    {
        QString path;
        {
            TFormEditarDocRtf editor(1, QString(), true);
            editor.load("{\\rtf1 Hola\\par}");
            QTextCursor(editor.texto->document()).insertText(QStringLiteral("Nuevo "));
            editor.autoSave();
            path = editor.recoveryPath();
            QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("DocRtf-")));
            QVERIFY(QFile::exists(path));
            QVERIFY(editor.windowTitle().endsWith(QLatin1String(" - (autosaved)")));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll().contains("Nuevo Hola"));
            QCOMPARE(QFile::permissions(path) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        }
        // A crash left the file: a later editor asks, and Enter (the default) would keep it.
        QVERIFY(QFile::exists(path));
        TFormEditarDocRtf next(1, QString(), true);
        m_answers.replies = {false};
        next.checkRecovery();
        QCOMPARE(m_answers.asked.value(0), QStringLiteral("There is a previous text document not saved.\r\rDo you want to save it to disk in order to edit it later?"));
        QCOMPARE(m_answers.secondDefault.value(0), false);
        QVERIFY(!QFile::exists(path));
    }

    // The recovery file is one per user, in the program's work folder.
    void recoveryFilePerUser()
    {
        qputenv("USER", "ana/../x");
        const QString a = TFormEditarDocRtf::recoveryFile(QStringLiteral("/w"));
        qputenv("USER", "luis");
        const QString b = TFormEditarDocRtf::recoveryFile(QStringLiteral("/w"));
        QVERIFY(a != b);
        QCOMPARE(b, QStringLiteral("/w/DocRtf-luis.tmp"));
        QVERIFY(a.startsWith(QLatin1String("/w/DocRtf-")) && !a.mid(3).contains(QLatin1Char('/')));
    }

    // Save and exit hands back the text with a header and a footer of its own.
    void saveAndExitKeepsParts()
    {
        TFormEditarDocRtf editor(2, QString(), true);
        editor.load({});
        editor.show();
        QTest::keyClicks(editor.texto, QStringLiteral("Cuerpo"));
        editor.partes->setCurrentIndex(1);
        QTest::keyClicks(editor.texto, QStringLiteral("Cabecera"));
        editor.partes->setCurrentIndex(0);
        editor.AccSaveExit->trigger();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        Rtf::Document back;
        Rtf::read(editor.rtf(), back);
        QCOMPARE(back.body()->toPlainText(), QStringLiteral("Cuerpo"));
        QCOMPARE(back.header()->toPlainText(), QStringLiteral("Cabecera"));
    }
};

QTEST_MAIN(TestEditarDocRtf)
#include "tst_editardocrtf.moc"
