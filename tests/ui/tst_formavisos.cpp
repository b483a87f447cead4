/*
 * Checks the message dialog in two ways: built but not shown, to measure its layout, captions and
 * default button, and run for real, to see what the keys answer. The static calls block until the
 * dialog closes, so those tests queue a key press first and then read the returned value. The
 * third argument moves the default from the accepting button to the refusing one when there are
 * two.
 */
#include "ui/TFormAvisos.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestFormAvisos : public QObject
{
    Q_OBJECT

    // Presses a key in the dialog once it is up.
    static void pressLater(Qt::Key key)
    {
        // The timer fires inside the dialog's event loop. A failed QVERIFY in here records the
        // failure but leaves only the lambda, not the test that called it.
        QTimer::singleShot(50, [key] {
            QWidget *w = QApplication::activeModalWidget();
            QVERIFY(w);
            QTest::keyClick(w, key);
        });
    }

private slots:
    void shortTextsAreCentredUnlessBroken()
    {
        // With an empty title the dialog takes one from the kind of message, here Information.
        TFormAvisos one("", "Saved", false, Messages::AcceptOnly, Messages::Information);
        QVERIFY(one.LblMensaje->alignment() & Qt::AlignHCenter);
        QVERIFY(!one.LblMensaje->wordWrap());
        QCOMPARE(one.width(), TFormAvisos::IconSize + 260);
        QCOMPARE(one.height(), 150);
        QCOMPARE(one.windowTitle(), QStringLiteral("Information"));

        // The carriage return is the line break in these messages; a text that has one is aligned
        // left even if it is short.
        TFormAvisos two("Title", "Saved\rtwice", false, Messages::AcceptOnly, Messages::Information);
        QVERIFY(two.LblMensaje->alignment() & Qt::AlignLeft);
        QCOMPARE(two.windowTitle(), QStringLiteral("Title"));
    }

    void longTextsWrapAtFiveHundred()
    {
        const QString text = QString("A long explanation of what the program is going to do next. ").repeated(12);
        TFormAvisos d("", text, false, Messages::YesNo, Messages::Warning);
        QVERIFY(d.LblMensaje->wordWrap());
        QCOMPARE(d.LblMensaje->width(), 500);
        QCOMPARE(d.width(), 500 + TFormAvisos::IconSize + 60);
        // The height grows with the wrapped text but never drops under 150. The next check makes
        // sure this text is long enough to reach the growing branch.
        QCOMPARE(d.height(), std::max(150, TFormAvisos::ButtonRowHeight + d.LblMensaje->height() + 80));
        QVERIFY(d.height() > 150);
        // The icon sits left of the text, top-aligned with it once the text is taller than one line.
        QCOMPARE(d.ImgIcono->y(), d.LblMensaje->y());
        QVERIFY(d.ImgIcono->geometry().right() < d.LblMensaje->x());
    }

    // The sets are passed as the numbers of the Buttons enum, 0 to 2. An empty second caption
    // means the dialog must hide that button.
    void buttonSets_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // The blank before the ampersand belongs to the caption and is compared too; the ampersand
        // marks the shortcut letter.
        QTest::newRow("yes/no") << 0 << " &Yes" << " &No";
        QTest::newRow("accept/cancel") << 1 << "&Accept" << "&Cancel";
        QTest::newRow("accept only") << 2 << "&Accept" << "";
    }

    void buttonSets()
    {
        QFETCH(int, set);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // The refusing button is asked for as default in each row. With a single button there is
        // none, and the accepting one takes the default.
        TFormAvisos d("", "Question?", true, Messages::Buttons(set), Messages::Confirmation);
        QCOMPARE(d.BtnAceptar->text(), first);
        QCOMPARE(d.BtnCancelar->isVisibleTo(&d), !second.isEmpty());
        if (!second.isEmpty()) {
            QCOMPARE(d.BtnCancelar->text(), second);
            QVERIFY(d.BtnCancelar->isDefault());
        } else {
            QVERIFY(d.BtnAceptar->isDefault());
            // A single button 100 wide stands in the middle of the dialog.
            QCOMPARE(d.BtnAceptar->x(), (d.width() - 100) / 2);
        }
    }

    void escapeAnswers()
    {
        // Escape gives the only possible answer when there is one button, so a plain notice
        // returns true; with Yes and No it means No.
        pressLater(Qt::Key_Escape);
        QVERIFY(TFormAvisos::Preguntar("", "Notice", false, Messages::AcceptOnly, Messages::Information));
        pressLater(Qt::Key_Escape);
        QVERIFY(!TFormAvisos::Preguntar("", "Go on?", false, Messages::YesNo, Messages::Confirmation));
        pressLater(Qt::Key_Return);
        QVERIFY(TFormAvisos::Preguntar("", "Go on?", false, Messages::YesNo, Messages::Confirmation));
        // The same key as before, but the default is now No, so Enter refuses.
        pressLater(Qt::Key_Return);
        QVERIFY(!TFormAvisos::Preguntar("", "Go on?", true, Messages::YesNo, Messages::Confirmation));
    }

    void errorsAndWarningsBeep()
    {
        int beeps = 0;
        // The beep is a replaceable function shared by the dialogs. It is restored at the end
        // because the counter it refers to is a local variable.
        const auto saved = TFormAvisos::beep;
        TFormAvisos::beep = [&] { ++beeps; };
        { TFormAvisos e("", "x", false, Messages::AcceptOnly, Messages::Error); }
        QCOMPARE(beeps, 1);
        { TFormAvisos c("", "x", false, Messages::YesNo, Messages::Confirmation); }
        { TFormAvisos i("", "x", false, Messages::AcceptOnly, Messages::Information); }
        QCOMPARE(beeps, 1);
        { TFormAvisos w("", "x", false, Messages::AcceptOnly, Messages::Warning); }
        QCOMPARE(beeps, 2);
        TFormAvisos::beep = saved;
        QCOMPARE(TFormAvisos::defaultTitle(9), QStringLiteral("Error"));
    }

    // No window active (right after another dialog closed, after long work): the main window owns
    // the message, so that the window manager keeps it above the main window.
    void theMainWindowOwnsAMessageWhenNoneIsActive()
    {
        QMainWindow main;
        main.show();
        QTest::qWait(50);
        // Showing the main window may have made it active, so that is undone first; otherwise the
        // case under test would not arise.
        QApplication::setActiveWindow(nullptr);
        QVERIFY(!QApplication::activeWindow());
        QWidget *owner = nullptr;
        QTimer::singleShot(50, [&owner] {
            QWidget *w = QApplication::activeModalWidget();
            QVERIFY(w);
            // The parent is read while the dialog is up, since the dialog is closed by the time
            // Avisar() returns.
            owner = w->parentWidget();
            QTest::keyClick(w, Qt::Key_Return);
        });
        TFormAvisos::Avisar("", "Done", Messages::Information);
        QCOMPARE(owner, &main);
    }
};

QTEST_MAIN(TestFormAvisos)
#include "tst_formavisos.moc"
